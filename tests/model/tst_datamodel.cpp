/*
 * Exercises DataModel, the tree model that loads a project through LibHORM, gates each station's
 * raw samples into curves for three gate schemes, and writes edits, renames and use flags back to
 * the file. Each test writes a project with the fixture helpers and opens it in a fresh controller
 * through open(). It then drives the model's slots or setData and checks the result through
 * Reader, a separate SQLite connection, or through the messages captured by the UserPrompt hooks
 * installed in initTestCase. Expected gated curves are rebuilt independently from Data_Calc and
 * Drumvelt (expectedCurves, serialReference) and compared with the stored blobs. init and cleanup
 * give every test row its own temporary directory and controller, and the project is always closed
 * before the library it came from is deleted. Damaged, locked and read-only files come from the
 * store fixture and are judged by comparing file bytes before and after.
 */
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <new>

#include "common/TestHelpers.h"
#include "iolib/Drumvelt.h"
#include "model/DataModel.h"
#include "model/Data_Calc.h"
#include "model/Data_Mathematical_Calc.h"
#include "model/UserPrompt.h"
#include "model/DataModelFixture.h"
#include "store/StoreFixture.h"

using namespace dmtest;
using storetest::fileBytes;
using storetest::registerAll;
using storetest::scribbleOverPage;
using storetest::shortenPageCount;

namespace {

// NaN and infinity poison sample data and renumbering inputs; std::isfinite rejects both, and
// allFinite and keepFinite rely on that.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Reads back what the controller stored, on a connection of its own.
class Reader
{
public:
    // Each Reader registers its own QSQLITE connection under a name drawn from a process-wide
    // counter, "reader-1", "reader-2" and so on. Several readers and the controller's own
    // connection can therefore be open on the same file at once. If the open fails, every query
    // below simply returns no rows.
    explicit Reader(const QString& path)
        : m_name(QString("reader-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // The handle lives in its own block so that it is destroyed before removeDatabase runs. Qt
    // warns that a connection is still in use if a QSqlDatabase copy for that name is alive when
    // it is removed.
    ~Reader()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Collects the first column of every row. A statement that fails, for example one naming a
    // dropped column, yields an empty list rather than an error, which is also how writes sent
    // through column() behave.
    QVariantList column(const QString& sql) const
    {
        QVariantList out;
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (q.exec(sql)) {
            while (q.next())
                out << q.value(0);
        }
        return out;
    }
    // A missing row gives an invalid QVariant. toInt() then yields 0 and toByteArray() an empty
    // array, so blob() reports an absent curve as empty.
    QVariant scalar(const QString& sql) const
    {
        const QVariantList v = column(sql);
        return v.isEmpty() ? QVariant() : v.first();
    }
    // Like column(), but keeps every column of each row in select order, so callers index fields
    // by position.
    QList<QVariantList> rows(const QString& sql) const
    {
        QList<QVariantList> out;
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (q.exec(sql)) {
            while (q.next()) {
                QVariantList row;
                for (int c = 0; c < q.record().count(); ++c)
                    row << q.value(c);
                out << row;
            }
        }
        return out;
    }
    // Runs one statement outside any explicit transaction, so with SQLite's autocommit each
    // successful statement is committed on its own before the controller next reads the file.
    bool exec(const QString& sql) const { return QSqlQuery(QSqlDatabase::database(m_name)).exec(sql); }
    // col is pasted in as a column name and stationId as a number; the row is found by its key ID,
    // not by its NAME.
    QByteArray blob(int stationId, const QString& col) const
    {
        return scalar(QString("SELECT %1 FROM Data_Point WHERE ID = %2").arg(col).arg(stationId)).toByteArray();
    }
    // Decodes with the same CurveBlob format the controller writes, so curves compare as vectors
    // of doubles rather than raw bytes.
    QVector<double> curve(int stationId, const QString& col) const { return CurveBlob::fromBlob(blob(stationId, col)); }
    // Seventeen significant digits make the SQL literal equal the stored double exactly. 1.6e12
    // prints as 1600000000000 and 20.25 as 20.25. With no matching station, the invalid result
    // turns into 0.
    int stationId(double name) const
    {
        return scalar(QString("SELECT ID FROM Data_Point WHERE NAME = %1").arg(name, 0, 'g', 17)).toInt();
    }
    // where goes between the table name and ORDER BY, so it must be a whole "WHERE ..." clause or
    // empty. Rows come back in key order, which need not match the tree's sorted display order.
    QVector<double> names(const QString& table, const QString& where = QString()) const
    {
        QVector<double> out;
        const QString sql = QString("SELECT NAME FROM %1 %2 ORDER BY ID").arg(table, where);
        for (const QVariant& v : column(sql))
            out << v.toDouble();
        return out;
    }

private:
    // The connection name, unique to this instance and used by every query and by the destructor.
    QString m_name;
    // Shared by all readers in the process and only ever incremented, so names stay unique across
    // every test row; inline static needs no out-of-class definition.
    static inline int s_count = 0;
};

// The curves loading must store for a station, computed here from the
// same building blocks.
struct Gated {
    // Times and values after each window function: t18/v18 from QELVA18TimeWindow, t10/v10 from
    // QVLOG10TimeWindow, and t20/v20 from QVLOG20TimeWindow.
    QVector<double> t18, v18, t10, v10, t20, v20;
};

// Rebuilds what loading should store for a station whose samples are all in use. Each receiver
// record gets times 10, 20, 30, ... (10 × (i + 1)), so a record {a, b, c} enters with times {10,
// 20, 30}. The records are stacked, regrouped with the turn-off time off, optionally shifted, and
// windowed three ways. Unlike serialReference, it neither drops non-finite pairs nor applies the
// MORSA correction, so it only serves inputs where those steps change nothing or are checked
// separately.
Gated expectedCurves(const QList<QVector<double> >& recvs, double off, bool morsa)
{
    Data_Calc calc(nullptr);
    Drumvelt io;
    QList<SampleCurve> records;
    for (const QVector<double>& r : recvs) {
        SampleCurve c;
        c.values = r;
        c.times.resize(r.size());
        for (int i = 0; i < r.size(); ++i)
            c.times[i] = 10.0 * (i + 1);
        records << c;
    }
    QVector<double> values, times;
    // stackCurves fills values and times from all records; regroupRecords then reworks both
    // vectors in place, taking the turn-off time off as a parameter.
    calc.stackCurves(records, &values, &times);
    calc.regroupRecords(&values, &times, off);
    // The MORSA shift comes before windowing and applies to every time, so all three windows see
    // shifted times; a time of 300 becomes 80.
    if (morsa) {
        for (double& t : times)
            t -= 220.0;
    }
    Gated g;
    g.t18 = times; g.v18 = values;
    // Each window function edits its vectors in place, so every window starts from a fresh copy of
    // times and values; reusing g.t18 would window an already windowed curve.
    io.QELVA18TimeWindow(&g.t18, &g.v18);
    g.t10 = times; g.v10 = values;
    io.QVLOG10TimeWindow(&g.t10, &g.v10);
    g.t20 = times; g.v20 = values;
    io.QVLOG20TimeWindow(&g.t20, &g.v20);
    return g;
}

// Also returns true for an empty vector, so the tests pair it with size checks wherever emptiness
// would matter.
bool allFinite(const QVector<double>& v)
{
    for (double d : v) {
        if (!std::isfinite(d))
            return false;
    }
    return true;
}

// A sound project of raw samples (blobs over several pages each) that the
// first load would gate and write, then damaged as field files were (page
// damage 0 or 1, none for -1), after the statements were run on it.
bool writeDamagedProject(const QString& path, int damage, const QStringList& statements = {})
{
    // Four raw stations named 100, 110, 120 and 130 carry four 1200-point decays each, scaled 1e5,
    // 2e5, 3e5 and 4e5, so their sample blobs span several pages. A second line holds one station
    // already gated at 100 and 200. Any failed step returns false before the file is damaged.
    QList<StationDef> stations;
    for (int s = 0; s < 4; ++s) {
        QList<SampleDef> samples;
        for (int k = 0; k < 4; ++k)
            samples << sample(decay(1200, 1.0e5 * (k + 1)), quietRecord());
        stations << rawStation(100 + 10 * s, samples);
    }
    const QVector<double> times{100, 200};
    if (!writeProject(path, {line(1, stations), line(2, {gatedStation(5, times, {2, 1}, {2, 1})})}))
        return false;
    {
        // The statements run on a Reader inside its own block, so no connection of the test is
        // open on the file by the time its bytes are altered below.
        Reader w(path);
        for (const QString& sql : statements) {
            if (!w.exec(sql))
                return false;
        }
    }
    // The header's page count two pages short, or a page in the middle
    // scribbled over.
    if (damage < 0)
        return true;
    // Damage 0 lowers the page count in the header by two.
    if (damage == 0)
        return shortenPageCount(path, 2);
    // The temporary Reader is destroyed at the end of this statement, before the scribble. With 40
    // or 41 pages, integer division picks page 21.
    const int pages = Reader(path).scalar("PRAGMA page_count").toInt();
    return scribbleOverPage(path, pages / 2 + 1);
}

// Response columns in scheme order QV18, LOG10, LOG20; index k names the same scheme in this list
// and the two below.
const QStringList kResponseColumns = {"DATA_RECV_QV18", "DATA_RECV_LOG10", "DATA_RECV_LOG20"};
// Loading writes the same blob here as in the response column; restoring and fitting later take
// their source values from these raw copies.
const QStringList kRawColumns = {"DATA_RECV_QV18RAW", "DATA_RECV_LOG10RAW", "DATA_RECV_LOG20RAW"};
const QStringList kTimeColumns = {"DATA_TIMERECV_QV18", "DATA_TIMERECV_LOG10", "DATA_TIMERECV_LOG20"};

// Per scheme: response, raw, time. serialReference lists each station's nine blobs in the same
// order, so index c compares like with like in gatingMatchesSerialReference.
const QStringList kStoredColumns = {"DATA_RECV_QV18", "DATA_RECV_QV18RAW", "DATA_TIMERECV_QV18",
                                    "DATA_RECV_LOG10", "DATA_RECV_LOG10RAW", "DATA_TIMERECV_LOG10",
                                    "DATA_RECV_LOG20", "DATA_RECV_LOG20RAW", "DATA_TIMERECV_LOG20"};

// Stations of every kind a first load meets, on three lines written in
// falling order, their stations too: two to four samples of ragged lengths
// whose turn-off records settle at different times or never, an unused
// sample, a receiver with its own gate positions, NaN samples, a station
// without samples, one whose samples are all unused, a TYPE 1 station and
// one gated already.
bool writeVariedProject(const QString& path)
{
    // Lines are named 30, 20 and 10, and stations are written from 190 down to 100, so the file's
    // key order is the reverse of the sorted tree. On each line, 100 has no samples, 110 only an
    // unused one, 120 is the TYPE 1 station, 130 is gated already, and 140 has NaNs at indexes 700
    // to 759 of its first record. Stations 150 to 190 carry s % 3 + 2 samples each. That leaves
    // six stations per line, 140 to 190, for loading to gate.
    QList<LineDef> lines;
    for (int l = 0; l < 3; ++l) {
        QList<StationDef> stations;
        for (int s = 9; s >= 0; --s) {
            const double name = 100 + 10 * s;
            const double scale = 1.0e5 * (1.0 + 0.3 * l + 0.07 * s);
            if (s == 0) {
                stations << rawStation(name, {});
            } else if (s == 1) {
                stations << rawStation(name, {sample(decay(900, scale), quietRecord(), 1e6, 0)});
            } else if (s == 2) {
                stations << rawStation(name, {sample(decay(900, scale), quietRecord())}, 1, 1);
            } else if (s == 3) {
                stations << gatedStation(name, {100, 200}, {2, 1}, {2, 1});
            } else if (s == 4) {
                QVector<double> withNaN = decay(1500, scale);
                for (int i = 700; i < 760; ++i)
                    withNaN[i] = kNaN;
                stations << rawStation(name, {sample(withNaN, quietRecord()), sample(decay(1500, 2 * scale), quietRecord())});
            } else {
                QList<SampleDef> samples;
                for (int k = 0; k <= s % 3 + 1; ++k) {
                    // Record k has 1200 + 97 k points, so lengths differ within a station, and
                    // each record also gets its own third decay argument. Record 1 is busy and
                    // never settles. The others settle after 40 + 15 k + 3 s microseconds: 55 for
                    // k = 0 on station 150, and 85 for k = 2 there.
                    const QVector<double> rec = decay(1200 + 97 * k, scale * (k + 1), 1.5 + 0.05 * k);
                    // Quiet records settle 2e6 / rate us in.
                    samples << (k == 1 ? sample(rec, busyRecord()) : sample(rec, quietRecord(), 2e6 / (40.0 + 15 * k + 3 * s)));
                }
                // Station 160 loses only its first sample; its second stays in use.
                if (s == 6)
                    samples[0].use = 0;
                stations << rawStation(name, samples);
            }
        }
        // Line names 30, 20 and 10, written in falling order.
        lines << line(30 - 10 * l, stations);
    }
    if (!writeProject(path, lines))
        return false;
    // Gate positions 12, 24, ..., 14400 for one receiver, stored hex-encoded in an x'...' blob
    // literal.
    QVector<double> positions(1200);
    for (int i = 0; i < positions.size(); ++i)
        positions[i] = 12.0 * (i + 1);
    Reader r(path);
    // The first sample of each station named 170, one per line through GROUP BY, gets DeviceType 1
    // and those positions. This is written right after the project, so both the reference and the
    // load read it.
    return r.exec(QString("UPDATE Data_Sample SET DeviceType = 1, DATA_RECV_POS = x'%1' WHERE ID IN "
                          "(SELECT MIN(s.ID) FROM Data_Sample s JOIN Data_Point p ON s.Data_PointID = p.ID "
                          "WHERE p.NAME = 170 GROUP BY p.ID)")
                      .arg(QString::fromLatin1(CurveBlob::toBlob(positions).toHex())));
}

// Keeps only the pairs whose time and value are both finite, up to the shorter vector. values is
// overwritten with the kept values, and the kept times are returned. Times {1, 2, 3} with values
// {5, NaN} give times {1} and values {5}.
QVector<double> keepFinite(const QVector<double>& times, QVector<double>& values)
{
    QVector<double> t, v;
    for (int i = 0; i < std::min(times.size(), values.size()); ++i) {
        if (std::isfinite(times[i]) && std::isfinite(values[i])) {
            t << times[i];
            v << values[i];
        }
    }
    values = v;
    return t;
}

// What loading stored when it took one station at a time, reading the
// turn-off mean and the sample curves through the sample entities: the
// nine blobs of each station it gates, by line and station number.
// morsaCorrection is the controller's, for a MORSA file.
QMap<QPair<double, double>, QList<QByteArray> > serialReference(
    const QString& path, const std::function<void(const QVector<double>&, QVector<double>&)>& morsaCorrection,
    bool normalise)
{
    // Builds the expected result one station at a time through the entity API rather than the
    // controller's batches. It must run before loading, because it skips stations marked IsSampled
    // = 1, and after a load every gated station is marked. A file that cannot be opened gives an
    // empty map.
    QMap<QPair<double, double>, QList<QByteArray> > out;
    LibHORM lib;
    if (!lib.open(path))
        return out;
    // Registers the entity tables on this library before any collection is read from it.
    registerAll(lib);
    Data_Calc calc(nullptr);
    Drumvelt io;
    HORM_Collection<Data_Line> lines(&lib);
    for (int l = 0; l < lines.size(); ++l) {
        Data_Line* line = lines.at(l).value();
        HORM_Collection<Data_Point>* stations = line->REF_Data_Point();
        for (int s = 0; s < stations->size(); ++s) {
            Data_Point* station = stations->at(s).value();
            if (station->IsSampled() == 1 || station->TYPE() == 1)
                continue;
            // A turn-off mean strictly between 1.1 and 30 becomes 64.5. So 20 changes, while 1.1,
            // 30 and 0 stay as they are.
            double off = station->meanOffTime();
            if (off > 1.1 && off < 30.0)
                off = 64.5;
            const QList<SampleCurve> records = station->collectSampleCurves(normalise);
            // Stations without usable records store nothing and stay out of the map.
            if (records.isEmpty())
                continue;
            QVector<double> values, times;
            calc.stackCurves(records, &values, &times);
            // Stacking can leave values and times of different lengths. Both are cut to the
            // shorter, and a station with nothing left is skipped.
            const int n = std::min(values.size(), times.size());
            values.resize(n);
            times.resize(n);
            if (n == 0)
                continue;
            calc.regroupRecords(&values, &times, off);
            // A non-empty correction marks the file as MORSA. It brings the 220 shift on every
            // time before windowing, and after windowing only the 18-window curve is corrected.
            if (morsaCorrection) {
                for (double& t : times)
                    t -= 220.0;
            }
            QVector<double> t18 = times, v18 = values, t10 = times, v10 = values, t20 = times, v20 = values;
            io.QELVA18TimeWindow(&t18, &v18);
            io.QVLOG10TimeWindow(&t10, &v10);
            io.QVLOG20TimeWindow(&t20, &v20);
            // Non-finite pairs are dropped before storing, so NaN samples never reach the
            // reference blobs, and times and values keep equal lengths.
            t18 = keepFinite(t18, v18);
            t10 = keepFinite(t10, v10);
            t20 = keepFinite(t20, v20);
            if (morsaCorrection)
                morsaCorrection(t18, v18);
            // The response and raw entries get the same blob because loading stores the gated
            // curve in both.
            const QByteArray r18 = CurveBlob::toBlob(v18), r10 = CurveBlob::toBlob(v10), r20 = CurveBlob::toBlob(v20);
            // Keyed by (line NAME, station NAME); in writeVariedProject each pair occurs exactly
            // once.
            out.insert({line->NAME(), station->NAME()}, {r18, r18, CurveBlob::toBlob(t18), r10, r10, CurveBlob::toBlob(t10),
                                                         r20, r20, CurveBlob::toBlob(t20)});
        }
    }
    return out;
}

// Every row of every table, blobs in hexadecimal, in key order.
QStringList tableDump(const QString& path)
{
    // Dumps the five tables in a fixed order and each in key order, so two files with the same
    // rows, keys and blobs give equal lists whatever order the loads wrote them in.
    QStringList out;
    Reader r(path);
    for (const char* table : {"Data_Project", "Data_Line", "Data_Point", "Data_Sample", "Data_WorkSet"}) {
        for (const QVariantList& row : r.rows(QString("SELECT * FROM %1 ORDER BY ID").arg(table))) {
            QStringList fields;
            for (const QVariant& v : row)
                fields << (v.userType() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString());
            out << QString(table) + ": " + fields.join('|');
        }
    }
    return out;
}

// Sets the global thread pool's size while alive (0 keeps it).
class PoolSize
{
public:
    // The pool size is read before any change and restored by the destructor, whatever threads
    // was. threads of 0 or less leaves the global pool at its default, which data rows use to mean
    // all cores.
    explicit PoolSize(int threads)
        : m_before(QThreadPool::globalInstance()->maxThreadCount())
    {
        if (threads > 0)
            QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }
    ~PoolSize() { QThreadPool::globalInstance()->setMaxThreadCount(m_before); }

private:
    int m_before;
};

} // namespace

// Each private slot is one QtTest case, and each name_data slot feeds the matching case one row at
// a time. init runs before every row and cleanup after it, so each row gets a new temporary
// directory, a new controller and, through open(), a new library.
class TestDataModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // State, construction and settings slots.
    void defaults();
    void settingSlotsStoreWithoutProject();
    void gridSettingsEmitOnce();
    void showLineChanged_data();
    void showLineChanged();

