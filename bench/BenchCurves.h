#ifndef HW_BENCH_BENCHCURVES_H
#define HW_BENCH_BENCHCURVES_H

#include <QVector>

#include <cmath>
#include <random>

#include "platform/inversion/InversionMethod.h"
#include "tools/projectgen/CentralLoopResponse.h"

// The inversion benchmarks' soundings: 44 gates from 162 us to 18.5 ms.
inline QVector<double> gateTimes()
{
    QVector<double> t;
    for (int i = 0; i < 44; ++i)
        t << 162.0 * std::pow(18500.0 / 162.0, i / 43.0);
    return t;
}

// Received voltages (V) over a layered earth by the generator's own
// forward, independent of the library's.
inline QVector<double> curveOver(const QVector<double>& rho, const QVector<double>& thickness,
                                 const QVector<double>& timesUs, double radius = InversionMethod::kLoopRadius)
{
    const CentralLoopResponse forward(rho, thickness, radius, 1e-4, 2e-2);
    QVector<double> v(timesUs.size());
    for (int i = 0; i < timesUs.size(); ++i)
        v[i] = -InversionMethod::kReceiverArea * InversionMethod::kNominalLineCurrent * forward.dBzDt(timesUs[i] * 1e-6);
    return v;
}

// Each value times 1 + noise * N(0, 1), the same draw for a seed.
inline QVector<double> noisy(QVector<double> v, double noise, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (double& x : v)
        x *= 1.0 + noise * normal(random);
    return v;
}

#endif // HW_BENCH_BENCHCURVES_H
