/*
 * Turns transient decay curves into layered resistivity models, either one sounding at a time or a
 * whole line or grid of stations at once. Each station is first prepared and given per-gate
 * errors, and neither step spends a forward evaluation. All usable stations then share one depth
 * ladder, and invertTogether gives each its own Occam solve in parallel. Lateral sweeps follow,
 * each tying a station to its neighbours' models from the sweep before. Every call resets the
 * m_last* results first, checks m_cancelled between stations, and counts finished stations through
 * m_stationsDone.
 */
#include "platform/inversion/InversionMethod.h"

#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "platform/inversion/GateNoise.h"
#include "platform/inversion/LayeredEarthResponse.h"
#include "platform/inversion/LayeredInversion.h"
#include "platform/inversion/PreparedSounding.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Marks a misfit or depth of investigation that is unknown, and a gate with no value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rejects NaN, infinities, zero and negatives. Used to check survey figures, the reference
// resistivity and distances between stations.
bool positiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// For example, a reference of 0 or NaN becomes kDefaultReferenceResistivity, so log(reference) in
// flatModel stays finite.
double saneReference(double rho)
{
    return positiveFinite(rho) ? rho : InversionMethod::kDefaultReferenceResistivity;
}

// The noise stage: each kept gate's error, its relative noise read from
// the curve with the share of its absolute noise (its measured standard
// error, else the floor) added; the data and their reach as the Occam
// solve takes them.
LayeredInversion::Sounding noiseOf(const PreparedSounding& prepared)
{
    LayeredInversion::Sounding s;
    s.logData = prepared.logData();
    // No wild gates are given here. Each gate's absolute noise, from the prepared sounding, goes
    // to the overload that adds it to the relative part.
    s.error = GateNoise::gateErrors(prepared.logTimes(), prepared.logData(), QVector<bool>(),
                                    prepared.absoluteNoise());
    s.reach = prepared.reach();
    return s;
}

// A station's curve of a line call through the first two stages,
// preparation and noise, neither of which spends a forward evaluation.
// The line calls take absolute values, in which a gate of exactly zero is
// one without a value (a curve shorter than the line's, filled up), not
// the noise's zero.
struct Station {
    PreparedSounding prepared;
    // Filled only when prepared is usable; otherwise left default, and invertTogether never
    // inverts it.
    LayeredInversion::Sounding sounding;
};

Station stationOf(const QVector<double>& curve, const QVector<double>& timesUs, double current,
                  const InversionMethod::Survey& survey, const QVector<double>& standardErrors)
{
    Station s;
    QVector<double> values = curve;
    // Also matches -0.0. The contains check spares the copy that the non-const begin() of a shared
    // QVector would force when no gate is zero. For example, {5e-3, 2e-4, 0, 0} becomes {5e-3,
    // 2e-4, NaN, NaN}.
    if (values.contains(0.0))
        std::replace(values.begin(), values.end(), 0.0, kNaN);
    s.prepared = PreparedSounding(values, timesUs, current, survey, standardErrors);
    // The noise stage runs only on a usable sounding.
    if (s.prepared.isUsable())
        s.sounding = noiseOf(s.prepared);
    return s;
}

// One ladder for the stations of a line or lines, set by all their gates.
QVector<double> commonLadder(const std::vector<Station>& stations)
{
    // Starts at infinity so the first usable station sets it; the value stays infinite only when
    // no station is usable.
    double shallowest = std::numeric_limits<double>::infinity();
    double deepest = 0.0;
    for (const Station& s : stations) {
        if (!s.prepared.isUsable())
            continue;
        shallowest = std::min(shallowest, s.prepared.shallowest());
        deepest = std::max(deepest, s.prepared.deepest());
    }
    // With no usable station the ladder is asked for over (0, 0) rather than over an infinite
    // span.
    return std::isfinite(shallowest) ? PreparedSounding::ladderFor(shallowest, deepest)
                                     : PreparedSounding::ladderFor(0.0, 0.0);
}

