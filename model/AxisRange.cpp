#include "model/AxisRange.h"

#include <algorithm>
#include <cmath>

namespace {

// Below a millionth of a millionth of their size two ends are one value to
// an axis: the libraries' own rounding would show as ticks.
constexpr double kLeastRelativeWidth = 1e-12;
// Values this close to zero are zero to an axis.
constexpr double kZero = 1e-280;

} // namespace

bool AxisRange::usableLinear(double low, double high)
{
    if (!(std::fabs(low) <= kLinearLimit && std::fabs(high) <= kLinearLimit))
        return false;   // also NaN
    const double size = std::max({std::fabs(low), std::fabs(high), kZero});
    return high - low > kLeastRelativeWidth * size;
}

bool AxisRange::usableLogarithmic(double low, double high)
{
    return low >= kLogLowest && high <= kLogHighest && low < high;
}

QPair<double, double> AxisRange::finite(double low, double high)
{
    if (std::isnan(low))
        low = std::isnan(high) ? 0.0 : high;
    if (std::isnan(high))
        high = low;
    low = std::max(-kLinearLimit, std::min(kLinearLimit, low));
    high = std::max(-kLinearLimit, std::min(kLinearLimit, high));
    if (low > high)
        std::swap(low, high);
    return qMakePair(low, high);
}

QPair<double, double> AxisRange::linear(double low, double high)
{
    if (usableLinear(low, high))
        return qMakePair(low, high);
    const QPair<double, double> ends = finite(low, high);
    low = ends.first;
    high = ends.second;
    if (usableLinear(low, high))
        return qMakePair(low, high);
    const double centre = 0.5 * low + 0.5 * high;
    if (std::fabs(centre) < kZero)
        return qMakePair(-1.0, 1.0);
    const double half = 0.05 * std::fabs(centre);
    return qMakePair(centre - half, centre + half);
}

QPair<double, double> AxisRange::logarithmic(double low, double high)
{
    if (usableLogarithmic(low, high))
        return qMakePair(low, high);
    if (std::isnan(low))
        low = kLogLowest;
    if (std::isnan(high))
        high = kLogHighest;
    low = std::max(kLogLowest, std::min(kLogHighest, low));
    high = std::max(kLogLowest, std::min(kLogHighest, high));
    if (low > high)
        std::swap(low, high);
    if (low < high)
        return qMakePair(low, high);
    // Ends that met: the decade they stand in, inside the doubles.
    const double decade = std::max(std::floor(std::log10(low)), -307.0);
    if (decade >= 308.0)
        return qMakePair(1e307, kLogHighest);
    return qMakePair(std::pow(10.0, decade), std::pow(10.0, decade + 1.0));
}
