#include "iolib/Drumvelt.h"

#include <QFile>
#include <QRegExp>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

// The program embeds this class by value: its layout must stay exactly five
// QVector<double> and no vtable.
static_assert(sizeof(Drumvelt) == 5 * sizeof(QVector<double>),
              "Drumvelt must hold exactly five QVector<double>");
static_assert(alignof(Drumvelt) == alignof(QVector<double>), "Drumvelt alignment changed");
static_assert(!std::is_polymorphic<Drumvelt>::value, "Drumvelt must have no virtual functions");
static_assert(std::is_standard_layout<Drumvelt>::value, "Drumvelt must keep a standard layout");

namespace {

// Gate centres, 10^(k/n) rounded to 7 significant digits (6 for the
// 30-per-decade runs).
// 66 entries
const double kTimeScaleMixed[] = {
    10, 12.58925, 15.84893, 19.95262, 25.11886, 31.62278, 39.81072, 50.11872, 63.09573,
    82.54042, 90.85176, 100, 112.8838, 127.4275, 143.845, 162.3777, 183.2981, 206.9138,
    233.5721, 263.6651, 297.6351, 335.9818, 379.269, 428.1332, 483.293, 545.5595,
    615.8482, 695.1928, 784.76, 885.8668, 1000, 1165.914, 1359.356, 1584.893, 1847.85,
    2154.435, 2511.886, 2928.645, 3414.549, 3981.072, 4641.589, 5411.695, 6309.573,
    7356.423, 8576.959, 10000, 12589.25, 15848.93, 19952.62, 25118.86, 31622.78,
    39810.72, 50118.72, 63095.73, 79432.82, 100000, 125892.5, 158489.3, 199526.2,
    251188.6, 316227.8, 398107.2, 501187.2, 630957.3, 794328.2, 1000000,
};

// 117 entries
const double kTimeScaleQELVA18[] = {
    10, 12.58925, 15.84893, 19.95262, 25.11886, 31.62278, 39.81072, 50.11872, 63.09573,
    82.54042, 90.85176, 100, 112.8838, 127.4275, 143.845, 162.3777, 183.2981, 206.9138,
    233.5721, 263.6651, 297.6351, 335.9818, 379.269, 428.1332, 483.293, 545.5595,
    615.8482, 695.1928, 784.76, 885.8668, 1000, 1122.018, 1258.925, 1412.538, 1584.893,
    1778.279, 1995.262, 2238.721, 2511.886, 2818.383, 3162.278, 3548.134, 3981.072,
    4466.836, 5011.872, 5623.413, 6309.573, 7079.458, 7943.282, 8912.509, 10000,
    10797.8, 11659.1, 12589.3, 13593.6, 14678, 15848.9, 17113.3, 18478.5, 19952.6,
    21544.3, 23263.1, 25118.9, 27122.7, 29286.4, 31622.8, 34145.5, 36869.5, 39810.7,
    42986.6, 46415.9, 50118.7, 54117, 58434.1, 63095.7, 68129.2, 73564.2, 79432.8,
    85769.6, 92611.9, 100000, 107978, 116591, 125893, 135936, 146780, 158489, 171133,
    184785, 199526, 215443, 232631, 251189, 271227, 292864, 316228, 341455, 368695,
    398107, 429866, 464159, 501187, 541170, 584341, 630957, 681292, 735642, 794328,
    857696, 926119, 1000000, 1258925, 1584893, 1995262, 2511886, 3162278, 3981072,
};

// 51 entries
const double kTimeScale10[] = {
    10, 12.58925, 15.84893, 19.95262, 25.11886, 31.62278, 39.81072, 50.11872, 63.09573,
    79.43282, 100, 125.8925, 158.4893, 199.5262, 251.1886, 316.2278, 398.1072, 501.1872,
    630.9573, 794.3282, 1000, 1258.925, 1584.893, 1995.262, 2511.886, 3162.278,
    3981.072, 5011.872, 6309.573, 7943.282, 10000, 12589.25, 15848.93, 19952.62,
    25118.86, 31622.78, 39810.72, 50118.72, 63095.73, 79432.82, 100000, 125892.5,
    158489.3, 199526.2, 251188.6, 316227.8, 398107.2, 501187.2, 630957.3, 794328.2,
    1000000,
};

// 101 entries
const double kTimeScale20[] = {
    10, 11.22018, 12.58925, 14.12538, 15.84893, 17.78279, 19.95262, 22.38721, 25.11886,
    28.18383, 31.62278, 35.48134, 39.81072, 44.66836, 50.11872, 56.23413, 63.09573,
    70.79458, 79.43282, 89.12509, 100, 112.2018, 125.8925, 141.2538, 158.4893, 177.8279,
    199.5262, 223.8721, 251.1886, 281.8383, 316.2278, 354.8134, 398.1072, 446.6836,
    501.1872, 562.3413, 630.9573, 707.9458, 794.3282, 891.2509, 1000, 1122.018,
    1258.925, 1412.538, 1584.893, 1778.279, 1995.262, 2238.721, 2511.886, 2818.383,
    3162.278, 3548.134, 3981.072, 4466.836, 5011.872, 5623.413, 6309.573, 7079.458,
    7943.282, 8912.509, 10000, 11220.18, 12589.25, 14125.38, 15848.93, 17782.79,
    19952.62, 22387.21, 25118.86, 28183.83, 31622.78, 35481.34, 39810.72, 44668.36,
    50118.72, 56234.13, 63095.73, 70794.58, 79432.82, 89125.09, 100000, 112201.8,
    125892.5, 141253.8, 158489.3, 177827.9, 199526.2, 223872.1, 251188.6, 281838.3,
    316227.8, 354813.4, 398107.2, 446683.6, 501187.2, 562341.3, 630957.3, 707945.8,
    794328.2, 891250.9, 1000000,
};

// 151 entries
const double kTimeScale30[] = {
    10, 10.7978, 11.6591, 12.5893, 13.5936, 14.678, 15.8489, 17.1133, 18.4785, 19.9526,
    21.5443, 23.2631, 25.1189, 27.1227, 29.2864, 31.6228, 34.1455, 36.8695, 39.8107,
    42.9866, 46.4159, 50.1187, 54.117, 58.4341, 63.0957, 68.1292, 73.5642, 79.4328,
    85.7696, 92.6119, 100, 107.978, 116.591, 125.893, 135.936, 146.78, 158.489, 171.133,
    184.785, 199.526, 215.443, 232.631, 251.189, 271.227, 292.864, 316.228, 341.455,
    368.695, 398.107, 429.866, 464.159, 501.187, 541.17, 584.341, 630.957, 681.292,
    735.642, 794.328, 857.696, 926.119, 1000, 1079.78, 1165.91, 1258.93, 1359.36,
    1467.8, 1584.89, 1711.33, 1847.85, 1995.26, 2154.43, 2326.31, 2511.89, 2712.27,
    2928.64, 3162.28, 3414.55, 3686.95, 3981.07, 4298.66, 4641.59, 5011.87, 5411.7,
    5843.41, 6309.57, 6812.92, 7356.42, 7943.28, 8576.96, 9261.19, 10000, 10797.8,
    11659.1, 12589.3, 13593.6, 14678, 15848.9, 17113.3, 18478.5, 19952.6, 21544.3,
    23263.1, 25118.9, 27122.7, 29286.4, 31622.8, 34145.5, 36869.5, 39810.7, 42986.6,
    46415.9, 50118.7, 54117, 58434.1, 63095.7, 68129.2, 73564.2, 79432.8, 85769.6,
    92611.9, 100000, 107978, 116591, 125893, 135936, 146780, 158489, 171133, 184785,
    199526, 215443, 232631, 251189, 271227, 292864, 316228, 341455, 368695, 398107,
    429866, 464159, 501187, 541170, 584341, 630957, 681292, 735642, 794328, 857696,
    926119, 1000000,
};

template <std::size_t N>
void appendEntries(QVector<double> &table, const double (&entries)[N])
{
    table.reserve(int(N));
    for (double e : entries)
        table.append(e);
}

// The largest of the first count times, the first of equals winning. A NaN
// never becomes the maximum; NaN is returned only when no time is a number,
// and then no table entry is selected.
double largestTime(const QVector<double> &times, int count)
{
    double tmax = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < count; ++k) {
        const double t = times.at(k);
        if (std::isnan(tmax) || t > tmax)
            tmax = t;
    }
    return tmax;
}