// The records begin with a boundary at kOutputTop when the ladder's first
// lies deeper: the top layer split in two, so that a column's first level
// marks the ground, as the sections read it.
constexpr double kOutputTop = 1.0;

QVector<double> toValues(const QVector<double>& lnModel, const QVector<double>& ladder)
{
    QVector<double> v;
    // When a boundary at kOutputTop is prepended in toDepths, the first layer's value is repeated,
    // so values and depths stay the same length.
    if (!ladder.isEmpty() && ladder.first() > kOutputTop && !lnModel.isEmpty())
        v.append(std::exp(lnModel.first()));
    for (double m : lnModel)
        v.append(std::exp(m));
    return v;
}

// Boundaries become elevations, negative downward from shift. For example, shift 120 and ladder
// {2, 5} give {119, 118, 115}, where 119 is the added boundary at kOutputTop.
QVector<double> toDepths(const QVector<double>& ladder, double shift)
{
    QVector<double> d;
    if (!ladder.isEmpty() && ladder.first() > kOutputTop)
        d.append(shift - kOutputTop);
    for (double z : ladder)
        d.append(shift - z);
    return d;
}

// A neighbour in the lateral term and its closeness: the typical spacing
// over its distance, at most 1.
struct Link {
    int index;
    double closeness;
};

// Median of the positive finite distances; 0 when there is none.
double medianSpacing(std::vector<double> d)
{
    // Drops zero distances (stations at one spot) and non-finite ones, so they cannot pull the
    // median down.
    d.erase(std::remove_if(d.begin(), d.end(), [](double v) { return !positiveFinite(v); }), d.end());
    if (d.empty())
        return 0.0;
    const size_t mid = d.size() / 2;
    std::nth_element(d.begin(), d.begin() + mid, d.end());
    double m = d[mid];
    // For an even count, the largest value below mid is the other middle element. For example, {4,
    // 1, 3, 2} gives mid 2, d[mid] = 3, lower max 2, and a median of 2.5.
    if (d.size() % 2 == 0)
        m = 0.5 * (m + *std::max_element(d.begin(), d.begin() + mid));
    return m;
}

double closeness(double distance, double typical)
{
    // A neighbour at or inside the typical spacing, or any neighbour when no spacing is known,
    // gets full weight. For example, typical 10 and distance 25 give 0.4.
    if (!positiveFinite(typical) || !std::isfinite(distance) || !(distance > typical))
        return 1.0;
    return typical / distance;
}

struct Together {
    // One result per station, left default for unusable or cancelled stations. Forwards sums every
    // evaluation over the first pass and all sweeps.
    std::vector<LayeredInversion::Result> results;
    int forwards = 0;
};

bool stopped(const std::atomic<bool>* cancelled)
{
    // A null pointer means the call cannot be cancelled.
    return cancelled && cancelled->load();
}

