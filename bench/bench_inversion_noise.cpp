// The inversion on curves as the field gives them, in counts a geophysicist
// can check, for the present library and for each reference build named
// on the command line (name=path/libInversionMethod.so), in one run (44
// gates from 162 us to 18.5 ms, 20 m loop, curves by the generator's own
// forward):
//   - noise floor: 2 % relative noise plus an absolute floor that the curve
//     meets at gate 30, six earths, five draws, through the point call (the
//     values as they are, some negative) and the line call (their absolute
//     values, the five draws as the stations of a line). A model agrees
//     when it lies within x1.5 of the model of the same draw's gates above
//     twice the floor at 20-80 m, and within three times the earth's range
//     above 300 m;
//   - spike: gate 40 of the noise floor's curves (four earths) at 10, 100
//     and 1000 floors, through the point call and the line call (the middle
//     station of five): how many models it moves by more than x1.25 at
//     20-300 m, and how many agree as in the noise floor's set with it and
//     without it;
//   - standard errors: the noise floor's curves given their noise's
//     standard errors (exact, and as three records estimate them): how many
//     agree, and the point call's forward evaluations per station;
//   - wild gates: 3 % curves with the first, the last or a middle gate times
//     3, 0.3 or 1e-4, or a burst of three gates times 3 (or 0.3) in the
//     middle, at the start, late (36-38 and 39-41) and at the end; the other
//     gates must be fitted within 1.25 times their noise (or the 3 % floor);
//   - changing noise: 3 % then 10 % from the middle, or the reverse; each
//     half's gate errors over the noise drawn in it (or the 3 % floor) and
//     over its nominal noise, and the fit over the noise drawn;
//   - the field soundings of ../shared/data/field through both calls, all
//     gates against the gates above twice their recorded deviation, from the
//     curves alone and with those deviations as the gates' standard errors.
// Give sets=floor,spike,errors,wild,change,field to run some of them only, c=... for
// another constraint than 2 (the first instrument kind's default), and
// field=path to read the field soundings from elsewhere. The noise floor's
// table also gives how often two such references of one draw agree (the
// gates above twice the floor and above three times): the most the
// comparison can show.

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BenchCurves.h"
#include "BenchReference.h"
#include "platform/inversion/LayeredEarthResponse.h"

