// How the standard errors measured from a station's records compare with
// the noise the records were made with.
//
// The project generator puts on every sample of every record a relative
// noise and a floor (standard normal draws, ProjectGenerator::withNoise).
// The loading shifts, smooths (3- and 5-point means), takes the gain off and
// averages into gates, all linear: the true standard error of a gate's
// signed mean follows from the noise model by carrying each sample's
// variance through those steps. Here the steps are the loading's own
// (Data_Calc::smoothCurveVariable and Drumvelt's gate averaging on a unit
// sample at a time), not the gate statistics under test.
//
// For each earth, floor and number of records, many stations are drawn;
// per gate of a scheme (by default the 18-window one, the program's) from
// 150 us (the line view's gates)
// the bench prints the true standard error against the signal, the ratio
// estimate / truth (median and 10th-90th percentiles over the draws) and
// the scatter of the signed means about the noise-free gate in units of
// the true error (1.0 when the truth is right).
//
// Then the cost of measuring them where the inversions read a line: one
// line of a generated project (by default 1,000 stations x 3 records of
// 4,000 samples, gated by a first load) read as the line views read it,
// without the statistics, with them measured (none kept yet), and with
// them kept from before; medians of interleaved runs.
// Usage: bench_gate_statistics [draws [stations [scheme]]] (scheme 0 QV18,
// 1 LOG10, 2 LOG20)

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "iolib/Drumvelt.h"
#include "model/Data_Calc.h"
#include "model/DataModel.h"
#include "store/Data_Line.h"
#include "store/Data_Point.h"
#include "store/Data_Project.h"
#include "store/Data_Sample.h"
#include "store/Data_WorkSet.h"
#include "store/GateStatisticsCache.h"
#include "store/LibHORM.h"
#include "tools/projectgen/ProjectGenerator.h"

namespace {

constexpr double kWindowStart = 150.0;

double quantile(std::vector<double> v, double q)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !std::isfinite(x); }), v.end());
    if (v.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(v.begin(), v.end());
    const double at = q * (v.size() - 1);
    const size_t i = size_t(at);
    const double f = at - i;
    return i + 1 < v.size() ? v[i] * (1.0 - f) + v[i + 1] * f : v[i];
}

struct Earth {
    const char* name;
    QVector<double> resistivities;
    QVector<double> thicknesses;
};

struct Truth {
    QVector<double> times;   // gate centres
    QVector<double> clean;   // noise-free signed gate means (V)
    QVector<double> error;   // true standard error of the signed mean (V)
};

// The loading's gates of the noise-free record and the true standard error
// of each, for `records` records with the generator's noise.
void window(Drumvelt& io, int scheme, QVector<double>* times, QVector<double>* values)
{
    if (scheme == 0)
        io.QELVA18TimeWindow(times, values);
    else if (scheme == 1)
        io.QVLOG10TimeWindow(times, values);
    else
        io.QVLOG20TimeWindow(times, values);
}

Truth truthOf(const ProjectGenerator& gen, const QVector<double>& record, int records, int scheme)
{
    Data_Calc calc(nullptr);
    Drumvelt io;
    const int n = record.size();
    QVector<double> times(n);
    for (int i = 0; i < n; ++i)
        times[i] = ProjectGenerator::kSampleInterval * (i + 1);
    QVector<double> shifted = times;
    QVector<double> values = record;
    calc.shiftTimeZero(&shifted, &values, gen.turnOffTime());
    const int dropped = n - shifted.size();

    Truth truth;
    {
        QVector<double> t = shifted;
        QVector<double> v = calc.smoothCurveVariable(values);
        for (double& x : v)
            x /= Data_Calc::kReceiverGain;
        window(io, scheme, &t, &v);
        truth.times = t;
        truth.clean = v;
    }
    QVector<double> variance(truth.times.size(), 0.0);
    const double rel = gen.options().relativeNoise;
    const double floor = gen.options().noiseFloor;
    QVector<double> unit(shifted.size(), 0.0);
    for (int j = 0; j < shifted.size(); ++j) {
        unit.fill(0.0);
        unit[j] = 1.0;
        QVector<double> t = shifted;
        QVector<double> w = calc.smoothCurveVariable(unit);
        window(io, scheme, &t, &w);
        const double x = record[j + dropped];
        const double sample = (rel * x) * (rel * x) + floor * floor;
        for (int g = 0; g < t.size(); ++g) {
            const int at = truth.times.indexOf(t[g]);
            if (at >= 0 && w[g] != 0.0)
                variance[at] += w[g] * w[g] * sample;
        }
    }
    for (double& v : variance)
        truth.error.append(std::sqrt(v / records) / Data_Calc::kReceiverGain);
    return truth;
}

