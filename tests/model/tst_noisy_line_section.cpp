// A generated project as the field gives it: 2 lines x 40 stations over
// 100 ohm-m on 10 ohm-m from 50 m, each raw record with 3 % relative noise
// and a noise floor that the decay meets at about gate 30 of the line
// view's 44. Through the line view by both methods its section shows
// nothing below the reach of its signal gates that the same project
// without noise lacks: no conductor and no resistor.
//
// The comparison runs from 100 m to the section's bottom at 300 m; the
// noisy curve's signal gates (to about 5.6 ms) reach some 150 m. Three
// times the noise-free value either way, and within three times the
// earth's range (10/3 to 300 ohm-m), leaves room for the noisier curve's
// poorer resolution near its reach and for a drift below it towards the
// reference resistivity; a conductor made of the noise (the fault: under
// 1 ohm-m around 200 m) does not pass.

#include <QDialog>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "model/DataModel.h"
#include "model/ModelFiles.h"
#include "model/UserPrompt.h"
#include "store/LibHORM.h"
#include "tools/projectgen/ProjectGenerator.h"
#include "DataModelFixture.h"

class TestNoisyLineSection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noiseAddsNoStructure_data();
    void noiseAddsNoStructure();

private:
    struct LineView {
        QList<DataType_ResultData> section;
        QVector<QVector<double> > curves;   // gate by station
        QVector<double> times;
    };
    // Opens the project and shows the line of the given row by the method.
    static LineView showLine(const QString& file, int line, int method);
    // Resistivity of a section column at a depth below its ground, linear
    // between its levels; NaN outside them or in a blank.
    static double valueAt(const DataType_ResultData& column, double depth);

    QTemporaryDir m_dir;
    QString m_quiet;
    QString m_noisy;
};

namespace {

constexpr double kBasement = 10.0;
constexpr double kCover = 100.0;
constexpr double kSectionBottom = 300.0;
constexpr double kCompareFrom = 100.0;
constexpr double kFactor = 3.0;

} // namespace

void TestNoisyLineSection::initTestCase()
{
    registerSharedTypes();
    QVERIFY(m_dir.isValid());
    UserPrompt::setDialogAnswerer([](QDialog*) { return int(QDialog::Rejected); });
    UserPrompt::setMessageAnswerer([](const QString&) {});
    UserPrompt::setTitledMessageAnswerer([](const QString&, const QString&) {});

    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 40;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    o.backgroundLayers = {kCover, kBasement};
    o.backgroundThicknesses = {50.0};
    o.zoneFrom = o.zoneTo = 1e6;   // no zone under the lines
    o.coordinates = false;
    m_quiet = m_dir.filePath("quiet.QELVA");
    QString error;
    QVERIFY2(ProjectGenerator(o).write(m_quiet, &error), qPrintable(error));
    o.relativeNoise = 0.03;
    // Its folded mean, some 1.6e-7 V after the loading, is the decay's
    // value at about 5.6 ms.
    o.noiseFloor = 5e-6;
    o.noiseSeed = 3;
    m_noisy = m_dir.filePath("noisy.QELVA");
    QVERIFY2(ProjectGenerator(o).write(m_noisy, &error), qPrintable(error));
    QVERIFY(dmtest::loadOnce(m_quiet));
    QVERIFY(dmtest::loadOnce(m_noisy));
}

TestNoisyLineSection::LineView TestNoisyLineSection::showLine(const QString& file, int line, int method)
{
    LineView view;
    LibHORM lib;
    DataModel model;
    if (!dmtest::openProject(file, lib, model))
        return view;
    InvParam param;
    param.timeWindowStart = 150.0;   // the controller's own start: 44 gates
    param.inversionDepth = kSectionBottom;
    model.on_signal_curInvsionParamChanged(param);
    model.on_signal_TransRelaxInversionMethodChanged(method);
    QObject::connect(&model, &DataModel::signal_2DISOGraphChanged, &model,
                     [&view](QList<DataType_ResultData>& grid, QVector<TopoData>, double, QMap<float, QColor>, int,
                             bool) { view.section = grid; });
    QObject::connect(&model, &DataModel::signal_2DLineSectionGraphChanged, &model,
                     [&view](QVector<QVector<double> > curves, QVector<double> times, QVector<double>) {
                         view.curves = curves;
                         view.times = times;
                     });
    model.showTreeNode(line, -1, -1);
    model.closeProject();
    return view;
}

