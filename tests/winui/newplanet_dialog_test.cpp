// The New Planet dialog, driven without exec(): controls are set, Generate or
// Cancel is called, and the result, the settings, the message shown and the
// focus are checked. Message boxes and the clock go through FileNewHooks.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include "CNewPlanetDlg.h"
#include "GeneratePlanetMaps.h"
#include "NewPlanetCommand.h"
#include "PlanetSettings.h"
#include "TestSupport.h"

namespace {
// Records every message box instead of showing it, and sets the clock.
class FakeHooks {
public:
    // The hooks are copied in the initialiser list, before the body replaces any of them, so the
    // destructor has the earlier set to put back.
    FakeHooks()
        : saved(fileNewHooks())
    {
        testsupport::Messages::install();
        // The lambda reads the member at every call, so a test may change hooks.now after
        // construction and the next reading of the clock follows it.
        fileNewHooks().nowSeconds = [this] { return now; };
    }
    // The installed clock holds a pointer to this object, so the hooks must be put back before the
    // object goes away.
    ~FakeHooks() { fileNewHooks() = saved; }
    // A copy would restore the hooks a second time, while the clock lambda went on pointing at the
    // first object.
    FakeHooks(const FakeHooks&) = delete;
    FakeHooks& operator=(const FakeHooks&) = delete;

    // The texts are kept by testsupport::Messages and not by this object. The tests compare the
    // whole list, so they depend on it being empty when a FakeHooks has just been built.
    static QStringList messages() { return testsupport::Messages::texts(); }
    std::int64_t now = 1700000000;

private:
    FileNewHooks saved;
};

// Names a numeric edit of the dialog, so that the table of rows can say which one to fill. A new
// value needs a case in editOf() and another in the switch of validatesEachField().
enum class Field { Width, Zoom, Land, River, Interior, ShareCap, Iterations, Shading, Seed };

QLineEdit* editOf(const CNewPlanetDlg& dialog, Field field)
{
    switch (field) {
    case Field::Width:
        return dialog.customWidthEdit();
    case Field::Zoom:
        return dialog.customZoomEdit();
    case Field::Land:
        return dialog.landPercentEdit();
    case Field::River:
        return dialog.riverPercentEdit();
    case Field::Interior:
        return dialog.interiorPointsEdit();
    case Field::ShareCap:
        return dialog.shareCapEdit();
    case Field::Iterations:
        return dialog.iterationsEdit();
    case Field::Shading:
        return dialog.altitudeShadingEdit();
    case Field::Seed:
        return dialog.seedNumberEdit();
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn about a case left out.
    return nullptr;
}

// Shows the dialog (not modally) and waits until it has the focus, so that
// the focus a refusal gives an edit can be seen.
void showActive(CNewPlanetDlg& dialog)
{
    dialog.show();
    dialog.activateWindow();
    // Activation is granted by the window system some time after the request, and
    // QApplication::focusWidget() is of no use until then.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}
} // namespace
// Lets Field travel in a QVariant, which addColumn<Field>() and QFETCH rely on. The macro has to
// stand at global scope, hence its place after the namespace.
Q_DECLARE_METATYPE(Field)

class NewPlanetDialogTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheDefaultsWithTheirTexts();
    void customEditsAndSeedFollowTheirChoices();
    // Qt Test pairs a slot with the one of the same name plus "_data": that one fills the table,
    // then the test runs once per row.
    void validatesEachField_data();
    void validatesEachField();
    void firstBadFieldStopsTheReadAndTakesTheFocus();
    void presetsResolveThroughTheirText_data();
    void presetsResolveThroughTheirText();
    void randomSeedComesFromTheClock();
    void settingsAreOfferedAgain();
    void cancelChangesNothing();
};

void NewPlanetDialogTest::showsTheDefaultsWithTheirTexts()
{
    const PlanetSettings defaults;
    CNewPlanetDlg dialog(defaults);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Terravox : New Planet"));
    // The position in each list is the choice number used throughout: 0 to 8 are presets and 9 is
    // the custom entry.
    const QStringList widthLabels{"320x160", "400x200", "480x240", "512x256", "640x320", "768x384", "800x400",
        "960x480", "1024x512", "Custom Size"};
    const QStringList zoomLabels{
        "1.00x", "1.25x", "1.50x", "1.75x", "2.00x", "2.25x", "2.50x", "2.75x", "3.00x", "Custom Zoom"};
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(dialog.widthButton(i)->text(), widthLabels[i]);
        QCOMPARE(dialog.zoomButton(i)->text(), zoomLabels[i]);
    }
    QCOMPARE(dialog.widthRangeLabel()->text(), QStringLiteral("(100 - 3072)"));
    QCOMPARE(dialog.zoomRangeLabel()->text(), QStringLiteral("(0.10 - 10.00)"));