    // Loading.
    void loadBuildsOrderedTree();
    void loadGatesEveryStationOnce();
    void loadRunsTreeAndGatingInOneTransactionEach();
    void loadedCurvesFollowTurnOff_data();
    void loadedCurvesFollowTurnOff();
    void morsaCorrectionOnlyOnEighteenWindows();
    void morsaFallsBackToPlainCurve_data();
    void morsaFallsBackToPlainCurve();
    void morsaBlendsEveryCurve_data();
    void morsaBlendsEveryCurve();
    void projectWithoutProjectRowLoads();
    void projectWithoutWorkSetTableLoads();
    void unplacedStationsAreToldAndKept_data();
    void unplacedStationsAreToldAndKept();
    void unplacedSamplesAreToldAndKept_data();
    void unplacedSamplesAreToldAndKept();
    void nullDatabaseChangesNothing();
    void loadReleasesSampleBlobs();
    void loadOverOpenProjectReplacesIt();
    void damagedProjectIsNeverWritten_data();
    void damagedProjectIsNeverWritten();
    void damagedOlderProjectShowsItsStations();
    void loadWithLockedFileKeepsCurvesPending_data();
    void loadWithLockedFileKeepsCurvesPending();
    void loadOfFileInUseKeepsNothing_data();
    void loadOfFileInUseKeepsNothing();
    void exceptionWhileGatingRollsBack_data();
    void exceptionWhileGatingRollsBack();
    void gatingMatchesSerialReference_data();
    void gatingMatchesSerialReference();
    void writeOrderLeavesTheSameProject();
    void loadReadsEachSampleOnceInBoundedBatches_data();
    void loadReadsEachSampleOnceInBoundedBatches();

    // Closing and the tree hooks.
    void closeProjectEmptiesTreeAndStopsOperations();
    void renameRow_data();
    void renameRow();
    void renameToStoredNumberWritesNothing();
    void refusedRenameShowsStoredName_data();
    void refusedRenameShowsStoredName();
    void checkingLineWritesEveryStation();
    void useCheckBoxWritesCurrentStation();

    // Saving an edited curve.
    void saveEditedCurve_data();
    void saveEditedCurve();
    void saveGoesToShownSchemeAndStation();
    void saveNeedsAShownStation();
    void saveThatFailsSaysSo_data();
    void saveThatFailsSaysSo();
    void saveOnShortResponseWritesWholeColumn();
    void saveLandsOnTheEditedGate_data();
    void saveLandsOnTheEditedGate();
    void saveTellsWhenTheFileIsLocked();
    void editsTellWhenTheFileIsLocked_data();
    void editsTellWhenTheFileIsLocked();
    void saveUnderWideKeys();
    void shortResponseKeepsEdits_data();
    void shortResponseKeepsEdits();
    void stationViewAlignsShortResponse_data();
    void stationViewAlignsShortResponse();

    // Editing operations.
    void renumber_data();
    void renumber();
    void renumberNeedsATarget();
    void renumberLeavesTimeLinesAlone();
    void restoreStation_data();
    void restoreStation();
    void resetLineSkipsUnusedStations();
    void fitLine_data();
    void fitLine();
    void fitNeverStoresNonFinite();
    void editsLeaveUnplaceableCurvesAlone_data();
    void editsLeaveUnplaceableCurvesAlone();

private:
    // Names a file inside this row's temporary directory; MORSA tests pass "p.MORSA" so the file
    // and the suffix agree.
    QString path(const QString& name = "p.QELVA") const { return m_dir->filePath(name); }
    // Opens path in a fresh controller; the project stays open until cleanup.
    void open(const QString& file, const QString& suffix = "QELVA");
    // Reloads the last file opened (m_file) in the same controller, with the suffix reset to the
    // given one.
    void reopen(const QString& suffix = "QELVA");
    // Closes the open project and opens file in the same controller.
    void reopenAs(const QString& file, const QString& suffix = "QELVA");
    // One line of gated stations with gates at 100, 200, 300, 4e6 and 5e6.
    void openGatedLine(int use2 = 1, int use3 = 1);

    // Replaced in every init; a QTemporaryDir removes its files when destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Created in init and deleted in cleanup, so no state carries from one row into the next.
    DataModel* m_model = nullptr;
    // The library the open project was loaded from. cleanup deletes it only after closeProject.
    LibHORM* m_lib = nullptr;
    // The file last opened, which reopen loads again.
    QString m_file;
    // Every message text the UserPrompt hook received since init; tests compare it whole to prove
    // that exactly one message, or none, appeared.
    QStringList m_messages;
};

// Installs the prompt hooks for the whole run. Messages are appended to m_messages instead of
// being shown, and every dialog returns 0 without user input.
void TestDataModel::initTestCase()
{
    registerSharedTypes();
    // The lambda captures this, which stays valid for the whole run since the test object outlives
    // every slot.
    UserPrompt::setMessageAnswerer([this](const QString& text) { m_messages << text; });
    UserPrompt::setDialogAnswerer([](QDialog*) { return 0; });
}

void TestDataModel::init()
{
    // A new directory for each row, so files written by one row never reach another.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Cleared for each row, so every test sees only its own messages.
    m_messages.clear();
    m_model = new DataModel(nullptr);
}

void TestDataModel::cleanup()
{
    // The project is closed before the library is deleted, because it was loaded from that
    // library.
    m_model->closeProject();
    delete m_lib;
    m_lib = nullptr;
    delete m_model;
    m_model = nullptr;
    // Puts back the plain dialog answerer. renumber installs one that captures its own locals by
    // reference, and those would dangle once that test returns.
    UserPrompt::setDialogAnswerer([](QDialog*) { return 0; });
}

void TestDataModel::open(const QString& file, const QString& suffix)
{
    // m_file is remembered for reopen; the library is owned by the test and deleted in cleanup or
    // reopen.
    m_file = file;
    m_lib = new LibHORM;
    QVERIFY(m_lib->open(file));
    // The suffix must be set before loadProject, because the load itself decides from it whether
    // MORSA handling applies.
    m_model->setFileSuffix(suffix);
    m_model->loadProject(m_lib);
    // Loading an accessible file must leave a project open.
    QVERIFY(m_model->isProjectOpen());
}

void TestDataModel::reopen(const QString& suffix)
{
    // Same order as in cleanup: close first, then delete the library.
    m_model->closeProject();
    delete m_lib;
    m_lib = nullptr;
    open(m_file, suffix);
}

void TestDataModel::reopenAs(const QString& file, const QString& suffix)
{
    // Same order as in cleanup: close first, then delete the library.
    m_model->closeProject();
    delete m_lib;
    m_lib = nullptr;
    open(file, suffix);
}

void TestDataModel::openGatedLine(int use2, int use3)
{
    // Against the default window of 150 to 4e6, gate 100 lies before it and 5e6 after it, so edits
    // in these tests reach only 200, 300 and 4e6.
    const QVector<double> times{100, 200, 300, 4000000, 5000000};
    QVERIFY(writeProject(path(), {line(1, {gatedStation(1, times, {1, 2, 3, 4, 5}, {11, 12, 13, 14, 15}),
                                         gatedStation(2, times, {1, 2, 3, 4, 5}, {21, 22, 23, 24, 25}, use2),
                                         gatedStation(3, times, {1, 2, 3, 4, 5}, {31, 32, 33, 34, 35}, use3)})}));
    open(path());
}

// --- State, construction and settings slots ---

void TestDataModel::defaults()
{
    // Checks every field against the constructor's state before any slot or load runs.
    const DataModel& m = *m_model;
    QCOMPARE(m.invParam.constraintCoefficient, 1.0);
    QCOMPARE(m.invParam.inversionCoefficient, 0.3);
    QCOMPARE(m.invParam.inversionDepth, 100.0);
    QCOMPARE(int(m.invParam.flag), 0);
    QVERIFY(m.invParam.topography.isEmpty());
    QCOMPARE(m.invParam.intField, 1);
    QCOMPARE(m.invParam.referenceResistivity, 100.0);
    QCOMPARE(m.invParam.timeWindowStart, 150.0);
    QCOMPARE(m.invParam.timeWindowEnd, 4000000.0);
    QCOMPARE(m.invParam.startStation, -1.0);
    QCOMPARE(m.invParam.endStation, -1.0);
    QCOMPARE(m.invParam.instrumentKind, 3);
    QCOMPARE(int(m.scheme), 0);
    QCOMPARE(int(m.gridPattern), 0);
    QCOMPARE(m.gridValue, 5.0);
    QCOMPARE(int(m.showLine), 0);
    QCOMPARE(m.transRelaxMethod, 1);
    QCOMPARE(m.currentLineRow, -1);
    QCOMPARE(m.currentStationRow, -1);
    QCOMPARE(m.currentSampleRow, -1);
    QCOMPARE(m.renameLineRow, -1);
    QVERIFY(m.renameMultiply);
    QCOMPARE(m.renameValue, 10.0);
    QVERIFY(m.sortStationsByName);
    QVERIFY(!m.normaliseByCurrent);
    QVERIFY(m.renameDialog);
    // A fresh controller has no project, no rows, and a single column whose header text is checked
    // below.
    QVERIFY(!m.isProjectOpen());
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(m.columnCount(), 1);
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString("工程"));
}

void TestDataModel::settingSlotsStoreWithoutProject()
{
    // Start 33, end 44, one topography point and instrument kind 1 are stored as given, though no
    // project is open.
    InvParam p;
    p.timeWindowStart = 33.0;
    p.timeWindowEnd = 44.0;
    p.topography = {TopoData{1.0, 2.0}};
    p.instrumentKind = 1;
    m_model->on_signal_curInvsionParamChanged(p);
    QCOMPARE(m_model->invParam.timeWindowStart, 33.0);
    QCOMPARE(m_model->invParam.timeWindowEnd, 44.0);
    QCOMPARE(m_model->invParam.topography.size(), 1);
    QCOMPARE(m_model->invParam.instrumentKind, 1);

    // SAMPLE_LOG20 is stored in scheme as 2, and the relaxation method as given.
    m_model->on_signal_SampleModeChanged(SAMPLE_LOG20);
    QCOMPARE(int(m_model->scheme), 2);
    m_model->on_signal_TransRelaxInversionMethodChanged(2);
    QCOMPARE(m_model->transRelaxMethod, 2);

    // The edit slot re-emits both flags once, unchanged, and stores them in pointMove and
    // lineMove.
    QSignalSpy edit(m_model, SIGNAL(signal_EditStateChanged(bool,bool)));
    m_model->on_signalEditCheckBoxStateChanged(true, false);
    QCOMPARE(edit.count(), 1);
    QCOMPARE(edit.at(0).at(0).toBool(), true);
    QCOMPARE(edit.at(0).at(1).toBool(), false);
    QVERIFY(m_model->pointMove);
    QVERIFY(!m_model->lineMove);
}

void TestDataModel::gridSettingsEmitOnce()
{
    // Pattern and value arrive in a single emission; GRID_PROGRESSIVE is stored as pattern 1, and
    // 1.2 is kept exactly.
    QSignalSpy spy(m_model, SIGNAL(signal_GridSettingsChanged(GridPattern,double)));
    m_model->on_signal_currentGridSettingsChanged(GRID_PROGRESSIVE, 1.2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<GridPattern>(), GRID_PROGRESSIVE);
    QCOMPARE(spy.at(0).at(1).toDouble(), 1.2);
    QCOMPARE(int(m_model->gridPattern), 1);
    QCOMPARE(m_model->gridValue, 1.2);
}

void TestDataModel::showLineChanged_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVector<double> >("expected");
    QTest::addColumn<bool>("projectOpen");
    // Mode 0 shows stationRaw, 1 previousResponse and 2 nextResponse; mode 3 has no curve, and
    // without a project nothing is emitted for any mode.
    QTest::newRow("raw") << 0 << QVector<double>{1, 1} << true;
    QTest::newRow("previous") << 1 << QVector<double>{2, 2} << true;
    QTest::newRow("next") << 2 << QVector<double>{3, 3} << true;
    QTest::newRow("other value") << 3 << QVector<double>() << true;
    QTest::newRow("no project") << 0 << QVector<double>() << false;
}

void TestDataModel::showLineChanged()
{
    QFETCH(int, mode);
    QFETCH(QVector<double>, expected);
    QFETCH(bool, projectOpen);
    if (projectOpen) {
        // A project with no lines at all is enough for the slot to emit.
        QVERIFY(writeProject(path(), {}));
        open(path());
    }
    // The public curve fields are set directly, so each mode's vector is recognisable (all 1, all
    // 2, all 3) against times 10 and 20.
    m_model->stationRaw = {1, 1};
    m_model->previousResponse = {2, 2};
    m_model->nextResponse = {3, 3};
    m_model->stationTimes = {10, 20};
    QSignalSpy spy(m_model, SIGNAL(signal_DataModelShowLineChanged(QVector<double>,QVector<double>)));
    m_model->on_signalShowLineChanged(static_cast<QSHOWLINE>(mode));
    // The mode is stored even when nothing is emitted, including with no project open.
    QCOMPARE(int(m_model->showLine), mode);
    if (expected.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QVector<double> >(), expected);
    QCOMPARE(spy.at(0).at(1).value<QVector<double> >(), (QVector<double>{10, 20}));
}

// --- Loading ---

