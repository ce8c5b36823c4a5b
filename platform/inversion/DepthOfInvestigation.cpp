/*
 * Sums each layer's sensitivity over the gates that carry weight, then adds layers from the
 * basement upward until the running sum reaches the threshold, and places the depth inside the
 * layer that crosses it. of depends on layerSensitivities, and any mismatch of sizes or non-finite
 * sum gives NaN.
 */
#include "platform/inversion/DepthOfInvestigation.h"

#include <cmath>
#include <limits>

QVector<double> DepthOfInvestigation::layerSensitivities(int layers, const QVector<double>& jacobian,
                                                         const QVector<double>& errors)
{
    QVector<double> s;
    if (layers <= 0 || jacobian.size() != layers * errors.size())
        return s;
    s.fill(0.0, layers);
    for (int g = 0; g < errors.size(); ++g) {
        const double e = errors[g];
        // The negated test also drops a NaN error.
        if (!(std::isfinite(e) && e > 0.0))
            continue;
        // The jacobian is row-major, one row of `layers` values per gate.
        const double* row = jacobian.constData() + g * layers;
        for (int k = 0; k < layers; ++k)
            s[k] += std::fabs(row[k]) / e;
    }
    return s;
}

double DepthOfInvestigation::of(const QVector<double>& boundaries, const QVector<double>& jacobian,
                                const QVector<double>& errors, double threshold)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int n = boundaries.size();
    const QVector<double> s = layerSensitivities(n, jacobian, errors);
    if (n < 2 || s.isEmpty())
        return nan;
    for (double v : s) {
        if (!std::isfinite(v))
            return nan;
    }
    // The basement: the data reach into it, as deep as the ladder tells.
    double below = s[n - 1];
    if (below >= threshold)
        return boundaries[n - 2];
    for (int k = n - 2; k >= 0; --k) {
        const double above = below + s[k];
        if (above >= threshold) {
            const double bottom = boundaries[k];
            const double top = k > 0 ? boundaries[k - 1] : 0.0;
            // The fraction of layer k needed: below 40, s[k] 20, threshold 50 gives 0.5.
            const double share = s[k] > 0.0 ? (threshold - below) / s[k] : 0.0;
            if (top > 0.0 && bottom > top)
                return std::exp(std::log(bottom) - share * std::log(bottom / top));
            // The top layer, whose top is 0, is interpolated linearly in depth.
            return bottom - share * (bottom - top);
        }
        below = above;
    }
    return 0.0;
}