namespace {

// Every point call in these sets is given its curve at this current, and responseOf scales a
// model's forward by it, so that the model's response and the curve it was fitted to share units
// and can be compared gate by gate.
const double kCurrent = InversionMethod::kNominalLineCurrent;
// The first instrument kind's default constraint, or the one given as c=.
double kConstraint = 2.0;

// A layered earth: rho lists the layers from the top down and thickness the finite layers above
// the bottom one, so thickness has one entry fewer than rho. curveOver builds the synthetic curves
// from it, and compare takes its resistivity range from rho.
struct Earth {
    const char* name;
    QVector<double> rho;
    QVector<double> thickness;
};

// The earths are fixed by index across the sets. floorSet, errorsSet and wildSet take the first
// six, spikeSet takes 0, 2, 5 and 6, and changeSet takes all seven. Index 0, 100 over 10, is the
// one whose values at 150 and 225 m get printed.
const std::vector<Earth>& earths()
{
    // Built once, on the first call. Every later call returns the same vector, so references to
    // its names and layers stay valid for the whole run, including inside the parallel tasks.
    static const std::vector<Earth> list{
        {"100/10, h 50", {100, 10}, {50}},
        {"10/100, h 50", {10, 100}, {50}},
        {"100/10/100, h 50, 40", {100, 10, 100}, {50, 40}},
        {"30/300, h 80", {30, 300}, {80}},
        {"500/50/5, h 60, 100", {500, 50, 5}, {60, 100}},
        {"1000/1, h 100", {1000, 1}, {100}},
        {"300/5/300, h 60, 20", {300, 5, 300}, {60, 20}},
    };
    return list;
}

// The model's value at a depth (m below the ground), read between its
// layers' centres (in logarithms of both): two models on different ladders
// then compare as their trends do, not as where their steps happen to fall.
double valueAt(const QVector<double>& values, const QVector<double>& depths, double depth)
{
    // valueAt needs one depth per value. An empty or mismatched model gives NaN. largestFactorOf
    // turns that NaN into HUGE_VAL, and printf shows it as nan.
    const int n = values.size();
    if (n == 0 || depths.size() != n)
        return std::nan("");
    // depths holds the bottom of each layer as a negative number of metres. A layer's centre is
    // the geometric mean of its top and bottom. The top layer counts its top as half its bottom,
    // and the last layer's centre is 1.5 times its top. For example, depths {-10, -30, -60} give
    // centres 7.07, 17.3 and 45 m.
    std::vector<double> centre(n);
    for (int j = 0; j < n; ++j) {
        const double bottom = -depths[j];
        const double top = j > 0 ? -depths[j - 1] : 0.5 * bottom;
        centre[j] = j + 1 < n ? std::sqrt(top * bottom) : 1.5 * top;
    }
    // Depths at or above the first centre take the top layer's value. The negated test also sends
    // a NaN depth here.
    if (!(depth > centre[0]))
        return values[0];
    // Interpolation is linear in ln depth and ln rho between neighbouring centres, so values must
    // be positive. With the centres 7.07 and 17.3 m above, a depth of 12 m gives f =
    // ln(12/7.07)/ln(17.3/7.07) = 0.59 of the way in ln rho.
    for (int j = 0; j + 1 < n; ++j) {
        if (depth <= centre[j + 1]) {
            const double f = std::log(depth / centre[j]) / std::log(centre[j + 1] / centre[j]);
            return std::exp(std::log(values[j]) + f * (std::log(values[j + 1]) - std::log(values[j])));
        }
    }
    // Below the last centre the bottom layer's value holds.
    return values.last();
}

// The model's curve at the gate times by the library's forward, in volts
// at kCurrent for the default receiver.
QVector<double> responseOf(const QVector<double>& values, const QVector<double>& depths, const QVector<double>& timesUs,
                           double radius = InversionMethod::kLoopRadius)
{
    // This turns bottoms into thicknesses: each thickness is this bottom minus the one above. The
    // last depth is dropped because the bottom layer has no thickness. For example, depths {-10,
    // -30, -60} give thicknesses {10, 20}.
    QVector<double> thickness;
    for (int j = 0; j + 1 < depths.size(); ++j)
        thickness << -depths[j] + (j > 0 ? depths[j - 1] : 0.0);
    // The gate times are in microseconds, and LayeredEarthResponse is given seconds.
    QVector<double> seconds;
    for (double t : timesUs)
        seconds << t * 1e-6;
    // The radius defaults to the library's loop radius. wildSet relies on that default, since it
    // calls this with no radius.
    QVector<double> v = LayeredEarthResponse(seconds, radius).dBzDt(values, thickness);
    // The response is multiplied by the negative of receiver area times kCurrent. This reverses
    // its sign and scales it, so that rmsOver can take its ratio against a curve gate by gate.
    for (double& x : v)
        x *= -InversionMethod::kReceiverArea * kCurrent;
    return v;
}

// rmsOver gives the RMS of a/b - 1 over the gates whose use flag is set, with b as the reference.
// use needs an entry for every gate of a. With no gates selected it returns 0. For example, a =
// {1.03, 0.97} against b = {1, 1} gives sqrt((0.0009 + 0.0009) / 2) = 0.03.
double rmsOver(const QVector<double>& a, const QVector<double>& b, const std::vector<bool>& use)
{
    double sum = 0.0;
    int n = 0;
    for (int i = 0; i < a.size(); ++i) {
        if (!use[i])
            continue;
        sum += std::pow(a[i] / b[i] - 1.0, 2);
        ++n;
    }
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}

QVector<GPSCoordinate> lineCoordinates(int stations)
{
    QVector<GPSCoordinate> c;
    for (int i = 0; i < stations; ++i)
        c << GPSCoordinate{1.0f, float(20 * i), float(20 * i), 0.0f, 100.0f};
    return c;
}

// A model as the calls return it: one resistivity per layer, and each layer's bottom as a negative
// depth, which is the form valueAt reads.
struct Model {
    QVector<double> values;
    QVector<double> depths;
};

// A line call's record becomes a Model through its value and z, so that line models and point
// models go through the same comparisons.
Model fromRecord(const DataType_ThreeResultData& r)
{
    return {r.value, r.z};
}

// The largest factor between two models from `from` to `to` m.
double largestFactorOf(const Model& a, const Model& b, double from, double to)
{
    // The models are sampled every 5 m from `from` to `to` inclusive, and the larger of r and 1/r
    // is kept. A NaN or non-positive ratio, as an empty model gives, sets HUGE_VAL, and no later
    // step can lower it. For example, 20 against 25 ohm-m gives 1.25.
    double worst = 1.0;
    for (double d = from; d <= to; d += 5.0) {
        const double r = valueAt(a.values, a.depths, d) / valueAt(b.values, b.depths, d);
        worst = std::isfinite(r) && r > 0.0 ? std::max(worst, std::max(r, 1.0 / r)) : HUGE_VAL;
    }
    return worst;
}

// ---------------------------------------------------------------- floor

struct FloorCase {
    // This is an index into earths(). FloorCase entries are stored five draws per earth in earth
    // order, which is what the line calls' index e * draws + d relies on.
    int earth;
    // This is the draw's seed, 1000 + 10 * earth + draw. The failure list prints it, and spikeSet
    // and errorsSet reuse it to redraw the same curve.
    unsigned seed;
    // The curve is the exact curve with 2 % relative noise plus absolute noise whose spread equals
    // the floor, so late gates can come out negative. The point call takes it as it is.
    QVector<double> curve;  // signed
    // These are the gates whose exact value, not the noisy one, lies above twice the floor. The
    // reference model is inverted from them. All draws of one earth share this gate set.
    QVector<double> aboveTimes;
    QVector<double> aboveCurve;
    QVector<double> stricterTimes;  // above three times the floor
    QVector<double> stricterCurve;
};

// How a model compares with the model of the gates above the floor.
struct Verdict {
    bool close = false;    // within x1.5 at 20-80 m
    bool inRange = false;  // within three times the earth's range above 300 m
    // The reasons compare found, joined with commas. It stays empty when the model is both close
    // and in range.
    QString why;
};

// compare samples both models at 20, 25, …, 80 m and takes the largest factor between them,
// together with its depth; a factor of at most 1.5 counts as close. It then checks each layer
// whose top lies above 300 m against the earth's range. For the earth 100 over 10, that range runs
// from 10/3 ≈ 3.33 to 300 ohm-m.
Verdict compare(const Model& m, const Model& reference, const Earth& e)
{
    Verdict v;
    // An empty model is neither close nor in range, and the only reason given is "no model".
    if (m.values.isEmpty()) {
        v.why = QStringLiteral("no model");
        return v;
    }
    double worst = 1.0;
    double at = 0.0;
    for (double d = 20.0; d <= 80.0; d += 5.0) {
        const double r = valueAt(m.values, m.depths, d) / valueAt(reference.values, reference.depths, d);
        const double off = std::max(r, 1.0 / r);
        // Because the test is strict, the first depth with the largest factor is the one reported.
        // A NaN ratio compares false and is passed over.
        if (!(off > worst))
            continue;
        worst = off;
        at = d;
    }
    v.close = worst <= 1.5;
    if (!v.close)
        v.why += QString("x%1 off at %2 m").arg(worst, 0, 'f', 2).arg(at);
    // The range is widened by a factor of three at both ends of the earth's own resistivities.
    const double low = *std::min_element(e.rho.begin(), e.rho.end()) / 3.0;
    const double high = *std::max_element(e.rho.begin(), e.rho.end()) * 3.0;
    v.inRange = true;
    // The scan stops at the first layer whose top is at or below 300 m, or at the first value that
    // is out of range or NaN. Only the first such layer is reported.
    for (int j = 0; j < m.values.size(); ++j) {
        const double top = j > 0 ? -m.depths[j - 1] : 0.0;
        if (top >= 300.0)
            break;
        if (!(m.values[j] >= low && m.values[j] <= high)) {
            v.inRange = false;
            v.why += QString("%1%2 ohm-m at %3 m").arg(v.why.isEmpty() ? "" : ", ").arg(m.values[j], 0, 'g', 3).arg(top, 0, 'f', 0);
            break;
        }
    }
    return v;
}

// floorSet builds every noisy case once. Then, for each engine, it inverts three curves per case
// in parallel: the gates above twice the floor, above three times the floor, and all gates. It
// also runs one line call per earth, with the five draws as stations. Both calls are then scored
// against the twice-the-floor model.
void floorSet(const std::vector<std::unique_ptr<BenchEngine> >& engines, const QVector<double>& times)
{
    // Five draws of the first six earths make 30 cases. The seventh earth is used only by spikeSet
    // and changeSet.
    const int draws = 5;
    const int earthCount = 6;
    std::vector<FloorCase> cases;
    for (int e = 0; e < earthCount; ++e) {
        // The floor is the exact curve's value at gate 30. The absolute noise therefore has the
        // size of that gate's signal, and later gates sink into it.
        const QVector<double> exact = curveOver(earths()[e].rho, earths()[e].thickness, times);
        const double floor = exact[30];
        for (int d = 0; d < draws; ++d) {
            FloorCase c;
            c.earth = e;
            c.seed = unsigned(1000 + 10 * e + d);
            std::mt19937 random(c.seed);
            std::normal_distribution<double> normal(0.0, 1.0);
            c.curve = exact;
            // Each gate draws two normals in a fixed order: relative first, then absolute.
            // spikeSet and errorsSet draw in the same order from the same seeds, so they rebuild
            // exactly these curves.
            for (double& v : c.curve) {
                const double relative = normal(random);
                v = v * (1.0 + 0.02 * relative) + floor * normal(random);
            }
            // The gates are chosen on the exact curve so that every draw of an earth gets the same
            // ladder. Their noisy values are taken as magnitudes, because a gate just above the
            // threshold can still draw a negative value.
            for (int i = 0; i < exact.size(); ++i) {
                if (exact[i] > 2.0 * floor) {
                    c.aboveTimes << times[i];
                    c.aboveCurve << std::fabs(c.curve[i]);
                }
                if (exact[i] > 3.0 * floor) {
                    c.stricterTimes << times[i];
                    c.stricterCurve << std::fabs(c.curve[i]);
                }
            }
            cases.push_back(c);
        }
    }
    std::printf("Noise floor: 2 %% relative noise and a floor the curve meets at gate 30, %d earths x %d draws;\n"
                "agreeing with the model of the gates above twice the floor (x1.5 at 20-80 m, within 3 x the "
                "earth's range above 300 m):\n",
                earthCount, draws);
    for (const auto& engine : engines) {
        // One default survey is shared read-only by all the parallel tasks.
        const InversionMethod::Survey survey;
        // Each slot is written only by the task for its own index, so blockingMap's threads never
        // write to the same model.
        std::vector<Model> reference(cases.size());
        std::vector<Model> stricter(cases.size());
        std::vector<Model> point(cases.size());
        QVector<int> index;
        for (int i = 0; i < int(cases.size()); ++i)
            index << i;
        QtConcurrent::blockingMap(index, [&](int i) {
            engine->point(survey, cases[i].aboveCurve, cases[i].aboveTimes, kCurrent, reference[i].values,
                          reference[i].depths, kConstraint);
            engine->point(survey, cases[i].stricterCurve, cases[i].stricterTimes, kCurrent, stricter[i].values,
                          stricter[i].depths, kConstraint);
            engine->point(survey, cases[i].curve, times, kCurrent, point[i].values, point[i].depths, kConstraint);
        });
        // The line call gets the magnitudes of the five draws of one earth as a line. A station
        // the call does not return keeps an empty model, which compare reports as "no model".
        std::vector<Model> line(cases.size());
        for (int e = 0; e < earthCount; ++e) {
            QVector<QVector<double> > curves;
            for (int d = 0; d < draws; ++d) {
                QVector<double> folded = cases[e * draws + d].curve;
                for (double& v : folded)
                    v = std::fabs(v);
                curves << folded;
            }
            const QList<DataType_ThreeResultData> r = engine->line(survey, curves, times, lineCoordinates(draws), kConstraint);
            for (int d = 0; d < draws && d < r.size(); ++d)
                line[e * draws + d] = fromRecord(r[d]);
        }
        // Index 0 counts the point call and index 1 the line call.
        int agree[2] = {0, 0};
        int close[2] = {0, 0};
        int inRange[2] = {0, 0};
        int referencesAgree = 0;
        QStringList failures;
        for (size_t i = 0; i < cases.size(); ++i) {
            const Earth& e = earths()[cases[i].earth];
            const Verdict p = compare(point[i], reference[i], e);
            const Verdict l = compare(line[i], reference[i], e);
            agree[0] += p.close && p.inRange;
            agree[1] += l.close && l.inRange;
            close[0] += p.close;
            close[1] += l.close;
            inRange[0] += p.inRange;
            inRange[1] += l.inRange;
            // Only closeness is counted when the reference is set against the stricter reference.
            // This gives how often the comparison could find agreement at best.
            referencesAgree += compare(reference[i], stricter[i], e).close;
            // A case is listed when either call failed. The list is printed only when the verbose
            // environment variable is set.
            if (!p.why.isEmpty() || !l.why.isEmpty())
                failures << QString("    %1 seed %2: point %3; line %4")
                                .arg(e.name)
                                .arg(cases[i].seed)
                                .arg(p.why.isEmpty() ? "agrees" : p.why)
                                .arg(l.why.isEmpty() ? "agrees" : l.why);
        }
        std::printf("  %-8s point call %2d of %d agree (%d close at 20-80 m, %d within the range), line call %2d of %d "
                    "(%d, %d); together %d of %d\n",
                    engine->name(), agree[0], int(cases.size()), close[0], inRange[0], agree[1], int(cases.size()),
                    close[1], inRange[1], agree[0] + agree[1], 2 * int(cases.size()));
        std::printf("           (the gates above twice the floor against those above three times: %d of %d close)\n",
                    referencesAgree, int(cases.size()));
        // The issue's own sounding: 100 over 10, the first draw, at 150 and
        // 225 m.
        const Model& m = point[0];
        // The depths 150 and 225 m lie below the 20-80 m band that compare judges, so these values
        // show the deeper model, which compare does not score.
        const Model& r = reference[0];
        std::printf("           100/10 seed %u at 150 / 225 m: point %.3g / %.3g, line %.3g / %.3g, gates above "
                    "the floor %.3g / %.3g ohm-m\n",
                    cases[0].seed, valueAt(m.values, m.depths, 150), valueAt(m.values, m.depths, 225),
                    valueAt(line[0].values, line[0].depths, 150), valueAt(line[0].values, line[0].depths, 225),
                    valueAt(r.values, r.depths, 150), valueAt(r.values, r.depths, 225));
        if (qEnvironmentVariableIsSet("HW_BENCH_VERBOSE"))
            std::printf("%s\n", qPrintable(failures.join('\n')));
    }
    std::printf("\n");
}

// ---------------------------------------------------------------- spike

// One late gate (gate 40) far off in the noise floor: 2 % noise and a floor
// met at gate 30, five draws of each of four earths, the gate set to 10,
// 100 and 1000 floors. Through the point call each model against the same
// curve's without the spike (largest factor at 20-300 m); through the line
// call the five draws as a line, the middle one spiked, every station's.
void spikeSet(const std::vector<std::unique_ptr<BenchEngine> >& engines, const QVector<double>& times)
{
    // Gate 40 is replaced in a curve of 44 gates. Station 2 is the middle one of the five-station
    // line. The earths are 100/10, 100/10/100, 1000/1 and 300/5/300.
    const int draws = 5;
    const int spikeGate = 40;
    const int spiked = 2;
    const int spikeEarths[] = {0, 2, 5, 6};
    std::printf("Spike: gate 40 at 10, 100, 1000 floors (2 %% noise, floor met at gate 30, %d earths x %d draws); "
                "models moved by more than x1.25 at 20-300 m from the same curves without it (and the worst), and "
                "models agreeing with the model of the gates above twice the floor as in the floor set, with the "
                "spike | without it:\n",
                int(sizeof spikeEarths / sizeof spikeEarths[0]), draws);
    for (const auto& engine : engines) {
        // The spiked gate is set to this many times the floor, not multiplied by it. At 100, gate
        // 40 becomes 100 times the exact value at gate 30.
        for (double floors : {10.0, 100.0, 1000.0}) {
            int pointMoved = 0;
            int lineMoved = 0;
            // The first index is the call, 0 for point and 1 for line. The second is 0 without the
            // spike and 1 with it.
            int agree[2][2] = {{0, 0}, {0, 0}};  // [call][with the spike]
            int lineTotal = 0;
            double pointWorst = 1.0;
            double lineWorst = 1.0;
            QStringList at225;
            for (int e : spikeEarths) {
                const QVector<double> exact = curveOver(earths()[e].rho, earths()[e].thickness, times);
                const double floor = exact[30];
                QVector<QVector<double> > curves;
                for (int d = 0; d < draws; ++d) {
                    // The seeds and the order of the two normals match floorSet, so these are the
                    // noise floor's curves for the same earth and draw.
                    std::mt19937 random(unsigned(1000 + 10 * e + d));
                    std::normal_distribution<double> normal(0.0, 1.0);
                    QVector<double> curve = exact;
                    for (double& v : curve) {
                        const double relative = normal(random);
                        v = v * (1.0 + 0.02 * relative) + floor * normal(random);
                    }
                    curves << curve;
                }
                std::vector<Model> before(draws);
                std::vector<Model> after(draws);
                std::vector<Model> reference(draws);
                QVector<int> index;
                for (int d = 0; d < draws; ++d)
                    index << d;
                // Each draw gets three point inversions: the gates above twice the floor, the
                // whole curve, and the whole curve with gate 40 replaced. The spike goes into a
                // copy, so curves[d] stays clean for the line calls.
                QtConcurrent::blockingMap(index, [&](int d) {
                    QVector<double> aboveTimes;
                    QVector<double> above;
                    for (int g = 0; g < exact.size(); ++g) {
                        if (exact[g] > 2.0 * floor) {
                            aboveTimes << times[g];
                            above << std::fabs(curves[d][g]);
                        }
                    }
                    engine->point(InversionMethod::Survey(), above, aboveTimes, kCurrent, reference[d].values,
                                  reference[d].depths, kConstraint);
                    QVector<double> curve = curves[d];
                    engine->point(InversionMethod::Survey(), curve, times, kCurrent, before[d].values, before[d].depths,
                                  kConstraint);
                    curve[spikeGate] = floors * floor;
                    engine->point(InversionMethod::Survey(), curve, times, kCurrent, after[d].values, after[d].depths,
                                  kConstraint);
                });
                auto agrees = [&](const Model& m, const Model& r) {
                    const Verdict v = compare(m, r, earths()[e]);
                    return v.close && v.inRange;
                };
                for (int d = 0; d < draws; ++d) {
                    agree[0][0] += agrees(before[d], reference[d]);
                    agree[0][1] += agrees(after[d], reference[d]);
                    // Moves are measured at 20-300 m, deeper than compare's 20-80 m. The negated
                    // test counts HUGE_VAL and NaN as moved.
                    const double f = largestFactorOf(after[d], before[d], 20.0, 300.0);
                    pointMoved += !(f <= 1.25);
                    pointWorst = std::max(pointWorst, f);
                    if (!(f <= 1.25) && qEnvironmentVariableIsSet("HW_BENCH_VERBOSE"))
                        std::printf("    point: %s, draw %d: x%.2f\n", earths()[e].name, d, f);
                }
                // Only station 2 is spiked, but all five stations are compared before and after. A
                // spike that spreads along the line therefore shows up as moves at its neighbours.
                QVector<QVector<double> > folded = curves;
                for (QVector<double>& c : folded) {
                    for (double& v : c)
                        v = std::fabs(v);
                }
                const auto lineBefore = engine->line(InversionMethod::Survey(), folded, times, lineCoordinates(draws),
                                                     kConstraint);
                folded[spiked][spikeGate] = floors * floor;
                const auto lineAfter = engine->line(InversionMethod::Survey(), folded, times, lineCoordinates(draws),
                                                    kConstraint);
                QStringList values;
                // The loop stops at the shorter of the two results, so lineTotal counts only the
                // stations both calls returned.
                for (int d = 0; d < draws && d < lineBefore.size() && d < lineAfter.size(); ++d) {
                    agree[1][0] += agrees(fromRecord(lineBefore[d]), reference[d]);
                    agree[1][1] += agrees(fromRecord(lineAfter[d]), reference[d]);
                    const double f = largestFactorOf(fromRecord(lineAfter[d]), fromRecord(lineBefore[d]), 20.0, 300.0);
                    lineMoved += !(f <= 1.25);
                    if (!(f <= 1.25) && qEnvironmentVariableIsSet("HW_BENCH_VERBOSE"))
                        std::printf("    line: %s, station %d: x%.2f\n", earths()[e].name, d, f);
                    lineWorst = std::max(lineWorst, f);
                    ++lineTotal;
                    values << QString::number(valueAt(lineAfter[d].value, lineAfter[d].z, 225.0), 'g', 3);
                }
                // For 100 over 10 alone, the stations' values at 225 m are kept with the spike and
                // without it. One entry is added per floor level, and the print line shows it.
                if (e == 0) {
                    QStringList plain;
                    for (int d = 0; d < draws && d < lineBefore.size(); ++d)
                        plain << QString::number(valueAt(lineBefore[d].value, lineBefore[d].z, 225.0), 'g', 3);
                    at225 << QString("%1 (without: %2)").arg(values.join(" ")).arg(plain.join(" "));
                }
            }
            // This counts the point models: five draws of four earths, 20 in all.
            const int models = draws * int(sizeof spikeEarths / sizeof spikeEarths[0]);
            std::printf("  %-8s %4g floors: point call %2d of %d moved (worst x%.2f), %2d | %2d agree; line call %2d of %d "
                        "moved (worst x%.2f), %2d | %2d agree\n"
                        "           100/10, the line at 225 m: %s ohm-m\n",
                        engine->name(), floors, pointMoved, models, pointWorst, agree[0][1], agree[0][0], lineMoved,
                        lineTotal, lineWorst, agree[1][1], agree[1][0], qPrintable(at225.join("")));
        }
    }
    std::printf("\n");
}

// ---------------------------------------------------------------- errors

// The noise floor's curves given the standard errors of their noise, as a
// station's records measure them (exactly, and as three records estimate
// them), against the curves alone: agreement with the model of the gates
// above twice the floor (as in the floor set), and forward evaluations per
// station of the point call.
void errorsSet(const std::vector<std::unique_ptr<BenchEngine> >& engines, const QVector<double>& times)
{
    const int draws = 5;
    const int earthCount = 6;
    struct Case {
        int earth;
        QVector<double> curve;
        QVector<double> errors;
        QVector<double> threeRecords;
        Model reference;
    };
    std::vector<Case> cases;
    for (int e = 0; e < earthCount; ++e) {
        const QVector<double> exact = curveOver(earths()[e].rho, earths()[e].thickness, times);
        const double floor = exact[30];
        for (int d = 0; d < draws; ++d) {
            Case c;
            c.earth = e;
            // This redraws floorSet's curve from the same seed and in the same order.
            std::mt19937 random(unsigned(1000 + 10 * e + d));
            std::normal_distribution<double> normal(0.0, 1.0);
            // The error estimates come from a generator of their own, seeded from 5000. Drawing
            // them does not shift the curve's noise.
            std::mt19937 records(unsigned(5000 + 10 * e + d));
            std::chi_squared_distribution<double> twoDegrees(2.0);
            c.curve = exact;
            for (int i = 0; i < exact.size(); ++i) {
                const double relative = normal(random);
                c.curve[i] = exact[i] * (1.0 + 0.02 * relative) + floor * normal(random);
                // The exact standard error combines the two noise parts in quadrature. For
                // example, an exact value of 1 with a floor of 0.01 gives hypot(0.02, 0.01) ≈
                // 0.0224.
                c.errors << std::hypot(0.02 * exact[i], floor);
                // A chi-squared value with two degrees of freedom, divided by 2, is the ratio of a
                // sample variance of three records to the true variance. Its square root scales
                // the exact error into a three-record estimate, which is 1 on average in variance.
                c.threeRecords << c.errors.last() * std::sqrt(twoDegrees(records) / 2.0);
            }
            cases.push_back(c);
        }
    }
    std::printf("Standard errors: the noise floor's curves (%d earths x %d draws) with their noise's standard errors, "
                "exact and as three records estimate them; agreeing with the model of the gates above twice the floor "
                "(as above), and forward evaluations per station of the point call:\n",
                earthCount, draws);
    for (const auto& engine : engines) {
        std::vector<Model> reference(cases.size());
        QVector<int> index;
        for (int i = 0; i < int(cases.size()); ++i)
            index << i;
        // The reference is inverted from the gates above twice the floor, with the same selection
        // as floorSet. The exact curve is recomputed inside each task.
        QtConcurrent::blockingMap(index, [&](int i) {
            const QVector<double> exact = curveOver(earths()[cases[i].earth].rho, earths()[cases[i].earth].thickness, times);
            QVector<double> aboveTimes;
            QVector<double> above;
            for (int g = 0; g < exact.size(); ++g) {
                if (exact[g] > 2.0 * exact[30]) {
                    aboveTimes << times[g];
                    above << std::fabs(cases[i].curve[g]);
                }
            }
            engine->point(InversionMethod::Survey(), above, aboveTimes, kCurrent, reference[i].values,
                          reference[i].depths, kConstraint);
        });
        // Kind 0 inverts the curves alone, kind 1 passes the exact errors, and kind 2 passes the
        // three-record estimates. The reference models above are shared by all three kinds.
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<Model> point(cases.size());
            std::vector<int> forwards(cases.size(), 0);
            QtConcurrent::blockingMap(index, [&](int i) {
                const Case& c = cases[i];
                // Forward counts are collected from the point call only. Kind 0 passes no misfit
                // pointer because nothing reads the misfit here.
                if (kind == 0)
                    engine->point(InversionMethod::Survey(), c.curve, times, kCurrent, point[i].values, point[i].depths,
                                  kConstraint, nullptr, &forwards[i]);
                else
                    engine->pointWithErrors(InversionMethod::Survey(), c.curve, times, kCurrent,
                                            kind == 1 ? c.errors : c.threeRecords, point[i].values, point[i].depths,
                                            kConstraint, &forwards[i]);
            });
            std::vector<Model> line(cases.size());
            for (int e = 0; e < earthCount; ++e) {
                QVector<QVector<double> > curves;
                QVector<QVector<double> > errors;
                for (int d = 0; d < draws; ++d) {
                    QVector<double> folded = cases[e * draws + d].curve;
                    for (double& v : folded)
                        v = std::fabs(v);
                    curves << folded;
                    errors << (kind == 1 ? cases[e * draws + d].errors : cases[e * draws + d].threeRecords);
                }
                // Kind 0 calls the line without errors. The errors list built above is read only
                // by the other two kinds.
                const QList<DataType_ThreeResultData> r =
                    kind == 0 ? engine->line(InversionMethod::Survey(), curves, times, lineCoordinates(draws), kConstraint)
                              : engine->lineWithErrors(InversionMethod::Survey(), curves, times, errors,
                                                       lineCoordinates(draws), kConstraint);
                for (int d = 0; d < draws && d < r.size(); ++d)
                    line[e * draws + d] = fromRecord(r[d]);
            }
            int agree[2] = {0, 0};
            int inRange[2] = {0, 0};
            // This sums the point call's forwards over all cases, and the print divides the sum by
            // the number of cases.
            double spent = 0.0;
            for (size_t i = 0; i < cases.size(); ++i) {
                const Earth& e = earths()[cases[i].earth];
                const Verdict p = compare(point[i], reference[i], e);
                const Verdict l = compare(line[i], reference[i], e);
                agree[0] += p.close && p.inRange;
                agree[1] += l.close && l.inRange;
                inRange[0] += p.inRange;
                inRange[1] += l.inRange;
                spent += forwards[i];
            }
            const char* names[] = {"curves alone", "exact errors", "three records"};
            std::printf("  %-8s %-13s point call %2d of %d agree (%d within the range), line call %2d (%d); "
                        "%.2f forwards per station\n",
                        engine->name(), names[kind], agree[0], int(cases.size()), inRange[0], agree[1], inRange[1],
                        spent / cases.size());
        }
    }
    std::printf("\n");
}

