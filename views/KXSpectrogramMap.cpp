#include "views/KXSpectrogramMap.h"

#include "model/ExportFiles.h"
#include "views/QLinearColorMap.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFuture>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Tick step and first tick for an axis of the given range, by the table.
void tableStep(double range, double min, double *step, double *first)
{
    struct Band { double limit; bool inclusive; double step; double round; };
    static const Band bands[] = {
        {20.0, false, 2.0, 2.0},       {50.0, false, 5.0, 5.0},
        {100.0, false, 10.0, 10.0},    {200.0, false, 20.0, 20.0},
        {500.0, false, 50.0, 50.0},    {1000.0, true, 100.0, 100.0},
        {2000.0, true, 200.0, 200.0},  {5000.0, true, 500.0, 500.0},
        {10000.0, true, 1000.0, 1000.0}, {50000.0, true, 2000.0, 2000.0},
    };
    if (range < 10.0) {
        *step = 1.0;
        *first = std::trunc(min);
        return;
    }
    for (const Band &b : bands) {
        if (range < b.limit || (b.inclusive && range == b.limit)) {
            *step = b.step;
            *first = std::ceil(min / b.round) * b.round;
            return;
        }
    }
    *step = 50000.0;
    *first = std::ceil(min / 5000.0) * 5000.0;
}

} // namespace

KXSpectrogramMap::AxisTicks KXSpectrogramMap::axisTicks(double min, double max)
{
    AxisTicks ticks;
    const double range = max - min;
    if (!(range > 0.0) || !std::isfinite(range))
        return ticks;
    double step = 0.0, first = 0.0;
    tableStep(range, min, &step, &first);
    // Beyond a few dozen ticks (a station numbered far from the rest) the
    // step grows to 1, 2 or 5 times a power of ten that keeps them few.
    if (range / step > kMostTicks) {
        const double least = range / kMostTicks;
        const double decade = std::pow(10.0, std::floor(std::log10(least)));
        step = 10.0 * decade;
        for (double factor : {1.0, 2.0, 5.0}) {
            if (factor * decade >= least) {
                step = factor * decade;
                break;
            }
        }
        first = std::ceil(min / step) * step;
    }
    ticks.step = step;
    // Counted, not stepped: far from zero a step may be below the
    // resolution of the numbers it is added to. Near the largest double
    // neither the slack nor a tick past the end may be added to an end:
    // the sum would be infinite.
    const double slack = 1e-9 * range;
    const double count = std::floor((max - first) / step + slack / step);
    for (int i = 0; i <= count && i <= kMostTicks + 1; ++i) {
        const double at = first + i * step;
        if (!std::isfinite(at) || at - max > slack)
            break;
        if (at >= min - slack)
            ticks.major.append(at);
        const double minor = at + step / 2.0;
        if (std::isfinite(minor) && minor >= min && minor <= max)
            ticks.minor.append(minor);
    }
    return ticks;
}

KXSpectrogramMap::KXSpectrogramMap(QWidget *parent)
    : QFrame(parent)
{
}

KXSpectrogramMap::~KXSpectrogramMap() = default;

QRect KXSpectrogramMap::mapRect() const
{
    return QRect(m_left + 50, m_top + 5, m_mapWidth, m_mapHeight);
}

double KXSpectrogramMap::valueAt(double x, double depth) const
{
    return m_interp.valueAt(x, depth);
}

void KXSpectrogramMap::setData(const QList<DataType_ResultData> &results,
                               const QVector<TopoData> &topography, QLinearColorMap *colours,
                               double value)
{
    m_colours = colours;
    m_value = value;
    prepareData(results, topography);
    m_dataReady = true;
    render();
    update();
}

void KXSpectrogramMap::setColorMap(QMap<float, QColor> ramp)
{
    if (m_colours)
        m_colours->setColorStops(ramp);
    if (m_dataReady) {
        render();
        update();
    }
}

void KXSpectrogramMap::setDepthOfInvestigation(const QVector<TopoData> &line)
{
    m_doi = DepthOfInvestigationLine(line);
}