void TestDataModel::loadBuildsOrderedTree()
{
    const QVector<double> rec = decay(400);
    const SampleDef s = sample(rec, quietRecord());
    const double instant = 1.6e12;
    QVERIFY(writeProject(path(), {line(3, {rawStation(30, {s}), rawStation(10, {s}, 0), rawStation(20, {s})}),
                                  line(1, {rawStation(105, {s})}, 0, 0),
                                  line(2, {rawStation(instant, {s})}, 1)}));
    // modelChange fires exactly once per load.
    QSignalSpy changed(m_model, SIGNAL(modelChange()));
    open(path());
    QCOMPARE(changed.count(), 1);

    QCOMPARE(m_model->rowCount(), 3);
    // Lines are sorted by NAME, though they were written in the order 3, 1, 2.
    QCOMPARE(m_model->index(0, 0).data().toDouble(), 1.0);
    QCOMPARE(m_model->index(1, 0).data().toDouble(), 2.0);
    QCOMPARE(m_model->index(2, 0).data().toDouble(), 3.0);
    QCOMPARE(m_model->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(m_model->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    const QModelIndex line1 = m_model->index(0, 0);
    // Plain station numbers show with one decimal, so 105 appears as "105.0".
    QCOMPARE(m_model->index(0, 0, line1).data().toString(), QString("105.0"));

    const QModelIndex line3 = m_model->index(2, 0);
    QCOMPARE(m_model->rowCount(line3), 3);
    QCOMPARE(m_model->index(0, 0, line3).data().toString(), QString("10.0"));
    QCOMPARE(m_model->index(1, 0, line3).data().toString(), QString("20.0"));
    QCOMPARE(m_model->index(2, 0, line3).data().toString(), QString("30.0"));
    // Station 10, written unused, shows unchecked, while the stations around it are checked.
    QCOMPARE(m_model->index(0, 0, line3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(m_model->index(1, 0, line3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // A time line labels its stations with the local instant.
    const QString label = m_model->index(0, 0, m_model->index(1, 0)).data().toString();
    // The label is parsed as local time and compared after toUTC, so the check holds whatever the
    // time zone of the machine running it.
    const QDateTime parsed = QDateTime::fromString(label, "yyyy.MM.dd hh:mm:ss.zzz");
    QVERIFY2(parsed.isValid(), qPrintable(label));
    QCOMPARE(parsed.toUTC().toString("yyyy.MM.dd hh:mm:ss.zzz"), QString("2020.09.13 12:26:40.000"));
}

void TestDataModel::loadGatesEveryStationOnce()
{
    const QVector<double> rec = decay(2000);
    // Station 1 has two samples of different scales, and 2 has one; 3 has only an unused sample, 4
    // is TYPE 1, and 5 has none.
    QVERIFY(writeProject(path(), {line(1, {rawStation(1, {sample(rec, quietRecord()), sample(decay(2000, 2e5), quietRecord())}),
                                         rawStation(2, {sample(rec, quietRecord())}),
                                         rawStation(3, {sample(rec, quietRecord(), 1e6, 0)}),
                                         rawStation(4, {sample(rec, quietRecord())}, 1, 1),
                                         rawStation(5, {})})}));
    open(path());

    Reader r(path());
    for (double name : {1.0, 2.0}) {
        const int id = r.stationId(name);
        // Gated stations are marked 1. Each scheme's response equals its raw copy, has the length
        // of its gate times, and is finite throughout.
        QCOMPARE(r.scalar(QString("SELECT IsSampled FROM Data_Point WHERE ID = %1").arg(id)).toInt(), 1);
        for (int k = 0; k < 3; ++k) {
            const QByteArray response = r.blob(id, kResponseColumns[k]);
            QVERIFY(!response.isEmpty());
            QCOMPARE(r.blob(id, kRawColumns[k]), response);
            const QVector<double> values = CurveBlob::fromBlob(response);
            QCOMPARE(values.size(), r.curve(id, kTimeColumns[k]).size());
            QVERIFY(allFinite(values));
        }
    }
    // Samples all unused, a TYPE 1 station, a station without samples.
    for (double name : {3.0, 4.0, 5.0}) {
        const int id = r.stationId(name);
        // Skipped stations are marked -1, and all nine of their curve columns stay empty.
        QCOMPARE(r.scalar(QString("SELECT IsSampled FROM Data_Point WHERE ID = %1").arg(id)).toInt(), -1);
        for (const QStringList& cols : {kResponseColumns, kRawColumns, kTimeColumns}) {
            for (const QString& c : cols)
                QVERIFY(r.blob(id, c).isEmpty());
        }
    }

    // A second load finds nothing to gate and reads no sample array.
    m_model->closeProject();
    delete m_lib;
    // The library is opened by hand rather than through open(), so the statement trace is in place
    // before loadProject runs.
    m_lib = new LibHORM;
    QVERIFY(m_lib->open(path()));
    QStringList statements;
    m_lib->setStatementTrace(&statements);
    QSignalSpy changed(m_model, SIGNAL(modelChange()));
    m_model->loadProject(m_lib);
    m_lib->setStatementTrace(nullptr);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 5);
    // A non-empty trace makes sure the checks below did see the load's statements.
    QVERIFY(!statements.isEmpty());
    // The second load updates no station row and reads no sample array, neither for gated stations
    // nor for skipped ones.
    for (const QString& s : statements) {
        QVERIFY2(!s.startsWith("UPDATE Data_Point"), qPrintable(s));
        QVERIFY2(!s.startsWith("SELECT DATA_RECV"), qPrintable(s));
    }
}

void TestDataModel::loadRunsTreeAndGatingInOneTransactionEach()
{
    const QVector<double> rec = decay(1000);
    // Three raw stations over two lines, all gated in a single load.
    QVERIFY(writeProject(path(), {line(2, {rawStation(1, {sample(rec, quietRecord())}), rawStation(2, {sample(rec, quietRecord())})}),
                                  line(1, {rawStation(1, {sample(rec, quietRecord())})})}));
    m_file = path();
    m_lib = new LibHORM;
    QVERIFY(m_lib->open(path()));
    QStringList trace;
    m_lib->setStatementTrace(&trace);
    m_model->setFileSuffix("QELVA");
    m_model->loadProject(m_lib);
    m_lib->setStatementTrace(nullptr);

    // Exactly two transactions, neither rolled back: the first builds the tree and the second
    // stores the gated curves.
    QCOMPARE(trace.count("BEGIN"), 2);
    QCOMPARE(trace.count("COMMIT"), 2);
    QVERIFY(!trace.contains("ROLLBACK"));
    const int begin1 = trace.indexOf("BEGIN");
    const int commit1 = trace.indexOf("COMMIT");
    // Searching from the first COMMIT finds the second BEGIN, and the chain of comparisons proves
    // the two transactions do not overlap.
    const int begin2 = trace.indexOf("BEGIN", commit1);
    const int commit2 = trace.indexOf("COMMIT", begin2);
    QVERIFY(begin1 < commit1 && commit1 < begin2 && begin2 < commit2);
    // The tree pass reads the stations inside the first transaction (their
    // keys are checked before, as the tables are registered).
    for (int i = 0; i < trace.size(); ++i) {
        const QString& s = trace.at(i);
        // Statements containing typeof(ID) are the key checks made at table registration, before
        // the first BEGIN, so they are left out of this check.
        if (s.contains("FROM Data_Point") && !s.contains("typeof(ID)"))
            QVERIFY2(i > begin1 && i < commit1, qPrintable(s));
    }
    // Every gated curve is written inside the second one, nothing after it.
    int updates = 0;
    for (int i = 0; i < trace.size(); ++i) {
        const QString& s = trace.at(i);
        if (s.startsWith("UPDATE Data_Point")) {
            QVERIFY2(i > begin2 && i < commit2, qPrintable(s));
            QVERIFY(s.contains("IsSampled = 1"));
            ++updates;
        }
        if (s.startsWith("SELECT DATA_RECV"))
            QVERIFY2(i > begin2 && i < commit2, qPrintable(s));
    }
    // One UPDATE per gated station, three in all, each of them setting IsSampled = 1.
    QCOMPARE(updates, 3);
    // The second COMMIT is the last statement of the load, so nothing is written after it.
    QCOMPARE(commit2, trace.size() - 1);
}

void TestDataModel::loadedCurvesFollowTurnOff_data()
{
    QTest::addColumn<QList<double> >("rates");   // 0 marks a turn-off record that never settles
    QTest::addColumn<double>("expectedOff");
    // Zeros settle two samples in: 2e6 / rate microseconds.
    QTest::newRow("settled within (1.1, 30) -> 64.5") << QList<double>{1e6} << 64.5;
    // A busy record counts as 0 in the mean. {0, 50000} gives (0 + 40) / 2 = 20 microseconds,
    // inside (1.1, 30), so 64.5. {0, 50000, 40000} gives (0 + 40 + 50) / 3 = 30, which is not
    // below 30 and stays. {20000} gives 100.
    QTest::newRow("mean 20 -> 64.5") << QList<double>{0, 50000} << 64.5;
    QTest::newRow("mean 30 stays") << QList<double>{0, 50000, 40000} << 30.0;
    QTest::newRow("mean 0 unshifted") << QList<double>{0} << 0.0;
    QTest::newRow("mean 100") << QList<double>{20000} << 100.0;
}

void TestDataModel::loadedCurvesFollowTurnOff()
{
    QFETCH(QList<double>, rates);
    QFETCH(double, expectedOff);
    QList<SampleDef> samples;
    QList<QVector<double> > recvs;
    for (int i = 0; i < rates.size(); ++i) {
        // Each sample is a 3000-point decay with its own scale 1e5 × (i + 1), so the records
        // differ.
        const QVector<double> rec = decay(3000, 1e5 * (i + 1));
        recvs << rec;
        // Rate 0 selects the busy record, which never settles.
        samples << (rates[i] == 0 ? sample(rec, busyRecord()) : sample(rec, quietRecord(), rates[i]));
    }
    QVERIFY(writeProject(path(), {line(1, {rawStation(1, samples)})}));
    open(path());

    // The expected curves use the turn-off mean after the 64.5 rule; the six stored blobs must
    // match them within the given tolerances.
    const Gated g = expectedCurves(recvs, expectedOff, false);
    Reader r(path());
    const int id = r.stationId(1);
    HW_COMPARE_VECTORS(r.curve(id, "DATA_TIMERECV_QV18"), g.t18, 1e-12, 1e-12);
    HW_COMPARE_VECTORS(r.curve(id, "DATA_RECV_QV18"), g.v18, 1e-12, 1e-300);
    HW_COMPARE_VECTORS(r.curve(id, "DATA_TIMERECV_LOG10"), g.t10, 1e-12, 1e-12);
    HW_COMPARE_VECTORS(r.curve(id, "DATA_RECV_LOG10"), g.v10, 1e-12, 1e-300);
    HW_COMPARE_VECTORS(r.curve(id, "DATA_TIMERECV_LOG20"), g.t20, 1e-12, 1e-12);
    HW_COMPARE_VECTORS(r.curve(id, "DATA_RECV_LOG20"), g.v20, 1e-12, 1e-300);
    if (expectedOff != 0.0) {
        // The shift itself is visible: the unshifted curve gates differently.
        const Gated unshifted = expectedCurves(recvs, 0.0, false);
        QVERIFY(r.curve(id, "DATA_RECV_QV18") != unshifted.v18);
    }
}

void TestDataModel::morsaCorrectionOnlyOnEighteenWindows()
{
    // A decay with a late rise, so the tail rule has something to do.
    QVector<double> rec = decay(40000, 1e6, 1.2);
    // From index 30000 each value is scaled by 1 + (i − 30000) × 1e-4, reaching about 2.0 at index
    // 39999, so the tail of the gated curve rises.
    for (int i = 30000; i < rec.size(); ++i)
        rec[i] *= 1.0 + (i - 30000) * 1e-4;
    QVERIFY(writeProject(path("p.MORSA"), {line(1, {rawStation(1, {sample(rec, quietRecord())})})}));
    // The MORSA suffix brings the time shift and the 18-window correction.
    open(path("p.MORSA"), "MORSA");

    // The turn-off time is 64.5 and the shift is on. Only t18, v10 and v20 are compared directly,
    // because the correction changes only the 18-window values.
    const Gated plain = expectedCurves({rec}, 64.5, true);
    Reader r(path("p.MORSA"));
    const int id = r.stationId(1);
    HW_COMPARE_VECTORS(r.curve(id, "DATA_TIMERECV_QV18"), plain.t18, 1e-12, 1e-12);
    HW_COMPARE_VECTORS(r.curve(id, "DATA_RECV_LOG10"), plain.v10, 1e-12, 1e-300);
    HW_COMPARE_VECTORS(r.curve(id, "DATA_RECV_LOG20"), plain.v20, 1e-12, 1e-300);
    // After the shift, the first 18-window time is still at least 10.
    QVERIFY(!plain.t18.isEmpty() && plain.t18.first() >= 10.0);

    // The 18-window response is the 0.85/0.15 blend with the tail rule.
    const int n = plain.v18.size();
    // At least 11 gates are needed, since the tail rule walks the last eleven.
    QVERIFY(n >= 11);
    QVector<double> fitTimes = plain.t18, fit = plain.v18;
    // The fit runs in place, then every gate is blended 0.85 fit + 0.15 original.
    Data_Mathematical_Calc::bsplineFit(fitTimes, fit);
    for (int i = 0; i < n; ++i)
        fit[i] = 0.85 * fit[i] + 0.15 * plain.v18[i];
    QVector<double> expected = fit;
    bool rises = false;
    // Wherever the fit rises between two of the last eleven gates, the next expected value falls
    // by the same log ratio. The pow/log10 form equals expected[i] × fit[i] / fit[i + 1]: an
    // expected 4 followed by a rise of the fit from 4 to 5 gives 3.2.
    for (int i = n - 11; i <= n - 2; ++i) {
        if (fit[i + 1] > fit[i]) {
            rises = true;
            expected[i + 1] = std::pow(10.0, std::log10(expected[i]) - (std::log10(fit[i + 1]) - std::log10(fit[i])));
        }
    }
    // Guards that the tail really rose, since otherwise the rule would go untested.
    QVERIFY(rises);
    const QVector<double> stored = r.curve(id, "DATA_RECV_QV18");
    HW_COMPARE_VECTORS(stored, expected, 1e-9, 1e-300);
    // The raw column holds the corrected 18-window curve too, byte for byte.
    QCOMPARE(r.blob(id, "DATA_RECV_QV18RAW"), r.blob(id, "DATA_RECV_QV18"));
}

void TestDataModel::morsaFallsBackToPlainCurve_data()
{
    QTest::addColumn<QVector<double> >("recv");
    QTest::addColumn<bool>("hasNaN");
    // 34 samples end at 340 us; after both shifts eight 18-window gates remain.
    QTest::newRow("too few gates") << decay(34) << false;
    // A record of zeros gates to zeros, which the fallback stores as they are.
    QTest::newRow("all zero") << QVector<double>(3000, 0.0) << false;
    QVector<double> withNaN = decay(3000);
    for (int i = 1000; i < 1100; ++i)
        withNaN[i] = kNaN;
    // NaN samples: only finiteness and lengths are checked for this row.
    QTest::newRow("NaN samples") << withNaN << true;
}

void TestDataModel::morsaFallsBackToPlainCurve()
{
    QFETCH(QVector<double>, recv);
    QFETCH(bool, hasNaN);
    QVERIFY(writeProject(path("p.MORSA"), {line(1, {rawStation(1, {sample(recv, quietRecord())})})}));
    open(path("p.MORSA"), "MORSA");

    Reader r(path("p.MORSA"));
    const int id = r.stationId(1);
    // There is one station in the file, so the unfiltered query reads its mark.
    QCOMPARE(r.scalar("SELECT IsSampled FROM Data_Point").toInt(), 1);
    for (int k = 0; k < 3; ++k) {
        // Every scheme's response and raw copy stay finite and match their gate times in length,
        // whichever path the correction took.
        const QVector<double> v = r.curve(id, kResponseColumns[k]);
        QVERIFY2(allFinite(v), qPrintable(kResponseColumns[k]));
        QVERIFY(allFinite(r.curve(id, kRawColumns[k])));
        QCOMPARE(v.size(), r.curve(id, kTimeColumns[k]).size());
    }
    if (!hasNaN) {
        const Gated plain = expectedCurves({recv}, 64.5, true);
        // This first confirms the case is one the correction leaves alone (fewer than 11 gates, or
        // all zeros); the stored 18-window curve must then equal the plain shifted one.
        QVERIFY(plain.v18.size() < 11 || plain.v18 == QVector<double>(plain.v18.size(), 0.0));
        HW_COMPARE_VECTORS(r.curve(id, "DATA_RECV_QV18"), plain.v18, 1e-12, 1e-300);
    }
}

void TestDataModel::morsaBlendsEveryCurve_data()
{
    QTest::addColumn<QVector<double> >("values");
    QTest::addColumn<bool>("fits");                  // enough gates for the B-spline
    QTest::addColumn<QVector<double> >("expected");  // when it does not fit
    // Eight gates are too few for the fit: the blend keeps them, and the
    // tail rule runs from the first gate.
    QTest::newRow("eight gates rising twice") << QVector<double>{100, 50, 25, 40, 10, 5, 6, 2} << false
                                              << QVector<double>{100, 50, 25, 15.625, 10, 5, 25.0 / 6.0, 2};
    // A negative gate before the rise blocks correcting 40, because the rule needs positive
    // values; the rise to 6 is still corrected.
    QTest::newRow("a negative gate before a rise") << QVector<double>{100, 50, -1, 40, 10, 5, 6, 2} << false
                                                   << QVector<double>{100, 50, -1, 40, 10, 5, 25.0 / 6.0, 2};
    // A rise right after the first gate, and one after the gate just
    // corrected, which goes on from the corrected value.
    QTest::newRow("eight gates rising from the first, twice in a row")
        << QVector<double>{100, 200, 400, 50, 40, 10, 5, 2} << false
        << QVector<double>{100, 50, 25, 50, 40, 10, 5, 2};
    // Eleven gates: the last eleven are the whole curve.
    QTest::newRow("eleven gates rising from the first")
        << QVector<double>{100, 200, 50, 40, 30, 35, 20, 10, 8, 6, 5} << false
        << QVector<double>{100, 50, 50, 40, 30, 900.0 / 35.0, 20, 10, 8, 6, 5};
    // In the two rows above, 200 after 100 becomes 100 × 100 / 200 = 50, and 400 then becomes 50 ×
    // 200 / 400 = 25, carrying on from the corrected 50. With eleven gates, 35 after 30 becomes 30
    // × 30 / 35 = 900 / 35. Twenty gates are enough for the fit, so the expectation for these rows
    // is computed in the test.
    QVector<double> withZero = decay(20, 1e3);
    // The zero sits at gate 4, before the tail of the last eleven (gates 9 to 19), so it tests the
    // fit and the blend with a zero value.
    withZero[4] = 0.0;
    QTest::newRow("twenty gates, one of them zero") << withZero << true << QVector<double>();
    QVector<double> withNegativeTail = decay(20, 1e3);
    // The negative value at gate 17 lies inside the tail, where the rule must leave any step whose
    // values are not positive.
    withNegativeTail[17] = -10.0;
    QTest::newRow("twenty gates, a negative one in the tail") << withNegativeTail << true << QVector<double>();
}

void TestDataModel::morsaBlendsEveryCurve()
{
    QFETCH(QVector<double>, values);
    QFETCH(bool, fits);
    QFETCH(QVector<double>, expected);
    QVector<double> times;
    // Times are 20 × 1.5^i: 20, 30, 45, 67.5 and so on.
    for (int i = 0; i < values.size(); ++i)
        times << 20.0 * std::pow(1.5, i);

    if (fits) {
        // The blend everywhere; the tail rule only where its logarithms exist.
        QVector<double> fitTimes = times, fit = values;
        Data_Mathematical_Calc::bsplineFit(fitTimes, fit);
        // The fit must change the curve, or the blend and the rule would have nothing to show.
        QVERIFY(fit != values);
        const int n = values.size();
        for (int i = 0; i < n; ++i)
            fit[i] = 0.85 * fit[i] + 0.15 * values[i];
        expected = fit;
        for (int i = n - 11; i <= n - 2; ++i) {
            if (fit[i + 1] > fit[i] && fit[i] > 0.0 && expected[i] > 0.0)
                expected[i + 1] = expected[i] * fit[i] / fit[i + 1];
        }
    }
    QVector<double> corrected = values;
    // Called directly, with no project open; the values are corrected in place.
    m_model->applyMorsaCorrection(times, corrected);
    HW_COMPARE_VECTORS(corrected, expected, 1e-12, 1e-300);
}

void TestDataModel::projectWithoutProjectRowLoads()
{
    // The final false leaves out the project row.
    QVERIFY(writeProject(path(), {line(1, {rawStation(1, {sample(decay(500), quietRecord())})})}, false));
    QSignalSpy changed(m_model, SIGNAL(modelChange()));
    open(path());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 1);
    Reader r(path());
    // Loading adds exactly one project row.
    QCOMPARE(r.scalar("SELECT COUNT(*) FROM Data_Project").toInt(), 1);
    QCOMPARE(r.scalar("SELECT IsSampled FROM Data_Point").toInt(), 1);
}

// Older projects lack the work set table, which nothing here reads: such a
// project is no damaged one, and is written as any other.
void TestDataModel::projectWithoutWorkSetTableLoads()
{
    QVERIFY(writeProject(path(), {line(1, {rawStation(1, {sample(decay(500), quietRecord())})})}));
    {
        Reader w(path());
        // The table is dropped through a separate connection before loading.
        QVERIFY(w.exec("DROP TABLE Data_WorkSet"));
    }
    open(path());
    // A missing table is not treated as damage, and nothing is reported to the user.
    QVERIFY(!m_lib->isDamaged());
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 1);
    Reader r(path());
    QCOMPARE(r.scalar("SELECT IsSampled FROM Data_Point").toInt(), 1);
    // The load recreated the table empty, with ID as its first column.
    QCOMPARE(r.scalar("SELECT COUNT(*) FROM Data_WorkSet").toInt(), 0);
    QCOMPARE(r.column("SELECT name FROM pragma_table_info('Data_WorkSet')").value(0).toString(), QString("ID"));
}

void TestDataModel::unplacedStationsAreToldAndKept_data()
{
    QTest::addColumn<QString>("change");   // on station 20 of line 1, or the lines
    QTest::addColumn<QString>("told");

    // The expected text leaves %1 open for the station's key, which is filled in once the test
    // knows it. arg("%1", v) keeps %1 in place and puts v at %2. Keys appear as the message prints
    // them: 1e13 as 10000000000000.
    const QString one = QStringLiteral("1 个测点（含 1 条采样数据）不属于任何测线（第一个：ID %1 的测点 20，Data_LineID 值 %2）");
    QTest::newRow("line key text") << "Data_LineID = 'one'" << one.arg("%1", "'one'");
    QTest::newRow("line key NULL") << "Data_LineID = NULL" << one.arg("%1", "NULL");
    QTest::newRow("line key 1.5") << "Data_LineID = 1.5" << one.arg("%1", "1.5");
    QTest::newRow("line key -1") << "Data_LineID = -1" << one.arg("%1", "-1");
    QTest::newRow("line key 1e13") << "Data_LineID = 1e13" << one.arg("%1", "10000000000000");
    QTest::newRow("line key a blob") << "Data_LineID = x'01'" << one.arg("%1", "X'01'");
    // The stations of line 2 point to the ID it had.
    QTest::newRow("line ID changed") << "lines"
                                     << QStringLiteral("2 个测点（含 2 条采样数据）不属于任何测线（第一个：ID %1 的测点 "
                                                       "40，Data_LineID 值 2）");
}

// Stations whose line key names no line are counted and the first named
// when the project opens; the other stations show and are processed, and
// nothing of the left-out rows is written.
void TestDataModel::unplacedStationsAreToldAndKept()
{
    QFETCH(QString, change);
    QFETCH(QString, told);
    QVERIFY(writeProject(path(), {line(1, {rawStation(10, {sample(decay(500), quietRecord())}),
                                           rawStation(20, {sample(decay(500), quietRecord())}),
                                           rawStation(30, {sample(decay(500), quietRecord())})}),
                                  line(2, {rawStation(40, {sample(decay(500), quietRecord())}),
                                           rawStation(50, {sample(decay(500), quietRecord())})})}));
    // In the "lines" case a line's key changes rather than a station's; left selects the rows that
    // lose their line either way.
    const bool lines = change == "lines";
    const QString left = lines ? "NAME IN (40, 50)" : "NAME = 20";
    QString rows;
    qint64 first = 0;
    {
        Reader w(path());
        QVERIFY(lines ? w.exec("UPDATE Data_Line SET ID = 7 WHERE ID = 2")
                      : w.exec("UPDATE Data_Point SET " + change + " WHERE NAME = 20"));
        // The lowest key among the left-out stations, which the message must name.
        first = w.scalar("SELECT MIN(ID) FROM Data_Point WHERE " + left).toLongLong();
        // A quoted dump of the left-out stations and their samples (name, line key, mark,
        // 18-window response, sample key and raw array) to prove later that loading wrote none of
        // it.
        rows = w.column("SELECT group_concat(quote(p.NAME) || quote(p.Data_LineID) || quote(p.IsSampled) || "
                        "quote(p.DATA_RECV_QV18) || quote(s.ID) || quote(s.DATA_RECV), ';') FROM Data_Point p "
                        "JOIN Data_Sample s ON s.Data_PointID = p.ID WHERE p." + left).value(0).toString();
        QVERIFY(!rows.isEmpty());
    }
    open(path());
    QCOMPARE(m_messages.size(), 1);
    // The one message names the station, its key and value, the file's path, and the fixed phrase
    // checked here.
    QVERIFY2(m_messages.first().contains(told.arg(first)) && m_messages.first().contains(path())
                 && m_messages.first().contains("未作任何改动"),
             qPrintable(m_messages.first()));

    // The project stays usable: every other station shows and is gated.
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), lines ? 3 : 2);
    QCOMPARE(m_model->rowCount(m_model->index(1, 0)), lines ? 0 : 2);
    Reader r(path());
    // Gated stations: 3 when 40 and 50 are left out, and 4 when only 20 is.
    QCOMPARE(r.scalar("SELECT COUNT(*) FROM Data_Point WHERE IsSampled = 1").toInt(), lines ? 3 : 4);
    QCOMPARE(r.column("SELECT group_concat(quote(p.NAME) || quote(p.Data_LineID) || quote(p.IsSampled) || "
                      "quote(p.DATA_RECV_QV18) || quote(s.ID) || quote(s.DATA_RECV), ';') FROM Data_Point p "
                      "JOIN Data_Sample s ON s.Data_PointID = p.ID WHERE p." + left).value(0).toString(),
             rows);

    // A project whose every station has its line says nothing.
    m_messages.clear();
    // Nothing was repaired, so the reopen tells once again.
    reopen();
    QCOMPARE(m_messages.size(), 1);
    {
        Reader w(path());
        // The keys are repaired through another connection; afterwards the open says nothing.
        QVERIFY(lines ? w.exec("UPDATE Data_Line SET ID = 2 WHERE ID = 7")
                      : w.exec("UPDATE Data_Point SET Data_LineID = 1 WHERE " + left));
    }
    m_messages.clear();
    reopen();
    QCOMPARE(m_messages, QStringList());
}

void TestDataModel::unplacedSamplesAreToldAndKept_data()
{
    QTest::addColumn<QString>("key");    // the Data_PointID given to station 20's sample
    QTest::addColumn<QString>("shown");
    // The key is pasted into the SQL unquoted, so 'twenty' stays text, NULL a null, and 9e999 a
    // number SQLite stores as infinity, printed as Inf.
    QTest::newRow("text") << "'twenty'" << "'twenty'";
    QTest::newRow("NULL") << "NULL" << "NULL";
    QTest::newRow("1.5") << "1.5" << "1.5";
    QTest::newRow("-1") << "-1" << "-1";
    QTest::newRow("0") << "0" << "0";
    QTest::newRow("999") << "999" << "999";
    // The message prints 1e308 as 1.0e+308.
    QTest::newRow("1e308") << "1e308" << "1.0e+308";
    QTest::newRow("inf") << "9e999" << "Inf";
}

// Samples whose station key names no station are counted and the first
// named when the project opens, as stations without their line are; the
// station they left is gated from what it still has, and the samples stay
// in the file as they were.
void TestDataModel::unplacedSamplesAreToldAndKept()
{
    QFETCH(QString, key);
    QFETCH(QString, shown);
    QVERIFY(writeProject(path(), {line(1, {rawStation(10, {sample(decay(500), quietRecord())}),
                                           rawStation(20, {sample(decay(500), quietRecord()),
                                                           sample(decay(500), quietRecord())}),
                                           rawStation(30, {sample(decay(500), quietRecord())})})}));
    qint64 first = 0;
    QString rows;
    {
        Reader w(path());
        // The later of station 20's two samples is moved, so station 20 keeps one sample and is
        // still gated.
        first = w.scalar("SELECT MAX(s.ID) FROM Data_Sample s JOIN Data_Point p ON s.Data_PointID = p.ID "
                         "WHERE p.NAME = 20").toLongLong();
        QVERIFY(w.exec(QString("UPDATE Data_Sample SET Data_PointID = %1 WHERE ID = %2").arg(key).arg(first)));
        // The quoted key and raw blob of the moved sample, compared after loading to show it stays
        // exactly as it was.
        rows = w.column(QString("SELECT quote(Data_PointID) || quote(DATA_RECV) FROM Data_Sample WHERE ID = %1")
                            .arg(first)).value(0).toString();
    }
    open(path());
    const QString told = QStringLiteral("1 条采样数据不属于任何测点（第一条：ID %1 的采样，Data_PointID 值 %2）")
                             .arg(first).arg(shown);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(told) && m_messages.first().contains(path())
                 && m_messages.first().contains("未作任何改动"),
             qPrintable(m_messages.first()));
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 3);
    Reader r(path());
    // All three stations are gated, station 20 from the sample it still has.
    QCOMPARE(r.scalar("SELECT COUNT(*) FROM Data_Point WHERE IsSampled = 1").toInt(), 3);
    QCOMPARE(r.column(QString("SELECT quote(Data_PointID) || quote(DATA_RECV) FROM Data_Sample WHERE ID = %1")
                          .arg(first)).value(0).toString(),
             rows);

    // Given back to its station, the sample is no longer told.
    {
        Reader w(path());
        // Once the sample belongs to station 20 again, the open no longer tells.
        QVERIFY(w.exec(QString("UPDATE Data_Sample SET Data_PointID = (SELECT ID FROM Data_Point WHERE NAME = 20) "
                               "WHERE ID = %1").arg(first)));
    }
    m_messages.clear();
    reopen();
    QCOMPARE(m_messages, QStringList());
}

