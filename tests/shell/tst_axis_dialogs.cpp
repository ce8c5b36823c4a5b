/*
 * Tests two axis-limit dialogs by driving them through their named child widgets. Dialog_Axis
 * sends its four limits in one signal when OK takes them, and Dialog_InvAxis keeps three limits
 * plus a "use defaults" box. Each test builds a fresh dialog, types into its line edits, and
 * presses buttons either directly or through a queued click inside exec(). It then reads the
 * getters, the signal spy and the messages collected through UserPrompt. init and cleanup install
 * and remove the message answerer around every test, so refusals are recorded instead of shown and
 * m_messages starts empty each time.
 */
#include "shell/Dialog_Axis.h"
#include "shell/Dialog_InvAxis.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "model/UserPrompt.h"

namespace {

// Looks a child up by object name and returns null when none matches; callers that dereference the
// result at once depend on the widget keeping that exact name.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// A missing edit is skipped without notice, so a misspelled field name leaves the dialog's own
// text in place and the test then compares against defaults.
void setText(QWidget *dialog, const char *edit, const QString &text)
{
    if (QLineEdit *e = child<QLineEdit>(dialog, edit))
        e->setText(text);
}

// Runs exec() with a click queued for when its loop starts; a fallback ends
// the loop so that a missed click cannot block the test.
int execAndClick(QDialog *dialog, const char *button)
{
    // A zero-delay timer only fires once exec() is running its loop, so the click lands on the
    // open, modal dialog; using the dialog as context drops the call if the dialog is gone.
    QTimer::singleShot(0, dialog, [dialog, button] {
        if (QPushButton *b = child<QPushButton>(dialog, button))
            QTest::mouseClick(b, Qt::LeftButton);
    });
    // done(-1) makes exec() return -1, which matches neither Accepted nor Rejected, so a click
    // that never happened fails the comparison instead of hanging the run.
    QTimer::singleShot(3000, dialog, [dialog] { dialog->done(-1); });
    return dialog->exec();
}

// Like execAndClick, pressing the buttons in turn while the dialog stays.
int execAndClickInTurn(QDialog *dialog, const QStringList &buttons)
{
    // Buttons are pressed in list order, and the visibility check stops the sequence once a press
    // has closed the dialog; with OK then Cancel, an accepted OK returns Accepted and a refused OK
    // is ended by Cancel with Rejected.
    QTimer::singleShot(0, dialog, [dialog, buttons] {
        for (const QString &name : buttons) {
            if (!dialog->isVisible())
                break;
            if (QPushButton *b = dialog->findChild<QPushButton *>(name))
                QTest::mouseClick(b, Qt::LeftButton);
        }
    });
    QTimer::singleShot(3000, dialog, [dialog] { dialog->done(-1); });
    return dialog->exec();
}

} // namespace

class TestAxisDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void axisForm();
    void axisOkWithoutEditingEmitsDefaults();
    void axisOkReadsFields_data();
    void axisOkReadsFields();
    void axisCancelKeepsLastLimits();

    void invAxisForm();
    void invAxisOkReadsFields_data();
    void invAxisOkReadsFields();
    void invAxisTickedBoxKeepsEarlierLimits();
    void invAxisCancelRejects();
    void invAxisOpensOnValuesInForce();

private:
    // Texts passed to UserPrompt's message answerer, in order; one refusal adds one entry.
    QStringList m_messages;
};

void TestAxisDialogs::init()
{
    m_messages.clear();
    // Installed per test rather than once, so every test sees only its own messages.
    UserPrompt::setMessageAnswerer([this](const QString &text) { m_messages << text; });
}

void TestAxisDialogs::cleanup()
{
    // Removing the answerer keeps the lambda from capturing this test object beyond the test that
    // installed it.
    UserPrompt::setMessageAnswerer(nullptr);
}