    QVERIFY(dialog.widthButton(0)->isChecked());
    QVERIFY(dialog.zoomButton(0)->isChecked());
    // The custom edits hold their own starting values although a preset is chosen, so 1280 stands
    // here while the selected width is 320.
    QCOMPARE(dialog.customWidthEdit()->text(), QStringLiteral("1280"));
    QCOMPARE(dialog.customZoomEdit()->text(), QStringLiteral("1.67"));
    QCOMPARE(dialog.landPercentEdit()->text(), QStringLiteral("40"));
    QCOMPARE(dialog.riverPercentEdit()->text(), QStringLiteral("0"));
    QCOMPARE(dialog.interiorPointsEdit()->text(), QStringLiteral("5"));
    QCOMPARE(dialog.shareCapEdit()->text(), QStringLiteral("5"));
    QCOMPARE(dialog.iterationsEdit()->text(), QStringLiteral("80"));
    QCOMPARE(dialog.altitudeShadingEdit()->text(), QStringLiteral("1"));
    QVERIFY(!dialog.randomCheck()->isChecked());
    QCOMPARE(dialog.seedNumberEdit()->text(), QStringLiteral("19800518"));

    // The hints are shown as written, spaces and all.
    QStringList texts;
    // findChildren() searches the whole tree below the dialog, so a label may move into a group or
    // layout container without breaking this check.
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        texts << l->text();
    // contains() on a list wants an exact match of the whole text, so line breaks and leading
    // spaces count. QVERIFY2 reports the label that was not found.
    for (const char* expected :
        {"%        0.00 - 100", "            1.00 - 100", "           1.00 - 5.00", "Percent of Total Surface is Land:",
            "Percent of Total Land with Rivers:", "Number of Interior pts per Seed: (continents lower, islands higher)",
            "Recursive Share Cap Number:\n(continents lower, islands higher)", "Iterations (10-100):",
            "Altitude Shading\nMultiplier (0.1-1.0):", "Fixed Int:\n(0 - 2^32)", "Seed Number:"})
        QVERIFY2(texts.contains(QString::fromLatin1(expected)), expected);
}

void NewPlanetDialogTest::customEditsAndSeedFollowTheirChoices()
{
    // The default settings choose presets and a fixed seed, so the two custom edits start disabled
    // and the seed edit enabled.
    CNewPlanetDlg dialog{PlanetSettings{}};
    QVERIFY(!dialog.customWidthEdit()->isEnabled());
    QVERIFY(!dialog.customZoomEdit()->isEnabled());
    QVERIFY(dialog.seedNumberEdit()->isEnabled());

    dialog.widthButton(9)->click();
    dialog.zoomButton(9)->click();
    QVERIFY(dialog.customWidthEdit()->isEnabled());
    QVERIFY(dialog.customZoomEdit()->isEnabled());
    // These texts are never accepted through generate(), so they must be dropped when a preset is
    // chosen again: 2000 gives way to 1280, and 4.5 to 1.67.
    dialog.customWidthEdit()->setText("2000");
    dialog.customZoomEdit()->setText("4.5");

    // Back to a preset: the edit is disabled and shows its remembered text.
    dialog.widthButton(3)->click();
    dialog.zoomButton(3)->click();
    QVERIFY(!dialog.customWidthEdit()->isEnabled());
    QCOMPARE(dialog.customWidthEdit()->text(), QStringLiteral("1280"));
    QVERIFY(!dialog.customZoomEdit()->isEnabled());
    QCOMPARE(dialog.customZoomEdit()->text(), QStringLiteral("1.67"));

    dialog.randomCheck()->click();
    QVERIFY(!dialog.seedNumberEdit()->isEnabled());
    // Disabling an edit stops the user but not setText(). The 77 goes in while the edit is
    // disabled, so it is the second click on the check box that has to bring 19800518 back.
    dialog.seedNumberEdit()->setText("77");
    dialog.randomCheck()->click();
    QVERIFY(dialog.seedNumberEdit()->isEnabled());
    QCOMPARE(dialog.seedNumberEdit()->text(), QStringLiteral("19800518"));
}