enum class MiddleUpper { Inclusive, Exclusive };

// Midpoints between neighbouring gate centres: the gates' boundaries.
QVector<double> boundsOf(const QVector<double> &gates)
{
    QVector<double> bounds;
    bounds.reserve(gates.size() > 0 ? gates.size() - 1 : 0);
    for (int j = 0; j + 1 < gates.size(); ++j)
        bounds.append((gates.at(j + 1) + gates.at(j)) * 0.5);
    return bounds;
}

// The gate a sample at time t belongs to, found by binary search over the
// boundaries (a sample on a boundary lands in the later gate), and with
// inclusive upper bounds the gate before it too when t lies on the upper
// boundary of a middle gate (gate 0's upper bound is always exclusive).
// -1: none.
struct GateHit {
    int gate = -1;
    int before = -1;
};

GateHit gateOf(const QVector<double> &bounds, MiddleUpper middleUpper, double t)
{
    GateHit hit;
    if (!(t >= 10.0))   // also drops NaN
        return hit;
    hit.gate = int(std::upper_bound(bounds.cbegin(), bounds.cend(), t) - bounds.cbegin());
    if (middleUpper == MiddleUpper::Inclusive && hit.gate >= 2 && t == bounds.at(hit.gate - 1))
        hit.before = hit.gate - 1;
    return hit;
}

