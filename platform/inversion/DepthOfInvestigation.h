#ifndef HW_DEPTHOFINVESTIGATION_H
#define HW_DEPTHOFINVESTIGATION_H

// The depth below which a sounding's data say little of its model, from the
// model's sensitivity to its data (Christiansen and Auken 2012): each
// layer's sensitivity is the sum over the gates that carried weight of
// |d ln|dBz/dt| / d ln rho| over the gate's relative error; summed from the
// bottom up, the depth of investigation is where the sum reaches a
// threshold that is the same for every station. Noisier data (larger
// errors, fewer gates) reach it higher up.
//
// The sum is an integral over depth of the sensitivity per unit of log
// depth, read within a layer as spread evenly over it in log depth (in
// depth over the top layer): splitting a layer in two splits its
// sensitivity between the halves and leaves the depth where it stood.

#include <QVector>

#include "platform/inversion/InversionMethodExport.h"

class INVERSIONMETHOD_EXPORT DepthOfInvestigation
{
public:
    // The threshold, in the gates' errors summed over them: a change of the
    // earth below the depth of investigation by a factor e moves the curve
    // by this many errors, all gates together (some 1.5 errors a gate on a
    // survey's curve of 30 or so gates that carry signal). Lower, a noisy
    // curve's model is believed where its last gates, near the noise,
    // have led it astray; higher, a clean curve's well-resolved depths
    // are faded.
    static constexpr double kThreshold = 50.0;

    // boundaries: the lower boundary (m, positive, increasing) of each
    // layer, as LayeredInversion takes them (the last layer continues as
    // the basement from the one but last). jacobian: one row per gate of
    // d ln|dBz/dt| / d ln rho per layer. errors: each gate's relative
    // error; a gate whose error is not finite and > 0 carries no weight.
    // The depth (m, >= 0): 0 when the data reach the threshold nowhere,
    // the top of the basement when they reach it within the basement; NaN
    // for fewer than two layers, sizes that do not agree or a sensitivity
    // that is not finite.
    static double of(const QVector<double>& boundaries, const QVector<double>& jacobian,
                     const QVector<double>& errors, double threshold = kThreshold);

    // Each layer's sensitivity as summed above (empty when the sizes do not
    // agree).
    static QVector<double> layerSensitivities(int layers, const QVector<double>& jacobian,
                                              const QVector<double>& errors);
};

#endif