void TestAxisDialogs::axisForm()
{
    Dialog_Axis dialog(nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("Dialog_Axis"));
    QCOMPARE(dialog.size(), QSize(357, 165));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    const struct {
        const char *edit;
        const char *text;
    } fields[] = {{"lineEdit_xMin", "50"},
                  {"lineEdit_xMax", "1000000"},
                  {"lineEdit_yMin", "1e-8"},
                  {"lineEdit_yMax", "0.001"}};
    for (const auto &f : fields) {
        QLineEdit *edit = child<QLineEdit>(&dialog, f.edit);
        QVERIFY2(edit, f.edit);
        QCOMPARE(edit->text(), QString::fromLatin1(f.text));
        QCOMPARE(edit->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        // No validator is set, so any text can be typed and all checking happens when OK is
        // pressed.
        QVERIFY(!edit->validator());
    }
    QCOMPARE(child<QPushButton>(&dialog, "pushButton_OK")->text(), QStringLiteral("确定"));
    QCOMPARE(child<QPushButton>(&dialog, "pushButton_Cancle")->text(), QStringLiteral("取消"));
    // Before any OK, the getters already return the same numbers the fields show.
    QCOMPARE(dialog.xMin(), 50.0);
    QCOMPARE(dialog.xMax(), 1000000.0);
    QCOMPARE(dialog.yMin(), 1e-8);
    QCOMPARE(dialog.yMax(), 0.001);
}

void TestAxisDialogs::axisOkWithoutEditingEmitsDefaults()
{
    Dialog_Axis dialog(nullptr);
    QSignalSpy spy(&dialog, &Dialog_Axis::signalChartAxisScaleChanged);
    // OK closes rather than accepts, so exec() reports Rejected.
    QCOMPARE(execAndClick(&dialog, "pushButton_OK"), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> args = spy.takeFirst();
    // Signal order is xMax, xMin, yMax, yMin, which is not the order of the fields on the form.
    QCOMPARE(args.at(0).toDouble(), 1000000.0);
    QCOMPARE(args.at(1).toDouble(), 50.0);
    QCOMPARE(args.at(2).toDouble(), 0.001);
    QCOMPARE(args.at(3).toDouble(), 1e-8);
}

void TestAxisDialogs::axisOkReadsFields_data()
{
    QTest::addColumn<QString>("xMin");
    QTest::addColumn<QString>("xMax");
    QTest::addColumn<QString>("yMin");
    QTest::addColumn<QString>("yMax");
    QTest::addColumn<QList<double>>("expected"); // xMax, xMin, yMax, yMin
    QTest::addColumn<QString>("refused");        // field the message names; empty: taken

    // The defaults in signal order; every refused row expects the getters to still return these.
    const QList<double> inForce{1000000.0, 50.0, 0.001, 1e-8};
    // Taken because 10 < 2e5 and 1e-9 < 1e-2 and all four are above zero; leading and trailing
    // blanks in the next row parse the same way.
    QTest::newRow("plain") << "10" << "2e5" << "1e-9" << "1e-2" << QList<double>{2e5, 10.0, 1e-2, 1e-9} << "";
    QTest::newRow("blanks around") << " 10 " << "2e5" << "1e-9" << "1e-2" << QList<double>{2e5, 10.0, 1e-2, 1e-9}
                                   << "";
    // Both axes are logarithmic: a limit must be a number above 0 that the
    // doubles hold, and each axis the right way up.
    QTest::newRow("not a number") << "abc" << "2e5" << "1e-9" << "1e-2" << inForce << "X最小值";
    QTest::newRow("empty") << "10" << "" << "1e-9" << "1e-2" << inForce << "X最大值";
    // 1e999 overflows a double, so it is refused although it is written like a number.
    QTest::newRow("beyond the doubles") << "10" << "2e5" << "1e-9" << "1e999" << inForce << "Y最大值";
    QTest::newRow("infinity") << "10" << "inf" << "1e-9" << "1e-2" << inForce << "X最大值";
    QTest::newRow("zero") << "10" << "2e5" << "0" << "1e-2" << inForce << "Y最小值";
    QTest::newRow("below zero") << "-1" << "2e5" << "1e-9" << "1e-2" << inForce << "X最小值";
    // 1e-320 lies in the subnormal range and is refused like 0.
    QTest::newRow("subnormal") << "10" << "2e5" << "1e-320" << "1e-2" << inForce << "Y最小值";
    // With 5000 above 100 the message names the minimum field, and so does the equal-limits row
    // below.
    QTest::newRow("minimum above maximum") << "5000" << "100" << "1e-9" << "1e-2" << inForce << "X最小值";
    QTest::newRow("equal limits") << "10" << "2e5" << "1e-3" << "1e-3" << inForce << "Y最小值";
}

void TestAxisDialogs::axisOkReadsFields()
{
    QFETCH(QString, xMin);
    QFETCH(QString, xMax);
    QFETCH(QString, yMin);
    QFETCH(QString, yMax);
    QFETCH(QList<double>, expected);
    QFETCH(QString, refused);

    Dialog_Axis dialog(nullptr);
    // Shown without exec() so that isVisible() can tell whether OK closed the dialog; the click
    // calls the slot synchronously.
    dialog.show();
    setText(&dialog, "lineEdit_xMin", xMin);
    setText(&dialog, "lineEdit_xMax", xMax);
    setText(&dialog, "lineEdit_yMin", yMin);
    setText(&dialog, "lineEdit_yMax", yMax);
    QSignalSpy spy(&dialog, &Dialog_Axis::signalChartAxisScaleChanged);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_OK"), Qt::LeftButton);

    QCOMPARE(dialog.xMax(), expected.at(0));
    QCOMPARE(dialog.xMin(), expected.at(1));
    QCOMPARE(dialog.yMax(), expected.at(2));
    QCOMPARE(dialog.yMin(), expected.at(3));
    if (refused.isEmpty()) {
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(spy.count(), 1);
        const QList<QVariant> args = spy.takeFirst();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(args.at(i).toDouble(), expected.at(i));
        return;
    }
    // Nothing is sent; the dialog stays open on the limits in force.
    QCOMPARE(spy.count(), 0);
    QVERIFY(dialog.isVisible());
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().startsWith(refused), qPrintable(m_messages.first()));
    // A zero or negative limit gets the specific "must be above 0" wording in addition to the
    // field name.
    if (yMin == "0" || xMin == "-1")
        QVERIFY2(m_messages.first().contains(QStringLiteral("须大于 0")), qPrintable(m_messages.first()));
    const QMap<QString, const char *> fields{{"X最小值", "lineEdit_xMin"}, {"X最大值", "lineEdit_xMax"},
                                            {"Y最小值", "lineEdit_yMin"}, {"Y最大值", "lineEdit_yMax"}};
    // The refused field is refilled with the value in force in six-significant-digit form, so
    // 1000000 reads "1e+06" and 1e-8 reads "1e-08", not the default form's "1000000" and "1e-8".
    const QMap<QString, QString> inForce{{"X最小值", "50"}, {"X最大值", "1e+06"},
                                         {"Y最小值", "1e-08"}, {"Y最大值", "0.001"}};
    QCOMPARE(child<QLineEdit>(&dialog, fields.value(refused))->text(), inForce.value(refused));
}

void TestAxisDialogs::axisCancelKeepsLastLimits()
{
    Dialog_Axis dialog(nullptr);
    QSignalSpy spy(&dialog, &Dialog_Axis::signalChartAxisScaleChanged);

    // Before any OK: the defaults stay, nothing is emitted.
    setText(&dialog, "lineEdit_xMin", "7");
    // Cancel before any OK takes nothing, although "7" stays typed in the xMin field.
    QCOMPARE(execAndClick(&dialog, "pushButton_Cancle"), int(QDialog::Rejected));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(dialog.xMin(), 50.0);
    QCOMPARE(dialog.yMax(), 0.001);

    setText(&dialog, "lineEdit_xMax", "3000");
    // This OK reads every field, including the "7" left in xMin by the cancelled run, which is why
    // xMin is 7 below.
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_OK"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);

    // Edits followed by Cancel leave the limits of that OK.
    setText(&dialog, "lineEdit_xMin", "1");
    setText(&dialog, "lineEdit_xMax", "2");
    QCOMPARE(execAndClick(&dialog, "pushButton_Cancle"), int(QDialog::Rejected));
    QCOMPARE(spy.count(), 1);
    // 7 and 3000 come from the OK above; the "1" and "2" typed before Cancel are not taken.
    QCOMPARE(dialog.xMin(), 7.0);
    QCOMPARE(dialog.xMax(), 3000.0);
    QCOMPARE(dialog.yMin(), 1e-8);
    QCOMPARE(dialog.yMax(), 0.001);
    // The fields keep what was typed for the next run.
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_xMin")->text(), QStringLiteral("1"));
}

void TestAxisDialogs::invAxisForm()
{
    Dialog_InvAxis dialog(nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("Dialog_InvAxis"));
    QCOMPARE(dialog.size(), QSize(231, 157));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    // Unlike Dialog_Axis, these fields open empty and the getters hold 0 until an OK is taken.
    for (const char *name : {"yminLineEdit", "xMaxlineEdit", "xMinlineEdit"}) {
        QLineEdit *edit = child<QLineEdit>(&dialog, name);
        QVERIFY2(edit, name);
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!edit->validator());
    }
    QCheckBox *box = child<QCheckBox>(&dialog, "checkBox");
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("使用默认值"));
    QVERIFY(!box->isChecked());
    QVERIFY(!dialog.useDefaults());
    QCOMPARE(child<QPushButton>(&dialog, "pushButton_OK")->text(), QStringLiteral("确定"));
    QCOMPARE(child<QPushButton>(&dialog, "pushButton_cancel")->text(), QStringLiteral("取消"));
}