void KXSpectrogramMap::clear()
{
    m_dataReady = false;
    m_colours = nullptr;
    m_doi = DepthOfInvestigationLine();
    m_doiRuns.clear();
    m_doiLegend = QRect();
    prepareData({}, {});
    m_image = QImage();
    update();
}

void KXSpectrogramMap::prepareData(const QList<DataType_ResultData> &results,
                                   const QVector<TopoData> &topography)
{
    m_interp.setColumns(results);   // drops malformed columns and their twins
    // The section's own extent, as the plots show it: its columns end at
    // each station's ground less the inversion depth.
    const SectionInterpolator::Extent &e = m_interp.extent();
    m_xMin = e.xMin;
    m_xMax = e.xMax;
    m_depthMin = e.levelMin;
    m_depthMax = e.levelMax;
    m_valueMin = e.valueMin;
    m_valueMax = e.valueMax;
    m_span = m_interp.columns().isEmpty() ? SectionColourSpan() : SectionColourSpan(m_valueMin, m_valueMax);
    // The floor (no-value level + 1) is then the smallest value itself.
    m_interp.setNoValueLevel(m_valueMin - 1.0);
    m_interp.setTopography(topography);
}

void KXSpectrogramMap::computeLayout()
{
    const int W = width();
    const int H = height();
    // A section without extent still gets a square frame instead of a
    // division by zero. One beyond a float (a station numbered far from
    // the rest) is as wide as a float holds, and sizes beyond any widget
    // are cut before they become pixels.
    auto extent = [](double range) {
        if (!(range > 0.0) || !std::isfinite(range))
            return 1.0f;
        return static_cast<float>(std::min(range, static_cast<double>(std::numeric_limits<float>::max())));
    };
    auto pixels = [](float size) { return static_cast<int>(std::max(-1e8f, std::min(size, 1e8f))); };
    const float xRange = extent(m_xMax - m_xMin);
    const float yRange = extent(m_depthMax - m_depthMin);

    m_scale = std::min(static_cast<float>(W / 180), H / (150.0f * yRange / xRange + 18.0f));

    m_top = m_bottom = static_cast<int>(6.0 * m_scale);
    m_mapHeight = H - 35 - m_top - m_bottom;
    m_mapWidth = pixels(xRange / yRange * m_mapHeight);

    m_left = m_right = (W - 165 - m_mapWidth) / 2;
    if (m_left + m_right + m_mapWidth + 165 != W)
        m_mapWidth = W - 165 - m_left - m_right;

    if (m_left < 0) {
        m_left = m_right = static_cast<int>(12.0 * m_scale);
        if (m_left >= 50) {
            m_left = 15;
            m_right = 0;
        }
        m_mapWidth = W - 165 - m_left - m_right;
        m_mapHeight = pixels(yRange / xRange * m_mapWidth);
        m_top = m_bottom = (H - 35 - m_mapHeight) / 2;
        if (m_top + m_bottom + m_mapHeight + 35 != H)
            m_mapHeight = H - 35 - m_top - m_bottom;
    }
}