// Averages the first count samples into the gates. Every gate sums its
// samples in index order, so the means equal those of a per-gate scan bit
// for bit.
void averageIntoGates(const QVector<double> &gates, MiddleUpper middleUpper, int count,
                      QVector<double> *times, QVector<double> *values)
{
    const int n = gates.size();
    QVector<double> sums(n, 0.0);
    QVector<int> counts(n, 0);
    const QVector<double> bounds = boundsOf(gates);

    for (int k = 0; k < count && n > 0; ++k) {
        const GateHit hit = gateOf(bounds, middleUpper, times->at(k));
        if (hit.gate < 0)
            continue;
        const double v = values->at(k);
        if (hit.before >= 0) {
            sums[hit.before] += v;
            ++counts[hit.before];
        }
        sums[hit.gate] += v;
        ++counts[hit.gate];
    }

    QVector<double> gateTimes;
    QVector<double> gateValues;
    for (int i = 0; i < n; ++i) {
        if (counts.at(i) == 0)
            continue;
        gateTimes.append(gates.at(i));
        gateValues.append(sums.at(i) / counts.at(i));
    }
    *values = gateValues;
    *times = gateTimes;
}

// --- Gate statistics ---

// The white scatter around a gate is read from the samples of its window,
// widened to at least this many where it holds fewer.
constexpr int kScatterSpan = 48;
// The relative part of the noise is read where it stands this far above
// the constant part.
constexpr double kSignalOverNoise = 10.0;
// Before the relative part is known, the decay's square is taken to stand
// so far above the constant part where it does.
constexpr double kFirstSignalOverNoise = 1000.0;
// The relative part needs this many readings above the constant part: a
// spike or two stand above it too, over a few samples.
constexpr int kFewestDecaying = 12;
// No receiver's relative noise comes near this.
constexpr double kLargestRelative = 0.5;
// Fewer differences or residuals than this tell nothing of the scatter.
constexpr int kFewestDifferences = 6;
// Differences this many standard deviations off their mean are not noise
// of the kind the gate's other samples carry (a spike, or the decay itself
// at the earliest times), and are left out, in up to so many passes.
constexpr double kOutlierDeviations = 5.0;
constexpr int kClippingPasses = 4;
// Before that, values this many times off what the noise's shape expects.
constexpr double kModelledDeviations = 10.0;
// A third difference (1, -3, 3, -1) of white noise has 20 times the
// samples' variance; the neighbouring differences overlap, so each counts
// as this share of a degree of freedom.
constexpr double kThirdDifference[4] = {-1.0, 3.0, -3.0, 1.0};
constexpr double kThirdDifferenceVariance = 20.0;
constexpr double kDifferenceFreedom = 0.43;
// A sample's residual about the records' mean counts as this share of a
// degree of freedom, the residuals of one sample being tied by their sum.
constexpr double kResidualFreedom = 0.9;
// The records' own scatter is weighed against the white scatter over the
// gates this far on either side; where it exceeds what white noise allows
// by this many of its standard deviations, the noise is not white and the
// records' scatter is taken.
constexpr int kNeighbourGates = 3;
constexpr double kExcessDeviations = 3.0;

