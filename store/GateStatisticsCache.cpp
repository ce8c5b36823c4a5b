#include "store/GateStatisticsCache.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/Data_Calc.h"

void GateStatisticsCache::setPreparation(bool normalise, bool morsa)
{
    QMutexLocker lock(&m_mutex);
    if (normalise == m_normalise && morsa == m_morsa)
        return;
    m_normalise = normalise;
    m_morsa = morsa;
    m_gates.clear();
}

bool GateStatisticsCache::morsa() const
{
    QMutexLocker lock(&m_mutex);
    return m_morsa;
}

bool GateStatisticsCache::find(qint64 station, int scheme, Gates* gates) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_gates.constFind(qMakePair(station, scheme));
    if (it == m_gates.cend())
        return false;
    if (gates)
        *gates = it.value();
    return true;
}

GateStatisticsCache::Gates GateStatisticsCache::compute(qint64 station, int scheme,
                                                        const QList<SampleRecord>& samples,
                                                        const Drumvelt& instrument)
{
    bool normalise = false;
    bool morsa = false;
    {
        QMutexLocker lock(&m_mutex);
        normalise = m_normalise;
        morsa = m_morsa;
    }
    Gates gates;
    if (samples.isEmpty())
        return gates;

    // The turn-off time and the records as the loading takes them.
    Data_Calc calc(nullptr);
    const double offTime = SampleRecord::stationOffTime(samples, &calc);
    QList<SampleCurve> records;
    for (const SampleRecord& sample : samples)
        records.append(sample.curve(normalise));

    Drumvelt io = instrument;
    calc.gateStatistics(records, offTime, morsa ? kMorsaDelay : 0.0, scheme, io, &gates.times, &gates.means,
                        &gates.errors);
    // A receiver wired the other way round measures the same decay, and the
    // gated curve shows it so: the decay's own sign, read where it stands
    // clear of its errors, counts as positive.
    double weighed = 0.0;
    for (int g = 0; g < gates.means.size(); ++g) {
        const double mean = gates.means.at(g);
        const double error = gates.errors.at(g);
        if (std::isfinite(mean) && error > 0.0 && std::fabs(mean) > kClearOfNoise * error)
            weighed += mean / error;
    }
    if (weighed < 0.0) {
        for (double& mean : gates.means)
            mean = -mean;
    }
    if (station >= 0) {
        QMutexLocker lock(&m_mutex);
        // Kept only for the preparation it was measured with.
        if (normalise == m_normalise && morsa == m_morsa)
            m_gates.insert(qMakePair(station, scheme), gates);
    }
    return gates;
}

void GateStatisticsCache::measure(const Gates& gates, const QVector<double>& times, const QVector<double>& response,
                                  const QVector<double>& raw, bool morsaQV18, QVector<double>* values,
                                  QVector<double>* errors)
{
    if (!values || !errors)
        return;
    const int n = std::min(times.size(), response.size());
    *values = response.mid(0, n);
    *errors = QVector<double>(n, std::numeric_limits<double>::quiet_NaN());
    QHash<double, int> at;
    for (int g = std::min(gates.times.size(), std::min(gates.means.size(), gates.errors.size())) - 1; g >= 0; --g)
        at.insert(gates.times.at(g), g);

    // Records that no longer give the stored curve (samples set aside
    // since, an earlier gating) say nothing of it. The fold can only lift a
    // gate; other records move every gate's mean by about its error, so
    // that some of a curve's gates come out above their stored values. A
    // gate well clear of zero may still be lifted a little: a late gate
    // averages hundreds of samples, each far noisier than their mean.
    QVector<int> match(n, -1);
    QVector<bool> edited(n, true);
    for (int k = 0; k < n; ++k) {
        const int g = at.value(times.at(k), -1);
        if (g < 0)
            continue;
        match[k] = g;
        const double stored = response.at(k);
        edited[k] = !(k < raw.size() && raw.at(k) == stored);
        const double mean = gates.means.at(g);
        if (edited.at(k) || morsaQV18 || !std::isfinite(mean) || !std::isfinite(stored))
            continue;
        const double magnitude = std::fabs(stored);
        if (std::fabs(mean) > magnitude * (1.0 + kSameValue) + std::numeric_limits<double>::min())
            return;
    }
    for (int k = 0; k < n; ++k) {
        const int g = match.at(k);
        if (g < 0)
            continue;
        (*errors)[k] = gates.errors.at(g);
        if (!edited.at(k) && !morsaQV18 && std::isfinite(gates.means.at(g)))
            (*values)[k] = gates.means.at(g);
    }
}

void GateStatisticsCache::forget(qint64 station)
{
    QMutexLocker lock(&m_mutex);
    for (int scheme = 0; scheme < 3; ++scheme)
        m_gates.remove(qMakePair(station, scheme));
}

void GateStatisticsCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_gates.clear();
}