void KXSpectrogramMap::render()
{
    ++m_renders;
    computeLayout();
    m_doiRuns.clear();
    m_doiLegend = QRect();
    m_image = QImage(size(), QImage::Format_RGB32);
    if (m_image.isNull())
        return;

    const QRect r = m_image.rect();
    if (r.top() + m_top > r.bottom() - m_bottom) {
        m_top = 5;
        m_bottom = height() - m_mapHeight - 5;
    }
    if (r.left() + m_left > r.right() - m_right) {
        m_left = 15;
        m_right = width() - m_mapWidth - 15;
    }

    {
        QPainter painter(&m_image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(m_image.rect(), Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        drawAxes(painter);
        drawColorBar(painter);
    }

    if (m_mapWidth <= 0 || m_mapHeight <= 0)
        return;

    int n = m_stripCount;
    if (n <= 0) {
        n = QThread::idealThreadCount();
        if (n <= 0)
            n = QThread::idealThreadCount();
        if (n <= 0)
            n = 1;
    }
    const int stripHeight = m_mapHeight / n;
    const int x0 = m_left + 50;
    const int y0 = m_top + 5;
    const int mapBottom = y0 + m_mapHeight;   // one past the last row

    // Detach once here: the strips then write disjoint scan lines of one
    // buffer without touching the image's shared state.
    m_image.bits();
    QImage *image = &m_image;
    const double xMax = m_xMax, xMin = m_xMin, dMax = m_depthMax, dMin = m_depthMin;
    const double vMax = m_valueMax, vMin = m_valueMin;

    // The line's elevation under each column, once, for every strip.
    m_doiColumns.fill(std::numeric_limits<double>::quiet_NaN(), m_image.width());
    if (!m_doi.isEmpty()) {
        const double left0 = m_left + 50;
        for (int c = std::max(0, x0); c < std::min(m_image.width(), x0 + m_mapWidth); ++c)
            m_doiColumns[c] = m_doi.elevationAt(xMin + (xMax - xMin) * (c - left0) / m_mapWidth);
    }

    QVector<QFuture<void> > futures;
    for (int i = 0; i < n - 1; ++i) {
        const QRect strip(x0, y0 + i * stripHeight, m_mapWidth, stripHeight);
        futures.append(QtConcurrent::run([=]() {
            renderStrip(xMax, xMin, dMax, dMin, vMax, vMin, strip, image);
        }));
    }
    const int lastTop = y0 + (n - 1) * stripHeight;
    renderStrip(xMax, xMin, dMax, dMin, vMax, vMin,
                QRect(x0, lastTop, m_mapWidth, mapBottom - lastTop), image);
    for (QFuture<void> &f : futures)
        f.waitForFinished();
    drawDepthOfInvestigation();
}

void KXSpectrogramMap::renderStrip(double xMax, double xMin, double depthMax, double depthMin,
                                   double valueMax, double valueMin, const QRect &strip,
                                   QImage *image) const
{
    const SectionColourSpan span(valueMin, valueMax);
    if (!span.isColoured() || !m_colours || strip.height() <= 0 || strip.width() <= 0)
        return;

    const QRect ir = image->rect();
    const double top0 = ir.top() + m_top + 5;
    const double bottom0 = ir.bottom() - 30 - m_bottom;
    const double left0 = ir.left() + m_left + 50;
    const double rowSpan = bottom0 - top0;

    const int bpl = image->bytesPerLine();
    uchar *bits = const_cast<uchar *>(image->constBits());
    const int rowFrom = std::max(strip.top(), ir.top());
    const int rowTo = std::min(strip.bottom(), ir.bottom());
    const int colFrom = std::max(strip.left(), ir.left());
    const int colTo = std::min(strip.right(), ir.right());
    for (int r = rowFrom; r <= rowTo; ++r) {
        const double depth = rowSpan != 0.0
            ? depthMax - (depthMax - depthMin) * (r - top0) / rowSpan
            : depthMax;
        QRgb *line = reinterpret_cast<QRgb *>(bits + static_cast<qsizetype>(r) * bpl);
        for (int c = colFrom; c <= colTo; ++c) {
            const double x = xMin + (xMax - xMin) * (c - left0) / m_mapWidth;
            const double raw = m_interp.valueAt(x, depth);
            if (std::isnan(raw)) {
                line[c] = 0;
                continue;
            }
            // Above the ground, or where no column reaches: nothing known.
            if (raw == SectionInterpolator::kAboveGround || !m_interp.hasValue(raw)) {
                line[c] = qRgba(255, 255, 255, 255);
                continue;
            }
            // The columns' curves keep within the data; a value rounded
            // past an end takes that end's colour.
            line[c] = span.colour(*m_colours, raw);
            // Below the depth of investigation the data say little.
            if (depth < m_doiColumns[c])
                line[c] = DepthOfInvestigationLine::faded(line[c]);
        }
    }
}

void KXSpectrogramMap::drawAxes(QPainter &painter)
{
    if (m_mapWidth <= 0 || m_mapHeight <= 0)
        return;
    painter.save();
    painter.setFont(QFont("Arial", 12));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    const QRect map = mapRect();
    painter.drawRect(map.adjusted(-1, -1, 0, 0));

    const QFontMetrics fm(painter.font());

    // Depth axis, ticks pointing left.
    const double dRange = m_depthMax - m_depthMin;
    const AxisTicks depthTicks = axisTicks(m_depthMin, m_depthMax);
    if (!depthTicks.major.isEmpty() || !depthTicks.minor.isEmpty()) {
        const double top0 = m_top + 5;
        const double bottom0 = height() - 1 - 30 - m_bottom;
        auto rowOf = [&](double d) {
            return static_cast<int>(std::lround(top0 + (m_depthMax - d) / dRange * (bottom0 - top0)));
        };
        const int tickRight = map.left() - 1;
        QRect previous;
        for (double d : depthTicks.major) {
            const int y = rowOf(d);
            painter.drawLine(tickRight - m_majorTick, y, tickRight, y);
            const QRect box(tickRight - m_majorTick - m_tickGap - 50, y - 8, 50, 16);
            if (previous.isNull() || !box.intersects(previous)) {
                painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(d, 'g', 6));
                previous = box;
            }
        }
        for (double d : depthTicks.minor) {
            const int y = rowOf(d);
            painter.drawLine(tickRight - m_minorTick, y, tickRight, y);
        }
    }

    // Position axis, ticks pointing down.
    const double xRange = m_xMax - m_xMin;
    const AxisTicks xTicks = axisTicks(m_xMin, m_xMax);
    if (!xTicks.major.isEmpty() || !xTicks.minor.isEmpty()) {
        auto colOf = [&](double x) {
            return static_cast<int>(std::lround(map.left() + (x - m_xMin) / xRange * m_mapWidth));
        };
        const int tickTop = map.bottom() + 1;
        QRect previous;
        for (double x : xTicks.major) {
            const int c = colOf(x);
            painter.drawLine(c, tickTop, c, tickTop + m_majorTick);
            const QString text = QString::number(x, 'g', 6);
            const int w = fm.horizontalAdvance(text) + 2;
            const QRect box(c - w / 2, tickTop + m_majorTick + m_tickGap, w, fm.height());
            // Long labels side by side need a space between them to be read
            // apart ("1e+299 2e+299", not "1e+2992e+299").
            const int space = fm.horizontalAdvance(QLatin1Char(' '));
            if (previous.isNull() || !box.intersects(previous.adjusted(0, 0, space, 0))) {
                painter.drawText(box, Qt::AlignCenter, text);
                previous = box;
            }
        }
        for (double x : xTicks.minor) {
            const int c = colOf(x);
            painter.drawLine(c, tickTop, c, tickTop + m_minorTick);
        }
    }
    painter.restore();
}

bool KXSpectrogramMap::uniformValues() const
{
    return m_span.isUniform();
}

QVector<KXSpectrogramMap::LegendBand> KXSpectrogramMap::colorBarBands() const
{
    QVector<LegendBand> bands;
    if (!m_colours || m_mapHeight <= 0)
        return bands;
    const QVector<double> stops = m_colours->colorStops();
    const QVector<QRgb> colours = m_colours->stopColors();
    if (stops.isEmpty() || colours.size() != stops.size())
        return bands;

    const QFontMetrics fm(QFont("Arial", 12));
    const int left = m_left + 50 + m_mapWidth + static_cast<int>(0.05 * m_mapHeight);
    const int barWidth = std::max(static_cast<int>(0.06 * m_mapHeight), fm.height() / 2);
    auto labelBoxOf = [&fm](const QRect &rect, const QString &text) {
        return QRect(rect.right() + 10, rect.center().y() - fm.height() / 2,
                     fm.horizontalAdvance(text) + 2, fm.height());
    };

    if (m_span.isUniform()) {
        LegendBand b;
        const int band = std::max(static_cast<int>(0.05 * m_mapHeight), fm.height());
        const int base = std::min(std::max(static_cast<int>(m_top + 5 + 0.8 * m_mapHeight), band + 2), height() - 2);
        b.rect = QRect(left, base - band, barWidth, band);
        b.colour = m_span.colour(*m_colours, m_span.uniformValue());
        b.text = QString::number(m_span.uniformValue(), 'g', 6);
        b.labelled = true;
        b.labelBox = labelBoxOf(b.rect, b.text);
        bands.append(b);
        return bands;
    }

    const int every = std::max(1, stops.size() / 10);

    // Every s-th stop, and always the last one: the colour of the largest
    // values must have its band and label too. A range typed below the
    // largest value ends the ramp early, the rest in its last colour: the
    // stop at the typed bound is shown too.
    int typedTop = stops.size() - 1;
    while (typedTop > 0 && colours[typedTop - 1] == colours.last())
        --typedTop;
    QVector<int> shown;
    for (int i = 0; i < stops.size(); i += every)
        shown.append(i);
    if (!shown.contains(typedTop))
        shown.append(typedTop);
    if (!shown.contains(stops.size() - 1))
        shown.append(stops.size() - 1);
    std::sort(shown.begin(), shown.end());

    // Bands a twentieth of the map high, but the bar at least five labels
    // high (one per band when there are fewer) while the widget has room: a
    // low map (a long flat section) with a ramp of a few stops would
    // otherwise give a bar of slivers with one label.
    const int n = shown.size();
    const int room = std::max(n, height() - 4);
    const int lowestBar = fm.height() * std::min(n, 5);
    int band = std::max(static_cast<int>(0.05 * m_mapHeight), (lowestBar + n - 1) / n);
    band = std::max(1, std::min(band, room / n));
    const int total = band * n;
    int base = static_cast<int>(m_top + 5 + 0.2 * m_mapHeight) + static_cast<int>(0.6 * m_mapHeight);
    base = std::max(base, total + 2);
    base = std::min(base, height() - 2);

    const double range = m_valueMax - m_valueMin;
    QVector<double> values;
    for (int i : shown)
        values.append(m_valueMin + range * stops[i]);
    // As many decimals as tell the bands apart: whole numbers over a wide
    // range, decimals where the stops lie closer than one.
    int decimals = 0;
    for (; decimals < 10; ++decimals) {
        bool apart = true;
        for (int j = 1; j < values.size() && apart; ++j)
            apart = QString::number(values[j], 'f', decimals) != QString::number(values[j - 1], 'f', decimals);
        if (apart)
            break;
    }

    for (int j = 0; j < shown.size(); ++j) {
        const int i = shown[j];
        LegendBand b;
        b.rect = QRect(left, base - (j + 1) * band, barWidth, band);
        b.colour = colours[i];
        const double value = values[j];
        // The ends name the values they stand for: a truncated smallest
        // value would read 0 for a conductor of 0.8.
        if (j == 0 || j == shown.size() - 1) {
            const double magnitude = value != 0.0 ? std::floor(std::log10(std::fabs(value))) + 1.0 : 1.0;
            const int digits = std::max(3, std::min(15, static_cast<int>(magnitude) + decimals));
            b.text = QString::number(value, 'g', digits);
        } else {
            b.text = QString::number(value, 'f', decimals);
        }
        b.labelBox = labelBoxOf(b.rect, b.text);
        bands.append(b);
    }

    // The ends and the typed bound first, then the others where they fit.
    QVector<QRect> taken;
    auto fits = [&taken](const QRect &box) {
        for (const QRect &t : qAsConst(taken))
            if (box.intersects(t))
                return false;
        return true;
    };
    const int last = bands.size() - 1;
    bands[last].labelled = true;
    taken.append(bands[last].labelBox);
    const int typedBand = shown.indexOf(typedTop);
    if (typedBand > 0 && typedBand < last) {
        LegendBand &b = bands[typedBand];
        // Just under the top label when its own place is taken.
        if (!fits(b.labelBox))
            b.labelBox.moveTop(bands[last].labelBox.bottom() + 1);
        b.labelled = true;
        taken.append(b.labelBox);
    }
    if (last > 0 && fits(bands[0].labelBox)) {
        bands[0].labelled = true;
        taken.append(bands[0].labelBox);
    }
    for (int j = last - 1; j > 0; --j) {
        if (bands[j].labelled || !fits(bands[j].labelBox))
            continue;
        bands[j].labelled = true;
        taken.append(bands[j].labelBox);
    }
    return bands;
}

void KXSpectrogramMap::drawColorBar(QPainter &painter)
{
    const QVector<LegendBand> bands = colorBarBands();
    if (bands.isEmpty())
        return;
    painter.save();
    painter.setFont(QFont("Arial", 12));
    for (const LegendBand &b : bands) {
        const QColor c = QColor::fromRgb(b.colour);
        painter.setPen(QPen(c, 1));
        painter.setBrush(c);
        painter.drawRect(b.rect);
        if (b.labelled) {
            painter.setPen(Qt::black);
            painter.drawText(b.labelBox, Qt::AlignLeft | Qt::AlignVCenter, b.text);
        }
    }
    painter.restore();
}

void KXSpectrogramMap::drawDepthOfInvestigation()
{
    if (m_doi.isEmpty() || m_mapWidth <= 0 || m_mapHeight <= 0 || !m_span.isColoured())
        return;
    const QRect map = mapRect();
    const double top0 = m_top + 5;
    const double bottom0 = m_image.height() - 1 - 30 - m_bottom;
    const double dRange = m_depthMax - m_depthMin;
    // Drawn where the line lies within the section: where the inversion
    // depth ends the section above it, nothing changes.
    QPolygonF run;
    for (int c = map.left(); c <= map.right() && c < m_doiColumns.size(); ++c) {
        const double level = m_doiColumns[c];
        const double x = m_xMin + (m_xMax - m_xMin) * (c - map.left()) / m_mapWidth;
        const double v = std::isfinite(level) ? m_interp.valueAt(x, level) : qQNaN();
        const bool inside = std::isfinite(v) && v != SectionInterpolator::kAboveGround && m_interp.hasValue(v)
                            && dRange > 0.0;
        if (inside) {
            run.append(QPointF(c, top0 + (m_depthMax - level) / dRange * (bottom0 - top0)));
        } else if (!run.isEmpty()) {
            m_doiRuns.append(run);
            run.clear();
        }
    }
    if (!run.isEmpty())
        m_doiRuns.append(run);
    if (m_doiRuns.isEmpty())
        return;

    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(map);
    const QPen linePen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(linePen);
    for (const QPolygonF &r : qAsConst(m_doiRuns)) {
        if (r.size() == 1)
            painter.drawPoint(r.first());
        else
            painter.drawPolyline(r);
    }
    painter.setClipping(false);

    // The legend under the colour bar, or above it where the widget ends
    // first; a size smaller than the bar's labels, its texts wrapping
    // within the room right of the map.
    painter.setFont(QFont("Arial", 10));
    const QFontMetrics fm(painter.font());
    const int sample = 18;
    const int gap = 4;
    const int row = fm.height() + 4;
    const QVector<LegendBand> bands = colorBarBands();
    int barLeft = map.right() + 1 + static_cast<int>(0.05 * m_mapHeight);
    int barTop = map.top();
    int barBottom = map.top();
    for (int i = 0; i < bands.size(); ++i) {
        const QRect b = bands[i].rect;
        barLeft = i == 0 ? b.left() : std::min(barLeft, b.left());
        barTop = i == 0 ? b.top() : std::min(barTop, b.top());
        barBottom = i == 0 ? b.bottom() : std::max(barBottom, b.bottom());
    }
    // The first line of each entry beside its sample, further lines from
    // the sample's left, wrapping within the room right of the map.
    const int textLeft = barLeft + sample + gap;
    const int room = std::max(fm.horizontalAdvance(QChar(0x6DF1)) * 4, m_image.width() - 2 - barLeft);
    const QStringList fadeLines = DepthOfInvestigationLine::fadeTextInLines().split(QLatin1Char('\n'));
    const QString rest = fadeLines.mid(1).join(QLatin1Char('\n'));
    const QRect restBox = rest.isEmpty() ? QRect()
                                         : fm.boundingRect(QRect(0, 0, room, 10 * row), Qt::TextWordWrap, rest);
    const int height = 2 * row + (rest.isEmpty() ? 0 : restBox.height() + 2);
    int y = barBottom + fm.height() / 2;
    if (y + height > m_image.height() - 2)
        y = std::max(2, barTop - fm.height() / 2 - height);
    m_doiLegend = QRect(barLeft, y, room, height);

    const int middle = y + row / 2;
    painter.drawLine(QPointF(barLeft, middle), QPointF(barLeft + sample, middle));
    painter.setPen(Qt::black);
    painter.drawText(QRect(textLeft, y, room - sample - gap, row), Qt::AlignLeft | Qt::AlignVCenter,
                     DepthOfInvestigationLine::lineText());
    // The swatch: the ramp as it looks below the line.
    const QRect swatch(barLeft, y + row + 3, sample, row - 6);
    QVector<QRgb> colours;
    if (m_colours) {
        const QVector<QRgb> stops = m_colours->stopColors();
        for (QRgb c : stops) {
            if ((c | 0xff000000u) != qRgb(255, 255, 255))
                colours.append(c);
        }
    }
    if (colours.isEmpty())
        colours.append(qRgb(128, 128, 128));
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int k = 0; k < swatch.width(); ++k) {
        const QRgb c = colours[k * colours.size() / swatch.width()];
        painter.setPen(QColor::fromRgb(DepthOfInvestigationLine::faded(c)));
        painter.drawLine(swatch.left() + k, swatch.top(), swatch.left() + k, swatch.bottom());
    }
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.drawText(QRect(textLeft, y + row, room - sample - gap, row), Qt::AlignLeft | Qt::AlignVCenter,
                     fadeLines.first());
    if (!rest.isEmpty()) {
        painter.drawText(QRect(barLeft, y + 2 * row, room, restBox.height()), Qt::AlignLeft | Qt::TextWordWrap,
                         rest);
    }
}

