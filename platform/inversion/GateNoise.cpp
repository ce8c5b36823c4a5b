#include "platform/inversion/GateNoise.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_linalg.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Gates of each local cubic and its terms; a gate the local fit all but
// passes through (leverage near 1) tells nothing.
constexpr int kWindow = 9;
// Gates on either side of a gate that its test for wildness leaves out of
// its fit as well (so that a burst of up to three wild gates, with the one
// farthest off, does not bend the fit that tests each of them), and the
// largest window that test fits.
constexpr int kGap = 1;
constexpr int kLargestWindow = kWindow + 2 * kGap + 2;
// The fewest rounds in which wild gates are set aside (a burst of three),
// and the likeliest gates each round tries.
constexpr int kFewestRounds = 3;
constexpr int kCandidates = 5;
constexpr int kTerms = 4;
constexpr double kMaxLeverage = 0.99;
// A local fit whose design is this close to singular (reciprocal condition
// number of its triangular factor, the abscissae scaled to the window)
// gives no residual.
constexpr double kLeastConditioning = 1e-10;
// The median of the square of a normal variable over its variance; the
// clip of a square in a stretch's mean (nine variances: three standard
// deviations).
constexpr double kMedianSquare = 0.4549364231195724;
constexpr double kClip = 9.0;
// A value farther out than this many times the RMS of the rest is none of
// the noise (a normal noise lies so far out of a few of its values seldom).
constexpr double kFarOff = 6.0;
// A burst's gates' squares, each: its residuals, fitted from beyond it,
// share the error of that fit, so that it takes more than a lone gate.
constexpr double kBurstWild = 4.0 * 12.0;
// A burst's fit carried beyond the gates it stands on: a straight line in
// logarithms.
constexpr int kBurstTerms = 2;
// A wild gate's square, in variances of the scatter beside it (such
// residuals, each fitted without its farthest neighbour, run about 1.3
// times the noise's variance: about three standard deviations, which the
// largest of some forty gates of plain noise seldom reaches); the gates on
// either side that tell that scatter, and the fewest of them that do.
constexpr double kWild = 12.0;
constexpr int kBeside = 10;
constexpr size_t kFewestBeside = 3;
// Where the scatter changes: the fewest usable gates of a stretch, the
// likelihood ratio a cut must reach and those at which a noisier and a
// quieter part's own scatter hold whole, and the squares (in squared
// floors) too small to matter.
constexpr int kShortest = 8;
constexpr double kEvidence = 7.0;
constexpr double kRaised = 10.0;
constexpr double kCertain = 14.0;
constexpr double kNegligible = 0.01;
// A stretch's scatter raises its error above the floor only by more than
// this many of the estimate's standard deviations.
constexpr double kSpread = 1.0;

// A least-squares cubic in ln t through some gates of a curve (or a
// quadratic, with one term fewer), ln t taken about a centre and scaled to
// the gates' extent, so that its design stays well conditioned whatever the
// gates' spacing.
struct LocalCubic {
    int terms = kTerms;
    double centre = 0.0;
    double extent = 1.0;
    double coefficients[kTerms] = {};
    double upper[kTerms * kTerms] = {};  // R of the design's QR
};

void powers(double x, double* p)
{
    p[0] = 1.0;
    p[1] = x;
    p[2] = x * x;
    p[3] = x * x * x;
}

// False when the gates are too few or too close to tell a cubic.
bool fitCubic(const QVector<double>& logTimes, const QVector<double>& logData, const int* gates, int count,
              double centre, LocalCubic& cubic, int terms = kTerms)
{
    if (count <= terms || count > kLargestWindow)
        return false;
    cubic.terms = terms;
    cubic.centre = centre;
    cubic.extent = 0.0;
    for (int k = 0; k < count; ++k)
        cubic.extent = std::max(cubic.extent, std::fabs(logTimes[gates[k]] - centre));
    if (!(cubic.extent > 0.0) || !std::isfinite(cubic.extent))
        return false;
    double design[kLargestWindow * kTerms];
    double values[kLargestWindow];
    double residuals[kLargestWindow];
    double tau[kTerms];
    double work[3 * kTerms];
    double p[kTerms];
    for (int k = 0; k < count; ++k) {
        powers((logTimes[gates[k]] - centre) / cubic.extent, p);
        std::copy(p, p + terms, design + k * terms);
        values[k] = logData[gates[k]];
    }
    gsl_matrix_view a = gsl_matrix_view_array(design, count, terms);
    gsl_vector_view tauView = gsl_vector_view_array(tau, terms);
    gsl_linalg_QR_decomp(&a.matrix, &tauView.vector);
    // The conditioning of the triangular factor is that of the design.
    double rcond = 0.0;
    gsl_vector_view workView = gsl_vector_view_array(work, 3 * terms);
    gsl_linalg_QR_rcond(&a.matrix, &rcond, &workView.vector);
    if (!(rcond >= kLeastConditioning))
        return false;
    gsl_vector_view b = gsl_vector_view_array(values, count);
    gsl_vector_view r = gsl_vector_view_array(residuals, count);
    std::fill(cubic.coefficients, cubic.coefficients + kTerms, 0.0);
    gsl_vector_view c = gsl_vector_view_array(cubic.coefficients, terms);
    gsl_linalg_QR_lssolve(&a.matrix, &tauView.vector, &b.vector, &c.vector, &r.vector);
    for (int i = 0; i < terms; ++i) {
        for (int k = 0; k < terms; ++k)
            cubic.upper[i * terms + k] = k >= i ? gsl_matrix_get(&a.matrix, i, k) : 0.0;
    }
    return true;
}

