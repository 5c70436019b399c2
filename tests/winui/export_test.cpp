// File > Export Picture and File > Export Planet: the files they write and
// the export dialog's checks and memory.
#include "AppFixture.h"
#include "CExportDlg.h"
#include "CMainFrame.h"
#include "CNewPlanetDlg.h"
#include "CTerravoxDoc.h"
#include "CTerravoxView.h"
#include "CommandIds.h"
#include "CursorReadout.h"
#include "DataLayers.h"
#include "DibImage.h"
#include "ExportCommands.h"
#include "GeneratePlanetMaps.h"
#include "Planet.h"
#include "PlanetSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QValidator>
#include <QtTest>

using namespace testsupport;

namespace {

// Returns the bare names of a folder's own files, sorted by name and without subfolders, so the
// lists of two folders can be compared directly. A missing folder gives an empty list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Generates the New Planet dialog's presets from inside its modal loop,
// with this seed and number of turns when they are given.
void generateFromTheNextDialog(const QString& seed = {}, const QString& turns = {})
{
    // Call this before triggering the action: the zero timer waits in the event queue and fires
    // once the dialog's modal loop runs. The strings are captured by value because this function
    // has returned by then. When another window or none is modal at that moment, nothing is
    // generated.
    QTimer::singleShot(0, [seed, turns] {
        if (auto* dialog = qobject_cast<CNewPlanetDlg*>(QApplication::activeModalWidget())) {
            // An empty string leaves the dialog's preset in the field.
            if (!seed.isEmpty())
                dialog->seedNumberEdit()->setText(seed);
            if (!turns.isEmpty())
                dialog->iterationsEdit()->setText(turns);
            dialog->generate();
        }
    });
}

// Seven formats make nine files, because Png and Bmp each write a composite and a ground picture:
// 2 + 2 + 5 = 9. A format added here changes the file totals checked below.
const std::vector<OutputFormat> EveryFormat = {OutputFormat::Png, OutputFormat::Bmp, OutputFormat::Heightmap,
    OutputFormat::GeoTiff, OutputFormat::GeoJson, OutputFormat::Html, OutputFormat::Json};

// Counts File New's engine runs while it lives and puts the hooks back when
// it goes, also when a check returns early.
class CountedEngine {
public:
    // The hooks are copied into saved before the replacement goes in. The other way round,
    // saved.generate would be the counting function itself and call itself without end.
    CountedEngine()
        : saved(fileNewHooks())
    {
        // Counts the call and then passes it on to the saved engine, so a real planet is still
        // made. The function captures this, so the counter has to stay at the same address while
        // it is installed.
        fileNewHooks().generate = [this](Planet& planet, PlanetParams& params, ProgressCallback progress) {
            ++count;
            return saved.generate(planet, params, progress);
        };
    }
    // Puts back the whole set of hooks, so a change made to another hook in the meantime is undone
    // too.
    ~CountedEngine() { fileNewHooks() = saved; }
    // A copy would restore the hooks when it is destroyed, ending the count early, and the
    // installed function would still point at the first object.
    CountedEngine(const CountedEngine&) = delete;
    CountedEngine& operator=(const CountedEngine&) = delete;

    int runs() const { return count; }

private:
    FileNewHooks saved;
    int count = 0;
};

} // namespace

// Qt Test calls each private slot as a test, once for each row of the _data slot with the same
// name. Slots take their turn on a single object, so whatever a test leaves in a member is seen by
// the next one.
class ExportTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests and rows and deleted with the test object. Files of earlier tests are
    // still there, so a test that lists a folder needs a folder name of its own.
    QTemporaryDir dir;