// The median of finite values (reordered); the upper one of an even count.
double medianOf(QVector<double> &v)
{
    const auto middle = v.begin() + v.size() / 2;
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

// The mean square of values about their mean (zero when centred), those
// more than kOutlierDeviations of its root off the mean left out, in turn
// until none is; first those beyond limit. *kept counts the others. NaN
// when fewer than kFewestDifferences are left.
double robustMeanSquare(const QVector<double> &values, bool centred, double limit, int *kept)
{
    *kept = 0;
    double centre = 0.0;
    double meanSquare = std::numeric_limits<double>::quiet_NaN();
    int used = values.size();
    for (int pass = 0; pass < kClippingPasses; ++pass) {
        double sum = 0.0;
        int count = 0;
        if (!centred) {
            for (double v : values) {
                if (std::fabs(v - centre) <= limit) {
                    sum += v;
                    ++count;
                }
            }
        }
        const double mean = centred || count == 0 ? 0.0 : sum / count;
        double squares = 0.0;
        count = 0;
        for (double v : values) {
            if (std::fabs(v - centre) <= limit) {
                squares += (v - mean) * (v - mean);
                ++count;
            }
        }
        if (count < kFewestDifferences)
            return std::numeric_limits<double>::quiet_NaN();
        const bool settled = count == used && pass > 0;
        used = count;
        centre = mean;
        meanSquare = squares / count;
        limit = kOutlierDeviations * std::sqrt(meanSquare);
        if (settled)
            break;
    }
    *kept = used;
    return meanSquare;
}

// Each sample's readings of its white noise relative to the level the
// noise's shape expects there (as variances): with several records, their
// residuals about the records' mean, which hold none of the decay, r per
// sample; with one, the third difference starting at the sample, which
// holds little of it. NaN where there is none.
QVector<double> noiseReadings(const QVector<QVector<double>> &records, const QVector<double> &shape)
{
    const int r = records.size();
    const int count = shape.size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVector<double> readings;
    if (r > 1) {
        readings.fill(nan, r * count);
        for (int j = 0; j < count; ++j) {
            if (!(shape.at(j) > 0.0))
                continue;
            double mean = 0.0;
            for (const QVector<double> &x : records)
                mean += x.at(j) / r;
            // Residuals about the mean carry (r - 1) / r of the variance.
            const double scale = 1.0 / std::sqrt(shape.at(j) * (r - 1) / r);
            for (int i = 0; i < r; ++i)
                readings[j * r + i] = (records.at(i).at(j) - mean) * scale;
        }
    } else if (r == 1) {
        readings.fill(nan, count);
        const QVector<double> &x = records.at(0);
        for (int j = 0; j + 3 < count; ++j) {
            double expected = 0.0, v = 0.0;
            for (int i = 0; i < 4; ++i) {
                expected += kThirdDifference[i] * kThirdDifference[i] * shape.at(j + i);
                v += kThirdDifference[i] * x.at(j + i);
            }
            if (expected > 0.0)
                readings[j] = v / std::sqrt(expected);
        }
    }
    return readings;
}

// The white noise of one sample relative to its expected level, read from
// the samples lo..hi (noiseReadings of r records), with the degrees of
// freedom of the reading.
double whiteVariance(const QVector<double> &readings, int r, bool modelled, int lo, int hi, double *freedom)
{
    // A modelled shape expects the readings about one: far beyond, a value
    // is no such noise.
    const double limit = modelled ? kModelledDeviations : std::numeric_limits<double>::infinity();
    QVector<double> d;
    const int from = r > 1 ? lo * r : lo;
    const int to = r > 1 ? (hi + 1) * r : hi - 2;
    d.reserve(std::max(0, to - from));
    for (int k = from; k < to; ++k) {
        const double v = readings.at(k);
        if (std::isfinite(v))
            d.append(v);
    }
    int kept = 0;
    if (r > 1) {
        const double variance = robustMeanSquare(d, true, limit, &kept);
        *freedom = kResidualFreedom * kept * (r - 1) / r;
        return variance;
    }
    // Centred on their mean: a decay whose third derivative is still felt
    // over the span shifts them all alike.
    const double variance = robustMeanSquare(d, false, limit, &kept);
    *freedom = kDifferenceFreedom * kept;
    return variance;
}

// The span a gate's scatter is read from: its own samples lo..hi, widened
// to at least span samples within first..last, towards later samples
// first: the decay there is smoother, and shows less in the differences.
void widen(int &lo, int &hi, int span, int first, int last)
{
    hi = std::min(last, std::max(hi, lo + span - 1));
    lo = std::max(first, std::min(lo, hi - span + 1));
}

// How a sample's white noise varies along the record, as variances: a
// constant part (the receiver's and the ground's noise) and a part
// proportional to the decay's square (the relative noise of the signal),
// fitted to the scatter of every sample first..last: about the records'
// mean where there are several, else in the third differences. The
// scatter around a gate is read through this shape, so that a span widened
// into a steeper part of the decay does not take its noise for the gate's.
// A flat shape where neither part can be told.
QVector<double> noiseShape(const QVector<QVector<double>> &records, const QVector<double> &stacked, int first,
                           int last, bool *modelled)
{
    *modelled = false;
    const int count = stacked.size();
    const int r = records.size();
    const QVector<double> flat(count, 1.0);
    // Per sample: a reading of its variance, and the decay's square there.
    QVector<double> scatter, level;
    if (r > 1) {
        for (int j = first; j <= last; ++j) {
            double mean = 0.0;
            for (const QVector<double> &x : records)
                mean += x.at(j) / r;
            double squares = 0.0;
            for (const QVector<double> &x : records)
                squares += (x.at(j) - mean) * (x.at(j) - mean);
            const double square = stacked.at(j) * stacked.at(j);
            if (std::isfinite(squares) && std::isfinite(square)) {
                scatter.append(squares / (r - 1));
                level.append(square);
            }
        }
    } else if (r == 1) {
        for (int j = first; j + 3 <= last; ++j) {
            double d = 0.0, square = 0.0;
            for (int i = 0; i < 4; ++i) {
                d += kThirdDifference[i] * records.at(0).at(j + i);
                square += kThirdDifference[i] * kThirdDifference[i] * stacked.at(j + i) * stacked.at(j + i);
            }
            if (std::isfinite(d) && std::isfinite(square)) {
                scatter.append(d * d / kThirdDifferenceVariance);
                level.append(square / kThirdDifferenceVariance);
            }
        }
    }
    const int n = level.size();
    if (n < kFewestDifferences)
        return flat;
    // Each reading is its variance times a chi-square of r - 1 degrees of
    // freedom (one for a difference) over those: medians are read through
    // that distribution's median (Wilson and Hilferty).
    const double freedom = r > 1 ? r - 1 : 1;
    const double median = std::pow(1.0 - 2.0 / (9.0 * freedom), 3.0);
    QVector<double> sorted = level;
    const auto quarter = sorted.begin() + n / 4;
    std::nth_element(sorted.begin(), quarter, sorted.end());
    const double quiet = *quarter;
    // The constant part from the quietest quarter of the samples, the
    // relative part from those where it stands well above the constant
    // part (so that the constant part's own scatter does not pull it),
    // each freed of the other in turn.
    double constant = 0.0, relative = 0.0;
    QVector<double> parts;
    for (int pass = 0; pass < 4; ++pass) {
        parts.clear();
        for (int i = 0; i < n; ++i) {
            if (level.at(i) <= quiet)
                parts.append(scatter.at(i) - relative * level.at(i));
        }
        constant = parts.isEmpty() ? 0.0 : std::max(0.0, medianOf(parts) / median);
        const double above = relative > 0.0 ? kSignalOverNoise * constant / relative : kFirstSignalOverNoise * constant;
        parts.clear();
        for (int i = 0; i < n; ++i) {
            if (level.at(i) > above && level.at(i) > 0.0)
                parts.append(scatter.at(i) / level.at(i));
        }
        relative = parts.size() < kFewestDecaying
                       ? 0.0
                       : std::clamp(medianOf(parts) / median, 0.0, kLargestRelative * kLargestRelative);
    }
    if (!(constant > 0.0) && !(relative > 0.0))
        return flat;
    *modelled = true;
    QVector<double> shape(count);
    for (int j = 0; j < count; ++j) {
        const double v = constant + relative * stacked.at(j) * stacked.at(j);
        shape[j] = std::isfinite(v) && v > 0.0 ? v : 1.0;
    }
    return shape;
}

// The samples every record has, as far as the times go.
int commonCount(const QVector<double> &times, const QVector<QVector<double>> &records)
{
    int count = times.size();
    for (const QVector<double> &x : records)
        count = std::min(count, x.size());
    return count;
}

void gateStatistics(const QVector<double> &gates, MiddleUpper middleUpper, int count, QVector<double> *times,
                    const QVector<QVector<double>> &records, const QVector<int> &smoothing,
                    QVector<double> *means, QVector<double> *errors)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int r = records.size();
    const int n = r > 0 ? gates.size() : 0;

    // Which samples each gate averages, in index order.
    QVector<QVector<int>> members(n);
    const QVector<double> bounds = boundsOf(gates);
    int first = count;
    for (int k = 0; k < count && n > 0; ++k) {
        const GateHit hit = gateOf(bounds, middleUpper, times->at(k));
        if (hit.gate < 0)
            continue;
        if (hit.before >= 0)
            members[hit.before].append(k);
        members[hit.gate].append(k);
        first = std::min(first, k);
    }
    const int last = count - 1;

    // The moving means, each within the record, and their mean.
    QVector<int> half(count, 0);
    for (int k = 0; k < count; ++k)
        half[k] = std::max(0, std::min({smoothing.value(k, 0), k, count - 1 - k}));
    QVector<QVector<double>> smoothed(r);
    QVector<double> stacked(count, 0.0);
    for (int i = 0; i < r && n > 0; ++i) {
        const QVector<double> &x = records.at(i);
        QVector<double> &s = smoothed[i];
        s.resize(count);
        for (int k = 0; k < count; ++k) {
            double sum = 0.0;
            for (int j = k - half.at(k); j <= k + half.at(k); ++j)
                sum += x.at(j);
            s[k] = sum / (2 * half.at(k) + 1);
            stacked[k] += s.at(k) / r;
        }
    }

    QVector<QPair<int, int>> windows;
    for (const QVector<int> &in : qAsConst(members)) {
        if (!in.isEmpty())
            windows.append({*std::min_element(in.cbegin(), in.cend()), *std::max_element(in.cbegin(), in.cend())});
    }
    bool modelled = false;
    const QVector<double> shape = n > 0 ? noiseShape(records, stacked, first, last, &modelled) : QVector<double>();
    const QVector<double> readings = n > 0 ? noiseReadings(records, shape) : QVector<double>();

    struct Gate {
        double time = 0.0;
        double mean = 0.0;
        double between = 0.0;   // variance of the mean from the records' scatter
        double white = 0.0;     // variance of the mean from the white scatter
        double whiteFreedom = 0.0;
    };
    QVector<Gate> kept;
    QVector<double> weights;
    for (int g = 0, w = 0; g < n; ++g) {
        const QVector<int> &in = members.at(g);
        if (in.isEmpty())
            continue;
        Gate gate;
        gate.time = gates.at(g);
        const int size = in.size();

        QVector<double> gateMeans(r);
        for (int i = 0; i < r; ++i) {
            double sum = 0.0;
            for (int k : in)
                sum += smoothed.at(i).at(k);
            gateMeans[i] = sum / size;
        }
        double sum = 0.0;
        for (double m : qAsConst(gateMeans))
            sum += m;
        gate.mean = sum / r;
        double squares = 0.0;
        for (double m : qAsConst(gateMeans))
            squares += (m - gate.mean) * (m - gate.mean);
        gate.between = r > 1 ? squares / (r - 1) / r : nan;

        // The weight of every sample in the gate's mean, through the moving
        // means: the samples' white noise adds up by the weights' squares.
        int from = count, to = -1;
        for (int k : in) {
            from = std::min(from, k - half.at(k));
            to = std::max(to, k + half.at(k));
        }
        weights.fill(0.0, to - from + 1);
        for (int k : in) {
            const double weight = 1.0 / size / (2 * half.at(k) + 1);
            for (int j = k - half.at(k); j <= k + half.at(k); ++j)
                weights[j - from] += weight;
        }
        double carried = 0.0;
        for (int j = from; j <= to; ++j)
            carried += weights.at(j - from) * weights.at(j - from) * shape.at(j);

        int lo = windows.at(w).first, hi = windows.at(w).second;
        ++w;
        widen(lo, hi, kScatterSpan, first, last);
        double freedom = 0.0;
        const double relative = whiteVariance(readings, r, modelled, lo, hi, &freedom);
        gate.white = relative * carried / r;
        gate.whiteFreedom = freedom;
        kept.append(gate);
    }

    QVector<double> gateTimes, gateMeans, gateErrors;
    const int m = kept.size();
    for (int g = 0; g < m; ++g) {
        const Gate &gate = kept.at(g);
        double variance = nan;
        const bool white = std::isfinite(gate.white) && gate.white > 0.0;
        if (r > 1 && std::isfinite(gate.between)) {
            // The records' scatter against the white scatter over the
            // neighbouring gates: about one for white noise.
            double ratios = 0.0;
            int pooled = 0;
            for (int h = std::max(0, g - kNeighbourGates); h <= std::min(m - 1, g + kNeighbourGates); ++h) {
                const Gate &other = kept.at(h);
                if (std::isfinite(other.between) && std::isfinite(other.white) && other.white > 0.0) {
                    ratios += other.between / other.white;
                    ++pooled;
                }
            }
            const double freedom = double(r - 1) * pooled;
            const double excess = pooled > 0 ? ratios / pooled : nan;
            if (!white)
                variance = gate.between;
            else if (pooled > 0 && excess > 1.0 + kExcessDeviations * std::sqrt(2.0 / freedom))
                variance = gate.white * excess;
            else
                variance = ((r - 1) * gate.between + gate.whiteFreedom * gate.white) / (r - 1 + gate.whiteFreedom);
        } else if (white) {
            variance = gate.white;
        }
        gateTimes.append(gate.time);
        gateMeans.append(gate.mean);
        gateErrors.append(std::isfinite(variance) && variance >= 0.0 ? std::sqrt(variance) : nan);
    }
    *times = gateTimes;
    *means = gateMeans;
    *errors = gateErrors;
}