// Processor seconds of every thread of the process so far.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Seconds to read the first line of the project as the line views read it,
// with the statistics of cache (none: without); *processor gets the
// processor seconds of all threads.
double readLine(const QString& path, int stations, GateStatisticsCache* cache, double* processor)
{
    LibHORM lib;
    if (!lib.open(path))
        return -1.0;
    for (const QMetaObject* meta : {&Data_Project::staticMetaObject, &Data_Line::staticMetaObject,
                                    &Data_Point::staticMetaObject, &Data_Sample::staticMetaObject,
                                    &Data_WorkSet::staticMetaObject})
        lib.RegisterObject(*meta);
    HORM_Collection<Data_Line> lines(&lib);
    Data_Line* line = lines.at(0).value();
    line->setPointOrder(QStringLiteral("NAME"));
    InvParam param;
    param.timeWindowStart = 150.0;
    QVector<QVector<double>> curves, measured, errors;
    QVector<double> times, numbers, offTimes, currents;
    QVector<GPSCoordinate> coordinates;
    QElapsedTimer timer;
    timer.start();
    const double before = processorSeconds();
    line->getLineData(param, &curves, &times, &numbers, &offTimes, &coordinates, true, 2, 0, stations - 1,
                      &currents, nullptr, cache, cache ? &measured : nullptr, cache ? &errors : nullptr);
    const double seconds = timer.nsecsElapsed() * 1e-9;
    *processor = processorSeconds() - before;
    return numbers.size() == stations ? seconds : -1.0;
}

