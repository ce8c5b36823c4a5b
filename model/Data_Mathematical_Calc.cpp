/*
 * Drives the inversion library for single stations, one line or several lines, and supplies the
 * reshaping and resampling helpers those calls need. Each call first runs initNumerics, turns
 * gate-by-station curves into one row per station with transpose, and hands the stored survey,
 * station counter and cancel flag to an InversionMethod. A WaitCursor stays up until the call
 * returns. Point inversion runs its stations in parallel on copies of that object, while the line
 * calls pass everything to one library call. The point call fills m_results, and both the point
 * and the profile call fill m_doiLine, for the getters.
 */
#include "model/Data_Mathematical_Calc.h"

#include "model/ModelFiles.h"
#include "model/SafeInterpolator.h"
#include "model/WaitCursor.h"
#include "platform/inversion/InversionMethod.h"

#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

Data_Mathematical_Calc::Data_Mathematical_Calc(QObject *parent)
    : QObject(parent)
{
    initNumerics();
}

void Data_Mathematical_Calc::initNumerics()
{
    SafeInterpolator::disableGslAbort();
}

QList<double> Data_Mathematical_Calc::getResults() const
{
    return m_results;
}

// E.g. a coefficient of 10 with instrument kind 2 gives 8.
double Data_Mathematical_Calc::scaledConstraint(const InvParam &param)
{
    switch (param.instrumentKind) {
    case 1: return param.constraintCoefficient * 0.5;
    case 2: return param.constraintCoefficient * 0.8;
    case 3: return param.constraintCoefficient * 2.0;
    default: return param.constraintCoefficient;
    }
}

// Unlike Data_Calc::transpose, this pads rather than cuts: a longer row loses entries past the
// first row's width, and a shorter row gives NaN. E.g. {{1, 2, 3}, {4}} gives {{1, 4}, {2, NaN},
// {3, NaN}}.
QVector<QVector<double> > Data_Mathematical_Calc::transpose(QVector<QVector<double> > m)
{
    QVector<QVector<double> > t;
    if (m.isEmpty())
        return t;
    const int rows = m.size();
    const int cols = m.first().size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    t.resize(cols);
    for (int j = 0; j < cols; ++j) {
        QVector<double> &row = t[j];
        row.resize(rows);
        for (int i = 0; i < rows; ++i)
            row[i] = j < m[i].size() ? m[i][j] : nan;
    }
    return t;
}

// Sorts a permutation stably by the old x and writes x and y through it. Each y is then pointed at
// the last original index with the same abscissa, through a sorted (value, index) table. E.g. x =
// xBefore = {3, 1, 3} and y = {a, b, c}: the permutation is {1, 0, 2}, x becomes {1, 3, 3}, and
// both 3s find the pair (3, 2), so y becomes {b, c, c}.
void Data_Mathematical_Calc::sortByX(double *x, const double *xBefore, double *y, int n)
{
    if (!x || !xBefore || !y || n <= 0)
        return;
    // Copies first: xBefore may be x itself.
    const QVector<double> before(xBefore, xBefore + n);
    const QVector<double> yBefore(y, y + n);

    // NaN sorts last, so the comparison stays a strict weak order.
    auto less = [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; };
    QVector<int> perm(n);
    for (int i = 0; i < n; ++i)
        perm[i] = i;
    const QVector<double> xOld(x, x + n);
    std::stable_sort(perm.begin(), perm.end(),
                     [&](int a, int b) { return less(xOld[a], xOld[b]); });

    // (value, index) of the abscissae before the sort, to find the last
    // index holding a given value.
    QVector<QPair<double, int> > lookup;
    lookup.reserve(n);
    for (int j = 0; j < n; ++j) {
        if (!std::isnan(before[j]))
            lookup.append(qMakePair(before[j], j));
    }
    std::sort(lookup.begin(), lookup.end());

    for (int i = 0; i < n; ++i) {
        const double xi = xOld[perm[i]];
        x[i] = xi;
        y[i] = yBefore[perm[i]];
        if (std::isnan(xi))
            continue;
        // With pairs sorted by value and then by index, the entry just before the first one larger
        // than xi holds xi with the largest index.
        auto it = std::upper_bound(lookup.cbegin(), lookup.cend(), xi,
                                   [](double v, const QPair<double, int> &p) { return v < p.first; });
        if (it != lookup.cbegin() && (it - 1)->first == xi)
            y[i] = yBefore[(it - 1)->second];
    }
}

double Data_Mathematical_Calc::linearInterpolate(const double *x, const double *y, int n, double xq)
{
    const SafeInterpolator ip(x, y, n, SafeInterpolator::Linear);
    return ip.value(xq);
}

