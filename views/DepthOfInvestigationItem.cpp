/*
 * A Qwt plot item that draws a depth-of-investigation line over a section spectrogram. Each draw
 * samples the line once per canvas pixel column across the item's x range, clipped to the canvas.
 * Every column adds a point to a veil polygon, closed down to the lowest level and filled with
 * translucent white. Columns where the raster holds a value at the line's elevation add to runs
 * drawn as a black line. The runs are kept in a mutable member that each draw rebuilds, so
 * drawnRuns reports the last picture; the raster is only read through a pointer.
 */
#include "views/DepthOfInvestigationItem.h"

#include "views/SectionInterpolator.h"

#include <QPainter>
#include <QPen>

#include <qwt_raster_data.h>
#include <qwt_scale_map.h>

#include <algorithm>
#include <cmath>

DepthOfInvestigationItem::DepthOfInvestigationItem(const DepthOfInvestigationLine &line,
                                                   const QwtRasterData *section, double xMin, double xMax,
                                                   double levelMin)
    : m_line(line)
    , m_section(section)
    , m_xMin(xMin)
    , m_xMax(xMax)
    , m_levelMin(levelMin)
{
    // Over the spectrogram (z 8), under curves drawn on the section.
    setZ(9.0);
    // Kept out of the plot legend.
    setItemAttribute(QwtPlotItem::Legend, false);
}

bool DepthOfInvestigationItem::inside(double x, double level) const
{
    // Inside only when a raster exists, the level is finite (the NaN of an empty line fails) and
    // the raster's value there is not the SectionInterpolator::kAboveGround marker.
    return m_section && std::isfinite(level) && m_section->value(x, level) != SectionInterpolator::kAboveGround;
}

bool DepthOfInvestigationItem::liesWithinSection() const
{
    // The negated comparison also rejects a NaN end of the x range.
    if (m_line.isEmpty() || !(m_xMax >= m_xMin))
        return false;
    // 513 evenly spaced samples, both ends included; for x from 0 to 1024, one every 2 units.
    constexpr int kSamples = 512;
    for (int i = 0; i <= kSamples; ++i) {
        const double x = m_xMin + (m_xMax - m_xMin) * i / kSamples;
        if (inside(x, m_line.elevationAt(x)))
            return true;
    }
    return false;
}

void DepthOfInvestigationItem::draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                    const QRectF &canvasRect) const
{
    // Cleared first, so that an early return leaves no runs reported.
    m_runs.clear();
    if (m_line.isEmpty() || !m_section)
        return;
    // The item's x extent in pixels, ordered either way because the map may be inverted, then
    // clipped to the canvas: xMin at 300 and xMax at 50 on a canvas 0 to 200 give 50 to 200.
    const double pxFrom = std::max(canvasRect.left(), std::min(xMap.transform(m_xMin), xMap.transform(m_xMax)));
    const double pxTo = std::min(canvasRect.right(), std::max(xMap.transform(m_xMin), xMap.transform(m_xMax)));
    if (!(pxTo > pxFrom))
        return;
    const double base = yMap.transform(m_levelMin);

    // The section below the line, faded towards white: a white veil that
    // keeps kWeight of every colour under it. Outside the section the
    // plot is white already.
    QPolygonF veil;
    QPolygonF run;
    // Stepping whole pixels from floor to ceil covers the partial pixels at both ends.
    for (double px = std::floor(pxFrom); px <= std::ceil(pxTo); px += 1.0) {
        // Pixels just past the ends are clamped back, so the end elevations repeat there.
        const double x = std::min(m_xMax, std::max(m_xMin, xMap.invTransform(px)));
        const double level = m_line.elevationAt(x);
        // The veil's top never drops below levelMin, so it never crosses the base it closes down
        // to.
        veil.append(QPointF(px, yMap.transform(std::max(level, m_levelMin))));
        if (inside(x, level)) {
            run.append(QPointF(px, yMap.transform(level)));
        } else if (!run.isEmpty()) {
            m_runs.append(run);
            run.clear();
        }
    }
    if (!run.isEmpty())
        m_runs.append(run);
    if (veil.isEmpty())
        return;
    // Two closing points drop from the last and the first column to levelMin.
    veil.append(QPointF(veil.last().x(), base));
    veil.append(QPointF(veil.first().x(), base));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    // With kWeight 0.4 the alpha is lround(153.0) = 153: white at 60 percent over a colour keeps
    // 40 percent of it, the share faded() keeps.
    painter->setBrush(QColor(255, 255, 255, static_cast<int>(std::lround(255.0 * (1.0 - DepthOfInvestigationLine::kWeight)))));
    painter->drawPolygon(veil);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    for (const QPolygonF &r : qAsConst(m_runs)) {
        // A run one column wide is drawn as a dot.
        if (r.size() == 1)
            painter->drawPoint(r.first());
        else
            painter->drawPolyline(r);
    }
    painter->restore();
}
