/*
 * Runs a step's work on the global thread pool while the GUI thread spins a local event loop that
 * ticks every kTickMs, publishing the counter and, after the show-after delay, raising an
 * application-modal progress dialog. update() is the single place that clamps the count, emits
 * progressChanged on change, creates the dialog lazily and keeps its bar in step; run(),
 * keepResponsive(), setDone() and restart() all go through it. The inline switch, the show-after
 * delay and the list of live tasks are statics shared by every task. Each task joins that list in
 * its constructor and leaves it in its destructor, and that list is what anyRunning() and
 * cancelAll() read.
 */
#include "model/ProgressTask.h"

#include <QApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace {

// How often the count is looked at while work runs.
constexpr int kTickMs = 50;

bool& inlineRuns()
{
    static bool runs = false;
    return runs;
}

int& showAfterMs()
{
    static int ms = ProgressTask::kShowAfterMs;
    return ms;
}

// The tasks alive, on the GUI thread.
QList<ProgressTask*>& liveTasks()
{
    static QList<ProgressTask*> tasks;
    return tasks;
}

} // namespace

ProgressTask::ProgressTask(const QString& text, int total, QObject* parent)
    : QObject(parent)
    , m_text(text)
    , m_total(std::max(0, total))
{
    m_since.start();
    // The wait cursor is held for the task's whole life, since the optional is destroyed with the
    // task; inline runs get none.
    if (!inlineRuns())
        m_cursor.emplace();
    // A task counts as running from construction to destruction, not only while run() executes.
    liveTasks().append(this);
}

ProgressTask::~ProgressTask()
{
    liveTasks().removeOne(this);
    // The filter is detached before hiding, so the dialog no longer sends its events to this
    // object as it goes away; the unique_ptr then deletes the dialog.
    if (m_dialog) {
        m_dialog->removeEventFilter(this);
        m_dialog->hide();
    }
}

void ProgressTask::cancel()
{
    // Only the flag is set, and the work must poll it; before the dialog exists, update() calls
    // showStopping() when it creates the dialog, so an earlier cancel still shows.
    m_cancelled = true;
    showStopping();
}

void ProgressTask::showStopping()
{
    // The dialog stays until the work has stopped; it says so meanwhile.
    if (!m_dialog || !cancelled())
        return;
    m_dialog->setLabelText(m_text + QStringLiteral("\n正在停止..."));
    // The dialog's push button is its cancel button; disabling it makes further presses impossible
    // while the work winds down.
    if (auto* button = m_dialog->findChild<QPushButton*>())
        button->setEnabled(false);
}

bool ProgressTask::anyRunning()
{
    return !liveTasks().isEmpty();
}

void ProgressTask::cancelAll()
{
    for (ProgressTask* task : liveTasks())
        task->cancel();
}

void ProgressTask::setShowAfterMs(int ms)
{
    // A negative delay becomes 0, so the dialog appears at the first update() of a task.
    showAfterMs() = std::max(0, ms);
}

bool ProgressTask::eventFilter(QObject* watched, QEvent* event)
{
    if (m_dialog && watched == m_dialog.get()) {
        // QDialog answers Escape and its close by hiding itself, which would
        // hand the windows back while the work goes on: both only ask it to
        // stop.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        if (event->type() == QEvent::Close) {
            cancel();
            // Ignoring the close event keeps the window open; returning true stops QDialog from
            // handling it.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ProgressTask::setText(const QString& text)
{
    m_text = text;
    if (m_dialog)
        m_dialog->setLabelText(text);
    // A new text would otherwise replace the stopping notice of a cancelled task.
    showStopping();
}

void ProgressTask::restart(const QString& text, int total)
{
    setText(text);
    m_total = std::max(0, total);
    m_done = 0;
    update();
}

void ProgressTask::setDone(int done)
{
    m_done = done;
    update();
}

void ProgressTask::setRunsInline(bool runsInline)
{
    inlineRuns() = runsInline;
}

bool ProgressTask::runsInline()
{
    return inlineRuns();
}

bool ProgressTask::dialogShown() const
{
    return m_dialog && m_dialog->isVisible();
}

void ProgressTask::update()
{
    // With a total of 10 and 12 counted, 10 is reported; without a total the raw count passes.
    const int done = m_total > 0 ? std::min(m_done.load(), m_total) : m_done.load();
    // The reported values start at -1, so the first update() always emits.
    if (done != m_reportedDone || m_total != m_reportedTotal) {
        m_reportedDone = done;
        m_reportedTotal = m_total;
        emit progressChanged(done, m_total);
    }
    // qobject_cast fails under a plain QCoreApplication, so console runs never create a dialog.
    if (!m_dialog && m_since.elapsed() >= showAfterMs() && qobject_cast<QApplication*>(QCoreApplication::instance())
        && !inlineRuns()) {
        m_dialog = std::make_unique<QProgressDialog>(m_text, QStringLiteral("取消"), 0, m_total);
        m_dialog->setWindowTitle(QStringLiteral("请等待..."));
        m_dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        // Without these, reaching the maximum would reset or hide the dialog while the work is
        // still being wrapped up.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        // The delay has already been waited for here, so the dialog shows at once.
        m_dialog->setMinimumDuration(0);
        m_dialog->setMinimumWidth(360);
        // 取消 asks the work to stop; the dialog's own answer would hide it.
        disconnect(m_dialog.get(), &QProgressDialog::canceled, nullptr, nullptr);
        connect(m_dialog.get(), &QProgressDialog::canceled, this, &ProgressTask::cancel);
        m_dialog->installEventFilter(this);
        // A cancel requested before the dialog existed is shown as soon as it appears.
        showStopping();
        m_dialog->show();
    }
    if (m_dialog) {
        // restart() can change the total after the dialog exists.
        if (m_dialog->maximum() != m_total)
            m_dialog->setMaximum(m_total);
        // Without a total the bar stays busy.
        if (m_total > 0 && m_dialog->value() != done)
            m_dialog->setValue(done);
    }
}

void ProgressTask::keepResponsive()
{
    if (inlineRuns())
        return;
    update();
    // Before the dialog shows, user input is held back so nothing can act on the windows the work
    // uses.
    QCoreApplication::processEvents(dialogShown() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void ProgressTask::run(const std::function<void()>& work)
{
    update();
    if (inlineRuns()) {
        work();
        update();
        return;
    }

    std::exception_ptr failure;
    // work and failure are captured by reference; run() does not return before the future has
    // finished. The exception is stored so it can be rethrown on the calling thread.
    QFuture<void> future = QtConcurrent::run(QThreadPool::globalInstance(), [&work, &failure]() {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });

    QEventLoop loop;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setInterval(kTickMs);
    // The event flags of an exec() are fixed for that call, so once the dialog appears the loop is
    // left with 1, and the do-while re-enters it with AllEvents.
    connect(&tick, &QTimer::timeout, &loop, [this, &loop]() {
        const bool wasShown = dialogShown();
        update();
        // Once the dialog holds the other windows, the user may move it.
        if (!wasShown && dialogShown())
            loop.exit(1);
    });
    watcher.setFuture(future);
    tick.start();
    // At least once: what was posted before the work ended is handled now.
    do {
        loop.exec(dialogShown() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    } while (!future.isFinished());
    tick.stop();
    update();
    if (failure)
        std::rethrow_exception(failure);
}