// The cubic's value at ln t and its leverage there, p' (X'X)^-1 p =
// |R'^-1 p|^2 for the powers p of ln t; false where either is not finite.
bool cubicAt(const LocalCubic& cubic, double logTime, double& value, double& leverage)
{
    double p[kTerms];
    powers((logTime - cubic.centre) / cubic.extent, p);
    value = 0.0;
    for (int k = 0; k < cubic.terms; ++k)
        value += cubic.coefficients[k] * p[k];
    gsl_matrix_const_view upper = gsl_matrix_const_view_array(cubic.upper, cubic.terms, cubic.terms);
    gsl_vector_view pv = gsl_vector_view_array(p, cubic.terms);
    gsl_blas_dtrsv(CblasUpper, CblasTrans, CblasNonUnit, &upper.matrix, &pv.vector);
    leverage = 0.0;
    for (int k = 0; k < cubic.terms; ++k)
        leverage += p[k] * p[k];
    return std::isfinite(value) && std::isfinite(leverage);
}

// The gates of gate j's window: the kWindow nearest that are not set aside
// (so at the ends those on one side), less the one left out. With a gap,
// the gates within it of the one left out are left out too, and as many
// more taken beyond. A lone gate that the gate left out parts from the
// rest is left out as well: a fit passes through it whatever its value,
// and would bend to it.
int windowOf(int j, int n, const std::vector<bool>& wild, int leftOut, int* gates, int gap = 0)
{
    const int wanted = gap > 0 ? kLargestWindow - 1 - 2 * gap : kWindow - (leftOut >= 0 ? 1 : 0);
    int count = 0;
    for (int d = 0; count < wanted && d < n; ++d) {
        for (int k : {j - d, j + d}) {
            if (count == wanted || k < 0 || k >= n || (d == 0 && count > 0) || wild[k])
                continue;
            if (leftOut >= 0 && std::abs(k - leftOut) <= gap)
                continue;
            gates[count++] = k;
        }
    }
    std::sort(gates, gates + count);
    int before = 0;
    for (int k = 0; k < count; ++k)
        before += leftOut >= 0 && gates[k] < leftOut;
    if (leftOut >= 0 && before == 1 && count > kTerms + 1) {
        std::copy(gates + 1, gates + count, gates);
        --count;
    } else if (leftOut >= 0 && count - before == 1 && count > kTerms + 1) {
        --count;
    }
    return count;
}

// Residual of each gate from a cubic in ln t through its window, without
// the gates set aside as wild, divided by the share of the gate's noise
// the residual keeps: sqrt(1 - h) for the gate's leverage h, sqrt(1 + h)
// for a wild gate that the fit leaves out. Each then holds the gate's
// noise, about; a wide window keeps neighbouring residuals nearly
// independent, so that a few of them tell the noise's size.
void localResiduals(const QVector<double>& logTimes, const QVector<double>& logData, const std::vector<bool>& wild,
                    std::vector<double>& residual, std::vector<bool>& known)
{
    const int n = logData.size();
    residual.assign(n, 0.0);
    known.assign(n, false);
    int gates[kWindow];
    LocalCubic cubic;
    for (int j = 0; j < n; ++j) {
        const int count = windowOf(j, n, wild, -1, gates);
        double fit = 0.0;
        double h = 0.0;
        if (!fitCubic(logTimes, logData, gates, count, logTimes[j], cubic) || !cubicAt(cubic, logTimes[j], fit, h)
            || !(h >= 0.0 && h < kMaxLeverage)) {
            continue;
        }
        residual[j] = (logData[j] - fit) / std::sqrt(wild[j] ? 1.0 + h : 1.0 - h);
        known[j] = std::isfinite(residual[j]);
    }
}


