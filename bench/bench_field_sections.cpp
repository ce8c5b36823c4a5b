// Sections of field-like generated projects against those of the same
// projects without noise.
//
// Each project: 2 lines x 40 stations, 20 m apart, with coordinates and
// a gentle topography, a layered earth with the generator's default zone
// (10 ohm-m under the middle third of both lines), 2,000 samples a record.
// Noise as a crew's records carry it (3 % relative and a floor, per
// sample, seed 3), one or three records per station, at the tests' floor
// (5e-6) and four times it. Each is shown as the program shows it: the
// line view by method 1 (station by station) and method 2 (profile), both
// lines, and the 3-D inversion of both lines, at the default parameters
// with a time window from 150 us and a section 300 m deep; the smoothing
// dialog is declined.
//
// Per section it prints, at each station every 10 m:
//   beyond:   cells at 20-300 m outside three times the range of the
//             earth's resistivities and the reference resistivity (the
//             worst by how far outside, with its place);
//   off x2:   cells at 20-100 m more than twice or less than half the
//             noise-free section's there (the worst by factor).
// With --pictures DIR it also writes each section's map as a PNG, the
// noise-free ones beside, on one log colour scale per earth spanning that
// range (white below it, black above).
// Usage: bench_field_sections [--pictures DIR] [--earth N] [--quick] [--fresh] [--seed N]
//   --quick: the 3-record projects at the tests' floor only;
//   --fresh: five earths that no test is tuned on; --seed: the noise's draw (3).

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "model/DataModel.h"
#include "model/ModelFiles.h"
#include "model/UserPrompt.h"
#include "store/LibHORM.h"
#include "tools/projectgen/ProjectGenerator.h"

