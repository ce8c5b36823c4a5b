// How well the inversion does its job over many curves, in counts a
// geophysicist can check, for the present library and for each reference
// build named on the command line (name=path/libInversionMethod.so), in
// one run (44 gates from 162 us to 18.5 ms, 20 m loop unless said, curves
// by the generator's own forward):
//   - the soundings fitted worse than their noise allows: misfit above 1.25
//     times the noise drawn into the curve (or the 3 % floor of the errors),
//     times (c / 4)^0.3 above the pivot, at constraints 0.5, 2 and 8: nine
//     earths with 3 % noise, 20 draws each; then the earths of
//     BenchEarths.h with 2, 3, 5 and 10 % noise, 10 draws each;
//   - the steps of a fine grid of constraints (0.25 to 64 by sqrt 2) that
//     go the wrong way, below the pivot (c 4) and above it: a larger
//     constraint giving a model rougher by more than 2 %, or one that fits
//     closer by more than 2 %; seven earths, exact and with three draws
//     each of 3 % and 10 % noise; then the earths of BenchEarths.h, exact
//     and with three draws each of 2, 3, 5 and 10 %. Beside the count, how
//     many of those steps lie between two nearly uniform models (roughness
//     below kNearlyUniform), whose roughness is the model's bend towards
//     the reference resistivity below the data's reach;
//   - roughness and misfit of two earths at constraints 0.5, 2, 8 and 32;
//   - the gate errors read from curves of known noise.
// Roughness is the sum of the squared steps of ln rho down to 500 m. Give
// sets=rule,grid,table,errors to run some of them only.

#include <QStringList>
#include <QVector>
#include <QtConcurrent>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchCurves.h"
#include "BenchEarths.h"
#include "BenchReference.h"
#include "platform/inversion/GateNoise.h"
#include "platform/inversion/InversionMethod.h"