// The gap with which gate j is tested for wildness: none near either end,
// where the gap would leave a gate or two alone on one side of it (a fit
// passes through such a gate whatever its value) or the fit would be
// carried further than the gates next to it.
int gapAt(int j, int n)
{
    return j - kGap >= kTerms - 1 && n - 1 - j - kGap >= kTerms - 1 ? kGap : 0;
}

// The cubic through gate j's window (the gates not set aside, nor left
// out), refitted without the one of them farthest off it, so that one wild
// gate there does not bend it.
bool robustCubic(const QVector<double>& logTimes, const QVector<double>& logData, const std::vector<bool>& wild, int j,
                 int leftOut, LocalCubic& cubic, int gap = 0, const std::vector<double>* farness = nullptr,
                 int terms = kTerms)
{
    int gates[kLargestWindow];
    int count = windowOf(j, logData.size(), wild, leftOut, gates, gap);
    if (!fitCubic(logTimes, logData, gates, count, logTimes[j], cubic, terms))
        return false;
    if (count <= terms + 2)
        return true;
    // How far off each gate lies: as given, or as this fit tells it.
    double far[kLargestWindow] = {};
    for (int k = 0; k < count; ++k) {
        double fit = 0.0;
        double h = 0.0;
        far[k] = -1.0;
        if (farness)
            far[k] = (*farness)[gates[k]];
        else if (cubicAt(cubic, logTimes[gates[k]], fit, h))
            far[k] = (logData[gates[k]] - fit) * (logData[gates[k]] - fit) / std::max(1.0 - h, 1e-6);
    }
    // Farthest first; an insertion sort, as the window is small.
    int order[kLargestWindow] = {};
    for (int k = 0; k < count; ++k) {
        int i = k;
        for (; i > 0 && far[order[i - 1]] < far[k]; --i)
            order[i] = order[i - 1];
        order[i] = k;
    }
    if (!(far[order[0]] >= 0.0))
        return true;
    // The farthest, and, as told by the gates' own tests, a second far off
    // beside the rest, while enough are left.
    int drop = 1;
    if (farness && count > terms + 3) {
        const double typical = far[order[count / 2]];
        if (far[order[1]] > kClip * typical)
            drop = 2;
    }
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        bool dropped = false;
        for (int d = 0; d < drop; ++d)
            dropped = dropped || order[d] == k;
        if (!dropped)
            gates[kept++] = gates[k];
    }
    return fitCubic(logTimes, logData, gates, kept, logTimes[j], cubic, terms);
}

// How far gate j lies off the cubic through the rest of its window
// (without the gates set aside), without the one of them farthest off that
// cubic: the gate's prediction error over its share of the noise,
// sqrt(1 + h). One other wild gate in the window then bends neither that
// gate's cubic nor its neighbours'.
bool deletedResidual(const QVector<double>& logTimes, const QVector<double>& logData, const std::vector<bool>& wild,
                     int j, double& residual, double* fitValue = nullptr, int gap = 0,
                     const std::vector<double>* farness = nullptr, int terms = 0)
{
    // The first and the last gate: a quadratic, which carried beyond the
    // gates scatters far less than a cubic (unless terms are given).
    const int n = logData.size();
    int end = 0;
    while (end < j && wild[end])
        ++end;
    int last = n - 1;
    while (last > j && wild[last])
        --last;
    if (terms <= 0)
        terms = j == end || j == last ? kTerms - 1 : kTerms;
    LocalCubic cubic;
    if (!robustCubic(logTimes, logData, wild, j, j, cubic, gap, farness, terms))
        return false;
    double fit = 0.0;
    double h = 0.0;
    if (!cubicAt(cubic, logTimes[j], fit, h))
        return false;
    residual = (logData[j] - fit) / std::sqrt(1.0 + h);
    if (fitValue)
        *fitValue = fit;
    return std::isfinite(residual);
}

// A normal noise's variance from squares of it: their median over
// kMedianSquare; 0 for none.
double medianVariance(std::vector<double> squares)
{
    if (squares.empty())
        return 0.0;
    const size_t mid = squares.size() / 2;
    std::nth_element(squares.begin(), squares.begin() + mid, squares.end());
    return squares[mid] / kMedianSquare;
}

