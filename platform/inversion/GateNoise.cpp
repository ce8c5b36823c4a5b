#include "platform/inversion/GateNoise.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_linalg.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Gates of each local cubic; the gates on either side whose residuals give
// a gate's scatter; a gate the local fit all but passes through (leverage
// near 1) tells nothing.
constexpr int kWindow = 9;
constexpr int kTerms = 4;
constexpr int kReach = 6;
constexpr double kMaxLeverage = 0.99;
// A local fit whose design is this close to singular (reciprocal condition
// number of its triangular factor, the abscissae scaled to the window)
// gives no residual.
constexpr double kLeastConditioning = 1e-10;
// The share of the smallest squares that give the curve's noise, and their
// mean over the variance for a normal noise; the median of the square of a
// normal variable over its variance; the clip of a square (nine variances:
// three standard deviations).
constexpr double kQuietShare = 0.75;
constexpr double kQuietMean = 0.36852405098356217;
constexpr double kMedianSquare = 0.4549364231195724;
constexpr double kClip = 9.0;
// The part of a squared scatter that chance alone gives: over the curve in
// squared floors, over a neighbourhood in the curve's own mean squares.
constexpr double kChanceScatter = 1.0;
constexpr double kChanceCurveScatter = 0.5;

// Residual of each gate from a cubic in ln t through its nearest
// neighbours (a window shifted inwards at the ends, without the gates set
// aside as wild), divided by the share of the gate's noise the residual
// keeps: sqrt(1 - h) for the gate's leverage h, sqrt(1 + h) for a wild
// gate that the fit leaves out. Each then holds the gate's noise, about; a
// wide window keeps neighbouring residuals nearly independent, so that a
// few of them tell the noise's size.
void localResiduals(const QVector<double>& logTimes, const QVector<double>& logData, const std::vector<bool>& wild,
                    std::vector<double>& residual, std::vector<bool>& known)
{
    const int n = logData.size();
    const int width = std::min(kWindow, n);
    residual.assign(n, 0.0);
    known.assign(n, false);
    double design[kWindow * kTerms];
    double values[kWindow];
    double tau[kTerms];
    double coefficients[kTerms];
    double fitted[kWindow];
    double leverage[kTerms];
    double work[3 * kTerms];
    gsl_vector_view tauView = gsl_vector_view_array(tau, kTerms);
    gsl_vector_view coefficientView = gsl_vector_view_array(coefficients, kTerms);
    gsl_vector_view leverageView = gsl_vector_view_array(leverage, kTerms);
    gsl_vector_view workView = gsl_vector_view_array(work, 3 * kTerms);
    for (int j = 0; j < n; ++j) {
        const int first = std::min(std::max(0, j - width / 2), n - width);
        // The abscissae scaled to the window's extent keep the design well
        // conditioned whatever the gates' spacing.
        double extent = 0.0;
        for (int k = first; k < first + width; ++k)
            extent = std::max(extent, std::fabs(logTimes[k] - logTimes[j]));
        if (!(extent > 0.0) || !std::isfinite(extent))
            continue;
        int used = 0;
        for (int k = first; k < first + width; ++k) {
            if (wild[k])
                continue;
            const double x = (logTimes[k] - logTimes[j]) / extent;
            double* row = design + used * kTerms;
            row[0] = 1.0;
            row[1] = x;
            row[2] = x * x;
            row[3] = x * x * x;
            values[used] = logData[k];
            ++used;
        }
        if (used <= kTerms)
            continue;
        gsl_matrix_view a = gsl_matrix_view_array(design, used, kTerms);
        gsl_linalg_QR_decomp(&a.matrix, &tauView.vector);
        double rcond = 0.0;
        gsl_linalg_QR_rcond(&a.matrix, &rcond, &workView.vector);
        if (!(rcond >= kLeastConditioning))
            continue;
        gsl_vector_view b = gsl_vector_view_array(values, used);
        gsl_vector_view r = gsl_vector_view_array(fitted, used);
        gsl_linalg_QR_lssolve(&a.matrix, &tauView.vector, &b.vector, &coefficientView.vector, &r.vector);
        // The fit at x = 0 is the first coefficient; the gate's leverage is
        // e0' (R'R)^-1 e0 = |R'^-1 e0|^2.
        std::fill(leverage, leverage + kTerms, 0.0);
        leverage[0] = 1.0;
        gsl_matrix_const_view upper = gsl_matrix_const_submatrix(&a.matrix, 0, 0, kTerms, kTerms);
        gsl_blas_dtrsv(CblasUpper, CblasTrans, CblasNonUnit, &upper.matrix, &leverageView.vector);
        double h = 0.0;
        for (double v : leverage)
            h += v * v;
        const double fit = coefficients[0];
        if (!(h >= 0.0 && h < kMaxLeverage) || !std::isfinite(fit))
            continue;
        residual[j] = (logData[j] - fit) / std::sqrt(wild[j] ? 1.0 + h : 1.0 - h);
        known[j] = std::isfinite(residual[j]);
    }
}