void lineReading(int stations)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line.QELVA"));
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = stations;
    o.samplesPerStation = 3;
    o.sampleLength = 4000;
    o.relativeNoise = 0.03;
    o.noiseFloor = 5e-6;
    QString error;
    if (!ProjectGenerator(o).write(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return;
    }
    {
        LibHORM lib;
        DataModel model;
        lib.open(path);
        model.setFileSuffix(QStringLiteral("QELVA"));
        model.loadProject(&lib);
        model.closeProject();
    }
    std::vector<double> plain, measuring, kept, plainCpu, measuringCpu, keptCpu;
    for (int run = 0; run < 5; ++run) {
        double cpu = 0.0;
        plain.push_back(readLine(path, stations, nullptr, &cpu));
        plainCpu.push_back(cpu);
        GateStatisticsCache cache;
        measuring.push_back(readLine(path, stations, &cache, &cpu));
        measuringCpu.push_back(cpu);
        kept.push_back(readLine(path, stations, &cache, &cpu));
        keptCpu.push_back(cpu);
    }
    std::printf("\nreading one line of %d stations x 3 records of 4000 samples (medians of 5 interleaved runs,"
                " %d threads)\n",
                stations, QThreadPool::globalInstance()->maxThreadCount());
    std::printf("                                  wall            processor (all threads)\n");
    std::printf("  curves alone:                 %7.3f s         %7.3f s\n", quantile(plain, 0.5),
                quantile(plainCpu, 0.5));
    std::printf("  with the statistics measured: %7.3f s (x%.2f) %7.3f s (x%.2f)\n", quantile(measuring, 0.5),
                quantile(measuring, 0.5) / quantile(plain, 0.5), quantile(measuringCpu, 0.5),
                quantile(measuringCpu, 0.5) / quantile(plainCpu, 0.5));
    std::printf("  with the statistics kept:     %7.3f s (x%.2f) %7.3f s (x%.2f)\n", quantile(kept, 0.5),
                quantile(kept, 0.5) / quantile(plain, 0.5), quantile(keptCpu, 0.5),
                quantile(keptCpu, 0.5) / quantile(plainCpu, 0.5));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const QStringList args = app.arguments();
    const int draws = args.size() > 1 ? std::max(10, args.at(1).toInt()) : 200;
    const int stations = args.size() > 2 ? std::max(2, args.at(2).toInt()) : 1000;
    const int scheme = args.size() > 3 ? std::clamp(args.at(3).toInt(), 0, 2) : 0;
    const char* schemes[] = {"18-window", "30-per-decade", "20-per-decade"};

    const QVector<Earth> earths = {
        {"100 over 10 ohm-m at 50 m", {100.0, 10.0}, {50.0}},
        {"20 over 200 ohm-m at 70 m", {20.0, 200.0}, {70.0}},
    };
    const double floors[] = {5e-6, 2e-5};
    const int recordCounts[] = {1, 3};

    std::printf("standard errors measured from generated records against the truth of their noise model\n"
                "(3 %% relative noise and a floor per sample, 2000 samples, %s gates from %.0f us,"
                " %d draws each)\n",
                schemes[scheme], kWindowStart, draws);
    std::vector<double> allRatios[2];
    for (const Earth& earth : earths) {
        for (double floor : floors) {
            for (int r : recordCounts) {
                ProjectGenerator::Options o;
                o.lines = 1;
                o.stationsPerLine = 1;
                o.samplesPerStation = r;
                o.sampleLength = 2000;
                o.backgroundLayers = earth.resistivities;
                o.backgroundThicknesses = earth.thicknesses;
                o.zoneFrom = o.zoneTo = 1e6;
                o.relativeNoise = 0.03;
                o.noiseFloor = floor;
                const ProjectGenerator gen(o);
                ProjectGenerator::EarthColumn column;
                column.resistivities = earth.resistivities;
                column.thicknesses = earth.thicknesses;
                const QVector<double> clean = gen.receiveRecord(column);
                const Truth truth = truthOf(gen, clean, r, scheme);

                const int gates = truth.times.size();
                std::vector<std::vector<double>> ratios(gates), scores(gates);
                QRandomGenerator random(20260 + r);
                Data_Calc calc(nullptr);
                Drumvelt io;
                for (int d = 0; d < draws; ++d) {
                    QList<SampleCurve> records;
                    for (int k = 0; k < r; ++k) {
                        SampleCurve c;
                        c.values = gen.withNoise(clean, random);
                        for (int i = 0; i < c.values.size(); ++i)
                            c.times.append(ProjectGenerator::kSampleInterval * (i + 1));
                        records.append(c);
                    }
                    QVector<double> times, means, errors;
                    calc.gateStatistics(records, gen.turnOffTime(), 0.0, scheme, io, &times, &means, &errors);
                    for (int g = 0; g < times.size(); ++g) {
                        const int at = truth.times.indexOf(times[g]);
                        if (at < 0 || !(truth.error[at] > 0.0))
                            continue;
                        ratios[at].push_back(errors[g] / truth.error[at]);
                        scores[at].push_back((means[g] - truth.clean[at]) / truth.error[at]);
                    }
                }

                std::printf("\n%s, floor %g, %d record%s\n", earth.name, floor, r, r > 1 ? "s" : "");
                std::printf("  gate   time us   signal/error   estimate/truth: median  p10   p90    mean scatter/truth\n");
                std::vector<double> pooled;
                for (int g = 0; g < gates; ++g) {
                    if (truth.times[g] < kWindowStart)
                        continue;
                    double sum = 0.0, squares = 0.0;
                    for (double z : scores[g]) {
                        sum += z;
                        squares += z * z;
                    }
                    const double m = scores[g].empty() ? 0.0 : sum / scores[g].size();
                    const double sd = scores[g].size() > 1
                                          ? std::sqrt((squares - scores[g].size() * m * m) / (scores[g].size() - 1))
                                          : 0.0;
                    std::printf("  %4d %9.1f %12.3g %21.3f %6.3f %6.3f %10.3f\n", g, truth.times[g],
                                truth.clean[g] / truth.error[g], quantile(ratios[g], 0.5),
                                quantile(ratios[g], 0.1), quantile(ratios[g], 0.9), sd);
                    pooled.insert(pooled.end(), ratios[g].begin(), ratios[g].end());
                }
                std::printf("  all gates from %.0f us: estimate/truth median %.3f, p10 %.3f, p90 %.3f\n",
                            kWindowStart, quantile(pooled, 0.5), quantile(pooled, 0.1), quantile(pooled, 0.9));
                std::vector<double>& all = allRatios[r > 1 ? 1 : 0];
                all.insert(all.end(), pooled.begin(), pooled.end());
            }
        }
    }
    std::printf("\nover every earth, floor and gate: estimate/truth\n");
    for (int i = 0; i < 2; ++i) {
        std::printf("  %d record%s: median %.3f, p10 %.3f, p90 %.3f, p1 %.3f, p99 %.3f\n", i ? 3 : 1, i ? "s" : "",
                    quantile(allRatios[i], 0.5), quantile(allRatios[i], 0.1), quantile(allRatios[i], 0.9),
                    quantile(allRatios[i], 0.01), quantile(allRatios[i], 0.99));
    }
    lineReading(stations);
    return 0;
}