void TestAxisDialogs::invAxisOkReadsFields_data()
{
    QTest::addColumn<QString>("yMin");
    QTest::addColumn<QString>("xMax");
    QTest::addColumn<QString>("xMin");
    QTest::addColumn<double>("expYMin");
    QTest::addColumn<double>("expXMax");
    QTest::addColumn<double>("expXMin");
    QTest::addColumn<QString>("refused"); // the field the message names; empty: taken

    // A refused OK takes none of the three: they stay as they were (0).
    QTest::newRow("all empty") << "" << "" << "" << 0.0 << 0.0 << 0.0 << "YMin";
    // Accepted: yMin -250 is below zero and xMin 5 is below xMax 800.
    QTest::newRow("numbers") << "-250" << "800" << "5" << -250.0 << 800.0 << 5.0 << "";
    // A minimum of 0 is allowed here, unlike on the logarithmic dialog.
    QTest::newRow("exponent and blanks") << " -1e2 " << "1e3" << "0" << -100.0 << 1000.0 << 0.0 << "";
    QTest::newRow("malformed depth") << "deep" << "1e3" << "5" << 0.0 << 0.0 << 0.0 << "YMin";
    QTest::newRow("malformed minimum") << "-10" << "1e3" << "x" << 0.0 << 0.0 << 0.0 << "xMin";
    // "1,5" does not parse, because a comma is not taken as a decimal separator.
    QTest::newRow("comma") << "-10" << "1,5" << "1" << 0.0 << 0.0 << 0.0 << "xMax";
    // A positive yMin is refused; accepted rows all have yMin below zero.
    QTest::newRow("depth below the surface only") << "10" << "800" << "5" << 0.0 << 0.0 << 0.0 << "YMin";
    QTest::newRow("zero depth") << "0" << "800" << "5" << 0.0 << 0.0 << 0.0 << "YMin";
    QTest::newRow("minimum above maximum") << "-10" << "1" << "9" << 0.0 << 0.0 << 0.0 << "xMin";
    QTest::newRow("equal limits") << "-10" << "9" << "9" << 0.0 << 0.0 << 0.0 << "xMin";
    QTest::newRow("infinite maximum") << "-10" << "inf" << "9" << 0.0 << 0.0 << 0.0 << "xMax";
}

