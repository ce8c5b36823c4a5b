/*
 * Qt Test cases for three settings dialogs: a time-window form, a grid-pattern form, and a
 * colour-scale dialog with its preset-file reader. Each test builds a dialog and drives its
 * widgets through objectName lookups. It then checks the emitted signals with QSignalSpy, the
 * widget state afterwards, and any messages sent through UserPrompt, which init() collects into
 * m_messages instead of showing a box. Modal runs go through execAndClick, so a missing button
 * cannot block the run. Colour-scale tests switch the working directory around dialog
 * construction, because the dialog reads its preset folder then, and restore it from m_startDir.
 */
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "common/TestHelpers.h"
#include "model/SharedTypes.h"
#include "model/UserPrompt.h"
#include "platform/gradient/WidgetGradientEditor.h"
#include "shell/Dialog_ColorMap.h"
#include "shell/Dialog_GridSetting.h"
#include "shell/Dialog_TimeSetting.h"

using Ramp = QMap<float, QColor>;
// The alias lets the macro take QMap<float,QColor>, whose comma would otherwise split the macro
// argument. The declaration lets the ramp travel in QVariant, both as a data-driven column and as
// a QSignalSpy argument.
Q_DECLARE_METATYPE(Ramp)

namespace {

// Looks a widget up by objectName among all descendants; the result is nullptr when no widget of
// type T has that name, so callers check before using it.
template <typename T>
T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

void click(QWidget* parent, const char* name)
{
    // Only QPushButton matches here, so a radio button with this name is not found; clickRadio
    // exists for those.
    QPushButton* button = child<QPushButton>(parent, name);
    // On a missing button, the failure message carries the widget name, and the helper returns
    // before clicking.
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

void clickRadio(QWidget* parent, const char* name)
{
    QRadioButton* button = child<QRadioButton>(parent, name);
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// exec() with a click queued for when its loop runs and a fallback that
// ends the loop, so a missed click cannot hang the test.
int execAndClick(QDialog* dialog, const char* button)
{
    // A zero-delay timer fires only once exec() has started its own event loop, so the click lands
    // inside the modal run rather than before it. Parenting the timer to the dialog drops the call
    // if the dialog is gone.
    QTimer::singleShot(0, dialog, [dialog, button] { click(dialog, button); });
    // -1 is neither Accepted nor Rejected, so a test that reaches this fallback fails its result
    // comparison instead of hanging.
    QTimer::singleShot(3000, dialog, [dialog] { dialog->done(-1); });
    return dialog->exec();
}

// Builds an expected ramp from position/colour pairs. QMap::insert overwrites an existing key, so
// a repeated position keeps the last colour given.
Ramp ramp(std::initializer_list<std::pair<float, QColor> > stops)
{
    Ramp r;
    for (const auto& s : stops)
        r.insert(s.first, s.second);
    return r;
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // Returns false when the file cannot be created, for example when its folder does not exist.
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // True only if every byte was written; an empty array writes 0 of 0 bytes, so it yields an
    // existing empty file.
    return f.write(text) == text.size();
}

} // namespace

// The time-window, grid-setting and colour-scale dialogs: their forms, the
// values they send and the colour-scale preset files.
class TestSettingsDialogs : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before all tests, and init and cleanup around every single
    // test function and data row.
    void initTestCase();
    void init();
    void cleanup();

    void timeSettingDefaults();
    void timeSettingOk_data();
    void timeSettingOk();
    void timeSettingCancelKeepsValues();

    void gridSettingDefaults();
    void gridSettingOkAtOnce();
    void gridSettingProgressiveIsKept();
    void gridSettingCancelRestoresCommitted();
    void gridSettingSpinBoxesClamp();

    void presetParsing_data();
    void presetParsing();
    void presetUnreadableFile();
    void presetFolderLoadsInNameOrder();
    void presetFolderMissing();
    void shippedPresetsParse();
    void colorMapRangeAndCurrentValue();
    void colorMapOk_data();
    void colorMapOk();
    void colorMapOkTwiceDoesNotCompound();
    void colorMapRefusesTypedValues_data();
    void colorMapRefusesTypedValues();
    void colorMapCancelSendsNothing();

    void renderDialogs();

private:
    // Working directory at start-up; tests that move into a temporary folder to build
    // Dialog_ColorMap return here afterwards.
    QString m_startDir;
    // Every text the dialogs pass to UserPrompt during the current test, in order; init() empties
    // it for each test.
    QStringList m_messages;
};

void TestSettingsDialogs::initTestCase()
{
    // Registers the project's shared types, which the GridPattern arguments of currentGridSettings
    // need before QSignalSpy can record them.
    registerSharedTypes();
    // The name string matches the normalized signature used in the SIGNAL() strings of
    // signal_ColorMapChanged, so spies on that signal can store the map.
    qRegisterMetaType<Ramp>("QMap<float,QColor>");
    m_startDir = QDir::currentPath();
}

void TestSettingsDialogs::init()
{
    m_messages.clear();
    // The answerer replaces the user-facing message, so a refusal neither blocks the test nor
    // needs a click; the lambda captures this, which is why cleanup removes it.
    UserPrompt::setMessageAnswerer([this](const QString& text) { m_messages << text; });
}

void TestSettingsDialogs::cleanup()
{
    // Clearing the answerer after each test stops later code from calling into a test object's
    // list.
    UserPrompt::setMessageAnswerer(nullptr);
}

// ---- Time window ----

void TestSettingsDialogs::timeSettingDefaults()
{
    Dialog_TimeSetting dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.size(), QSize(332, 134));
    // The end field shows 4e6 in exponent form, so parsing must accept "4e+06", not only plain
    // digits.
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit")->text(), QStringLiteral("150"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_2")->text(), QStringLiteral("4e+06"));
    QCOMPARE(dialog.start(), 150.0);
    QCOMPARE(dialog.end(), 4e6);
    auto* startValidator = qobject_cast<const QIntValidator*>(child<QLineEdit>(&dialog, "lineEdit")->validator());
    auto* endValidator = qobject_cast<const QIntValidator*>(child<QLineEdit>(&dialog, "lineEdit_2")->validator());
    QVERIFY(startValidator && endValidator);
    // The validators bound what the fields accept while typing: 60 to 3000 for the start, 1000 to
    // 4000000 for the end.
    QCOMPARE(startValidator->bottom(), 60);
    QCOMPARE(startValidator->top(), 3000);
    QCOMPARE(endValidator->bottom(), 1000);
    QCOMPARE(endValidator->top(), 4000000);
    QCOMPARE(child<QPushButton>(&dialog, "pushButton_OK")->text(), QStringLiteral("确定"));
    QCOMPARE(child<QPushButton>(&dialog, "pushButton_Cancel")->text(), QStringLiteral("取消"));
}

