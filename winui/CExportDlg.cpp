/*
 * Builds the export dialog, fills it with the choices of the last accepted run, and turns what the
 * user enters into one PlanetExport. The constructor creates the widgets and then loads the stored
 * settings into them. Pressing OK runs accept, which checks the region, the projection with that
 * region, the file kinds and the folder in that order. The first failure shows a message and
 * leaves the dialog open. Once every check has passed, the result goes into chosen, the settings
 * are written and the dialog closes.
 */
#include "CExportDlg.h"

#include "MessageSink.h"
#include "Projection.h"
#include "ProjectionNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// readSettings and writeSettings share these keys, so changing one makes the value users have
// stored under the old key go unread.
const QString ProjectionKey = QStringLiteral("Export/Projection");
const QString ProjStringKey = QStringLiteral("Export/ProjString");
const QString BoundsKey = QStringLiteral("Export/Bounds");
const QString FormatsKey = QStringLiteral("Export/Formats");
const QString FolderKey = QStringLiteral("Export/Folder");

} // namespace

CExportDlg::CExportDlg(const QString& planet, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export Planet"));

    planetLabel = new QLabel(QStringLiteral("Planet: %1").arg(planet), this);
    // Plain text keeps a planet name that contains markup characters from being rendered as rich
    // text.
    planetLabel->setTextFormat(Qt::PlainText);

    auto* placeBox = new QGroupBox(QStringLiteral("Folder"), this);
    folderEdit = new QLineEdit(placeBox);
    auto* browseButton = new QPushButton(QStringLiteral("Browse..."), placeBox);
    auto* placeRow = new QHBoxLayout(placeBox);
    placeRow->addWidget(folderEdit, 1);
    placeRow->addWidget(browseButton);
    connect(browseButton, &QPushButton::clicked, this, &CExportDlg::browse);

    auto* projectionBox = new QGroupBox(QStringLiteral("Projection of the maps"), this);
    projectionList = new QComboBox(projectionBox);
    // The label is what the user sees; the name travels as item data, and accept and the settings
    // work with that name.
    for (const ProjectionName& projection : ProjectionNames)
        projectionList->addItem(QString::fromUtf8(projection.label), QString::fromUtf8(projection.name));
    projString = new QLineEdit(projectionBox);
    projString->setPlaceholderText(QStringLiteral("+proj=moll +lon_0=30"));
    boundsEdit = new QLineEdit(projectionBox);
    boundsEdit->setPlaceholderText(QStringLiteral("whole planet; e.g. -30,20,60,70"));
    boundsEdit->setToolTip(QStringLiteral("WEST,SOUTH,EAST,NORTH in degrees; WEST greater than EAST crosses the "
                                          "antimeridian. Empty: the whole map, or the projection's default region."));
    // Numbers, commas and spaces only; whether they make a region is
    // checked with the projection when OK is pressed.
    boundsEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+0-9., ]*")), boundsEdit));
    auto* projectionForm = new QFormLayout(projectionBox);
    projectionForm->addRow(QStringLiteral("Projection:"), projectionList);
    projectionForm->addRow(QStringLiteral("PROJ string (instead):"), projString);
    projectionForm->addRow(QStringLiteral("Region (W,S,E,N):"), boundsEdit);

    auto* formatsBox = new QGroupBox(QStringLiteral("Files"), this);
    auto* formatsColumn = new QVBoxLayout(formatsBox);
    for (const FormatInfo& format : OutputFormats) {
        auto* box = new QCheckBox(QString::fromUtf8(format.label), formatsBox);
        formatsColumn->addWidget(box);
        // The boxes are kept in the order of OutputFormats. readSettings and writeSettings pair
        // the two by position, so nothing else may be inserted here.
        formatBoxes.append({format.format, box});
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CExportDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(planetLabel);
    layout->addWidget(placeBox);
    layout->addWidget(projectionBox);
    layout->addWidget(formatsBox);
    layout->addWidget(buttons);
    // This comes last because it selects a list entry and ticks boxes that must already exist.
    readSettings();
}

// Null when no box was made for the format.
QCheckBox* CExportDlg::FormatBox(OutputFormat format) const
{
    for (const auto& [which, box] : formatBoxes)
        if (which == format)
            return box;
    return nullptr;
}

void CExportDlg::browse()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Export Planet"), folderEdit->text());
    // An empty result means the folder chooser was cancelled, so the typed folder stays.
    if (!folder.isEmpty())
        folderEdit->setText(QDir::toNativeSeparators(folder));
}