// Mean of the squares from..to (exclusive), each clipped at kClip times the
// stretch's median estimate, so that a gate far off but not set aside
// does not make a stretch of its own.
double stretchVariance(const std::vector<double>& squares, int from, int to, double floor)
{
    const std::vector<double> part(squares.begin() + from, squares.begin() + to);
    const double clip = kClip * std::max(floor * floor, medianVariance(part));
    double sum = 0.0;
    for (double q : part)
        sum += std::min(q, clip);
    return sum / (to - from);
}

struct Stretch {
    int from;         // first square
    int to;           // past the last
    double variance;  // of the noise there
};

// Cuts squares[from, to) where its mean changes by more than chance, by
// the likelihood ratio of a normal noise's variance on either side of the
// cut against one variance throughout; stretches of at least kShortest.
// variance is the stretch's as a whole. When the ratio only just passes
// kEvidence, each part moves only part of the way from it to its own
// scatter (chance alone cuts a curve of uniform noise now and then): a
// noisier part all the way at kRaised, a quieter one only at kCertain, as
// a part read below its noise would be fitted to noise it does not hold,
// one read above it merely fitted less closely.
void splitWhereTheScatterChanges(const std::vector<double>& squares, int from, int to, double variance, double floor,
                                 std::vector<Stretch>& stretches)
{
    // Scatter well below the floor does not matter.
    const double least = kNegligible * floor * floor;
    double total = 0.0;
    for (int k = from; k < to; ++k)
        total += squares[k];
    const int n = to - from;
    double best = 0.0;
    int cut = -1;
    double before = 0.0;
    for (int k = from; k < to - kShortest; ++k) {
        before += squares[k];
        const int left = k + 1 - from;
        if (left < kShortest)
            continue;
        const int right = n - left;
        const double ratio = n * std::log(total / n + least) - left * std::log(before / left + least)
                             - right * std::log((total - before) / right + least);
        if (ratio > best) {
            best = ratio;
            cut = k + 1;
        }
    }
    if (cut < 0 || !(best > kEvidence)) {
        stretches.push_back({from, to, variance});
        return;
    }
    const double raise = std::min(1.0, (best - kEvidence) / (kRaised - kEvidence));
    const double lower = std::min(1.0, (best - kEvidence) / (kCertain - kEvidence));
    for (const auto& part : {std::make_pair(from, cut), std::make_pair(cut, to)}) {
        const double own = stretchVariance(squares, part.first, part.second, floor);
        const double share = own >= variance ? raise : lower;
        const double v = share * own + (1.0 - share) * variance;
        splitWhereTheScatterChanges(squares, part.first, part.second, v, floor, stretches);
    }
}

// The scale of a normal noise from values of it (of any sign) as the median
// of their sizes tells it, worked on the sizes, not their squares, so that
// no value however large overflows; 0 for none.
double medianScale(std::vector<double> sizes)
{
    if (sizes.empty())
        return 0.0;
    for (double& v : sizes)
        v = std::fabs(v);
    const size_t mid = sizes.size() / 2;
    std::nth_element(sizes.begin(), sizes.begin() + mid, sizes.end());
    return sizes[mid] / std::sqrt(kMedianSquare);
}

// The size of a noise from values of it (of any sign): the RMS of those
// from `from` on, leaving out each that lies more than kFarOff times
// farther out than the RMS of all the others, when there are enough of
// them to tell (so that no one value far off sets it); worked on the sizes over their median, never on their squares,
// so that no value however large overflows. 0 for none.
double noiseScale(const std::vector<double>& values, size_t from)
{
    if (from >= values.size())
        return 0.0;
    std::vector<double> sizes(values.size());
    for (size_t k = 0; k < values.size(); ++k)
        sizes[k] = std::fabs(values[k]);
    std::vector<double> order = sizes;
    std::nth_element(order.begin(), order.begin() + order.size() / 2, order.end());
    const double unit = order[order.size() / 2];
    if (!(unit > 0.0) || !std::isfinite(unit))
        return 0.0;
    std::vector<double> squares(sizes.size());
    double all = 0.0;
    for (size_t k = 0; k < sizes.size(); ++k) {
        const double r = std::min(sizes[k] / unit, 1e150);
        squares[k] = r * r;
        all += squares[k];
    }
    double sum = 0.0;
    int count = 0;
    for (size_t k = from; k < sizes.size(); ++k) {
        const double others = (all - squares[k]) / std::max<size_t>(1, sizes.size() - 1);
        if (sizes.size() > kFewestBeside && squares[k] > kFarOff * kFarOff * others)
            continue;
        sum += squares[k];
        ++count;
    }
    return count > 0 ? unit * std::sqrt(sum / count) : 0.0;
}

