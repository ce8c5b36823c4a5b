#ifndef HW_GATENOISE_H
#define HW_GATENOISE_H

// The noise of a decay curve, read from the curve itself: a relative part,
// how far each gate scatters about a smooth decay, and an absolute floor
// that the curve falls into at late times.
//
// Each gate's residual comes from a cubic in ln t through its nearest
// neighbours, scaled for the gate's leverage, so that it holds about the
// gate's noise. Gates far off the rest (a spike, a point dragged away, a
// burst of a few) are set aside first. The curve is then cut where the
// size of its residuals changes by more than chance (a curve quiet early
// and noisy late), and each stretch's error is its own scatter where that
// lies above the floor by more than the estimate's spread, the floor
// otherwise. An absolute floor adds its share at each gate, the floor over
// the curve's level there.

#include <QVector>

#include "platform/inversion/InversionMethodExport.h"

class INVERSIONMETHOD_EXPORT GateNoise
{
public:
    // logTimes and logData: ln t and ln|value| of each gate, in order of
    // time. Every error is at least floor (and at most 1); a curve of
    // fewer than kMinGates gates gets the floor throughout. A wild gate
    // (below) gets an error as large as its distance from its neighbours'
    // decay.
    static QVector<double> gateErrors(const QVector<double>& logTimes, const QVector<double>& logData,
                                      double floor = kErrorFloor);
    // The same with the wild gates given (they neither bend their
    // neighbours' local fits nor count as scatter; their own errors are
    // those of their stretch) and an absolute floor in the units of the
    // data (0 for none), whose share at each gate adds to the relative
    // error in quadrature.
    static QVector<double> gateErrors(const QVector<double>& logTimes, const QVector<double>& logData,
                                      const QVector<bool>& wild, double floorLevel, double floor = kErrorFloor);
    // The same with an absolute noise of each gate's own (a standard error
    // measured beside the curve, or a floor), in the units of the data (0
    // for none): the relative part is then the scatter those noises leave
    // unexplained, never below floor.
    static QVector<double> gateErrors(const QVector<double>& logTimes, const QVector<double>& logData,
                                      const QVector<bool>& wild, const QVector<double>& absoluteNoise,
                                      double floor = kErrorFloor);
    // The gates far off the rest (a spike, a point dragged away, a burst of
    // up to three side by side, one at either end): far off the decay of
    // their neighbours against the scatter beside them and against their
    // own relative error where it is known (ownErrors, one per gate, 0 for
    // unknown).
    static QVector<bool> wildGates(const QVector<double>& logTimes, const QVector<double>& logData,
                                   const QVector<double>& ownErrors = QVector<double>());

    // The absolute noise a curve falls into, read from the curve. A layered
    // earth's decay only falls, and never to zero: among the latest gates,
    // values at or below zero (or set aside as wild far below the gate
    // before), and rises from one gate to the next, tell the noise, whose
    // size is then read from the values from the first such sign on (the
    // first third of them left out, where the decay may still outweigh
    // it). Without such signs, a curve that has fallen to a flat end, one
    // that falls more slowly than any layered earth's decay, shows the
    // noise as that end's level. Either size is read over the gates not set
    // aside, so that no one gate far off sets it or drops it (the RMS
    // without a value far off the rest, or the median's scale). The noise
    // begins where the curve, each gate taken with its neighbours, falls to
    // kSignalFloors times it. level 0 when no noise shows (or fewer than
    // kMinGates gates are left); onset is the first gate in the noise (the
    // count of gates when none is).
    struct Floor {
        double level = 0.0;
        int onset = 0;
    };
    // values as measured (of any sign), logTimes ln t, in order of time;
    // gates set aside as wild tell nothing but how far below they lie.
    static Floor floorOf(const QVector<double>& logTimes, const QVector<double>& values,
                         const QVector<bool>& wild = QVector<bool>());

    static constexpr double kErrorFloor = 0.03;
    static constexpr int kMinGates = 7;
    // The latest gates in which the noise is looked for (or a quarter of
    // the curve, when more); a rise from one gate to the next, relative,
    // that is the noise's doing; a gate set aside below this share of the
    // one before it, at the noise's zero; and the fewest signs that tell a
    // floor.
    static constexpr int kLateGates = 6;
    static constexpr double kNoiseScatter = 0.5;
    static constexpr double kNearZero = 0.01;
    static constexpr int kFewestInNoise = 2;
    // A flat end: the flattest decay (d ln|v| / d ln t) of a layered earth
    // at late times, how many standard errors above it the end's slope
    // lies, how flat it is at least, the fewest gates of one, and how far
    // the curve must have fallen to it.
    static constexpr double kFlattestDecay = -0.5;
    static constexpr double kFlatness = 2.0;
    static constexpr double kFlat = -0.2;
    static constexpr int kFewestFlat = 5;
    static constexpr double kFallenToFloor = 10.0;
    // The gates that carry signal lie above this many floors.
    static constexpr double kSignalFloors = 3.0;
};

#endif
