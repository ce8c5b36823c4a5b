/*
 * Drives two small dialogs through their widgets, found by object name, and checks what they show,
 * store and report. Dialog_ChangeName is filled in and then confirmed, cancelled or run under
 * exec(). A QSignalSpy watches its rule signal, and a UserPrompt hook captures its refusal
 * messages so no box ever blocks. Dialog_EllipseSmooth is checked for its form, for how its
 * constructor clamps values, for what OK and Cancel keep, and for its preview. The preview is
 * grabbed as an image and measured by its pure blue pixels around the frame's centre. The helpers
 * in the anonymous namespace find children, click buttons, run a modal loop with a scripted click,
 * and watch for repaints.
 */
#include "shell/Dialog_ChangeName.h"
#include "shell/Dialog_EllipseSmooth.h"

#include "model/UserPrompt.h"

#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

// Looks a child up by type and object name. When none matches, it logs the name it wanted and
// returns null, so a renamed widget shows up by that name in the test log.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qWarning("missing child %s", name);
    return w;
}

// QVERIFY returns from this void helper only, so a missing button ends the click and not the
// calling test. The failure is still recorded against the test.
void click(QWidget *parent, const char *button)
{
    QPushButton *b = child<QPushButton>(parent, button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Runs exec() with a click queued for when its loop starts, and a fallback
// reject so that a click that misses can never block the test.
int execAndClick(QDialog *dialog, const char *button)
{
    // Both timers use the dialog as context, so they are dropped if the dialog is destroyed first.
    // The zero-delay one fires only once exec() has started its event loop, which is what lets the
    // click land on a modal dialog.
    QTimer::singleShot(0, dialog, [dialog, button] { click(dialog, button); });
    // done(-1) makes exec() return -1, which is neither Accepted nor Rejected. A click that misses
    // therefore fails the caller's comparison after three seconds instead of hanging.
    QTimer::singleShot(3000, dialog, [dialog] { dialog->done(-1); });
    return dialog->exec();
}

// Bounding box of the pure blue preview pixels.
QRect blueBox(const QImage &image)
{
    // The alpha byte is masked off both sides, so only the red, green and blue bytes must match.
    const QRgb blue = qRgb(0, 0, 255);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Uniting one-pixel rectangles grows the box. It stays a null QRect when no pixel
            // matches, which the callers check with isNull().
            if ((image.pixel(x, y) & 0xffffff) == (blue & 0xffffff))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Finds the preview frame's centre in dialog coordinates from sizes alone. It takes the frame to
// sit 10 px in from the dialog's right edge, with its bottom 15 px plus the OK button's height
// above the dialog's bottom. With the fixed 120 by 120 frame, the centre is 10 + 60 = 70 px from
// the right edge.
QPoint previewCentre(Dialog_EllipseSmooth *dialog)
{
    QFrame *frame = child<QFrame>(dialog, "frame");
    QPushButton *ok = child<QPushButton>(dialog, "pushButton_OK");
    return QPoint(dialog->width() - 10 - frame->width() / 2,
                  dialog->height() - 15 - frame->height() / 2 - ok->height());
}

// Records whether the preview area of a dialog was repainted.
class PaintWatcher : public QObject
{
public:
    // The filter stays on the watched widget until this object is destroyed, when Qt removes it,
    // so the watcher must not outlive the test's dialog by design of its scope.
    PaintWatcher(QWidget *watched, QPoint spot) : m_spot(spot) { watched->installEventFilter(this); }
    // Set by the filter and never reset. It reads true if any paint that covered the spot came
    // after installation.
    bool painted = false;

protected:
    // Returning false lets every event go on to the widget, so painting is observed and not
    // suppressed. Only paint events whose region contains the spot count, so a repaint limited to
    // a spin box does not set the flag.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint
            && static_cast<QPaintEvent *>(event)->region().contains(m_spot))
            painted = true;
        return false;
    }

private:
    // In the watched widget's coordinates, the same coordinates the paint event's region uses.
    QPoint m_spot;
};

} // namespace

// QTest runs the private slots in declaration order. Each slot ending in _data supplies the rows
// for the slot of the same name without that suffix.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void changeNameForm();
    void changeNameOk_data();
    void changeNameOk();
    void changeNameRefusesValue_data();
    void changeNameRefusesValue();
    void changeNameCancelAndKeptChoice();
    void changeNameExecNeverAccepted();

    void ellipseForm();
    void ellipseConstructor_data();
    void ellipseConstructor();
    void ellipseOkAndCancel();
    void ellipsePreview_data();
    void ellipsePreview();
    void ellipsePreviewTurnsCounterClockwise();
    void ellipsePreviewFollowsBoxes_data();
    void ellipsePreviewFollowsBoxes();
};