// A spreadsheet in a decimal-comma locale writes "500000,0" between other
// separators. The comma would split such a number in two and shift the
// fields, so a line whose first five fields, cut at the other separators
// only, are all numbers once a comma is read as the decimal mark, one of
// them with a comma between digits, is taken as written that way.
bool decimalCommaRecord(const QString &line)
{
    // Most lines hold no comma between digits, or commas alone between
    // their fields.
    bool comma = false;
    bool other = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char(','))
            comma = comma || (i > 0 && i + 1 < line.size() && line.at(i - 1).isDigit() && line.at(i + 1).isDigit());
        else if (c.isSpace() || c == QLatin1Char('*') || c == QLatin1Char(';') || c == QLatin1Char('|'))
            other = true;
    }
    if (!comma || !other)
        return false;

    static const QRegularExpression otherSeparators(QStringLiteral("[*;\t|\\s]"));
    static const QRegularExpression number(
        QStringLiteral("\\A[+-]?(\\d+,\\d+|\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\z"));
    const QStringList parts = line.split(otherSeparators, Qt::SkipEmptyParts);
    if (parts.size() < 5)
        return false;
    comma = false;
    for (int i = 0; i < 5; ++i) {
        if (!number.match(parts.at(i)).hasMatch())
            return false;
        comma = comma || parts.at(i).contains(QLatin1Char(','));
    }
    return comma;
}

} // namespace

