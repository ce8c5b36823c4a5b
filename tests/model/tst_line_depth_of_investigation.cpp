// The depth of investigation through the line view, on generated projects
// with and without a crew's noise on their records (3 % and a noise
// floor): the noisy curves' late gates lie in the floor, so their models
// are seen less deep, and above that depth they still agree with the
// noise-free project's models.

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

class TestLineDepthOfInvestigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noisyModelsAgreeAboveIt_data();
    void noisyModelsAgreeAboveIt();

private:
    struct LineView {
        QList<DataType_ResultData> section;
        QVector<TopoData> doi;
    };
    static LineView showLine(const QString& file, int method);
    static double valueAt(const DataType_ResultData& column, double depth);
    static QString write(const QString& file, const QVector<double>& layers, const QVector<double>& thicknesses,
                         bool noisy);

    QTemporaryDir m_dir;
};

namespace {

constexpr int kStations = 20;
constexpr double kSectionBottom = 400.0;
constexpr double kAgreement = 2.0;

} // namespace

void TestLineDepthOfInvestigation::initTestCase()
{
    registerSharedTypes();
    QVERIFY(m_dir.isValid());
    UserPrompt::setDialogAnswerer([](QDialog*) { return int(QDialog::Rejected); });
    UserPrompt::setMessageAnswerer([](const QString&) {});
    UserPrompt::setTitledMessageAnswerer([](const QString&, const QString&) {});
}

QString TestLineDepthOfInvestigation::write(const QString& file, const QVector<double>& layers,
                                        const QVector<double>& thicknesses, bool noisy)
{
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = kStations;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    o.backgroundLayers = layers;
    o.backgroundThicknesses = thicknesses;
    o.zoneFrom = o.zoneTo = 1e6;
    o.coordinates = false;
    if (noisy) {
        o.relativeNoise = 0.03;
        o.noiseFloor = 5e-6;
        o.noiseSeed = 3;
    }
    QString error;
    if (!ProjectGenerator(o).write(file, &error) || !dmtest::loadOnce(file))
        return QString();
    return file;
}

TestLineDepthOfInvestigation::LineView TestLineDepthOfInvestigation::showLine(const QString& file, int method)
{
    LineView view;
    LibHORM lib;
    DataModel model;
    if (!dmtest::openProject(file, lib, model))
        return view;
    InvParam param;
    param.timeWindowStart = 150.0;
    param.inversionDepth = kSectionBottom;
    model.on_signal_curInvsionParamChanged(param);
    model.on_signal_TransRelaxInversionMethodChanged(method);
    QObject::connect(&model, &DataModel::signal_2DISOGraphChanged, &model,
                     [&view](QList<DataType_ResultData>& grid, QVector<TopoData>, double, QMap<float, QColor>, int,
                             bool) { view.section = grid; });
    QObject::connect(&model, &DataModel::signal_DepthOfInvestigationChanged, &model,
                     [&view](QVector<TopoData> doi) { view.doi = doi; });
    model.showTreeNode(0, -1, -1);
    model.closeProject();
    return view;
}

double TestLineDepthOfInvestigation::valueAt(const DataType_ResultData& column, double depth)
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

void TestLineDepthOfInvestigation::noisyModelsAgreeAboveIt_data()
{
    QTest::addColumn<QVector<double> >("layers");
    QTest::addColumn<QVector<double> >("thicknesses");
    QTest::addColumn<int>("method");
    QTest::newRow("100 on 10 ohm-m, station by station") << QVector<double>{100, 10} << QVector<double>{50} << 1;
    QTest::newRow("100 on 10 ohm-m, profile") << QVector<double>{100, 10} << QVector<double>{50} << 2;
    QTest::newRow("200/20/200 ohm-m, station by station")
        << QVector<double>{200, 20, 200} << QVector<double>{60, 60} << 1;
    QTest::newRow("200/20/200 ohm-m, profile") << QVector<double>{200, 20, 200} << QVector<double>{60, 60} << 2;
}

void TestLineDepthOfInvestigation::noisyModelsAgreeAboveIt()
{
    QFETCH(QVector<double>, layers);
    QFETCH(QVector<double>, thicknesses);
    QFETCH(int, method);
    const QString tag = QString::number(qHash(QString(QTest::currentDataTag())));
    const QString quietFile = write(m_dir.filePath(tag + "q.QELVA"), layers, thicknesses, false);
    const QString noisyFile = write(m_dir.filePath(tag + "n.QELVA"), layers, thicknesses, true);
    QVERIFY(!quietFile.isEmpty() && !noisyFile.isEmpty());
    const LineView quiet = showLine(quietFile, method);
    const LineView noisy = showLine(noisyFile, method);
    QCOMPARE(quiet.section.size(), kStations);
    QCOMPARE(noisy.section.size(), kStations);
    QCOMPARE(quiet.doi.size(), kStations);
    QCOMPARE(noisy.doi.size(), kStations);

    QString table;
    QString worst;
    double worstFactor = 1.0;
    int compared = 0;
    for (int s = 0; s < kStations; ++s) {
        const DataType_ResultData& q = quiet.section[s];
        const DataType_ResultData& n = noisy.section[s];
        const double ground = n.depth.first();
        const double doi = ground - noisy.doi[s].elevation;
        const double quietDoi = ground - quiet.doi[s].elevation;
        table += QString("%1: %2 / %3 m;").arg(q.x).arg(quietDoi, 0, 'f', 0).arg(doi, 0, 'f', 0);
        // The noisy curve is seen less deep than the noise-free one.
        QVERIFY2(doi < quietDoi, qPrintable(table));
        for (double depth = 5.0; depth <= std::min(doi, kSectionBottom); depth += 5.0) {
            const double clean = valueAt(q, depth);
            const double value = valueAt(n, depth);
            if (!std::isfinite(clean) || !std::isfinite(value))
                continue;
            const double factor = std::max(value / clean, clean / value);
            ++compared;
            if (factor > worstFactor) {
                worstFactor = factor;
                worst = QString("station %1 at %2 m (depth of investigation %3 m): %4 ohm-m, %5 without noise")
                            .arg(q.x).arg(depth).arg(doi, 0, 'f', 0).arg(value, 0, 'g', 3).arg(clean, 0, 'g', 3);
            }
        }
    }
    qInfo("%s", qPrintable(table));
    qInfo("worst: x%.2f %s", worstFactor, qPrintable(worst));
    // Each station is compared down to a depth of investigation of 100 m
    // or more.
    QVERIFY2(compared >= kStations * 20, qPrintable(QString("%1 cells compared").arg(compared)));
    QVERIFY2(worstFactor <= kAgreement, qPrintable(worst));
}

QTEST_MAIN(TestLineDepthOfInvestigation)
#include "tst_line_depth_of_investigation.moc"