void TestDialogs::changeNameForm()
{
    Dialog_ChangeName dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QString("Dialog"));
    QCOMPARE(dialog.size(), QSize(247, 134));
    QCOMPARE(child<QLabel>(&dialog, "label")->text(), QString("点号"));
    QComboBox *combo = child<QComboBox>(&dialog, "comboBox");
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QString("点号乘以"));
    QCOMPARE(combo->itemText(1), QString("点号加上"));
    // The items carry no data, so the choice the dialog reports can only come from the index.
    QVERIFY(!combo->itemData(0).isValid());
    QCOMPARE(combo->currentIndex(), 0);
    QLineEdit *edit = child<QLineEdit>(&dialog, "lineEdit");
    QCOMPARE(edit->text(), QString("10"));
    QVERIFY(edit->alignment() & Qt::AlignRight);
    QVERIFY(edit->alignment() & Qt::AlignVCenter);
    // There is no validator, so any text reaches OK. Refusals are therefore made when OK is
    // pressed, as changeNameRefusesValue checks.
    QVERIFY(edit->validator() == nullptr);
    QCOMPARE(child<QPushButton>(&dialog, "pushButton_OK")->text(), QString("确定"));
    QCOMPARE(child<QPushButton>(&dialog, "pushButton_2")->text(), QString("取消"));
    // The defaults before any OK: index 0 reads as multiply, and the value is the line edit's 10.
    QVERIFY(dialog.multiply());
    QCOMPARE(dialog.value(), 10.0);
}

void TestDialogs::changeNameOk_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("multiply");
    QTest::addColumn<double>("value");

    // An index of -1 marks the row where the form is left as built, so OK sends the defaults and
    // the text column is unused.
    QTest::newRow("defaults") << -1 << QString() << true << 10.0;
    QTest::newRow("add -5") << 1 << "-5" << false << -5.0;
    QTest::newRow("multiply 2.5") << 0 << "2.5" << true << 2.5;
    QTest::newRow("add 0.1") << 1 << "0.1" << false << 0.1;
    // Adding nothing changes no number, and loses none.
    QTest::newRow("add 0") << 1 << "0" << false << 0.0;
    // Scientific notation is read, and a tiny negative factor is taken, unlike 0.
    QTest::newRow("multiply -1e-3") << 0 << "-1e-3" << true << -1e-3;
}

void TestDialogs::changeNameOk()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(bool, multiply);
    QFETCH(double, value);

    Dialog_ChangeName dialog(nullptr);
    QSignalSpy spy(&dialog, &Dialog_ChangeName::changeNameRules);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The edit is cleared before typing, because keyClicks appends to the text, which starts as
    // 10.
    if (index >= 0) {
        child<QComboBox>(&dialog, "comboBox")->setCurrentIndex(index);
        QLineEdit *edit = child<QLineEdit>(&dialog, "lineEdit");
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    click(&dialog, "pushButton_OK");

    // One emission per OK, carrying the multiply flag first and the value second. The dialog then
    // hides itself.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), multiply);
    QCOMPARE(spy.at(0).at(1).toDouble(), value);
    QCOMPARE(dialog.multiply(), multiply);
    QCOMPARE(dialog.value(), value);
    QVERIFY(!dialog.isVisible());
}

void TestDialogs::changeNameRefusesValue_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("told");

    // The two templates differ only in the field named and in an extra clause the multiply message
    // adds. %1 is the refused text exactly as typed.
    const QString times = QStringLiteral("点号乘以 的值“%1”不是可用的数值（须不为 0），点号乘以 仍为 10。");
    const QString plus = QStringLiteral("点号加上 的值“%1”不是可用的数值，点号加上 仍为 10。");
    QTest::newRow("multiply, abc") << 0 << "abc" << times.arg("abc");
    // A comma is not read as a decimal point, so 1,5 is refused rather than taken as 1.5.
    QTest::newRow("add, decimal comma") << 1 << "1,5" << plus.arg("1,5");
    QTest::newRow("add, empty") << 1 << "" << plus.arg("");
    // Texts that Qt reads as no finite number would make every station
    // number of the line NaN or infinite.
    QTest::newRow("multiply, nan") << 0 << "nan" << times.arg("nan");
    QTest::newRow("add, inf") << 1 << "inf" << plus.arg("inf");
    QTest::newRow("add, -inf") << 1 << "-inf" << plus.arg("-inf");
    // 1e999 overflows a double, so it is refused like inf.
    QTest::newRow("multiply, overflow") << 0 << "1e999" << times.arg("1e999");
    // Multiplying by 0 would give every station the number 0.
    QTest::newRow("multiply, 0") << 0 << "0" << times.arg("0");
    // Negative zero compares equal to zero, so it is refused just as 0 is.
    QTest::newRow("multiply, -0.0") << 0 << "-0.0" << times.arg("-0.0");
}