void NewPlanetDialogTest::validatesEachField_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: accepted

    // The refusals are compared word for word, including how the limits are printed: "0.1" and
    // "10" here, though the range label beside the edit reads "(0.10 - 10.00)".
    const QString widthRange = "Please enter an integer between 100 and 3072.";
    const QString zoomRange = "Please enter a number between 0.1 and 10.";
    const QString percentRange = "Please enter a number between 0 and 100.";
    const QString turnsRange = "Please enter an integer between 1 and 1000.";
    const QString seedRange = "Please enter an integer between 0 and 4294967295.";
    // Most limits are tested from both sides: 3072 and 100 are accepted, 3073 and 99 refused, so a
    // comparison that is off by one or wrongly strict shows up.
    QTest::newRow("width 3073") << Field::Width << "3073" << widthRange;
    QTest::newRow("width 99") << Field::Width << "99" << widthRange;
    QTest::newRow("width 3072") << Field::Width << "3072" << QString();
    QTest::newRow("width 100") << Field::Width << "100" << QString();
    // The whole text has to be a number; reading the leading digits of "12a" as 12 is not enough.
    // The message is the range message, as it is for an empty edit.
    QTest::newRow("width not a number") << Field::Width << "12a" << widthRange;
    QTest::newRow("width empty") << Field::Width << "" << widthRange;
    QTest::newRow("zoom 0.09") << Field::Zoom << "0.09" << zoomRange;
    QTest::newRow("zoom 0.1") << Field::Zoom << "0.1" << QString();
    QTest::newRow("zoom 10") << Field::Zoom << "10" << QString();
    QTest::newRow("zoom 10.01") << Field::Zoom << "10.01" << zoomRange;
    QTest::newRow("land 100.5") << Field::Land << "100.5" << percentRange;
    QTest::newRow("land 0") << Field::Land << "0" << QString();
    QTest::newRow("river -1") << Field::River << "-1" << percentRange;
    QTest::newRow("river 100") << Field::River << "100" << QString();
    QTest::newRow("interior 0.5") << Field::Interior << "0.5"
                                  << "Please enter a number between 1 and 100.";
    QTest::newRow("share cap 5.01") << Field::ShareCap << "5.01"
                                    << "Please enter a number between 1 and 5.";
    QTest::newRow("share cap 1") << Field::ShareCap << "1" << QString();
    QTest::newRow("iterations 0") << Field::Iterations << "0" << turnsRange;
    QTest::newRow("iterations 1") << Field::Iterations << "1" << QString();
    QTest::newRow("iterations 1000") << Field::Iterations << "1000" << QString();
    QTest::newRow("iterations 1001") << Field::Iterations << "1001" << turnsRange;
    QTest::newRow("shading 0.05") << Field::Shading << "0.05"
                                  << "Please enter a number between 0.1 and 1.";
    QTest::newRow("shading 0.1") << Field::Shading << "0.1" << QString();
    QTest::newRow("seed 0") << Field::Seed << "0" << QString();
    // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value. The next row must be refused and
    // not wrap to 0, and -1 must not turn into 4294967295.
    QTest::newRow("seed 4294967295") << Field::Seed << "4294967295" << QString();
    QTest::newRow("seed 4294967296") << Field::Seed << "4294967296" << seedRange;
    QTest::newRow("seed -1") << Field::Seed << "-1" << seedRange;
}