void TestDataModel::nullDatabaseChangesNothing()
{
    QSignalSpy changed(m_model, SIGNAL(modelChange()));
    // A null library and one that was never opened are both ignored: no signal, no project and no
    // rows.
    m_model->loadProject(nullptr);
    LibHORM closed;
    m_model->loadProject(&closed);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_model->isProjectOpen());
    QCOMPARE(m_model->rowCount(), 0);
}

void TestDataModel::loadReleasesSampleBlobs()
{
    // Three samples in all, each a 1000-point decay.
    QVERIFY(writeProject(path(), {line(1, {rawStation(1, {sample(decay(1000), quietRecord()), sample(decay(1000), quietRecord())}),
                                         rawStation(2, {sample(decay(1000), quietRecord())})})}));
    open(path());
    // lineAt and stationAt return the loaded entities. After the load, every sample's arrays are
    // empty and its lazy columns released.
    Data_Line* l = m_model->lineAt(0);
    QVERIFY(l);
    int checked = 0;
    for (int s = 0; s < 2; ++s) {
        Data_Point* p = m_model->stationAt(l, s);
        QVERIFY(p);
        QCOMPARE(p->IsSampled(), 1);
        HORM_Collection<Data_Sample>* samples = p->REF_Data_Sample();
        for (int i = 0; i < samples->size(); ++i) {
            Data_Sample* sm = samples->at(i).value();
            QVERIFY(sm->DATA_RECV().isEmpty());
            QVERIFY(sm->DATA_SEND().isEmpty());
            QVERIFY(sm->DATA_SOFF().isEmpty());
            QVERIFY(!sm->lazyColumnsLive());
            ++checked;
        }
    }
    QCOMPARE(checked, 3);
    // Releasing touched no stored array.
    Reader r(path());
    // The file keeps every array: 1000 doubles at 8 bytes each make 8000 bytes per sample.
    QCOMPARE(r.column("SELECT length(DATA_RECV) FROM Data_Sample").size(), 3);
    for (const QVariant& v : r.column("SELECT length(DATA_RECV) FROM Data_Sample"))
        QCOMPARE(v.toInt(), 8000);
}

void TestDataModel::loadOverOpenProjectReplacesIt()
{
    QVERIFY(writeProject(path("a.QELVA"), {line(1, {rawStation(1, {})}), line(2, {})}));
    QVERIFY(writeProject(path("b.QELVA"), {line(7, {rawStation(1, {}), rawStation(2, {})})}));
    open(path("a.QELVA"));
    QCOMPARE(m_model->rowCount(), 2);
    LibHORM* second = new LibHORM;
    QVERIFY(second->open(path("b.QELVA")));
    // Loading b replaces a in the same controller; a's library is deleted only after the new load
    // has taken over.
    m_model->loadProject(second);
    delete m_lib;
    m_lib = second;
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->index(0, 0).data().toDouble(), 7.0);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 2);
}

// --- Closing and the tree hooks ---

void TestDataModel::damagedProjectIsNeverWritten_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("told");
    // Damage 0 and 1 corrupt the file itself; rows with -1 run statements on a file SQLite still
    // finds sound.
    const QString damaged = QStringLiteral("已损坏");
    QTest::newRow("header page count too small") << 0 << QStringList() << damaged;
    QTest::newRow("scribbled page") << 1 << QStringList() << damaged;
    // Files that SQLite finds sound. A table copied without its primary
    // key, two of its rows sharing a key: the first load would write one
    // station's curves, a rename one line's number, over both rows.
    const auto copied = [](const QString& table) {
        // CREATE TABLE AS copies the rows but not the primary key or its constraints, so the copy
        // accepts repeated keys.
        return QStringList{QString("ALTER TABLE %1 RENAME TO old").arg(table),
                           QString("CREATE TABLE %1 AS SELECT * FROM old").arg(table), "DROP TABLE old"};
    };
    // Station keys 1 and 2 both become 1.
    QTest::newRow("station keys repeat") << -1 << copied("Data_Point") + QStringList{"UPDATE Data_Point SET ID = 1 WHERE ID = 2"}
                                         << damaged;
    QTest::newRow("line keys repeat") << -1 << copied("Data_Line") + QStringList{"UPDATE Data_Line SET ID = 2 WHERE ID = 1"}
                                      << damaged;
    QTest::newRow("sample keys repeat")
        << -1 << copied("Data_Sample") + QStringList{"UPDATE Data_Sample SET ID = 1 WHERE ID = 2"} << damaged;
    // A copy alone, with keys still unique: the missing primary key is enough to refuse writing.
    QTest::newRow("station keys unique, no primary key") << -1 << copied("Data_Point") << damaged;
    // Triggers of another program's: the program's own writes would run them.
    QTest::newRow("trigger deletes an updated station")
        << -1 << QStringList{"CREATE TRIGGER gone AFTER UPDATE ON Data_Point BEGIN DELETE FROM Data_Point WHERE ID = NEW.ID; END"}
        << QStringLiteral("触发器");
    QTest::newRow("trigger rewrites the lines")
        << -1 << QStringList{"CREATE TRIGGER renumber AFTER UPDATE ON Data_Line BEGIN UPDATE Data_Line SET NAME = 0; END"}
        << QStringLiteral("触发器");
}

// A file that SQLite reports as damaged, or whose tables the program cannot
// write safely, is read, never written: not by loading, the GPS import, a
// saved curve, a rename or a check box.
void TestDataModel::damagedProjectIsNeverWritten()
{
    QFETCH(int, damage);
    QFETCH(QStringList, statements);
    QFETCH(QString, told);
    // The file is written and damaged first, and its bytes are kept for the final comparison.
    QVERIFY(writeDamagedProject(path(), damage, statements));
    const QByteArray before = fileBytes(path());

    m_file = path();
    m_lib = new LibHORM;
    QVERIFY(m_lib->open(path()));
    // isDamaged reports only damage 0 and 1; the table checks work apart from it, yet loading
    // writes nothing in every row.
    QCOMPARE(m_lib->isDamaged(), damage >= 0);
    QStringList trace;
    m_lib->setStatementTrace(&trace);
    m_model->loadProject(m_lib);
    m_lib->setStatementTrace(nullptr);
    QVERIFY(m_model->isProjectOpen());
    // Both lines show all the same.
    QCOMPARE(m_model->rowCount(), 2);
    // Loading does not even try to write.
    for (const QString& s : trace)
        QVERIFY2(!s.startsWith("UPDATE") && !s.startsWith("INSERT"), qPrintable(s.left(80)));
    // Two lines sharing a key leave the stations of the line that lost it
    // without a line: the open says so.
    QCOMPARE(m_messages.filter(QStringLiteral("不属于任何测线")).size(),
             QLatin1String(QTest::currentDataTag()) == QLatin1String("line keys repeat") ? 1 : 0);
    m_messages.clear();

    GPSCoordinate a{1.0f, 0.0f, 1.0f, 2.0f, 3.0f};
    GPSCoordinate b{1.0f, 1000.0f, 4.0f, 5.0f, 6.0f};
    // The import must fail with one message that names the reason and the native path.
    m_model->on_signal_GPSFileImported({a, b});
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.last().contains(told) && m_messages.last().contains(QDir::toNativeSeparators(path())),
             qPrintable(m_messages.last()));

    // Line row 1, station 0 is the gated station 5; its save must fail with the curve-failure
    // message.
    QVERIFY(m_model->rememberShownStation(1, 0, SAMPLE_QV18, 0, 1e7, {100, 200}));
    m_model->on_signal_FileSavedToDB({3, 4}, {100, 200});
    QCOMPARE(m_messages.size(), 2);
    QVERIFY(m_messages.last().startsWith(QStringLiteral("曲线未能写入工程文件")));
    const QModelIndex firstLine = m_model->index(0, 0);
    // The rename and uncheck have no assertions of their own; the byte comparison after closing
    // proves they wrote nothing.
    m_model->setData(firstLine, QVariant("7"), Qt::EditRole);
    m_model->setData(firstLine, Qt::Unchecked, Qt::CheckStateRole);

    m_model->closeProject();
    delete m_lib;
    m_lib = nullptr;
    // Closing writes nothing either: the file is byte-identical to how it was before the load.
    QCOMPARE(fileBytes(path()), before);
}

// A damaged file of an older format cannot gain the columns it lacks: its
// lines and stations show all the same.
void TestDataModel::damagedOlderProjectShowsItsStations()
{
    const QVector<double> times{100, 200};
    auto st = [&](double name) { return gatedStation(name, times, {2, 1}, {2, 1}); };
    QVERIFY(writeProject(path(), {line(1, {st(10), st(20), st(30)}), line(2, {st(10), st(20)})}));
    {
        Reader w(path());
        w.column("ALTER TABLE Data_Line DROP COLUMN SampleMode");
        w.column("ALTER TABLE Data_Point DROP COLUMN HasZCoord");
        // Pages behind the project's rows to take the damage.
        w.column("CREATE TABLE filler (b BLOB)");
        // Eight 3000-byte zero blobs, 24000 bytes in all, for the shortened page count to cut
        // into.
        for (int i = 0; i < 8; ++i)
            w.column("INSERT INTO filler VALUES (zeroblob(3000))");
        QCOMPARE(w.column("SELECT name FROM pragma_table_info('Data_Point') WHERE name = 'HasZCoord'").size(), 0);
    }
    // The count falls two pages short, so SQLite reports the file as damaged.
    QVERIFY(shortenPageCount(path(), 2));
    const QByteArray before = fileBytes(path());
    open(path());
    QVERIFY(m_lib->isDamaged());
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 3);
    QCOMPARE(m_model->rowCount(m_model->index(1, 0)), 2);
    QCOMPARE(m_model->index(2, 0, m_model->index(0, 0)).data().toDouble(), 30.0);
    const Data_Point* station = m_model->stationAt(m_model->lineAt(0), 2);
    QVERIFY(station);
    // The missing columns read as defaults: HasZCoord -1 and SampleMode 0.
    QCOMPARE(station->HasZCoord(), -1);
    QCOMPARE(m_model->lineAt(1)->SampleMode(), 0);
    m_model->closeProject();
    delete m_lib;
    m_lib = nullptr;
    QCOMPARE(fileBytes(path()), before);
}