// A value that would wipe out the line's station numbers is refused with a
// message naming the field; the dialog stays open on the value in force,
// and the rule in force is kept.
void TestDialogs::changeNameRefusesValue()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, told);

    QStringList messages;
    // The hook collects each message instead of showing a box, so the test goes on without a modal
    // dialog. It is cleared right after the click, so later tests do not write into this test's
    // local list.
    UserPrompt::setTitledMessageAnswerer([&](const QString&, const QString& m) { messages << m; });
    Dialog_ChangeName dialog(nullptr);
    QSignalSpy spy(&dialog, &Dialog_ChangeName::changeNameRules);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    child<QComboBox>(&dialog, "comboBox")->setCurrentIndex(index);
    QLineEdit *edit = child<QLineEdit>(&dialog, "lineEdit");
    edit->clear();
    QTest::keyClicks(edit, text);
    click(&dialog, "pushButton_OK");
    UserPrompt::setTitledMessageAnswerer(nullptr);

    // Exactly one message per refused OK, and its text is filled in with the refused entry.
    QCOMPARE(messages, QStringList(told));
    QCOMPARE(spy.count(), 0);
    QVERIFY(dialog.isVisible());
    // The field is put back to the value in force, 10, rather than left on the refused text.
    QCOMPARE(edit->text(), QString("10"));
    QVERIFY(dialog.multiply());
    QCOMPARE(dialog.value(), 10.0);

    // The value typed again is taken.
    edit->setText("2");
    // The second OK, with 2 set directly, is taken. It also proves that a refusal leaves the
    // dialog usable.
    click(&dialog, "pushButton_OK");
    QCOMPARE(spy.count(), 1);
    // Argument 0 is the multiply flag, which is true only when combo index 0 was chosen for the
    // row.
    QCOMPARE(spy.at(0).at(0).toBool(), index == 0);
    QCOMPARE(spy.at(0).at(1).toDouble(), 2.0);
    QVERIFY(!dialog.isVisible());
}

void TestDialogs::changeNameCancelAndKeptChoice()
{
    Dialog_ChangeName dialog(nullptr);
    QSignalSpy spy(&dialog, &Dialog_ChangeName::changeNameRules);
    QComboBox *combo = child<QComboBox>(&dialog, "comboBox");
    QLineEdit *edit = child<QLineEdit>(&dialog, "lineEdit");

    dialog.show();
    combo->setCurrentIndex(1);
    edit->setText("-5");
    click(&dialog, "pushButton_OK");
    QCOMPARE(spy.count(), 1);

    // The next run starts with the previous choice.
    dialog.show();
    // Hiding keeps the widgets, so the second show() presents the index and text left by the last
    // OK: index 1 and -5.
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(edit->text(), QString("-5"));

    // Cancel closes without a signal and keeps the last rule.
    combo->setCurrentIndex(0);
    edit->setText("3");
    // pushButton_2 is the button whose text changeNameForm checked as the cancel label.
    click(&dialog, "pushButton_2");
    QCOMPARE(spy.count(), 1);
    QVERIFY(!dialog.isVisible());
    // Cancel leaves Rejected as the result, and the rule stays the add of -5 from the last OK, not
    // the edited 3.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.multiply());
    QCOMPARE(dialog.value(), -5.0);

    // Escape dismisses it the same way.
    dialog.show();
    // Escape goes through QDialog's own key handling. The spy count staying at 1 shows no signal
    // was sent.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(spy.count(), 1);
}

