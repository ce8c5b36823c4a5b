// Generated projects as the field gives them: 2 lines x 24 stations with
// coordinates and a gentle topography, a layered earth and the generator's
// zone (10 ohm-m under the middle third), each raw record with 3 % relative
// noise and a floor, one or three records per station, at a floor that the
// decay meets at about gate 30 of the line view's 44 and at four times it.
// Through the line view by both methods and through the 3-D inversion their
// sections show nothing the earth does not hold:
//   - no cell at 20-300 m beyond three times the range of the earth's
//     resistivities and the reference resistivity (below the reach of its
//     data a model tends to the reference, which is no fault; a 0.5 ohm-m
//     cell under a 2 ohm-m basement is one);
//   - at 20-100 m, where the signal gates reach, all but a few cells (2 %)
//     within twice or half the same project's section without noise.
// The folded records lift the late gates into signal, and the noise makes
// a conductor or a resistor of them where it is not told apart from the
// decay; a basement of 10 ohm-m read as 1 at 250 m by the profile with
// three records, or of 2 ohm-m read as 0.5, does not pass.

#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

#include "model/DataModel.h"
#include "model/ModelFiles.h"
#include "model/UserPrompt.h"
#include "store/LibHORM.h"
#include "tools/projectgen/ProjectGenerator.h"
#include "DataModelFixture.h"

namespace {

constexpr double kReference = 100.0;   // the default reference resistivity
constexpr double kSectionBottom = 300.0;
constexpr int kStations = 24;
constexpr double kStep = 10.0;
// Of the cells at 20-100 m, the share that may be off twice or half.
constexpr double kFewOff = 0.02;

struct Earth {
    const char* name;
    QVector<double> layers;
    QVector<double> thicknesses;
};

const Earth kEarths[] = {
    {"100 over 10 ohm-m", {100.0, 10.0}, {50.0}},
    {"20 over 2 ohm-m", {20.0, 2.0}, {70.0}},
    {"20 over 200 ohm-m", {20.0, 200.0}, {70.0}},
};
const double kFloors[] = {5e-6, 2e-5};

ProjectGenerator::Options options(const Earth& earth)
{
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = kStations;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    o.backgroundLayers = earth.layers;
    o.backgroundThicknesses = earth.thicknesses;
    o.noiseSeed = 3;
    return o;
}

double groundOf(const ProjectGenerator::Options& o, int line, double station)
{
    return o.elevation + 6.0 * std::sin(station / 150.0) + 2.0 * line;
}

// Resistivity at an elevation of a column whose levels fall from the
// first, log-linear between levels; NaN outside them or in a blank.
double valueAt(const QVector<double>& levels, const QVector<double>& values, double elevation)
{
    for (int k = 1; k < levels.size() && k < values.size(); ++k) {
        if (elevation > levels[k - 1] || elevation < levels[k])
            continue;
        const double a = values[k - 1], b = values[k];
        if (!(a > ModelFiles::kNoValueLimit) || !(b > ModelFiles::kNoValueLimit))
            return qQNaN();
        const double w = levels[k - 1] > levels[k] ? (levels[k - 1] - elevation) / (levels[k - 1] - levels[k]) : 0.0;
        return std::exp(std::log(a) + w * (std::log(b) - std::log(a)));
    }
    return qQNaN();
}

} // namespace

class TestNoisyLineSection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordsCarryAFloor();
    void noiseAddsNoStructure_data();
    void noiseAddsNoStructure();

private:
    // A section: per column its place (line, station) and its values every
    // kStep from the ground down to kSectionBottom.
    struct Column {
        int line = 0;
        double station = 0.0;
        QVector<double> values;
    };
    using Section = QVector<Column>;
    // Shows both lines of the project by method 1 or 2, or the 3-D
    // inversion (method 3); empty when nothing came back.
    static Section show(const QString& file, const ProjectGenerator::Options& o, int method);
    static QString projectName(int earth, double floor, int records);
    const Section& cleanSection(int earth, int method);

    QTemporaryDir m_dir;
    QMap<QPair<int, int>, Section> m_clean;
};

QString TestNoisyLineSection::projectName(int earth, double floor, int records)
{
    return floor > 0.0 ? QString("earth%1_floor%2_%3.QELVA").arg(earth).arg(floor).arg(records)
                       : QString("earth%1_clean.QELVA").arg(earth);
}