// ---------------------------------------------------------------- wild

struct WildCase {
    QString name;
    int earth;
    unsigned seed;
    QVector<int> gates;
    double factor;
    QVector<double> exact;
    QVector<double> curve;
};

void wildSet(const std::vector<std::unique_ptr<BenchEngine> >& engines, const QVector<double>& times)
{
    const int earthCount = 6;
    const int draws = 4;
    std::vector<WildCase> cases;
    const int n = times.size();
    struct Kind {
        const char* name;
        QVector<int> gates;
        QVector<double> factors;
    };
    // Single gates are scaled by 3, 0.3 or 1e-4, and bursts of three gates by 3 or 0.3. That gives
    // 19 curves per earth and draw, 456 in all. With 44 gates, n - 3 to n - 1 are the gates 41-43
    // that the kind's name states.
    const Kind kinds[] = {
        {"first", {0}, {3.0, 0.3, 1e-4}},
        {"last", {n - 1}, {3.0, 0.3, 1e-4}},
        {"middle", {20}, {3.0, 0.3, 1e-4}},
        {"burst", {20, 21, 22}, {3.0, 0.3}},
        {"burst 0-2", {0, 1, 2}, {3.0, 0.3}},
        {"burst 36-38", {36, 37, 38}, {3.0, 0.3}},
        {"burst 39-41", {39, 40, 41}, {3.0, 0.3}},
        {"burst 41-43", {n - 3, n - 2, n - 1}, {3.0, 0.3}},
    };
    for (int e = 0; e < earthCount; ++e) {
        const QVector<double> exact = curveOver(earths()[e].rho, earths()[e].thickness, times);
        for (const Kind& k : kinds) {
            for (double f : k.factors) {
                for (int d = 0; d < draws; ++d) {
                    WildCase c;
                    c.name = k.name;
                    c.earth = e;
                    // The seed depends only on the earth and the draw. Every kind and factor
                    // therefore alters the same noisy curve, so the kinds differ only in which
                    // gates are made wild.
                    c.seed = unsigned(2000 + 10 * e + d);
                    c.gates = k.gates;
                    c.factor = f;
                    c.exact = exact;
                    c.curve = noisy(exact, 0.03, c.seed);
                    for (int g : k.gates)
                        c.curve[g] *= f;
                    cases.push_back(c);
                }
            }
        }
    }
    std::printf("Wild gates: 3 %% curves, %d earths x %d draws; the other gates fitted worse than 1.25 x their "
                "noise (or 3 %%), at constraint %g:\n",
                earthCount, draws, kConstraint);
    for (const auto& engine : engines) {
        // One ratio per case: the fit over the untouched gates divided by the noise drawn in them,
        // with the noise floored at 3 %.
        std::vector<double> ratio(cases.size(), 0.0);
        QVector<int> index;
        for (int i = 0; i < int(cases.size()); ++i)
            index << i;
        QtConcurrent::blockingMap(index, [&](int i) {
            const WildCase& c = cases[i];
            Model m;
            engine->point(InversionMethod::Survey(), c.curve, times, kCurrent, m.values, m.depths, kConstraint);
            // A case with no model gets an infinite ratio and counts as worse.
            if (m.values.isEmpty()) {
                ratio[i] = std::numeric_limits<double>::infinity();
                return;
            }
            std::vector<bool> others(n, true);
            for (int g : c.gates)
                others[g] = false;
            // The noise and the fit are taken over the same untouched gates. For example, 2.8 %
            // noise and a 3.3 % fit give 0.033 / 0.03 = 1.10, under the 1.25 allowed.
            const double noise = rmsOver(c.curve, c.exact, others);
            const double fit = rmsOver(responseOf(m.values, m.depths, times), c.curve, others);
            ratio[i] = fit / std::max(noise, 0.03);
        });
        std::printf("  %-8s", engine->name());
        for (const Kind& kind : kinds) {
            int total = 0;
            int worse = 0;
            double worst = 0.0;
            for (size_t i = 0; i < cases.size(); ++i) {
                // Cases are grouped by their kind's name.
                if (cases[i].name != kind.name)
                    continue;
                ++total;
                // The negated test counts infinite and NaN ratios as worse.
                worse += !(ratio[i] <= 1.25);
                worst = std::max(worst, ratio[i]);
            }
            // Three kinds to a line.
            const int at = int(&kind - kinds);
            // Kinds are separated by semicolons, and a new line starts before the fourth and the
            // seventh of the eight kinds.
            if (at > 0)
                std::printf(at % 3 == 0 ? ";\n          " : ";");
            std::printf(" %s %3d of %3d (worst %.2f x)", kind.name, worse, total, worst);
        }
        int endWorse = 0;
        int endTotal = 0;
        for (size_t i = 0; i < cases.size(); ++i) {
            // This pools the single first and last gates over all three factors: 2 kinds × 3
            // factors × 6 earths × 4 draws = 144 cases.
            if (cases[i].name == "first" || cases[i].name == "last") {
                ++endTotal;
                endWorse += !(ratio[i] <= 1.25);
            }
        }
        std::printf("\n           first or last gate: %d of %d worse\n", endWorse, endTotal);
        if (qEnvironmentVariableIsSet("HW_BENCH_VERBOSE")) {
            for (size_t i = 0; i < cases.size(); ++i) {
                if (!(ratio[i] <= 1.25))
                    std::printf("    %s, %s x%g, seed %u: %.2f x\n", earths()[cases[i].earth].name,
                                qPrintable(cases[i].name), cases[i].factor, cases[i].seed, ratio[i]);
            }
        }
    }
    std::printf("\n");
}