void TestSettingsDialogs::timeSettingOk_data()
{
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QString>("endText");
    // Each refusal message starts with the refused field's label, so startsWith on this text
    // identifies which field was named.
    QTest::addColumn<QString>("refused");   // the field the message names; empty: taken
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QString>("shownStart");
    QTest::addColumn<QString>("shownEnd");

    // The window in force is 200 to 500000; a refusal keeps it, in the
    // fields too, and the dialog stays open.
    QTest::newRow("within ranges") << "60" << "1000" << "" << 60.0 << 1000.0 << "60" << "1000";
    // A start of 5 is sent and shown as 10, so the dialog raises small starts to 10 at OK; this
    // happens below the validator's own bottom of 60.
    QTest::newRow("start raised to 10") << "5" << "4e+06" << "" << 10.0 << 4e6 << "10" << "4e+06";
    // The validator lets an unfinished value below 60 stand; it passes.
    QTest::newRow("start below validator") << "30" << "2000" << "" << 30.0 << 2000.0 << "30" << "2000";
    // When the order is wrong, both fields go back to the window in force (200 and 500000),
    // although only the start is named.
    QTest::newRow("start after end") << "3000" << "1000" << "起始时间" << 200.0 << 5e5 << "200" << "500000";
    QTest::newRow("equal after raising") << "1000" << "500" << "起始时间" << 200.0 << 5e5 << "200" << "500000";
    // A single unreadable field is restored alone: the start returns to 200 while the end keeps
    // the typed 2000.
    QTest::newRow("not a number") << "abc" << "2000" << "起始时间" << 200.0 << 5e5 << "200" << "2000";
    QTest::newRow("empty end") << "60" << "" << "结束时间" << 200.0 << 5e5 << "60" << "500000";
    // 1e999 overflows double, so the end counts as unreadable just like empty text.
    QTest::newRow("beyond the doubles") << "60" << "1e999" << "结束时间" << 200.0 << 5e5 << "60" << "500000";
}

void TestSettingsDialogs::timeSettingOk()
{
    QFETCH(QString, startText);
    QFETCH(QString, endText);
    QFETCH(QString, refused);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QString, shownStart);
    QFETCH(QString, shownEnd);

    Dialog_TimeSetting dialog;
    // Sets up a window in force of 200 to 500000 that refusals fall back to. The slot only
    // rewrites the fields, so start() and end() keep their defaults of 150 and 4e6.
    dialog.onTimeSettingChanged(200.0, 5e5, 0);
    // The dialog must be visible so that a refusal can be told apart from accept() by isVisible().
    dialog.show();
    QSignalSpy spy(&dialog, SIGNAL(signal_TimeSettingChanged(double,double)));
    child<QLineEdit>(&dialog, "lineEdit")->setText(startText);
    child<QLineEdit>(&dialog, "lineEdit_2")->setText(endText);
    // A direct click, not exec(), because a refused OK leaves the dialog open and exec() would
    // then wait.
    click(&dialog, "pushButton_OK");

    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit")->text(), shownStart);
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_2")->text(), shownEnd);
    if (refused.isEmpty()) {
        QVERIFY(m_messages.isEmpty());
        // On success the dialog closes via accept() and emits exactly one
        // signal_TimeSettingChanged carrying the parsed values, which also become start() and
        // end().
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), start);
        QCOMPARE(spy.at(0).at(1).toDouble(), end);
        QCOMPARE(dialog.start(), start);
        QCOMPARE(dialog.end(), end);
        return;
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().startsWith(refused), qPrintable(m_messages.first()));
    // Nothing was taken: the values of the last OK (none yet) stand.
    QCOMPARE(dialog.start(), 150.0);
    QCOMPARE(dialog.end(), 4e6);
}

