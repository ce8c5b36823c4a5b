#include "platform/inversion/GateNoise.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_linalg.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Gates of each local cubic and its terms; a gate the local fit all but
// passes through (leverage near 1) tells nothing.
constexpr int kWindow = 9;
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
// A wild gate's square, in variances of the scatter beside it (such
// residuals, each fitted without its farthest neighbour, run about 1.3
// times the noise's variance: about three standard deviations); the gates
// on either side that tell that scatter, and the fewest of them that do.
constexpr double kWild = 7.0;
constexpr int kBeside = 10;
constexpr size_t kFewestBeside = 3;
// Where the scatter changes: the fewest usable gates of a stretch, the
// likelihood ratio a cut must reach and the one at which the parts' own
// scatter holds whole, and the squares (in squared floors) too small to
// matter.
constexpr int kShortest = 8;
constexpr double kEvidence = 8.0;
constexpr double kCertain = 16.0;
constexpr double kNegligible = 0.01;
// A stretch's scatter raises its error above the floor only by more than
// this many of the estimate's standard deviations.
constexpr double kSpread = 1.0;

// A least-squares cubic in ln t through some gates of a curve, ln t taken
// about a centre and scaled to the gates' extent, so that its design stays
// well conditioned whatever the gates' spacing.
struct LocalCubic {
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
              double centre, LocalCubic& cubic)
{
    if (count <= kTerms || count > kWindow)
        return false;
    cubic.centre = centre;
    cubic.extent = 0.0;
    for (int k = 0; k < count; ++k)
        cubic.extent = std::max(cubic.extent, std::fabs(logTimes[gates[k]] - centre));
    if (!(cubic.extent > 0.0) || !std::isfinite(cubic.extent))
        return false;
    double design[kWindow * kTerms];
    double values[kWindow];
    double residuals[kWindow];
    double tau[kTerms];
    double work[3 * kTerms];
    for (int k = 0; k < count; ++k) {
        powers((logTimes[gates[k]] - centre) / cubic.extent, design + k * kTerms);
        values[k] = logData[gates[k]];
    }
    gsl_matrix_view a = gsl_matrix_view_array(design, count, kTerms);
    gsl_vector_view tauView = gsl_vector_view_array(tau, kTerms);
    gsl_linalg_QR_decomp(&a.matrix, &tauView.vector);
    // The conditioning of the triangular factor is that of the design.
    double rcond = 0.0;
    gsl_vector_view workView = gsl_vector_view_array(work, 3 * kTerms);
    gsl_linalg_QR_rcond(&a.matrix, &rcond, &workView.vector);
    if (!(rcond >= kLeastConditioning))
        return false;
    gsl_vector_view b = gsl_vector_view_array(values, count);
    gsl_vector_view r = gsl_vector_view_array(residuals, count);
    gsl_vector_view c = gsl_vector_view_array(cubic.coefficients, kTerms);
    gsl_linalg_QR_lssolve(&a.matrix, &tauView.vector, &b.vector, &c.vector, &r.vector);
    for (int i = 0; i < kTerms; ++i) {
        for (int k = 0; k < kTerms; ++k)
            cubic.upper[i * kTerms + k] = k >= i ? gsl_matrix_get(&a.matrix, i, k) : 0.0;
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
    for (int k = 0; k < kTerms; ++k)
        value += cubic.coefficients[k] * p[k];
    gsl_matrix_const_view upper = gsl_matrix_const_view_array(cubic.upper, kTerms, kTerms);
    gsl_vector_view pv = gsl_vector_view_array(p, kTerms);
    gsl_blas_dtrsv(CblasUpper, CblasTrans, CblasNonUnit, &upper.matrix, &pv.vector);
    leverage = 0.0;
    for (double v : p)
        leverage += v * v;
    return std::isfinite(value) && std::isfinite(leverage);
}

// The gates of gate j's window (the kWindow nearest, shifted inwards at the
// ends) that are not set aside nor left out.
int windowOf(int j, int n, const std::vector<bool>& wild, int leftOut, int* gates)
{
    const int width = std::min(kWindow, n);
    const int first = std::min(std::max(0, j - width / 2), n - width);
    int count = 0;
    for (int k = first; k < first + width; ++k) {
        if (!wild[k] && k != leftOut)
            gates[count++] = k;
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

// How far gate j lies off the cubic through the rest of its window
// (without the gates set aside), without the one of them farthest off that
// cubic: the gate's prediction error over its share of the noise,
// sqrt(1 + h). One other wild gate in the window then bends neither that
// gate's cubic nor its neighbours'.
bool deletedResidual(const QVector<double>& logTimes, const QVector<double>& logData, const std::vector<bool>& wild,
                     int j, double& residual)
{
    int gates[kWindow];
    int count = windowOf(j, logData.size(), wild, j, gates);
    LocalCubic cubic;
    if (!fitCubic(logTimes, logData, gates, count, logTimes[j], cubic))
        return false;
    if (count > kTerms + 2) {
        int farthest = -1;
        double largest = -1.0;
        for (int k = 0; k < count; ++k) {
            double fit = 0.0;
            double h = 0.0;
            if (!cubicAt(cubic, logTimes[gates[k]], fit, h) || !(h < kMaxLeverage))
                continue;
            const double r = (logData[gates[k]] - fit) * (logData[gates[k]] - fit) / (1.0 - h);
            if (r > largest) {
                largest = r;
                farthest = gates[k];
            }
        }
        if (farthest >= 0) {
            count = static_cast<int>(std::remove(gates, gates + count, farthest) - gates);
            if (!fitCubic(logTimes, logData, gates, count, logTimes[j], cubic))
                return false;
        }
    }
    double fit = 0.0;
    double h = 0.0;
    if (!cubicAt(cubic, logTimes[j], fit, h))
        return false;
    residual = (logData[j] - fit) / std::sqrt(1.0 + h);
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
// variance is the stretch's as a whole; a cut whose ratio only just passes
// kEvidence moves the parts' variances only part of the way from it to
// their own, all the way at kCertain (chance alone cuts a curve of uniform
// noise now and then).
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
    const double share = std::min(1.0, (best - kEvidence) / (kCertain - kEvidence));
    for (const auto& part : {std::make_pair(from, cut), std::make_pair(cut, to)}) {
        const double own = stretchVariance(squares, part.first, part.second, floor);
        splitWhereTheScatterChanges(squares, part.first, part.second, share * own + (1.0 - share) * variance, floor,
                                    stretches);
    }
}

} // namespace

QVector<double> GateNoise::gateErrors(const QVector<double>& logTimes, const QVector<double>& logData, double floor)
{
    const int n = std::min(logData.size(), logTimes.size());
    QVector<double> error(logData.size(), floor);
    if (n < kMinGates)
        return error;
    // Gates far off the rest (a spike, a point dragged away) are set aside
    // one by one, the farthest first, so that they neither bend the local
    // fits of their neighbours nor count as the curve's scatter. Each gate
    // is measured against a fit of its neighbours without it and without
    // the one of them farthest off, so that two wild gates near each other
    // do not hide each other. Far means against the scatter on either side
    // of the gate, whichever is larger (where a noisier stretch of the curve
    // begins, the gates beyond hold the noisier scatter), each side's told
    // by the median of its squares, which another wild gate there hardly
    // moves.
    std::vector<bool> wild(n, false);
    std::vector<double> side;
    for (int round = 0; round < std::max(1, n / 10); ++round) {
        int farthest = -1;
        double largest = 0.0;
        for (int j = 0; j < n; ++j) {
            double r = 0.0;
            if (!wild[j] && deletedResidual(logTimes, logData, wild, j, r) && std::fabs(r) > std::fabs(largest)) {
                farthest = j;
                largest = r;
            }
        }
        if (farthest < 0)
            break;
        // The scatter beside it, with the gate itself left out.
        wild[farthest] = true;
        double scale = floor * floor;
        for (int direction : {-1, 1}) {
            side.clear();
            for (int k = 1; k <= kBeside; ++k) {
                const int j = farthest + direction * k;
                double r = 0.0;
                if (j >= 0 && j < n && !wild[j] && deletedResidual(logTimes, logData, wild, j, r))
                    side.push_back(r * r);
            }
            if (side.size() >= kFewestBeside)
                scale = std::max(scale, medianVariance(side));
        }
        if (!(largest * largest > kWild * scale)) {
            wild[farthest] = false;
            break;
        }
    }
    std::vector<double> residual;
    std::vector<bool> known;
    localResiduals(logTimes, logData, wild, residual, known);
    // The usable gates in order, and their squares.
    std::vector<int> gate;
    std::vector<double> squares;
    for (int j = 0; j < n; ++j) {
        if (known[j] && !wild[j]) {
            gate.push_back(j);
            squares.push_back(residual[j] * residual[j]);
        }
    }
    if (squares.empty())
        return error;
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
            error[j] = std::min(1.0, e);
    }
    return error;
}