void CExportDlg::accept()
{
    PlanetExport choice;
    const QString typed = projString->text().trimmed();
    // A typed PROJ string wins over the list: with "+proj=moll +lon_0=30" typed, the list's entry
    // is ignored.
    choice.projection = (typed.isEmpty() ? projectionList->currentData().toString() : typed).toStdString();
    const std::string regionText = boundsEdit->text().trimmed().toStdString();
    std::string error;
    // With no region text, choice.bounds stays unset.
    if (!regionText.empty()) {
        GeoBounds bounds;
        if (!parseBounds(regionText, bounds, error)) {
            showMessage(this, QMessageBox::Warning,
                QStringLiteral("This region cannot be used:\n%1").arg(QString::fromStdString(error)));
            boundsEdit->setFocus();
            return;
        }
        choice.bounds = bounds;
    }
    // Only success matters here; the projection made is discarded.
    if (!makeProjection(choice.projection, choice.bounds, error)) {
        // The projection alone may be fine: then the region is at fault.
        std::string alone;
        // A second try without the region tells which field to blame. If it succeeds, the region
        // is at fault and gets the focus. Its error goes into a separate string so that the
        // message still shows the first one. With no region given, the projection is blamed
        // without a second try.
        const bool regionAtFault = choice.bounds && makeProjection(choice.projection, alone);
        showMessage(this, QMessageBox::Warning,
            (regionAtFault ? QStringLiteral("This region cannot be used:\n%1")
                           : QStringLiteral("This projection cannot be used:\n%1"))
                .arg(QString::fromStdString(error)));
        if (regionAtFault)
            boundsEdit->setFocus();
        else
            projString->setFocus();
        return;
    }
    for (const auto& [format, box] : formatBoxes)
        if (box->isChecked())
            choice.formats.push_back(format);
    if (choice.formats.empty()) {
        showMessage(this, QMessageBox::Warning, QStringLiteral("Choose at least one kind of file to write."));
        return;
    }
    choice.folder = QDir::fromNativeSeparators(folderEdit->text().trimmed());
    if (choice.folder.isEmpty()) {
        showMessage(this, QMessageBox::Warning, QStringLiteral("Choose the folder to write the files into."));
        folderEdit->setFocus();
        return;
    }
    // Assigned only after the last check, so a refused OK leaves chosen as it was.
    chosen = choice;
    writeSettings();
    // The base class version closes the dialog; an unqualified call would recurse into this
    // method.
    QDialog::accept();
}

void CExportDlg::readSettings()
{
    QSettings settings;
    // findData gives -1 for a stored name that is not in the list, and the first entry is then
    // selected.
    const int index = projectionList->findData(settings.value(ProjectionKey, QStringLiteral("equirectangular")));
    projectionList->setCurrentIndex(index < 0 ? 0 : index);
    projString->setText(settings.value(ProjStringKey).toString());
    boundsEdit->setText(settings.value(BoundsKey).toString());
    folderEdit->setText(settings.value(FolderKey, QDir::toNativeSeparators(QDir::currentPath())).toString());
    QStringList byDefault;
    for (const FormatInfo& format : OutputFormats)
        if (format.byDefault)
            byDefault.append(QString::fromUtf8(format.name));
    // The defaults apply only while nothing is stored under the key. Stored names that match no
    // format are ignored.
    const QStringList formats = settings.value(FormatsKey, byDefault).toStringList();
    for (std::size_t i = 0; i < std::size(OutputFormats); ++i)
        formatBoxes[static_cast<qsizetype>(i)].second->setChecked(
            formats.contains(QString::fromUtf8(OutputFormats[i].name)));
}

void CExportDlg::writeSettings() const
{
    QSettings settings;
    // The list's entry is stored even when a PROJ string overrides it, so both fields come back as
    // they were left.
    settings.setValue(ProjectionKey, projectionList->currentData().toString());
    settings.setValue(ProjStringKey, projString->text().trimmed());
    settings.setValue(BoundsKey, boundsEdit->text().trimmed());
    settings.setValue(FolderKey, folderEdit->text().trimmed());
    QStringList formats;
    for (std::size_t i = 0; i < std::size(OutputFormats); ++i)
        if (formatBoxes[static_cast<qsizetype>(i)].second->isChecked())
            formats.append(QString::fromUtf8(OutputFormats[i].name));
    // Formats are stored by name rather than position, so reordering OutputFormats does not change
    // a stored choice.
    settings.setValue(FormatsKey, formats);
}