void TestSettingsDialogs::timeSettingCancelKeepsValues()
{
    Dialog_TimeSetting dialog;
    QSignalSpy spy(&dialog, SIGNAL(signal_TimeSettingChanged(double,double)));
    child<QLineEdit>(&dialog, "lineEdit")->setText("200");
    // Cancel rejects without emitting, and the values in force stay at the defaults.
    QCOMPARE(execAndClick(&dialog, "pushButton_Cancel"), int(QDialog::Rejected));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(dialog.start(), 150.0);
    // The field keeps what was typed for the next run.
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit")->text(), QStringLiteral("200"));

    // The unconnected slot only rewrites the fields.
    dialog.onTimeSettingChanged(79.0, 5e5, 0);
    // The values are written without a fraction, 79.0 as "79" and 5e5 as "500000", unlike the
    // default end shown as "4e+06".
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit")->text(), QStringLiteral("79"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_2")->text(), QStringLiteral("500000"));
    QCOMPARE(dialog.start(), 150.0);
    QCOMPARE(dialog.end(), 4e6);
}

// ---- Grid setting ----

void TestSettingsDialogs::gridSettingDefaults()
{
    Dialog_GridSetting dialog;
    // The form opens with the fixed pattern: only the spacing box (0.5 to 20, step 0.5, value 5)
    // is enabled; the factor box (1 to 1.5, step 0.1) waits disabled at 1.
    QCOMPARE(dialog.size(), QSize(261, 153));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    auto* fixed = child<QRadioButton>(&dialog, "radioButton");
    auto* progressive = child<QRadioButton>(&dialog, "radioButton_2");
    auto* spacing = child<QDoubleSpinBox>(&dialog, "doubleSpinBox");
    auto* factor = child<QDoubleSpinBox>(&dialog, "doubleSpinBox2");
    QVERIFY(fixed && progressive && spacing && factor);
    QCOMPARE(fixed->text(), QStringLiteral("固定网格"));
    QCOMPARE(progressive->text(), QStringLiteral("递进网格"));
    QVERIFY(fixed->isChecked());
    QVERIFY(!progressive->isChecked());
    QCOMPARE(spacing->decimals(), 1);
    QCOMPARE(spacing->minimum(), 0.5);
    QCOMPARE(spacing->maximum(), 20.0);
    QCOMPARE(spacing->singleStep(), 0.5);
    QCOMPARE(spacing->value(), 5.0);
    QVERIFY(spacing->isEnabled());
    QCOMPARE(factor->decimals(), 2);
    QCOMPARE(factor->minimum(), 1.0);
    QCOMPARE(factor->maximum(), 1.5);
    QCOMPARE(factor->singleStep(), 0.1);
    QCOMPARE(factor->value(), 1.0);
    QVERIFY(!factor->isEnabled());
    // committedPattern and committedValue hold the settings that Cancel restores; they start as
    // the fixed pattern with 5.
    QCOMPARE(dialog.committedPattern(), GRID_FIXED);
    QCOMPARE(dialog.committedValue(), 5.0);
}

void TestSettingsDialogs::gridSettingOkAtOnce()
{
    Dialog_GridSetting dialog;
    QSignalSpy spy(&dialog, SIGNAL(currentGridSettings(GridPattern,double)));
    // exec() ends with Rejected even after OK, so the emitted currentGridSettings, not the result
    // code, is what carries the chosen settings.
    QCOMPARE(execAndClick(&dialog, "OKpushButton"), int(QDialog::Rejected));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<GridPattern>(), GRID_FIXED);
    QCOMPARE(spy.at(0).at(1).toDouble(), 5.0);
}