void TestAxisDialogs::invAxisOkReadsFields()
{
    QFETCH(QString, yMin);
    QFETCH(QString, xMax);
    QFETCH(QString, xMin);

    Dialog_InvAxis dialog(nullptr);
    setText(&dialog, "yminLineEdit", yMin);
    setText(&dialog, "xMaxlineEdit", xMax);
    setText(&dialog, "xMinlineEdit", xMin);
    QFETCH(QString, refused);
    // OK is pressed first; Cancel only acts if the refused OK left the dialog open.
    const int result = execAndClickInTurn(&dialog, {"pushButton_OK", "pushButton_cancel"});
    QCOMPARE(result, int(refused.isEmpty() ? QDialog::Accepted : QDialog::Rejected));
    // QTEST compares each getter with the named column of the current row.
    QTEST(dialog.yMin(), "expYMin");
    QTEST(dialog.xMax(), "expXMax");
    QTEST(dialog.xMin(), "expXMin");
    QVERIFY(!dialog.useDefaults());
    if (refused.isEmpty()) {
        QVERIFY(m_messages.isEmpty());
        return;
    }
    QCOMPARE(m_messages.size(), 1);
    // The message names the refused field by the spelling in the row, such as "YMin" or "xMax".
    QVERIFY2(m_messages.first().contains(refused), qPrintable(m_messages.first()));
}

