/*
 * Classifies positive values into quantile or linear classes, summarises how far edited decay
 * curves moved from their raw ones, derives a line's first, last and typical station spacing,
 * transposes matrices, tests whether a point lies in or on a polygon, and picks decade-aligned
 * ranges for log axes. No method reads or writes object state: each works on its by-value
 * arguments and returns a new result. Both class methods classify only values above kPositiveFloor
 * and pass every other value through unchanged.
 */
#include "model/Data_Calc.h"

#include "model/AxisRange.h"

#include <QLineF>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

const double kPositiveFloor = 1e-18;

// Truncates toward zero and clamps to the int range; a non-finite input gives 0. E.g. 2.9 gives 2,
// -2.9 gives -2, and 1e12 gives INT_MAX.
int truncToInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(v);
    if (t >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

} // namespace

// Replaces each usable value by the mean of its ninth of the sorted usable values. Bins are k = n
// / 9 wide and counted from the bottom, so the n - 9k largest values enter no mean. A value is
// placed by comparing it with the bins' first entries s[b*k], so equal values at a boundary all go
// to the upper bin. E.g. 20 values give k = 2: the bins are s[0..1] up to s[16..17], and s[17],
// s[18] and s[19] keep their own values.
QList<DataType_ResultData> Data_Calc::quantileClasses(QList<DataType_ResultData> data)
{
    QList<DataType_ResultData> result = data;

    QVector<double> s;
    for (const DataType_ResultData& r : data) {
        for (double v : r.value) {
            if (v > kPositiveFloor)
                s.append(v);
        }
    }
    std::sort(s.begin(), s.end());
    const int k = s.size() / 9;
    // Fewer than nine usable values make no classes.
    if (k == 0)
        return result;

    double mean[9];
    for (int b = 0; b < 9; ++b) {
        double sum = 0.0;
        for (int i = b * k; i < (b + 1) * k; ++i)
            sum += s[i];
        mean[b] = sum / k;
    }

    for (DataType_ResultData& r : result) {
        for (double& v : r.value) {
            if (!(v > kPositiveFloor))
                continue;
            if (v < s[k]) {
                v = mean[0];
                continue;
            }
            bool done = false;
            for (int b = 1; b <= 7 && !done; ++b) {
                if (s[b * k] <= v && v < s[(b + 1) * k]) {
                    v = mean[b];
                    done = true;
                }
            }
            if (done)
                continue;
            // The last class stops one position short; the largest values
            // keep their own.
            if (s[8 * k] <= v && v < s[9 * k - 1])
                v = mean[8];
        }
    }
    return result;
}