void TestNoisyLineSection::initTestCase()
{
    registerSharedTypes();
    QVERIFY(m_dir.isValid());
    UserPrompt::setDialogAnswerer([](QDialog*) { return int(QDialog::Rejected); });
    UserPrompt::setMessageAnswerer([](const QString&) {});
    UserPrompt::setTitledMessageAnswerer([](const QString&, const QString&) {});

    QVector<QPair<QString, ProjectGenerator::Options> > projects;
    for (int e = 0; e < int(std::size(kEarths)); ++e) {
        ProjectGenerator::Options o = options(kEarths[e]);
        projects.append({m_dir.filePath(projectName(e, 0.0, 1)), o});
        for (double floor : kFloors) {
            for (int records : {1, 3}) {
                o.samplesPerStation = records;
                o.relativeNoise = 0.03;
                o.noiseFloor = floor;
                projects.append({m_dir.filePath(projectName(e, floor, records)), o});
            }
        }
    }
    const QString failed = dmtest::writeGenerated(projects);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

TestNoisyLineSection::Section TestNoisyLineSection::show(const QString& file, const ProjectGenerator::Options& o,
                                                         int method)
{
    Section section;
    auto openModel = [&](LibHORM& lib, DataModel& model) {
        if (!dmtest::openProject(file, lib, model))
            return false;
        InvParam param;
        param.timeWindowStart = 150.0;   // the controller's own start: 44 gates
        param.inversionDepth = kSectionBottom;
        model.on_signal_curInvsionParamChanged(param);
        model.on_signal_TransRelaxInversionMethodChanged(method);
        return true;
    };
    auto take = [&](int line, double station, const QVector<double>& levels, const QVector<double>& values) {
        Column c;
        c.line = line;
        c.station = station;
        const double ground = groundOf(o, line, station);
        for (double depth = 0.0; depth <= kSectionBottom; depth += kStep)
            c.values.append(valueAt(levels, values, ground - depth));
        section.append(c);
    };
    if (method == 3) {
        LibHORM lib;
        DataModel model;
        if (!openModel(lib, model))
            return section;
        QList<double> lines;
        for (const DataType_ThreeResultData& c : model.calcTransRelax3D(lines)) {
            const int line = int(std::lround((c.y - o.originY) / o.lineSpacing));
            take(line, c.x - o.originX, c.z, c.value);
        }
        model.closeProject();
        return section;
    }
    for (int line = 0; line < o.lines; ++line) {
        LibHORM lib;
        DataModel model;
        if (!openModel(lib, model))
            return section;
        QList<DataType_ResultData> grid;
        QObject::connect(&model, &DataModel::signal_2DISOGraphChanged, &model,
                         [&grid](QList<DataType_ResultData>& g, QVector<TopoData>, double, QMap<float, QColor>, int,
                                 bool) { grid = g; });
        model.showTreeNode(line, -1, -1);
        model.closeProject();
        for (const DataType_ResultData& c : grid)
            take(line, c.x, c.depth, c.value);
    }
    return section;
}

const TestNoisyLineSection::Section& TestNoisyLineSection::cleanSection(int earth, int method)
{
    const QPair<int, int> key(earth, method);
    if (!m_clean.contains(key))
        m_clean.insert(key, show(m_dir.filePath(projectName(earth, 0.0, 1)), options(kEarths[earth]), method));
    return m_clean[key];
}

// The fixture: on the noisy curves the gates to 1 ms hold the signal (a few
// per cent of noise), those from 10 ms on lie in the folded noise.
void TestNoisyLineSection::recordsCarryAFloor()
{
    auto curves = [](const QString& file) {
        LibHORM lib;
        DataModel model;
        QVector<QVector<double> > curves;
        if (!dmtest::openProject(file, lib, model))
            return curves;
        InvParam param;
        param.timeWindowStart = 150.0;
        model.on_signal_curInvsionParamChanged(param);
        model.on_signal_TransRelaxInversionMethodChanged(1);
        QObject::connect(&model, &DataModel::signal_2DLineSectionGraphChanged, &model,
                         [&curves](QVector<QVector<double> > c, QVector<double>, QVector<double>) { curves = c; });
        model.showTreeNode(0, -1, -1);
        model.closeProject();
        return curves;
    };
    const QVector<QVector<double> > quiet = curves(m_dir.filePath(projectName(0, 0.0, 1)));
    const QVector<QVector<double> > noisy = curves(m_dir.filePath(projectName(0, kFloors[0], 1)));
    QCOMPARE(quiet.size(), 44);
    QCOMPARE(noisy.size(), 44);
    double squares = 0.0;
    int early = 0;
    for (int s = 0; s < kStations; ++s) {
        for (int g = 0; g < 44; ++g) {
            const double ratio = noisy[g][s] / quiet[g][s];
            if (g <= 15) {
                squares += (ratio - 1.0) * (ratio - 1.0);
                ++early;
            } else if (g >= 35) {
                QVERIFY2(ratio > 2.0,
                         qPrintable(QString("station %1 gate %2: %3 of the noise-free").arg(s).arg(g).arg(ratio)));
            }
        }
    }
    QVERIFY2(std::sqrt(squares / early) < 0.03,
             qPrintable(QString("early gates %1 % off").arg(100.0 * std::sqrt(squares / early))));
}

void TestNoisyLineSection::noiseAddsNoStructure_data()
{
    QTest::addColumn<int>("earth");
    QTest::addColumn<double>("floor");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("method");
    const char* methods[] = {"station by station", "profile", "3-D"};
    for (int e = 0; e < int(std::size(kEarths)); ++e) {
        for (double floor : kFloors) {
            for (int records : {1, 3}) {
                for (int method = 1; method <= 3; ++method) {
                    QTest::newRow(qPrintable(QString("%1, floor %2, %3 record%4, %5")
                                                 .arg(kEarths[e].name)
                                                 .arg(floor)
                                                 .arg(records)
                                                 .arg(records > 1 ? "s" : "")
                                                 .arg(methods[method - 1])))
                        << e << floor << records << method;
                }
            }
        }
    }
}

void TestNoisyLineSection::noiseAddsNoStructure()
{
    QFETCH(int, earth);
    QFETCH(double, floor);
    QFETCH(int, records);
    QFETCH(int, method);
    const ProjectGenerator::Options o = options(kEarths[earth]);
    const Section& clean = cleanSection(earth, method);
    const Section noisy = show(m_dir.filePath(projectName(earth, floor, records)), o, method);
    QCOMPARE(noisy.size(), 2 * kStations);
    QCOMPARE(clean.size(), noisy.size());

    double lowest = std::min(kReference, o.zoneResistivity);
    double highest = std::max(kReference, o.zoneResistivity);
    for (double r : kEarths[earth].layers) {
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    lowest /= 3.0;
    highest *= 3.0;

    QString beyond;
    int cells = 0, compared = 0, off = 0;
    double worstFactor = 1.0;
    QString worstOff;
    for (int c = 0; c < noisy.size(); ++c) {
        const Column& n = noisy[c];
        const Column& q = clean[c];
        QCOMPARE(n.station, q.station);
        QCOMPARE(n.line, q.line);
        for (int k = 0; k < n.values.size(); ++k) {
            const double depth = k * kStep;
            const double value = n.values[k];
            if (depth < 20.0 || !std::isfinite(value))
                continue;
            ++cells;
            const QString where = QString("line %1 station %2 at %3 m: %4 ohm-m")
                                      .arg(100 + 10 * n.line).arg(n.station).arg(depth).arg(value, 0, 'g', 3);
            if ((value < lowest || value > highest) && beyond.isEmpty())
                beyond = where;
            const double reference = q.values[k];
            if (depth > 100.0 || !std::isfinite(reference))
                continue;
            ++compared;
            const double factor = std::max(value / reference, reference / value);
            if (factor > 2.0) {
                ++off;
                if (factor > worstFactor) {
                    worstFactor = factor;
                    worstOff = where + QString(", %1 without noise").arg(reference, 0, 'g', 3);
                }
            }
        }
    }
    // Every column has values from 20 m to the section's bottom.
    QVERIFY2(cells >= 2 * kStations * 27, qPrintable(QString("%1 cells").arg(cells)));
    QVERIFY2(beyond.isEmpty(), qPrintable(QString("beyond %1-%2 ohm-m: %3").arg(lowest).arg(highest).arg(beyond)));
    QVERIFY2(off <= kFewOff * compared,
             qPrintable(QString("%1 of %2 cells at 20-100 m off x2; the farthest: %3").arg(off).arg(compared).arg(worstOff)));
}

QTEST_MAIN(TestNoisyLineSection)
#include "tst_noisy_line_section.moc"