// Inverts the usable stations one by one, then in sweeps tied to their
// usable neighbours (each sweep from the models of the sweep before, so
// the order and number of threads do not matter). Once cancelled is set,
// no further station is inverted.
Together invertTogether(const std::vector<Station>& stations, const std::vector<std::vector<Link> >& links,
                        const QVector<double>& ladder, double reference, double constraint, double radius,
                        std::atomic<int>* stationsDone, const std::atomic<bool>* cancelled)
{
    const int n = static_cast<int>(stations.size());
    Together out;
    out.results.resize(n);
    const LayeredInversion inversion(ladder, reference, constraint);
    std::vector<std::unique_ptr<LayeredEarthResponse> > forward(n);
    QVector<int> usable;
    for (int i = 0; i < n; ++i) {
        if (!stations[i].prepared.isUsable())
            continue;
        // Forward responses exist only for usable stations; forward[i] stays null for the rest, so
        // only indices in usable may reach it.
        forward[i] = std::make_unique<LayeredEarthResponse>(stations[i].prepared.timesSeconds(), radius);
        usable.append(i);
    }
    // Each station's own Occam solve: at most kForwards forward evaluations.
    QtConcurrent::blockingMap(usable, [&](int i) {
        if (stopped(cancelled))
            return;
        out.results[i] = inversion.invert(*forward[i], stations[i].sounding, stations[i].prepared.startModel(ladder),
                                          {}, InversionMethod::kForwards);
        if (stationsDone)
            ++*stationsDone;
    });
    // Summed after the map, so no counter is shared between threads.
    for (int i : usable)
        out.forwards += out.results[i].forwards;

    // A non-finite constraint gives 0. The !(lateral > 0) test also stops NaN or negative weights,
    // and these cases, like a single usable station, return the independent models.
    const double lateral = InversionMethod::kLateralWeight * (std::isfinite(constraint) ? constraint : 0.0);
    if (!(lateral > 0.0) || usable.size() < 2)
        return out;
    // The lateral sweeps: at most kSweepForwards forward evaluations each.
    for (int sweep = 0; sweep < InversionMethod::kLateralSweeps && !stopped(cancelled); ++sweep) {
        // Neighbours are read from out.results, the previous sweep, while writes go to next. The
        // result therefore does not depend on task order, and a station that is skipped keeps its
        // earlier model.
        std::vector<LayeredInversion::Result> next = out.results;
        // Per-station counts, summed after the map so that no counter is written from several
        // threads.
        std::vector<int> spent(n, 0);
        QtConcurrent::blockingMap(usable, [&](int i) {
            if (stopped(cancelled))
                return;
            std::vector<LayeredInversion::Neighbour> neighbours;
            for (const Link& link : links[i]) {
                // An unusable neighbour has only a default result, so it is left out of the
                // lateral term.
                if (!stations[link.index].prepared.isUsable())
                    continue;
                // The weight is the lateral weight scaled by closeness; a neighbour at 2.5 typical
                // spacings pulls with 0.4 of it.
                neighbours.push_back({out.results[link.index].model, lateral * link.closeness});
            }
            // A station with no usable neighbour keeps its model but still counts as done, so
            // progress reaches the same total each sweep.
            if (neighbours.empty()) {
                if (stationsDone)
                    ++*stationsDone;
                return;
            }
            // Starts from the station's own previous model, with the smaller kSweepForwards
            // budget.
            next[i] = inversion.invert(*forward[i], stations[i].sounding, out.results[i].model, neighbours,
                                       InversionMethod::kSweepForwards);
            spent[i] = next[i].forwards;
            if (stationsDone)
                ++*stationsDone;
        });
        for (int i : usable)
            out.forwards += spent[i];
        out.results = std::move(next);
    }
    return out;
}

// The model reported for a station that could not be inverted: ln of the reference resistivity in
// every ladder layer.
QVector<double> flatModel(int layers, double reference)
{
    return QVector<double>(layers, std::log(reference));
}

} // namespace

// A rectangular loop becomes a circle of equal area. For example, 100 × 100 m gives sqrt(10000 /
// π) ≈ 56.4 m. An invalid figure leaves that field at the Survey default.
InversionMethod::Survey InversionMethod::Survey::fromCoils(double loopLength, double loopWidth, double turns,
                                                         double receiverArea)
{
    Survey s;
    if (positiveFinite(loopLength) && positiveFinite(loopWidth))
        s.loopRadius = std::sqrt(loopLength * loopWidth / kPi);
    if (positiveFinite(turns))
        s.transmitterTurns = turns;
    if (positiveFinite(receiverArea))
        s.receiverArea = receiverArea;
    return s;
}

// Both stay NaN until a computation yields a finite result.
InversionMethod::InversionMethod()
    : m_lastMisfit(kNaN)
    , m_lastDoi(kNaN)
{
}

void InversionMethod::setSurvey(const Survey& survey)
{
    const Survey defaults;
    m_survey.loopRadius = positiveFinite(survey.loopRadius) ? survey.loopRadius : defaults.loopRadius;
    // Invalid turns fall back to 1; the other fields fall back to a default Survey's values.
    m_survey.transmitterTurns = positiveFinite(survey.transmitterTurns) ? survey.transmitterTurns : 1.0;
    m_survey.receiverArea = positiveFinite(survey.receiverArea) ? survey.receiverArea : defaults.receiverArea;
}

