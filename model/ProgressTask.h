#ifndef HW_MODEL_PROGRESSTASK_H
#define HW_MODEL_PROGRESSTASK_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "model/WaitCursor.h"

class QProgressDialog;

// A step that can take longer than a moment: its computation runs on the
// thread pool while the GUI thread keeps handling events (the window
// repaints), under the wait cursor from the start and, once it has lasted
// kShowAfterMs, a progress dialog counting the step's parts. The caller
// waits for run() as for a plain call. Until the dialog shows, input from
// the user is held back; then the dialog, application-modal, keeps it from
// the other windows until the step has ended: its 取消, Escape and its
// close only ask the work to stop (cancelled()), and the dialog stays up
// until it has. The work stops at its next part, and the caller leaves
// everything as it was before the step. Without a GUI application nothing
// is shown, but run() still handles events.
class ProgressTask : public QObject
{
    Q_OBJECT

public:
    static constexpr int kShowAfterMs = 300;

    // text: what is being done; total: the parts the work counts, 0 for
    // none (the bar then only shows that work goes on).
    explicit ProgressTask(const QString& text, int total = 0, QObject* parent = nullptr);
    ~ProgressTask() override;

    ProgressTask(const ProgressTask&) = delete;
    ProgressTask& operator=(const ProgressTask&) = delete;

    void setText(const QString& text);
    // The next stage of the step: its text, its total and nothing done.
    void restart(const QString& text, int total);

    // Parts done: counted by the work from any thread, or set on the GUI
    // thread between pieces of work.
    std::atomic<int>& counter() { return m_done; }
    void setDone(int done);

    // Runs work on the thread pool and returns when it has ended, handling
    // this thread's events meanwhile. What the work throws is thrown here.
    void run(const std::function<void()>& work);
    // Handles this thread's pending events and shows the progress: between
    // pieces of work done on the GUI thread (reading the project, writing).
    void keepResponsive();

    // The user asked the step to stop (取消, Escape, the dialog's close, or
    // cancelAll). The flag is for the work, from any thread; it outlives
    // every run of this task.
    bool cancelled() const { return m_cancelled.load(); }
    const std::atomic<bool>* cancelFlag() const { return &m_cancelled; }
    // On the GUI thread.
    void cancel();

    // A step is under way: a task lives (the application's commands that
    // would free or replace what it works on wait for it or are refused).
    static bool anyRunning();
    // Asks every step under way to stop.
    static void cancelAll();

    // How long a step runs before its dialog shows (kShowAfterMs unless
    // set; for scripted runs).
    static void setShowAfterMs(int ms);

    // For comparisons with a plain call: work runs on the calling thread, no
    // event is handled until it has ended, and nothing is shown. Off by
    // default.
    static void setRunsInline(bool runsInline);
    static bool runsInline();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // On the GUI thread whenever the count or the total changed, and once
    // more when a run ended; done never exceeds a total above 0.
    void progressChanged(int done, int total);

private:
    void update();
    void showStopping();
    bool dialogShown() const;

    QString m_text;
    int m_total = 0;
    std::atomic<int> m_done{0};
    std::atomic<bool> m_cancelled{false};
    int m_reportedDone = -1;
    int m_reportedTotal = -1;
    QElapsedTimer m_since;
    std::unique_ptr<QProgressDialog> m_dialog;
    std::optional<WaitCursor> m_cursor;
};

#endif // HW_MODEL_PROGRESSTASK_H