void TestSettingsDialogs::gridSettingProgressiveIsKept()
{
    Dialog_GridSetting dialog;
    QSignalSpy spy(&dialog, SIGNAL(currentGridSettings(GridPattern,double)));
    dialog.show();
    // Choosing the progressive radio swaps which box is enabled: spacing off, factor on.
    clickRadio(&dialog, "radioButton_2");
    auto* spacing = child<QDoubleSpinBox>(&dialog, "doubleSpinBox");
    auto* factor = child<QDoubleSpinBox>(&dialog, "doubleSpinBox2");
    QVERIFY(!spacing->isEnabled());
    QVERIFY(factor->isEnabled());
    QCOMPARE(factor->value(), 1.0);
    factor->setValue(1.2);
    // OK hides the dialog and sends the active box's value, the factor 1.2, with GRID_PROGRESSIVE;
    // nearlyEqual allows for the double the spin box stores.
    click(&dialog, "OKpushButton");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<GridPattern>(), GRID_PROGRESSIVE);
    QVERIFY(hwtest::nearlyEqual(spy.at(0).at(1).toDouble(), 1.2));

    // Shown again as left.
    dialog.show();
    QVERIFY(child<QRadioButton>(&dialog, "radioButton_2")->isChecked());
    QVERIFY(factor->isEnabled());
    QVERIFY(hwtest::nearlyEqual(factor->value(), 1.2));
    // Cancel still emits, sending the committed settings back; here they are the progressive 1.2
    // taken by the previous OK.
    click(&dialog, "CanclepushButton");
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<GridPattern>(), GRID_PROGRESSIVE);
    QVERIFY(hwtest::nearlyEqual(spy.at(1).at(1).toDouble(), 1.2));
}

void TestSettingsDialogs::gridSettingCancelRestoresCommitted()
{
    Dialog_GridSetting dialog;
    QSignalSpy spy(&dialog, SIGNAL(currentGridSettings(GridPattern,double)));
    auto* spacing = child<QDoubleSpinBox>(&dialog, "doubleSpinBox");
    auto* factor = child<QDoubleSpinBox>(&dialog, "doubleSpinBox2");
    dialog.show();
    spacing->setValue(7.5);
    clickRadio(&dialog, "radioButton_2");
    factor->setValue(1.4);
    // Cancel discards the uncommitted 7.5 and the progressive choice, emits the committed fixed
    // pattern with 5, and resets the radios and enabled state to match.
    click(&dialog, "CanclepushButton");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<GridPattern>(), GRID_FIXED);
    QCOMPARE(spy.at(0).at(1).toDouble(), 5.0);
    QVERIFY(child<QRadioButton>(&dialog, "radioButton")->isChecked());
    QVERIFY(spacing->isEnabled());
    QVERIFY(!factor->isEnabled());
    QCOMPARE(spacing->value(), 5.0);
    // The box of the pattern not in force keeps what it was given.
    QVERIFY(hwtest::nearlyEqual(factor->value(), 1.4));

    dialog.show();
    spacing->setValue(2.5);
    // A later OK commits the new spacing, so committedValue now reads 2.5.
    click(&dialog, "OKpushButton");
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<GridPattern>(), GRID_FIXED);
    QCOMPARE(spy.at(1).at(1).toDouble(), 2.5);
    QCOMPARE(dialog.committedValue(), 2.5);
}

void TestSettingsDialogs::gridSettingSpinBoxesClamp()
{
    Dialog_GridSetting dialog;
    auto* spacing = child<QDoubleSpinBox>(&dialog, "doubleSpinBox");
    auto* factor = child<QDoubleSpinBox>(&dialog, "doubleSpinBox2");
    // QDoubleSpinBox clamps setValue to its range: 25 becomes 20 and 0.1 becomes 0.5, and the
    // factor is held between 1 and 1.5.
    spacing->setValue(25.0);
    QCOMPARE(spacing->value(), 20.0);
    spacing->setValue(0.1);
    QCOMPARE(spacing->value(), 0.5);
    factor->setValue(3.0);
    QCOMPARE(factor->value(), 1.5);
    factor->setValue(0.5);
    QCOMPARE(factor->value(), 1.0);
}

// ---- Colour scales ----

