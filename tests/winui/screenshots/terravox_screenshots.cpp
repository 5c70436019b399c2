// Draws the README's pictures of the globe window and the Export Planet
// dialog, offscreen: terravox_screenshots <output folder>.
#include "CExportDlg.h"
#include "CGlobeView.h"
#include "CTerravoxDoc.h"
#include "PlanetRun.h"
#include "Writers.h"

#include <QComboBox>
#include <QLineEdit>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

// Runs a small planet first, because the globe is drawn from the ground.bmp that run leaves in the
// temporary folder. Returns 2 for a wrong argument count and 1 at the first step that fails, so a
// failure at the dialog leaves the globe picture already written. The output folder must exist, as
// saving an image does not create it.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Geoweave screenshots"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: terravox_screenshots <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Removed with its contents when main returns, on the error paths too.
    QTemporaryDir work;

    RunRequest request;
    request.map.mapWidth = 1024;
    request.map.mapHeight = 512;
    request.map.zoom = 1.67f;
    request.map.seaFraction = 0.6f;
    request.map.turns = 40;
    request.map.variant = EngineVariant::Desktop;
    request.folder = work.path().toStdString();
    request.writers = writersFor({OutputFormat::Bmp});
    if (!PlanetRun(request).execute())
        return 1;

    CTerravoxDoc document;
    if (!document.OnOpenDocument(work.filePath(QStringLiteral("ground.bmp"))))
        return 1;
    CGlobeView globe(&document);
    globe.resize(480, 480);
    globe.SetCamera({20.0, 25.0, 1.05});
    if (!globe.Render().save(out.filePath(QStringLiteral("terravox-globe.png"))))
        return 1;

    CExportDlg dialog;
    dialog.Folder()->setText(QStringLiteral("/home/user/planets/seed-19800518"));
    // findData() gives -1 for an unknown key, which would leave the box without a selection.
    dialog.ProjectionList()->setCurrentIndex(dialog.ProjectionList()->findData(QStringLiteral("mollweide")));
    dialog.adjustSize();
    if (!dialog.grab().save(out.filePath(QStringLiteral("terravox-export.png"))))
        return 1;
    return 0;
}