QVector<double> Data_Mathematical_Calc::resampleLinear(QVector<TopoData> topography,
                                                       QVector<double> positions)
{
    QVector<double> px, py;
    px.reserve(topography.size());
    py.reserve(topography.size());
    double sum = 0.0;
    for (const TopoData &t : topography) {
        if (!std::isfinite(t.position) || !std::isfinite(t.elevation))
            continue;
        px.append(t.position);
        py.append(t.elevation);
        sum += t.elevation;
    }
    if (px.isEmpty())
        return QVector<double>(positions.size(), 0.0);

    const double mean = sum / px.size();
    SafeInterpolator ip(px, py, SafeInterpolator::Linear);
    ip.setOutsideValue(mean);
    return ip.values(positions);
}

QVector<QVector<double> > Data_Mathematical_Calc::absolute(QVector<QVector<double> > m)
{
    for (QVector<double> &row : m) {
        for (double &v : row)
            v = std::fabs(v);
    }
    return m;
}

void Data_Mathematical_Calc::pointInversion(QVector<QVector<double> > curves,
                                            QVector<double> times, QVector<double> stations,
                                            double current, QList<DataType_ResultData> &results,
                                            InvParam param)
{
    pointInversion(curves, times, stations, current, results, param, {});
}

void Data_Mathematical_Calc::pointInversion(QVector<QVector<double> > curves,
                                            QVector<double> times, QVector<double> stations,
                                            double current, QList<DataType_ResultData> &results,
                                            InvParam param, const QVector<QVector<double> > &standardErrors)
{
    // Cleared first, so a cancelled run, or a station without a model, leaves nothing of the
    // previous run behind.
    initNumerics();
    results.clear();
    m_results.clear();
    m_doiLine.clear();

    // perStation has the first gate row's width; stations beyond it get an empty curve below.
    const QVector<QVector<double> > perStation = transpose(curves);
    const QVector<QVector<double> > errorsPerStation = transpose(standardErrors);
    const QVector<double> elevations = resampleLinear(param.topography, stations);
    const double constraint = scaledConstraint(param);

    // A long line takes seconds.
    const WaitCursor busy;
    InversionMethod method;
    method.setSurvey(m_survey);
    // done is incremented from the worker threads, hence atomic; null counts nothing.
    std::atomic<int> *done = m_stationsDone;
    const std::atomic<bool> *cancelled = m_cancelled;
    method.setCancelFlag(cancelled);
    // The stations are independent: they are inverted in parallel, each on
    // its own copy of the configured library object.
    struct Model {
        QVector<double> values;
        QVector<double> depths;
        double doi = std::numeric_limits<double>::quiet_NaN();
    };
    // Each worker writes only models[i] for its own i, so the workers share no written state
    // besides the counter.
    QVector<int> order(stations.size());
    std::iota(order.begin(), order.end(), 0);
    QVector<Model> models(stations.size());
    QtConcurrent::blockingMap(order, [&](int i) {
        // A station skipped on cancellation keeps an empty model, and the whole run is then
        // dropped below.
        if (cancelled && cancelled->load())
            return;
        // The depth of investigation is read from the same copy that computed the model.
        InversionMethod station = method;
        station.pointCompute(i < perStation.size() ? perStation[i] : QVector<double>(), times, current,
                             models[i].values, models[i].depths, param.referenceResistivity, constraint,
                             i < errorsPerStation.size() ? errorsPerStation[i] : QVector<double>());
        models[i].doi = station.lastDepthOfInvestigation();
        if (done)
            ++*done;
    });
    // results, m_results and m_doiLine stay as they were cleared above.
    if (cancelled && cancelled->load())
        return;
    for (int i = 0; i < stations.size(); ++i) {
        QVector<double> values = models[i].values;
        QVector<double> depths = models[i].depths;
        // Skipped stations make results shorter than stations, so results[k] need not belong to
        // stations[k]; m_results stays aligned with results.
        if (depths.isEmpty() || values.isEmpty())
            continue;
        const double elevation = elevations[i];
        // Adds the ground elevation: depth 30 at ground 120 becomes 150.
        for (double &d : depths)
            d += elevation;
        // First of the smallest, as std::min_element gives it.
        m_results.append(*std::min_element(depths.cbegin(), depths.cend()));
        DataType_ResultData r;
        r.x = stations[i];
        r.depth = depths;
        r.value = values;
        results.append(r);
        if (std::isfinite(models[i].doi))
            m_doiLine.append(TopoData{stations[i], elevation - models[i].doi});
    }
}

void Data_Mathematical_Calc::scaleToLineCurrent(QVector<QVector<double> > &curves,
                                                const QVector<double> &currents)
{
    // Only the first min(row, currents) columns of each row are touched. E.g. a column measured at
    // half of kLineCurrent is doubled.
    for (QVector<double> &row : curves) {
        const int n = std::min(row.size(), currents.size());
        for (int j = 0; j < n; ++j) {
            const double current = currents[j];
            if (std::isfinite(current) && current > 0.0)
                row[j] *= kLineCurrent / current;
        }
    }
}

