#ifndef HW_TESTS_LIBRARYCURVES_H
#define HW_TESTS_LIBRARYCURVES_H

#include <QVector>

#include <cmath>

#include "platform/inversion/InversionMethod.h"
#include "platform/inversion/LayeredEarthResponse.h"

// Curves for the inversion's tests, by the library's own forward (checked
// against the generator's in tst_layeredearthresponse): fast enough for
// tables of many noise draws.
namespace invtest {

// 44 gates from 162 us to 18.5 ms, as a survey's time window gives them.
inline QVector<double> gateTimes()
{
    QVector<double> t;
    for (int i = 0; i < 44; ++i)
        t << 162.0 * std::pow(18500.0 / 162.0, i / 43.0);
    return t;
}

// Received voltages (V) over a layered earth at the line calls' nominal
// current, for the default receiver.
inline QVector<double> libraryCurve(const QVector<double>& rho, const QVector<double>& thickness,
                                    const QVector<double>& timesUs, double radius = InversionMethod::kLoopRadius)
{
    QVector<double> seconds;
    for (double t : timesUs)
        seconds << t * 1e-6;
    QVector<double> v = LayeredEarthResponse(seconds, radius).dBzDt(rho, thickness);
    for (double& x : v)
        x *= -InversionMethod::kReceiverArea * InversionMethod::kNominalLineCurrent;
    return v;
}

// The same for a model as the calls return it: a value per layer and each
// layer's lower boundary (m, negative).
inline QVector<double> modelCurve(const QVector<double>& values, const QVector<double>& depths,
                                  const QVector<double>& timesUs, double radius = InversionMethod::kLoopRadius)
{
    QVector<double> thickness;
    for (int j = 0; j + 1 < depths.size(); ++j)
        thickness << -depths[j] + (j > 0 ? depths[j - 1] : 0.0);
    return libraryCurve(values, thickness, timesUs, radius);
}

} // namespace invtest

#endif
