/*
 * A QChartView that turns mouse and key input on its Chart into point drags, axis-limit edits,
 * zoom and scroll. A left press records where it happened; every move and the release pass the
 * cursor to the chart's drag of its selected point. A release that moved ends the edit with a move
 * notice, and every release deselects the point. A touch begin switches animations off and makes
 * presses and moves be ignored until the next release clears the flag. A left double click runs
 * one axis dialog, kept for the view's life, and copies its limits to the chart's first axes.
 */
#include "views/ChartView.h"

#include "model/UserPrompt.h"
#include "shell/Dialog_Axis.h"
#include "views/Chart.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QtCharts/QAbstractAxis>

using namespace QtCharts;

// One axis dialog is made here and reused for every double click; the destructor deletes it.
ChartView::ChartView(Chart *chart, QWidget *parent)
    : QChartView(chart, parent)
    , m_chart(chart)
    , m_axisDialog(new Dialog_Axis(nullptr))
{
}

ChartView::~ChartView()
{
    delete m_axisDialog;
}

bool ChartView::viewportEvent(QEvent *event)
{
    // The touch flag set here is cleared only by a mouse release.
    if (event->type() == QEvent::TouchBegin) {
        // Animations make touch scrolling stutter.
        m_touching = true;
        chart()->setAnimationOptions(QChart::NoAnimation);
    }
    return QChartView::viewportEvent(event);
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    // While touching, or for any other button, the press is swallowed: the base class never sees
    // it.
    if (m_touching || event->button() != Qt::LeftButton)
        return;
    // The press position and the moved flag let the release tell a plain click from a drag.
    m_lastPressPos = event->pos();
    m_movedSincePress = false;
    QChartView::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_touching)
        return;
    // Any move off the press pixel marks a drag, even if the cursor later comes back to it.
    if (event->pos() != m_lastPressPos)
        m_movedSincePress = true;
    // Called on every move, with or without a button held; the chart's drag uses its own
    // selection.
    m_chart->dragSelectedPoint(event->pos());
    QChartView::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    // A click on a point that never moved is no edit: the last drag step
    // would put the point on its pixel row, a value it did not hold.
    const bool clickOnly = !m_movedSincePress && event->pos() == m_lastPressPos;
    if (!clickOnly) {
        m_chart->dragSelectedPoint(event->pos());
        // Only a drag of a selected point reports a finished move.
        if (m_chart->isPointSelected())
            m_chart->notifyMoveComplete();
    }
    // Deselection and clearing the touch flag happen on every release, click or drag, so the next
    // press starts fresh.
    m_chart->setPointSelected(false);
    m_touching = false;
    QChartView::mouseReleaseEvent(event);
}

void ChartView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // OK stores the limits and closes; Cancel keeps the last ones, so the
        // result of the run does not matter.
        UserPrompt::exec(m_axisDialog);
        // Only the first horizontal and the first vertical axis take the limits; a chart lacking
        // one skips it.
        const QList<QAbstractAxis *> xAxes = m_chart->axes(Qt::Horizontal);
        const QList<QAbstractAxis *> yAxes = m_chart->axes(Qt::Vertical);
        if (!xAxes.isEmpty())
            xAxes.first()->setMax(m_axisDialog->xMax());
        if (!yAxes.isEmpty())
            yAxes.first()->setMax(m_axisDialog->yMax());
        if (!xAxes.isEmpty())
            xAxes.first()->setMin(m_axisDialog->xMin());
        if (!yAxes.isEmpty())
            yAxes.first()->setMin(m_axisDialog->yMin());
    } else if (event->button() == Qt::MiddleButton) {
        // A middle double click drops the selected point at the cursor, deselects it and reports
        // the move.
        m_chart->dragSelectedPoint(event->pos());
        m_chart->setPointSelected(false);
        m_chart->notifyMoveComplete();
    }
    QChartView::mouseReleaseEvent(event);
}

void ChartView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Q:
        // Plus, Equal and Q share one factor; Minus and E use its reciprocal.
        m_chart->zoomWithin(2.0);
        break;
    case Qt::Key_Minus:
    case Qt::Key_E:
        m_chart->zoomWithin(0.5);
        break;
    case Qt::Key_Left:
    case Qt::Key_A:
        // Arrow keys and their WASD twins scroll by 10: negative for left and down, positive for
        // right and up.
        m_chart->scrollWithin(-10, 0);
        break;
    case Qt::Key_Right:
    case Qt::Key_D:
        m_chart->scrollWithin(10, 0);
        break;
    case Qt::Key_Up:
    case Qt::Key_W:
        m_chart->scrollWithin(0, 10);
        break;
    case Qt::Key_Down:
    case Qt::Key_S:
        m_chart->scrollWithin(0, -10);
        break;
    case Qt::Key_Escape:
        // Escape drops any selection, still sends a move notice, then resets the zoom.
        m_chart->setPointSelected(false);
        m_chart->notifyMoveComplete();
        m_chart->zoomReset();
        break;
    default:
        // Every other key goes to the base class, so default key handling still works.
        QChartView::keyPressEvent(event);
        break;
    }
}