namespace {

constexpr double kReference = 100.0;
constexpr double kDepth = 300.0;
constexpr int kStations = 40;

struct Earth {
    const char* name;
    QVector<double> layers;
    QVector<double> thicknesses;
};

// --fresh: earths that no test is tuned on; --seed: another draw.
bool& freshEarths()
{
    static bool fresh = false;
    return fresh;
}

quint32& noiseSeed()
{
    static quint32 seed = 3;
    return seed;
}

const QVector<Earth>& earths()
{
    static const QVector<Earth> tested = {
        {"100 over 10 ohm-m at 50 m", {100.0, 10.0}, {50.0}},
        {"20 over 2 ohm-m at 70 m", {20.0, 2.0}, {70.0}},
        {"20 over 200 ohm-m at 70 m", {20.0, 200.0}, {70.0}},
        {"200/20/200 ohm-m, 60 m over 40 m", {200.0, 20.0, 200.0}, {60.0, 40.0}},
    };
    static const QVector<Earth> fresh = {
        {"50 over 5 ohm-m at 40 m", {50.0, 5.0}, {40.0}},
        {"300 over 30 ohm-m at 100 m", {300.0, 30.0}, {100.0}},
        {"30 over 300 ohm-m at 50 m", {30.0, 300.0}, {50.0}},
        {"10/100/10 ohm-m, 40 m over 60 m", {10.0, 100.0, 10.0}, {40.0, 60.0}},
        {"500/50/500 ohm-m, 80 m over 40 m", {500.0, 50.0, 500.0}, {80.0, 40.0}},
    };
    return freshEarths() ? fresh : tested;
}

ProjectGenerator::Options options(const Earth& earth)
{
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = kStations;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    o.backgroundLayers = earth.layers;
    o.backgroundThicknesses = earth.thicknesses;
    o.noiseSeed = noiseSeed();
    return o;
}

// The earth's range with the reference, widened three times.
QPair<double, double> allowed(const Earth& earth)
{
    const ProjectGenerator::Options o = options(earth);
    double lo = std::min(kReference, o.zoneResistivity);
    double hi = std::max(kReference, o.zoneResistivity);
    for (double r : earth.layers) {
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    return {lo / 3.0, hi * 3.0};
}

// A section as values at stations (columns) and depths below each
// station's ground (rows, 0..kDepth every 5 m); NaN where there is none.
struct Section {
    QVector<double> stations;   // along the line; for 3-D: line index * 10000 + station
    QVector<QVector<double> > values;
};
constexpr double kStep = 5.0;

double ground(const ProjectGenerator::Options& o, int line, double station)
{
    return o.elevation + 6.0 * std::sin(station / 150.0) + 2.0 * line;
}

// Linear in elevation between a column's levels (largest first); NaN
// outside them or where a level has no value.
double valueAt(const QVector<double>& levels, const QVector<double>& values, double elevation)
{
    for (int k = 1; k < levels.size() && k < values.size(); ++k) {
        const double upper = levels[k - 1], lower = levels[k];
        if (elevation > upper || elevation < lower)
            continue;
        const double a = values[k - 1], b = values[k];
        if (!(a > ModelFiles::kNoValueLimit) || !(b > ModelFiles::kNoValueLimit))
            return qQNaN();
        const double w = upper > lower ? (upper - elevation) / (upper - lower) : 0.0;
        return std::exp(std::log(a) + w * (std::log(b) - std::log(a)));
    }
    return qQNaN();
}

Section fromColumns(const ProjectGenerator::Options& o, int line, const QList<DataType_ResultData>& grid)
{
    Section s;
    for (const DataType_ResultData& c : grid) {
        s.stations.append(c.x);
        QVector<double> column;
        const double top = ground(o, line, c.x);
        for (double d = 0.0; d <= kDepth; d += kStep)
            column.append(valueAt(c.depth, c.value, top - d));
        s.values.append(column);
    }
    return s;
}

struct Shown {
    Section line[2][2];   // [method - 1][line]
    Section volume;
    double seconds[3] = {0.0, 0.0, 0.0};
};

Shown showProject(const QString& path, const ProjectGenerator::Options& o)
{
    Shown shown;
    for (int method = 1; method <= 2; ++method) {
        for (int line = 0; line < 2; ++line) {
            LibHORM lib;
            DataModel model;
            lib.open(path);
            model.setFileSuffix(QStringLiteral("QELVA"));
            model.loadProject(&lib);
            InvParam param;
            param.timeWindowStart = 150.0;
            param.inversionDepth = kDepth;
            model.on_signal_curInvsionParamChanged(param);
            model.on_signal_TransRelaxInversionMethodChanged(method);
            QList<DataType_ResultData> grid;
            QObject::connect(&model, &DataModel::signal_2DISOGraphChanged, &model,
                             [&grid](QList<DataType_ResultData>& g, QVector<TopoData>, double, QMap<float, QColor>,
                                     int, bool) { grid = g; });
            QElapsedTimer timer;
            timer.start();
            model.showTreeNode(line, -1, -1);
            shown.seconds[method - 1] += timer.nsecsElapsed() * 1e-9;
            shown.line[method - 1][line] = fromColumns(o, line, grid);
            model.closeProject();
        }
    }
    LibHORM lib;
    DataModel model;
    lib.open(path);
    model.setFileSuffix(QStringLiteral("QELVA"));
    model.loadProject(&lib);
    InvParam param;
    param.timeWindowStart = 150.0;
    param.inversionDepth = kDepth;
    model.on_signal_curInvsionParamChanged(param);
    QList<double> lines;
    QElapsedTimer timer;
    timer.start();
    const QList<DataType_ThreeResultData> columns = model.calcTransRelax3D(lines);
    shown.seconds[2] = timer.nsecsElapsed() * 1e-9;
    for (const DataType_ThreeResultData& c : columns) {
        const int line = int(std::lround((c.y - o.originY) / o.lineSpacing));
        const double station = c.x - o.originX;
        shown.volume.stations.append(line * 10000.0 + station);
        QVector<double> column;
        const double top = ground(o, line, station);
        for (double d = 0.0; d <= kDepth; d += kStep)
            column.append(valueAt(c.z, c.value, top - d));
        shown.volume.values.append(column);
    }
    model.closeProject();
    return shown;
}

struct Verdict {
    int cells = 0, beyond = 0;
    QString worstBeyond;
    double worstOutside = 1.0;
    int compared = 0, off = 0;
    QString worstOff;
    double worstFactor = 1.0;
};

Verdict judge(const Section& noisy, const Section& clean, const QPair<double, double>& range)
{
    Verdict v;
    for (int c = 0; c < noisy.values.size(); ++c) {
        const int k = clean.stations.indexOf(noisy.stations[c]);
        for (int row = 0; row < noisy.values[c].size(); ++row) {
            const double depth = row * kStep;
            const double value = noisy.values[c][row];
            if (depth < 20.0 || std::fmod(depth, 10.0) != 0.0 || !std::isfinite(value))
                continue;
            const QString where = QString("%1 at %2 m: %3").arg(noisy.stations[c]).arg(depth).arg(value, 0, 'g', 3);
            ++v.cells;
            const double outside = std::max(range.first / value, value / range.second);
            if (outside > 1.0) {
                ++v.beyond;
                if (outside > v.worstOutside) {
                    v.worstOutside = outside;
                    v.worstBeyond = where;
                }
            }
            if (depth > 100.0 || k < 0)
                continue;
            const double reference = clean.values[k][row];
            if (!std::isfinite(reference))
                continue;
            ++v.compared;
            const double factor = std::max(value / reference, reference / value);
            if (factor > 2.0) {
                ++v.off;
                if (factor > v.worstFactor) {
                    v.worstFactor = factor;
                    v.worstOff = where + QString(" (%1 without noise)").arg(reference, 0, 'g', 3);
                }
            }
        }
    }
    return v;
}

// The default ramp of the section views, on log resistivity over range;
// white below it, black above.
QColor colourOf(double value, const QPair<double, double>& range)
{
    static const QMap<float, QColor> ramp = DataModel::defaultColourRamp();
    if (value < range.first)
        return Qt::white;
    if (value > range.second)
        return Qt::black;
    const double f = 0.025 + 0.975 * (std::log(value) - std::log(range.first))
                                 / (std::log(range.second) - std::log(range.first));
    auto upper = ramp.lowerBound(float(f));
    if (upper == ramp.end())
        return ramp.last();
    auto lower = upper == ramp.begin() ? upper : std::prev(upper);
    const double t = upper == lower ? 0.0 : (f - lower.key()) / double(upper.key() - lower.key());
    const QColor a = lower.value(), b = upper.value();
    return QColor::fromRgbF(a.redF() + t * (b.redF() - a.redF()), a.greenF() + t * (b.greenF() - a.greenF()),
                            a.blueF() + t * (b.blueF() - a.blueF()));
}

// The colour scale of an earth's pictures: the range its sections must
// keep to (white and black beyond it).
QPair<double, double> colourScale(const Earth& earth)
{
    return allowed(earth);
}

void draw(const Section& s, const QPair<double, double>& scale, const QString& title, const QString& file)
{
    const int columnWidth = 10, rowHeight = 3, left = 46, top = 26, barWidth = 14;
    const int rows = int(kDepth / kStep) + 1;
    const int plotWidth = columnWidth * s.values.size();
    const int width = left + plotWidth + 20 + barWidth + 50;
    const int height = top + rowHeight * rows + 30;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.drawText(QRect(0, 4, width, top - 6), Qt::AlignCenter, title);
    for (int c = 0; c < s.values.size(); ++c) {
        for (int row = 0; row < s.values[c].size(); ++row) {
            const double v = s.values[c][row];
            p.fillRect(left + c * columnWidth, top + row * rowHeight, columnWidth, rowHeight,
                       std::isfinite(v) ? colourOf(v, scale) : QColor(Qt::lightGray));
        }
    }
    p.setPen(Qt::black);
    p.drawRect(left, top, plotWidth, rows * rowHeight);
    for (int d = 0; d <= int(kDepth); d += 50) {
        const int y = top + int(d / kStep) * rowHeight;
        p.drawLine(left - 4, y, left, y);
        p.drawText(QRect(0, y - 7, left - 6, 14), Qt::AlignRight | Qt::AlignVCenter, QString("%1 m").arg(d));
    }
    p.drawText(QRect(left, top + rows * rowHeight + 4, plotWidth, 16), Qt::AlignCenter,
               QStringLiteral("stations along the line"));
    // The colour bar, log resistivity.
    const int barLeft = left + plotWidth + 20, barHeight = rows * rowHeight;
    for (int y = 0; y < barHeight; ++y) {
        const double f = 1.0 - double(y) / (barHeight - 1);
        const double v = std::exp(std::log(scale.first) + f * (std::log(scale.second) - std::log(scale.first)));
        p.fillRect(barLeft, top + y, barWidth, 1, colourOf(v, scale));
    }
    p.drawRect(barLeft, top, barWidth, barHeight);
    for (double v : {0.1, 0.3, 1.0, 3.0, 10.0, 30.0, 100.0, 300.0, 1000.0}) {
        if (v < scale.first || v > scale.second)
            continue;
        const double f = (std::log(v) - std::log(scale.first)) / (std::log(scale.second) - std::log(scale.first));
        const int y = top + int((1.0 - f) * (barHeight - 1));
        p.drawLine(barLeft + barWidth, y, barLeft + barWidth + 3, y);
        p.drawText(QRect(barLeft + barWidth + 5, y - 7, 45, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(v));
    }
    p.end();
    image.save(file);
}

QString tag(const char* name)
{
    QString t = QString::fromLatin1(name);
    t.replace(QRegExp(QStringLiteral("[^0-9a-zA-Z]+")), QStringLiteral("_"));
    return t;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    registerSharedTypes();
    UserPrompt::setDialogAnswerer([](QDialog*) { return int(QDialog::Rejected); });
    UserPrompt::setMessageAnswerer([](const QString&) {});
    UserPrompt::setTitledMessageAnswerer([](const QString&, const QString&) {});

    QString pictures;
    int onlyEarth = -1;
    bool quick = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--pictures") && i + 1 < args.size())
            pictures = args[++i];
        else if (args[i] == QLatin1String("--earth") && i + 1 < args.size())
            onlyEarth = args[++i].toInt();
        else if (args[i] == QLatin1String("--quick"))
            quick = true;
        else if (args[i] == QLatin1String("--fresh"))
            freshEarths() = true;
        else if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            noiseSeed() = args[++i].toUInt();
    }
    if (!pictures.isEmpty())
        QDir().mkpath(pictures);

    QTemporaryDir dir;
    const char* methods[] = {"method 1", "method 2", "3-D"};
    std::printf("earth | floor | records | method | cells beyond the range (of cells at 20-300 m) | worst | "
                "cells off x2 (of cells at 20-100 m) | worst\n");
    int failing = 0, cases = 0;
    for (int e = 0; e < earths().size(); ++e) {
        if (onlyEarth >= 0 && e != onlyEarth)
            continue;
        const Earth& earth = earths()[e];
        const QPair<double, double> range = allowed(earth);
        const QPair<double, double> scale = colourScale(earth);
        ProjectGenerator::Options o = options(earth);
        const QString cleanPath = dir.filePath(QStringLiteral("clean%1.QELVA").arg(e));
        QString error;
        if (!ProjectGenerator(o).write(cleanPath, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const Shown clean = showProject(cleanPath, o);
        if (!pictures.isEmpty()) {
            for (int m = 0; m < 2; ++m)
                draw(clean.line[m][0], scale, QString("%1, no noise, %2, line 100").arg(earth.name, methods[m]),
                     QString("%1/%2_clean_m%3.png").arg(pictures, tag(earth.name)).arg(m + 1));
            draw(clean.volume, scale, QString("%1, no noise, 3-D, lines 100 and 110").arg(earth.name),
                 QString("%1/%2_clean_3d.png").arg(pictures, tag(earth.name)));
        }
        for (double floor : {5e-6, 2e-5}) {
            for (int records : {1, 3}) {
                if (quick && (records != 3 || floor != 5e-6))
                    continue;
                o = options(earth);
                o.samplesPerStation = records;
                o.relativeNoise = 0.03;
                o.noiseFloor = floor;
                const QString path = dir.filePath(QStringLiteral("noisy%1_%2_%3.QELVA").arg(e).arg(floor).arg(records));
                if (!ProjectGenerator(o).write(path, &error)) {
                    std::fprintf(stderr, "%s\n", qPrintable(error));
                    return 1;
                }
                const Shown noisy = showProject(path, o);
                for (int m = 0; m < 3; ++m) {
                    Verdict total;
                    const int parts = m < 2 ? 2 : 1;
                    for (int line = 0; line < parts; ++line) {
                        const Verdict v = m < 2 ? judge(noisy.line[m][line], clean.line[m][line], range)
                                                : judge(noisy.volume, clean.volume, range);
                        total.cells += v.cells;
                        total.beyond += v.beyond;
                        total.compared += v.compared;
                        total.off += v.off;
                        // 3-D columns are numbered line index x 10000 + station.
                        const QString on = m < 2 ? QString("line %1 station ").arg(100 + 10 * line)
                                                 : QStringLiteral("line index x 10000 + station ");
                        if (v.worstOutside > total.worstOutside) {
                            total.worstOutside = v.worstOutside;
                            total.worstBeyond = on + v.worstBeyond;
                        }
                        if (v.worstFactor > total.worstFactor) {
                            total.worstFactor = v.worstFactor;
                            total.worstOff = on + v.worstOff;
                        }
                    }
                    ++cases;
                    failing += total.beyond > 0 || total.off > total.compared / 50;
                    std::printf("%s | %g | %d | %s | %d of %d | %s | %d of %d | %s\n", earth.name, floor, records,
                                methods[m], total.beyond, total.cells,
                                total.beyond ? qPrintable(QString("x%1, %2").arg(total.worstOutside, 0, 'f', 1)
                                                              .arg(total.worstBeyond))
                                             : "-",
                                total.off, total.compared,
                                total.off ? qPrintable(QString("x%1, %2").arg(total.worstFactor, 0, 'f', 2)
                                                           .arg(total.worstOff))
                                          : "-");
                    std::fflush(stdout);
                }
                if (!pictures.isEmpty()) {
                    const QString base = QString("%1/%2_floor%3_%4rec").arg(pictures, tag(earth.name)).arg(floor).arg(records);
                    for (int m = 0; m < 2; ++m)
                        draw(noisy.line[m][0], scale,
                             QString("%1, floor %2, %3 rec., %4, line 100").arg(earth.name).arg(floor).arg(records).arg(methods[m]),
                             QString("%1_m%2.png").arg(base).arg(m + 1));
                    draw(noisy.volume, scale,
                         QString("%1, floor %2, %3 rec., 3-D").arg(earth.name).arg(floor).arg(records),
                         base + QStringLiteral("_3d.png"));
                }
            }
        }
    }
    std::printf("%d of %d sections with a cell beyond the range or more than 2 %% of their cells off x2\n", failing,
                cases);
    return 0;
}