Drumvelt::Drumvelt()
{
    // Declaration order of the tables is part of the layout as well.
    static_assert(offsetof(Drumvelt, timeScaleMixed) == 0 * sizeof(QVector<double>), "layout");
    static_assert(offsetof(Drumvelt, timeScaleQELVA18) == 1 * sizeof(QVector<double>), "layout");
    static_assert(offsetof(Drumvelt, timeScale10) == 2 * sizeof(QVector<double>), "layout");
    static_assert(offsetof(Drumvelt, timeScale20) == 3 * sizeof(QVector<double>), "layout");
    static_assert(offsetof(Drumvelt, timeScale30) == 4 * sizeof(QVector<double>), "layout");

    appendEntries(timeScaleMixed, kTimeScaleMixed);
    appendEntries(timeScaleQELVA18, kTimeScaleQELVA18);
    appendEntries(timeScale10, kTimeScale10);
    appendEntries(timeScale20, kTimeScale20);
    appendEntries(timeScale30, kTimeScale30);
}

Drumvelt::Drumvelt(const Drumvelt &other) = default;
Drumvelt &Drumvelt::operator=(const Drumvelt &other) = default;
// QVector's move leaves the source empty, which is what callers may rely on.
Drumvelt::Drumvelt(Drumvelt &&other) noexcept = default;
Drumvelt &Drumvelt::operator=(Drumvelt &&other) noexcept = default;
Drumvelt::~Drumvelt() = default;