void TestAxisDialogs::invAxisTickedBoxKeepsEarlierLimits()
{
    Dialog_InvAxis dialog(nullptr);
    setText(&dialog, "yminLineEdit", "-300");
    setText(&dialog, "xMaxlineEdit", "1000");
    setText(&dialog, "xMinlineEdit", "10");
    // This OK stores -300, 1000 and 10 as the limits in force.
    QCOMPARE(execAndClick(&dialog, "pushButton_OK"), int(QDialog::Accepted));

    QCheckBox *box = child<QCheckBox>(&dialog, "checkBox");
    // The box changes useDefaults() at once, before any OK.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QVERIFY(dialog.useDefaults());
    setText(&dialog, "yminLineEdit", "-1");
    setText(&dialog, "xMaxlineEdit", "3");
    setText(&dialog, "xMinlineEdit", "2");
    // With the box ticked, OK is still Accepted, but the fields are not read: -1, 3 and 2 are
    // ignored.
    QCOMPARE(execAndClick(&dialog, "pushButton_OK"), int(QDialog::Accepted));
    QVERIFY(dialog.useDefaults());
    QCOMPARE(dialog.yMin(), -300.0);
    QCOMPARE(dialog.xMax(), 1000.0);
    QCOMPARE(dialog.xMin(), 10.0);

    // Clearing the box reads the fields again at the next OK.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!dialog.useDefaults());
    // The -1, 3 and 2 typed earlier remain in the fields and are valid (yMin below zero, 2 < 3),
    // so this OK takes them.
    QCOMPARE(execAndClick(&dialog, "pushButton_OK"), int(QDialog::Accepted));
    QCOMPARE(dialog.yMin(), -1.0);
    QCOMPARE(dialog.xMax(), 3.0);
    QCOMPARE(dialog.xMin(), 2.0);
}

void TestAxisDialogs::invAxisCancelRejects()
{
    Dialog_InvAxis dialog(nullptr);
    setText(&dialog, "yminLineEdit", "-50");
    setText(&dialog, "xMaxlineEdit", "500");
    setText(&dialog, "xMinlineEdit", "50");
    QCOMPARE(execAndClick(&dialog, "pushButton_OK"), int(QDialog::Accepted));

    setText(&dialog, "yminLineEdit", "-70");
    // Both the edit to -70 and the ticked box precede Cancel; only the box state survives it.
    QTest::mouseClick(child<QCheckBox>(&dialog, "checkBox"), Qt::LeftButton);
    QCOMPARE(execAndClick(&dialog, "pushButton_cancel"), int(QDialog::Rejected));
    QCOMPARE(dialog.yMin(), -50.0);
    QCOMPARE(dialog.xMax(), 500.0);
    QCOMPARE(dialog.xMin(), 50.0);
    // The box mirrors its state even when the run is cancelled.
    QVERIFY(dialog.useDefaults());
}

// The caller puts the ranges in force into the dialog; a refused field
// shows its value in force again and nothing is taken.
void TestAxisDialogs::invAxisOpensOnValuesInForce()
{
    Dialog_InvAxis dialog(nullptr);
    // Argument order is yMin, xMax, xMin and then the box state; numbers are shown without
    // trailing zeros, so -120.0 reads "-120".
    dialog.setValues(-120.0, 640.5, 12.0, true);
    QCOMPARE(child<QLineEdit>(&dialog, "yminLineEdit")->text(), QStringLiteral("-120"));
    QCOMPARE(child<QLineEdit>(&dialog, "xMaxlineEdit")->text(), QStringLiteral("640.5"));
    QCOMPARE(child<QLineEdit>(&dialog, "xMinlineEdit")->text(), QStringLiteral("12"));
    QVERIFY(child<QCheckBox>(&dialog, "checkBox")->isChecked());
    QVERIFY(dialog.useDefaults());

    dialog.setValues(-120.0, 640.5, 12.0, false);
    QVERIFY(!child<QCheckBox>(&dialog, "checkBox")->isChecked());
    QVERIFY(!dialog.useDefaults());
    // The refused xMax message quotes the value in force, 640.5, and the getters keep all three
    // values given to setValues.
    setText(&dialog, "xMaxlineEdit", "abc");
    QCOMPARE(execAndClickInTurn(&dialog, {"pushButton_OK", "pushButton_cancel"}), int(QDialog::Rejected));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(QStringLiteral("xMax")) && m_messages.first().contains(QStringLiteral("640.5")),
             qPrintable(m_messages.first()));
    QCOMPARE(child<QLineEdit>(&dialog, "xMaxlineEdit")->text(), QStringLiteral("640.5"));
    QCOMPARE(dialog.yMin(), -120.0);
    QCOMPARE(dialog.xMax(), 640.5);
    QCOMPARE(dialog.xMin(), 12.0);
}

QTEST_MAIN(TestAxisDialogs)
#include "tst_axis_dialogs.moc"