QVector<int> Data_Mathematical_Calc::invertibleStations(const QVector<QVector<double> > &curves,
                                                         const QVector<double> &times)
{
    QVector<int> stations;
    const int columns = curves.isEmpty() ? 0 : curves.first().size();
    // The first gate row sets the column count. A gate missing from a row counts as unusable,
    // gates past the end of times are not looked at, and counting stops at two.
    for (int j = 0; j < columns; ++j) {
        int usable = 0;
        for (int g = 0; g < curves.size() && g < times.size() && usable < 2; ++g) {
            const double t = times[g];
            const double v = j < curves[g].size() ? curves[g][j] : 0.0;
            if (std::isfinite(t) && t > 0.0 && std::isfinite(v) && v > 0.0)
                ++usable;
        }
        if (usable >= 2)
            stations.append(j);
    }
    return stations;
}

QList<DataType_ThreeResultData> Data_Mathematical_Calc::profileInversion(
    QVector<QVector<double> > curves, QVector<double> times, QVector<GPSCoordinate> coordinates,
    InvParam param, double unused)
{
    return profileInversion(curves, times, coordinates, param, unused, {});
}

// With standard errors, the signed means go to the library as absolute values; without them, the
// curves pass as they are. tops keeps each column's first z from before applyTopography, so
// r.z.first() - tops[i] is the lift applied, which is taken as that station's ground. E.g. a top
// of 2 lifted to 122, with a depth of investigation of 80, gives 120 - 80 = 40.
QList<DataType_ThreeResultData> Data_Mathematical_Calc::profileInversion(
    QVector<QVector<double> > curves, QVector<double> times, QVector<GPSCoordinate> coordinates,
    InvParam param, double /*unused*/, const QVector<QVector<double> > &standardErrors)
{
    initNumerics();
    const QVector<QVector<double> > perStation =
        transpose(standardErrors.isEmpty() ? curves : absolute(curves));
    const WaitCursor busy;
    InversionMethod method;
    method.setSurvey(m_survey);
    method.setStationCounter(m_stationsDone);
    method.setCancelFlag(m_cancelled);
    QList<DataType_ThreeResultData> result = method.shapedProfile_LineCalc(
        perStation, times, coordinates, param.referenceResistivity, scaledConstraint(param), 100.0,
        transpose(standardErrors));
    QVector<double> tops;
    for (const DataType_ThreeResultData &r : qAsConst(result))
        tops.append(r.z.isEmpty() ? 0.0 : r.z.first());
    ModelFiles files(nullptr);
    files.applyTopography(result, param.topography);
    // Each column's ground is where the lift put it.
    m_doiLine.clear();
    const QVector<double> dois = method.lastDepthsOfInvestigation();
    for (int i = 0; i < result.size() && i < dois.size(); ++i) {
        const DataType_ThreeResultData &r = result.at(i);
        if (std::isfinite(dois[i]) && !r.z.isEmpty())
            m_doiLine.append(TopoData{r.station, r.z.first() - tops[i] - dois[i]});
    }
    return result;
}

QList<DataType_ThreeResultData> Data_Mathematical_Calc::threeDimensionalInversion(
    QVector<QVector<QVector<double> > > curves, QVector<QVector<double> > times,
    QVector<QVector<GPSCoordinate> > coordinates, double unused, InvParam param, double last)
{
    return threeDimensionalInversion(curves, times, coordinates, unused, param, last, {});
}

// Lines beyond the shortest of curves, times and coordinates are dropped from all three. A line
// without standard errors gets an empty entry from value(l).
QList<DataType_ThreeResultData> Data_Mathematical_Calc::threeDimensionalInversion(
    QVector<QVector<QVector<double> > > curves, QVector<QVector<double> > times,
    QVector<QVector<GPSCoordinate> > coordinates, double /*unused*/, InvParam param, double last,
    const QVector<QVector<QVector<double> > > &standardErrors)
{
    initNumerics();
    const int lines = std::min({curves.size(), times.size(), coordinates.size()});
    QVector<QVector<QVector<double> > > perStation;
    QVector<QVector<QVector<double> > > errorsPerStation;
    perStation.reserve(lines);
    for (int l = 0; l < lines; ++l) {
        perStation.append(transpose(standardErrors.isEmpty() ? curves[l] : absolute(curves[l])));
        errorsPerStation.append(transpose(standardErrors.value(l)));
    }
    // Without any errors, the library gets an empty list instead of one empty entry per line.
    if (standardErrors.isEmpty())
        errorsPerStation.clear();
    times.resize(lines);
    coordinates.resize(lines);
    const WaitCursor busy;
    InversionMethod method;
    method.setSurvey(m_survey);
    method.setStationCounter(m_stationsDone);
    method.setCancelFlag(m_cancelled);
    return method.Three_Dimensional_Calc(perStation, times, coordinates,
                                         param.referenceResistivity, scaledConstraint(param), last,
                                         errorsPerStation);
}