void TestSettingsDialogs::presetParsing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Ramp>("expected");

    const QColor red(255, 0, 0);
    // Every row below passes readColorScale. The first line is always treated as a header and
    // skipped, whatever it holds, and positions are read as percentages, so 50 becomes 0.5.
    QTest::newRow("empty file") << QByteArray() << Ramp();
    QTest::newRow("header only") << QByteArray("pos r g b\n") << Ramp();
    QTest::newRow("blank header") << QByteArray("\n0 0 0 255\n100 255 255 255\n")
                                  << ramp({{0.0f, QColor(0, 0, 255)}, {1.0f, QColor(255, 255, 255)}});
    QTest::newRow("separator header") << QByteArray(",;|*\n50 255 0 0\n") << ramp({{0.5f, red}});
    QTest::newRow("commas") << QByteArray("h\n50,255,0,0\n") << ramp({{0.5f, red}});
    QTest::newRow("blanks") << QByteArray("h\n  50   255 0\t0  \n") << ramp({{0.5f, red}});
    QTest::newRow("mixed separators") << QByteArray("h\n50;255|0*0\n") << ramp({{0.5f, red}});
    QTest::newRow("no final newline") << QByteArray("h\n50 255 0 0") << ramp({{0.5f, red}});
    // The plus sign acts as a field separator, so "1e+2" splits into "1e" and "2". The position
    // "1e" reads as 0 and the colour becomes (2, 0, 0), pushing the 255 into an extra field that
    // is ignored.
    QTest::newRow("exponent splits at plus")
        << QByteArray("h\n1e+2,0,0,255\n") << ramp({{0.0f, QColor(2, 0, 0)}});
    // Reading stops at the first empty line, so stops after it are lost.
    QTest::newRow("blank line ends the ramp")
        << QByteArray("h\n0 0 0 0\n\n100 255 255 255\n") << ramp({{0.0f, QColor(0, 0, 0)}});
    QTest::newRow("three fields end the ramp")
        << QByteArray("h\n0 0 0 0\n50 1 2\n100 255 255 255\n") << ramp({{0.0f, QColor(0, 0, 0)}});
    QTest::newRow("later duplicate wins")
        << QByteArray("h\n20 1 1 1\n20 9 9 9\n") << ramp({{0.2f, QColor(9, 9, 9)}});
    QTest::newRow("outside 0..100 kept") << QByteArray("h\n150 0 255 0\n-10 0 0 9\n")
                                         << ramp({{1.5f, QColor(0, 255, 0)}, {-0.1f, QColor(0, 0, 9)}});
    // Each unreadable field becomes 0 and fields after the fourth are ignored: "abc 10 x 20" gives
    // position 0 and the colour (10, 0, 20).
    QTest::newRow("unreadable numbers are 0")
        << QByteArray("h\nabc 10 x 20 extra fields\n") << ramp({{0.0f, QColor(10, 0, 20)}});
    // Both nan and inf land on position 0, and the later inf line replaces the nan line's colour
    // there.
    QTest::newRow("nan and inf positions count as 0")
        << QByteArray("h\nnan 0 0 255\n50 255 0 0\ninf 9 9 9\n")
        << ramp({{0.0f, QColor(9, 9, 9)}, {0.5f, red}});
    QTest::newRow("unordered stops") << QByteArray("h\n100 255 255 255\n0 0 0 0\n")
                                     << ramp({{0.0f, QColor(0, 0, 0)}, {1.0f, QColor(255, 255, 255)}});
}

void TestSettingsDialogs::presetParsing()
{
    QFETCH(QByteArray, text);
    QFETCH(Ramp, expected);
    QTemporaryDir dir;
    // The file name carries the .clr suffix used by the preset folder, though readColorScale is
    // given the path directly.
    const QString path = dir.filePath("scale.clr");
    QVERIFY(writeFile(path, text));
    Ramp read;
    // readColorScale is static and returns true for any file it can open, even one that yields no
    // stops.
    QVERIFY(Dialog_ColorMap::readColorScale(path, read));
    QCOMPARE(read.keys(), expected.keys());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QCOMPARE(read.value(it.key()), it.value());
        // Colours are read without an alpha field, so every stop comes out fully opaque.
        QCOMPARE(read.value(it.key()).alpha(), 255);
    }
}

void TestSettingsDialogs::presetUnreadableFile()
{
    Ramp read = ramp({{0.3f, Qt::red}});
    // On failure the output map is cleared rather than left with its old stops.
    QVERIFY(!Dialog_ColorMap::readColorScale(QStringLiteral("/nonexistent/none.clr"), read));
    QVERIFY(read.isEmpty());
}

void TestSettingsDialogs::presetFolderLoadsInNameOrder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("ColorScales"));
    const QString scales = dir.filePath("ColorScales/");
    QVERIFY(writeFile(scales + "b.clr", "h\n0 0 0 255\n100 255 0 0\n"));
    QVERIFY(writeFile(scales + "A.clr", "h\n0 0 255 0\n100 0 0 0\n"));
    // Entries that must not be listed: a name not ending in .clr, a folder named like a preset,
    // and a symbolic link to a real preset.
    QVERIFY(writeFile(scales + "c.CLR.txt", "h\n0 1 1 1\n"));
    QVERIFY(writeFile(scales + "empty.clr", ""));
    QVERIFY(QDir(scales).mkdir("folder.clr"));
    QVERIFY(QFile::link(scales + "b.clr", scales + "link.clr"));
    // A file that cannot be opened is skipped; lists stay aligned.
    QVERIFY(writeFile(scales + "locked.clr", "h\n0 9 9 9\n"));
    // Clearing all permissions normally makes the file unreadable; a process that can still open
    // it, such as one running as root, will see it listed, so the expected list follows
    // lockedReadable.
    QFile::setPermissions(scales + "locked.clr", QFileDevice::Permissions());
    const bool lockedReadable = QFile(scales + "locked.clr").open(QIODevice::ReadOnly);

    // The dialog looks for ColorScales under the working directory while it is being built, so the
    // directory is switched just for construction.
    QVERIFY(QDir::setCurrent(dir.path()));
    Dialog_ColorMap dialog;
    QDir::setCurrent(m_startDir);

    auto* combo = child<QComboBox>(&dialog, "comboBox");
    QStringList names;
    for (int i = 0; i < combo->count(); ++i)
        names << combo->itemText(i);
    // Files are listed by name, A.clr before b.clr, and an empty file is still listed with an
    // empty ramp.
    QStringList expected{"A.clr", "b.clr", "empty.clr"};
    if (lockedReadable)
        expected << "locked.clr";
    QCOMPARE(names, expected);
    // presets() and the combo box share indexes, which holds only while skipped files are left out
    // of both.
    QCOMPARE(dialog.presets().size(), combo->count());
    QCOMPARE(dialog.presets().at(0), ramp({{0.0f, QColor(0, 255, 0)}, {1.0f, QColor(0, 0, 0)}}));
    QVERIFY(dialog.presets().at(2).isEmpty());
    // Each entry carries a 200 by 20 swatch icon of its ramp.
    QCOMPARE(combo->iconSize(), QSize(200, 20));
    QVERIFY(!combo->itemIcon(0).isNull());

    // The first preset is in the editor; choosing another replaces it.
    QCOMPARE(dialog.gradientEditor()->getGradient(), dialog.presets().at(0));
    combo->setCurrentIndex(1);
    QCOMPARE(dialog.gradientEditor()->getGradient(), dialog.presets().at(1));
    combo->setCurrentIndex(2);
    // Selecting the empty preset clears the editor rather than leaving the previous ramp in place.
    QVERIFY(dialog.gradientEditor()->getGradient().isEmpty());
}