double InversionMethod::halfSpaceDBzDt(double t, double rho, double current, double loopRadius)
{
    return current * LayeredEarthResponse::halfSpace(t, rho, loopRadius);
}

double InversionMethod::receivedVoltage(double t, double rho, double current, double loopRadius)
{
    // Uses the class constant kReceiverArea, not the configured survey's receiver area.
    return -kReceiverArea * halfSpaceDBzDt(t, rho, current, loopRadius);
}

QVector<double> InversionMethod::syntheticCurve(const QVector<double>& timesUs, double rho, double current)
{
    QVector<double> v(timesUs.size());
    // Times come in microseconds; for example, 100 µs becomes 1e-4 s.
    for (int i = 0; i < timesUs.size(); ++i)
        v[i] = receivedVoltage(timesUs[i] * 1e-6, rho, current);
    return v;
}

void InversionMethod::apparentResistivity(const QVector<double>& curve, const QVector<double>& timesUs,
                                          double current, QVector<double>& rho, QVector<double>& depthsM)
{
    rho.clear();
    depthsM.clear();
    // Reads through a default Survey, not m_survey. Each apparent resistivity is paired by index
    // with its gate's depth.
    const PreparedSounding p(curve, timesUs, current, Survey());
    for (int i = 0; i < p.apparentLnRho().size(); ++i) {
        rho.append(std::exp(p.apparentLnRho()[i]));
        depthsM.append(p.gateDepths()[i]);
    }
}

void InversionMethod::pointCompute(QVector<double> curve, QVector<double> times, double current,
                                   QVector<double>& values, QVector<double>& depths, double referenceResistivity,
                                   double constraint)
{
    // An empty list of standard errors: no gate has a measured error.
    pointCompute(curve, times, current, values, depths, referenceResistivity, constraint, QVector<double>());
}

void InversionMethod::pointCompute(QVector<double> curve, QVector<double> times, double current,
                                   QVector<double>& values, QVector<double>& depths, double referenceResistivity,
                                   double constraint, const QVector<double>& standardErrors)
{
    // Cleared first, so a cancelled or unusable call leaves NaN and empty outputs rather than the
    // previous call's results.
    m_lastMisfit = kNaN;
    m_lastDoi = kNaN;
    m_lastForwards = 0;
    m_lastGateUse.clear();
    values.clear();
    depths.clear();
    if (stopped(m_cancelled))
        return;
    // Preparation: the usable gates, those that carry signal, the ladder
    // and the start model (no forward evaluation).
    const PreparedSounding prepared(curve, times, current, m_survey, standardErrors);
    if (!prepared.isUsable())
        return;
    // Recorded before the solve, so it holds even when the solve's result is not finite.
    m_lastGateUse = prepared.gateUse();
    // A single sounding's ladder spans only its own gates' depths.
    const QVector<double> ladder = PreparedSounding::ladderFor(prepared.shallowest(), prepared.deepest());
    // Noise: each gate's error (no forward evaluation).
    const LayeredInversion::Sounding sounding = noiseOf(prepared);
    // Occam's solve: at most kForwards forward evaluations.
    const LayeredInversion inversion(ladder, saneReference(referenceResistivity), constraint);
    const LayeredEarthResponse forward(prepared.timesSeconds(), m_survey.loopRadius);
    const LayeredInversion::Result r = inversion.invert(forward, sounding, prepared.startModel(ladder), {},
                                                        kForwards);
    values = toValues(r.model, ladder);
    // Depths measured from the ground at 0, negative downward.
    depths = toDepths(ladder, 0.0);
    // A non-finite solve still fills values and depths, but its misfit and depth of investigation
    // read NaN.
    m_lastMisfit = r.finite ? r.rmsRelative : kNaN;
    m_lastDoi = r.finite ? r.depthOfInvestigation : kNaN;
    m_lastForwards = r.forwards;
}

