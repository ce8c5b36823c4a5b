// What the depth of investigation costs a station: the sum over the last
// evaluation's Jacobian (no forward evaluation of its own) against the
// station's whole inversion, which computes it at its end. Prints per
// earth and noise the milliseconds of a station's inversion, the
// microseconds of the depth of investigation, and their ratio.

#include <QCoreApplication>
#include <QTextStream>

#include <cmath>
#include <random>

#include "platform/inversion/DepthOfInvestigation.h"
#include "platform/inversion/InversionMethod.h"
#include "platform/inversion/LayeredEarthResponse.h"
#include "platform/inversion/PreparedSounding.h"
#include "BenchCurves.h"
#include "BenchTiming.h"

namespace {

struct Earth {
    const char* name;
    QVector<double> rho;
    QVector<double> thickness;
};

// 3 % relative noise and a floor that the curve meets at gate 30 of 44.
QVector<double> withFloor(const QVector<double>& exact, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    QVector<double> v = exact;
    for (double& x : v)
        x = x * (1.0 + 0.03 * normal(random)) + exact[30] * normal(random);
    return v;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QVector<double> times = gateTimes();
    const std::vector<Earth> earths{{"100 ohm-m", {100}, {}},
                                    {"100/10, h 50", {100, 10}, {50}},
                                    {"200/20/200, h 60, 60", {200, 20, 200}, {60, 60}},
                                    {"500/50/5, h 60, 100", {500, 50, 5}, {60, 100}}};
    out << "earth, curve: station's inversion ms, depth of investigation us, share of the station\n";
    double worst = 0.0;
    for (const Earth& e : earths) {
        const QVector<double> exact = curveOver(e.rho, e.thickness, times);
        for (int noisy = 0; noisy < 2; ++noisy) {
            const QVector<double> curve = noisy ? withFloor(exact, 7) : exact;
            InversionMethod inversion;
            QVector<double> values, depths;
            const double station = bestOf(5, [&] {
                inversion.pointCompute(curve, times, InversionMethod::kNominalLineCurrent, values, depths, 100.0, 2.0);
            });
            // The same sum on the final model's Jacobian, as the inversion
            // takes it from its last evaluation.
            const PreparedSounding prepared(curve, times, InversionMethod::kNominalLineCurrent,
                                            InversionMethod::Survey());
            const QVector<double> ladder = PreparedSounding::ladderFor(prepared.shallowest(), prepared.deepest());
            QVector<double> rho;
            for (int j = values.size() - ladder.size(); j < values.size(); ++j)
                rho << values[j];
            QVector<double> thickness;
            for (int i = 0; i + 1 < ladder.size(); ++i)
                thickness << ladder[i] - (i > 0 ? ladder[i - 1] : 0.0);
            const LayeredEarthResponse forward(prepared.timesSeconds(), InversionMethod::kLoopRadius);
            QVector<double> response(prepared.timesSeconds().size());
            QVector<double> jacobian(response.size() * rho.size());
            forward.evaluate(rho.constData(), thickness.constData(), rho.size(), response.data(), jacobian.data());
            const QVector<double> errors(response.size(), 0.03);
            double doi = 0.0;
            const int repeats = 1000;
            const double sum = bestOf(5, [&] {
                for (int r = 0; r < repeats; ++r)
                    doi += DepthOfInvestigation::of(ladder, jacobian, errors);
            }) / repeats;
            const double share = sum / station;
            worst = std::max(worst, share);
            out << e.name << ", " << (noisy ? "3 % and a floor" : "exact") << ": " << QString::number(station, 'f', 1)
                << " ms, " << QString::number(1000.0 * sum, 'f', 2) << " us, "
                << QString::number(100.0 * share, 'g', 2) << " % (" << inversion.lastForwardCount()
                << " forward evaluations; " << rho.size() << " layers x " << response.size() << " gates)\n";
        }
    }
    out << "largest share of a station's inversion: " << QString::number(100.0 * worst, 'g', 2) << " %\n";
    return 0;
}