void TestSettingsDialogs::presetFolderMissing()
{
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    Dialog_ColorMap dialog;
    QDir::setCurrent(m_startDir);
    QCOMPARE(child<QComboBox>(&dialog, "comboBox")->count(), 0);
    QVERIFY(dialog.presets().isEmpty());
    // With no preset folder, the combo box stays empty and the editor falls back to
    // WidgetGradientEditor's built-in gradient Preset(1).
    QCOMPARE(dialog.gradientEditor()->getGradient(),
             WidgetGradientEditor::presetGradient(WidgetGradientEditor::Preset(1)));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("色谱调整"));
    QCOMPARE(dialog.gradientEditor()->maximumHeight(), 35);
}

void TestSettingsDialogs::shippedPresetsParse()
{
    // HW_COLORSCALES_DIR is a build-time path to the preset folder that ships with the program.
    const QDir dir(QStringLiteral(HW_COLORSCALES_DIR));
    const QStringList names = dir.entryList(QStringList() << "*.clr", QDir::Files);
    QVERIFY(names.size() >= 3);
    for (const QString& name : names) {
        Ramp read;
        QVERIFY(Dialog_ColorMap::readColorScale(dir.filePath(name), read));
        QVERIFY2(read.size() >= 2, qPrintable(name));
        // Each shipped file must cover the whole scale: file positions 0 and 100 read as 0 and 1.
        QCOMPARE(read.firstKey(), 0.0f);
        QCOMPARE(read.lastKey(), 1.0f);
    }
}

void TestSettingsDialogs::colorMapRangeAndCurrentValue()
{
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    Dialog_ColorMap dialog;
    QDir::setCurrent(m_startDir);

    // Setting the range also fills the min and max fields and puts the minimum into the
    // current-value field.
    dialog.onStaticResistivity(10.0f, 110.0f);
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit")->text(), QStringLiteral("10"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_Min")->text(), QStringLiteral("10"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_Max")->text(), QStringLiteral("110"));
    QCOMPARE(dialog.minimum(), 10.0f);
    QCOMPARE(dialog.maximum(), 110.0f);

    // The focused marker's position shows as a value of the range.
    WidgetGradientEditor* editor = dialog.gradientEditor();
    // Emitting the editor's signal by hand acts as if a marker were focused. The position maps
    // onto the range as 10 + 0.25 × (110 − 10) = 35.
    emit editor->focusMarkerChanged(0.25f, QColor(Qt::red));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit")->text(), QStringLiteral("35"));

    // A typed value goes back as a position.
    QSignalSpy spy(&dialog, SIGNAL(signalfocusMarkerPositionChanged(float)));
    child<QLineEdit>(&dialog, "lineEdit")->setText("85");
    // The reverse mapping gives (85 − 10) / (110 − 10) = 0.75, sent as the focused marker's new
    // position.
    click(&dialog, "pushButton");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toFloat(), 0.75f);

    // An empty range gives no position.
    dialog.onStaticResistivity(5.0f, 5.0f);
    click(&dialog, "pushButton");
    QCOMPARE(spy.count(), 1);
}