// ---------------------------------------------------------------- change

void changeSet(const std::vector<std::unique_ptr<BenchEngine> >& engines, const QVector<double>& times)
{
    const int draws = 20;
    const int n = times.size();
    // With 44 gates, each half has 22 gates. Gates below half take the early level, the rest the
    // late one.
    const int half = n / 2;
    struct Case {
        int earth;
        unsigned seed;
        double early;
        double late;
        QVector<double> exact;
        QVector<double> curve;
        QVector<double> logData;
        double drawn[2];  // the RMS relative noise drawn in each half
    };
    QVector<double> logTimes;
    for (double t : times)
        logTimes << std::log(t * 1e-6);
    std::vector<Case> cases;
    for (int e = 0; e < int(earths().size()); ++e) {
        const QVector<double> exact = curveOver(earths()[e].rho, earths()[e].thickness, times);
        // Each earth gets both orders: quiet then noisy, and noisy then quiet.
        for (const auto& levels : {std::make_pair(0.03, 0.10), std::make_pair(0.10, 0.03)}) {
            for (int d = 0; d < draws; ++d) {
                // The seed is 3000 + 100 * earth + draw, plus 50 when the noisy half comes first.
                // With 20 draws the two orders use draws 0-19 and 50-69 of each earth's hundred,
                // so their noise never repeats.
                Case c{e, unsigned(3000 + 100 * e + d + (levels.first > levels.second ? 50 : 0)), levels.first,
                       levels.second, exact, exact, {}, {0.0, 0.0}};
                std::mt19937 random(c.seed);
                std::normal_distribution<double> normal(0.0, 1.0);
                for (int i = 0; i < n; ++i) {
                    // The noise is purely multiplicative. drawn sums ln(factor) squared, which for
                    // small noise is close to the squared relative deviation, so its root is the
                    // relative RMS noise of each half.
                    const double factor = 1.0 + (i < half ? c.early : c.late) * normal(random);
                    c.curve[i] *= factor;
                    c.logData << std::log(std::fabs(c.curve[i]) * 1e-3);
                    c.drawn[i < half ? 0 : 1] += std::log(std::fabs(factor)) * std::log(std::fabs(factor));
                }
                c.drawn[0] = std::sqrt(c.drawn[0] / half);
                c.drawn[1] = std::sqrt(c.drawn[1] / (n - half));
                cases.push_back(c);
            }
        }
    }
    std::printf("Changing noise: %d curves, 3 %% then 10 %% from the middle or the reverse; each half's mean gate "
                "error over the noise drawn in it (or the 3 %% floor), over its nominal noise, and the fit (constraint "
                "%g) over the noise drawn:\n",
                int(cases.size()), kConstraint);
    for (const auto& engine : engines) {
        std::vector<double> readQuiet(cases.size());
        std::vector<double> readNoisy(cases.size());
        std::vector<double> drawnQuiet(cases.size());
        std::vector<double> drawnNoisy(cases.size());
        std::vector<double> fit(cases.size());
        QVector<int> index;
        for (int i = 0; i < int(cases.size()); ++i)
            index << i;
        QtConcurrent::blockingMap(index, [&](int i) {
            const Case& c = cases[i];
            // The engine estimates each gate's error from the log curve alone, and these are then
            // averaged over each half.
            const QVector<double> error = engine->gateErrors(logTimes, c.logData);
            double sum[2] = {0.0, 0.0};
            for (int g = 0; g < error.size(); ++g)
                sum[g < half ? 0 : 1] += error[g];
            const double first = sum[0] / half;
            const double second = sum[1] / (n - half);
            // The quiet half is the one with the lower nominal level. For example, with 3 % first
            // and a first-half mean error of 0.033, readQuiet is 0.033 / 0.03 = 1.1. The drawn
            // ratios divide instead by the half's drawn noise, floored at 3 %.
            const bool quietFirst = c.early < c.late;
            readQuiet[i] = (quietFirst ? first : second) / std::min(c.early, c.late);
            readNoisy[i] = (quietFirst ? second : first) / std::max(c.early, c.late);
            drawnQuiet[i] = (quietFirst ? first : second) / std::max(0.03, c.drawn[quietFirst ? 0 : 1]);
            drawnNoisy[i] = (quietFirst ? second : first) / std::max(0.03, c.drawn[quietFirst ? 1 : 0]);
            Model m;
            double misfit = 0.0;
            // The fit is the engine's own misfit over the relative RMS noise drawn over all gates.
            // rmsOver(curve, exact) is the RMS of each gate's factor minus 1.
            engine->point(InversionMethod::Survey(), c.curve, times, kCurrent, m.values, m.depths, kConstraint, &misfit);
            const std::vector<bool> all(n, true);
            fit[i] = misfit / rmsOver(c.curve, c.exact, all);
        });
        int within = 0;
        int withinNominal = 0;
        int noisyLow = 0;
        int quietHigh = 0;
        int fittedWorse = 0;
        // lowest starts well above any ratio expected here, so the first curve sets it.
        double lowest = 10.0;
        double highest = 0.0;
        double worstFit = 0.0;
        for (size_t i = 0; i < cases.size(); ++i) {
            // A half's read error counts as right when it lies within 0.7-1.4 of its noise, and
            // both halves must pass for the curve to count.
            auto inside = [](double r) { return r >= 0.7 && r <= 1.4; };
            within += inside(drawnQuiet[i]) && inside(drawnNoisy[i]);
            withinNominal += inside(readQuiet[i]) && inside(readNoisy[i]);
            noisyLow += readNoisy[i] < 0.8;
            quietHigh += readQuiet[i] > 1.25;
            lowest = std::min(lowest, readNoisy[i]);
            highest = std::max(highest, readQuiet[i]);
            fittedWorse += !(fit[i] <= 1.25);
            worstFit = std::max(worstFit, fit[i]);
        }
        std::printf("  %-8s both halves within 0.7-1.4 x the noise drawn on %3d of %d curves (%d of the nominal noise); "
                    "against the nominal noise, the noisy half below 0.8 x on %3d (lowest %.2f), the quiet half above "
                    "1.25 x on %3d (highest %.2f); fitted worse than 1.25 x the noise: %d (worst %.2f x)\n",
                    engine->name(), within, int(cases.size()), withinNominal, noisyLow, lowest, quietHigh, highest,
                    fittedWorse, worstFit);
    }
    std::printf("\n");
}