void TestDialogs::changeNameExecNeverAccepted()
{
    // The controller runs it modally and renumbers from the signal, which
    // arrives before exec() returns.
    Dialog_ChangeName dialog(nullptr);
    // The flag is set inside the slot, so it is true only if the dialog was still visible when the
    // signal arrived, that is, before exec() returned.
    bool signalledInside = false;
    connect(&dialog, &Dialog_ChangeName::changeNameRules, this,
            [&] { signalledInside = dialog.isVisible(); });
    // Even OK ends exec() with Rejected, so the caller can act on the signal alone.
    QCOMPARE(execAndClick(&dialog, "pushButton_OK"), int(QDialog::Rejected));
    QVERIFY(signalledInside);

    signalledInside = false;
    // Cancel gives the same result code, so only the signal tells the two buttons apart.
    QCOMPARE(execAndClick(&dialog, "pushButton_2"), int(QDialog::Rejected));
    QVERIFY(!signalledInside);
}

void TestDialogs::ellipseForm()
{
    Dialog_EllipseSmooth dialog(5, 5, 0, nullptr);
    QCOMPARE(dialog.objectName(), QString("Dialog_EllipseSmooth"));
    QCOMPARE(dialog.windowTitle(), QString("倾斜半径"));
    QCOMPARE(child<QLabel>(&dialog, "label")->text(), QString("Radius 1:"));
    QCOMPARE(child<QLabel>(&dialog, "label_2")->text(), QString("Radius 2:"));
    QCOMPARE(child<QLabel>(&dialog, "label_3")->text(), QString("Angle:"));

    // The bounds and step of each spin box. The radius boxes start at 1, so neither radius can be
    // 0 in a box, and the ratio never divides by zero.
    struct Range { const char *name; int min, max, step; };
    for (const Range &r : {Range{"spinBox_Radius1", 1, 10000, 1},
                           Range{"spinBox_Radius2", 1, 10000, 1},
                           Range{"spinBox_Angle", -360, 360, 5}}) {
        QSpinBox *box = child<QSpinBox>(&dialog, r.name);
        QVERIFY(box);
        QCOMPARE(box->minimum(), r.min);
        QCOMPARE(box->maximum(), r.max);
        QCOMPARE(box->singleStep(), r.step);
    }

    QFrame *frame = child<QFrame>(&dialog, "frame");
    QVERIFY(frame);
    // Minimum and maximum are equal, so the frame is fixed at 120 by 120. previewCentre and the
    // preview rows rely on that size.
    QCOMPARE(frame->minimumSize(), QSize(120, 120));
    QCOMPARE(frame->maximumSize(), QSize(120, 120));
    QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
    QCOMPARE(frame->frameShadow(), QFrame::Sunken);
    QCOMPARE(child<QPushButton>(&dialog, "pushButton_OK")->text(), QString("确定"));
    QCOMPARE(child<QPushButton>(&dialog, "pushButton_Cancle")->text(), QString("取消"));

    // The angle box starts at 0 when the form is built on its own.
    Dialog_EllipseSmooth other(1, 1, 0, nullptr);
    QCOMPARE(child<QSpinBox>(&other, "spinBox_Angle")->value(), 0);
}

void TestDialogs::ellipseConstructor_data()
{
    QTest::addColumn<int>("r1");
    QTest::addColumn<int>("r2");
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("expR1");
    QTest::addColumn<int>("expR2");
    QTest::addColumn<int>("expDegrees");
    QTest::addColumn<float>("ratio");

    // The ratio is radius 2 over radius 1, as a float: 7 / 3 = 2.3333333.
    QTest::newRow("3, 7") << 3 << 7 << 0 << 3 << 7 << 0 << 2.3333333f;
    QTest::newRow("equal, tilted") << 25 << 25 << 30 << 25 << 25 << 30 << 1.0f;
    // Values below the range clamp to the minimum of 1, giving a ratio of 1 / 1.
    QTest::newRow("zero radii clamp to 1") << 0 << 0 << 0 << 1 << 1 << 0 << 1.0f;
    // -8 clamps to 1, so the ratio is 4 / 1 = 4. The angle -45 is within range and kept.
    QTest::newRow("negative radius") << -8 << 4 << -45 << 1 << 4 << -45 << 4.0f;
    // 20000 clamps to 10000 and 400 clamps to 360, so the ratio is 10000 / 10000 = 1.
    QTest::newRow("too large") << 20000 << 10000 << 400 << 10000 << 10000 << 360 << 1.0f;
    // -400 clamps to -360. The ratio is 10 / 40 = 0.25.
    QTest::newRow("angle below range") << 40 << 10 << -400 << 40 << 10 << -360 << 0.25f;
}

