// How well the inversion does its job over many curves, in counts a
// geophysicist can check (44 gates from 162 us to 18.5 ms, 20 m loop unless
// said, curves by the generator's own forward):
//   - the soundings fitted worse than their noise allows: misfit above 1.25
//     times the noise drawn into the curve (or the 3 % floor of the errors),
//     times (c / 4)^0.3 above the pivot; nine earths, 3 % noise, 20 draws
//     each, at constraints 0.5, 2 and 8;
//   - the steps of a fine grid of constraints (0.25 to 64 by sqrt 2) that
//     go the wrong way: a larger constraint giving a model rougher by more
//     than 2 %, or one that fits closer by more than 2 %; seven earths,
//     exact and with three draws each of 3 % and 10 % noise;
//   - roughness and misfit of two earths at constraints 0.5, 2, 8 and 32;
//   - the gate errors read from curves of known noise.
// Roughness is the sum of the squared steps of ln rho down to 500 m.

#include <QVector>
#include <QtConcurrent>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchCurves.h"
#include "platform/inversion/GateNoise.h"
#include "platform/inversion/InversionMethod.h"

namespace {

const double kCurrent = InversionMethod::kNominalLineCurrent;

struct Earth {
    const char* name;
    QVector<double> rho;
    QVector<double> thickness;
    double radius;
};

QVector<double> curveOver(const Earth& e, const QVector<double>& timesUs)
{
    return ::curveOver(e.rho, e.thickness, timesUs, e.radius);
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

Model invert(const QVector<double>& curve, const QVector<double>& times, double radius, double constraint)
{
    InversionMethod inv;
    InversionMethod::Survey survey;
    survey.loopRadius = radius;
    inv.setSurvey(survey);
    QVector<double> values;
    QVector<double> depths;
    inv.pointCompute(curve, times, kCurrent, values, depths, 100.0, constraint);
    Model m;
    m.misfit = inv.lastMisfit();
    for (int j = 1; j < values.size() && depths[j] > -500.0; ++j)
        m.roughness += std::pow(std::log(values[j] / values[j - 1]), 2);
    m.forwards = inv.lastForwardCount();
    return m;
}

const std::vector<Earth>& earths()
{
    static const std::vector<Earth> list{
        {"100/10, h 50", {100, 10}, {50}, 20},
        {"10/100, h 50", {10, 100}, {50}, 20},
        {"100/10/100, h 50, 40", {100, 10, 100}, {50, 40}, 20},
        {"1000/1, h 100", {1000, 1}, {100}, 20},
        {"30/300, h 80", {30, 300}, {80}, 20},
        {"500/50/5, h 60, 100", {500, 50, 5}, {60, 100}, 20},
        {"50/5/50/500/50, h 30, 30, 100, 200", {50, 5, 50, 500, 50}, {30, 30, 100, 200}, 20},
        {"300/5/300, h 60, 20", {300, 5, 300}, {60, 20}, 20},
        {"10/1000, h 30, 10 m loop", {10, 1000}, {30}, 10},
    };
    return list;
}

void fitToNoise(const QVector<double>& times)
{
    struct Case {
        int earth;
        unsigned seed;
        double constraint;
        double noise;
        Model model;
    };
    std::vector<QVector<double> > exact;
    for (const Earth& e : earths())
        exact.push_back(curveOver(e, times));
    QVector<Case> cases;
    for (int e = 0; e < int(earths().size()); ++e) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            for (double c : {0.5, 2.0, 8.0})
                cases.append({e, seed, c, 0.0, {}});
        }
    }
    QtConcurrent::blockingMap(cases, [&](Case& k) {
        const QVector<double> curve = noisy(exact[k.earth], 0.03, k.seed);
        k.noise = rmsRelative(curve, exact[k.earth]);
        k.model = invert(curve, times, earths()[k.earth].radius, k.constraint);
    });
    int worse = 0;
    double worst = 0.0;
    double forwards = 0.0;
    int most = 0;
    for (const Case& k : cases) {
        const double allowance = k.constraint > 4.0 ? std::pow(k.constraint / 4.0, 0.3) : 1.0;
        const double allowed = 1.25 * std::max(k.noise, 0.03) * allowance;
        worst = std::max(worst, k.model.misfit / allowed);
        forwards += k.model.forwards;
        most = std::max(most, k.model.forwards);
        if (!(k.model.misfit <= allowed)) {
            ++worse;
            std::printf("  %s, seed %u, constraint %g: misfit %.2f %% with %.2f %% noise, %.2f %% allowed\n",
                        earths()[k.earth].name, k.seed, k.constraint, 100.0 * k.model.misfit, 100.0 * k.noise,
                        100.0 * allowed);
        }
    }
    std::printf("Fitted worse than the noise allows: %d of %d soundings (the worst at %.2f of its allowance); "
                "%.1f forward evaluations per sounding, at most %d\n\n",
                worse, cases.size(), worst, forwards / cases.size(), most);
}

void fineGrid(const QVector<double>& times)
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
    QVector<Run> runs;
    std::vector<QVector<double> > exact;
    for (int e = 0; e < 7; ++e) {
        exact.push_back(curveOver(earths()[e], times));
        for (double noise : {0.0, 0.03, 0.10}) {
            for (unsigned seed = 1; seed <= (noise > 0.0 ? 3u : 1u); ++seed) {
                for (double c : constraints)
                    runs.append({e, noise, seed, c, {}});
            }
        }
    }
    QtConcurrent::blockingMap(runs, [&](Run& r) {
        r.model = invert(noisy(exact[r.earth], r.noise, r.seed), times, earths()[r.earth].radius, r.constraint);
    });
    int wrong = 0;
    int steps = 0;
    for (int i = 1; i < runs.size(); ++i) {
        const Run& a = runs[i - 1];
        const Run& b = runs[i];
        if (b.constraint < a.constraint)
            continue;
        ++steps;
        if (b.model.roughness > 1.02 * a.model.roughness || b.model.misfit < 0.98 * a.model.misfit) {
            ++wrong;
            std::printf("  %s, noise %.0f %%, seed %u, constraint %.3g to %.3g: roughness %.3f to %.3f, misfit %.2f "
                        "to %.2f %%\n",
                        earths()[b.earth].name, 100.0 * b.noise, b.seed, a.constraint, b.constraint, a.model.roughness,
                        b.model.roughness, 100.0 * a.model.misfit, 100.0 * b.model.misfit);
        }
    }
    std::printf("Steps of the fine grid that go the wrong way: %d of %d\n\n", wrong, steps);
}

void constraintTable(const QVector<double>& times)
{
    std::printf("Roughness / misfit, seed 7:\n%-30s %-18s %-18s %-18s %-18s\n", "earth, noise", "c 0.5", "c 2", "c 8",
                "c 32");
    for (int e : {0, 2}) {
        const QVector<double> exact = curveOver(earths()[e], times);
        for (double noise : {0.0, 0.03}) {
            const QVector<double> curve = noisy(exact, noise, 7);
            std::printf("%-22s %-7s", earths()[e].name, noise > 0.0 ? "3 %" : "exact");
            for (double c : {0.5, 2.0, 8.0, 32.0}) {
                const Model m = invert(curve, times, 20.0, c);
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

int main()
{
    const QVector<double> times = gateTimes();
    fitToNoise(times);
    fineGrid(times);
    constraintTable(times);
    gateErrors(times);
    return 0;
}
