#pragma once
// The Export Planet dialog: the planet it writes, named (seed, size, zoom,
// variant) before anything is written, the folder, the projection of the colour maps
// (a list of the named projections, or any PROJ string, which overrides the
// list) and the formats to write. The projection is checked when OK is
// pressed; one that cannot be made keeps the dialog open with the reason.
// The choices are remembered under "Export/..." in the settings.
#include "ExportCommands.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CExportDlg : public QDialog {
    Q_OBJECT

public:
    // planet: how the planet to be written is named (describePlanet).
    explicit CExportDlg(const QString& planet = {}, QWidget* parent = nullptr);

    // What was chosen; valid after the dialog was accepted.
    const PlanetExport& Choice() const { return chosen; }

    QLabel* PlanetLabel() const { return planetLabel; }
    QComboBox* ProjectionList() const { return projectionList; }
    QLineEdit* ProjString() const { return projString; }
    QLineEdit* Folder() const { return folderEdit; }
    QCheckBox* FormatBox(OutputFormat format) const;

public slots:
    void accept() override;

private:
    void browse();
    void readSettings();
    void writeSettings() const;

    QLabel* planetLabel = nullptr;
    QComboBox* projectionList = nullptr;
    QLineEdit* projString = nullptr;
    QLineEdit* folderEdit = nullptr;
    QList<QPair<OutputFormat, QCheckBox*>> formatBoxes;
    PlanetExport chosen;
};
