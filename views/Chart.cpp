/*
 * Implements the decay-curve chart's point editing and its guarded zoom and scroll. A press
 * (on_signal_clickPoint) picks the point of the series given to setSeries nearest the press and
 * records it in m_selectedX, m_selectedY and m_selected. dragSelectedPoint then reads a value off
 * the logarithmic vertical axis at the mouse's height and moves that point, in line-move mode
 * scaling every later point by the same factor. zoomWithin and scrollWithin, also reached from pan
 * and pinch gestures through sceneEvent, first project every axis's new range and leave the view
 * as it is when AxisRange finds any of them unusable.
 */
#include "views/Chart.h"

#include "model/AxisRange.h"
#include "model/UserPrompt.h"

#include <QGesture>
#include <QGestureEvent>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <QtMath>
#include <cmath>

using namespace QtCharts;

namespace {

// A drag that leaves [kLowestValue, kHighestValue] sets the point to kPinnedValue instead.
const double kPinnedValue = 1e-8;
const double kLowestValue = 1e-16;
const double kHighestValue = 1.0;

QLogValueAxis *firstLogAxis(const QChart *chart, Qt::Orientation orientation)
{
    const QList<QAbstractAxis *> axes = chart->axes(orientation);
    // Only the first axis of each orientation counts; a linear axis there gives nullptr, so
    // dragging does nothing unless both are logarithmic.
    return axes.isEmpty() ? nullptr : qobject_cast<QLogValueAxis *>(axes.first());
}

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

Chart::Chart(QGraphicsItem *parent, Qt::WindowFlags flags)
    : QChart(parent, flags)
{
    grabGesture(Qt::PanGesture);
    grabGesture(Qt::PinchGesture);
}

void Chart::setSeries(QXYSeries *series)
{
    m_series = series;
}

void Chart::notifyMoveComplete()
{
    emit signal_MouseMoveComplete();
}

void Chart::on_signal_LineMovedStatusChanged(bool lineMove)
{
    m_lineMove = lineMove;
}

void Chart::on_signal_clickPoint(QPointF point)
{
    // The selection is cleared first, so a press with no series, or with no point nearer than the
    // origin, leaves nothing selected at (0, 0).
    m_selectedX = 0.0;
    m_selectedY = 0.0;
    m_selected = false;
    if (!m_series)
        return;

    // The candidate starts at the origin: a point is taken only when it lies
    // nearer to the press than the origin does; ties keep the first.
    QPointF candidate(0.0, 0.0);
    const QVector<QPointF> points = m_series->pointsVector();
    for (const QPointF &p : points) {
        if (distance(p, point) < distance(candidate, point)) {
            candidate = p;
            m_selected = true;
        }
    }
    m_selectedX = candidate.x();
    m_selectedY = candidate.y();
}

void Chart::dragSelectedPoint(QPoint pos)
{
    if (!m_selected || !m_series)
        return;
    QLogValueAxis *axisX = firstLogAxis(this, Qt::Horizontal);
    QLogValueAxis *axisY = firstLogAxis(this, Qt::Vertical);
    if (!axisX || !axisY)
        return;

    const QRectF area = plotArea();
    // For example an axis from 1e-6 to 1e-2 over 400 px spans 4 decades, 100 px each; a pointer
    // 150 px below the plot's top gives 10^(-2 - 1.5), about 3.2e-4.
    const double decades = std::log10(axisY->max()) - std::log10(axisY->min());
    const double pixelsPerDecade = area.height() / decades;
    // An empty or inverted range, or a plot area of no height, gives no finite positive scale, and
    // the drag is ignored.
    if (!std::isfinite(pixelsPerDecade) || pixelsPerDecade <= 0.0)
        return;
    const int offset = static_cast<int>(pos.y() - area.top());
    const double v = std::pow(10.0, std::log10(axisY->max()) - offset / pixelsPerDecade);

    const QPointF selected(m_selectedX, m_selectedY);
    // Written as a negated test so that NaN also lands here; the selection then ends and the
    // completion signal is sent as if the drag had finished.
    if (!(v >= kLowestValue && v <= kHighestValue)) {
        UserPrompt::informationOk(QStringLiteral("提示"), QStringLiteral("产生异常数据值"));
        m_series->replace(selected, QPointF(m_selectedX, kPinnedValue));
        m_selectedY = kPinnedValue;
        m_selected = false;
        emit signal_MouseMoveComplete();
        return;
    }

    // The later points follow by the same factor; a selected value that is
    // not positive has no factor, so then only the point itself moves.
    if (m_lineMove && m_selectedY > 0.0 && std::isfinite(m_selectedY)) {
        // For example a point at 1e-4 dragged to 2e-4 gives factor 2, and every later point
        // doubles; points at the selected x itself are not scaled.
        const double factor = v / m_selectedY;
        const QVector<QPointF> points = m_series->pointsVector();
        for (int i = 0; i < points.size(); ++i) {
            if (points[i].x() > m_selectedX)
                m_series->replace(i, points[i].x(), points[i].y() * factor);
        }
    }
    // replace(old, new) finds the point by its stored coordinates, so m_selectedY has to follow
    // each move, as the next line does.
    m_series->replace(selected, QPointF(m_selectedX, v));
    m_selectedY = v;
}

bool Chart::axesStayUsable(qreal factor, qreal dx, qreal dy) const
{
    const QRectF area = plotArea();
    if (!(area.width() > 0.0) || !(area.height() > 0.0) || !(factor > 0.0))
        return false;
    for (QAbstractAxis *axis : axes()) {
        // share is the scroll in pixels as a fraction of the plot's width or height, e.g. 50 px
        // over 200 px gives 0.25.
        const qreal share = axis->orientation() == Qt::Horizontal ? dx / area.width() : dy / area.height();
        if (auto *log = qobject_cast<QLogValueAxis *>(axis)) {
            const double low = std::log10(log->min());
            const double high = std::log10(log->max());
            const double half = 0.5 * (high - low) / factor;
            // reach is the half-span after the zoom plus the scroll's shift (share of the full
            // span 2 x half), tested on both sides of the centre. For example a log axis 1..1e4
            // with factor 2 and share 0.5: half 1 decade, reach 2 about centre 2, testing 10^0 to
            // 10^4.
            const double reach = half + std::fabs(share) * 2.0 * half;
            const double centre = 0.5 * (low + high);
            if (!AxisRange::usableLogarithmic(std::pow(10.0, centre - reach), std::pow(10.0, centre + reach)))
                return false;
        } else if (auto *linear = qobject_cast<QValueAxis *>(axis)) {
            const double half = 0.5 * (linear->max() - linear->min()) / factor;
            const double reach = half + std::fabs(share) * 2.0 * half;
            const double centre = 0.5 * (linear->min() + linear->max());
            if (!AxisRange::usableLinear(centre - reach, centre + reach))
                return false;
        }
    }
    return true;
}

void Chart::zoomWithin(qreal factor)
{
    if (axesStayUsable(factor, 0.0, 0.0))
        zoom(factor);
}

void Chart::scrollWithin(qreal dx, qreal dy)
{
    if (axesStayUsable(1.0, dx, dy))
        scroll(dx, dy);
}

bool Chart::sceneEvent(QEvent *event)
{
    // Gesture events go to gestureEvent; mouse and every other event keep QChart's handling.
    if (event->type() == QEvent::Gesture)
        return gestureEvent(static_cast<QGestureEvent *>(event));
    return QChart::sceneEvent(event);
}

bool Chart::gestureEvent(QGestureEvent *event)
{
    if (QGesture *gesture = event->gesture(Qt::PanGesture)) {
        auto *pan = static_cast<QPanGesture *>(gesture);
        // The pan's x is negated so that the content follows the finger; a pan and a pinch in one
        // event are both applied.
        scrollWithin(-pan->delta().x(), pan->delta().y());
    }
    if (QGesture *gesture = event->gesture(Qt::PinchGesture)) {
        auto *pinch = static_cast<QPinchGesture *>(gesture);
        // Only a changed scale zooms, by the pinch's scale factor; the event is reported as
        // handled either way.
        if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
            zoomWithin(pinch->scaleFactor());
    }
    return true;
}
