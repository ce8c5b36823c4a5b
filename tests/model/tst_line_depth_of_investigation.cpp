// The depth of investigation through the line view, on generated projects
// with and without a crew's noise on their records (3 % and a noise
// floor): the noisy curves' late gates lie in the floor, so their models
// are seen less deep, and above that depth they still agree with the
// noise-free project's models, whatever the draw of the noise, with one
// record per station or three, at the floor and at four times it, by both
// methods.

#include <QDialog>
#include <QMap>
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

// Each view's section and depth-of-investigation list must hold exactly this many entries, one per
// station; this is checked for the noise-free view and for every noisy run.
constexpr int kStations = 20;
// Passed to the model as the inversion depth, and the deepest level the comparison samples, even
// where a station's depth of investigation lies deeper.
constexpr double kSectionBottom = 400.0;
// Largest ratio allowed between a noisy and a noise-free resistivity at any sampled point, taken
// both ways: 30 against 60 ohm-m is a factor of 2 and still passes.
constexpr double kAgreement = 2.0;
// Draws of the noise: a station whose floor is missed shows on some draws
// only.
constexpr quint32 kSeeds[] = {3, 4, 5};

// `records` becomes the generator's samples per station and `floor` its noise floor; 3 % relative
// noise is added to every noisy project as well.
struct Noise {
    const char* name;
    int records;
    double floor;
    // The depth of investigation no station's may lie above: the
    // comparison above it has to say something.
    double seenTo;
};

// The row at four times the floor requires only 80 m instead of 100 m.
const Noise kNoises[] = {
    {"one record", 1, 5e-6, 100.0},
    {"three records", 3, 5e-6, 100.0},
    {"one record, four times the floor", 1, 2e-5, 80.0},
};

// The layer resistivities go to the generator's background layers, with one thickness fewer than
// layers, as both entries have.
struct Earth {
    const char* name;
    QVector<double> layers;
    QVector<double> thicknesses;
};

const Earth kEarths[] = {
    {"100 on 10 ohm-m", {100.0, 10.0}, {50.0}},
    {"200/20/200 ohm-m", {200.0, 20.0, 200.0}, {60.0, 60.0}},
};

} // namespace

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
    static ProjectGenerator::Options options(int earth, const Noise* noise, quint32 seed);
    QString projectPath(int earth, int noise, quint32 seed) const;
    const LineView& quietLine(int earth, int method);

    QTemporaryDir m_dir;
    QMap<QPair<int, int>, LineView> m_quiet;
};

// With a null noise the project is noise-free: one record per station and no noise fields set, so
// the seed has no effect.
ProjectGenerator::Options TestLineDepthOfInvestigation::options(int earth, const Noise* noise, quint32 seed)
{
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = kStations;
    o.samplesPerStation = noise ? noise->records : 1;
    o.sampleLength = 2000;
    o.backgroundLayers = kEarths[earth].layers;
    o.backgroundThicknesses = kEarths[earth].thicknesses;
    o.zoneFrom = o.zoneTo = 1e6;
    o.coordinates = false;
    if (noise) {
        o.relativeNoise = 0.03;
        o.noiseFloor = noise->floor;
        o.noiseSeed = seed;
    }
    return o;
}

// noise < 0: the noise-free project.
QString TestLineDepthOfInvestigation::projectPath(int earth, int noise, quint32 seed) const
{
    // Noisy files are named by earth, noise row and seed, so each draw gets its own file; there is
    // one noise-free file per earth, and the seed is ignored for it.
    return noise >= 0 ? m_dir.filePath(QString("earth%1_noise%2_seed%3.QELVA").arg(earth).arg(noise).arg(seed))
                      : m_dir.filePath(QString("earth%1_quiet.QELVA").arg(earth));
}

// Builds the noise-free view once per earth and method and reuses it for every noise row and seed,
// since it does not depend on either.
const TestLineDepthOfInvestigation::LineView& TestLineDepthOfInvestigation::quietLine(int earth, int method)
{
    const QPair<int, int> key(earth, method);
    if (!m_quiet.contains(key))
        m_quiet.insert(key, showLine(projectPath(earth, -1, 0), method));
    return m_quiet[key];
}

