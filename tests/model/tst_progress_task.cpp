// The long steps' progress: work away from the GUI thread while it keeps
// handling events, counts in order, a dialog once the work lasts.

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <stdexcept>

#include "model/ProgressTask.h"
#include "model/UserPrompt.h"
#include "model/WaitCursor.h"

namespace {

// Waits until flag is set or ms have passed; true when it was set.
bool waitFor(const std::atomic<bool>& flag, int ms)
{
    // Polls once a millisecond. The result is the flag's value at the end, so a flag set just as
    // the time runs out still counts.
    QElapsedTimer t;
    t.start();
    while (!flag && t.elapsed() < ms)
        QThread::msleep(1);
    return flag;
}

// The first visible top-level progress dialog, or nullptr; hidden ones are passed over.
QProgressDialog* shownDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(top); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class TestProgressTask : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void workRunsWhileEventsAreHandled();
    void countsArriveInOrder_data();
    void countsArriveInOrder();
    void dialogAndCursorWhileWorkLasts();
    void failureReachesTheCaller();
    void keepResponsiveHandlesEvents();
    void inlineRunIsAPlainCall();
    void questionsShowThePointer();
    void stopKeepsTheDialogUntilTheWorkEnds_data();
    void stopKeepsTheDialogUntilTheWorkEnds();
};

// Runs after every test function, undoing the inline switch and show delay that some tests change,
// so later tests see the defaults.
void TestProgressTask::cleanup()
{
    ProgressTask::setRunsInline(false);
    ProgressTask::setShowAfterMs(ProgressTask::kShowAfterMs);
}

// The work waits for an event that only the GUI thread can handle: on the
// GUI thread itself it would wait in vain.
void TestProgressTask::workRunsWhileEventsAreHandled()
{
    std::atomic<bool> handled{false};
    bool handledInTime = false;
    QThread* workThread = nullptr;
    // Queued on this thread's event loop, so it only runs if the GUI thread handles events while
    // run() is waiting for the work.
    QTimer::singleShot(0, this, [&]() { handled = true; });

    ProgressTask task(QStringLiteral("工作"));
    task.run([&]() {
        workThread = QThread::currentThread();
        handledInTime = waitFor(handled, 5000);
    });

    QVERIFY(handledInTime);
    // The work must have run, and on a thread other than the test's.
    QVERIFY(workThread && workThread != QThread::currentThread());
}

void TestProgressTask::countsArriveInOrder_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("counted");

    QTest::newRow("all parts") << 40 << 40;
    // A count beyond the total is shown as the total.
    QTest::newRow("more than announced") << 10 << 25;
    QTest::newRow("fewer than announced") << 30 << 12;
}

void TestProgressTask::countsArriveInOrder()
{
    QFETCH(int, total);
    QFETCH(int, counted);

    ProgressTask task(QStringLiteral("工作"), total);
    // Each emission is recorded as its (done, total) arguments.
    QSignalSpy spy(&task, &ProgressTask::progressChanged);
    task.run([&]() {
        for (int i = 0; i < counted; ++i) {
            QThread::msleep(5);
            // Counted from the work thread by incrementing what counter() returns.
            ++task.counter();
        }
    });

    QVERIFY(spy.size() >= 2);
    int before = -1;
    for (const QList<QVariant>& signal : qAsConst(spy)) {
        const int done = signal.at(0).toInt();
        QCOMPARE(signal.at(1).toInt(), total);
        // Every emission carries the fixed total, and done never falls and never exceeds it.
        QVERIFY2(done >= before && done <= total, qPrintable(QString::number(done)));
        before = done;
    }
    // The final count is clamped: 10 announced and 25 counted ends at 10, while 30 announced and
    // 12 counted ends at 12.
    QCOMPARE(spy.last().at(0).toInt(), std::min(counted, total));
}

void TestProgressTask::dialogAndCursorWhileWorkLasts()
{
    QString seenText;
    bool cursorSeen = false;
    // Fires on the GUI thread every 20 ms during run(), sampling the dialog's label and the
    // override cursor; it can only fire while run() keeps handling events.
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&]() {
        if (QProgressDialog* dialog = shownDialog())
            seenText = dialog->labelText();
        cursorSeen = cursorSeen || QGuiApplication::overrideCursor();
    });
    look.start(20);
    {
        ProgressTask task(QStringLiteral("正在计算..."), 3);
        task.run([&]() {
            for (int i = 0; i < 3; ++i) {
                // Three steps of half the show delay plus 20 ms last 1.5 × kShowAfterMs + 60 ms in
                // all, well past the point where the dialog should appear.
                QThread::msleep(ProgressTask::kShowAfterMs / 2 + 20);
                ++task.counter();
            }
        });
        QCOMPARE(seenText, QStringLiteral("正在计算..."));
        QVERIFY(cursorSeen);
    }
    // Once the task is destroyed at the end of its scope, neither the dialog nor the override
    // cursor may remain.
    QVERIFY(!shownDialog());
    QVERIFY(!QGuiApplication::overrideCursor());

    // Work that ends at once shows no dialog.
    seenText.clear();
    ProgressTask quick(QStringLiteral("快"), 1);
    quick.run([]() {});
    // The look timer is still running, so an empty seenText means no dialog was ever visible.
    QVERIFY(seenText.isEmpty());
}