void TestDataModel::loadWithLockedFileKeepsCurvesPending_data()
{
    // What keeps the gated curves from the file: "reader" (another program
    // reads, so the commit cannot finish), "read-only" (the file opened for
    // reading only) or "constraint" (the file refuses the station's update;
    // a trigger would make it read-only).
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another program reads the file") << "reader" << QStringLiteral("该文件正被其他程序使用");
    QTest::newRow("read-only file") << "read-only" << QStringLiteral("该文件是只读的");
    QTest::newRow("a constraint refuses the update") << "constraint" << QStringLiteral("该文件拒绝了写入");
}

// The project is shown, its curves stay pending in memory, and the user is
// told once, at load, that they could not be stored and why.
void TestDataModel::loadWithLockedFileKeepsCurvesPending()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    QVERIFY(writeProject(path(), {line(1, {rawStation(100, {sample(decay(400), quietRecord())})})}));
    if (obstacle == "constraint") {
        // The CHECK refuses any row whose IsSampled is 1; the raw stations pass it, so only the
        // load's gated update is refused.
        storetest::RawDb raw(path());
        QVERIFY(raw.exec("ALTER TABLE Data_Point ADD COLUMN guard INTEGER CHECK (IsSampled <> 1)"));
    }
    const QByteArray before = fileBytes(path());
    {
        m_lib = new LibHORM;
        // The read-only case opens the library for reading only; the others open it normally.
        QVERIFY(obstacle == "read-only" ? m_lib->openReadOnly(path()) : m_lib->open(path()));
        // A 20 ms busy timeout makes a held lock fail the write quickly instead of after the
        // default wait.
        m_lib->setBusyTimeout(20);
        // The lock connection opens in every case but holds a read lock only for "reader"; leaving
        // the block closes it.
        storetest::RawDb lock(path());
        if (obstacle == "reader")
            QVERIFY(lock.holdReadLock());
        // Loading still succeeds and shows the project.
        QVERIFY(m_model->loadProject(m_lib));
        if (obstacle == "reader")
            lock.release();
    }
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(QStringLiteral("曲线未能写入工程文件"))
                 && m_messages.first().contains(QDir::toNativeSeparators(path()))
                 && m_messages.first().contains(reason),
             qPrintable(m_messages.first()));
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(fileBytes(path()), before);
    Data_Point* station = m_model->stationAt(m_model->lineAt(0), 0);
    // In memory, the station is dirty and marked 1: the gated curves wait there to be written.
    QVERIFY(station && station->isDirty());
    QCOMPARE(station->IsSampled(), 1);
    if (obstacle != "reader")
        return;

    // Nothing was lost: the next save stores the curves too.
    m_messages.clear();
    // Back to the library's normal timeout, now that the lock is gone.
    m_lib->setBusyTimeout(LibHORM::kBusyTimeoutMs);
    // Remembering the station with its own times and saving its own values writes the whole
    // pending row.
    QVERIFY(m_model->rememberShownStation(0, 0, SAMPLE_QV18, 0, 1e7, CurveBlob::fromBlob(station->DATA_TIMERECV_QV18())));
    const QVector<double> shown = CurveBlob::fromBlob(station->DATA_RECV_QV18());
    m_model->on_signal_FileSavedToDB(shown, CurveBlob::fromBlob(station->DATA_TIMERECV_QV18()));
    QVERIFY(m_messages.isEmpty());
    Reader r(path());
    QCOMPARE(r.scalar("SELECT IsSampled FROM Data_Point").toInt(), 1);
    // Key 1 is the only station; LOG20RAW proves that columns other than the saved one reached the
    // file too.
    QCOMPARE(r.curve(1, "DATA_RECV_QV18"), shown);
    QCOMPARE(r.curve(1, "DATA_RECV_LOG20RAW"), CurveBlob::fromBlob(station->DATA_RECV_LOG20RAW()));
}

void TestDataModel::loadOfFileInUseKeepsNothing_data()
{
    QTest::addColumn<bool>("fromTheStart");
    QTest::addColumn<bool>("releasedBeforeCommit");
    QTest::newRow("locked before loading") << true << false;
    QTest::newRow("written by another program while the curves are stored") << false << false;
    // Only the refused write tells: the commit itself would go through.
    QTest::newRow("the other program done before the commit") << false << true;
}

// Another program that holds the file refuses the reads or writes of a
// load: the user is told the file is in use, and no part of the project is
// shown or written.
void TestDataModel::loadOfFileInUseKeepsNothing()
{
    QFETCH(bool, fromTheStart);
    QFETCH(bool, releasedBeforeCommit);
    // Without a project row, which loading adds, when it can read the file.
    QVERIFY(writeProject(path(), {line(1, {rawStation(100, {sample(decay(400), quietRecord())}),
                                         rawStation(110, {sample(decay(400), quietRecord())})}),
                                  line(2, {rawStation(5, {sample(decay(400), quietRecord())})})}, !fromTheStart));
    // With fromTheStart the project row is left out of the file, so a load that could write would
    // add one.
    const QByteArray before = fileBytes(path());
    m_file = path();
    m_lib = new LibHORM;
    QVERIFY(m_lib->open(path()));
    // A 20 ms busy timeout, so refused writes fail fast.
    m_lib->setBusyTimeout(20);
    QSignalSpy changed(m_model, SIGNAL(modelChange()));
    QStringList trace;
    {
        storetest::RawDb other(path());
        if (fromTheStart) {
            // The other connection takes the write lock before loading even starts.
            QVERIFY(other.holdWriteLock());
        } else {
            // One station per batch gives a Store step per station. The first Store begins a write
            // transaction on the other connection, so the writes after it are refused. With
            // releasedBeforeCommit, the next Store rolls that transaction back, leaving the file
            // free before the commit. The markers go into trace itself, in order among the
            // statements.
            m_model->gatingBatchSize = 1;
            m_model->gatingTestHook = [&](DataModel::GatingStep step) {
                if (step != DataModel::GatingStep::Store)
                    return;
                if (!trace.contains("other"))
                    trace << "other" << (other.exec("BEGIN IMMEDIATE") ? "writes" : "could not write");
                else if (releasedBeforeCommit && !trace.contains("done"))
                    trace << "done" << (other.exec("ROLLBACK") ? "released" : "could not release");
            };
        }
        m_lib->setStatementTrace(&trace);
        // The load reports failure in every row.
        QVERIFY(!m_model->loadProject(m_lib));
        m_lib->setStatementTrace(nullptr);
        // Otherwise the lock is released only after the load returns.
        if (!releasedBeforeCommit)
            other.release();
    }
    // Exactly one message, the controller's own file-in-use text for this path.
    QCOMPARE(m_messages, QStringList{DataModel::fileInUseText(path())});
    QVERIFY(m_messages.first().contains(QDir::toNativeSeparators(path())));
    QVERIFY(!m_model->isProjectOpen());
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(changed.count(), 0);
    if (fromTheStart) {
        // Not even the missing project row is added.
        for (const QString& s : trace)
            QVERIFY2(!s.startsWith("INSERT") && !s.startsWith("CREATE"), qPrintable(s));
    } else {
        // The other connection did take its lock, and released it only in the row that asks for
        // that.
        QVERIFY(trace.contains("writes"));
        QVERIFY(trace.contains("released") == releasedBeforeCommit);
    }
    // The file's bytes are unchanged in every row.
    QCOMPARE(fileBytes(path()), before);

    // Once the other program is done, the same file loads whole.
    m_messages.clear();
    // With the hook removed, the same library loads the whole project: two lines, stations 2 and
    // 1, three marks and one project row.
    m_model->gatingTestHook = nullptr;
    QVERIFY(m_model->loadProject(m_lib));
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 2);
    QCOMPARE(m_model->rowCount(m_model->index(1, 0)), 1);
    Reader r(path());
    QCOMPARE(r.column("SELECT IsSampled FROM Data_Point"), QVariantList({1, 1, 1}));
    QCOMPARE(r.scalar("SELECT COUNT(*) FROM Data_Project").toInt(), 1);
}

void TestDataModel::exceptionWhileGatingRollsBack_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("a gating task runs out of memory") << int(DataModel::GatingStep::Gate);
    QTest::newRow("storing runs out of memory while the next station is gated")
        << int(DataModel::GatingStep::Store);
}

// An exception while stations are gated waits for every task, rolls back
// what the load wrote and leaves no part of the project open.
void TestDataModel::exceptionWhileGatingRollsBack()
{
    QFETCH(int, step);
    QList<StationDef> stations;
    // Five stations with distinct scales.
    for (int s = 0; s < 5; ++s)
        stations << rawStation(10 * (s + 1), {sample(decay(400, 1e5 * (s + 1)), quietRecord())});
    QVERIFY(writeProject(path(), {line(1, stations)}));
    const QByteArray before = fileBytes(path());

    // Two threads and one station per batch, so gating tasks run while earlier stations are
    // stored.
    PoolSize pool(2);
    m_model->gatingBatchSize = 1;
    QAtomicInt started, finished, stores;
    // At Store, when step is Store, the second call (the counter was 1) throws. At Gate, each task
    // takes a number; when step is Gate, task 2, the third, throws. The others sleep 30 ms before
    // counting themselves finished, so tasks are still running when the exception arrives.
    m_model->gatingTestHook = [&](DataModel::GatingStep at) {
        if (at == DataModel::GatingStep::Store) {
            // The second station is stored while the third is gated.
            if (step == int(at) && stores.fetchAndAddOrdered(1) == 1)
                throw std::bad_alloc();
            return;
        }
        const int task = started.fetchAndAddOrdered(1);
        if (step == int(at) && task == 2)
            throw std::bad_alloc();
        QThread::msleep(30);
        finished.fetchAndAddOrdered(1);
    };
    m_file = path();
    m_lib = new LibHORM;
    QVERIFY(m_lib->open(path()));
    QSignalSpy changed(m_model, SIGNAL(modelChange()));
    bool loaded = true;
    // The exception must not escape loadProject.
    try {
        loaded = m_model->loadProject(m_lib);
    } catch (...) {
        QFAIL("the exception left the load");
    }
    QVERIFY(!loaded);
    // Every started task finished except the one that threw, so no task outlived the load.
    const int thrown = step == int(DataModel::GatingStep::Gate) ? 1 : 0;
    QCOMPARE(finished.loadAcquire() + thrown, started.loadAcquire());
    QCOMPARE(m_messages.size(), 1);
    // One message with the path and the out-of-memory wording.
    QVERIFY2(m_messages.first().contains(QDir::toNativeSeparators(path()))
                 && m_messages.first().contains(QStringLiteral("内存不足")),
             qPrintable(m_messages.first()));
    QVERIFY(!m_model->isProjectOpen());
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(changed.count(), 0);
    // The load was rolled back: the file's bytes are as before.
    QCOMPARE(fileBytes(path()), before);

    // Without the hook, the same library loads and gates all five stations.
    m_model->gatingTestHook = nullptr;
    QVERIFY(m_model->loadProject(m_lib));
    Reader r(path());
    QCOMPARE(r.column("SELECT IsSampled FROM Data_Point"), QVariantList({1, 1, 1, 1, 1}));
}

// However the stations are split into batches and threads, every station
// gets exactly the curves the one-station-at-a-time reference computes.
void TestDataModel::gatingMatchesSerialReference_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("normalise");
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("threads");  // 0: all cores
    // A batch of 1000 exceeds the 18 stations to gate, so the last row gates them all in one
    // batch.
    QTest::newRow("QELVA, batches of 3") << "QELVA" << false << 3 << 0;
    QTest::newRow("QELVA normalised, one thread, one station a batch") << "QELVA" << true << 1 << 1;
    QTest::newRow("MORSA, batches of 4 on two threads") << "MORSA" << false << 4 << 2;
    QTest::newRow("MORSA normalised, one batch") << "MORSA" << true << 1000 << 0;
}

void TestDataModel::gatingMatchesSerialReference()
{
    QFETCH(QString, suffix);
    QFETCH(bool, normalise);
    QFETCH(int, batch);
    QFETCH(int, threads);
    const QString file = path("p." + suffix);
    QVERIFY(writeVariedProject(file));
    // A non-empty function makes serialReference apply the MORSA shift and correction, using the
    // controller's own correction, which morsaBlendsEveryCurve tests separately.
    std::function<void(const QVector<double>&, QVector<double>&)> morsa;
    if (suffix == "MORSA")
        morsa = [this](const QVector<double>& t, QVector<double>& v) { m_model->applyMorsaCorrection(t, v); };
    // Computed before loading, while only station 130 of each line is gated.
    const auto expected = serialReference(file, morsa, normalise);
    // Two lines of four gated stations each, not counting the one gated before.
    QCOMPARE(expected.size(), 3 * 6);

    // Pool size, batch size and normalisation are set before open, which loads.
    PoolSize pool(threads);
    m_model->gatingBatchSize = batch;
    m_model->normaliseByCurrent = normalise;
    open(file, suffix);

    Reader r(file);
    // Every station joined with its line's name: line NAME, station NAME and IsSampled, followed
    // by the nine blobs.
    const QList<QVariantList> rows = r.rows("SELECT l.NAME, p.NAME, p.IsSampled, p." + kStoredColumns.join(", p.")
                                            + " FROM Data_Point p JOIN Data_Line l ON p.Data_LineID = l.ID");
    // Three lines of ten stations.
    QCOMPARE(rows.size(), 30);
    int gated = 0;
    for (const QVariantList& row : rows) {
        const QPair<double, double> key(row[0].toDouble(), row[1].toDouble());
        const QString where = QString("line %1 station %2").arg(key.first).arg(key.second);
        if (!expected.contains(key)) {
            // 130 was gated before loading and keeps its mark 1; the other stations outside the
            // reference end at -1 with empty blobs.
            const bool before = key.second == 130;
            QCOMPARE(row[2].toInt(), before ? 1 : -1);
            if (!before) {
                for (int c = 0; c < kStoredColumns.size(); ++c)
                    QVERIFY2(row[3 + c].toByteArray().isEmpty(), qPrintable(where));
            }
            continue;
        }
        QVERIFY2(row[2].toInt() == 1, qPrintable(where));
        // row[3 + c] and the expected entry c follow the same kStoredColumns order.
        for (int c = 0; c < kStoredColumns.size(); ++c)
            QVERIFY2(row[3 + c].toByteArray() == expected.value(key)[c], qPrintable(where + ' ' + kStoredColumns[c]));
        ++gated;
    }
    // No station in the reference was missed.
    QCOMPARE(gated, expected.size());
}

// The order in which stations are gated and written leaves no trace in the
// file: one station at a time on one thread, batches on all threads, and
// batches taken in the file's own (falling) station order store the same.
void TestDataModel::writeOrderLeavesTheSameProject()
{
    QVERIFY(writeVariedProject(path("a.QELVA")));
    QVERIFY(QFile::copy(path("a.QELVA"), path("b.QELVA")));
    QVERIFY(QFile::copy(path("a.QELVA"), path("c.QELVA")));
    // The dump before loading shows afterwards that loading changed the file.
    const QStringList untouched = tableDump(path("a.QELVA"));
    {
        // One thread and one station per batch for a; the pool size comes back when the block
        // ends, after the load.
        PoolSize pool(1);
        m_model->gatingBatchSize = 1;
        open(path("a.QELVA"));
    }
    // b uses batches of four on the default pool.
    m_model->gatingBatchSize = 4;
    reopenAs(path("b.QELVA"));
    m_model->gatingBatchSize = 3;
    // c uses batches of three taken in the file's own falling station order.
    m_model->sortStationsByName = false;
    reopenAs(path("c.QELVA"));
    m_model->closeProject();

    const QStringList a = tableDump(path("a.QELVA"));
    QVERIFY(a != untouched);
    // Every row, key and blob is identical across the three files.
    QCOMPARE(tableDump(path("b.QELVA")), a);
    QCOMPARE(tableDump(path("c.QELVA")), a);
}

void TestDataModel::loadReadsEachSampleOnceInBoundedBatches_data()
{
    QTest::addColumn<int>("batch");       // 0: from the threads and the byte budget
    QTest::addColumn<qint64>("budget");   // bytes of a batch's sample blobs
    QTest::addColumn<int>("perBatch");    // stations a batch may read at most
    // The budget is 16 << 20 = 16 MiB, so the batch size of 2 is the binding limit.
    QTest::newRow("batches of two") << 2 << (qint64(16) << 20) << 2;
    // A station's blobs take some 10 to 13 kB here.
    QTest::newRow("byte budget of one station") << 0 << qint64(20000) << 1;
}

