#include "model/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include <atomic>

namespace {

std::atomic<int>& shownCount()
{
    static std::atomic<int> count{0};
    return count;
}

} // namespace

WaitCursor::WaitCursor()
{
    // The cursor belongs to the GUI thread: work moved off it shows none.
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ++shownCount();
        m_shown = true;
    }
}

WaitCursor::~WaitCursor()
{
    if (m_shown) {
        QGuiApplication::restoreOverrideCursor();
        --shownCount();
    }
}

bool WaitCursor::anyShown()
{
    return shownCount() > 0;
}