struct NoiseSigns {
    int first;  // the first gate that shows the noise (the count of gates when none)
    int count;  // how many do
};

// A layered earth's decay only falls, and never to zero: among the latest
// gates, a value at or below zero (or set aside far below the gate before
// it, the noise's own zero as absolute values show it) and a rise from one
// gate to the next by more than kNoiseScatter of the first (gates set aside
// for it too) are the noise's doing. From the first of them on, the values
// are the end of the decay and the noise. kept: the gates not set aside,
// at least one.
NoiseSigns signsOfNoise(const QVector<double>& values, const std::vector<int>& kept, const std::vector<bool>& aside)
{
    const int n = static_cast<int>(aside.size());
    const int m = static_cast<int>(kept.size());
    const int late = kept[std::max(0, m - std::max(GateNoise::kLateGates, m / 4))];
    double before = std::numeric_limits<double>::quiet_NaN();
    for (int j = 0; j < late; ++j) {
        if (values[j] > 0.0)
            before = values[j];
    }
    NoiseSigns signs{n, 0};
    for (int j = late; j < n; ++j) {
        const double v = values[j];
        const bool zero = !(v > 0.0) || (aside[j] && v < GateNoise::kNearZero * before);
        const bool rise = v - before > GateNoise::kNoiseScatter * before;
        if (zero || rise) {
            ++signs.count;
            signs.first = std::min(signs.first, j);
        }
        if (v > 0.0 && !zero)
            before = v;
    }
    return signs;
}

// Without such signs the curve may stop falling (a noise averaged over
// many samples after folding, as a loading that takes absolute values
// before gating leaves it): the latest gates, kFewestFlat at least, fall
// clearly more slowly than any layered earth's decay (their slope in
// logarithms lies kFlatness standard errors above kFlattestDecay, and above
// kFlat; as many as it takes to tell). positive: the gates kept with a
// value above zero; the first of them in that flat end, or their count
// when there is none.
int flatEnd(const QVector<double>& logTimes, const QVector<double>& values, const std::vector<int>& positive)
{
    const int p = static_cast<int>(positive.size());
    int flat = p;
    for (int k = p - GateNoise::kFewestFlat; k > 0; --k) {
        double su = 0.0, sl = 0.0, suu = 0.0, sul = 0.0;
        const int c = p - k;
        for (int i = k; i < p; ++i) {
            const double u = logTimes[positive[i]];
            const double l = std::log(values[positive[i]]);
            su += u;
            sl += l;
            suu += u * u;
            sul += u * l;
        }
        const double spread = suu - su * su / c;
        const double slope = (sul - su * sl / c) / spread;
        double squares = 0.0;
        for (int i = k; i < p; ++i) {
            const double r = std::log(values[positive[i]]) - (sl / c + slope * (logTimes[positive[i]] - su / c));
            squares += r * r;
        }
        const double error = std::sqrt(squares / (c - 2) / spread);
        // A stretch clearly steeper than kFlat ends the search; a short one
        // whose slope is too uncertain to tell leaves it to a longer one.
        if (!(spread > 0.0) || !(slope + GateNoise::kFlatness * error > GateNoise::kFlat))
            break;
        if (slope > std::max(GateNoise::kFlat, GateNoise::kFlattestDecay + GateNoise::kFlatness * error))
            flat = k;
    }
    return flat;
}

} // namespace

