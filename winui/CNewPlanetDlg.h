#pragma once
// The New Planet dialog: edits a copy of the settings, validates every field
// and resolves the radio choices into a concrete width, zoom and seed.
//
// Generate reads every control in a fixed order (map size, zoom, the four
// terrain values, iterations, shading, Random, seed) and stops at the first
// value out of range with a message and the focus on that edit. It then
// writes the chosen preset's width ("%i") and zoom ("%2.2f") into the custom
// edits, and the clock's seconds ("%u") into the seed edit when Random is
// checked, and reads everything again, so a preset zoom such as 1.25 arrives
// through the same text a user could have typed. Cancel changes nothing.
//
// Tests drive the dialog without exec(): set the controls, call generate()
// or reject(), then look at result() and settings().
#include <QDialog>
#include <functional>

#include "PlanetSettings.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

class CNewPlanetDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int PresetCount = 9; // radio choices 0-8; choice 9 is "Custom"
    static constexpr int CustomChoice = 9;

    explicit CNewPlanetDlg(const PlanetSettings& initial, QWidget* parent = nullptr);

    // The dialog's copy; after Generate it holds the effective width, zoom and seed.
    const PlanetSettings& settings() const { return edited; }

    QAbstractButton* widthButton(int choice) const;
    QAbstractButton* zoomButton(int choice) const;
    QLineEdit* customWidthEdit() const { return widthEdit; }
    QLineEdit* customZoomEdit() const { return zoomEdit; }
    QLabel* widthRangeLabel() const { return widthRange; }
    QLabel* zoomRangeLabel() const { return zoomRange; }
    QLineEdit* landPercentEdit() const { return landEdit; }
    QLineEdit* riverPercentEdit() const { return riverEdit; }
    QLineEdit* interiorPointsEdit() const { return interiorEdit; }
    QLineEdit* shareCapEdit() const { return shareEdit; }
    QLineEdit* iterationsEdit() const { return turnsEdit; }
    QLineEdit* altitudeShadingEdit() const { return shadingEdit; }
    QCheckBox* randomCheck() const { return randomBox; }
    QLineEdit* seedNumberEdit() const { return seedEdit; }

    // Asked by Generate once every value has been read and resolved; false
    // keeps the dialog open with its values (the check has said why).
    void setAcceptCheck(std::function<bool(CNewPlanetDlg&)> check) { acceptCheck = std::move(check); }
    // Puts the focus on the custom width (or, when only the zoom is custom,
    // the custom zoom) with its text selected; a preset width becomes Custom
    // with the same value.
    void focusSizeOrZoom();

public slots:
    // The default button: validate, resolve, and accept with the settings.
    void generate();

private:
    void createControls();
    void showSettings();
    // Reads every control into the copy, in order; false (after a message and
    // with the focus on the edit) at the first value that cannot be taken.
    bool readControls();
    bool readInt(QLineEdit* edit, int low, int high, int& out);
    bool readFloat(QLineEdit* edit, float low, float high, float& out);
    bool readUnsigned(QLineEdit* edit, std::uint32_t& out);
    void refuse(QLineEdit* edit, const QString& message);

    void widthChoiceChanged();
    void zoomChoiceChanged();
    void randomChanged();

    PlanetSettings edited;
    std::function<bool(CNewPlanetDlg&)> acceptCheck;
    // What the custom edits and the seed edit show when they are not in use.
    QString rememberedWidthText;
    QString rememberedZoomText;
    QString rememberedSeedText;

    QButtonGroup* widthGroup = nullptr;
    QButtonGroup* zoomGroup = nullptr;
    QLineEdit* widthEdit = nullptr;
    QLineEdit* zoomEdit = nullptr;
    QLabel* widthRange = nullptr;
    QLabel* zoomRange = nullptr;
    QLineEdit* landEdit = nullptr;
    QLineEdit* riverEdit = nullptr;
    QLineEdit* interiorEdit = nullptr;
    QLineEdit* shareEdit = nullptr;
    QLineEdit* turnsEdit = nullptr;
    QLineEdit* shadingEdit = nullptr;
    QCheckBox* randomBox = nullptr;
    QLineEdit* seedEdit = nullptr;
};
