#ifndef HW_VIEWS_SECTIONCOLOURSPAN_H
#define HW_VIEWS_SECTIONCOLOURSPAN_H

#include <QtGui/qrgb.h>

class QLinearColorMap;

// The values a section's colours are spread over: one rule for every view
// that colours a section (the section map and the section plots of the
// line and station views).
//
// Values that differ by a part in ten thousand or less are one value, as a
// uniform half-space comes back from the inversion: the section is one
// colour, the ramp's middle, and not the whole ramp spread over the
// rounding. Otherwise the ramp runs from the smallest value to the largest,
// and a value beyond them (a cubic column overshoots a little past its
// data) takes the colour of the nearer end.
class SectionColourSpan
{
public:
    SectionColourSpan() = default;   // no values: nothing is coloured
    SectionColourSpan(double smallest, double largest);

    // There is something to colour: a uniform section, or values of a
    // finite range.
    bool isColoured() const { return m_coloured; }
    bool isUniform() const { return m_uniform; }
    double smallest() const { return m_smallest; }
    double largest() const { return m_largest; }
    // The one value a uniform section stands for.
    double uniformValue() const { return 0.5 * (m_smallest + m_largest); }

    // The colour of a value of the section (blank when nothing is coloured).
    QRgb colour(const QLinearColorMap &ramp, double value) const;

    // Position on the ramp of a uniform section's colour.
    static constexpr double kUniformPosition = 0.5;
    // Far below what a section can resolve, far above the rounding of the
    // values exported and read back.
    static constexpr double kUniformTolerance = 1e-4;

private:
    double m_smallest = 0.0;
    double m_largest = 0.0;
    bool m_coloured = false;
    bool m_uniform = false;
};

#endif // HW_VIEWS_SECTIONCOLOURSPAN_H