void TestProgressTask::failureReachesTheCaller()
{
    ProgressTask task(QStringLiteral("工作"));
    bool thrown = false;
    try {
        // Thrown on the work thread; the test expects run() to throw it to the caller with its
        // message intact.
        task.run([]() { throw std::runtime_error("no memory left"); });
    } catch (const std::runtime_error& e) {
        thrown = QByteArray(e.what()) == "no memory left";
    }
    QVERIFY(thrown);
}

void TestProgressTask::keepResponsiveHandlesEvents()
{
    bool handled = false;
    ProgressTask task(QStringLiteral("读取"), 5);
    QSignalSpy spy(&task, &ProgressTask::progressChanged);
    QTimer::singleShot(0, this, [&]() { handled = true; });
    // keepResponsive is expected to both handle the queued event and emit the current progress, 2
    // of 5.
    task.setDone(2);
    task.keepResponsive();
    QVERIFY(handled);
    QCOMPARE(spy.last(), (QList<QVariant>{2, 5}));
}

// For comparisons: the old way, the work on the calling thread and no
// event handled meanwhile.
void TestProgressTask::inlineRunIsAPlainCall()
{
    // cleanup switches this back off after the test.
    ProgressTask::setRunsInline(true);
    bool handled = false;
    QTimer::singleShot(0, this, [&]() { handled = true; });
    QThread* workThread = nullptr;
    ProgressTask task(QStringLiteral("工作"), 1);
    task.run([&]() { workThread = QThread::currentThread(); });
    // Inline, keepResponsive handles no events either: handled stays false until processEvents is
    // called explicitly.
    task.keepResponsive();
    QCOMPARE(workThread, QThread::currentThread());
    QVERIFY(!handled);
    QCoreApplication::processEvents();
    QVERIFY(handled);
}

// A message asked while work waits under the wait cursor shows the ordinary
// pointer; the wait cursor is back once it is answered.
void TestProgressTask::questionsShowThePointer()
{
    // Holds the wait cursor for the whole test.
    const WaitCursor busy;
    Qt::CursorShape asked = Qt::WaitCursor;
    // Fires from inside the message box's own event loop, reading the cursor then. Accepting the
    // box lets critical() return.
    QTimer::singleShot(50, this, [&]() {
        if (QGuiApplication::overrideCursor())
            asked = QGuiApplication::overrideCursor()->shape();
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    UserPrompt::critical(QStringLiteral("提示"), QStringLiteral("问题"));
    QCOMPARE(asked, Qt::ArrowCursor);
    // After the answer the override cursor must still be installed, and be the wait cursor again.
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

void TestProgressTask::stopKeepsTheDialogUntilTheWorkEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("取消") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("the dialog's close") << "close";
    QTest::newRow("every step asked to stop") << "all";
}

// However the user asks a step to stop, the work learns it while the
// dialog stays up, modal, until the work has ended: the windows get no
// input while the work still runs.
void TestProgressTask::stopKeepsTheDialogUntilTheWorkEnds()
{
    QFETCH(QString, how);
    // A show delay of 0 brings the dialog up as soon as the work starts.
    ProgressTask::setShowAfterMs(0);
    // An ordinary window, which the modal dialog should keep from getting input.
    QWidget window;
    window.show();

    std::atomic<bool> stopSeen{false};
    std::atomic<bool> release{false};
    bool asked = false;
    bool upWhileStopping = false;
    bool modalWhileStopping = false;
    QString textWhileStopping;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&]() {
        QProgressDialog* dialog = shownDialog();
        // The asked flag makes the stop request happen exactly once, on the first tick that finds
        // the dialog.
        if (!asked && dialog) {
            asked = true;
            if (how == "button") {
                // The first push button found must be the visible 取消 button.
                auto* button = dialog->findChild<QPushButton*>();
                QVERIFY(button && button->isVisible() && button->text() == QStringLiteral("取消"));
                button->click();
            } else if (how == "escape") {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else if (how == "close") {
                dialog->close();
            } else {
                // The static call reaches every running task, this one included.
                ProgressTask::cancelAll();
            }
        } else if (asked && stopSeen && !release) {
            upWhileStopping = dialog && dialog->isVisible();
            modalWhileStopping = dialog && QApplication::activeModalWidget() == dialog;
            textWhileStopping = dialog ? dialog->labelText() : QString();
            release = true;
        }
    });
    look.start(10);

    ProgressTask task(QStringLiteral("正在计算..."), 10);
    // The task counts as running from construction, before run() is called.
    QVERIFY(ProgressTask::anyRunning());
    task.run([&]() {
        QElapsedTimer t;
        t.start();
        // Polls for the stop request for at most 5 s.
        while (!task.cancelled() && t.elapsed() < 5000)
            QThread::msleep(1);
        stopSeen = task.cancelled();
        // Keeps the work alive until the timer has taken its snapshot, so the dialog's state is
        // observed while the work still runs.
        waitFor(release, 5000);
    });
    look.stop();

    QVERIFY(asked);
    QVERIFY(task.cancelled());
    QVERIFY(stopSeen);
    QVERIFY(upWhileStopping);
    QVERIFY(modalWhileStopping);
    // While stopping, the label gains a second line after the original text.
    QCOMPARE(textWhileStopping, QStringLiteral("正在计算...\n正在停止..."));
}

// A full QApplication is needed for the dialogs, cursors and message boxes.
QTEST_MAIN(TestProgressTask)
#include "tst_progress_task.moc"