// Each sample in use of a station still to gate is read once, those of
// other stations and unused samples never; and no more than two batches of
// stations are read ahead of what is written.
void TestDataModel::loadReadsEachSampleOnceInBoundedBatches()
{
    QFETCH(int, batch);
    QFETCH(qint64, budget);
    QFETCH(int, perBatch);
    QList<StationDef> stations;
    for (int s = 0; s < 9; ++s) {
        QList<SampleDef> samples;
        // Stations 10 to 90 have 2 samples for even s and 3 for odd s; station 50's first sample
        // is unused.
        for (int k = 0; k < 2 + s % 2; ++k)
            samples << sample(decay(600 + 50 * k, 1e5 * (s + 1)), quietRecord(), 1e6, s == 4 && k == 0 ? 0 : 1);
        stations << rawStation(10 * (s + 1), samples);
    }
    // Station 200 is gated already yet has samples; 210 is written TYPE 1 like the other skipped
    // station kinds.
    StationDef gated = gatedStation(200, {100, 200}, {2, 1}, {2, 1});
    gated.samples = {sample(decay(600), quietRecord()), sample(decay(600), quietRecord())};
    stations << gated;
    stations << rawStation(210, {sample(decay(600), quietRecord())}, 1, 1);
    QVERIFY(writeProject(path(), {line(1, stations)}));
    // Opened before the load and used to resolve each traced WHERE clause into sample and station
    // keys.
    Reader r(path());

    // Batch size and byte budget are set on the controller before the load.
    m_model->gatingBatchSize = batch;
    m_model->gatingBatchBytes = budget;
    m_file = path();
    m_lib = new LibHORM;
    QVERIFY(m_lib->open(path()));
    QStringList trace;
    m_lib->setStatementTrace(&trace);
    m_model->loadProject(m_lib);
    m_lib->setStatementTrace(nullptr);

    QHash<qint64, int> reads;
    QSet<qint64> readStations, written;
    for (const QString& s : trace) {
        // For each read of sample arrays, the statement's WHERE clause is rerun on the Reader to
        // learn which samples and stations it covered.
        if (s.startsWith("SELECT") && s.contains("FROM Data_Sample") && s.contains("DATA_RECV")) {
            const QString where = s.mid(s.indexOf(" WHERE "));
            QSet<qint64> inStatement;
            for (const QVariantList& row : r.rows("SELECT ID, Data_PointID FROM Data_Sample" + where)) {
                ++reads[row[0].toLongLong()];
                inStatement.insert(row[1].toLongLong());
            }
            readStations += inStatement;
            // A statement covers at most perBatch stations.
            QVERIFY2(inStatement.size() <= perBatch, qPrintable(s));
            // Stations read minus stations written never exceeds two batches.
            QVERIFY2(readStations.size() - written.size() <= 2 * perBatch, qPrintable(s));
        } else if (s.startsWith("UPDATE Data_Point")) {
            // The station key is parsed after the last '=' of the UPDATE, which assumes the
            // statement ends with its key comparison.
            written.insert(s.mid(s.lastIndexOf('=') + 1).trimmed().toLongLong());
        }
    }
    const QList<QVariantList> samples = r.rows("SELECT s.ID, s.USE, p.NAME FROM Data_Sample s "
                                               "JOIN Data_Point p ON s.Data_PointID = p.ID");
    // 4 × 3 + 5 × 2 samples for stations 10 to 90, 2 for 200 and 1 for 210: 25 in all.
    QCOMPARE(samples.size(), 4 * 3 + 5 * 2 + 2 + 1);
    for (const QVariantList& row : samples) {
        // Stations below 200 are the ones to gate. Their samples in use are read once, their
        // unused sample never, and samples of 200 and 210 never.
        const bool pending = row[2].toDouble() < 200;
        const int expected = pending && row[1].toInt() != 0 ? 1 : 0;
        QVERIFY2(reads.value(row[0].toLongLong()) == expected,
                 qPrintable(QString("sample %1 of station %2 read %3 times").arg(row[0].toLongLong()).arg(row[2].toDouble())
                                .arg(reads.value(row[0].toLongLong()))));
    }
    // Nine stations written and nine read, none of them twice.
    QCOMPARE(written.size(), 9);
    QCOMPARE(readStations.size(), 9);
}

void TestDataModel::closeProjectEmptiesTreeAndStopsOperations()
{
    openGatedLine();
    m_model->currentLineRow = 0;
    m_model->currentStationRow = 1;
    // State is set so that closing has something to reset: the shown station, the current rows
    // and, through the dialog, the rename target.
    QVERIFY(m_model->rememberShownStation(0, 1, SAMPLE_QV18, 150, 4e6, {200, 300}));
    QVERIFY(m_model->showChangeNameDialog(0, m_model->index(0, 0)) == 0);

    QSignalSpy removed(m_model, SIGNAL(rowsRemoved(QModelIndex,int,int)));
    m_model->closeProject();
    // A single rowsRemoved covering row 0 to 0, the one line.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(removed.at(0).at(2).toInt(), 0);
    QCOMPARE(m_model->rowCount(), 0);
    QVERIFY(!m_model->isProjectOpen());
    QVERIFY(!m_model->shown.valid);
    QCOMPARE(m_model->currentLineRow, -1);
    QCOMPARE(m_model->currentStationRow, -1);
    QCOMPARE(m_model->renameLineRow, -1);
    // The inversion parameters survive closing.
    QCOMPARE(m_model->invParam.timeWindowStart, 150.0);

    // Nothing reaches the file while no project is open; of the user only
    // a save is answered, as that edit is not stored.
    m_model->on_signal_FileSavedToDB({9, 9}, {200, 300});
    m_model->on_signal_UseableCheckBoxStateChanged(false);
    m_model->on_signalChangeNameRuleChanged(true, 10.0);
    m_model->clearPointInfo(0, 0);
    m_model->resetPointData(0);
    m_model->applyFittingMethod(0, 0);
    QVERIFY(!m_model->rememberShownStation(0, 0, SAMPLE_QV18, 150, 4e6, {200}));
    QCOMPARE(m_messages, QStringList{"当前没有显示可编辑的测点，曲线未保存！"});
    m_model->closeProject();

    Reader r(path());
    // Station names, use flags and responses are all as written.
    QCOMPARE(r.names("Data_Point"), (QVector<double>{1, 2, 3}));
    QCOMPARE(r.column("SELECT USE FROM Data_Point ORDER BY ID"), (QVariantList{1, 1, 1}));
    for (int id = 1; id <= 3; ++id)
        QCOMPARE(r.curve(id, "DATA_RECV_QV18"), (QVector<double>{1, 2, 3, 4, 5}));
}

void TestDataModel::renameRow_data()
{
    QTest::addColumn<int>("lineRow");      // -1: rename the line row itself
    QTest::addColumn<int>("stationRow");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("storedName");
    QTest::newRow("station to 12.5") << 0 << 1 << QVariant("12.5") << true << 12.5;
    QTest::newRow("station to a double") << 0 << 0 << QVariant(-4.0) << true << -4.0;
    // "abc", an empty string and "nan" are refused, and the stored name stays 2.
    QTest::newRow("station to text") << 0 << 1 << QVariant("abc") << false << 2.0;
    QTest::newRow("station to empty text") << 0 << 1 << QVariant("") << false << 2.0;
    QTest::newRow("station to nan text") << 0 << 1 << QVariant("nan") << false << 2.0;
    // Stations of a time line refuse renaming, so 1.6e12 stays.
    QTest::newRow("time line station") << 1 << 0 << QVariant("5") << false << 1.6e12;
    QTest::newRow("line to 7") << -1 << 0 << QVariant("7") << true << 7.0;
    QTest::newRow("line to text") << -1 << 0 << QVariant("x") << false << 1.0;
}

void TestDataModel::renameRow()
{
    QFETCH(int, lineRow);
    QFETCH(int, stationRow);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(double, storedName);
    QVERIFY(writeProject(path(), {line(1, {rawStation(1, {}), rawStation(2, {})}),
                                  line(2, {rawStation(1.6e12, {})}, 1)}));
    open(path());
    // The index of the line row itself, or of a station row under the given line.
    const QModelIndex idx = lineRow < 0 ? m_model->index(0, 0)
                                        : m_model->index(stationRow, 0, m_model->index(lineRow, 0));
    const QVariant before = idx.data();
    QCOMPARE(m_model->setData(idx, value, Qt::EditRole), accepted);
    if (!accepted)
        QCOMPARE(idx.data(), before);

    Reader r(path());
    if (lineRow < 0) {
        QCOMPARE(r.names("Data_Line").first(), storedName);
    } else {
        // Names in key order; each line's stations were written in row order, so stationRow
        // indexes them directly.
        const QVector<double> names = r.names("Data_Point", lineRow == 0 ? "WHERE Data_LineID = 1" : "WHERE Data_LineID = 2");
        QCOMPARE(names.at(stationRow), storedName);
    }
    // Station rows of a time line do not offer editing at all.
    QVERIFY(!(m_model->flags(m_model->index(0, 0, m_model->index(1, 0))) & Qt::ItemIsEditable));
    QVERIFY(m_model->flags(m_model->index(0, 0, m_model->index(0, 0))) & Qt::ItemIsEditable);
    QVERIFY(m_model->flags(m_model->index(1, 0)) & Qt::ItemIsEditable);
}

void TestDataModel::renameToStoredNumberWritesNothing()
{
    // Numbers finer than their labels: line 12.125 ("12.125" as a double),
    // station 20.25 (label "20.3").
    QVERIFY(writeProject(path(), {line(12.125, {rawStation(20.25, {})})}));
    open(path());
    const QModelIndex l = m_model->index(0, 0);
    const QModelIndex s = m_model->index(0, 0, l);
    QCOMPARE(s.data().toString(), QStringLiteral("20.3"));
    // EditRole carries full precision, while the display label is rounded to one decimal.
    QCOMPARE(l.data(Qt::EditRole).toString(), QStringLiteral("12.125"));
    QCOMPARE(s.data(Qt::EditRole).toString(), QStringLiteral("20.25"));

    Reader r(path());
    // data_version changes for this connection only when another connection commits, so an equal
    // value afterwards means the two setData calls wrote nothing.
    const int version = r.scalar("PRAGMA data_version").toInt();
    QVERIFY(m_model->setData(s, QStringLiteral("20.25"), Qt::EditRole));
    // A double 12.125 and the string "20.25" both compare equal to what is stored.
    QVERIFY(m_model->setData(l, 12.125, Qt::EditRole));
    QCOMPARE(r.scalar("PRAGMA data_version").toInt(), version);
    QCOMPARE(s.data().toString(), QStringLiteral("20.3"));
    QCOMPARE(r.names("Data_Point"), QVector<double>{20.25});
    QCOMPARE(r.names("Data_Line"), QVector<double>{12.125});

    // A number that differs is written, the label included.
    QVERIFY(m_model->setData(s, QStringLiteral("20.3"), Qt::EditRole));
    // 20.3 replaces 20.25, though both labels read "20.3".
    QCOMPARE(r.names("Data_Point"), QVector<double>{20.3});
    QVERIFY(r.scalar("PRAGMA data_version").toInt() != version);
}

void TestDataModel::refusedRenameShowsStoredName_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("stationRow");   // -1: the line row
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("locked");
    QTest::newRow("line to text") << "rename" << -1 << QVariant("x") << false;
    QTest::newRow("station to text") << "rename" << 1 << QVariant("abc") << false;
    QTest::newRow("line, file locked") << "rename" << -1 << QVariant("7") << true;
    QTest::newRow("station, file locked") << "rename" << 1 << QVariant("7") << true;
    // Renumbering by adding 1000, refused by the lock.
    QTest::newRow("renumber, file locked") << "renumber" << 1 << QVariant(1000.0) << true;
}

