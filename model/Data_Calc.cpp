#include "model/Data_Calc.h"

#include <QDataStream>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

// Curve blob: consecutive big-endian doubles, no header. A tail shorter than
// one value is a damaged blob; it is dropped rather than read as 0.0.
QVector<double> decodeBlob(const QByteArray& blob)
{
    QVector<double> out;
    const int whole = blob.size() / 8;
    if (blob.size() % 8 != 0)
        qWarning("Data_Calc::findSettledIndex: curve blob of %d bytes, "
                 "dropping a broken tail of %d bytes",
                 blob.size(), blob.size() % 8);
    out.reserve(whole);
    QDataStream in(blob);
    for (int i = 0; i < whole; ++i) {
        double v = 0.0;
        in >> v;
        out.append(v);
    }
    return out;
}

// Quantises onto the 1.6 us grid; trunc() instead of an int cast keeps
// NaN and huge times from being undefined behaviour.
double quantise(double dt)
{
    return std::trunc(std::ceil(dt) / 1.6) * 1.6;
}

// Within the import's tolerance: the difference taken in single precision.
bool withinTolerance(float a, float b)
{
    const float diff = a - b;
    return std::fabs(diff) < 0.001;
}

// The keys kept so far, in order of value, asked whether one lies within the
// tolerance of a new key. The rounded difference grows with the key, so the
// keys within the tolerance are neighbours in value, and the nearest key on
// either side answers for all of them. A key that is not finite is within
// the tolerance of none.
class KeySet
{
public:
    bool contains(float key) const
    {
        if (!std::isfinite(key))
            return false;
        const auto above = m_keys.lower_bound(key);
        if (above != m_keys.end() && withinTolerance(*above, key))
            return true;
        return above != m_keys.begin() && withinTolerance(*std::prev(above), key);
    }
    void insert(float key)
    {
        if (std::isfinite(key))
            m_keys.insert(key);
    }

private:
    std::set<float> m_keys;
};

} // namespace

Data_Calc::Data_Calc(QObject* parent)
    : QObject(parent)
{
}

void Data_Calc::stackCurves(QList<SampleCurve> records, QVector<double>* values,
                            QVector<double>* times)
{
    if (records.isEmpty() || !values || !times)
        return;

    values->clear();
    times->clear();

    // Ragged records are stacked over the length they all share.
    const int n0 = records.at(0).values.size();
    int n = n0;
    for (const SampleCurve& r : records)
        n = std::min(n, r.values.size());

    *values = records.at(0).values.mid(0, n);
    *times = records.at(0).times;
    if (n < n0 && times->size() > n)
        times->resize(n);

    const int count = records.size();
    for (int r = 1; r < count; ++r) {
        const QVector<double>& v = records.at(r).values;
        for (int k = 0; k < n; ++k)
            (*values)[k] += v.at(k);
    }
    for (int k = 0; k < n; ++k)
        (*values)[k] /= count;
}

void Data_Calc::regroupRecords(QVector<double>* values, QVector<double>* times,
                               double t0)
{
    if (!values || !times)
        return;
    QVector<double> a = *values;
    shiftTimeZero(times, &a, t0);
    QVector<double> b = smoothCurveVariable(a);
    for (double& v : b)
        v = std::fabs(v / kReceiverGain);
    *values = b;
}

void Data_Calc::shiftTimeZero(QVector<double>* times, QVector<double>* values,
                              double t0)
{
    if (!times || !values)
        return;
    const int n = times->size();
    if (n != values->size() || n == 0 || t0 == 0.0)
        return;
    if (!(times->at(0) < t0) || !(t0 < times->at(n - 1)))
        return;

    int k = -1;
    for (int i = 1; i < n; ++i) {
        if (times->at(i - 1) <= t0 && t0 < times->at(i)) {
            k = i;
            break;
        }
    }
    if (k < 0)
        return;

    times->remove(0, k);
    values->remove(0, k);

    for (double& t : *times)
        t = quantise(t - t0);

    if ((*times)[0] <= 1.6)
        (*times)[0] = 1.6;
    for (int i = 1; i < times->size(); ++i) {
        if ((*times)[i] - (*times)[i - 1] < 0.8)
            (*times)[i] = (*times)[i - 1] + 1.6;
    }
}

