// File > Export Picture and File > Export Planet: the files they write and
// the export dialog's checks and memory.
#include "AppFixture.h"
#include "CExportDlg.h"
#include "CNewPlanetDlg.h"
#include "CTerravoxDoc.h"
#include "CommandIds.h"
#include "DibImage.h"
#include "ExportCommands.h"
#include "GeneratePlanetMaps.h"
#include "Planet.h"
#include "PlanetSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace testsupport;

namespace {

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Generates the New Planet dialog's presets from inside its modal loop.
void generateFromTheNextDialog()
{
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<CNewPlanetDlg*>(QApplication::activeModalWidget()))
            dialog->generate();
    });
}

// Counts File New's engine runs while it lives and puts the hooks back when
// it goes, also when a check returns early.
class CountedEngine {
public:
    CountedEngine()
        : saved(fileNewHooks())
    {
        fileNewHooks().generate = [this](Planet& planet, PlanetParams& params, ProgressCallback progress) {
            ++count;
            return saved.generate(planet, params, progress);
        };
    }
    ~CountedEngine() { fileNewHooks() = saved; }
    CountedEngine(const CountedEngine&) = delete;
    CountedEngine& operator=(const CountedEngine&) = delete;

    int runs() const { return count; }

private:
    FileNewHooks saved;
    int count = 0;
};

} // namespace

class ExportTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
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
        QTest::newRow("equirectangular") << "equirectangular";
        QTest::newRow("mollweide") << "mollweide";
    }
    void keptPlanetExportIsWhatGeoweaveWrites()
    {
        QFETCH(QString, projection);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const CountedEngine engine;
        PlanetSettings settings;
        settings.width = 64;
        settings.iterations = 4;
        const GenerationResult made = GeneratePlanetMaps(settings, nullptr);
        QVERIFY(made && made.planet);
        PlanetExport choice;
        choice.projection = projection.toStdString();
        choice.formats = {OutputFormat::Png, OutputFormat::Bmp, OutputFormat::Heightmap, OutputFormat::GeoTiff,
            OutputFormat::GeoJson, OutputFormat::Json};
        choice.folder = dir.filePath(projection + QStringLiteral("/exported/planet")); // made when missing
        const RunOutcome exported = exportPlanet(made.planet, choice, nullptr);
        QDir::setCurrent(previous);
        QVERIFY2(exported, exported.message.c_str());
        QCOMPARE(engine.runs(), 1);

        RunRequest request;
        request.map.seed = 19800518;
        request.map.mapWidth = 64;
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
        const QString reference = dir.filePath(projection + QStringLiteral("/reference"));
        QVERIFY(QDir().mkpath(reference));
        request.folder = reference.toStdString();
        request.writers = writersFor(choice.formats);
        QVERIFY(PlanetRun(request).execute());

        const QStringList files = filesIn(reference);
        QCOMPARE(filesIn(choice.folder), files);
        QCOMPARE(files,
            (QStringList{"composite.bmp", "composite.png", "ground.bmp", "ground.png", "heightmap.png", "layers.tif",
                "planet.json", "rivers.geojson"}));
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
            AppFixture fixture;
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
            QVERIFY(readBytes(dir.filePath(QStringLiteral("again/ground.bmp")))
                == readBytes(dir.filePath(QStringLiteral("grnd.bmp"))));
            QVERIFY(readBytes(dir.filePath(QStringLiteral("again/composite.bmp")))
                == readBytes(dir.filePath(QStringLiteral("all.bmp"))));
            QCOMPARE(engine.runs(), 1); // File New's; the export drew the kept planet

            // A picture read from a file has no planet behind it.
            const QString picture = dir.filePath(QStringLiteral("plain.bmp"));
            QVERIFY(writeDesktopMap(picture, 8, 4));
            CTerravoxDoc* plain = fixture.application().OpenDocumentFile(picture);
            QVERIFY(plain && !plain->IsPlanet());
            fixture.frame()->updateActions();
            QVERIFY(!fixture.frame()->action(ID_FILE_EXPORT_PLANET)->isEnabled());
            QVERIFY(fixture.frame()->action(ID_FILE_EXPORT_PICTURE)->isEnabled());
        }
        setMessageHandler(savedHandler);
        QDir::setCurrent(previous);
    }

    void pictureExportWritesTheBitmapAndAPng()
    {
        const QString source = dir.filePath(QStringLiteral("picture.bmp"));
        QVERIFY(writeDesktopMap(source, 8, 4));
        CTerravoxDoc document;
        QVERIFY(document.OnOpenDocument(source));
        QString error;
        QVERIFY(exportPicture(document, dir.filePath(QStringLiteral("copy.BMP")), error));
        CDib copy;
        QVERIFY(copy.Read(readBytes(dir.filePath(QStringLiteral("copy.BMP")))) > 0);
        QCOMPARE(dibToImage(copy), document.Image());
        QVERIFY(exportPicture(document, dir.filePath(QStringLiteral("copy.png")), error));
        const QImage png(dir.filePath(QStringLiteral("copy.png")), "PNG");
        QCOMPARE(png.convertToFormat(QImage::Format_RGB32), document.Image().convertToFormat(QImage::Format_RGB32));

        QVERIFY(!exportPicture(document, dir.filePath(QStringLiteral("missing/folder/copy.png")), error));
        QVERIFY(error.contains(QStringLiteral("copy.png")));
        CTerravoxDoc empty;
        QVERIFY(!exportPicture(empty, dir.filePath(QStringLiteral("empty.png")), error));
    }

    void dialogRefusesWhatPROJRefuses_data()
    {
        QTest::addColumn<QString>("projString");
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown projection") << "+proj=nonsense"
                                            << "nonsense";
        QTest::newRow("no projection") << "EPSG:4326"
                                       << "EPSG:4326";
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
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Messages::texts().size(), 1);
        QVERIFY2(Messages::texts().first().contains(named), qPrintable(Messages::texts().first()));
        QVERIFY(!QSettings().contains(QStringLiteral("Export/ProjString")));
    }

    void dialogRemembersItsChoices()
    {
        {
            CExportDlg dialog;
            dialog.Folder()->setText(dir.path());
            dialog.ProjectionList()->setCurrentIndex(dialog.ProjectionList()->findData(QStringLiteral("robinson")));
            for (OutputFormat format : {OutputFormat::Png, OutputFormat::Heightmap, OutputFormat::GeoTiff,
                     OutputFormat::GeoJson, OutputFormat::Json})
                dialog.FormatBox(format)->setChecked(false);
            dialog.accept();
            QCOMPARE(Messages::texts().size(), 1); // no format chosen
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
        again.ProjString()->setText(QStringLiteral("+proj=moll +lon_0=30"));
        again.accept();
        QCOMPARE(again.Choice().projection, std::string("+proj=moll +lon_0=30"));
        QCOMPARE(
            QSettings().value(QStringLiteral("Export/ProjString")).toString(), QStringLiteral("+proj=moll +lon_0=30"));
    }
};

QTEST_MAIN(ExportTest)
#include "export_test.moc"