// The answerers reject every dialog and discard every message, so opening the generated projects
// cannot stop on a prompt.
void TestLineDepthOfInvestigation::initTestCase()
{
    registerSharedTypes();
    QVERIFY(m_dir.isValid());
    UserPrompt::setDialogAnswerer([](QDialog*) { return int(QDialog::Rejected); });
    UserPrompt::setMessageAnswerer([](const QString&) {});
    UserPrompt::setTitledMessageAnswerer([](const QString&, const QString&) {});

    // For each earth this gives one noise-free project and three noise rows times three seeds, 10
    // projects in all; every one is written before any test function runs.
    QVector<QPair<QString, ProjectGenerator::Options> > projects;
    for (int e = 0; e < int(std::size(kEarths)); ++e) {
        projects.append({projectPath(e, -1, 0), options(e, nullptr, 0)});
        for (int n = 0; n < int(std::size(kNoises)); ++n) {
            for (quint32 seed : kSeeds)
                projects.append({projectPath(e, n, seed), options(e, &kNoises[n], seed)});
        }
    }
    const QString failed = dmtest::writeGenerated(projects);
    // `writeGenerated` returns a non-empty description when a project could not be written.
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

// Sets the time window and depth, then the method, and connects the receivers before the first
// tree node is shown, so the section grid and the depth of investigation emitted while it is shown
// are captured. If the project fails to open, the view comes back empty and fails the size checks.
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

// `column.depth` holds elevations, with the ground first, so a depth below ground is ground minus
// elevation. The value is interpolated linearly between the two levels that bracket the depth.
// Example: levels 100 and 95 with values 10 and 20, depth 2: above is 0, below is 5, w is 0.4, and
// the result is 14.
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
        // The negated comparisons also catch NaN, so a blank or missing cell on either side gives
        // NaN rather than a mixed value.
        if (!(a > ModelFiles::kNoValueLimit) || !(b > ModelFiles::kNoValueLimit))
            return qQNaN();
        // A repeated level has zero width and takes the upper value, which avoids a division by
        // zero.
        const double w = below > above ? (depth - above) / (below - above) : 0.0;
        return a + w * (b - a);
    }
    return qQNaN();
}

void TestLineDepthOfInvestigation::noisyModelsAgreeAboveIt_data()
{
    QTest::addColumn<int>("earth");
    QTest::addColumn<int>("noise");
    for (int e = 0; e < int(std::size(kEarths)); ++e) {
        for (int n = 0; n < int(std::size(kNoises)); ++n)
            QTest::addRow("%s, %s", kEarths[e].name, kNoises[n].name) << e << n;
    }
}

void TestLineDepthOfInvestigation::noisyModelsAgreeAboveIt()
{
    QFETCH(int, earth);
    QFETCH(int, noise);
    // Both inversion methods are checked against the noise-free view of the same method.
    for (int method : {1, 2}) {
        const LineView& quiet = quietLine(earth, method);
        QCOMPARE(quiet.section.size(), kStations);
        QCOMPARE(quiet.doi.size(), kStations);
        for (quint32 seed : kSeeds) {
            const LineView noisy = showLine(projectPath(earth, noise, seed), method);
            const QString run = QString("method %1, seed %2: ").arg(method).arg(seed);
            QVERIFY2(noisy.section.size() == kStations && noisy.doi.size() == kStations, qPrintable(run));

            QString table;
            QString worst;
            // Starting at 1, the ratio of equal values, leaves `worst` empty when every point
            // agrees exactly.
            double worstFactor = 1.0;
            for (int s = 0; s < kStations; ++s) {
                const DataType_ResultData& q = quiet.section[s];
                const DataType_ResultData& n = noisy.section[s];
                // Both depths of investigation are measured from the noisy column's ground, so
                // they are compared on the same scale.
                const double ground = n.depth.first();
                const double doi = ground - noisy.doi[s].elevation;
                const double quietDoi = ground - quiet.doi[s].elevation;
                table += QString("%1: %2 / %3 m;").arg(q.x).arg(quietDoi, 0, 'f', 0).arg(doi, 0, 'f', 0);
                // The noisy curve is seen less deep than the noise-free one,
                // and deep enough for the comparison to say something.
                QVERIFY2(doi < quietDoi && doi >= kNoises[noise].seenTo, qPrintable(run + table));
                // Sampled every 5 m, from 5 m down to the shallower of the noisy depth of
                // investigation and the section bottom; every sample must have a value in both
                // views.
                for (double depth = 5.0; depth <= std::min(doi, kSectionBottom); depth += 5.0) {
                    const double clean = valueAt(q, depth);
                    const double value = valueAt(n, depth);
                    QVERIFY2(std::isfinite(clean) && std::isfinite(value),
                             qPrintable(run + QString("station %1 at %2 m has no value").arg(q.x).arg(depth)));
                    const double factor = std::max(value / clean, clean / value);
                    if (factor > worstFactor) {
                        worstFactor = factor;
                        worst = QString("station %1 at %2 m (depth of investigation %3 m): %4 ohm-m, %5 without "
                                        "noise")
                                    .arg(q.x).arg(depth).arg(doi, 0, 'f', 0).arg(value, 0, 'g', 3)
                                    .arg(clean, 0, 'g', 3);
                    }
                }
            }
            qInfo("%s%s", qPrintable(run), qPrintable(table));
            qInfo("%sworst x%.2f %s", qPrintable(run), worstFactor, qPrintable(worst));
            // Only the worst ratio of each method and seed decides the result; the whole table is
            // logged first so that a failure can be traced station by station.
            QVERIFY2(worstFactor <= kAgreement, qPrintable(run + worst));
        }
    }
}

QTEST_MAIN(TestLineDepthOfInvestigation)
#include "tst_line_depth_of_investigation.moc"
