#ifndef HW_GATENOISE_H
#define HW_GATENOISE_H

// The relative error of each gate of a decay curve, read from the curve
// itself: how far each gate scatters about a smooth decay.
//
// Each gate's residual comes from a cubic in ln t through its nearest
// neighbours, scaled for the gate's leverage, so that it holds about the
// gate's noise. Gates far off the rest (a spike, a point dragged away) are
// set aside first. The curve is then cut where the size of its residuals
// changes by more than chance (a curve quiet early and noisy late), and
// each stretch's error is its own scatter where that lies above the floor
// by more than the estimate's spread, the floor otherwise.

#include <QVector>

#include "platform/inversion/InversionMethodExport.h"

class INVERSIONMETHOD_EXPORT GateNoise
{
public:
    // logTimes and logData: ln t and ln|value| of each gate, in order of
    // time. Every error is at least floor (and at most 1); a curve of
    // fewer than kMinGates gates gets the floor throughout.
    static QVector<double> gateErrors(const QVector<double>& logTimes, const QVector<double>& logData,
                                      double floor = kErrorFloor);

    static constexpr double kErrorFloor = 0.03;
    static constexpr int kMinGates = 7;
};

#endif