double TestNoisyLineSection::valueAt(const DataType_ResultData& column, double depth)
{
    if (column.depth.isEmpty())
        return qQNaN();
    const double ground = column.depth.first();
    for (int k = 1; k < column.depth.size(); ++k) {
        const double above = ground - column.depth[k - 1];
        const double below = ground - column.depth[k];
        if (depth < above || depth > below)
            continue;
        const double a = column.value[k - 1];
        const double b = column.value[k];
        if (!(a > ModelFiles::kNoValueLimit) || !(b > ModelFiles::kNoValueLimit))
            return qQNaN();
        const double w = below > above ? (depth - above) / (below - above) : 0.0;
        return a + w * (b - a);
    }
    return qQNaN();
}

void TestNoisyLineSection::noiseAddsNoStructure_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("line");
    QTest::newRow("station by station, line 100") << 1 << 0;
    QTest::newRow("station by station, line 110") << 1 << 1;
    QTest::newRow("profile, line 100") << 2 << 0;
    QTest::newRow("profile, line 110") << 2 << 1;
}

void TestNoisyLineSection::noiseAddsNoStructure()
{
    QFETCH(int, method);
    QFETCH(int, line);
    const LineView quiet = showLine(m_quiet, line, method);
    const LineView noisy = showLine(m_noisy, line, method);
    QCOMPARE(quiet.section.size(), 40);
    QCOMPARE(noisy.section.size(), 40);
    QCOMPARE(noisy.times, quiet.times);
    QCOMPARE(noisy.times.size(), 44);

    // The fixture: the gates to 1 ms hold the signal (a few per cent of
    // noise), those from 10 ms on lie in the noise.
    double squares = 0.0;
    int early = 0;
    for (int s = 0; s < 40; ++s) {
        for (int g = 0; g < 44; ++g) {
            const double ratio = noisy.curves[g][s] / quiet.curves[g][s];
            if (g <= 15) {
                squares += (ratio - 1.0) * (ratio - 1.0);
                ++early;
            } else if (g >= 35) {
                QVERIFY2(ratio > 2.0,
                         qPrintable(QString("station %1 gate %2: %3 of the noise-free").arg(s).arg(g).arg(ratio)));
            }
        }
    }
    QVERIFY2(std::sqrt(squares / early) < 0.03, qPrintable(QString("early gates %1 % off").arg(100.0 * std::sqrt(squares / early))));

    QString table = QStringLiteral("depth m, station: noise-free / noisy ohm-m\n");
    QString worst;
    double worstFactor = 1.0;
    int compared = 0;
    int off = 0;
    for (int s = 0; s < 40; ++s) {
        const DataType_ResultData& q = quiet.section[s];
        const DataType_ResultData& n = noisy.section[s];
        QCOMPARE(n.x, q.x);
        for (double depth = kCompareFrom; depth <= kSectionBottom; depth += 10.0) {
            const double clean = valueAt(q, depth);
            const double value = valueAt(n, depth);
            if (!std::isfinite(clean) || !std::isfinite(value))
                continue;
            ++compared;
            // The noise-free section reads the basement there.
            QVERIFY2(clean > kBasement / 1.5 && clean < kBasement * 1.5,
                     qPrintable(QString("station %1 at %2 m: %3 ohm-m without noise").arg(q.x).arg(depth).arg(clean)));
            const double factor = std::max(value / clean, clean / value);
            const bool outside = value < kBasement / 3.0 || value > 3.0 * kCover;
            off += factor > kFactor || outside;
            if ((factor > kFactor || outside) && (worst.isEmpty() || factor > worstFactor)) {
                worstFactor = factor;
                worst = QString("line %1 station %2 at %3 m: %4 ohm-m, %5 without noise")
                            .arg(100 + 10 * line).arg(q.x).arg(depth).arg(value, 0, 'g', 3).arg(clean, 0, 'g', 3);
            }
            if (s % 10 == 0 && (depth == 150.0 || depth == 250.0))
                table += QString("  %1, %2: %3 / %4\n").arg(depth).arg(q.x).arg(clean, 0, 'f', 2).arg(value, 0, 'f', 2);
        }
    }
    qInfo("%s", qPrintable(table));
    // Every column has values over the whole stretch compared.
    QVERIFY2(compared >= 40 * 18, qPrintable(QString("%1 cells compared").arg(compared)));
    QVERIFY2(worst.isEmpty(), qPrintable(QString("%1 of %2 cells off; the farthest: %3").arg(off).arg(compared).arg(worst)));
}

QTEST_MAIN(TestNoisyLineSection)
#include "tst_noisy_line_section.moc"