QVector<double> Data_Calc::smoothCurveVariable(QVector<double> curve)
{
    const QVector<double>& in = curve;
    QVector<double> out = curve;
    const int n = in.size();
    if (n < 11)
        return out;

    // Early gates get a light three-point mean, later ones five points.
    const int m = n >= 102 ? 100 : n - 2;
    for (int i = 11; i <= m; ++i)
        out[i] = (in[i - 1] + in[i] + in[i + 1]) / 3.0;
    for (int i = 101; i < n - 2; ++i)
        out[i] = (in[i - 2] + in[i - 1] + in[i] + in[i + 1] + in[i + 2]) / 5.0;
    out[n - 2] = (out[n - 2] + in[n - 3] + in[n - 1]) / 3.0;
    return out;
}

QVector<int> Data_Calc::smoothingHalfWidths(int n)
{
    QVector<int> half(std::max(0, n), 0);
    if (n < 11)
        return half;
    const int m = n >= 102 ? 100 : n - 2;
    for (int i = 11; i <= m; ++i)
        half[i] = 1;
    for (int i = 101; i < n - 2; ++i)
        half[i] = 2;
    half[n - 2] = 1;
    return half;
}

void Data_Calc::gateStatistics(QList<SampleCurve> records, double t0, double delay, int scheme,
                               Drumvelt& instrument, QVector<double>* times, QVector<double>* means,
                               QVector<double>* errors)
{
    if (!times || !means || !errors)
        return;
    times->clear();
    means->clear();
    errors->clear();
    if (records.isEmpty() || scheme < 0 || scheme > 2)
        return;

    int n = records.at(0).times.size();
    for (const SampleCurve& r : qAsConst(records))
        n = std::min(n, r.values.size());
    if (n <= 0)
        return;

    // Every record has the same times: the shift drops the same samples
    // from each.
    QVector<double> shifted;
    QVector<QVector<double>> prepared;
    prepared.reserve(records.size());
    for (const SampleCurve& r : qAsConst(records)) {
        QVector<double> t = records.at(0).times.mid(0, n);
        QVector<double> v = r.values.mid(0, n);
        shiftTimeZero(&t, &v, t0);
        for (double& x : v)
            x /= kReceiverGain;
        prepared.append(v);
        shifted = t;
    }
    records.clear();
    if (delay != 0.0) {
        for (double& t : shifted)
            t -= delay;
    }

    const QVector<int> half = smoothingHalfWidths(shifted.size());
    switch (scheme) {
    case 0:
        instrument.QELVA18GateStatistics(&shifted, prepared, half, means, errors);
        break;
    case 1:
        instrument.QVLOG10GateStatistics(&shifted, prepared, half, means, errors);
        break;
    default:
        instrument.QVLOG20GateStatistics(&shifted, prepared, half, means, errors);
        break;
    }
    *times = shifted;
}

double Data_Calc::findSettledIndex(double rate, QByteArray record)
{
    // Without a usable rate there is no time to report.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return 0.0;

    const QVector<double> x = decodeBlob(record);
    const int n = x.size();
    if (n < 5)
        return 0.0;

    // Running average over previous averages, not previous raw values.
    QVector<double> a(n, 0.0);
    for (int i = 0; i < n; ++i) {
        if (i < 4) {
            // Earlier averages first, then the new value: the order of the
            // additions decides borderline windows.
            double sum = i > 0 ? a[0] : x[0];
            for (int j = 1; j < i; ++j)
                sum += a[j];
            if (i > 0)
                sum += x[i];
            a[i] = sum / (i + 1);
        } else {
            a[i] = (a[i - 4] + a[i - 3] + a[i - 2] + a[i - 1] + x[i]) / 5.0;
        }
    }
    QVector<double> d(n, 0.0);
    for (int i = 1; i < n; ++i)
        d[i] = a[i] - a[i - 1];

    // A sample is quiet when it is a number, flat and low; NaN never is.
    auto quiet = [&](int j) {
        return std::isfinite(a[j]) && std::isfinite(d[j])
            && std::fabs(d[j]) <= 0.05 && a[j] <= 0.3;
    };

    for (int s = 0; s < n - 5; ++s) {
        bool ok = true;
        for (int j = s; j < s + 5; ++j) {
            if (!quiet(j)) {
                ok = false;
                break;
            }
        }
        if (ok) {
            double result = (s + 2) * 1000.0 * 1000.0 / rate;
            if (result > 1.1 && result < 30.0)
                result = 64.5;
            return result;
        }
    }
    return 0.0;
}

