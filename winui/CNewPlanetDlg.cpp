/*
 * Runs the modal form in which a planet's size, zoom, terrain figures and seed are chosen. The
 * constructor copies the given settings into `edited`, prepares the remembered texts, builds the
 * controls and fills them. From then on the edits are the working copy: the radio buttons and the
 * Random box switch them on and off, and their text goes back into `edited` through the read
 * methods when Generate is pressed. Generate reads twice, once to validate what was entered and
 * again after writing the chosen presets and a random seed into the edits, so presets and typed
 * values take the same path. The dialog closes with acceptance when both passes and the optional
 * `acceptCheck` succeed.
 */
#include "CNewPlanetDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "GeneratePlanetMaps.h"

namespace {
struct WidthPreset {
    const char* label;
    int width; // pixels
};
// An entry's position is also its radio button's id and the `widthChoice` kept in the settings, so
// reordering the table changes what an existing choice means. Each width must lie within MinWidth
// to MaxWidth, because generate() sends it through the same range check as a typed one.
constexpr WidthPreset WidthPresets[CNewPlanetDlg::PresetCount] = {
    {"320x160", 320},
    {"400x200", 400},
    {"480x240", 480},
    {"512x256", 512},
    {"640x320", 640},
    {"768x384", 768},
    {"800x400", 800},
    {"960x480", 960},
    {"1024x512", 1024},
};
struct ZoomPreset {
    const char* label;
    float zoom;
};
// Indexed by `zoomChoice` in the same way. The steps of 0.25 survive the two decimals of
// zoomText(), so 1.25 is written as "1.25" and read back unchanged.
constexpr ZoomPreset ZoomPresets[CNewPlanetDlg::PresetCount] = {
    {"1.00x", 1.0f},
    {"1.25x", 1.25f},
    {"1.50x", 1.5f},
    {"1.75x", 1.75f},
    {"2.00x", 2.0f},
    {"2.25x", 2.25f},
    {"2.50x", 2.5f},
    {"2.75x", 2.75f},
    {"3.00x", 3.0f},
};

// These limits feed both the ranges shown beside the edits and the checks in readControls(), which
// keeps the two in step.
constexpr int MinWidth = 100;
constexpr int MaxWidth = 3072;
constexpr float MinZoom = 0.1f;
constexpr float MaxZoom = 10.0f;
// What the custom edits offer while a preset is chosen.
constexpr int OfferedCustomWidth = 1280;
constexpr float OfferedCustomZoom = 1.67f;

QString widthText(int width)
{
    return QString::asprintf("%i", width);
}
QString zoomText(float zoom)
{
    return QString::asprintf("%2.2f", static_cast<double>(zoom));
}
QString seedText(std::uint32_t seed)
{
    return QString::asprintf("%u", seed);
}
// A float as a user would write it: 40, 0.1, 1.67.
QString plainNumber(float value)
{
    // Six significant digits hide the float's rounding error: 0.1f widened to double is about
    // 0.1000000015 and still prints as 0.1.
    return QString::number(static_cast<double>(value), 'g', 6);
}

// The pattern filters keystrokes and does not prove the text is a number: empty text, a lone "-"
// or "1e" all match. The read methods therefore still have to test the conversion.
QLineEdit* numberEdit(QWidget* parent, const QString& pattern)
{
    auto* edit = new QLineEdit(parent);
    // The edit does not take ownership of a validator set on it, so it is made the parent to have
    // the validator deleted with it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    edit->setMaximumWidth(90);
    return edit;
}
const QString IntegerPattern = QStringLiteral("[+-]?[0-9]*");
const QString UnsignedPattern = QStringLiteral("[0-9]*");
const QString NumberPattern = QStringLiteral("[+-]?[0-9]*[.]?[0-9]*([eE][+-]?[0-9]*)?");

QLabel* label(const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}
} // namespace

// The remembered texts are what the edits return to when a preset or a fixed seed is chosen. With
// a preset width they hold the offered 1280; with a custom width of 700 they hold "700". They must
// be set before showSettings(), which displays them, and createControls() must come first because
// showSettings() writes to the widgets.
CNewPlanetDlg::CNewPlanetDlg(const PlanetSettings& initial, QWidget* parent)
    : QDialog(parent)
    , edited(initial)
{
    setWindowTitle(QStringLiteral("Terravox : New Planet"));
    rememberedWidthText = edited.widthChoice < CustomChoice ? widthText(OfferedCustomWidth) : widthText(edited.width);
    rememberedZoomText = edited.zoomChoice < CustomChoice ? zoomText(OfferedCustomZoom) : zoomText(edited.zoom);
    rememberedSeedText = seedText(edited.seed);
    createControls();
    showSettings();
}

