// The gates measured on a station's records, as the controller hands them
// to the inversions beside the folded curves: generated projects with noise
// on their records (3 % and a floor, one or three records per station),
// gated by a first load as the program gates them.

#include <QDialog>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

#include "DataModelFixture.h"
#include "common/TestHelpers.h"
#include "model/DataModel.h"
#include "model/UserPrompt.h"
#include "store/CurveBlob.h"
#include "store/Data_Line.h"
#include "store/Data_Point.h"
#include "store/Data_Project.h"
#include "store/Data_Sample.h"
#include "store/Data_WorkSet.h"
#include "store/GateStatisticsCache.h"
#include "store/LibHORM.h"
#include "tools/projectgen/ProjectGenerator.h"

namespace {

constexpr int kStations = 5;
constexpr int kLog20 = 2;
constexpr int kQV18 = 0;

// A line's curves as getLineData gives them to the inversions.
struct LineGates {
    QVector<QVector<double> > curves;   // folded, gate by station
    QVector<double> times;
    QVector<QVector<double> > measured;
    QVector<QVector<double> > errors;
    bool read = false;
};

// The first line of the project at path, read in the window [tmin, tmax].
LineGates readLine(const QString& path, int scheme, bool morsa, double tmin = 150.0, double tmax = 4e6)
{
    LineGates out;
    LibHORM lib;
    if (!lib.open(path))
        return out;
    for (const QMetaObject* meta : {&Data_Project::staticMetaObject, &Data_Line::staticMetaObject,
                                    &Data_Point::staticMetaObject, &Data_Sample::staticMetaObject,
                                    &Data_WorkSet::staticMetaObject})
        lib.RegisterObject(*meta);
    HORM_Collection<Data_Line> lines(&lib);
    Data_Line* line = lines.size() > 0 ? lines.at(0).value() : nullptr;
    if (!line)
        return out;
    line->setPointOrder(QStringLiteral("NAME"));
    InvParam param;
    param.timeWindowStart = tmin;
    param.timeWindowEnd = tmax;
    GateStatisticsCache cache;
    cache.setPreparation(false, morsa);
    QVector<double> stations, offTimes;
    QVector<GPSCoordinate> coordinates;
    out.read = line->getLineData(param, &out.curves, &out.times, &stations, &offTimes, &coordinates, true, scheme,
                                 0, kStations - 1, nullptr, nullptr, &cache, &out.measured, &out.errors);
    return out;
}

bool sameShape(const QVector<QVector<double> >& a, const QVector<QVector<double> >& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
    }
    return true;
}

// Runs SQL on a project file outside the program.
bool execute(const QString& path, const QString& sql)
{
    LibHORM lib;
    if (!lib.open(path))
        return false;
    QSqlQuery q(*lib.database());
    return q.exec(sql);
}

} // namespace

class TestGateStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lineGates_data();
    void lineGates();
    void windowCutsByTime();
    void editedGateKeepsItsValue();
    void recordsThatNoLongerGiveTheCurve();
    void lateGateLiftedByTheFold();
    void receiverWiredTheOtherWayRound();
    void stationViewHandsItsGatesOn();
    void cacheKeepsUntilDropped();

private:
    QString generate(const QString& name, int records, const QString& family = QStringLiteral("QELVA"),
                     const std::function<void(const QString&)>& beforeLoad = {});

    QTemporaryDir m_dir;
    QString m_three;
    QString m_one;
    QString m_morsa;
    QString m_reversed;
};

