// The globe: what it draws (the centre, points where the orthographic
// projection puts them, the turn of a drag, the soft rim, the space around),
// that a renderer kept between redraws draws what a fresh one draws, and how
// its window follows its document (a new bitmap, closing).
#include "AppFixture.h"
#include "CChildFrame.h"
#include "CGlobeView.h"
#include "CTerravoxDoc.h"
#include "CTerravoxView.h"
#include "CommandIds.h"
#include "DibImage.h"
#include "GlobeRenderer.h"
#include "Projection.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <numbers>
#include <vector>

using namespace testsupport;

namespace {

constexpr int MapWidth = 360;
constexpr int MapHeight = 180;

// One degree a pixel, every pixel its own colour.
std::vector<std::uint32_t> degreeMap()
{
    std::vector<std::uint32_t> map(static_cast<std::size_t>(MapWidth) * MapHeight);
    for (int row = 0; row < MapHeight; ++row)
        for (int column = 0; column < MapWidth; ++column)
            map[static_cast<std::size_t>(row) * MapWidth + static_cast<std::size_t>(column)]
                = 0xFF000000u | static_cast<std::uint32_t>(row << 9 | column);
    return map;
}

// The map pixel at a point well inside one pixel of the degree map.
std::uint32_t degreeMapPixel(double lon, double lat)
{
    const int column = static_cast<int>(std::floor(lon + 180.0));
    const int row = static_cast<int>(std::floor(90.0 - lat));
    return 0xFF000000u | static_cast<std::uint32_t>(row << 9 | column);
}

std::vector<std::uint32_t> draw(const std::vector<std::uint32_t>& map, int size, const GlobeCamera& camera)
{
    std::vector<std::uint32_t> out(static_cast<std::size_t>(size) * size, 0x12345678u);
    drawGlobe({map.data(), MapWidth, MapHeight, MapWidth}, {out.data(), size, size, static_cast<std::size_t>(size)},
        camera, 2);
    return out;
}

std::uint32_t channel(std::uint32_t colour, int shift)
{
    return (colour >> shift) & 0xFFu;
}

QList<QMdiSubWindow*> globeWindows(const AppFixture& fixture)
{
    QList<QMdiSubWindow*> globes;
    for (QMdiSubWindow* window : fixture.frame()->mdiArea()->subWindowList())
        if (qobject_cast<CGlobeView*>(window->widget()))
            globes.append(window);
    return globes;
}

} // namespace

class GlobeTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void init() { clearSettings(); }

    void centrePixelIsTheMapAtTheCentre_data()
    {
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<int>("size");
        QTest::newRow("origin") << 0.5 << 0.5 << 200;
        QTest::newRow("north-east, odd view") << 30.5 << 20.5 << 151;
        QTest::newRow("south-west") << -120.5 << -60.5 << 200;
        QTest::newRow("date line") << 179.5 << 10.5 << 200;
        QTest::newRow("near the pole") << -45.5 << 88.5 << 200;
    }
    void centrePixelIsTheMapAtTheCentre()
    {
        QFETCH(double, lon);
        QFETCH(double, lat);
        QFETCH(int, size);
        const auto out = draw(degreeMap(), size, {lon, lat, 1.0});
        QCOMPARE(out[static_cast<std::size_t>(size / 2) * size + size / 2], degreeMapPixel(lon, lat));
    }

    // Where PROJ's forward orthographic transform, taken from the projection
    // factory's own spelling of the camera's centre, puts a point, the globe
    // shows that point's map pixel: the drawing's inverse mapping is the
    // projection's, east to the right and north up. The points lie in the
    // middle of their degree-map pixels and the view is large (radius 720
    // pixels), so a view pixel's middle stays well within the map pixel.
    void pixelsShowWhatTheProjectionPutsThere_data()
    {
        QTest::addColumn<int>("cameraLon");
        QTest::addColumn<int>("cameraLat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::newRow("north-east of the centre") << -30 << 25 << -10.5 << 35.5;
        QTest::newRow("south-west of the centre") << -30 << 25 << -45.5 << 10.5;
        QTest::newRow("across the date line") << 170 << -10 << -170.5 << 0.5;
        QTest::newRow("high camera, below it") << 100 << 80 << 120.5 << 60.5;
        QTest::newRow("high camera, beyond the pole") << 100 << 80 << -80.5 << 75.5;
        QTest::newRow("above the north pole") << 0 << 90 << 135.5 << 65.5;
        QTest::newRow("below the south pole") << -120 << -90 << 10.5 << -70.5;
    }
    void pixelsShowWhatTheProjectionPutsThere()
    {
        QFETCH(int, cameraLon);
        QFETCH(int, cameraLat);
        QFETCH(double, lon);
        QFETCH(double, lat);
        const int size = 800;
        const GlobeCamera camera{double(cameraLon), double(cameraLat), 2.0};
        const auto out = draw(degreeMap(), size, camera);

        std::string error;
        const auto projection
            = makeProjection("orthographic:" + std::to_string(cameraLat) + "," + std::to_string(cameraLon), error);
        QVERIFY2(projection, error.c_str());
        const auto transform = projection->newTransform();
        QVERIFY(transform);
        double x = 0.0;
        double y = 0.0;
        QVERIFY(transform->toPlane({lon, lat}, x, y));
        const double radius = globeRadius(size, size, camera.zoom);
        const int column = static_cast<int>(std::floor(globeCentreX(size) + x * radius));
        const int row = static_cast<int>(std::floor(globeCentreY(size) - y * radius));
        QVERIFY(column >= 0 && column < size && row >= 0 && row < size);
        QCOMPARE(out[static_cast<std::size_t>(row) * size + column], degreeMapPixel(lon, lat));
    }

    // A renderer keeps its projection and its threads' transforms between
    // redraws; whatever came before, a redraw is the picture a fresh renderer
    // draws. Strict equality is demanded: the same arithmetic either way.
    void keptRendererDrawsWhatAFreshOneDraws()
    {
        const auto map = degreeMap();
        const int size = 160;
        const auto fresh = [&](const GlobeCamera& camera) { return draw(map, size, camera); };
        GlobeRenderer renderer;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(size) * size);
        const auto redraw = [&](const GlobeCamera& camera) {
            renderer.draw({map.data(), MapWidth, MapHeight, MapWidth}, {out.data(), size, size, size}, camera, 2);
            return out;
        };
        // The steps of a drag, a zoom, a repaint, a drag back to the start.
        const GlobeCamera steps[] = {{10.0, 20.0, 1.0}, {12.5, 21.0, 1.0}, {12.5, 21.0, 1.7}, {12.5, 21.0, 1.7},
            {10.0, 20.0, 1.7}, {10.0, 20.0, 1.0}};
        for (const GlobeCamera& camera : steps)
            QVERIFY(redraw(camera) == fresh(camera));
        // A camera set beyond the date line is the same centre within it.
        QVERIFY(redraw({190.0, 20.0, 1.0}) == fresh({-170.0, 20.0, 1.0}));
    }

    void offGlobePixelsAreSpace()
    {
        const int size = 200;
        const auto out = draw(degreeMap(), size, {10.0, 20.0, 1.0});
        const double radius = globeRadius(size, size, 1.0);
        int rim = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double distance = std::hypot(x + 0.5 - globeCentreX(size), y + 0.5 - globeCentreY(size));
                const std::uint32_t pixel = out[static_cast<std::size_t>(y) * size + x];
                if (distance >= radius + 0.5)
                    QCOMPARE(pixel, GlobeSpace);
                else if (distance > radius - 0.5)
                    ++rim;
                else
                    QVERIFY(pixel != GlobeSpace);
            }
        QVERIFY(rim > 0);
        // The rim shows the disc's edge dimmed by how much of it the disc
        // covers. With a radius of 89.75 pixels the bottom pixel of the middle
        // column has its middle a quarter pixel beyond the edge, so a quarter
        // covered, and shows the edge point below the centre (10.5 E, 20.5 N),
        // 90 degrees south along its meridian, at a quarter of its brightness.
        const double rimZoom = 89.75 / globeRadius(size, size, 1.0);
        const auto rimView = draw(degreeMap(), size, {10.5, 20.5, rimZoom});
        const std::uint32_t edge = degreeMapPixel(10.5, 20.5 - 90.0);
        const auto bottomRow = static_cast<std::size_t>(globeCentreY(size) + 90.0);
        const std::uint32_t rimPixel = rimView[bottomRow * size + size / 2];
        for (int shift : {0, 8, 16})
            QVERIFY(std::abs(int(channel(rimPixel, shift)) - int(channel(edge, shift)) / 4) <= 1);
        // Nothing drawn at all without a map.
        const std::vector<std::uint32_t> empty;
        std::vector<std::uint32_t> blank(16, 0);
        drawGlobe({}, {blank.data(), 4, 4, 4}, {}, 1);
        for (std::uint32_t pixel : blank)
            QCOMPARE(pixel, GlobeSpace);
    }

    void dragTurnsByTheExpectedAngle()
    {
        CTerravoxDoc document;
        QImage map(MapWidth, MapHeight, QImage::Format_RGB32);
        const auto pixels = degreeMap();
        for (int row = 0; row < MapHeight; ++row)
            std::copy_n(pixels.data() + row * MapWidth, MapWidth, reinterpret_cast<std::uint32_t*>(map.scanLine(row)));
        QVERIFY(dibFromImage(document.Dib(), map));
        document.DibChanged();
        CGlobeView view(&document);
        view.resize(300, 300);
        view.SetCamera({20.0, 10.0, 1.0});
        const double radius = globeRadius(300, 300, 1.0);
        const double degreesPerPixel = 180.0 / std::numbers::pi / radius;

        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(150, 150));
        QTest::mouseMove(&view, QPoint(180, 130));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(180, 130));
        const double lon = 20.0 - 30 * degreesPerPixel;
        const double lat = 10.0 - 20 * degreesPerPixel;
        QVERIFY(std::abs(view.Camera().centreLonDegrees - lon) < 1e-9);
        QVERIFY(std::abs(view.Camera().centreLatDegrees - lat) < 1e-9);
        QCOMPARE(view.Render().pixel(150, 150), degreeMapPixel(lon, lat));

        // Turning past the date line wraps the longitude; the poles stop it.
        QCOMPARE(turnedBy({170.0, 80.0, 1.0}, -20.0 / degreesPerPixel, 90.0 / degreesPerPixel, radius).centreLatDegrees,
            90.0);
        QVERIFY(std::abs(turnedBy({170.0, 0.0, 1.0}, -20.0 / degreesPerPixel, 0.0, radius).centreLonDegrees + 170.0)
            < 1e-9);

        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.Camera().centreLonDegrees, 0.0);
        QCOMPARE(view.Camera().centreLatDegrees, 0.0);
        QWheelEvent notch(QPointF(150, 150), view.mapToGlobal(QPointF(150, 150)), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &notch);
        QCOMPARE(view.Camera().zoom, 1.25);
    }

    void globeFollowsItsDocument()
    {
        AppFixture fixture;
        QVERIFY(fixture.started);
        const QString mapPath = dir.filePath(QStringLiteral("map.bmp"));
        const QString squarePath = dir.filePath(QStringLiteral("square.bmp"));
        QVERIFY(writeDesktopMap(mapPath, 64, 32));
        QVERIFY(writeDesktopMap(squarePath, 32, 32));
        QAction* globe = fixture.frame()->action(ID_VIEW_GLOBE);
        QVERIFY(globe);
        QCOMPARE(globe->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));

        QVERIFY(fixture.application().OpenDocumentFile(squarePath));
        fixture.frame()->updateActions();
        QVERIFY(!globe->isEnabled());

        CTerravoxDoc* document = fixture.application().OpenDocumentFile(mapPath);
        QVERIFY(document);
        fixture.frame()->updateActions();
        QVERIFY(globe->isEnabled());
        globe->trigger();
        QCOMPARE(globeWindows(fixture).size(), 1);
        QMdiSubWindow* window = globeWindows(fixture).first();
        QCOMPARE(window->windowTitle(), document->GetTitle() + QStringLiteral(" - Globe"));
        auto* view = qobject_cast<CGlobeView*>(window->widget());

        // A new bitmap (a paste, a reload) is what the globe shows next.
        QImage red(64, 32, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        QVERIFY(dibFromImage(document->Dib(), red));
        document->DibChanged();
        QCOMPARE(view->Render().pixel(view->width() / 2, view->height() / 2), qRgb(255, 0, 0));

        // Closing the document closes its globe, and only its globe.
        QPointer<QMdiSubWindow> watched(window);
        for (QMdiSubWindow* frame : fixture.frame()->mdiArea()->subWindowList())
            if (auto* child = qobject_cast<CChildFrame*>(frame); child && child->View()->GetDocument() == document)
                fixture.frame()->mdiArea()->setActiveSubWindow(frame);
        fixture.frame()->action(ID_FILE_CLOSE)->trigger();
        QTRY_VERIFY(watched.isNull());
        QCOMPARE(fixture.frame()->mdiArea()->subWindowList().size(), 1);
    }
};

QTEST_MAIN(GlobeTest)
#include "globe_test.moc"