// A normal noise's variance from squares of it: the mean of the smallest
// kQuietShare of them over kQuietMean, or the median over kMedianSquare;
// 0 for none.
double quietVariance(std::vector<double> squares)
{
    if (squares.empty())
        return 0.0;
    std::sort(squares.begin(), squares.end());
    const size_t quiet = std::max<size_t>(1, size_t(std::lround(kQuietShare * squares.size())));
    double sum = 0.0;
    for (size_t k = 0; k < quiet; ++k)
        sum += squares[k];
    return sum / quiet / kQuietMean;
}

double medianVariance(std::vector<double> squares)
{
    if (squares.empty())
        return 0.0;
    const size_t mid = squares.size() / 2;
    std::nth_element(squares.begin(), squares.begin() + mid, squares.end());
    return squares[mid] / kMedianSquare;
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
    // fits of their neighbours nor count as the curve's scatter.
    std::vector<bool> wild(n, false);
    std::vector<double> residual;
    std::vector<bool> known;
    const int mostWild = std::max(1, n / 10);
    for (int round = 0;; ++round) {
        localResiduals(logTimes, logData, wild, residual, known);
        int farthest = -1;
        for (int j = 0; j < n; ++j) {
            if (known[j] && !wild[j] && (farthest < 0 || std::fabs(residual[j]) > std::fabs(residual[farthest])))
                farthest = j;
        }
        if (round == mostWild || farthest < 0)
            break;
        // Far against the curve's noise and against the mean square of its
        // neighbourhood (where a noisier stretch of the curve begins, that
        // holds the noisier gates).
        std::vector<double> others;
        double near = 0.0;
        int nearCount = 0;
        for (int j = 0; j < n; ++j) {
            if (!known[j] || wild[j] || j == farthest)
                continue;
            others.push_back(residual[j] * residual[j]);
            if (std::abs(j - farthest) <= kReach) {
                near += residual[j] * residual[j];
                ++nearCount;
            }
        }
        const double scale = std::max({floor * floor, quietVariance(others), nearCount > 0 ? near / nearCount : 0.0});
        if (!(residual[farthest] * residual[farthest] > kClip * scale))
            break;
        wild[farthest] = true;
    }
    std::vector<double> squares;
    for (int j = 0; j < n; ++j) {
        if (known[j] && !wild[j])
            squares.push_back(residual[j] * residual[j]);
    }
    if (squares.empty())
        return error;
    // The curve's own noise holds for every gate: from the mean of the
    // smallest kQuietShare of the squares, which the noisier late gates of a
    // curve hardly move. Noise at the floor shows above the floor about half
    // the time, so only what exceeds the floor by more than the estimate's
    // spread raises it: a curve as noisy as the floor is fitted to its noise,
    // a noisier one to its scatter. Where a neighbourhood's mean square
    // exceeds the curve's by more than chance would, that holds there.
    const double curveSquare = quietVariance(squares);
    const double curveScatter = curveSquare - kChanceCurveScatter * floor * floor;
    const double base = std::max(floor * floor, curveSquare);
    std::vector<double> window;
    for (int j = 0; j < n; ++j) {
        window.clear();
        for (int k = std::max(0, j - kReach); k <= std::min(n - 1, j + kReach); ++k) {
            if (known[k] && !wild[k])
                window.push_back(residual[k] * residual[k]);
        }
        double local = 0.0;
        if (!window.empty()) {
            // Each square clipped at kClip times the neighbourhood's own
            // median estimate.
            const double localClip = kClip * std::max(base, medianVariance(window));
            double sum = 0.0;
            for (double q : window)
                sum += std::min(q, localClip);
            local = sum / window.size() - kChanceScatter * base;
        }
        error[j] = std::min(1.0, std::sqrt(std::max({floor * floor, curveScatter, local})));
    }
    return error;
}