QList<DataType_ThreeResultData> InversionMethod::shapedProfile_LineCalc(QVector<QVector<double> > curves,
                                                                        QVector<double> times,
                                                                        QVector<GPSCoordinate> coordinates,
                                                                        double referenceResistivity,
                                                                        double constraint, double third)
{
    return shapedProfile_LineCalc(curves, times, coordinates, referenceResistivity, constraint, third,
                                  QVector<QVector<double> >());
}

QList<DataType_ThreeResultData> InversionMethod::shapedProfile_LineCalc(
    QVector<QVector<double> > curves, QVector<double> times, QVector<GPSCoordinate> coordinates,
    double referenceResistivity, double constraint, double third, const QVector<QVector<double> >& standardErrors)
{
    // The third argument has no effect on the result.
    Q_UNUSED(third);
    QList<DataType_ThreeResultData> result;
    m_lastForwards = 0;
    m_lastDois.clear();
    const int n = curves.size();
    if (n == 0)
        return result;
    const double reference = saneReference(referenceResistivity);

    // Preparation and noise of every station (no forward evaluation).
    std::vector<Station> stations(n);
    QVector<int> all(n);
    std::iota(all.begin(), all.end(), 0);
    // Read through const references: a non-const operator[] on the shared
    // vectors would detach them from several threads at once.
    const QVector<QVector<double> >& curvesIn = curves;
    QtConcurrent::blockingMap(all, [&](int i) {
        // Every station uses kNominalLineCurrent. standardErrors.value(i) gives an empty list when
        // there are fewer error sets than curves.
        stations[i] = stationOf(curvesIn[i], times, kNominalLineCurrent, m_survey, standardErrors.value(i));
    });
    // A shared ladder gives every model the same layers, which the lateral term needs to compare
    // neighbours layer by layer.
    const QVector<double> ladder = commonLadder(stations);
    // Distance along the line: the station numbers (metres along it).
    std::vector<double> position(n);
    for (int i = 0; i < n; ++i)
        position[i] = i < coordinates.size() ? double(coordinates[i].pointNo) : double(i);
    std::vector<double> steps;
    for (int i = 1; i < n; ++i)
        steps.push_back(std::fabs(position[i] - position[i - 1]));
    // For example, positions 0, 10, 20, 40 give steps 10, 10, 20 and a spacing of 10, so the link
    // between 20 and 40 has closeness 0.5.
    const double spacing = medianSpacing(steps);
    std::vector<std::vector<Link> > links(n);
    for (int i = 0; i < n; ++i) {
        // Only the stations before and after are linked; an end station has a single link.
        for (int j : {i - 1, i + 1}) {
            if (j >= 0 && j < n)
                links[i].push_back({j, closeness(std::fabs(position[j] - position[i]), spacing)});
        }
    }
    const Together together = invertTogether(stations, links, ladder, reference, constraint, m_survey.loopRadius,
                                             m_stationsDone, m_cancelled);
    m_lastForwards = together.forwards;
    // A cancelled run returns an empty list, though m_lastForwards still counts what was spent.
    if (stopped(m_cancelled))
        return result;

    const QVector<double> depths = toDepths(ladder, 0.0);
    for (int i = 0; i < n; ++i) {
        DataType_ThreeResultData r;
        if (i < coordinates.size()) {
            r.x = coordinates[i].x;
            r.y = coordinates[i].y;
            r.station = coordinates[i].pointNo;
        } else {
            r.x = i;
            r.y = 0.0;
            r.station = i;
        }
        // Every station on a line shares one depth column measured from the surface.
        r.z = depths;
        const bool usable = stations[i].prepared.isUsable();
        const bool modelled = usable && together.results[i].finite;
        // An unusable station gets the flat reference model. A usable one whose solve was not
        // finite keeps its model, but its misfit is NaN.
        r.value = toValues(usable ? together.results[i].model : flatModel(ladder.size(), reference), ladder);
        // The reserved field carries the station's relative RMS misfit.
        r.reserved = modelled ? together.results[i].rmsRelative : kNaN;
        m_lastDois.append(modelled ? together.results[i].depthOfInvestigation : kNaN);
        result.append(r);
    }
    return result;
}

