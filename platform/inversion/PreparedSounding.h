#ifndef HW_PREPAREDSOUNDING_H
#define HW_PREPAREDSOUNDING_H

// One station's curve made ready for the inversion, before any forward
// evaluation: the gates it can use, in order of time, as ln|dBz/dt| per
// ampere (the survey's turns and receiver area divided out); the apparent
// resistivity of each (the half-space that gives its value: the late-time
// branch for the latest gate, then the root nearest the later gate's) and
// its depth, half its diffusion depth sqrt(2 t rho_a / mu0). From those
// depths come the ladder of layers and the start model.

#include <QVector>

#include "platform/inversion/InversionMethod.h"
#include "platform/inversion/InversionMethodExport.h"

class INVERSIONMETHOD_EXPORT PreparedSounding
{
public:
    // curve in volts at `current` amperes, times in us, as pointCompute
    // takes them. Gates with a finite time > 0 and a finite value > 0 are
    // usable; without two, or with a current or survey that is not finite
    // and > 0, the sounding is not usable.
    PreparedSounding() = default;
    PreparedSounding(const QVector<double>& curve, const QVector<double>& timesUs, double current,
                     const InversionMethod::Survey& survey);

    bool isUsable() const { return m_usable; }
    // Per usable gate, in order of time.
    const QVector<double>& timesSeconds() const { return m_timesS; }
    const QVector<double>& logTimes() const { return m_logTimes; }
    const QVector<double>& logData() const { return m_logData; }
    const QVector<double>& apparentLnRho() const { return m_apparentLnRho; }
    const QVector<double>& gateDepths() const { return m_gateDepth; }
    double shallowest() const { return m_shallowest; }
    double deepest() const { return m_deepest; }
    // The depth (m) below which the data say nothing: the latest gates see
    // down to about their diffusion depth.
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
    bool m_usable = false;
    QVector<double> m_timesS;
    QVector<double> m_logTimes;
    QVector<double> m_logData;
    QVector<double> m_apparentLnRho;
    QVector<double> m_gateDepth;
    double m_shallowest = 0.0;
    double m_deepest = 0.0;
};

#endif
