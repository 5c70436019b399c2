#pragma once
// The Export Planet dialog: the planet it writes, named (seed, size, zoom,
// variant) before anything is written, the folder, the projection of the colour maps
// (a list of the named projections, or any PROJ string or CRS code, which
// overrides the list), the region of the maps (WEST,SOUTH,EAST,NORTH in
// degrees; empty: the whole map, or the projection's default region) and
// the formats to write. The projection and the region are checked when OK
// is pressed; one that cannot be used keeps the dialog open with the reason.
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
    QLineEdit* Bounds() const { return boundsEdit; }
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
    QLineEdit* boundsEdit = nullptr;
    QLineEdit* folderEdit = nullptr;
    QList<QPair<OutputFormat, QCheckBox*>> formatBoxes;
    PlanetExport chosen;
};