void NewPlanetDialogTest::validatesEachField()
{
    QFETCH(Field, field);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    FakeHooks hooks;
    CNewPlanetDlg dialog{PlanetSettings{}};
    // Custom size and zoom are chosen in every row, so that those two edits are enabled and read.
    // The fields not under test keep valid defaults such as 1280 and 1.67, so a refusal can only
    // come from the row's own text.
    dialog.widthButton(9)->click();
    dialog.zoomButton(9)->click();
    showActive(dialog);
    QLineEdit* edit = editOf(dialog, field);
    edit->setText(text);

    // Returns without waiting for a user, because a refusal goes to the recording hook instead of
    // opening a message box.
    dialog.generate();

    if (refusal.isEmpty()) {
        QCOMPARE(hooks.messages(), QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const PlanetSettings& s = dialog.settings();
        // The expected value is parsed from the same text the edit was given. This shows that the
        // text reached its own member of the settings and not a neighbour's.
        switch (field) {
        case Field::Width:
            QCOMPARE(s.width, text.toInt());
            break;
        case Field::Zoom:
            QCOMPARE(s.zoom, text.toFloat());
            break;
        case Field::Land:
            QCOMPARE(s.landPercent, text.toFloat());
            break;
        case Field::River:
            QCOMPARE(s.riverPercent, text.toFloat());
            break;
        case Field::Interior:
            QCOMPARE(s.interiorPointsPerSeed, text.toFloat());
            break;
        case Field::ShareCap:
            QCOMPARE(s.shareCapNumber, text.toFloat());
            break;
        case Field::Iterations:
            QCOMPARE(s.iterations, text.toInt());
            break;
        case Field::Shading:
            QCOMPARE(s.altitudeShading, text.toFloat());
            break;
        case Field::Seed:
            // toUInt() is needed here, since 4294967295 does not fit in an int.
            QCOMPARE(s.seed, text.toUInt());
            break;
        }
    } else {
        // Comparing the whole list also proves that there was one message and no more.
        QCOMPARE(hooks.messages(), QStringList{refusal});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // result() is Rejected on a dialog that has not finished, and also on one that was
        // cancelled. Being still visible is what tells the two apart.
        QVERIFY(dialog.isVisible());
        QCOMPARE(QApplication::focusWidget(), edit);
    }
}

void NewPlanetDialogTest::firstBadFieldStopsTheReadAndTakesTheFocus()
{
    FakeHooks hooks;
    CNewPlanetDlg dialog{PlanetSettings{}};
    showActive(dialog);
    // Three fields are bad at once, and they are filled in a different order from the one in which
    // they are read. Land is reported first, so the reading order decides and not the order of
    // typing.
    dialog.iterationsEdit()->setText("0");
    dialog.landPercentEdit()->setText("200");
    dialog.seedNumberEdit()->setText("x");
    dialog.generate();
    QCOMPARE(hooks.messages(), QStringList{"Please enter a number between 0 and 100."});
    QCOMPARE(QApplication::focusWidget(), dialog.landPercentEdit());

    // With land corrected, the next read passes it and stops at iterations. The seed "x" is still
    // bad but goes unreported, which places the seed after iterations in the reading order.
    dialog.landPercentEdit()->setText("20");
    dialog.generate();
    // Messages add up over both calls, so the newest is the last of two.
    QCOMPARE(hooks.messages().last(), QStringLiteral("Please enter an integer between 1 and 1000."));
    QCOMPARE(QApplication::focusWidget(), dialog.iterationsEdit());
}

void NewPlanetDialogTest::presetsResolveThroughTheirText_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("width");
    QTest::addColumn<float>("zoom");
    const int widths[] = {320, 400, 480, 512, 640, 768, 800, 960, 1024};
    // Quarters are exact in binary floating point and need no more than two decimals, so 2.25 goes
    // to "2.25" and back without loss. A preset such as 1.1 would not have an exact float value.
    const float zooms[] = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f, 3.0f};
    // Stops at 8, because choice 9 is the custom entry and has no fixed value.
    for (int i = 0; i < 9; ++i)
        QTest::addRow("preset %d", i) << i << widths[i] << zooms[i];
}

void NewPlanetDialogTest::presetsResolveThroughTheirText()
{
    QFETCH(int, choice);
    QFETCH(int, width);
    QFETCH(float, zoom);
    FakeHooks hooks;
    // Custom values in the edits must not leak into a preset's result.
    PlanetSettings custom;
    // 2500 and 7.5 match no preset, so a result taken from the edits instead of the chosen button
    // cannot pass by chance.
    custom.widthChoice = 9;
    custom.width = 2500;
    custom.zoomChoice = 9;
    custom.zoom = 7.5f;
    CNewPlanetDlg dialog(custom);
    dialog.widthButton(choice)->click();
    dialog.zoomButton(choice)->click();
    dialog.generate();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.settings().widthChoice, choice);
    QCOMPARE(dialog.settings().zoomChoice, choice);
    QCOMPARE(dialog.settings().width, width);
    // Exact equality: the zoom passes through "%2.2f" text and must come back whole.
    QVERIFY(dialog.settings().zoom == zoom);
}