QVector<double> Drumvelt::getCurrentTimeScale(double min, double max, QVector<double> table)
{
    QVector<double> selected;
    for (double e : qAsConst(table)) {
        if (min <= e && e <= max)   // false for NaN
            selected.append(e);
    }
    return selected;
}

void Drumvelt::QVLOG10TimeWindow(QVector<double> *times, QVector<double> *values)
{
    if (!times || !values)
        return;
    const int count = qMin(times->size(), values->size());
    averageIntoGates(getCurrentTimeScale(10.0, largestTime(*times, count), timeScale30),
                     MiddleUpper::Inclusive, count, times, values);
}

void Drumvelt::QVLOG20TimeWindow(QVector<double> *times, QVector<double> *values)
{
    if (!times || !values)
        return;
    const int count = qMin(times->size(), values->size());
    averageIntoGates(getCurrentTimeScale(10.0, largestTime(*times, count), timeScale20),
                     MiddleUpper::Inclusive, count, times, values);
}

// The 18-channel gates partition the time axis: a sample on a boundary
// belongs to the later gate only.
void Drumvelt::QELVA18TimeWindow(QVector<double> *times, QVector<double> *values)
{
    if (!times || !values)
        return;
    const int count = qMin(times->size(), values->size());
    averageIntoGates(getCurrentTimeScale(10.0, largestTime(*times, count), timeScaleQELVA18),
                     MiddleUpper::Exclusive, count, times, values);
}