// A rename that is not stored shows the stored number at once and leaves
// nothing in memory that a later save of the row would write.
void TestDataModel::refusedRenameShowsStoredName()
{
    QFETCH(QString, operation);
    QFETCH(int, stationRow);
    QFETCH(QVariant, value);
    QFETCH(bool, locked);
    openGatedLine();
    const QModelIndex l = m_model->index(0, 0);
    const QModelIndex row = stationRow < 0 ? l : m_model->index(stationRow, 0, l);
    const QVariant label = row.data();
    const QVariant firstLabel = m_model->index(0, 0, l).data();
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    // The user reads the failure with the stored number already on screen.
    QVariant shownWhenTold;
    // The hook also records the row's label at the moment the message is shown.
    UserPrompt::setMessageAnswerer([&](const QString& text) {
        m_messages << text;
        shownWhenTold = row.data();
    });
    // Puts back the plain recorder when the test returns, even after a failed check, because this
    // lambda captures locals by reference.
    const auto answerer = qScopeGuard([this] {
        UserPrompt::setMessageAnswerer([this](const QString& text) { m_messages << text; });
    });
    // 20 ms, so writes fail quickly under the held lock.
    m_lib->setBusyTimeout(20);
    {
        storetest::RawDb lock(path());
        if (locked)
            QVERIFY(lock.holdReadLock());
        if (operation == "rename") {
            QVERIFY(!m_model->setData(row, value, Qt::EditRole));
        } else {
            // The rename target is set directly instead of through the dialog; false asks to add
            // the value.
            m_model->renameLineRow = 0;
            m_model->on_signalChangeNameRuleChanged(false, value.toDouble());
        }
        // At once, while the file is still held.
        QCOMPARE(row.data(), label);
        QCOMPARE(m_model->index(0, 0, l).data(), firstLabel);
    }
    if (locked) {
        // Only a refused write is reported; text refused as a number stays silent.
        QCOMPARE(m_messages, QStringList{QStringLiteral("修改未能写入工程文件 %1！").arg(path())});
        QCOMPARE(shownWhenTold, label);
        // The views were told the label is back.
        QVector<int> roles;
        // Scans every dataChanged emission; the last one for this row must include DisplayRole.
        for (const QList<QVariant>& signal : changed) {
            if (signal.at(0).toModelIndex() == row)
                roles = signal.at(2).value<QVector<int> >();
        }
        QVERIFY(roles.contains(Qt::DisplayRole));
    } else {
        QVERIFY(m_messages.isEmpty());
    }
    // The names in memory are still the stored ones.
    QCOMPARE(m_model->lineAt(0)->NAME(), 1.0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_model->stationAt(m_model->lineAt(0), i)->NAME(), double(i + 1));

    // A later, unrelated save writes every row of the line again.
    m_messages.clear();
    m_lib->setBusyTimeout(LibHORM::kBusyTimeoutMs);
    // With the normal timeout, unchecking the line writes the line and all its stations, and the
    // stored names stay 1, 2 and 3.
    QVERIFY(m_model->setData(l, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(m_messages.isEmpty());
    Reader r(path());
    QCOMPARE(r.scalar("SELECT USE FROM Data_Line").toInt(), 0);
    QCOMPARE(r.names("Data_Line"), QVector<double>{1});
    QCOMPARE(r.names("Data_Point"), (QVector<double>{1, 2, 3}));
    QCOMPARE(row.data(), label);
}

void TestDataModel::checkingLineWritesEveryStation()
{
    openGatedLine();
    const QModelIndex l = m_model->index(0, 0);
    // Unchecking the line writes USE 0 on the line and on every station.
    QVERIFY(m_model->setData(l, Qt::Unchecked, Qt::CheckStateRole));
    {
        Reader r(path());
        QCOMPARE(r.column("SELECT USE FROM Data_Point ORDER BY ID"), (QVariantList{0, 0, 0}));
        QCOMPARE(r.scalar("SELECT USE FROM Data_Line").toInt(), 0);
    }
    // Checking station row 2 (key 3) writes that station only.
    QVERIFY(m_model->setData(m_model->index(2, 0, l), Qt::Checked, Qt::CheckStateRole));
    {
        Reader r(path());
        QCOMPARE(r.column("SELECT USE FROM Data_Point ORDER BY ID"), (QVariantList{0, 0, 1}));
    }
    // Checking the line again sets everything back to 1.
    QVERIFY(m_model->setData(l, Qt::Checked, Qt::CheckStateRole));
    Reader r(path());
    QCOMPARE(r.column("SELECT USE FROM Data_Point ORDER BY ID"), (QVariantList{1, 1, 1}));
    QCOMPARE(r.scalar("SELECT USE FROM Data_Line").toInt(), 1);
}

void TestDataModel::useCheckBoxWritesCurrentStation()
{
    openGatedLine();
    const QModelIndex station = m_model->index(1, 0, m_model->index(0, 0));
    QSignalSpy changed(m_model, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
    // The current rows point at station row 1, key 2.
    m_model->currentLineRow = 0;
    m_model->currentStationRow = 1;
    m_model->on_signal_UseableCheckBoxStateChanged(false);
    {
        Reader r(path());
        QCOMPARE(r.column("SELECT USE FROM Data_Point ORDER BY ID"), (QVariantList{1, 0, 1}));
    }
    QCOMPARE(station.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // A single dataChanged for that station's check box.
    QCOMPARE(changed.count(), 1);

    // A current station beyond the line writes nothing.
    m_model->currentStationRow = 3;
    // Row 3 lies beyond the line's three stations.
    m_model->on_signal_UseableCheckBoxStateChanged(false);
    Reader r(path());
    QCOMPARE(r.column("SELECT USE FROM Data_Point ORDER BY ID"), (QVariantList{1, 0, 1}));
}

// --- Saving an edited curve ---

void TestDataModel::saveEditedCurve_data()
{
    QTest::addColumn<double>("tmin");
    QTest::addColumn<double>("tmax");
    QTest::addColumn<QVector<double> >("shownTimes");
    QTest::addColumn<QVector<double> >("sentTimes");
    QTest::addColumn<QVector<double> >("sentValues");
    QTest::addColumn<QVector<double> >("expected");
    const QVector<double> stored{1, 2, 3, 4, 5};
    // Stored gates: 100, 200, 300, 4e6, 5e6.
    QTest::newRow("window 150..4e6 keeps the gates outside")
        << 150.0 << 4e6 << QVector<double>{200, 300, 4e6} << QVector<double>{200, 300, 4e6}
        << QVector<double>{20, 30, 40} << QVector<double>{1, 20, 30, 40, 5};
    // A window from 0 to 250 shows 100 and 200; their values 1 and 2 are replaced and the rest
    // kept.
    QTest::newRow("window end below a gate")
        << 0.0 << 250.0 << QVector<double>{100, 200} << QVector<double>{100, 200}
        << QVector<double>{10, 20} << QVector<double>{10, 20, 3, 4, 5};
    QTest::newRow("whole curve")
        << 0.0 << 1e7 << QVector<double>{100, 200, 300, 4e6, 5e6} << QVector<double>{100, 200, 300, 4e6, 5e6}
        << QVector<double>{6, 7, 8, 9, 10} << QVector<double>{6, 7, 8, 9, 10};
    // Every row from here on is refused: times unequal to the shown ones, fewer times, fewer
    // values, a NaN, a shown gate outside 150 to 4e6, a gate the station lacks, or nothing shown.
    // The curve stays 1 to 5.
    QTest::newRow("times differ from the shown ones")
        << 150.0 << 4e6 << QVector<double>{200, 300} << QVector<double>{200, 301}
        << QVector<double>{20, 30} << stored;
    QTest::newRow("fewer times than shown")
        << 150.0 << 4e6 << QVector<double>{200, 300} << QVector<double>{200}
        << QVector<double>{20} << stored;
    QTest::newRow("fewer values than times")
        << 150.0 << 4e6 << QVector<double>{200, 300} << QVector<double>{200, 300}
        << QVector<double>{20} << stored;
    QTest::newRow("non-finite value")
        << 150.0 << 4e6 << QVector<double>{200, 300} << QVector<double>{200, 300}
        << QVector<double>{20, kNaN} << stored;
    QTest::newRow("shown gate outside its window")
        << 150.0 << 4e6 << QVector<double>{100, 200} << QVector<double>{100, 200}
        << QVector<double>{10, 20} << stored;
    QTest::newRow("shown gate not stored")
        << 150.0 << 4e6 << QVector<double>{200, 250} << QVector<double>{200, 250}
        << QVector<double>{20, 25} << stored;
    QTest::newRow("nothing shown")
        << 150.0 << 4e6 << QVector<double>() << QVector<double>()
        << QVector<double>() << stored;
}

void TestDataModel::saveEditedCurve()
{
    QFETCH(double, tmin);
    QFETCH(double, tmax);
    QFETCH(QVector<double>, shownTimes);
    QFETCH(QVector<double>, sentTimes);
    QFETCH(QVector<double>, sentValues);
    QFETCH(QVector<double>, expected);
    openGatedLine();
    QVERIFY(m_model->rememberShownStation(0, 1, SAMPLE_QV18, tmin, tmax, shownTimes));
    m_model->on_signal_FileSavedToDB(sentValues, sentTimes);

    Reader r(path());
    QCOMPARE(r.curve(2, "DATA_RECV_QV18"), expected);
    // A curve that is not stored is never passed over in silence.
    if (expected == QVector<double>{1, 2, 3, 4, 5})
        QCOMPARE(m_messages, QStringList{"编辑的曲线与当前显示的测点不符，曲线未保存！"});
    else
        QVERIFY(m_messages.isEmpty());
    // The time and raw columns, and the other two stations, never change.
    QCOMPARE(r.curve(2, "DATA_TIMERECV_QV18"), (QVector<double>{100, 200, 300, 4e6, 5e6}));
    QCOMPARE(r.curve(2, "DATA_RECV_QV18RAW"), (QVector<double>{21, 22, 23, 24, 25}));
    QCOMPARE(r.curve(1, "DATA_RECV_QV18"), (QVector<double>{1, 2, 3, 4, 5}));
    QCOMPARE(r.curve(3, "DATA_RECV_QV18"), (QVector<double>{1, 2, 3, 4, 5}));
}

void TestDataModel::saveGoesToShownSchemeAndStation()
{
    openGatedLine();
    m_model->on_signal_SampleModeChanged(SAMPLE_LOG10);
    // LOG10, station row 2 (key 3), window 150 to 4e6, shown gate 200.
    QVERIFY(m_model->rememberShownStation(0, 2, SAMPLE_LOG10, 150, 4e6, {200}));
    // The user switches scheme, station and window afterwards.
    m_model->on_signal_SampleModeChanged(SAMPLE_LOG20);
    m_model->currentStationRow = 0;
    InvParam p = m_model->invParam;
    p.timeWindowStart = 10;
    p.timeWindowEnd = 150;
    m_model->on_signal_curInvsionParamChanged(p);
    // What was remembered wins: 99 lands at gate 200 of LOG10 for key 3, despite the later
    // changes.
    m_model->on_signal_FileSavedToDB({99}, {200});

    Reader r(path());
    QCOMPARE(r.curve(3, "DATA_RECV_LOG10"), (QVector<double>{1, 99, 3, 4, 5}));
    QCOMPARE(r.curve(3, "DATA_RECV_QV18"), (QVector<double>{1, 2, 3, 4, 5}));
    QCOMPARE(r.curve(3, "DATA_RECV_LOG20"), (QVector<double>{1, 2, 3, 4, 5}));
    QCOMPARE(r.curve(1, "DATA_RECV_LOG10"), (QVector<double>{1, 2, 3, 4, 5}));
    // The line's SampleMode records LOG10 as 1.
    QCOMPARE(r.scalar("SELECT SampleMode FROM Data_Line").toInt(), 1);
}

void TestDataModel::saveNeedsAShownStation()
{
    openGatedLine();
    QVERIFY(!m_model->rememberShownStation(0, 3, SAMPLE_QV18, 150, 4e6, {200}));
    QVERIFY(!m_model->rememberShownStation(1, 0, SAMPLE_QV18, 150, 4e6, {200}));
    QVERIFY(!m_model->rememberShownStation(0, 0, static_cast<TEMSampleMODES>(5), 150, 4e6, {200}));
    // A save with nothing remembered gives the first message.
    m_model->on_signal_FileSavedToDB({99}, {200});

    // What was shown in a closed project does not carry over to the reopened one.
    QVERIFY(m_model->rememberShownStation(0, 0, SAMPLE_QV18, 150, 4e6, {200}));
    // Reopening clears what was remembered, so this save gives the second message.
    reopen();
    m_model->on_signal_FileSavedToDB({99}, {200});

    Reader r(path());
    for (int id = 1; id <= 3; ++id)
        QCOMPARE(r.curve(id, "DATA_RECV_QV18"), (QVector<double>{1, 2, 3, 4, 5}));
    // Nothing was written, and SampleMode is still 0.
    QCOMPARE(r.scalar("SELECT SampleMode FROM Data_Line").toInt(), 0);
    QCOMPARE(m_messages, (QStringList{"当前没有显示可编辑的测点，曲线未保存！",
                                      "当前没有显示可编辑的测点，曲线未保存！"}));
}

void TestDataModel::saveThatFailsSaysSo_data()
{
    QTest::addColumn<QString>("obstacle");
    // RAISE(ABORT) fails the update of key 2 outright.
    QTest::newRow("trigger refuses") << "CREATE TRIGGER refuse BEFORE UPDATE ON Data_Point WHEN OLD.ID = 2 BEGIN "
                                        "SELECT RAISE(ABORT, 'refused'); END";
    // The UPDATE succeeds, but changes no row.
    QTest::newRow("trigger skips the row") << "CREATE TRIGGER skip BEFORE UPDATE ON Data_Point WHEN OLD.ID = 2 BEGIN "
                                              "SELECT RAISE(IGNORE); END";
    // The row is gone, so the save finds nothing to update.
    QTest::newRow("row deleted") << "DELETE FROM Data_Point WHERE ID = 2";
}

void TestDataModel::saveThatFailsSaysSo()
{
    QFETCH(QString, obstacle);
    openGatedLine();
    {
        Reader w(path());
        // column() runs any statement, the trigger creation or the deletion alike.
        w.column(obstacle);
    }
    QVERIFY(m_model->rememberShownStation(0, 1, SAMPLE_LOG10, 150, 4e6, {200, 300}));
    // A LOG10 save on station key 2.
    m_model->on_signal_FileSavedToDB({20, 30}, {200, 300});
    QCOMPARE(m_messages, QStringList{QString("曲线未能写入工程文件 %1！").arg(path())});
    {
        Reader r(path());
        if (!obstacle.startsWith("DELETE"))
            QCOMPARE(r.curve(2, "DATA_RECV_LOG10"), (QVector<double>{1, 2, 3, 4, 5}));
        // The line's scheme mark went back with the curve.
        QCOMPARE(r.scalar("SELECT SampleMode FROM Data_Line").toInt(), 0);
    }
    // The station stays dirty in memory with its unsaved edit.
    QVERIFY(m_model->stationAt(m_model->lineAt(0), 1)->isDirty());

    // The failed save left nothing open: the next station's save reaches
    // the file and is still there after the project is closed.
    m_messages.clear();
    QVERIFY(m_model->rememberShownStation(0, 2, SAMPLE_LOG10, 150, 4e6, {200, 300}));
    m_model->on_signal_FileSavedToDB({40, 50}, {200, 300});
    QVERIFY(m_messages.isEmpty());
    // The reopen proves that the second save was committed rather than left open.
    reopen();
    Reader r(path());
    QCOMPARE(r.curve(3, "DATA_RECV_LOG10"), (QVector<double>{1, 40, 50, 4, 5}));
    QCOMPARE(r.scalar("SELECT SampleMode FROM Data_Line").toInt(), 1);
}

void TestDataModel::saveOnShortResponseWritesWholeColumn()
{
    // An older file whose response holds only the gates of a past window.
    QVERIFY(writeProject(path(), {line(1, {gatedStation(1, {100, 200, 300, 400}, {3, 4}, {11, 12, 13, 14})})}));
    open(path());
    // The two stored values line up with the last two gates, 300 and 400. Saving 200, 300 and 400
    // writes a full column, with gate 100 taken from raw 11.
    QVERIFY(m_model->rememberShownStation(0, 0, SAMPLE_QV18, 150, 4e6, {200, 300, 400}));
    m_model->on_signal_FileSavedToDB({7, 8, 9}, {200, 300, 400});
    Reader r(path());
    QCOMPARE(r.curve(1, "DATA_RECV_QV18"), (QVector<double>{11, 7, 8, 9}));
}

void TestDataModel::saveLandsOnTheEditedGate_data()
{
    QTest::addColumn<int>("edited");   // position in the shown curve
    QTest::addColumn<QVector<double> >("expected");
    // Gates 100, 200, 200, 300: the window from 150 shows the last three.
    QTest::newRow("first of two equal times") << 0 << QVector<double>{1, 90, 3, 4};
    QTest::newRow("second of two equal times") << 1 << QVector<double>{1, 2, 90, 4};
    QTest::newRow("gate after them") << 2 << QVector<double>{1, 2, 3, 90};
}

void TestDataModel::saveLandsOnTheEditedGate()
{
    QFETCH(int, edited);
    QFETCH(QVector<double>, expected);
    QVERIFY(writeProject(path(), {line(1, {gatedStation(1, {100, 200, 200, 300}, {1, 2, 3, 4}, {11, 12, 13, 14})})}));
    open(path());
    QSignalSpy station(m_model, SIGNAL(signal_StationChanged(QString,QVector<double>,QVector<double>,double,double,double)));
    m_model->showTreeNode(0, 0, -1);
    QCOMPARE(station.count(), 1);
    QVector<double> values = station.at(0).at(1).value<QVector<double> >();
    const QVector<double> times = station.at(0).at(2).value<QVector<double> >();
    QCOMPARE(times, (QVector<double>{200, 200, 300}));
    // One value is changed to 90, and the shown curve is sent back with its own times.
    values[edited] = 90;
    m_model->on_signal_FileSavedToDB(values, times);
    QVERIFY(m_messages.isEmpty());
    Reader r(path());
    QCOMPARE(r.curve(1, "DATA_RECV_QV18"), expected);
}

void TestDataModel::shortResponseKeepsEdits_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVector<double> >("expected");
    // Gates 100 ... 600 with raw 11 ... 16; an earlier version stored the
    // edits 93 ... 96 of the gates from 300 on. Every operation works on the
    // gates from 450 on and must keep the edits before them.
    QTest::newRow("save of the shown window") << "save" << QVector<double>{11, 12, 93, 94, 7, 8};
    // Restoring puts raw 15 and 16 on the window's gates.
    QTest::newRow("restore") << "restore" << QVector<double>{11, 12, 93, 94, 15, 16};
    // Method 3 changes no value, yet the stored column comes back full length, with raw 11 and 12
    // in front.
    QTest::newRow("fit that fits nothing") << "fit" << QVector<double>{11, 12, 93, 94, 95, 96};
}

void TestDataModel::shortResponseKeepsEdits()
{
    QFETCH(QString, operation);
    QFETCH(QVector<double>, expected);
    QVERIFY(writeProject(path(), {line(1, {gatedStation(1, {100, 200, 300, 400, 500, 600}, {93, 94, 95, 96},
                                                        {11, 12, 13, 14, 15, 16})})}));
    open(path());
    InvParam p = m_model->invParam;
    p.timeWindowStart = 450;
    // The window start of 450 is set through the slot, as the user would set it.
    m_model->on_signal_curInvsionParamChanged(p);
    if (operation == "save") {
        QVERIFY(m_model->rememberShownStation(0, 0, SAMPLE_QV18, 450, 4e6, {500, 600}));
        m_model->on_signal_FileSavedToDB({7, 8}, {500, 600});
    } else if (operation == "restore") {
        m_model->clearPointInfo(0, 0);
    } else {
        m_model->applyFittingMethod(0, 3);
    }
    Reader r(path());
    QCOMPARE(r.curve(1, "DATA_RECV_QV18"), expected);
    // The raw column never changes.
    QCOMPARE(r.curve(1, "DATA_RECV_QV18RAW"), (QVector<double>{11, 12, 13, 14, 15, 16}));
}

void TestDataModel::stationViewAlignsShortResponse_data()
{
    QTest::addColumn<double>("tmin");
    QTest::addColumn<QVector<double> >("times");
    QTest::addColumn<QVector<double> >("values");
    QTest::addColumn<QVector<double> >("raw");
    // The four stored values align to the last four gates, 300 to 600; a window from 250 shows
    // them all, against raw 13 to 16.
    QTest::newRow("window on the stored gates") << 250.0 << QVector<double>{300, 400, 500, 600}
                                                << QVector<double>{93, 94, 95, 96} << QVector<double>{13, 14, 15, 16};
    // From 150, gate 200 has no stored value and shows its raw 12.
    QTest::newRow("window from before them") << 150.0 << QVector<double>{200, 300, 400, 500, 600}
                                             << QVector<double>{12, 93, 94, 95, 96}
                                             << QVector<double>{12, 13, 14, 15, 16};
    QTest::newRow("window inside them") << 450.0 << QVector<double>{500, 600} << QVector<double>{95, 96}
                                        << QVector<double>{15, 16};
}

void TestDataModel::stationViewAlignsShortResponse()
{
    QFETCH(double, tmin);
    QFETCH(QVector<double>, times);
    QFETCH(QVector<double>, values);
    QFETCH(QVector<double>, raw);
    // The neighbour holds the same short column: its curve lines up too.
    const QVector<double> gates{100, 200, 300, 400, 500, 600};
    const QVector<double> rawCurve{11, 12, 13, 14, 15, 16};
    QVERIFY(writeProject(path(), {line(1, {gatedStation(1, gates, {93, 94, 95, 96}, rawCurve),
                                         gatedStation(2, gates, {93, 94, 95, 96}, rawCurve)})}));
    open(path());
    InvParam p = m_model->invParam;
    p.timeWindowStart = tmin;
    m_model->on_signal_curInvsionParamChanged(p);
    // The reference curve emitted is the raw one, since showLine starts at 0.
    QSignalSpy station(m_model, SIGNAL(signal_StationChanged(QString,QVector<double>,QVector<double>,double,double,double)));
    QSignalSpy reference(m_model, SIGNAL(signal_DataModelShowLineChanged(QVector<double>,QVector<double>)));
    m_model->showTreeNode(0, 0, -1);
    QCOMPARE(station.count(), 1);
    QCOMPARE(station.at(0).at(1).value<QVector<double> >(), values);
    QCOMPARE(station.at(0).at(2).value<QVector<double> >(), times);
    QCOMPARE(reference.count(), 1);
    QCOMPARE(reference.at(0).at(0).value<QVector<double> >(), raw);
    // nextResponse holds station 2's aligned curve, identical to the shown one here.
    QCOMPARE(m_model->nextResponse, values);

    // Saving the curve as shown changes nothing.
    m_model->on_signal_FileSavedToDB(values, times);
    // The stored column now holds all six gates, the two before the short response taken from raw.
    Reader r(path());
    QCOMPARE(r.curve(1, "DATA_RECV_QV18"), (QVector<double>{11, 12, 93, 94, 95, 96}));
}

// --- Editing operations ---

// A save that does not reach the file says so, and the edit stays pending:
// the next save stores it.
void TestDataModel::saveTellsWhenTheFileIsLocked()
{
    openGatedLine();
    const QByteArray before = fileBytes(path());
    QVERIFY(m_model->rememberShownStation(0, 1, SAMPLE_QV18, 150, 4e6, {200, 300}));
    // A 20 ms timeout under a held read lock makes the write fail fast.
    m_lib->setBusyTimeout(20);
    {
        storetest::RawDb lock(path());
        QVERIFY(lock.holdReadLock());
        m_model->on_signal_FileSavedToDB({7, 8}, {200, 300});
    }
    QCOMPARE(m_messages.size(), 1);
    // The message names the file with native separators.
    QCOMPARE(m_messages.first(), QStringLiteral("曲线未能写入工程文件 %1！").arg(QDir::toNativeSeparators(path())));
    QCOMPARE(fileBytes(path()), before);

    m_messages.clear();
    // The remembered station survives the failed save, so this call alone stores the new values 7
    // and 9.
    m_model->on_signal_FileSavedToDB({7, 9}, {200, 300});
    QVERIFY(m_messages.isEmpty());
    Reader r(path());
    QCOMPARE(r.curve(2, "DATA_RECV_QV18"), (QVector<double>{1, 7, 9, 4, 5}));
}

// Saving, restore, fit, renaming and the use flags: a write the file
// refuses is never reported as done, the file keeps what it held, and
// nothing of the refused change stays in memory for a later commit of the
// same rows to write.
void TestDataModel::editsTellWhenTheFileIsLocked_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("failure");
    // Shared failure text for renaming, renumbering and the use flags; save, restore and fit each
    // have their own.
    const QString change = QStringLiteral("修改未能写入工程文件 %1！");
    QTest::newRow("save an edited curve") << "save" << QStringLiteral("曲线未能写入工程文件 %1！");
    QTest::newRow("restore a station") << "restore" << QStringLiteral("重置的数据未能写入工程文件 %1！");
    QTest::newRow("restore a line") << "reset" << QStringLiteral("重置的数据未能写入工程文件 %1！");
    QTest::newRow("fit a line") << "fit" << QStringLiteral("预处理结果未能写入工程文件 %1！");
    QTest::newRow("rename a line") << "rename" << change;
    QTest::newRow("renumber stations") << "renumber" << change;
    QTest::newRow("uncheck a line") << "check" << change;
    QTest::newRow("uncheck a station") << "check station" << change;
    QTest::newRow("station not in use") << "use" << change;
}

void TestDataModel::editsTellWhenTheFileIsLocked()
{
    QFETCH(QString, operation);
    QFETCH(QString, failure);
    openGatedLine();
    const QByteArray before = fileBytes(path());
    // Contents snapshot, compared after a full commit at the end.
    const QStringList stored = storetest::RawDb(path()).contents();
    m_lib->setBusyTimeout(20);
    {
        storetest::RawDb lock(path());
        QVERIFY(lock.holdReadLock());
        if (operation == "save") {
            QVERIFY(m_model->rememberShownStation(0, 1, SAMPLE_QV18, 150, 4e6, {200, 300}));
            m_model->on_signal_FileSavedToDB({7, 8}, {200, 300});
        } else if (operation == "restore") {
            m_model->clearPointInfo(0, 1);
        } else if (operation == "reset") {
            m_model->resetPointData(0);
        } else if (operation == "fit") {
            m_model->applyFittingMethod(0, 2);
        } else if (operation == "rename") {
            m_model->setData(m_model->index(0, 0), QVariant("7"), Qt::EditRole);
        } else if (operation == "renumber") {
            m_model->renameLineRow = 0;
            m_model->on_signalChangeNameRuleChanged(false, 1000.0);
        } else if (operation == "check") {
            // A refused check-box edit returns false.
            QVERIFY(!m_model->setData(m_model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        } else if (operation == "check station") {
            QVERIFY(!m_model->setData(m_model->index(1, 0, m_model->index(0, 0)), Qt::Unchecked,
                                      Qt::CheckStateRole));
        } else if (operation == "use") {
            m_model->currentLineRow = 0;
            m_model->currentStationRow = 1;
            m_model->on_signal_UseableCheckBoxStateChanged(false);
        }
    }
    QCOMPARE(m_messages, QStringList{failure.arg(QDir::toNativeSeparators(path()))});
    QCOMPARE(fileBytes(path()), before);

    // The check boxes show the stored flags, and a later commit of every
    // row (as an export or a GPS import makes) stores what the file held.
    m_lib->setBusyTimeout(LibHORM::kBusyTimeoutMs);
    Data_Line* line = m_model->lineAt(0);
    const QModelIndex lineRow = m_model->index(0, 0);
    // The line's check box follows the in-memory USE, which must be the stored value.
    QCOMPARE(lineRow.data(Qt::CheckStateRole).toInt(), line->USE() != 0 ? int(Qt::Checked) : int(Qt::Unchecked));
    // Committing every row writes whatever memory holds, so matching the snapshot shows that
    // nothing of the refused change stayed.
    QVERIFY(line->commit());
    for (int i = 0; i < 3; ++i) {
        Data_Point* station = m_model->stationAt(line, i);
        QCOMPARE(m_model->index(i, 0, lineRow).data(Qt::CheckStateRole).toInt(),
                 station->USE() != 0 ? int(Qt::Checked) : int(Qt::Unchecked));
        QVERIFY(station->commit());
    }
    QCOMPARE(storetest::RawDb(path()).contents(), stored);
}

// Keys beyond 32 bits (files merged many times over) name their own rows.
void TestDataModel::saveUnderWideKeys()
{
    const QVector<double> times{100, 200, 300, 4000000, 5000000};
    QVERIFY(writeProject(path(), {line(1, {gatedStation(1, times, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}),
                                           gatedStation(2, times, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5})})}));
    {
        Reader r(path());
        // The line's key becomes 2^32 + 1 = 4294967297, and station 2's becomes 4294967298, with
        // its line key moved too. Station 1 keeps key 1 and only follows its line. Keys cut to 32
        // bits would point to 1 and 2 instead.
        r.column("UPDATE Data_Line SET ID = ID + 4294967296");
        r.column("UPDATE Data_Point SET ID = ID + 4294967296, Data_LineID = Data_LineID + 4294967296 WHERE NAME = 2");
        r.column("UPDATE Data_Point SET Data_LineID = Data_LineID + 4294967296 WHERE NAME = 1");
    }
    open(path());
    // Row 1 is station 2.
    QVERIFY(m_model->rememberShownStation(0, 1, SAMPLE_LOG10, 150, 4e6, {200}));
    m_model->on_signal_FileSavedToDB({9}, {200});
    QVERIFY(m_messages.isEmpty());
    Reader r(path());
    QCOMPARE(CurveBlob::fromBlob(r.scalar("SELECT DATA_RECV_LOG10 FROM Data_Point WHERE ID = 4294967298").toByteArray()),
             (QVector<double>{1, 9, 3, 4, 5}));
    // Station 1's curve is unchanged.
    QCOMPARE(r.curve(1, "DATA_RECV_LOG10"), (QVector<double>{1, 2, 3, 4, 5}));
    // SampleMode is written on the line under its wide key.
    QCOMPARE(r.scalar("SELECT SampleMode FROM Data_Line WHERE ID = 4294967297").toInt(), int(SAMPLE_LOG10));
}

void TestDataModel::renumber_data()
{
    QTest::addColumn<bool>("viaDialog");
    QTest::addColumn<int>("choice");       // 0 multiply, 1 add
    QTest::addColumn<QString>("text");     // dialog text
    QTest::addColumn<double>("value");     // slot value when not via the dialog
    QTest::addColumn<QVector<double> >("expected");
    // Multiplying 1, 2, 3 by 10 gives 10, 20, 30; adding -5 gives -4, -3, -2.
    QTest::newRow("multiply by 10") << true << 0 << "10" << 0.0 << QVector<double>{10, 20, 30};
    QTest::newRow("add 10") << true << 1 << "10" << 0.0 << QVector<double>{11, 12, 13};
    QTest::newRow("add -5") << true << 1 << "-5" << 0.0 << QVector<double>{-4, -3, -2};
    // Text that is not a number changes nothing.
    QTest::newRow("text that is not a number") << true << 0 << "abc" << 0.0 << QVector<double>{1, 2, 3};
    // 0, NaN and infinity go to the slot directly, and all three are refused.
    QTest::newRow("multiply by 0") << false << 0 << "" << 0.0 << QVector<double>{1, 2, 3};
    QTest::newRow("multiply by NaN") << false << 0 << "" << kNaN << QVector<double>{1, 2, 3};
    QTest::newRow("add infinity") << false << 1 << "" << kInf << QVector<double>{1, 2, 3};
}

void TestDataModel::renumber()
{
    QFETCH(bool, viaDialog);
    QFETCH(int, choice);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QVector<double>, expected);
    QVERIFY(writeProject(path(), {line(1, {rawStation(3, {}), rawStation(1, {}), rawStation(2, {})}),
                                  line(2, {rawStation(1, {})})}));
    open(path());
    // The answerer fills the combo box and line edit found by object name and clicks OK, then
    // returns 0; for the direct rows it does nothing.
    UserPrompt::setDialogAnswerer([&](QDialog* d) {
        if (viaDialog) {
            d->findChild<QComboBox*>("comboBox")->setCurrentIndex(choice);
            d->findChild<QLineEdit*>("lineEdit")->setText(text);
            d->findChild<QPushButton*>("pushButton_OK")->click();
        }
        return 0;
    });
    // Opening the dialog makes line row 0 the target, including for the direct rows.
    m_model->showChangeNameDialog(0, m_model->index(0, 0));
    // Direct rows call the slot themselves, with multiply when choice is 0.
    if (!viaDialog)
        m_model->on_signalChangeNameRuleChanged(choice == 0, value);

    const QModelIndex l = m_model->index(0, 0);
    Reader r(path());
    // Rows follow the station order by NAME: 1, 2, 3 (IDs 2, 3, 1).
    QVector<double> byRow;
    for (int id : {2, 3, 1})
        byRow << r.scalar(QString("SELECT NAME FROM Data_Point WHERE ID = %1").arg(id)).toDouble();
    QCOMPARE(byRow, expected);
    QCOMPARE(r.scalar("SELECT NAME FROM Data_Point WHERE ID = 4").toDouble(), 1.0);
    const bool changed = expected != QVector<double>{1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        if (changed)
            QCOMPARE(m_model->index(i, 0, l).data().toDouble(), expected[i]);
        else
            QCOMPARE(m_model->index(i, 0, l).data().toString(), QString::number(expected[i], 'f', 1));
    }
    if (changed) {
        // After a change, the chosen rule is remembered.
        QCOMPARE(m_model->renameMultiply, choice == 0);
    }
}

void TestDataModel::renumberNeedsATarget()
{
    openGatedLine();
    // Without the dialog no line is targeted, so nothing is renumbered.
    m_model->on_signalChangeNameRuleChanged(true, 10.0);
    Reader r(path());
    QCOMPARE(r.names("Data_Point"), (QVector<double>{1, 2, 3}));
}

void TestDataModel::renumberLeavesTimeLinesAlone()
{
    QVERIFY(writeProject(path(), {line(1, {rawStation(1.6e12, {}), rawStation(1.7e12, {})}, 1)}));
    open(path());
    const QString label = m_model->index(0, 0, m_model->index(0, 0)).data().toString();
    m_model->showChangeNameDialog(0, m_model->index(0, 0));
    // A time line ignores renumbering; names and labels stay.
    m_model->on_signalChangeNameRuleChanged(false, 10.0);
    Reader r(path());
    QCOMPARE(r.names("Data_Point"), (QVector<double>{1.6e12, 1.7e12}));
    QCOMPARE(m_model->index(0, 0, m_model->index(0, 0)).data().toString(), label);
}

void TestDataModel::restoreStation_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("stationRow");
    QTest::addColumn<double>("windowEnd");   // of the inversion parameters; restoring ignores it
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVector<double> >("expected");
    // Gates 200, 300 and 4e6 of station key 2 take raw 22, 23 and 24, while 100 and 5e6 keep 1 and
    // 5.
    QTest::newRow("18 windows") << 0 << 1 << 4e6 << "DATA_RECV_QV18" << QVector<double>{1, 22, 23, 24, 5};
    // A window end of 250 gives the same result.
    QTest::newRow("window end below gates") << 0 << 1 << 250.0 << "DATA_RECV_QV18" << QVector<double>{1, 22, 23, 24, 5};
    QTest::newRow("LOG20") << 2 << 1 << 4e6 << "DATA_RECV_LOG20" << QVector<double>{1, 22, 23, 24, 5};
    // Row 3 is beyond the line, so nothing is restored.
    QTest::newRow("station beyond the line") << 0 << 3 << 4e6 << "DATA_RECV_QV18" << QVector<double>{1, 2, 3, 4, 5};
}