void TestDialogs::ellipseConstructor()
{
    QFETCH(int, r1);
    QFETCH(int, r2);
    QFETCH(int, degrees);
    QFETCH(int, expR1);
    QFETCH(int, expR2);
    QFETCH(int, expDegrees);
    QFETCH(float, ratio);

    Dialog_EllipseSmooth dialog(r1, r2, degrees, nullptr);
    QCOMPARE(child<QSpinBox>(&dialog, "spinBox_Radius1")->value(), expR1);
    QCOMPARE(child<QSpinBox>(&dialog, "spinBox_Radius2")->value(), expR2);
    QCOMPARE(child<QSpinBox>(&dialog, "spinBox_Angle")->value(), expDegrees);
    QCOMPARE(dialog.radius1(), expR1);
    QCOMPARE(dialog.radius2(), expR2);
    QCOMPARE(dialog.ratio(), ratio);
    // angle() is in radians: degrees times 0.017453292, which is pi over 180. For example, 30
    // degrees gives about 0.5236.
    QCOMPARE(dialog.angle(), float(expDegrees) * 0.017453292f);
}

void TestDialogs::ellipseOkAndCancel()
{
    Dialog_EllipseSmooth dialog(3, 7, 0, nullptr);
    QSpinBox *r1 = child<QSpinBox>(&dialog, "spinBox_Radius1");
    QSpinBox *r2 = child<QSpinBox>(&dialog, "spinBox_Radius2");
    QSpinBox *angle = child<QSpinBox>(&dialog, "spinBox_Angle");

    // OK with the same radii stores the same ratio.
    QCOMPARE(execAndClick(&dialog, "pushButton_OK"), int(QDialog::Accepted));
    // The constructor's 3 and 7 are already in the boxes, so OK with no edit stores them again.
    QCOMPARE(dialog.radius1(), 3);
    QCOMPARE(dialog.radius2(), 7);
    QCOMPARE(dialog.ratio(), 2.3333333f);
    QCOMPARE(dialog.angle(), 0.0f);

    // Cancel leaves the values of the last OK, but the boxes keep the edit.
    r1->setValue(10);
    r2->setValue(40);
    angle->setValue(45);
    // Cancel stores nothing, so radius1 stays 3 while its box still shows 10.
    QCOMPARE(execAndClick(&dialog, "pushButton_Cancle"), int(QDialog::Rejected));
    QCOMPARE(dialog.radius1(), 3);
    QCOMPARE(dialog.radius2(), 7);
    QCOMPARE(dialog.angle(), 0.0f);
    QCOMPARE(r1->value(), 10);

    // Typed values beyond the range end at the range.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    r2->selectAll();
    // keyClicks replaces the selected text. interpretText() then makes the box take the typed
    // 99999, which its maximum of 10000 caps.
    QTest::keyClicks(r2, "99999");
    r2->interpretText();
    QVERIFY(r2->value() <= 10000);
    // The box is set back to 40 before OK, so the stored values are 10, 40 and 45 degrees, and the
    // ratio is 40 / 10 = 4.
    r2->setValue(40);
    click(&dialog, "pushButton_OK");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.radius1(), 10);
    QCOMPARE(dialog.radius2(), 40);
    QCOMPARE(dialog.ratio(), 4.0f);
    QCOMPARE(dialog.angle(), 45.0f * 0.017453292f);
}

void TestDialogs::ellipsePreview_data()
{
    QTest::addColumn<int>("r1");
    QTest::addColumn<int>("r2");
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("halfWidth");
    QTest::addColumn<int>("halfHeight");

    // halfWidth and halfHeight are the expected pixel distances from the frame centre to the
    // preview's blue edges. The longer radius is expected to be drawn 50 px long, and the shorter
    // one scaled by the ratio of the two.
    QTest::newRow("circle") << 20 << 20 << 0 << 50 << 50;
    QTest::newRow("circle tilted") << 20 << 20 << 30 << 50 << 50;
    // 10 against 40 gives 10 / 40 * 50 = 12.5, which is expected as 12 across and 50 down.
    QTest::newRow("10, 40") << 10 << 40 << 0 << 12 << 50;
    QTest::newRow("40, 10") << 40 << 10 << 0 << 50 << 12;
    // A 90-degree turn swaps the extents of 40 and 10: 12 across and 50 down.
    QTest::newRow("40, 10 quarter turn") << 40 << 10 << 90 << 12 << 50;
    // 1 against 10000 gives 50 / 10000 of a pixel, so the ellipse is expected to collapse to a
    // vertical line through the centre.
    QTest::newRow("1, 10000") << 1 << 10000 << 0 << 0 << 50;
}