// ---------------------------------------------------------------- field

struct Sounding {
    QString name;
    // Taken from the header line. fieldSet passes it twice, then 1.0, then its square to
    // Survey::fromCoils.
    double side = 0.0;
    QVector<double> times;
    QVector<double> values;
    // One recorded deviation per gate. It marks the gates above twice their deviation and serves
    // as the gates' standard errors.
    QVector<double> deviations;
};

// A line of three fields starting with SOUNDING opens a sounding with its name and side. Any later
// line of three fields adds a time, a value and a deviation to the last sounding. Other lines are
// ignored, as are data lines before the first header. A file that cannot be opened gives an empty
// list.
QVector<Sounding> readSoundings(const QString& path)
{
    QVector<Sounding> list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return list;
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Fields are split on single spaces with the empty ones dropped, so runs of spaces are
        // fine.
        const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (parts.size() == 3 && parts[0] == "SOUNDING") {
            list.append(Sounding{parts[1], parts[2].toDouble(), {}, {}, {}});
        } else if (parts.size() == 3 && !list.isEmpty()) {
            list.last().times << parts[0].toDouble();
            list.last().values << parts[1].toDouble();
            list.last().deviations << parts[2].toDouble();
        }
    }
    return list;
}

void fieldSet(const std::vector<std::unique_ptr<BenchEngine> >& engines, const QString& path)
{
    const QVector<Sounding> soundings = readSoundings(path);
    // With nothing read, the set prints why and returns, and the other sets still run.
    if (soundings.isEmpty()) {
        std::printf("Field soundings: cannot read %s\n\n", qPrintable(path));
        return;
    }
    const double depthsAt[] = {20.0, 40.0, 80.0, 150.0};
    std::printf("Field soundings (constraint %g; a central loop of the loop's area): ohm-m at 20 / 40 / 80 / 150 m, "
                "all gates | gates above 2 sd, from the curves alone and with their deviations as the gates' standard "
                "errors (a build without such calls inverts the curves alone)\n",
                kConstraint);
    for (const Sounding& s : soundings) {
        const InversionMethod::Survey survey = InversionMethod::Survey::fromCoils(s.side, s.side, 1.0, s.side * s.side);
        QVector<double> aboveTimes;
        QVector<double> aboveValues;
        QVector<double> aboveDeviations;
        for (int i = 0; i < s.values.size(); ++i) {
            // A gate is kept only when its value exceeds twice its deviation, so negative values
            // are never kept.
            if (s.values[i] > 2.0 * s.deviations[i]) {
                aboveTimes << s.times[i];
                aboveValues << s.values[i];
                aboveDeviations << s.deviations[i];
            }
        }
        for (const auto& engine : engines) {
            // Each engine runs four combinations per sounding: point or line call, each with the
            // curves alone and with the deviations.
            for (int call = 0; call < 2; ++call) {
                for (bool errors : {false, true}) {
                    Model all;
                    Model above;
                    if (call == 0 && !errors) {
                        // The point calls get the field values as they are, with a current of 1.0.
                        engine->point(survey, s.values, s.times, 1.0, all.values, all.depths, kConstraint);
                        engine->point(survey, aboveValues, aboveTimes, 1.0, above.values, above.depths, kConstraint);
                    } else if (call == 0) {
                        engine->pointWithErrors(survey, s.values, s.times, 1.0, s.deviations, all.values, all.depths,
                                                kConstraint);
                        engine->pointWithErrors(survey, aboveValues, aboveTimes, 1.0, aboveDeviations, above.values,
                                                above.depths, kConstraint);
                    } else {
                        // The line calls take no current, so each sounding becomes a one-station
                        // line of magnitudes multiplied by kCurrent. The deviations go through
                        // lineOf as well, so they stay in the curve's units.
                        auto lineOf = [&](const QVector<double>& v) {
                            QVector<double> scaled;
                            for (double x : v)
                                scaled << std::fabs(x) * kCurrent;
                            return QVector<QVector<double> >{scaled};
                        };
                        const auto r = errors ? engine->lineWithErrors(survey, lineOf(s.values), s.times,
                                                                       lineOf(s.deviations), lineCoordinates(1),
                                                                       kConstraint)
                                              : engine->line(survey, lineOf(s.values), s.times, lineCoordinates(1),
                                                             kConstraint);
                        const auto q = errors ? engine->lineWithErrors(survey, lineOf(aboveValues), aboveTimes,
                                                                       lineOf(aboveDeviations), lineCoordinates(1),
                                                                       kConstraint)
                                              : engine->line(survey, lineOf(aboveValues), aboveTimes,
                                                             lineCoordinates(1), kConstraint);
                        // An empty result leaves the model empty. Its printed values are then nan
                        // and its factors inf.
                        if (!r.isEmpty())
                            all = fromRecord(r.first());
                        if (!q.isEmpty())
                            above = fromRecord(q.first());
                    }
                    std::printf("  %-6s %-8s %-5s %-10s", qPrintable(s.name), engine->name(),
                                call == 0 ? "point" : "line", errors ? "deviations" : "alone");
                    for (double d : depthsAt) {
                        const double a = valueAt(all.values, all.depths, d);
                        const double b = valueAt(above.values, above.depths, d);
                        std::printf(" %8.3g | %-8.3g", a, b);
                    }
                    std::printf("  x%.2f at 20-80 m, x%.2f at 20-150 m\n", largestFactorOf(all, above, 20.0, 80.0),
                                largestFactorOf(all, above, 20.0, 150.0));
                }
            }
        }
    }
    std::printf("\n");
}

} // namespace

