#ifndef HW_PREPAREDSOUNDING_H
#define HW_PREPAREDSOUNDING_H

// One station's curve made ready for the inversion, before any forward
// evaluation: the gates that carry signal, in order of time, as ln|dBz/dt|
// per ampere (the survey's turns and receiver area divided out). Left out
// are the gates in the noise and the wild gates (GateNoise::wildGates). A
// gate whose standard error was measured is in the noise when it does not
// stand clear of it by kClearOfError, and so is every gate from where the
// signal has gone under by those errors; a gate without one, at or below
// kSignalFloors times the floor that the curve shows (GateNoise::floorOf;
// at or below zero, a value is always in the noise), from where the curve
// falls into it on. Of each gate kept: the apparent
// resistivity of each (the half-space that gives its value: the late-time
// branch for the latest gate, then the root nearest the later gate's) and
// its depth, half its diffusion depth sqrt(2 t rho_a / mu0). From those
// depths come the ladder of layers and the start model.

#include <QVector>

#include <vector>

#include "platform/inversion/InversionMethod.h"
#include "platform/inversion/InversionMethodExport.h"

class INVERSIONMETHOD_EXPORT PreparedSounding
{
public:
    // curve in volts at `current` amperes, times in us, as pointCompute
    // takes them, and standardErrors each gate's measured standard error in
    // volts (unknown where not finite and > 0, or missing). Gates with a
    // finite time > 0 and a finite value are usable, and those of them that
    // carry signal are kept; without two such, or with a current or survey
    // that is not finite and > 0, the sounding is not usable.
    // A floor that leaves fewer gates than this above it is not believed.
    static constexpr int kFewestSignalGates = 3;
    // The absolute noise as the gates' errors take it: the floor as read
    // from the curve, or the measured standard errors, raised by about the
    // spread of such an estimate (of a floor read from ten gates or so, of
    // an error measured from a few records). An error read low leaves the
    // gates just above the noise fitted too closely, and those kept for
    // standing clear of it run high.
    static constexpr double kFloorMargin = 1.3;
    // How many standard errors a gate's value must reach to carry signal,
    // and the gates on either side whose median error a gate's is taken to
    // reach at least.
    static constexpr double kClearOfError = 2.0;
    static constexpr int kErrorsAround = 3;

    PreparedSounding() = default;
    PreparedSounding(const QVector<double>& curve, const QVector<double>& timesUs, double current,
                     const InversionMethod::Survey& survey,
                     const QVector<double>& standardErrors = QVector<double>());

    bool isUsable() const { return m_usable; }
    // The absolute noise floor (per ampere, as the data), 0 when none shows;
    // how many usable gates were left out as noise or wild.
    double floorLevel() const { return m_floor; }
    int leftOut() const { return m_leftOut; }
    // Per gate as given, in the order given: what was made of it (empty
    // for a sounding that could not be prepared at all).
    const QVector<InversionMethod::GateUse>& gateUse() const { return m_use; }
    // Per gate kept, in order of time.
    const QVector<double>& timesSeconds() const { return m_timesS; }
    const QVector<double>& logTimes() const { return m_logTimes; }
    const QVector<double>& logData() const { return m_logData; }
    // The absolute noise of each gate kept, per ampere as the data: its
    // measured standard error, else the floor (0 when none shows).
    const QVector<double>& absoluteNoise() const { return m_absoluteNoise; }
    const QVector<double>& apparentLnRho() const { return m_apparentLnRho; }
    const QVector<double>& gateDepths() const { return m_gateDepth; }
    double shallowest() const { return m_shallowest; }
    double deepest() const { return m_deepest; }
    // The depth (m) below which the data say nothing: the latest gates that
    // carry signal see down to about their diffusion depth.
    double reach() const { return InversionMethod::kReachBelowData * m_deepest; }

    // Lower boundaries (m, positive) from half the shallowest gate depth to
    // the reach of the latest gates, growing evenly in log depth, then more
    // widely spaced layers below it down to kLadderBelowData times the
    // deepest gate depth, where the model tends to the reference.
    static QVector<double> ladderFor(double shallowest, double deepest);
    // ln rho per layer: the apparent resistivities interpolated onto the
    // ladder's layers in log depth, constant beyond the gates.
    QVector<double> startModel(const QVector<double>& ladder) const;

private:
    template <class Gate>
    void selectSignal(std::vector<Gate>& gates);

    bool m_usable = false;
    QVector<InversionMethod::GateUse> m_use;
    double m_floor = 0.0;
    int m_leftOut = 0;
    QVector<double> m_timesS;
    QVector<double> m_logTimes;
    QVector<double> m_logData;
    QVector<double> m_absoluteNoise;
    QVector<double> m_apparentLnRho;
    QVector<double> m_gateDepth;
    double m_shallowest = 0.0;
    double m_deepest = 0.0;
};

#endif