QString TestGateStatistics::generate(const QString& name, int records, const QString& family,
                                     const std::function<void(const QString&)>& beforeLoad)
{
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = kStations;
    o.samplesPerStation = records;
    o.sampleLength = 2000;
    o.backgroundLayers = {100.0, 10.0};
    o.backgroundThicknesses = {50.0};
    o.zoneFrom = o.zoneTo = 1e6;
    o.family = family;
    o.relativeNoise = 0.03;
    o.noiseFloor = 2e-5;
    o.noiseSeed = 5;
    const QString path = m_dir.filePath(name + QLatin1Char('.') + family);
    QString error;
    if (!ProjectGenerator(o).write(path, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    if (beforeLoad)
        beforeLoad(path);
    LibHORM lib;
    DataModel model;
    if (!lib.open(path))
        return {};
    model.setFileSuffix(family);
    model.loadProject(&lib);
    model.closeProject();
    return path;
}

void TestGateStatistics::initTestCase()
{
    registerSharedTypes();
    QVERIFY(m_dir.isValid());
    UserPrompt::setDialogAnswerer([](QDialog*) { return int(QDialog::Rejected); });
    UserPrompt::setMessageAnswerer([](const QString&) {});
    UserPrompt::setTitledMessageAnswerer([](const QString&, const QString&) {});
    m_three = generate(QStringLiteral("three"), 3);
    m_one = generate(QStringLiteral("one"), 1);
    m_morsa = generate(QStringLiteral("morsa"), 3, QStringLiteral("MORSA"));
    // The middle station's receiver wired the other way round: every record
    // negated before the first load gates it.
    m_reversed = generate(QStringLiteral("reversed"), 3, QStringLiteral("QELVA"), [](const QString& path) {
        LibHORM lib;
        if (!lib.open(path))
            return;
        QSqlQuery q(*lib.database());
        q.exec(QStringLiteral("SELECT s.ID, s.DATA_RECV FROM Data_Sample s JOIN Data_Point p ON s.Data_PointID = p.ID "
                              "WHERE p.NAME = 40"));
        QVector<QPair<qint64, QByteArray> > rows;
        while (q.next())
            rows.append({q.value(0).toLongLong(), q.value(1).toByteArray()});
        for (const auto& row : rows) {
            QVector<double> v = CurveBlob::fromBlob(row.second);
            for (double& x : v)
                x = -x;
            QSqlQuery u(*lib.database());
            u.prepare(QStringLiteral("UPDATE Data_Sample SET DATA_RECV = ? WHERE ID = ?"));
            u.addBindValue(CurveBlob::toBlob(v));
            u.addBindValue(row.first);
            u.exec();
        }
    });
    QVERIFY(!m_three.isEmpty() && !m_one.isEmpty() && !m_morsa.isEmpty() && !m_reversed.isEmpty());
}

void TestGateStatistics::lineGates_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<bool>("morsa");
    QTest::newRow("three records") << QStringLiteral("three") << kLog20 << false;
    QTest::newRow("one record") << QStringLiteral("one") << kLog20 << false;
    QTest::newRow("three records, QV18") << QStringLiteral("three") << kQV18 << false;
    QTest::newRow("MORSA, LOG20") << QStringLiteral("morsa") << kLog20 << true;
    QTest::newRow("MORSA, QV18") << QStringLiteral("morsa") << kQV18 << true;
}

// Laid out as the curves; a gate clear of its noise is the folded value
// itself, one in the noise lies no farther from zero and may be below it;
// every gate has an error. MORSA's corrected QV18 gates keep their values.
void TestGateStatistics::lineGates()
{
    QFETCH(QString, file);
    QFETCH(int, scheme);
    QFETCH(bool, morsa);
    const QString path = file == "three" ? m_three : file == "one" ? m_one : m_morsa;
    const LineGates line = readLine(path, scheme, morsa);
    QVERIFY(line.read);
    QVERIFY(!line.curves.isEmpty());
    QVERIFY(sameShape(line.measured, line.curves));
    QVERIFY(sameShape(line.errors, line.curves));
    int below = 0;
    for (int g = 0; g < line.curves.size(); ++g) {
        for (int s = 0; s < kStations; ++s) {
            const double folded = line.curves[g][s];
            const double value = line.measured[g][s];
            const double error = line.errors[g][s];
            const QString where = QString("gate at %1 us, station %2: %3 folded, %4 measured, error %5")
                                      .arg(line.times[g]).arg(s).arg(folded).arg(value).arg(error);
            QVERIFY2(error > 0.0 && error < folded + 10.0 * error, qPrintable(where));
            if (morsa && scheme == kQV18) {
                QCOMPARE(value, folded);
                continue;
            }
            QVERIFY2(std::fabs(value) <= folded * (1.0 + 1e-9), qPrintable(where));
            if (folded > 20.0 * error)
                QVERIFY2(std::fabs(value - folded) <= 1e-6 * folded, qPrintable(where));
            below += value < 0.0;
        }
    }
    if (!(morsa && scheme == kQV18))
        QVERIFY2(below > 0, "the late gates in the noise keep their sign");
}

// A time window cuts the measured gates as it cuts the curves: by time.
void TestGateStatistics::windowCutsByTime()
{
    const LineGates whole = readLine(m_three, kLog20, false, 150.0);
    const LineGates cut = readLine(m_three, kLog20, false, 1000.0, 5000.0);
    QVERIFY(whole.read && cut.read);
    QVERIFY(!cut.times.isEmpty() && cut.times.size() < whole.times.size());
    for (int g = 0; g < cut.times.size(); ++g) {
        const int at = whole.times.indexOf(cut.times[g]);
        QVERIFY(at >= 0);
        QCOMPARE(cut.measured[g], whole.measured[at]);
        QCOMPARE(cut.errors[g], whole.errors[at]);
    }
}

// A gate the user moved keeps the moved value, with the error measured.
void TestGateStatistics::editedGateKeepsItsValue()
{
    const QString path = m_dir.filePath(QStringLiteral("edited.QELVA"));
    QVERIFY(QFile::copy(m_three, path));
    const LineGates before = readLine(path, kLog20, false);
    QVERIFY(before.read);
    const int gate = 10;
    const double time = before.times[gate];
    {
        LibHORM lib;
        QVERIFY(lib.open(path));
        QSqlQuery q(*lib.database());
        QVERIFY(q.exec(QStringLiteral("SELECT ID, DATA_RECV_LOG20, DATA_TIMERECV_LOG20 FROM Data_Point WHERE NAME = 20")));
        QVERIFY(q.next());
        const qint64 id = q.value(0).toLongLong();
        QVector<double> response = CurveBlob::fromBlob(q.value(1).toByteArray());
        const QVector<double> times = CurveBlob::fromBlob(q.value(2).toByteArray());
        const int k = times.indexOf(time);
        QVERIFY(k >= 0);
        response[k] *= 3.0;
        QSqlQuery u(*lib.database());
        u.prepare(QStringLiteral("UPDATE Data_Point SET DATA_RECV_LOG20 = ? WHERE ID = ?"));
        u.addBindValue(CurveBlob::toBlob(response));
        u.addBindValue(id);
        QVERIFY(u.exec());
    }
    const LineGates after = readLine(path, kLog20, false);
    QVERIFY(after.read);
    const int s = 1;   // station 20
    HW_COMPARE_NEAR(after.curves[gate][s], 3.0 * before.curves[gate][s], 1e-12);
    QCOMPARE(after.measured[gate][s], after.curves[gate][s]);
    QCOMPARE(after.errors[gate][s], before.errors[gate][s]);
    QCOMPARE(after.measured[gate + 1][s], before.measured[gate + 1][s]);
}

// One of a station's records set aside after it was gated: the records
// left no longer give its stored curve, so they say nothing of it.
void TestGateStatistics::recordsThatNoLongerGiveTheCurve()
{
    const QString path = m_dir.filePath(QStringLiteral("setaside.QELVA"));
    QVERIFY(QFile::copy(m_three, path));
    QVERIFY(execute(path, QStringLiteral("UPDATE Data_Sample SET USE = 0 WHERE ID = (SELECT MIN(s.ID) FROM "
                                         "Data_Sample s JOIN Data_Point p ON s.Data_PointID = p.ID WHERE p.NAME = 60)")));
    const LineGates line = readLine(path, kLog20, false);
    QVERIFY(line.read);
    for (int g = 0; g < line.curves.size(); ++g) {
        QCOMPARE(line.measured[g][3], line.curves[g][3]);
        QVERIFY(std::isnan(line.errors[g][3]));
        QVERIFY(line.errors[g][2] > 0.0);
    }
}

// A late gate averages hundreds of samples, each far noisier than their
// mean: some cross zero, and the fold lifts the gate a little even where it
// stands ten errors clear. Its records still give the curve: every gate
// keeps its error.
void TestGateStatistics::lateGateLiftedByTheFold()
{
    GateStatisticsCache::Gates gates;
    gates.times = {100.0, 1000.0, 4466.84};
    gates.means = {1e-4, 2e-6, 3.36687403e-07};
    gates.errors = {1e-7, 2e-8, 3.092e-08};
    const QVector<double> stored{1e-4, 2e-6, 3.36830885e-07};
    QVector<double> values;
    QVector<double> errors;
    GateStatisticsCache::measure(gates, gates.times, stored, stored, false, &values, &errors);
    QCOMPARE(errors, gates.errors);
    QCOMPARE(values, gates.means);

    // A mean above its stored value was not folded from it: the records
    // say nothing of that curve.
    QVector<double> lower = stored;
    lower[1] *= 0.9;
    GateStatisticsCache::measure(gates, gates.times, lower, lower, false, &values, &errors);
    QCOMPARE(values, lower);
    QVERIFY(std::isnan(errors[0]) && std::isnan(errors[1]) && std::isnan(errors[2]));
}

// The stored curve of a receiver wired the other way round is the same
// decay; so are its measured gates.
void TestGateStatistics::receiverWiredTheOtherWayRound()
{
    const LineGates line = readLine(m_reversed, kLog20, false);
    QVERIFY(line.read);
    int clear = 0;
    for (int g = 0; g < line.curves.size(); ++g) {
        if (line.curves[g][2] > 20.0 * line.errors[g][2]) {
            HW_COMPARE_NEAR(line.measured[g][2], line.curves[g][2], 1e-6);
            ++clear;
        }
    }
    QVERIFY(clear > 10);
}

// The station view hands the shown curve's measured gates to the view
// before the curve itself, gate for gate, and those of its line section
// before the section.
void TestGateStatistics::stationViewHandsItsGatesOn()
{
    LibHORM lib;
    DataModel model;
    QVERIFY(dmtest::openProject(m_three, lib, model));
    QStringList order;
    QVector<double> values, errors, response;
    QVector<QVector<double> > lineValues, lineErrors, channels;
    connect(&model, &DataModel::signal_StationErrorsChanged, this, [&](QVector<double> v, QVector<double> e) {
        order << "errors";
        values = v;
        errors = e;
    });
    connect(&model, &DataModel::signal_StationChanged, this,
            [&](QString, QVector<double> r, QVector<double>, double, double, double) {
                order << "station";
                response = r;
            });
    connect(&model, &DataModel::signal_LineErrorsChanged, this,
            [&](QVector<QVector<double> > v, QVector<QVector<double> > e) {
                order << "line errors";
                lineValues = v;
                lineErrors = e;
            });
    connect(&model, &DataModel::signal_LineSectionGraphChanged, this,
            [&](QVector<QVector<double> > m, QVector<double>, QVector<double>, double) {
                order << "line";
                channels = m;
            });
    model.showTreeNode(0, 2, -1);
    QCOMPARE(order, (QStringList{"errors", "station", "line errors", "line"}));
    QCOMPARE(values.size(), response.size());
    QCOMPARE(errors.size(), response.size());
    for (int i = 0; i < response.size(); ++i) {
        QVERIFY(errors[i] > 0.0);
        QVERIFY(std::fabs(values[i]) <= response[i] * (1.0 + 1e-9));
    }
    QVERIFY(sameShape(lineValues, channels));
    QVERIFY(sameShape(lineErrors, channels));
    model.closeProject();
}

void TestGateStatistics::cacheKeepsUntilDropped()
{
    GateStatisticsCache cache;
    const Drumvelt io;
    SampleRecord sample;
    QVector<double> recv(500);
    for (int k = 0; k < recv.size(); ++k)
        recv[k] = 1e3 / (k + 1.0) + std::sin(k * 1.7);
    sample.recv = CurveBlob::toBlob(recv);
    sample.deviceType = 2;
    GateStatisticsCache::Gates gates;
    QVERIFY(!cache.find(7, kLog20, &gates));
    const GateStatisticsCache::Gates measured = cache.compute(7, kLog20, {sample}, io);
    QVERIFY(!measured.times.isEmpty());
    QVERIFY(cache.find(7, kLog20, &gates));
    QCOMPARE(gates.means, measured.means);
    QVERIFY(!cache.find(7, kQV18, &gates));
    // Without a key nothing is kept.
    cache.compute(-1, kLog20, {sample}, io);
    QVERIFY(!cache.find(-1, kLog20, &gates));
    cache.forget(7);
    QVERIFY(!cache.find(7, kLog20, &gates));
    cache.compute(7, kLog20, {sample}, io);
    cache.setPreparation(false, false);
    QVERIFY(cache.find(7, kLog20, &gates));
    cache.setPreparation(false, true);
    QVERIFY(!cache.find(7, kLog20, &gates));
    cache.compute(7, kLog20, {sample}, io);
    cache.clear();
    QVERIFY(!cache.find(7, kLog20, &gates));
}

QTEST_MAIN(TestGateStatistics)
#include "tst_gate_statistics.moc"