// sets= replaces the whole list of sets, c= sets the constraint and field= sets the soundings
// file. Every other argument names a build for benchEngines, which is given argv[0] first. The
// sets always run in the order written below, whatever order sets= gives them in.
int main(int argc, char** argv)
{
    QStringList sets{"floor", "spike", "errors", "wild", "change", "field"};
    // The default field soundings file. field= replaces it.
    QString fieldPath = QStringLiteral("/work/shared/data/field/soundings.txt");
    std::vector<char*> libraries{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "sets=", 5) == 0)
            sets = QString(argv[i] + 5).split(',');
        else if (std::strncmp(argv[i], "c=", 2) == 0)
            kConstraint = std::atof(argv[i] + 2);
        else if (std::strncmp(argv[i], "field=", 6) == 0)
            fieldPath = QString(argv[i] + 6);
        else
            libraries.push_back(argv[i]);
    }
    // The engines are loaded once and shared by every set. The 44 gate times are shared in the
    // same way, except by the field set, which uses each sounding's own times.
    const auto engines = benchEngines(int(libraries.size()), libraries.data());
    const QVector<double> times = gateTimes();
    if (sets.contains("floor"))
        floorSet(engines, times);
    if (sets.contains("spike"))
        spikeSet(engines, times);
    if (sets.contains("errors"))
        errorsSet(engines, times);
    if (sets.contains("wild"))
        wildSet(engines, times);
    if (sets.contains("change"))
        changeSet(engines, times);
    if (sets.contains("field"))
        fieldSet(engines, fieldPath);
    return 0;
}