private slots:
    // Qt Test runs this before each test and each data row. Clearing the settings keeps the export
    // dialog's remembered choices from one test out of the next.
    void init()
    {
        clearSettings();
        Messages::install();
    }

    // The planet File New keeps, exported, is the planet as `geoweave
    // --variant desktop` makes it from the same settings, in the built-in map
    // and through PROJ: the default planet, drawn small. The engine runs for
    // File New only.
    void keptPlanetExportIsWhatGeoweaveWrites_data()
    {
        QTest::addColumn<QString>("projection");
        QTest::addColumn<QString>("bounds");
        // Empty bounds stand for the whole map.
        QTest::newRow("equirectangular") << "equirectangular"
                                         << "";
        QTest::newRow("mollweide") << "mollweide"
                                   << "";
        // WEST is greater than EAST because this region crosses the 180th meridian: from 160 to
        // -170, which is 190, it is 30 degrees wide. The projection is centred on its middle,
        // longitude 175 and latitude -40.
        QTest::newRow("region") << "+proj=ortho +lat_0=-40 +lon_0=175"
                                << "160,-50,-170,-30";
    }
    // Makes the planet twice. GeneratePlanetMaps and exportPlanet write one folder, a PlanetRun
    // with the settings spelled out writes the other, and the two folders must then match byte for
    // byte.
    void keptPlanetExportIsWhatGeoweaveWrites()
    {
        QFETCH(QString, projection);
        QFETCH(QString, bounds);
        std::optional<GeoBounds> region;
        // Without bounds, region stays empty, and both the export and the reference run get that
        // empty value.
        if (!bounds.isEmpty()) {
            GeoBounds read;
            std::string reason;
            QVERIFY2(parseBounds(bounds.toStdString(), read, reason), reason.c_str());
            region = read;
        }
        const QString name = QString(QTest::currentDataTag());
        const QString previous = QDir::currentPath();
        // File New writes its pictures, such as grnd.bmp, into the current folder, so the
        // temporary folder is made current while it runs.
        QDir::setCurrent(dir.path());
        const CountedEngine engine;
        PlanetSettings settings;
        settings.width = 64;
        settings.iterations = 4;
        const GenerationResult made = GeneratePlanetMaps(settings, nullptr);
        QVERIFY(made && made.planet);
        PlanetExport choice;
        choice.projection = projection.toStdString();
        choice.bounds = region;
        choice.formats = {OutputFormat::Png, OutputFormat::Bmp, OutputFormat::Heightmap, OutputFormat::GeoTiff,
            OutputFormat::GeoJson, OutputFormat::Html, OutputFormat::Json};
        choice.folder = dir.filePath(name + QStringLiteral("/exported/planet")); // made when missing
        const RunOutcome exported = exportPlanet(made.planet, choice, nullptr);
        QDir::setCurrent(previous);
        QVERIFY2(exported, exported.message.c_str());
        // Checked before the reference run, so the number covers File New and the export alone. A
        // second run here would mean that the export made the planet anew.
        QCOMPARE(engine.runs(), 1);

        RunRequest request;
        // These values repeat what PlanetSettings holds by default, apart from the width and the
        // turns set above; a changed default has to be changed here too. They are not the New
        // Planet dialog's presets: the zoom is 1.67 here, while a planet made from the dialog
        // shows zoom 1.00.
        request.map.seed = 19800518;
        request.map.mapWidth = 64;
        // Half the width, as in the 320 x 160 planets of the other tests.
        request.map.mapHeight = 32;
        request.map.zoom = 1.67f;
        request.map.ratio = 0.2f;
        request.map.seaFraction = 0.6f;
        request.map.riverFraction = 0.05f;
        request.map.turns = 4;
        request.map.shareCap = 0.2f;
        request.map.moistureDraw = 0.02f;
        request.map.altShadeMul = 1.0f;
        request.map.variant = EngineVariant::Desktop;
        request.map.projection = projection.toStdString();
        request.map.bounds = region;
        const QString reference = dir.filePath(name + QStringLiteral("/reference"));
        QVERIFY(QDir().mkpath(reference));
        request.folder = reference.toStdString();
        // Built from the export's own list of formats, so both folders are asked for the same
        // files.
        request.writers = writersFor(choice.formats);
        QVERIFY(PlanetRun(request).execute());

        const QStringList files = filesIn(reference);
        QCOMPARE(filesIn(choice.folder), files);
        // Comparing the folders with each other would also pass if both lacked the same file, so
        // the names are spelled out as well.
        QCOMPARE(files,
            (QStringList{"composite.bmp", "composite.png", "ground.bmp", "ground.png", "heightmap.png", "index.html",
                "layers.tif", "planet.json", "rivers.geojson"}));
        // The bytes must be equal, so a writer that put the time or its output folder into a file
        // would fail here.
        for (const QString& file : files)
            QVERIFY2(readBytes(QDir(choice.folder).filePath(file)) == readBytes(QDir(reference).filePath(file)),
                qPrintable(file));
    }

    // The document File New opened exports the planet it shows: its
    // ground-cover map and composite are the files File New wrote.
    void planetDocumentExportsItsOwnPlanet()
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const MessageHandler savedHandler = setMessageHandler(&Messages::record);
        const CountedEngine engine;
        {
            // The inner block destroys the application's windows before the message handler and
            // the current folder are put back below.
            AppFixture fixture;
            // Queued first, because trigger() on the next line does not return until the dialog
            // has closed.
            generateFromTheNextDialog();
            fixture.frame()->action(ID_FILE_NEW)->trigger();
            CTerravoxDoc* planet = fixture.frame()->activeDocument();
            QVERIFY(planet && planet->IsPlanet());
            fixture.frame()->updateActions();
            QVERIFY(fixture.frame()->action(ID_FILE_EXPORT_PLANET)->isEnabled());
            QVERIFY(fixture.frame()->action(ID_FILE_EXPORT_PICTURE)->isEnabled());

            PlanetExport choice;
            choice.formats = {OutputFormat::Bmp};
            choice.folder = dir.filePath(QStringLiteral("again"));
            const RunOutcome exported = exportPlanet(planet->GetPlanet(), choice, fixture.frame());
            QVERIFY2(exported, exported.message.c_str());
            // File New and the export name the same pictures differently: grnd.bmp is ground.bmp,
            // and all.bmp is composite.bmp.
            QVERIFY(readBytes(dir.filePath(QStringLiteral("again/ground.bmp")))
                == readBytes(dir.filePath(QStringLiteral("grnd.bmp"))));
            QVERIFY(readBytes(dir.filePath(QStringLiteral("again/composite.bmp")))
                == readBytes(dir.filePath(QStringLiteral("all.bmp"))));
            QCOMPARE(engine.runs(), 1); // File New's; the export drew the kept planet

            // Open in Browser writes the page into a folder of its own and
            // hands its file URL to the opener.
            QList<QUrl> opened;
            // The opener captures this by reference, so setting it to false further down makes the
            // same opener fail. An empty string from the opener means success; other text is the
            // reason shown to the user.
            bool opens = true;
            fixture.frame()->setUrlOpener([&](const QUrl& url) {
                opened.append(url);
                return opens ? QString() : QStringLiteral("no browser here");
            });
            QVERIFY(fixture.frame()->action(ID_FILE_OPEN_IN_BROWSER)->isEnabled());
            fixture.frame()->action(ID_FILE_OPEN_IN_BROWSER)->trigger();
            QCOMPARE(opened.size(), 1);
            const QString page = opened[0].toLocalFile();
            QCOMPARE(QFileInfo(page).fileName(), QStringLiteral("index.html"));
            // The page must be alone in its folder, which is deleted whole a few lines below.
            QCOMPARE(QDir(QFileInfo(page).path()).entryList(QDir::Files), QStringList{"index.html"});
            QFile written(page);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY(written.readAll().contains("\"seed\":" + QByteArray::number(planet->GetPlanet()->map().seed)));
            written.close();
            QCOMPARE(fixture.frame()->statusBar()->currentMessage(),
                QStringLiteral("Opened %1 in the browser").arg(QDir::toNativeSeparators(page)));
            QVERIFY(QDir(QFileInfo(page).path()).removeRecursively());
            // A desktop without a browser is told of.
            opens = false;
            // Empties the record, so the single message expected below can only come from the
            // failed opening.
            Messages::clear();
            fixture.frame()->action(ID_FILE_OPEN_IN_BROWSER)->trigger();
            // The opener is still called the second time; the failure comes from its answer.
            QCOMPARE(opened.size(), 2);
            QCOMPARE(Messages::texts().size(), 1);
            QVERIFY2(Messages::texts()[0].startsWith(QStringLiteral("Cannot open ")), qPrintable(Messages::texts()[0]));
            QVERIFY2(
                Messages::texts()[0].endsWith(QStringLiteral("\n\nno browser here")), qPrintable(Messages::texts()[0]));
            // The "Opened ..." text of the first try must not remain after a failure.
            QVERIFY(fixture.frame()->statusBar()->currentMessage().isEmpty());
            QVERIFY(QDir(QFileInfo(opened[1].toLocalFile()).path()).removeRecursively());

            // A picture read from a file has no planet behind it.
            const QString picture = dir.filePath(QStringLiteral("plain.bmp"));
            QVERIFY(writeDesktopMap(picture, 8, 4));
            CTerravoxDoc* plain = fixture.application().OpenDocumentFile(picture);
            QVERIFY(plain && !plain->IsPlanet());
            fixture.frame()->updateActions();
            QVERIFY(!fixture.frame()->action(ID_FILE_EXPORT_PLANET)->isEnabled());
            QVERIFY(!fixture.frame()->action(ID_FILE_OPEN_IN_BROWSER)->isEnabled());
            // Exporting a picture needs no planet, so this action stays available for a plain
            // bitmap.
            QVERIFY(fixture.frame()->action(ID_FILE_EXPORT_PICTURE)->isEnabled());
        }
        setMessageHandler(savedHandler);
        QDir::setCurrent(previous);
    }

    // Two File New runs into the same file: the window shows the second
    // planet, so Export Planet names and writes the second planet, the very
    // files geoweave writes for its settings.
    void exportWritesThePlanetTheWindowShows()
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const MessageHandler savedHandler = setMessageHandler(&Messages::record);
        {
            AppFixture fixture;
            CMainFrame* frame = fixture.frame();
            // The two runs differ in the seed alone, so a leftover of the first planet would show
            // up as seed 7.
            generateFromTheNextDialog(QStringLiteral("7"), QStringLiteral("3"));
            frame->action(ID_FILE_NEW)->trigger();
            generateFromTheNextDialog(QStringLiteral("4242"), QStringLiteral("3"));
            frame->action(ID_FILE_NEW)->trigger();
            QCOMPARE(fixture.application().Documents().size(), 1); // the window of grnd.bmp took the new planet
            CTerravoxDoc* document = frame->activeDocument();
            QVERIFY(document && document->IsPlanet());
            QCOMPARE(document->GetPlanet()->map().seed, 4242u);

            const QString folder = dir.filePath(QStringLiteral("exported"));
            QString named;
            // Capturing by reference works because trigger() below runs the dialog to its end
            // while these locals still exist. If no export dialog is active, named stays empty and
            // the comparison after the trigger fails.
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<CExportDlg*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                named = dialog->PlanetLabel()->text();
                dialog->Folder()->setText(folder);
                // A typed PROJ string takes precedence over the list, as dialogRemembersItsChoices
                // shows, so it is cleared for the list's first entry to count.
                dialog->ProjString()->clear();
                dialog->ProjectionList()->setCurrentIndex(0);
                for (OutputFormat format : EveryFormat)
                    dialog->FormatBox(format)->setChecked(true);
                dialog->accept();
            });
            frame->updateActions();
            frame->action(ID_FILE_EXPORT_PLANET)->trigger();
            QCOMPARE(named, QStringLiteral("Planet: Seed 4242, 320 x 160 pixels at zoom 1.00, desktop variant"));
            QCOMPARE(frame->statusBar()->currentMessage(),
                QStringLiteral("Exported 9 files to %1").arg(QDir::toNativeSeparators(folder)));
            // Neither the File New runs nor the export into a new folder may have asked the user
            // anything.
            QVERIFY2(Messages::questions().isEmpty(), qPrintable(Messages::questions().join('|')));
        }
        setMessageHandler(savedHandler);
        QDir::setCurrent(previous);

        const QString reference = dir.filePath(QStringLiteral("reference"));
        QProcess geoweave;
        // Spells out the dialog's presets with seed 4242 and 3 turns. Land and rivers are given in
        // percent: --land 40 corresponds to a seaFraction of 0.6, and --rivers 5 to a
        // riverFraction of 0.05.
        geoweave.start(QStringLiteral(GEOWEAVE_COMMAND_BINARY),
            {"--seed", "4242", "--width", "320", "--zoom", "1", "--land", "40", "--rivers", "5", "--turns", "3",
                "--ratio", "0.2", "--share-cap", "0.2", "--altitude-shading", "1", "--variant", "desktop", "--formats",
                "png,bmp,heightmap,geotiff,geojson,html,json", "--quiet", "--out", reference});
        // Waits up to two minutes. The result is false when the program did not start or is still
        // running by then.
        QVERIFY(geoweave.waitForFinished(120000));
        QVERIFY2(geoweave.exitCode() == 0, geoweave.readAllStandardError().constData());
        const QStringList files = filesIn(reference);
        QCOMPARE(files.size(), 9);
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("exported"))), files);
        for (const QString& file : files)
            QVERIFY2(readBytes(dir.filePath(QStringLiteral("exported/") + file))
                    == readBytes(QDir(reference).filePath(file)),
                qPrintable(file));
        QFile json(QDir(reference).filePath(QStringLiteral("planet.json")));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QByteArray description = json.readAll();
        // Ties the matching files to the second planet: the description has to contain its seed.
        QVERIFY2(description.contains("4242"), description.constData());
    }

    // The status bar's readout at a few map pixels is what the data files
    // hold at those cells: the lattice the GeoTIFF layers are sampled on.
    void cursorReadoutIsTheDataFilesValues()
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const MessageHandler savedHandler = setMessageHandler(&Messages::record);
        {
            AppFixture fixture;
            CMainFrame* frame = fixture.frame();
            generateFromTheNextDialog(QString(), QStringLiteral("3"));
            frame->action(ID_FILE_NEW)->trigger();
            CTerravoxView* view = frame->activeView();
            QVERIFY(view && view->GetDocument()->IsPlanet());
            const FinishedPlanet& planet = *view->GetDocument()->GetPlanet();
            DataLayers layers;
            // A lattice of 320 x 160 gives one cell for each map pixel, so a pixel's column is
            // also its cell's column.
            QVERIFY(layers.sample(planet, 320, 160, 1));
            // Pixels from the top-left corner; cells count rows from the south.
            const QPoint pixels[] = {{0, 0}, {319, 159}, {160, 80}, {37, 101}};
            for (const QPoint& pixel : pixels) {
                // Turns the row over: y 0 at the top becomes row 159, and y 159 becomes row 0.
                const int row = 159 - pixel.y();
                CursorValues expected;
                // Coordinates are those of the cell's centre, hence the half. Column 0 gives -180
                // + 360 * 0.5 / 320 = -179.4375 degrees, and row 159 gives -90 + 180 * 159.5 / 160
                // = 89.4375 degrees.
                expected.lonDegrees = -180.0 + 360.0 * (pixel.x() + 0.5) / 320;
                expected.latDegrees = -90.0 + 180.0 * (row + 0.5) / 160;
                // The layer is not relative to the sea, so the planet's sea level is subtracted to
                // get what the readout shows.
                expected.elevationAboveSea = layers.at(Layer::Elevation, pixel.x(), row) - planet.params().seaLevel;
                expected.temperature = layers.at(Layer::Temperature, pixel.x(), row);
                expected.rainfall = layers.at(Layer::Rainfall, pixel.x(), row);
                // The map pixel is used directly as the viewport position, so the test relies on
                // the view showing the map unscaled and unscrolled. The half aims at the pixel's
                // middle.
                QMouseEvent move(QEvent::MouseMove, QPointF(pixel) + QPointF(0.5, 0.5),
                    view->viewport()->mapToGlobal(QPointF(pixel)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                // sendEvent delivers the event before it returns, so the pane can be read at once.
                QApplication::sendEvent(view->viewport(), &move);
                QCOMPARE(frame->cursorPane()->text(), CursorReadout::text(expected));
            }
            // Signs become words: longitude -12.5 reads 12.50 W, and elevation -0.0123 reads
            // 0.0123 below sea level. The temperature is rounded to one decimal, 14.26 to 14.3.
            QCOMPARE(CursorReadout::text(CursorValues{-12.5, 45.25, -0.0123f, 14.26f, 0.5f}),
                QStringLiteral("12.50\u00B0 W, 45.25\u00B0 N   elevation 0.0123 below sea level   temperature 14.3 "
                               "\u00B0C   rainfall 0.5"));
        }
        setMessageHandler(savedHandler);
        QDir::setCurrent(previous);
    }

    // Export Picture writes the format the name asks for and refuses a name
    // whose format it cannot write, naming it.
    void pictureExportFollowsTheExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("magic"); // the file's first bytes; empty: refused
        QTest::addColumn<QString>("refusal");  // what the refusal names
        // The upper-case extension checks that the case of the name does not matter.
        QTest::newRow("bmp") << "copy.BMP" << QByteArray("BM") << QString();
        QTest::newRow("png") << "copy.png" << QByteArray("\x89PNG") << QString();
        QTest::newRow("jpg") << "copy.jpg" << QByteArray("\xFF\xD8\xFF") << QString();
        QTest::newRow("jpeg") << "copy.jpeg" << QByteArray("\xFF\xD8\xFF") << QString();
        QTest::newRow("unknown type") << "copy.xyz" << QByteArray() << QStringLiteral("\"xyz\"");
        QTest::newRow("no extension") << "copy" << QByteArray() << QStringLiteral("no extension");
        // The format is fine here, but the folder does not exist and is not made, unlike the
        // folder of a planet export.
        QTest::newRow("missing folder") << "missing/folder/copy.png" << QByteArray() << QStringLiteral("copy.png");
    }
    void pictureExportFollowsTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        QFETCH(QString, refusal);
        const QString source = dir.filePath(QStringLiteral("picture.bmp"));
        QVERIFY(writeDesktopMap(source, 8, 4));
        CTerravoxDoc document;
        QVERIFY(document.OnOpenDocument(source));
        const QString target = dir.filePath(QStringLiteral("out/") + name);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
        QFile::remove(target);
        QString error;
        const bool written = exportPicture(document, target, error);
        // An empty magic marks the rows that must be refused. Besides the message, no file may be
        // left under the target name.
        if (magic.isEmpty()) {
            QVERIFY(!written);
            QVERIFY2(error.contains(refusal), qPrintable(error));
            QVERIFY(!QFile::exists(target));
            return;
        }
        QVERIFY2(written, qPrintable(error));
        const std::vector<std::uint8_t> bytes = readBytes(target);
        QVERIFY(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
                    .startsWith(magic));
        // How closely the file is checked depends on the format. A bitmap must match byte for byte
        // and a PNG, being lossless, pixel for pixel; JPEG loses detail, so its first bytes have
        // to do.
        if (magic == "BM") {
            QVERIFY(bytes == document.Dib().FileImage()); // the bitmap's own bytes
        } else if (!magic.startsWith('\xFF')) {
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32), document.Image());
        }
    }

    // A name without an extension gets the first one of the chosen filter. An extension already
    // typed wins over the filter, so map.png stays as it is under the bitmap filter, and an empty
    // name stays empty.
    void pictureNameTakesTheFiltersExtension()
    {
        QCOMPARE(completePicturePath("/x/map", "JPEG image (*.jpg *.jpeg)"), QStringLiteral("/x/map.jpg"));
        QCOMPARE(completePicturePath("/x/map", "Bitmap (*.bmp)"), QStringLiteral("/x/map.bmp"));
        QCOMPARE(completePicturePath("/x/map.png", "Bitmap (*.bmp)"), QStringLiteral("/x/map.png"));
        QCOMPARE(completePicturePath(QString(), "Bitmap (*.bmp)"), QString());
    }

    void dialogRefusesWhatPROJRefuses_data()
    {
        QTest::addColumn<QString>("projString");
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown projection") << "+proj=nonsense"
                                            << "nonsense";
        // PROJ knows this code, but it names a geocentric coordinate system, not a map projection.
        QTest::newRow("no projection") << "EPSG:4978"
                                       << "EPSG:4978";
        QTest::newRow("junk") << "mercator please"
                              << "mercator please";
    }
    void dialogRefusesWhatPROJRefuses()
    {
        QFETCH(QString, projString);
        QFETCH(QString, named);
        CExportDlg dialog;
        dialog.Folder()->setText(dir.path());
        dialog.ProjString()->setText(projString);
        // accept() is called without showing the dialog. Its result starts as Rejected and stays
        // so if the dialog refuses, which is what the next check reads.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Messages::texts().size(), 1);
        QVERIFY2(Messages::texts().first().contains(named), qPrintable(Messages::texts().first()));
        // A refused string must not be remembered either, or the next dialog would offer it again.
        QVERIFY(!QSettings().contains(QStringLiteral("Export/ProjString")));
    }

    // A region is checked with the projection: one that is no region, or
    // that this projection cannot show, keeps the dialog open naming it.
    void dialogRefusesRegionsItCannotShow_data()
    {
        QTest::addColumn<QString>("projection");
        QTest::addColumn<QString>("bounds");
        QTest::addColumn<QString>("said");
        QTest::newRow("three numbers") << "mollweide"
                                       << "-30,20,60"
                                       << "This region cannot be used:\n\"-30,20,60\" is not WEST,SOUTH,EAST,NORTH";
        QTest::newRow("south above north") << "mollweide"
                                           << "-30,70,60,20"
                                           << "SOUTH must be less than NORTH";
        // Mollweide has its edge at the 180th meridian, and this region from 170 to -170 lies
        // across it. The numbers themselves are valid, so the refusal depends on the projection.
        QTest::newRow("cut by the map's edge")
            << "mollweide"
            << "170,-10,-170,10"
            << "This region cannot be used:\nprojection \"mollweide\": the region 170,-10,-170,10 crosses an edge";
    }
    void dialogRefusesRegionsItCannotShow()
    {
        QFETCH(QString, projection);
        QFETCH(QString, bounds);
        QFETCH(QString, said);
        CExportDlg dialog;
        dialog.Folder()->setText(dir.path());
        // The list is searched by the projection's name stored with each entry, not by the text on
        // display.
        dialog.ProjectionList()->setCurrentIndex(dialog.ProjectionList()->findData(projection));
        dialog.Bounds()->setText(bounds);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Messages::texts().size(), 1);
        QVERIFY2(Messages::texts().first().contains(said), qPrintable(Messages::texts().first()));
        QVERIFY(!QSettings().contains(QStringLiteral("Export/Bounds")));
    }

    // Letters never reach the region's field; a region the projection can
    // show is the choice, and is offered again.
    void dialogTakesAndRemembersARegion()
    {
        {
            CExportDlg dialog;
            QString typed = QStringLiteral("-30,2x0");
            int at = 0;
            // Invalid, unlike Intermediate, makes a line edit drop the keystroke. setText() does
            // not ask the validator, which is how the tests can put unusable text into the field.
            QCOMPARE(dialog.Bounds()->validator()->validate(typed, at), QValidator::Invalid);
            dialog.Folder()->setText(dir.path());
            // The blanks around the numbers are accepted, and the next dialog offers the region
            // without them.
            dialog.Bounds()->setText(QStringLiteral(" 160,-50,-170,-30 "));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(dialog.Choice().bounds);
            QCOMPARE(boundsText(*dialog.Choice().bounds), std::string("160,-50,-170,-30"));
        }
        // The first dialog is gone by now, so the text can only come from the settings.
        CExportDlg again;
        QCOMPARE(again.Bounds()->text(), QStringLiteral("160,-50,-170,-30"));
        again.Bounds()->clear();
        again.accept();
        // A cleared field means no region, even though one was remembered.
        QVERIFY(!again.Choice().bounds);
    }

    void dialogRemembersItsChoices()
    {
        {
            CExportDlg dialog;
            dialog.Folder()->setText(dir.path());
            dialog.ProjectionList()->setCurrentIndex(dialog.ProjectionList()->findData(QStringLiteral("robinson")));
            // Unticks the formats other than Bmp. With Bmp unticked by default none is left, and
            // the first accept() reports that.
            for (OutputFormat format : {OutputFormat::Png, OutputFormat::Heightmap, OutputFormat::GeoTiff,
                     OutputFormat::GeoJson, OutputFormat::Html, OutputFormat::Json})
                dialog.FormatBox(format)->setChecked(false);
            dialog.accept();
            QCOMPARE(Messages::texts().size(), 1); // no format chosen
            // The refused dialog keeps its state, so ticking one box is enough for the second
            // accept() to succeed.
            dialog.FormatBox(OutputFormat::Bmp)->setChecked(true);
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.Choice().projection, std::string("robinson"));
            QVERIFY(dialog.Choice().formats == std::vector<OutputFormat>{OutputFormat::Bmp});
            QCOMPARE(dialog.Choice().folder, dir.path());
        }
        CExportDlg again;
        QCOMPARE(again.ProjectionList()->currentData().toString(), QStringLiteral("robinson"));
        QVERIFY(again.FormatBox(OutputFormat::Bmp)->isChecked());
        QVERIFY(!again.FormatBox(OutputFormat::Png)->isChecked());
        // Robinson is still selected in the list, yet the typed string becomes the choice.
        again.ProjString()->setText(QStringLiteral("+proj=moll +lon_0=30"));
        again.accept();
        QCOMPARE(again.Choice().projection, std::string("+proj=moll +lon_0=30"));
        QCOMPARE(
            QSettings().value(QStringLiteral("Export/ProjString")).toString(), QStringLiteral("+proj=moll +lon_0=30"));
    }
};

// Supplies main(), which creates the application object the widgets need and runs the slots. The
// moc file is included below because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(ExportTest)
#include "export_test.moc"
