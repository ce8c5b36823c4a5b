#ifndef HW_MODEL_AXISRANGE_H
#define HW_MODEL_AXISRANGE_H

#include <QPair>

// The ends handed to a chart axis (Qt Charts, Qwt, VTK). Those libraries
// divide by the width, take logarithms and count ticks from the ends: an
// infinite end, a reversed range or one of no width takes them down or
// makes them loop. Whatever the data held (up to the largest double,
// subnormals, all equal), what comes out is finite, ordered and of a
// width the axis can map to pixels.
class AxisRange
{
public:
    // Ends of a linear axis. A NaN end takes the other's value, ends
    // beyond +-kLinearLimit (infinities too) are brought to it, reversed
    // ends are swapped, and a range narrower than a millionth of a
    // millionth of its size (all values equal) becomes its middle +-5 %
    // (-1 to 1 about 0).
    static QPair<double, double> linear(double low, double high);
    // Ends for an axis that copes with no width itself (the toolkit's cube
    // axes): as linear(), but ends that are equal stay so.
    static QPair<double, double> finite(double low, double high);
    // Ends of a logarithmic axis: brought within [kLogLowest, kLogHighest]
    // (a NaN end to the nearer limit), reversed ends swapped; ends that
    // met become the decade they stand in.
    static QPair<double, double> logarithmic(double low, double high);

    // Whether typed or stored ends can go to an axis as they are.
    static bool usableLinear(double low, double high);
    static bool usableLogarithmic(double low, double high);

    static constexpr double kLinearLimit = 1e300;
    // The smallest normal power of ten, and the largest double.
    static constexpr double kLogLowest = 1e-307;
    static constexpr double kLogHighest = 1.7976931348623157e308;
};

#endif // HW_MODEL_AXISRANGE_H