QList<DataType_ResultData> Data_Calc::smoothCurves(QVector<DataType_ResultData> sections)
{
    QList<DataType_ResultData> result;
    const int m = sections.size();
    result.reserve(m);
    for (const DataType_ResultData& s : sections)
        result.append(s);
    if (m == 0)
        return result;

    // Levels beyond what every station holds are left as they are.
    int levels = sections.at(0).depth.size();
    for (const DataType_ResultData& s : sections)
        levels = std::min(levels, s.value.size());

    auto clamp = [m](int i) { return std::max(0, std::min(m - 1, i)); };
    QVector<double> row(m);
    for (int k = 0; k < levels; ++k) {
        for (int i = 0; i < m; ++i)
            row[i] = sections.at(i).value.at(k);
        for (int i = 0; i < m; ++i) {
            const double sum = row[clamp(i - 2)] + row[clamp(i - 1)] + row[clamp(i)]
                + row[clamp(i + 1)] + row[clamp(i + 2)];
            result[i].value[k] = sum / 5.0;
        }
    }
    return result;
}

void Data_Calc::abnormalValueIndices(QVector<double> values, QVector<int>& indices)
{
    for (int i = 0; i < values.size(); ++i) {
        const int cls = std::fpclassify(values.at(i));
        if (cls == FP_NAN || cls == FP_INFINITE || cls == FP_SUBNORMAL) {
            if (!indices.contains(i))
                indices.append(i);
        }
    }
}

QList<GPSCoordinate> Data_Calc::groupByKey(QList<GPSCoordinate> coordinates)
{
    const int n = coordinates.size();
    // Line keys: each line number that no key before it lies within the
    // tolerance of, in order of first appearance. A key that is not finite
    // is within the tolerance of no record, so it would gather nothing.
    QVector<float> lines;
    KeySet known;
    for (const GPSCoordinate& c : coordinates) {
        if (!known.contains(c.lineNo) && std::isfinite(c.lineNo)) {
            known.insert(c.lineNo);
            lines.append(c.lineNo);
        }
    }

    // Every record goes to each key it lies within the tolerance of (a
    // record between two keys belongs to both); each key's records come in
    // file order, since the records are taken in that order.
    std::vector<std::pair<float, int> > byValue;
    byValue.reserve(lines.size());
    for (int k = 0; k < lines.size(); ++k)
        byValue.emplace_back(lines.at(k), k);
    std::sort(byValue.begin(), byValue.end());
    QVector<QVector<int> > members(lines.size());
    for (int i = 0; i < n; ++i) {
        const float line = coordinates.at(i).lineNo;
        if (!std::isfinite(line))
            continue;
        const auto first = std::lower_bound(byValue.cbegin(), byValue.cend(), line,
                                            [](const std::pair<float, int>& k, float v) { return k.first < v; });
        for (auto it = first; it != byValue.cend() && withinTolerance(it->first, line); ++it)
            members[it->second].append(i);
        for (auto it = first; it != byValue.cbegin() && withinTolerance(std::prev(it)->first, line); --it)
            members[std::prev(it)->second].append(i);
    }

    QList<GPSCoordinate> out;
    out.reserve(n);
    for (const QVector<int>& line : qAsConst(members)) {
        KeySet stations;
        for (int i : qAsConst(line)) {
            const GPSCoordinate& c = coordinates.at(i);
            if (stations.contains(c.pointNo))
                continue;
            stations.insert(c.pointNo);
            out.append(c);
        }
    }
    return out;
}

bool Data_Calc::containsKey(QVector<float> keys, float key)
{
    return std::any_of(keys.cbegin(), keys.cend(), [key](float k) { return withinTolerance(k, key); });
}