QList<DataType_ThreeResultData> InversionMethod::Three_Dimensional_Calc(
    QVector<QVector<QVector<double> > > curves, QVector<QVector<double> > times,
    QVector<QVector<GPSCoordinate> > coordinates, double referenceResistivity, double constraint, double third)
{
    return Three_Dimensional_Calc(curves, times, coordinates, referenceResistivity, constraint, third,
                                  QVector<QVector<QVector<double> > >());
}

QList<DataType_ThreeResultData> InversionMethod::Three_Dimensional_Calc(
    QVector<QVector<QVector<double> > > curves, QVector<QVector<double> > times,
    QVector<QVector<GPSCoordinate> > coordinates, double referenceResistivity, double constraint, double third,
    const QVector<QVector<QVector<double> > >& standardErrors)
{
    Q_UNUSED(third);
    QList<DataType_ThreeResultData> result;
    m_lastForwards = 0;
    m_lastDois.clear();
    const double reference = saneReference(referenceResistivity);
    const int lines = curves.size();

    // Flatten the stations, line by line.
    struct Place {
        int line;
        double x;
        double y;
        double z;
        bool hasZ;
        double number;
    };
    std::vector<Place> places;
    std::vector<Station> prepared;
    // Line l holds the flattened indices lineStart[l] up to lineStart[l + 1]. The extra last
    // entry, set to n after the loop, closes the final line.
    std::vector<int> lineStart(lines + 1, 0);
    double allZ = 0.0;
    int allZCount = 0;
    for (int l = 0; l < lines; ++l) {
        lineStart[l] = static_cast<int>(places.size());
        const QVector<GPSCoordinate> lineCoords = l < coordinates.size() ? coordinates[l] : QVector<GPSCoordinate>();
        for (int i = 0; i < curves[l].size(); ++i) {
            // Without coordinates, x is the station's index, y its line number, and the station
            // number its index.
            Place st{l, double(i), double(l), 0.0, false, double(i)};
            if (i < lineCoords.size()) {
                const GPSCoordinate& c = lineCoords[i];
                st.x = c.x;
                st.y = c.y;
                st.number = c.pointNo;
                // Only finite elevations at or below kMissingElevation are kept; any other counts
                // as missing and is filled below.
                if (std::isfinite(c.z) && c.z <= kMissingElevation) {
                    st.z = c.z;
                    st.hasZ = true;
                    allZ += c.z;
                    ++allZCount;
                }
            }
            places.push_back(st);
            // Grows in step with places, so that a flattened index picks out the same station in
            // both.
            prepared.emplace_back();
        }
    }
    lineStart[lines] = static_cast<int>(places.size());
    const int n = static_cast<int>(places.size());
    if (n == 0)
        return result;
    // Preparation and noise of every station (no forward evaluation).
    QVector<int> all(n);
    std::iota(all.begin(), all.end(), 0);
    // Through const references: a non-const operator[] would detach the
    // shared vectors from several threads at once.
    const QVector<QVector<QVector<double> > >& curvesIn = curves;
    const QVector<QVector<double> >& timesIn = times;
    QtConcurrent::blockingMap(all, [&](int k) {
        const int l = places[k].line;
        // A line without its own times gets an empty list, and so does one without error sets.
        const QVector<double> lineTimes = l < timesIn.size() ? timesIn[l] : QVector<double>();
        const int i = k - lineStart[l];
        const QVector<double> errors = l < standardErrors.size() ? standardErrors[l].value(i) : QVector<double>();
        prepared[k] = stationOf(curvesIn[l][i], lineTimes, kNominalLineCurrent, m_survey, errors);
    });

    // Missing elevations: the line's mean, else the survey's, else 0.
    const double surveyZ = allZCount > 0 ? allZ / allZCount : 0.0;
    for (int l = 0; l < lines; ++l) {
        double sum = 0.0;
        int count = 0;
        for (int i = lineStart[l]; i < lineStart[l + 1]; ++i) {
            if (places[i].hasZ) {
                sum += places[i].z;
                ++count;
            }
        }
        const double fill = count > 0 ? sum / count : surveyZ;
        for (int i = lineStart[l]; i < lineStart[l + 1]; ++i) {
            if (!places[i].hasZ)
                places[i].z = fill;
        }
    }

    const QVector<double> ladder = commonLadder(prepared);

    // Neighbours: next along the line, and the nearest usable station of
    // each adjacent line; each weighted by its distance in plan against the
    // typical spacing of its kind.
    auto planDistance = [&places](int a, int b) {
        return std::hypot(places[a].x - places[b].x, places[a].y - places[b].y);
    };
    std::vector<std::vector<int> > alongLine(n);
    std::vector<std::vector<int> > acrossLines(n);
    std::vector<double> alongSteps;
    std::vector<double> acrossSteps;
    for (int l = 0; l < lines; ++l) {
        for (int i = lineStart[l]; i < lineStart[l + 1]; ++i) {
            if (i > lineStart[l]) {
                alongLine[i].push_back(i - 1);
                // Each along-line step is recorded once, from a station back to the one before it.
                alongSteps.push_back(planDistance(i, i - 1));
            }
            if (i + 1 < lineStart[l + 1])
                alongLine[i].push_back(i + 1);
            for (int other : {l - 1, l + 1}) {
                if (other < 0 || other >= lines)
                    continue;
                // The nearest usable station on the adjacent line is found by squared distance,
                // with one square root taken after the search. Along-line links may still point at
                // unusable stations; invertTogether skips those.
                int best = -1;
                double bestD = std::numeric_limits<double>::infinity();
                for (int j = lineStart[other]; j < lineStart[other + 1]; ++j) {
                    if (!prepared[j].prepared.isUsable())
                        continue;
                    const double dx = places[j].x - places[i].x;
                    const double dy = places[j].y - places[i].y;
                    const double d = dx * dx + dy * dy;
                    if (d < bestD) {
                        bestD = d;
                        best = j;
                    }
                }
                if (best >= 0) {
                    acrossLines[i].push_back(best);
                    // One step per station and adjacent line. Links across lines need not run both
                    // ways, since j's nearest station on i's line may be another.
                    acrossSteps.push_back(std::sqrt(bestD));
                }
            }
        }
    }
    const double alongSpacing = medianSpacing(alongSteps);
    const double acrossSpacing = medianSpacing(acrossSteps);
    std::vector<std::vector<Link> > links(n);
    for (int i = 0; i < n; ++i) {
        for (int j : alongLine[i])
            links[i].push_back({j, closeness(planDistance(i, j), alongSpacing)});
        for (int j : acrossLines[i])
            links[i].push_back({j, closeness(planDistance(i, j), acrossSpacing)});
    }
    const Together together = invertTogether(prepared, links, ladder, reference, constraint, m_survey.loopRadius,
                                             m_stationsDone, m_cancelled);
    m_lastForwards = together.forwards;
    if (stopped(m_cancelled))
        return result;

    for (int i = 0; i < n; ++i) {
        DataType_ThreeResultData r;
        r.x = places[i].x;
        r.y = places[i].y;
        r.station = places[i].number;
        // Each column is shifted by its station's elevation, so depths read as elevations below
        // that station's ground.
        r.z = toDepths(ladder, places[i].z);
        const bool usable = prepared[i].prepared.isUsable();
        const bool modelled = usable && together.results[i].finite;
        r.value = toValues(usable ? together.results[i].model : flatModel(ladder.size(), reference), ladder);
        r.reserved = modelled ? together.results[i].rmsRelative : kNaN;
        m_lastDois.append(modelled ? together.results[i].depthOfInvestigation : kNaN);
        result.append(r);
    }
    return result;
}
