// What the depth of investigation costs a station: the sum over the last
// evaluation's Jacobian (no forward evaluation of its own) against the
// station's whole inversion, which computes it at its end. Prints per
// earth and noise (exact; 3 % and a floor, the curve alone and with each
// gate's standard error, as the line views hand it over) the milliseconds
// of a station's inversion, the microseconds of the depth of
// investigation, and their ratio.

#include <QCoreApplication>
#include <QTextStream>

#include <cmath>
#include <iterator>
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

// The standard error of each gate of withFloor.
QVector<double> floorErrors(const QVector<double>& exact)
{
    QVector<double> e;
    for (double x : exact)
        e << std::hypot(0.03 * x, exact[30]);
    return e;
}

const char* const kCurves[] = {"exact", "3 % and a floor", "3 % and a floor, with its errors"};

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
        for (int kind = 0; kind < int(std::size(kCurves)); ++kind) {
            const QVector<double> curve = kind > 0 ? withFloor(exact, 7) : exact;
            const QVector<double> errors = kind > 1 ? floorErrors(exact) : QVector<double>();
            InversionMethod inversion;
            QVector<double> values, depths;
            const double station = bestOf(5, [&] {
                inversion.pointCompute(curve, times, InversionMethod::kNominalLineCurrent, values, depths, 100.0, 2.0,
                                       errors);
            });
            // The same sum on the final model's Jacobian, as the inversion
            // takes it from its last evaluation.
            const PreparedSounding prepared(curve, times, InversionMethod::kNominalLineCurrent,
                                            InversionMethod::Survey(), errors);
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
            const QVector<double> relative(response.size(), 0.03);
            double doi = 0.0;
            const int repeats = 1000;
            const double sum = bestOf(5, [&] {
                for (int r = 0; r < repeats; ++r)
                    doi += DepthOfInvestigation::of(ladder, jacobian, relative);
            }) / repeats;
            const double share = sum / station;
            worst = std::max(worst, share);
            out << e.name << ", " << kCurves[kind] << ": " << QString::number(station, 'f', 1)
                << " ms, " << QString::number(1000.0 * sum, 'f', 2) << " us, "
                << QString::number(100.0 * share, 'g', 2) << " % (" << inversion.lastForwardCount()
                << " forward evaluations; " << rho.size() << " layers x " << response.size() << " gates)\n";
        }
    }
    out << "largest share of a station's inversion: " << QString::number(100.0 * worst, 'g', 2) << " %\n";
    return 0;
}
