/*
 * The constructor decides once whether the values span a range, collapse to one value, or give
 * nothing to colour; colour() follows that choice.
 */
#include "views/SectionColourSpan.h"

#include "views/QLinearColorMap.h"

#include <algorithm>
#include <cmath>

SectionColourSpan::SectionColourSpan(double smallest, double largest)
    : m_smallest(smallest)
    , m_largest(largest)
{
    if (!std::isfinite(smallest) || !std::isfinite(largest) || smallest > largest)
        return;
    const double width = largest - smallest;
    // Relative width: 100 and 100.005 give 0.005 ≤ 1e-4 × 100.005, so uniform; 0 and 0 give 0 ≤ 0,
    // uniform too.
    m_uniform = width <= kUniformTolerance * std::max(std::fabs(smallest), std::fabs(largest));
    m_coloured = m_uniform || (width > 0.0 && std::isfinite(width));
}

QRgb SectionColourSpan::colour(const QLinearColorMap &ramp, double value) const
{
    if (!m_coloured)
        return qRgb(255, 255, 255);
    if (m_uniform)
        return ramp.rgb(1.0, 0.0, kUniformPosition);
    const double v = std::min(std::max(value, m_smallest), m_largest);
    return ramp.rgb(m_largest, m_smallest, v);
}