void TestDialogs::ellipsePreview()
{
    QFETCH(int, r1);
    QFETCH(int, r2);
    QFETCH(int, degrees);
    QFETCH(int, halfWidth);
    QFETCH(int, halfHeight);

    // The preview follows the boxes, whatever the stored values are.
    Dialog_EllipseSmooth dialog(5, 5, 0, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    child<QSpinBox>(&dialog, "spinBox_Radius1")->setValue(r1);
    child<QSpinBox>(&dialog, "spinBox_Radius2")->setValue(r2);
    child<QSpinBox>(&dialog, "spinBox_Angle")->setValue(degrees);

    // grab() renders the dialog into a pixmap, so the preview is measured from what it actually
    // paints.
    const QImage image = dialog.grab().toImage();
    const QRect box = blueBox(image);
    QVERIFY(!box.isNull());
    // The left and right distances from the centre must both match halfWidth, so the ellipse is
    // shown to be both the right size and centred in the frame.
    const QPoint c = previewCentre(&dialog);
    // One pixel of slack for the pen and the rotation.
    const auto near = [](int actual, int expected) { return qAbs(actual - expected) <= 1; };
    QVERIFY2(near(c.x() - box.left(), halfWidth) && near(box.right() - c.x(), halfWidth),
             qPrintable(QString("x %1..%2 around %3").arg(box.left()).arg(box.right()).arg(c.x())));
    QVERIFY2(near(c.y() - box.top(), halfHeight) && near(box.bottom() - c.y(), halfHeight),
             qPrintable(QString("y %1..%2 around %3").arg(box.top()).arg(box.bottom()).arg(c.y())));
    // Painting updates the ratio only; the radii wait for OK.
    QCOMPARE(dialog.ratio(), float(double(r2) / r1));
    // The ratio follows the boxes, for example 10 / 40 = 0.25, while radius1 stays the
    // constructor's 5 until OK.
    QCOMPARE(dialog.radius1(), 5);
}

void TestDialogs::ellipsePreviewTurnsCounterClockwise()
{
    // Radius 1 along x, tilted by +45 degrees: the long axis runs from the
    // lower left to the upper right on screen.
    Dialog_EllipseSmooth dialog(40, 10, 45, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = dialog.grab().toImage();
    const QPoint c = previewCentre(&dialog);
    const QRgb blue = qRgb(0, 0, 255) & 0xffffff;
    // Looks for a blue pixel in the 3 by 3 block around centre plus (dx, dy). The block absorbs a
    // pixel of rounding or anti-aliasing.
    const auto blueNear = [&](int dx, int dy) {
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                if ((image.pixel(c.x() + dx + x, c.y() + dy + y) & 0xffffff) == blue)
                    return true;
        return false;
    };
    // Screen y grows downwards, so (25, -25) is above and to the right of the centre. Blue is
    // expected there and at (-25, 25), and none on the other diagonal.
    QVERIFY(blueNear(25, -25));
    QVERIFY(blueNear(-25, 25));
    QVERIFY(!blueNear(25, 25));
    QVERIFY(!blueNear(-25, -25));
}

void TestDialogs::ellipsePreviewFollowsBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("radius 1") << "spinBox_Radius1";
    QTest::newRow("radius 2") << "spinBox_Radius2";
    QTest::newRow("angle") << "spinBox_Angle";
}

void TestDialogs::ellipsePreviewFollowsBoxes()
{
    QFETCH(QString, box);
    Dialog_EllipseSmooth dialog(5, 5, 0, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Flushes the paints queued by the first show, so a paint seen afterwards comes from the value
    // change.
    QCoreApplication::processEvents();

    // The watcher is installed only after that flush. It watches the dialog's own paint events for
    // the preview centre.
    PaintWatcher watcher(&dialog, previewCentre(&dialog));
    QSpinBox *spin = child<QSpinBox>(&dialog, qPrintable(box));
    // Adding 10 stays within range from the start values of 5, 5 and 0, so the box really changes
    // value and emits.
    spin->setValue(spin->value() + 10);
    // QTRY_VERIFY keeps the event loop running until its timeout, so a repaint scheduled with
    // update() gets delivered.
    QTRY_VERIFY(watcher.painted);
}

// QTEST_MAIN creates the application object the widgets need and runs every private slot of the
// class as a test.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