namespace {

const double kCurrent = InversionMethod::kNominalLineCurrent;
// The constraint at which the data are fitted to their errors.
const double kPivot = 4.0;
// Roughness below which a model is nearly uniform: a step of ln rho of
// 0.45 at most, as between 20 and 31 ohm-m.
const double kNearlyUniform = 0.2;

using Engines = std::vector<std::unique_ptr<BenchEngine> >;

QVector<double> curveOver(const BenchEarth& e, const QVector<double>& timesUs)
{
    return ::curveOver(e.rho, e.thickness, timesUs, e.radius);
}

// Each earth's exact curve, computed in parallel (the generator's forward
// is slow).
std::vector<QVector<double> > exactCurves(const std::vector<BenchEarth>& earths, const QVector<double>& times)
{
    std::vector<QVector<double> > exact(earths.size());
    QVector<int> index;
    for (int e = 0; e < int(earths.size()); ++e)
        index << e;
    QtConcurrent::blockingMap(index, [&](int e) { exact[e] = curveOver(earths[e], times); });
    return exact;
}

double rmsRelative(const QVector<double>& a, const QVector<double>& b)
{
    double sum = 0.0;
    for (int i = 0; i < a.size(); ++i)
        sum += std::pow(a[i] / b[i] - 1.0, 2);
    return std::sqrt(sum / a.size());
}

struct Model {
    double misfit = 0.0;
    double roughness = 0.0;
    int forwards = 0;
};

Model invert(const BenchEngine& engine, const QVector<double>& curve, const QVector<double>& times, double radius,
             double constraint)
{
    InversionMethod::Survey survey;
    survey.loopRadius = radius;
    QVector<double> values;
    QVector<double> depths;
    Model m;
    engine.point(survey, curve, times, kCurrent, values, depths, constraint, &m.misfit, &m.forwards);
    for (int j = 1; j < values.size() && depths[j] > -500.0; ++j)
        m.roughness += std::pow(std::log(values[j] / values[j - 1]), 2);
    return m;
}

const std::vector<BenchEarth>& earths()
{
    static const std::vector<BenchEarth> list{
        {"100/10, h 50", {100, 10}, {50}},
        {"10/100, h 50", {10, 100}, {50}},
        {"100/10/100, h 50, 40", {100, 10, 100}, {50, 40}},
        {"1000/1, h 100", {1000, 1}, {100}},
        {"30/300, h 80", {30, 300}, {80}},
        {"500/50/5, h 60, 100", {500, 50, 5}, {60, 100}},
        {"50/5/50/500/50, h 30, 30, 100, 200", {50, 5, 50, 500, 50}, {30, 30, 100, 200}},
        {"300/5/300, h 60, 20", {300, 5, 300}, {60, 20}},
        {"10/1000, h 30, 10 m loop", {10, 1000}, {30}, 10},
    };
    return list;
}

// The soundings fitted worse than the noise allows, at constraints 0.5, 2
// and 8, for each engine: each earth with each noise, draws seeds from
// firstSeed on (the same seeds for every earth and noise).
void fitToNoise(const Engines& engines, const char* title, const std::vector<BenchEarth>& earths,
                const QVector<double>& times, const QVector<double>& noises, unsigned firstSeed, unsigned draws)
{
    struct Case {
        int earth;
        double level;
        unsigned seed;
        double constraint;
        double noise;
        Model model;
    };
    const std::vector<QVector<double> > exact = exactCurves(earths, times);
    const double constraints[] = {0.5, 2.0, 8.0};
    QVector<Case> cases;
    for (int e = 0; e < int(earths.size()); ++e) {
        for (double level : noises) {
            for (unsigned seed = firstSeed; seed < firstSeed + draws; ++seed) {
                for (double c : constraints)
                    cases.append({e, level, seed, c, 0.0, {}});
            }
        }
    }
    std::printf("Fitted worse than the noise allows, %s: %d soundings, %d at each constraint\n", title,
                cases.size(), cases.size() / 3);
    for (const auto& engine : engines) {
        QtConcurrent::blockingMap(cases, [&](Case& k) {
            const QVector<double> curve = noisy(exact[k.earth], k.level, k.seed);
            k.noise = rmsRelative(curve, exact[k.earth]);
            k.model = invert(*engine, curve, times, earths[k.earth].radius, k.constraint);
        });
        int worse[3] = {0, 0, 0};
        double worst[3] = {0.0, 0.0, 0.0};
        double forwards = 0.0;
        int most = 0;
        QStringList which;
        for (const Case& k : cases) {
            const int c = k.constraint < 1.0 ? 0 : k.constraint < kPivot ? 1 : 2;
            const double allowance = k.constraint > kPivot ? std::pow(k.constraint / kPivot, 0.3) : 1.0;
            const double allowed = 1.25 * std::max(k.noise, 0.03) * allowance;
            worst[c] = std::max(worst[c], k.model.misfit / allowed);
            forwards += k.model.forwards;
            most = std::max(most, k.model.forwards);
            if (!(k.model.misfit <= allowed)) {
                ++worse[c];
                which << QString::asprintf("    %s, %g %% noise, seed %u, constraint %g: misfit %.2f %% with %.2f %% "
                                           "noise, %.2f %% allowed (x%.2f)",
                                           earths[k.earth].name, 100.0 * k.level, k.seed, k.constraint,
                                           100.0 * k.model.misfit, 100.0 * k.noise, 100.0 * allowed,
                                           k.model.misfit / allowed);
            }
        }
        std::printf("  %-8s c 0.5: %d, c 2: %d, c 8: %d (the worst at %.2f, %.2f, %.2f of its allowance); "
                    "%.1f forward evaluations per sounding, at most %d\n",
                    engine->name(), worse[0], worse[1], worse[2], worst[0], worst[1], worst[2],
                    forwards / cases.size(), most);
        for (const QString& line : which)
            std::printf("%s\n", qPrintable(line));
    }
    std::printf("\n");
}

// The wrong-way steps of the fine grid of constraints, below the pivot and
// above it, for each engine: each earth exact, and with each noise, draws
// seeds from 1 on.
void fineGrid(const Engines& engines, const char* title, const std::vector<BenchEarth>& earths,
              const QVector<double>& times, const QVector<double>& noises, unsigned draws)
{
    QVector<double> constraints;
    for (int k = 0; k <= 16; ++k)
        constraints << 0.25 * std::pow(std::sqrt(2.0), k);
    struct Run {
        int earth;
        double noise;
        unsigned seed;
        double constraint;
        Model model;
    };
    const std::vector<QVector<double> > exact = exactCurves(earths, times);
    QVector<Run> runs;
    for (int e = 0; e < int(earths.size()); ++e) {
        for (double c : constraints)
            runs.append({e, 0.0, 1, c, {}});
        for (double noise : noises) {
            for (unsigned seed = 1; seed <= draws; ++seed) {
                for (double c : constraints)
                    runs.append({e, noise, seed, c, {}});
            }
        }
    }
    std::printf("Steps of the fine grid that go the wrong way, %s: %d steps, half of them below the pivot\n", title,
                runs.size() / constraints.size() * (constraints.size() - 1));
    for (const auto& engine : engines) {
        QtConcurrent::blockingMap(runs, [&](Run& r) {
            r.model = invert(*engine, noisy(exact[r.earth], r.noise, r.seed), times, earths[r.earth].radius,
                             r.constraint);
        });
        int wrong[2] = {0, 0};
        int uniform[2] = {0, 0};
        int steps[2] = {0, 0};
        QStringList which;
        for (int i = 1; i < runs.size(); ++i) {
            const Run& a = runs[i - 1];
            const Run& b = runs[i];
            if (b.constraint < a.constraint)
                continue;
            const int above = b.constraint > kPivot * 1.0001 ? 1 : 0;
            ++steps[above];
            if (b.model.roughness > 1.02 * a.model.roughness || b.model.misfit < 0.98 * a.model.misfit) {
                ++wrong[above];
                uniform[above] += std::max(a.model.roughness, b.model.roughness) < kNearlyUniform;
                which << QString::asprintf("    %s, noise %.0f %%, seed %u, constraint %.3g to %.3g: roughness %.3f "
                                           "to %.3f, misfit %.2f to %.2f %%",
                                           earths[b.earth].name, 100.0 * b.noise, b.seed, a.constraint,
                                           b.constraint, a.model.roughness, b.model.roughness,
                                           100.0 * a.model.misfit, 100.0 * b.model.misfit);
            }
        }
        std::printf("  %-8s below the pivot %d of %d, above it %d of %d (between nearly uniform models: %d and %d)\n",
                    engine->name(), wrong[0], steps[0], wrong[1], steps[1], uniform[0], uniform[1]);
        for (const QString& line : which)
            std::printf("%s\n", qPrintable(line));
    }
    std::printf("\n");
}

void constraintTable(const QVector<double>& times)
{
    const PresentEngine present;
    std::printf("Roughness / misfit, seed 7:\n%-30s %-18s %-18s %-18s %-18s\n", "earth, noise", "c 0.5", "c 2", "c 8",
                "c 32");
    for (int e : {0, 2}) {
        const QVector<double> exact = curveOver(earths()[e], times);
        for (double noise : {0.0, 0.03}) {
            const QVector<double> curve = noisy(exact, noise, 7);
            std::printf("%-22s %-7s", earths()[e].name, noise > 0.0 ? "3 %" : "exact");
            for (double c : {0.5, 2.0, 8.0, 32.0}) {
                const Model m = invert(present, curve, times, 20.0, c);
                std::printf(" %7.3f / %5.2f %%", m.roughness, 100.0 * m.misfit);
            }
            std::printf("\n");
        }
    }
    std::printf("\n");
}

void gateErrors(const QVector<double>& times)
{
    const QVector<double> exact = curveOver(earths()[0], times);
    QVector<double> logTimes;
    for (double t : times)
        logTimes << std::log(t * 1e-6);
    const int n = exact.size();
    const int curves = 200;
    std::printf("Gate errors over %d curves, each part's mean over its noise (or the 3 %% floor):\n", curves);
    auto read = [&](const char* name, double early, double late, int change) {
        double sum[2] = {0.0, 0.0};
        int count[2] = {0, 0};
        for (int c = 0; c < curves; ++c) {
            std::mt19937 random(100 + c);
            std::normal_distribution<double> normal(0.0, 1.0);
            QVector<double> logData;
            for (int i = 0; i < n; ++i)
                logData << std::log(exact[i] * (1.0 + (i < change ? early : late) * normal(random)));
            const QVector<double> error = GateNoise::gateErrors(logTimes, logData);
            for (int i = 0; i < n; ++i) {
                sum[i < change ? 0 : 1] += error[i];
                ++count[i < change ? 0 : 1];
            }
        }
        std::printf("  %-26s %.3f", name, sum[0] / count[0] / std::max(early, GateNoise::kErrorFloor));
        if (count[1] > 0)
            std::printf(", then %.3f", sum[1] / count[1] / std::max(late, GateNoise::kErrorFloor));
        std::printf("\n");
    };
    for (double noise : {0.03, 0.04, 0.05, 0.06, 0.08, 0.10}) {
        const std::string name = std::to_string(int(std::lround(100 * noise))) + " %";
        read(name.c_str(), noise, noise, n);
    }
    read("3 %, 6 % from the middle", 0.03, 0.06, n / 2);
    read("3 %, 15 % from the middle", 0.03, 0.15, n / 2);
    read("15 %, 3 % from the middle", 0.15, 0.03, n / 2);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QStringList sets{"rule", "grid", "table", "errors"};
    std::vector<char*> libraries{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "sets=", 5) == 0)
            sets = QString(argv[i] + 5).split(',');
        else
            libraries.push_back(argv[i]);
    }
    const Engines engines = benchEngines(int(libraries.size()), libraries.data());
    const QVector<double> times = gateTimes();
    const std::vector<BenchEarth> gridEarths(earths().begin(), earths().begin() + 7);
    if (sets.contains("rule")) {
        fitToNoise(engines, "nine earths, 3 % noise, 20 draws", earths(), times, {0.03}, 1, 20);
        fitToNoise(engines, "more earths, 2, 3, 5 and 10 % noise, 10 draws", moreEarths(), times,
                   {0.02, 0.03, 0.05, 0.10}, 101, 10);
    }
    if (sets.contains("grid")) {
        fineGrid(engines, "seven earths, exact and 3 draws of 3 and 10 %", gridEarths, times, {0.03, 0.10}, 3);
        fineGrid(engines, "more earths, exact and 3 draws of 2, 3, 5 and 10 %", moreEarths(), times,
                 {0.02, 0.03, 0.05, 0.10}, 3);
    }
    if (sets.contains("table"))
        constraintTable(times);
    if (sets.contains("errors"))
        gateErrors(times);
    return 0;
}