void Drumvelt::QVLOG10GateStatistics(QVector<double> *times, const QVector<QVector<double>> &records,
                                     const QVector<int> &smoothing, QVector<double> *means,
                                     QVector<double> *errors)
{
    if (!times || !means || !errors)
        return;
    const int count = commonCount(*times, records);
    gateStatistics(getCurrentTimeScale(10.0, largestTime(*times, count), timeScale30), MiddleUpper::Inclusive,
                   count, times, records, smoothing, means, errors);
}

void Drumvelt::QVLOG20GateStatistics(QVector<double> *times, const QVector<QVector<double>> &records,
                                     const QVector<int> &smoothing, QVector<double> *means,
                                     QVector<double> *errors)
{
    if (!times || !means || !errors)
        return;
    const int count = commonCount(*times, records);
    gateStatistics(getCurrentTimeScale(10.0, largestTime(*times, count), timeScale20), MiddleUpper::Inclusive,
                   count, times, records, smoothing, means, errors);
}

void Drumvelt::QELVA18GateStatistics(QVector<double> *times, const QVector<QVector<double>> &records,
                                     const QVector<int> &smoothing, QVector<double> *means,
                                     QVector<double> *errors)
{
    if (!times || !means || !errors)
        return;
    const int count = commonCount(*times, records);
    gateStatistics(getCurrentTimeScale(10.0, largestTime(*times, count), timeScaleQELVA18), MiddleUpper::Exclusive,
                   count, times, records, smoothing, means, errors);
}

QList<GPSCoordinate> Drumvelt::ReadGPSCoordinateFile(QString path)
{
    return ReadGPSCoordinateFileChecked(path, nullptr);
}

QList<GPSCoordinate> Drumvelt::ReadGPSCoordinateFileChecked(QString path,
                                                            QList<GPSUnreadableRecord> *unreadable)
{
    QList<GPSCoordinate> records;
    if (!QFile::exists(path))
        return records;
    QFile file(path);
    // Not in Text mode, which drops every CR: lines may end in LF, CRLF or,
    // from old Macs, CR alone. The stream detects and drops a byte-order mark.
    if (!file.open(QIODevice::ReadOnly))
        return records;

    QTextStream in(&file);
    const QStringList lines = in.readAll().split(QRegExp(QStringLiteral("\r\n|\r|\n")));

    const QRegExp separators(QStringLiteral("[,*;\t|\\s]"));
    for (int i = 1; i < lines.size(); ++i) {   // line 0: header, whatever it holds
        const QString& line = lines.at(i);
        const QStringList parts = line.split(separators, Qt::SkipEmptyParts);
        if (parts.isEmpty())   // empty, or separators only
            continue;
        GPSUnreadableRecord problem;
        problem.lineNumber = i + 1;
        problem.text = line;
        problem.fields = parts;
        float value[5] = {};
        bool readable = true;
        if (decimalCommaRecord(line)) {
            problem.reason = GPSUnreadableRecord::DecimalComma;
            readable = false;
        } else if (parts.size() < 5) {
            problem.reason = GPSUnreadableRecord::TooFewFields;
            readable = false;
        }
        for (int f = 0; f < 5 && readable; ++f) {
            bool ok = false;
            const double v = parts.at(f).toDouble(&ok);
            value[f] = float(v);
            if (!ok || !std::isfinite(value[f])) {
                problem.reason = ok ? GPSUnreadableRecord::NotFinite : GPSUnreadableRecord::NotANumber;
                problem.field = f;
                readable = false;
            }
        }
        if (!readable) {
            if (unreadable)
                unreadable->append(problem);
            continue;
        }
        records.append({value[0], value[1], value[2], value[3], value[4]});
    }
    file.close();
    return records;
}