void TestSettingsDialogs::colorMapOk_data()
{
    QTest::addColumn<float>("minimum");
    QTest::addColumn<float>("maximum");
    QTest::addColumn<QString>("newMinimum");
    QTest::addColumn<QString>("newMaximum");
    QTest::addColumn<Ramp>("editor");
    QTest::addColumn<Ramp>("expected");

    const QColor a(0, 0, 255), b(0, 255, 0), c(255, 0, 0);
    const Ramp three = ramp({{0.0f, a}, {0.5f, b}, {1.0f, c}});
    QTest::newRow("unchanged range") << 10.0f << 110.0f << "10" << "110" << three << three;
    // A change of 0.05 at each end is 0.0005 of the width of 100, under the thousandth the dialog
    // ignores, so the ramp goes out unchanged.
    QTest::newRow("change below a thousandth") << 10.0f << 110.0f << "10.05" << "109.95" << three << three;
    // The fields show six significant digits, so typing back exactly what they show does not count
    // as a change of range.
    QTest::newRow("fields' own digits") << 1.2345678f << 2.7182818f << "1.23457" << "2.71828" << three << three;
    // A conductive section spans less than one ohm-metre.
    QTest::newRow("conductive section") << 1.0f << 2.12f << "1.05" << "2.05" << three
                                        << ramp({{0.05f / 1.12f, a}, {0.55f / 1.12f, b}, {1.05f / 1.12f, c}});
    // The first colour on the typed minimum, the last on the typed maximum,
    // every stop kept (positions are fractions of the section's range).
    QTest::newRow("stretched maximum") << 10.0f << 110.0f << "10" << "210" << three
                                       << ramp({{0.0f, a}, {1.0f, b}, {2.0f, c}});
    QTest::newRow("narrowed maximum") << 10.0f << 110.0f << "10" << "60" << three
                                      << ramp({{0.0f, a}, {0.25f, b}, {0.5f, c}});
    QTest::newRow("both ends moved") << 10.0f << 110.0f << "30" << "90" << three
                                     << ramp({{0.2f, a}, {0.5f, b}, {0.8f, c}});
    QTest::newRow("range widened on both sides") << 10.0f << 110.0f << "-40" << "160" << three
                                                 << ramp({{-0.5f, a}, {0.5f, b}, {1.5f, c}});
    // A zero-width old range gives no scale to convert with, so the editor's stops are sent as
    // they are.
    QTest::newRow("empty range keeps stops") << 5.0f << 5.0f << "0" << "200" << three << three;
}

void TestSettingsDialogs::colorMapOk()
{
    QFETCH(float, minimum);
    QFETCH(float, maximum);
    QFETCH(QString, newMinimum);
    QFETCH(QString, newMaximum);
    QFETCH(Ramp, editor);
    QFETCH(Ramp, expected);

    Dialog_ColorMap dialog;
    dialog.onStaticResistivity(minimum, maximum);
    // Replaces whatever preset the construction-time working directory gave the editor, so every
    // row starts from the same stops.
    dialog.gradientEditor()->setGradient(editor);
    child<QLineEdit>(&dialog, "lineEdit_Min")->setText(newMinimum);
    child<QLineEdit>(&dialog, "lineEdit_Max")->setText(newMaximum);
    QSignalSpy spy(&dialog, SIGNAL(signal_ColorMapChanged(QMap<float,QColor>)));
    // OK here ends exec() with Rejected as well; the emitted ramp is the outcome checked.
    QCOMPARE(execAndClick(&dialog, "pushButton_ok"), int(QDialog::Rejected));
    QCOMPARE(spy.count(), 1);
    const Ramp sent = spy.at(0).at(0).value<Ramp>();
    QCOMPARE(sent.size(), expected.size());
    auto s = sent.constBegin();
    for (auto e = expected.constBegin(); e != expected.constEnd(); ++e, ++s) {
        // Positions come from float arithmetic, so they are compared within 1e-5 rather than
        // exactly.
        QVERIFY2(hwtest::nearlyEqual(s.key(), e.key(), 1e-5), qPrintable(QString::number(s.key())));
        QCOMPARE(s.value(), e.value());
    }
    // OK moves neither the range, the fields nor the editor.
    QCOMPARE(dialog.minimum(), minimum);
    QCOMPARE(dialog.maximum(), maximum);
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_Max")->text(), newMaximum);
    QCOMPARE(dialog.gradientEditor()->getGradient(), editor);
}

void TestSettingsDialogs::colorMapOkTwiceDoesNotCompound()
{
    Dialog_ColorMap dialog;
    dialog.onStaticResistivity(10.0f, 110.0f);
    dialog.gradientEditor()->setGradient(ramp({{0.0f, Qt::blue}, {0.5f, Qt::green}, {1.0f, Qt::red}}));
    child<QLineEdit>(&dialog, "lineEdit_Max")->setText("210");
    QSignalSpy spy(&dialog, SIGNAL(signal_ColorMapChanged(QMap<float,QColor>)));
    // Both runs start from the same editor stops and range, since OK changes neither, so the
    // second ramp must equal the first rather than stretch it again.
    execAndClick(&dialog, "pushButton_ok");
    execAndClick(&dialog, "pushButton_ok");
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).value<Ramp>(), spy.at(1).at(0).value<Ramp>());
}