void TestDataModel::restoreStation()
{
    QFETCH(int, scheme);
    QFETCH(int, stationRow);
    QFETCH(double, windowEnd);
    QFETCH(QString, column);
    QFETCH(QVector<double>, expected);
    openGatedLine();
    // The scheme selects which response column is restored.
    m_model->on_signal_SampleModeChanged(static_cast<TEMSampleMODES>(scheme));
    InvParam p = m_model->invParam;
    p.timeWindowEnd = windowEnd;
    m_model->on_signal_curInvsionParamChanged(p);
    m_model->clearPointInfo(0, stationRow);

    // The completion message appears even when nothing was restored.
    QCOMPARE(m_messages, QStringList{"重置数据完成"});
    Reader r(path());
    QCOMPARE(r.curve(2, column), expected);
    QCOMPARE(r.curve(1, column), (QVector<double>{1, 2, 3, 4, 5}));
    // The other schemes' responses stay untouched.
    for (const QString& other : kResponseColumns) {
        if (other != column)
            QCOMPARE(r.curve(2, other), (QVector<double>{1, 2, 3, 4, 5}));
    }
    QCOMPARE(r.scalar("SELECT SampleMode FROM Data_Line").toInt(), scheme);
}

void TestDataModel::resetLineSkipsUnusedStations()
{
    // Station 2 is written unused.
    openGatedLine(0, 1);
    m_model->on_signal_SampleModeChanged(SAMPLE_LOG10);
    m_model->resetPointData(0);
    QCOMPARE(m_messages, QStringList{"重置数据完成"});
    {
        Reader r(path());
        // Stations 1 and 3 are restored from raw on 200 to 4e6, while station 2 keeps 1 to 5.
        QCOMPARE(r.curve(1, "DATA_RECV_LOG10"), (QVector<double>{1, 12, 13, 14, 5}));
        QCOMPARE(r.curve(2, "DATA_RECV_LOG10"), (QVector<double>{1, 2, 3, 4, 5}));
        QCOMPARE(r.curve(3, "DATA_RECV_LOG10"), (QVector<double>{1, 32, 33, 34, 5}));
        QCOMPARE(r.scalar("SELECT SampleMode FROM Data_Line").toInt(), 1);
    }

    // All unused: only the line's scheme is written, and the user is told.
    QVERIFY(m_model->setData(m_model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    m_model->on_signal_SampleModeChanged(SAMPLE_LOG20);
    m_messages.clear();
    m_model->resetPointData(0);
    m_model->resetPointData(5);
    QCOMPARE(m_messages, (QStringList{"重置数据完成", "重置数据完成"}));
    Reader r(path());
    for (int id = 1; id <= 3; ++id)
        QCOMPARE(r.curve(id, "DATA_RECV_LOG20"), (QVector<double>{1, 2, 3, 4, 5}));
    // The LOG20 scheme mark is written as 2.
    QCOMPARE(r.scalar("SELECT SampleMode FROM Data_Line").toInt(), 2);
}

void TestDataModel::fitLine_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("B-spline") << 0;
    QTest::newRow("Gaussian") << 1;
    QTest::newRow("exponential") << 2;
    QTest::newRow("unknown method fits nothing") << 3;
}

void TestDataModel::fitLine()
{
    QFETCH(int, method);
    // 30 gates from 10 us to 1 s with a little scatter.
    QVector<double> times, values;
    // Times run from 10 at i = 0 to 10 × 10^5 = 1e6 at i = 29, and the scatter factors repeat
    // 0.95, 1.0, 1.05. Gates i = 0 to 6 (up to about 108) fall below the window start of 150.
    for (int i = 0; i < 30; ++i) {
        const double t = 10.0 * std::pow(10.0, i * 5.0 / 29.0);
        times << t;
        values << 1e3 * std::pow(t, -1.5) * (1.0 + ((i % 3) - 1) * 0.05);
    }
    QVERIFY(writeProject(path(), {line(1, {gatedStation(1, times, values, values),
                                         gatedStation(2, times, values, values, 0)})}));
    open(path());
    m_model->applyFittingMethod(0, method);
    QCOMPARE(m_messages, QStringList{"预处理完成"});

    Reader r(path());
    const QVector<double> fitted = r.curve(1, "DATA_RECV_QV18");
    QCOMPARE(fitted.size(), values.size());
    QVERIFY(allFinite(fitted));
    int changedInside = 0;
    // Gates below 150 keep their values exactly. More than 10 of the remaining 23 must change, and
    // none for method 3.
    for (int i = 0; i < times.size(); ++i) {
        if (times[i] < 150.0)
            QCOMPARE(fitted[i], values[i]);
        else if (fitted[i] != values[i])
            ++changedInside;
    }
    if (method == 3)
        QCOMPARE(changedInside, 0);
    else
        QVERIFY(changedInside > 10);
    // Unused station 2 and the raw column are unchanged.
    QCOMPARE(r.curve(2, "DATA_RECV_QV18"), values);
    QCOMPARE(r.curve(1, "DATA_RECV_QV18RAW"), values);
}

void TestDataModel::fitNeverStoresNonFinite()
{
    // 20 gates at 200, 400, ..., 4000; the values cycle through 0, -1 and small positive ones, and
    // logarithms cannot take the first two.
    QVector<double> times, values;
    for (int i = 0; i < 20; ++i) {
        times << 200.0 * (i + 1);
        values << (i % 4 == 0 ? 0.0 : (i % 4 == 1 ? -1.0 : 1e-3 / (i + 1)));
    }
    QVERIFY(writeProject(path(), {line(1, {gatedStation(1, times, values, values)})}));
    open(path());
    // Every fitting method in turn on the same stored curve, each result checked for length and
    // finiteness.
    for (int method = 0; method < 3; ++method) {
        m_model->applyFittingMethod(0, method);
        Reader r(path());
        const QVector<double> stored = r.curve(1, "DATA_RECV_QV18");
        QCOMPARE(stored.size(), values.size());
        QVERIFY2(allFinite(stored), qPrintable(hwtest::describe(stored)));
    }
}

void TestDataModel::editsLeaveUnplaceableCurvesAlone_data()
{
    QTest::addColumn<QString>("damage");   // SQL run on the station after it was written
    QTest::addColumn<QVector<double> >("response");
    // Time and raw blobs that cannot be read as gates; the response 1, 2, 3 must stay.
    QTest::newRow("gate times unreadable")
        << "UPDATE Data_Point SET DATA_TIMERECV_QV18 = x'414243', DATA_RECV_QV18RAW = x'01020304'"
        << QVector<double>{1, 2, 3};
    QTest::newRow("gate times empty, raw empty")
        << "UPDATE Data_Point SET DATA_TIMERECV_QV18 = x'', DATA_RECV_QV18RAW = x''"
        << QVector<double>{1, 2, 3};
    // Six response values against only three gate times.
    QTest::newRow("response longer than its times")
        << QString("UPDATE Data_Point SET DATA_RECV_QV18 = x'%1'")
               .arg(QString::fromLatin1(CurveBlob::toBlob({1, 2, 3, 4, 5, 6}).toHex()))
        << QVector<double>{1, 2, 3, 4, 5, 6};
}

void TestDataModel::editsLeaveUnplaceableCurvesAlone()
{
    // A response whose values cannot be matched to gate times must not be
    // replaced by a restore, a fit or a save.
    QFETCH(QString, damage);
    QFETCH(QVector<double>, response);
    QVERIFY(writeProject(path(), {line(1, {gatedStation(1, {100, 200, 300}, {1, 2, 3}, {11, 12, 13})})}));
    {
        Reader w(path());
        w.column(damage);
        QCOMPARE(w.curve(1, "DATA_RECV_QV18"), response);
    }
    open(path());
    // Station restore, line reset, two fits and a save in turn; none of them may change the
    // response.
    m_model->clearPointInfo(0, 0);
    m_model->resetPointData(0);
    m_model->applyFittingMethod(0, 0);
    m_model->applyFittingMethod(0, 3);
    // The save is attempted only if remembering the station succeeds.
    if (m_model->rememberShownStation(0, 0, SAMPLE_QV18, 150, 4e6, {200, 300}))
        m_model->on_signal_FileSavedToDB({7, 8}, {200, 300});

    Reader r(path());
    QCOMPARE(r.curve(1, "DATA_RECV_QV18"), response);
    // The other schemes were never touched.
    QCOMPARE(r.curve(1, "DATA_RECV_LOG10"), (QVector<double>{1, 2, 3}));
}

// QTEST_MAIN supplies main and the application object that the dialogs created by the renumber
// tests need.
QTEST_MAIN(TestDataModel)
#include "tst_datamodel.moc"