QVector<bool> GateNoise::wildGates(const QVector<double>& logTimes, const QVector<double>& logData,
                                   const QVector<double>& ownErrors)
{
    const int n = std::min(logData.size(), logTimes.size());
    QVector<bool> result(logData.size(), false);
    if (n < kMinGates)
        return result;
    // Set aside one by one, the farthest first, so that they neither bend
    // the local fits of their neighbours nor count as the curve's scatter.
    // Each gate is measured against a fit of its neighbours without it, the
    // gates beside it and the one farthest off, so that a burst of up to
    // three, or two wild gates near each other, do not hide each other. Far
    // means against the scatter on either side of the gate, whichever is
    // larger (where a noisier stretch of the curve begins, the gates beyond
    // hold the noisier scatter), each side's told by the median of its
    // squares with the gate itself set aside.
    std::vector<bool> wild(n, false);
    std::vector<double> residual(n);
    std::vector<double> farness(n);
    std::vector<bool> known(n);
    auto residuals = [&](int from, int to, std::vector<double>& into, std::vector<bool>& told) {
        // Twice: a wild gate at a window's edge may bend the window's fit
        // towards itself more than any other gate lies off it, so the
        // second time the gates left out of each fit are those whose own
        // tests the first time found farthest off.
        double farthest = 0.0;
        for (int j = from; j < to; ++j) {
            told[j] = !wild[j] && deletedResidual(logTimes, logData, wild, j, into[j], nullptr, gapAt(j, n));
            if (told[j])
                farthest = std::max(farthest, into[j] * into[j]);
        }
        // Every gate within the error floor of its neighbours' fit: none
        // bends a window, and a second look would find nothing more.
        if (farthest < kErrorFloor * kErrorFloor)
            return;
        for (int j = from; j < to; ++j)
            farness[j] = told[j] ? into[j] * into[j] : 0.0;
        for (int j = from; j < to; ++j) {
            told[j] = !wild[j] && deletedResidual(logTimes, logData, wild, j, into[j], nullptr, gapAt(j, n), &farness);
        }
    };
    auto sideScale = [&](int j, const std::vector<double>& values, const std::vector<bool>& told) {
        std::vector<double> side;
        double scale = kErrorFloor * kErrorFloor;
        for (int direction : {-1, 1}) {
            side.clear();
            for (int k = 1; k <= kBeside; ++k) {
                const int i = j + direction * k;
                if (i >= 0 && i < n && told[i])
                    side.push_back(values[i] * values[i]);
            }
            if (side.size() >= kFewestBeside)
                scale = std::max(scale, medianVariance(side));
        }
        return scale;
    };
    // A gate no farther off than the scatter beside it could be at the
    // least, or than its own error, is not tried.
    const double least = kErrorFloor * kErrorFloor;
    std::vector<double> own(n, least);
    for (int j = 0; j < n && j < ownErrors.size(); ++j) {
        if (ownErrors[j] > 0.0)
            own[j] = std::max(least, ownErrors[j] * ownErrors[j]);
    }
    std::vector<double> beside(n);
    std::vector<bool> besideKnown(n);
    for (int round = 0; round < std::max(kFewestRounds, n / 10); ++round) {
        residuals(0, n, residual, known);
        // The farthest first; each tried with the scatter beside it told
        // without it.
        std::vector<std::pair<double, int> > ranked;
        for (int j = 0; j < n; ++j) {
            if (known[j])
                ranked.emplace_back(residual[j] * residual[j] / own[j], j);
        }
        std::sort(ranked.begin(), ranked.end(), std::greater<std::pair<double, int> >());
        bool found = false;
        for (size_t c = 0; c < ranked.size() && c < size_t(kCandidates) && !found && ranked[c].first > kWild; ++c) {
            const int j = ranked[c].second;
            wild[j] = true;
            const int from = std::max(0, j - kBeside);
            const int to = std::min(n, j + kBeside + 1);
            residuals(from, to, beside, besideKnown);
            besideKnown[j] = false;
            found = residual[j] * residual[j] > kWild * std::max(own[j], sideScale(j, beside, besideKnown));
            wild[j] = found;
        }
        if (!found)
            break;
    }
    // A burst near either end: there a gate is tested without a gap (a fit
    // would be carried beyond the gates next to it), so the rest of its
    // burst bends the fit that tests it. Each run of three, then two, gates
    // there, of a curve long enough, is tested whole: fitted from the gates
    // around or beyond it (kBurstTerms), every gate of it far off the same
    // way against the scatter beside the run (kBurstWild).
    std::vector<bool> run(n);
    for (int length = 3; length >= 2 && n >= kLargestWindow; --length) {
        for (int a = 0; a + length <= n; ++a) {
            // Elsewhere each gate's own test leaves out the gates beside it.
            if (gapAt(a, n) > 0 && gapAt(a + length - 1, n) > 0)
                continue;
            bool open = false;
            for (int k = a; k < a + length; ++k)
                open = open || !wild[k];
            if (!open)
                continue;
            run = wild;
            for (int k = a; k < a + length; ++k)
                run[k] = true;
            // Carried beyond the gates its fit stands on, a line; between
            // them, as a gate's own test fits.
            int window[kLargestWindow];
            const int count = windowOf(a, n, run, a, window);
            const bool between = count > 0 && window[0] < a && window[count - 1] >= a + length;
            // Far off the same way, at the least the scatter beside could
            // be, before that scatter is told.
            int side = 0;
            bool far = true;
            for (int k = a; k < a + length && far; ++k) {
                far = deletedResidual(logTimes, logData, run, k, residual[k], nullptr, 0, nullptr,
                                      between ? 0 : kBurstTerms)
                      && residual[k] * residual[k] > kBurstWild * own[k]
                      && (side == 0 || (residual[k] > 0.0) == (side > 0));
                side = residual[k] > 0.0 ? 1 : -1;
            }
            if (!far)
                continue;
            std::swap(wild, run);
            const int from = std::max(0, a - kBeside);
            const int to = std::min(n, a + length + kBeside);
            residuals(from, to, beside, besideKnown);
            for (int k = a; k < a + length; ++k)
                besideKnown[k] = false;
            const double scale = sideScale(a + length / 2, beside, besideKnown);
            for (int k = a; k < a + length && far; ++k)
                far = residual[k] * residual[k] > kBurstWild * std::max(own[k], scale);
            if (!far) {
                std::swap(wild, run);
                continue;
            }
            // The gates next to the burst, and between it and the end of
            // the curve, set aside alone while the burst bent the fits that
            // tested them, are tried again without it.
            for (int k = 0; k < n; ++k) {
                const bool before = k < a && (a - k <= kGap + 1 || a <= kGap + 1);
                const bool after = k >= a + length && (k - (a + length) < kGap + 1 || n - (a + length) <= kGap + 1);
                if (!(before || after) || !wild[k])
                    continue;
                double r = 0.0;
                wild[k] = false;
                const bool told = deletedResidual(logTimes, logData, wild, k, r, nullptr, gapAt(k, n));
                wild[k] = true;
                if (!told)
                    continue;
                residuals(std::max(0, k - kBeside), std::min(n, k + kBeside + 1), beside, besideKnown);
                besideKnown[k] = false;
                wild[k] = r * r > kWild * std::max(own[k], sideScale(k, beside, besideKnown));
            }
        }
    }
    for (int j = 0; j < n; ++j)
        result[j] = wild[j];
    return result;
}