void NewPlanetDialogTest::randomSeedComesFromTheClock()
{
    FakeHooks hooks;
    hooks.now = 1734567890;
    PlanetSettings settings;
    settings.randomSeed = 1;
    // Both dialogs start from the same settings and the clock stands still, so the seed must come
    // out the same twice.
    for (int run = 0; run < 2; ++run) {
        CNewPlanetDlg dialog(settings);
        // The flag in the settings disables the edit at construction, with no click on the check
        // box.
        QVERIFY(!dialog.seedNumberEdit()->isEnabled());
        dialog.generate();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.settings().seed, 1734567890u);
        // The flag survives beside the seed it produced, so settings handed to another dialog ask
        // for a clock seed again.
        QCOMPARE(dialog.settings().randomSeed, 1);
    }
    // Seconds past 2^32 wrap as the "%u" text did.
    hooks.now = 4294967296LL + 5;
    // 4294967301 - 4294967296 leaves 5. The same hooks object serves here, since its clock reads
    // the changed member.
    CNewPlanetDlg later(settings);
    later.generate();
    QCOMPARE(later.settings().seed, 5u);
}

void NewPlanetDialogTest::settingsAreOfferedAgain()
{
    FakeHooks hooks;
    // Stands for the settings that are kept between two uses of the dialog: passed in by value of
    // the first and updated from it once accepted.
    PlanetSettings application;
    {
        CNewPlanetDlg first(application);
        // Width takes the custom entry and zoom a preset (choice 6, "2.50x"), so both ways of
        // being offered again are covered in one pass.
        first.widthButton(9)->click();
        first.customWidthEdit()->setText("2000");
        first.zoomButton(6)->click();
        first.landPercentEdit()->setText("30.5");
        first.iterationsEdit()->setText("12");
        first.seedNumberEdit()->setText("42");
        first.generate();
        QCOMPARE(first.result(), int(QDialog::Accepted));
        // Taken while the first dialog still exists; the block then destroys it, so the second can
        // learn of the choices through these settings alone.
        application = first.settings();
    }
    CNewPlanetDlg second(application);
    QVERIFY(second.widthButton(9)->isChecked());
    QVERIFY(second.customWidthEdit()->isEnabled());
    // An accepted custom width becomes the edit's text, unlike a typed value abandoned for a
    // preset, which falls back to 1280.
    QCOMPARE(second.customWidthEdit()->text(), QStringLiteral("2000"));
    QVERIFY(second.zoomButton(6)->isChecked());
    // The zoom came from a preset, so the custom edit keeps 1.67 and does not take over 2.5.
    QCOMPARE(second.customZoomEdit()->text(), QStringLiteral("1.67"));
    QCOMPARE(second.landPercentEdit()->text(), QStringLiteral("30.5"));
    QCOMPARE(second.iterationsEdit()->text(), QStringLiteral("12"));
    QCOMPARE(second.seedNumberEdit()->text(), QStringLiteral("42"));
    // Accepting without touching a control must give the same values again, which shows that they
    // survive the trip through the edits' texts.
    second.generate();
    QCOMPARE(second.settings().width, 2000);
    QCOMPARE(second.settings().zoom, 2.5f);
    QCOMPARE(second.settings().seed, 42u);
}

void NewPlanetDialogTest::cancelChangesNothing()
{
    FakeHooks hooks;
    PlanetSettings application;
    // The two seeds differ from each other and from the default, so copying either object over the
    // other, or resetting one, would be seen.
    application.seed = 7;
    PlanetSettings document;
    document.seed = 8;
    // exec() runs a modal loop: the dialog is found and cancelled from inside it.
    QTimer::singleShot(0, [] {
        // The timer has to be set before the command is called, because that call blocks until the
        // dialog closes. A zero timer fires once an event loop runs, and here that is the dialog's
        // own; the cast gives null if some other widget is modal.
        auto* dialog = qobject_cast<CNewPlanetDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Changed before cancelling, so that a value leaking out of a cancelled dialog would show
        // as 90 where 40 is expected below.
        dialog->landPercentEdit()->setText("90");
        dialog->reject();
    });
    // False is the command's answer to a cancelled dialog. Reaching the checks below also shows
    // that the timer ended the modal loop.
    QVERIFY(!runNewPlanetCommand(application, document, nullptr));
    QCOMPARE(application.seed, 7u);
    QCOMPARE(application.landPercent, 40.0f);
    QCOMPARE(document.seed, 8u);
    QCOMPARE(hooks.messages(), QStringList());
}

QTEST_MAIN(NewPlanetDialogTest)
#include "newplanet_dialog_test.moc"
