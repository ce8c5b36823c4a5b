/*
 * Builds an elevation profile from station points and answers interpolated elevations along it.
 * The constructor drops non-finite points, sorts by position and merges equal positions, so
 * elevationAt can binary search a strictly increasing list. faded() computes a colour below the
 * line per channel in integers; the three text functions return fixed legend strings.
 */
#include "views/DepthOfInvestigationLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

DepthOfInvestigationLine::DepthOfInvestigationLine(const QVector<TopoData> &points)
{
    for (const TopoData &p : points) {
        if (std::isfinite(p.position) && std::isfinite(p.elevation))
            m_points.append(p);
    }
    // stable_sort keeps equal positions in input order, so the merge below keeps the last one
    // given.
    std::stable_sort(m_points.begin(), m_points.end(),
                     [](const TopoData &a, const TopoData &b) { return a.position < b.position; });
    // A position given twice is one station: its last elevation stands.
    QVector<TopoData> merged;
    for (const TopoData &p : qAsConst(m_points)) {
        // Exact equality: 10.0 and 10.0000001 stay two stations.
        if (!merged.isEmpty() && merged.last().position == p.position)
            merged.last() = p;
        else
            merged.append(p);
    }
    m_points = merged;
}

double DepthOfInvestigationLine::elevationAt(double x) const
{
    if (m_points.isEmpty() || std::isnan(x))
        return std::numeric_limits<double>::quiet_NaN();
    // Beyond the ends the nearer end's elevation holds; a single station always lands here, so the
    // division below never sees two equal positions.
    if (x <= m_points.first().position)
        return m_points.first().elevation;
    if (x >= m_points.last().position)
        return m_points.last().elevation;
    // x lies strictly between the first and last positions here, so the first station right of x
    // is neither the first nor past the end; stations 0 at 100 and 10 at 120 with x 2.5 give w
    // 0.25 and 105.
    const auto after = std::upper_bound(m_points.cbegin(), m_points.cend(), x,
                                        [](double v, const TopoData &p) { return v < p.position; });
    const TopoData &b = *after;
    const TopoData &a = *(after - 1);
    const double w = (x - a.position) / (b.position - a.position);
    return a.elevation + w * (b.elevation - a.elevation);
}

QRgb DepthOfInvestigationLine::faded(QRgb colour)
{
    // In whole numbers: the map fades every pixel below the line.
    constexpr int kept = static_cast<int>(kWeight * 1000.0 + 0.5);
    // kept is 400; channel 0 becomes 255 - (255*400 + 500)/1000 = 255 - 102 = 153, channel 255
    // stays 255; alpha is not changed.
    auto fade = [](int c) { return 255 - ((255 - c) * kept + 500) / 1000; };
    return qRgba(fade(qRed(colour)), fade(qGreen(colour)), fade(qBlue(colour)), qAlpha(colour));
}

QString DepthOfInvestigationLine::lineText()
{
    return QStringLiteral("探测深度");
}

QString DepthOfInvestigationLine::fadeText()
{
    return QStringLiteral("颜色变淡：探测深度以下，数据约束弱");
}

QString DepthOfInvestigationLine::fadeTextInLines()
{
    return QStringLiteral("颜色变淡：\n数据约束弱");
}
