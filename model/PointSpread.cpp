#include "model/PointSpread.h"

#include <algorithm>
#include <cmath>

void PointSpread::add(double x, double y, double z)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    // Welford's update: survey coordinates are large beside the spread that
    // decides, which a plain sum of squares would cancel away.
    ++m_count;
    const double p[3] = {x, y, z};
    double before[3];
    double after[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = p[i] - m_mean[i];
        m_mean[i] += before[i] / m_count;
        after[i] = p[i] - m_mean[i];
    }
    m_xx += before[0] * after[0];
    m_yy += before[1] * after[1];
    m_zz += before[2] * after[2];
    m_xy += before[0] * after[1];
}

void PointSpread::planVariances(double& along, double& across) const
{
    along = across = 0.0;
    if (m_count < 2)
        return;
    const double a = std::max(0.0, m_xx / m_count);
    const double c = std::max(0.0, m_yy / m_count);
    const double b = m_xy / m_count;
    along = 0.5 * (a + c) + std::hypot(0.5 * (a - c), b);
    // From the determinant: the difference of the two would cancel.
    if (along > 0.0)
        across = std::max(0.0, (a * c - b * b) / along);
}

double PointSpread::alongSpread() const
{
    double along = 0.0;
    double across = 0.0;
    planVariances(along, across);
    return std::sqrt(along);
}

double PointSpread::acrossSpread() const
{
    double along = 0.0;
    double across = 0.0;
    planVariances(along, across);
    return std::sqrt(across);
}

double PointSpread::elevationSpread() const
{
    return m_count < 2 ? 0.0 : std::sqrt(std::max(0.0, m_zz / m_count));
}

bool PointSpread::spansVolume() const
{
    if (m_count < 4)
        return false;
    const double along = alongSpread();
    const double across = acrossSpread();
    const double elevation = elevationSpread();
    // One level, or one place in plan, up to the rounding of the
    // coordinates.
    const double scale = std::max(along, elevation);
    if (!(scale > 0.0) || !std::isfinite(scale))
        return false;
    if (elevation <= 1e-9 * scale || along <= 1e-9 * scale)
        return false;
    return across > kFlatFraction * std::min(along, elevation);
}