GateNoise::Floor GateNoise::floorOf(const QVector<double>& logTimes, const QVector<double>& values,
                                    const QVector<bool>& wild)
{
    const int n = std::min(logTimes.size(), values.size());
    Floor floor;
    floor.onset = n;
    std::vector<bool> aside(n, false);
    std::vector<int> kept;
    for (int j = 0; j < n; ++j) {
        aside[j] = j < wild.size() && wild[j];
        if (!aside[j])
            kept.push_back(j);
    }
    const int m = static_cast<int>(kept.size());
    if (m < kMinGates)
        return floor;
    // The noise's size, read from the gates not set aside, so that no one
    // of them sets it or drops it: their RMS from the first sign of the
    // noise on (the first third of them left out, where the decay may still
    // outweigh the noise), without a value far off the rest; else, as the
    // median tells it, from the flat end on.
    double level = 0.0;
    const NoiseSigns signs = signsOfNoise(values, kept, aside);
    if (signs.count >= kFewestInNoise) {
        const int from = signs.first + (n - signs.first) / 3;
        std::vector<double> noise;
        size_t start = 0;
        for (int j : kept) {
            if (j < signs.first)
                continue;
            start += j < from;
            noise.push_back(values[j]);
        }
        level = noiseScale(noise, start);
    } else {
        std::vector<int> positive;
        for (int j : kept) {
            if (values[j] > 0.0)
                positive.push_back(j);
        }
        const int p = static_cast<int>(positive.size());
        const int flat = flatEnd(logTimes, values, positive);
        if (flat < p) {
            std::vector<double> plateau;
            for (int k = flat; k < p; ++k)
                plateau.push_back(values[positive[k]]);
            const double plateauLevel = medianScale(plateau);
            // A curve flat throughout is that of a very conductive ground
            // at early times: the curve must have fallen to its end.
            if (values[positive[0]] > kFallenToFloor * plateauLevel)
                level = plateauLevel;
        }
    }
    if (!(level > 0.0) || !std::isfinite(level))
        return floor;
    floor.level = level;
    // The noise begins where the curve (each gate with its neighbours, so
    // that a lone gate far off does not end it) falls to kSignalFloors
    // times the floor.
    for (int k = 0; k < m; ++k) {
        double three[3] = {0.0, 0.0, 0.0};
        int c = 0;
        for (int i = std::max(0, k - 1); i <= std::min(m - 1, k + 1); ++i)
            three[c++] = values[kept[i]];
        double median = 0.5 * (three[0] + three[c - 1]);
        if (c == 3)
            median = std::max(std::min(three[0], three[1]), std::min(std::max(three[0], three[1]), three[2]));
        if (median <= kSignalFloors * level) {
            floor.onset = kept[k];
            break;
        }
    }
    return floor;
}