void TestSettingsDialogs::colorMapRefusesTypedValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typedMin");
    QTest::addColumn<QString>("typedMax");
    QTest::addColumn<QString>("refused");   // the field the message names
    QTest::addColumn<QString>("shownMin");
    QTest::addColumn<QString>("shownMax");
    // The range in force is the one the last OK took, 30 to 90.
    QTest::newRow("minimum not a number") << "lineEdit_Min" << "abc" << "200" << "最小值" << "30" << "200";
    QTest::newRow("maximum beyond the doubles") << "lineEdit_Max" << "20" << "1e999" << "最大值" << "20" << "90";
    // 1e39 fits a double but exceeds the largest float, so the maximum is refused like an
    // unreadable value.
    QTest::newRow("maximum beyond single precision") << "lineEdit_Max" << "20" << "1e39" << "最大值" << "20" << "90";
    QTest::newRow("empty minimum") << "lineEdit_Min" << "" << "200" << "最小值" << "30" << "200";
    // For wrong order or equal ends, the message names the minimum and both fields return to 30
    // and 90.
    QTest::newRow("upside down") << "lineEdit_Min" << "200" << "100" << "最小值" << "30" << "90";
    QTest::newRow("equal ends") << "lineEdit_Min" << "50" << "50" << "最小值" << "30" << "90";
}

// A typed range that is no pair of numbers, or upside down, is refused with
// a message naming the field, instead of being dropped without a word: no
// ramp is sent, the dialog stays open, the field shows the range in force.
void TestSettingsDialogs::colorMapRefusesTypedValues()
{
    QFETCH(QString, typedMin);
    QFETCH(QString, typedMax);
    QFETCH(QString, refused);
    QFETCH(QString, shownMin);
    QFETCH(QString, shownMax);

    Dialog_ColorMap dialog;
    dialog.onStaticResistivity(10.0f, 110.0f);
    dialog.show();
    QSignalSpy spy(&dialog, SIGNAL(signal_ColorMapChanged(QMap<float,QColor>)));
    child<QLineEdit>(&dialog, "lineEdit_Min")->setText("30");
    child<QLineEdit>(&dialog, "lineEdit_Max")->setText("90");
    // First commits the range 30 to 90 by a successful OK, which is the range refusals restore.
    click(&dialog, "pushButton_ok");
    QCOMPARE(spy.count(), 1);
    // OK hid the dialog; showing it again lets isVisible() tell a refusal from a close.
    dialog.show();

    child<QLineEdit>(&dialog, "lineEdit_Min")->setText(typedMin);
    child<QLineEdit>(&dialog, "lineEdit_Max")->setText(typedMax);
    click(&dialog, "pushButton_ok");
    QCOMPARE(spy.count(), 1);
    QVERIFY(dialog.isVisible());
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().startsWith(refused), qPrintable(m_messages.first()));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_Min")->text(), shownMin);
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_Max")->text(), shownMax);

    // The value beside the marker: no number moves no marker.
    QSignalSpy moved(&dialog, SIGNAL(signalfocusMarkerPositionChanged(float)));
    child<QLineEdit>(&dialog, "lineEdit")->setText("abc");
    // An unreadable current value is refused with a message of its own, and the field returns to
    // 10, the value the range setup put there.
    click(&dialog, "pushButton");
    QCOMPARE(moved.count(), 0);
    QCOMPARE(m_messages.size(), 2);
    QVERIFY2(m_messages.last().startsWith(QStringLiteral("当前值")), qPrintable(m_messages.last()));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit")->text(), QStringLiteral("10"));
}

void TestSettingsDialogs::colorMapCancelSendsNothing()
{
    Dialog_ColorMap dialog;
    QSignalSpy spy(&dialog, SIGNAL(signal_ColorMapChanged(QMap<float,QColor>)));
    // Cancel emits no ramp at all, unlike the grid dialog's Cancel.
    QCOMPARE(execAndClick(&dialog, "pushButton_Cancle"), int(QDialog::Rejected));
    QCOMPARE(spy.count(), 0);
}

void TestSettingsDialogs::renderDialogs()
{
    Dialog_TimeSetting time;
    time.show();
    // Saves pictures of each dialog as displayed; the test checks only that each picture could be
    // written.
    QVERIFY(time.grab().save("/tmp/hw_timesetting.png"));
    Dialog_GridSetting grid;
    grid.show();
    QVERIFY(grid.grab().save("/tmp/hw_gridsetting.png"));

    // Working from the preset folder's parent lets the colour dialog find its shipped presets, so
    // the picture shows a real ramp.
    QVERIFY(QDir::setCurrent(QStringLiteral(HW_COLORSCALES_DIR "/..")));
    Dialog_ColorMap colours;
    QDir::setCurrent(m_startDir);
    colours.onStaticResistivity(12.5f, 860.0f);
    colours.show();
    QVERIFY(colours.grab().save("/tmp/hw_colormap.png"));
}

QTEST_MAIN(TestSettingsDialogs)
#include "tst_settings_dialogs.moc"