// Seven classes around the mean c of the usable values: three of width a = (c - lo) / 3.5 upward
// from lo, three of width d = (hi - c) / 3.5 downward from hi, and c for whatever lies between.
// E.g. lo 1, hi 15 and c 4.5 give a = 1 and d = 3, so 2.3 becomes 2.5, 14 becomes 13.5 and 5
// becomes 4.5.
QList<DataType_ResultData> Data_Calc::linearClasses(QList<DataType_ResultData> data)
{
    QList<DataType_ResultData> result = data;

    double sum = 0.0;
    int count = 0;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const DataType_ResultData& r : data) {
        for (double v : r.value) {
            if (v > kPositiveFloor) {
                sum += v;
                ++count;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    if (count == 0)
        return result;

    const double c = sum / count;
    const double a = (c - lo) / 3.5;
    const double d = (hi - c) / 3.5;

    for (DataType_ResultData& r : result) {
        for (double& v : r.value) {
            // lo is above kPositiveFloor, so every value that was not counted is kept here as
            // well.
            if (std::isnan(v) || v < lo)
                continue; // NaN is not a value to classify
            if (v < lo + a)
                v = lo + 0.5 * a;
            else if (v < lo + 2 * a)
                v = lo + 1.5 * a;
            else if (v < lo + 3.0 * a)
                v = lo + 2.5 * a;
            else if (hi - d < v && v <= hi)
                v = hi - 0.5 * d;
            else if (hi - 2 * d < v && v <= hi - d)
                v = hi - 1.5 * d;
            else if (hi - 3.0 * d < v && v <= hi - 2 * d)
                v = hi - 2.5 * d;
            else
                v = c;
        }
    }
    return result;
}

// Gives one entry per point number; station i pairs current[i] with raw[i] over their common
// gates. editedPercent is the share of gates that are not fuzzily equal. meanChangePercent is the
// mean of |log10 a - log10 b| / |log10 b| over the gates with a finite ratio. E.g. raw 100 and
// current 1000 give (3 - 2) / 2 = 50%. Without gates or finite ratios these fields are not set
// here.
QVector<EditInfo> Data_Calc::editStatistics(QVector<QVector<double>> current,
                                            QVector<QVector<double>> raw,
                                            QVector<double> pointNumbers)
{
    QVector<EditInfo> out;
    out.reserve(pointNumbers.size());
    for (int i = 0; i < pointNumbers.size(); ++i) {
        EditInfo info;
        info.pointNumber = pointNumbers.at(i);
        // A station without both curves counts as unedited.
        if (i < current.size() && i < raw.size()) {
            const QVector<double>& cur = current.at(i);
            const QVector<double>& ref = raw.at(i);
            const int gates = std::min(cur.size(), ref.size());
            int changed = 0;
            double ratioSum = 0.0;
            int ratioCount = 0;
            for (int j = 0; j < gates; ++j) {
                const double a = cur.at(j);
                const double b = ref.at(j);
                if (qFuzzyCompare(a, b))
                    continue;
                ++changed;
                const double ratio = std::fabs((std::log10(a) - std::log10(b)) / std::log10(b));
                // Non-positive values or a raw value of 1 have no finite ratio.
                if (std::isfinite(ratio)) {
                    ratioSum += ratio;
                    ++ratioCount;
                }
            }
            if (gates > 0)
                info.editedPercent = static_cast<double>(changed) / gates * 100.0;
            if (ratioCount > 0)
                info.meanChangePercent = ratioSum / ratioCount * 100.0;
        }
        out.append(info);
    }
    return out;
}

// Spacing is the most frequent difference between sorted neighbours, truncated to int. std::map
// iterates keys in ascending order and only a strictly larger count wins, so ties go to the
// smaller difference: 0, 5, 10, 20, 30 gives 5. Duplicate stations add differences of 0, and a
// single station gives spacing 0.
LineInfo Data_Calc::reportValueMap(QVector<double> stations)
{
    LineInfo info;
    QVector<double> s;
    s.reserve(stations.size());
    // A station number that is not finite has no place on the line; two
    // infinities would also make a NaN difference, which cannot be a map key.
    for (double v : stations) {
        if (std::isfinite(v))
            s.append(v);
    }
    if (s.isEmpty())
        return info;

    std::sort(s.begin(), s.end());
    info.firstStation = s.first();
    info.lastStation = s.last();
    info.stationCount = s.size();

    std::map<double, int> counts;
    for (int i = 0; i + 1 < s.size(); ++i)
        ++counts[s[i + 1] - s[i]];

    double spacing = 0.0;
    int best = 0;
    for (const auto& kv : counts) {
        if (kv.second > best) {
            best = kv.second;
            spacing = kv.first;
        }
    }
    info.stationSpacing = truncToInt(spacing);
    return info;
}

// The width is the shortest row's, so longer rows lose their tail: rows of 3 and 2 entries give a
// 2 x 2 result.
QVector<QVector<double>> Data_Calc::transpose(QVector<QVector<double>> m)
{
    QVector<QVector<double>> t;
    if (m.isEmpty())
        return t;
    int width = m.at(0).size();
    for (const QVector<double>& row : m)
        width = std::min(width, row.size());

    t.resize(width);
    for (int j = 0; j < width; ++j) {
        t[j].resize(m.size());
        for (int i = 0; i < m.size(); ++i)
            t[j][i] = m.at(i).at(j);
    }
    return t;
}

// Returns true if the odd-even fill rule puts the point inside, or if it lies on an edge,
// including the closing edge from the last vertex to the first. On an edge means its distance to
// the edge's line is at most 1e-12 and its distances to both ends add up, fuzzily, to the edge's
// length, which holds only between the ends.
bool Data_Calc::pointInArea(QPolygonF polygon, QPointF point)
{
    const int n = polygon.size();
    if (n == 0)
        return false;
    if (polygon.containsPoint(point, Qt::OddEvenFill))
        return true;

    const double px = point.x();
    const double py = point.y();
    for (int i = 0; i < n; ++i) {
        const QPointF p1 = polygon.at(i);
        const QPointF p2 = polygon.at((i + 1) % n);
        const double x1 = p1.x(), y1 = p1.y();
        const double x2 = p2.x(), y2 = p2.y();
        // A degenerate edge gives 0/0 and never matches.
        const double dist = std::fabs(py * (x1 - x2) + px * (y2 - y1) + (y1 * x2 - x1 * y2))
            / std::sqrt((x1 - x2) * (x1 - x2) + (y2 - y1) * (y2 - y1));
        if (dist <= 1e-12) {
            const double viaPoint = QLineF(point, p1).length() + QLineF(point, p2).length();
            if (qFuzzyCompare(viaPoint, QLineF(p1, p2).length()))
                return true;
        }
    }
    return false;
}

// Widens the span of the positive normal values to whole decades: low = 10^floor(log10 min), at
// least 1e-307, and high = 10^ceil(log10 max), at least one decade above low. E.g. 0.3 to 250
// gives 0.1 to 1000, and values all equal to 100 give 100 to 1000.
QPair<double, double> Data_Calc::decadeRange(const QVector<double>& values, double fallbackLow, double fallbackHigh)
{
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    for (double v : values) {
        // A subnormal is no measurement, and nothing a log axis can end on.
        if (std::isnormal(v) && v > 0.0) {
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
    }
    if (!(largest > 0.0))
        return AxisRange::logarithmic(fallbackLow, fallbackHigh);
    // A value a rounding error off a power of ten stays on its decade.
    const double slack = 1e-9;
    const double low = std::max(std::floor(std::log10(smallest) + slack), -307.0);
    double high = std::ceil(std::log10(largest) - slack);
    if (high <= low)
        high = low + 1.0;
    // No power of ten above 1e308 is a double: there the axis ends at the
    // largest one.
    return qMakePair(std::pow(10.0, low), high > 308.0 ? AxisRange::kLogHighest : std::pow(10.0, high));
}