QVector<double> GateNoise::gateErrors(const QVector<double>& logTimes, const QVector<double>& logData,
                                      const QVector<bool>& wildGates, double floorLevel, double floor)
{
    return gateErrors(logTimes, logData, wildGates, QVector<double>(logData.size(), floorLevel), floor);
}

QVector<double> GateNoise::gateErrors(const QVector<double>& logTimes, const QVector<double>& logData,
                                      const QVector<bool>& wildGates, const QVector<double>& absoluteNoise,
                                      double floor)
{
    const int n = std::min(logData.size(), logTimes.size());
    QVector<double> error(logData.size(), floor);
    std::vector<bool> wild(n, false);
    for (int j = 0; j < n && j < wildGates.size(); ++j)
        wild[j] = wildGates[j];
    std::vector<double> residual;
    std::vector<bool> known;
    std::vector<double> share(n, 0.0);
    if (n >= kMinGates)
        localResiduals(logTimes, logData, wild, residual, known);
    // The absolute noise's share of each gate's error: that noise over the
    // curve's level there (the local fit's, which the gate's own noise
    // moves less).
    for (int j = 0; j < n; ++j) {
        const double absolute = j < absoluteNoise.size() ? absoluteNoise[j] : 0.0;
        if (absolute > 0.0) {
            const double level = n >= kMinGates && known[j] ? logData[j] - residual[j] : logData[j];
            share[j] = std::min(1.0, absolute / std::exp(level));
            if (!std::isfinite(share[j]))
                share[j] = 1.0;
        }
    }
    auto withShare = [&](int j, double relative) {
        return std::min(1.0, std::sqrt(relative * relative + share[j] * share[j]));
    };
    if (n < kMinGates) {
        for (int j = 0; j < n; ++j)
            error[j] = withShare(j, floor);
        return error;
    }
    // The usable gates in order, and their squares, each taken as it would
    // be at the floor's relative error: where the absolute floor's share
    // outweighs it, the floor is what the gate's error holds.
    std::vector<int> gate;
    std::vector<double> squares;
    for (int j = 0; j < n; ++j) {
        if (known[j] && !wild[j]) {
            gate.push_back(j);
            squares.push_back(residual[j] * residual[j] * floor * floor / (floor * floor + share[j] * share[j]));
        }
    }
    if (squares.empty()) {
        for (int j = 0; j < n; ++j)
            error[j] = withShare(j, floor);
        return error;
    }
    // Each stretch of like scatter is fitted to its own. Noise at the floor
    // shows above the floor about half the time, so only a scatter above
    // the floor by more than the estimate's spread (that of a mean of so
    // many squares) raises the error: a curve as noisy as the floor is
    // fitted to its noise, a noisier one to its scatter.
    std::vector<Stretch> stretches;
    const int count = static_cast<int>(squares.size());
    splitWhereTheScatterChanges(squares, 0, count, stretchVariance(squares, 0, count, floor), floor, stretches);
    for (size_t k = 0; k < stretches.size(); ++k) {
        const int from = stretches[k].from;
        const double spread = std::sqrt(2.0 / (stretches[k].to - from));
        const double variance = stretches[k].variance;
        const double e = variance > floor * floor * (1.0 + kSpread * spread) ? std::sqrt(variance) : floor;
        // A gate set aside goes with the stretch before it.
        const int first = k == 0 ? 0 : gate[from];
        const int last = k + 1 == stretches.size() ? n - 1 : gate[stretches[k + 1].from] - 1;
        for (int j = first; j <= last; ++j)
            error[j] = withShare(j, e);
    }
    return error;
}

QVector<double> GateNoise::gateErrors(const QVector<double>& logTimes, const QVector<double>& logData, double floor)
{
    const int n = std::min(logData.size(), logTimes.size());
    const QVector<bool> wild = wildGates(logTimes, logData);
    QVector<double> error = gateErrors(logTimes, logData, wild, 0.0, floor);
    // A gate set aside: as far off as it lies from its neighbours' decay.
    std::vector<bool> aside(n, false);
    for (int j = 0; j < n; ++j)
        aside[j] = wild[j];
    for (int j = 0; j < n; ++j) {
        double r = 0.0;
        double fit = 0.0;
        if (aside[j] && deletedResidual(logTimes, logData, aside, j, r, &fit, gapAt(j, n)))
            error[j] = std::min(1.0, std::max(error[j], std::fabs(logData[j] - fit)));
    }
    return error;
}