void KXSpectrogramMap::paintEvent(QPaintEvent *event)
{
    if (!m_dataReady) {
        QFrame::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
    painter.end();
    saveContour();
}

void KXSpectrogramMap::saveContour()
{
    // Encoding the picture costs far more than a paint; the file is written
    // again only when it would change. The picture command writes it too,
    // and anyone may remove it, so it must still be the one written here.
    const QRect crop(m_left, m_top, width() - m_right - m_left, height() - m_bottom - m_top);
    const QString path = QDir::currentPath() + "/contour.png";
    const QFileInfo file(path);
    const bool fileUnchanged = m_saved.size >= 0 && path == m_saved.path && file.exists()
                               && file.size() == m_saved.size
                               && file.lastModified() == m_saved.modified;
    if (fileUnchanged && m_saved.render == m_renders && m_saved.crop == crop)
        return;
    const QImage visible = m_image.copy(crop);
    if (fileUnchanged && visible == m_saved.image) {
        m_saved.render = m_renders;
        m_saved.crop = crop;
        return;
    }
    m_saved = SavedContour();
    // Replaced whole, as a report may read it; a failure is tried again at
    // the next paint.
    if (!ExportFiles::writePicture(visible, path, "PNG"))
        return;
    ++m_contourWrites;
    const QFileInfo written(path);
    m_saved.path = path;
    m_saved.image = visible;
    m_saved.render = m_renders;
    m_saved.crop = crop;
    m_saved.size = written.size();
    m_saved.modified = written.lastModified();
}

void KXSpectrogramMap::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (m_dataReady)
        render();
}