void CNewPlanetDlg::createControls()
{
    auto* sizeBox = new QGroupBox(QStringLiteral("Map Size"), this);
    auto* sizeGrid = new QGridLayout(sizeBox);
    widthGroup = new QButtonGroup(this);
    for (int i = 0; i < PresetCount; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(WidthPresets[i].label), sizeBox);
        // The id is the table index, so checkedId() can index WidthPresets directly. Index 5 lands
        // in row 1, column 2, and the nine presets fill rows 0 to 2 above the custom row.
        widthGroup->addButton(radio, i);
        sizeGrid->addWidget(radio, i / 3, i % 3);
    }
    auto* customSize = new QRadioButton(QStringLiteral("Custom Size"), sizeBox);
    widthGroup->addButton(customSize, CustomChoice);
    widthEdit = numberEdit(sizeBox, IntegerPattern);
    widthRange = new QLabel(QString::asprintf("(%3i - %4i)", MinWidth, MaxWidth), sizeBox);
    sizeGrid->addWidget(customSize, 3, 0);
    sizeGrid->addWidget(widthEdit, 3, 1);
    sizeGrid->addWidget(widthRange, 4, 0);

    auto* zoomBox = new QGroupBox(QStringLiteral("Zoom Level"), this);
    auto* zoomGrid = new QGridLayout(zoomBox);
    zoomGroup = new QButtonGroup(this);
    for (int i = 0; i < PresetCount; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(ZoomPresets[i].label), zoomBox);
        zoomGroup->addButton(radio, i);
        zoomGrid->addWidget(radio, i / 3, i % 3);
    }
    auto* customZoom = new QRadioButton(QStringLiteral("Custom Zoom"), zoomBox);
    zoomGroup->addButton(customZoom, CustomChoice);
    zoomEdit = numberEdit(zoomBox, NumberPattern);
    zoomRange = new QLabel(
        QString::asprintf("(%2.2f - %2.2f)", static_cast<double>(MinZoom), static_cast<double>(MaxZoom)), zoomBox);
    zoomGrid->addWidget(customZoom, 3, 0);
    zoomGrid->addWidget(zoomEdit, 3, 1);
    zoomGrid->addWidget(zoomRange, 4, 0);

    auto* terrainBox = new QGroupBox(QStringLiteral("Terrain Features"), this);
    auto* terrainGrid = new QGridLayout(terrainBox);
    landEdit = numberEdit(terrainBox, NumberPattern);
    riverEdit = numberEdit(terrainBox, NumberPattern);
    interiorEdit = numberEdit(terrainBox, NumberPattern);
    shareEdit = numberEdit(terrainBox, NumberPattern);
    // Built ahead of the table because it is the one caption that needs word wrap.
    auto* interiorLabel = label("Number of Interior pts per Seed: (continents lower, islands higher)", terrainBox);
    interiorLabel->setWordWrap(true);
    const struct {
        QLabel* caption;
        QLineEdit* edit;
        const char* hint;
    } terrainRows[] = {
        {label("Percent of Total Surface is Land:", terrainBox), landEdit, "%        0.00 - 100"},
        {label("Percent of Total Land with Rivers:", terrainBox), riverEdit, "%        0.00 - 100"},
        {interiorLabel, interiorEdit, "            1.00 - 100"},
        {label("Recursive Share Cap Number:\n(continents lower, islands higher)", terrainBox), shareEdit,
            "           1.00 - 5.00"},
    };
    int row = 0;
    for (const auto& r : terrainRows) {
        terrainGrid->addWidget(r.caption, row, 0);
        terrainGrid->addWidget(r.edit, row, 1);
        terrainGrid->addWidget(label(r.hint, terrainBox), row, 2);
        ++row;
    }
    terrainGrid->setColumnStretch(0, 1);

    auto* otherBox = new QGroupBox(QStringLiteral("Other"), this);
    auto* otherGrid = new QGridLayout(otherBox);
    turnsEdit = numberEdit(otherBox, IntegerPattern);
    shadingEdit = numberEdit(otherBox, NumberPattern);
    randomBox = new QCheckBox(QStringLiteral("Random"), otherBox);
    seedEdit = numberEdit(otherBox, UnsignedPattern);
    otherGrid->addWidget(label("Iterations (10-100):", otherBox), 0, 0);
    otherGrid->addWidget(turnsEdit, 0, 1);
    otherGrid->addWidget(label("Altitude Shading\nMultiplier (0.1-1.0):", otherBox), 1, 0);
    otherGrid->addWidget(shadingEdit, 1, 1);
    otherGrid->addWidget(label("Seed Number:", otherBox), 2, 0);
    otherGrid->addWidget(randomBox, 2, 1);
    otherGrid->addWidget(label("Fixed Int:\n(0 - 2^32)", otherBox), 3, 0);
    otherGrid->addWidget(seedEdit, 3, 1);
    otherGrid->setColumnStretch(0, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* generateButton = buttons->addButton(QStringLiteral("Generate"), QDialogButtonBox::AcceptRole);
    QPushButton* cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    generateButton->setDefault(true);
    // The buttons go to our slots directly: Generate validates before it accepts.
    connect(generateButton, &QPushButton::clicked, this, &CNewPlanetDlg::generate);
    connect(cancelButton, &QPushButton::clicked, this, &CNewPlanetDlg::reject);

    auto* columns = new QHBoxLayout;
    columns->addWidget(sizeBox);
    columns->addWidget(zoomBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(terrainBox);
    layout->addWidget(otherBox);
    layout->addWidget(buttons);

    // idClicked reports user clicks, not setChecked() calls, so code that checks a radio button
    // must call the handler itself. The toggled signal of the Random box does fire on
    // setChecked(), but not when the state stays the same.
    connect(widthGroup, &QButtonGroup::idClicked, this, &CNewPlanetDlg::widthChoiceChanged);
    connect(zoomGroup, &QButtonGroup::idClicked, this, &CNewPlanetDlg::zoomChoiceChanged);
    connect(randomBox, &QCheckBox::toggled, this, &CNewPlanetDlg::randomChanged);
}

void CNewPlanetDlg::showSettings()
{
    widthEdit->setText(rememberedWidthText);
    zoomEdit->setText(rememberedZoomText);
    landEdit->setText(plainNumber(edited.landPercent));
    riverEdit->setText(plainNumber(edited.riverPercent));
    interiorEdit->setText(plainNumber(edited.interiorPointsPerSeed));
    shareEdit->setText(plainNumber(edited.shareCapNumber));
    turnsEdit->setText(QString::number(edited.iterations));
    shadingEdit->setText(plainNumber(edited.altitudeShading));
    seedEdit->setText(rememberedSeedText);
    // An id without a button gives null, and the group is then left with nothing checked instead
    // of crashing.
    if (QAbstractButton* b = widthButton(edited.widthChoice))
        b->setChecked(true);
    if (QAbstractButton* b = zoomButton(edited.zoomChoice))
        b->setChecked(true);
    randomBox->setChecked(edited.randomSeed != 0);
    // Brings the enabled states into line with the choices just set, since setting them may not
    // have triggered the handlers.
    widthChoiceChanged();
    zoomChoiceChanged();
    randomChanged();
}

QAbstractButton* CNewPlanetDlg::widthButton(int choice) const
{
    return widthGroup->button(choice);
}

QAbstractButton* CNewPlanetDlg::zoomButton(int choice) const
{
    return zoomGroup->button(choice);
}

// Going to a preset discards whatever was typed and restores the remembered text. This matters
// because readControls() checks the width edit even while it is disabled: a "5" left behind would
// make Generate refuse a valid preset. Going to Custom keeps the current text as the starting
// point.
void CNewPlanetDlg::widthChoiceChanged()
{
    const bool custom = widthGroup->checkedId() == CustomChoice;
    widthEdit->setEnabled(custom);
    if (!custom)
        widthEdit->setText(rememberedWidthText);
}

void CNewPlanetDlg::zoomChoiceChanged()
{
    const bool custom = zoomGroup->checkedId() == CustomChoice;
    zoomEdit->setEnabled(custom);
    if (!custom)
        zoomEdit->setText(rememberedZoomText);
}

// Unticking Random brings back the seed the dialog was opened with, replacing one that generate()
// may have written.
void CNewPlanetDlg::randomChanged()
{
    const bool random = randomBox->isChecked();
    seedEdit->setEnabled(!random);
    if (!random)
        seedEdit->setText(rememberedSeedText);
}

// Focus goes to the rejected edit with its text selected, so that typing replaces it.
void CNewPlanetDlg::refuse(QLineEdit* edit, const QString& message)
{
    showFileNewMessage(this, QStringLiteral("Terravox"), message, QMessageBox::Warning);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

// Both bounds are inclusive. On failure the user is told, `out` keeps its old value and the result
// is false; empty or overflowing text fails the conversion and takes the same way out.
bool CNewPlanetDlg::readInt(QLineEdit* edit, int low, int high, int& out)
{
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (!ok || value < low || value > high) {
        refuse(edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high));
        return false;
    }
    out = value;
    return true;
}

bool CNewPlanetDlg::readFloat(QLineEdit* edit, float low, float high, float& out)
{
    bool ok = false;
    // Read as a double and kept as the nearest float, as the settings hold it.
    const float value = static_cast<float>(edit->text().trimmed().toDouble(&ok));
    // Comparing after the narrowing lets the limits themselves pass: "0.1" becomes exactly 0.1f,
    // whereas the double 0.1 is slightly below it and would be refused. The negated form also
    // refuses NaN, for which both comparisons are false.
    if (!ok || !(value >= low && value <= high)) {
        refuse(
            edit, QStringLiteral("Please enter a number between %1 and %2.").arg(plainNumber(low), plainNumber(high)));
        return false;
    }
    out = value;
    return true;
}

bool CNewPlanetDlg::readUnsigned(QLineEdit* edit, std::uint32_t& out)
{
    constexpr std::uint32_t Highest = 4294967295u;
    bool ok = false;
    // Parsed in 64 bits so that the range can be tested before narrowing; 4294967296 would
    // otherwise turn into 0.
    const qulonglong value = edit->text().trimmed().toULongLong(&ok);
    if (!ok || value > Highest) {
        refuse(edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(0).arg(Highest));
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

// Stops at the first bad value, so one message appears at a time. Fields are stored as they are
// read, which means a false result can leave `edited` partly updated; it is consistent once the
// whole pass has succeeded.
bool CNewPlanetDlg::readControls()
{
    edited.widthChoice = widthGroup->checkedId();
    if (!readInt(widthEdit, MinWidth, MaxWidth, edited.width))
        return false;
    edited.zoomChoice = zoomGroup->checkedId();
    if (!readFloat(zoomEdit, MinZoom, MaxZoom, edited.zoom) || !readFloat(landEdit, 0.0f, 100.0f, edited.landPercent)
        || !readFloat(riverEdit, 0.0f, 100.0f, edited.riverPercent)
        || !readFloat(interiorEdit, 1.0f, 100.0f, edited.interiorPointsPerSeed)
        || !readFloat(shareEdit, 1.0f, 5.0f, edited.shareCapNumber) || !readInt(turnsEdit, 1, 1000, edited.iterations)
        || !readFloat(shadingEdit, 0.1f, 1.0f, edited.altitudeShading))
        return false;
    edited.randomSeed = randomBox->isChecked() ? 1 : 0;
    return readUnsigned(seedEdit, edited.seed);
}

// With width preset 3 chosen, the first pass reads the remembered text, such as 1280, then the
// edit is set to "512" and the second pass stores 512. Presets are written after the first pass,
// so a refusal there leaves the edits as the user saw them.
void CNewPlanetDlg::generate()
{
    if (!readControls())
        return;
    const int widthChoice = widthGroup->checkedId();
    // The range test excludes Custom, whose typed text must stay, and the -1 that checkedId()
    // gives when nothing is checked.
    if (widthChoice >= 0 && widthChoice < PresetCount)
        widthEdit->setText(widthText(WidthPresets[widthChoice].width));
    const int zoomChoice = zoomGroup->checkedId();
    if (zoomChoice >= 0 && zoomChoice < PresetCount)
        zoomEdit->setText(zoomText(ZoomPresets[zoomChoice].zoom));
    // The seed goes through the edit, so the number in use is visible there. Each further press of
    // Generate with Random ticked takes a new one.
    if (randomBox->isChecked())
        seedEdit->setText(seedText(static_cast<std::uint32_t>(fileNewSeconds())));
    if (!readControls())
        return;
    // Runs after `edited` is complete, so the callback can judge the final settings. Returning
    // false keeps the dialog open with the preset values still in the edits; without a callback
    // the dialog accepts at once.
    if (acceptCheck && !acceptCheck(*this))
        return;
    accept();
}

// Puts the user where the map size can be changed. The zoom edit is picked when zoom alone is
// custom, and the width edit when width is custom, even if both are. With two presets the width is
// switched to Custom first.
void CNewPlanetDlg::focusSizeOrZoom()
{
    QLineEdit* edit = widthEdit;
    if (widthGroup->checkedId() != CustomChoice && zoomGroup->checkedId() == CustomChoice)
        edit = zoomEdit;
    else if (widthGroup->checkedId() != CustomChoice) {
        widthButton(CustomChoice)->setChecked(true); // the edit already holds the preset's width
        // Needed because setChecked() does not emit idClicked; without it the edit would stay
        // disabled and could not take the focus.
        widthChoiceChanged();
    }
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}
