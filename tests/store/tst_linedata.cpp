/*
 * Tests Data_Line::getLineData on lines that the store builds and then reloads from a fresh
 * collection. The tests check which stations it collects, which gate times and curves it
 * assembles, and which outputs it leaves alone. Each StationSpec gate value encodes the station
 * tag, the scheme and the gate time, so gateValue can recompute any output value. LineFixture
 * commits the specs as one line with its points and samples. run() passes outputs pre-filled with
 * -7 marks, so untouched() shows a call that wrote nothing, and verifyMatrix checks the transposed
 * form against each station's own gate positions.
 */
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

#include "StoreFixture.h"
#include "common/TestHelpers.h"
#include "store/CurveBlob.h"

using namespace storetest;

namespace {

// Default gate times for most stations; several expectations compare the output times to this
// vector directly.
const QVector<double> kTimes{10, 20, 30, 40, 50};

// A recognisable gate value: which station (tag) and which gate time it
// belongs to, with alternating sign so that absolute values show.
double gateValue(double tag, double t, int index)
{
    // The sign follows the gate's position in the station's own times, not the time itself. For
    // example, tag 100, t 20, index 1 gives -100020, and tag 100, t 30, index 2 gives 100030.
    return (index % 2 ? -1.0 : 1.0) * (tag * 1000.0 + t);
}

// Because the sign depends on position, a station that lacks a gate moves the later gates to new
// signs. With times {10, 20, 40, 50}, gate 40 sits at index 2 and is positive, while in kTimes it
// sits at index 3 and is negative.
QVector<double> responseFor(double tag, const QVector<double>& times)
{
    QVector<double> r;
    for (int i = 0; i < times.size(); ++i)
        r << gateValue(tag, times.at(i), i);
    return r;
}

struct StationSpec {
    // Station number; the coordinate tests expect it as pointNo and as the y fallback when no
    // coordinates are read.
    double name = 100.0;
    // 0 keeps the station out of the output, as stationFilters expects.
    int use = 1;
    // TYPE 1 also keeps the station out of the output, as stationFilters expects.
    int type = 0;
    // Per scheme: gate times and response (empty response: none stored).
    QVector<double> times[3];
    QVector<double> response[3];
    // Raw columns; empty: the same as the response.
    QVector<double> raw[3];
    // -1 leaves the entity default. The tests expect x, y and z to be read only when this is above
    // 0.
    int hasZ = -1;
    double x = 0.0, y = 0.0, z = 0.0;
    // One sample per entry with that turn-off time (0: a sample without a
    // usable turn-off record).
    QVector<double> offs;
};

// A station with the same gates on all three schemes; tag marks its values
// (scheme s adds s * 100000 to it).
StationSpec station(double name, const QVector<double>& times = kTimes, double tag = -1.0)
{
    // Scheme k receives tag + k * 100000, so station 100 on LOG20 holds values built from tag
    // 200100 and each scheme's column can be told apart.
    StationSpec s;
    s.name = name;
    if (tag < 0)
        tag = name;
    for (int k = 0; k < 3; ++k) {
        s.times[k] = times;
        s.response[k] = responseFor(tag + k * 100000.0, times);
    }
    return s;
}

// One project with one line built through the store; line() hands out the
// line as loading would, from a fresh collection.
class LineFixture
{
public:
    // The line is committed first so that its ID exists before points are added. Each point is
    // committed before its samples are added under it. lineName later appears as lineNo in the
    // coordinates.
    explicit LineFixture(const QList<StationSpec>& specs, double lineName = 3.0, int lineType = 0)
    {
        HORM_Collection<Data_Line> lines(m_project.lib.get());
        Data_Line* line = lines.addNew().value();
        line->setNAME(lineName);
        line->setTYPE(lineType);
        line->setUSE(1);
        line->commit();
        // The ID is kept so that line() can find this line again in a new collection.
        m_lineId = line->ID();
        HORM_Collection<Data_Point>* points = line->REF_Data_Point();
        for (const StationSpec& spec : specs) {
            Data_Point* p = points->addNew().value();
            p->setNAME(spec.name);
            p->setUSE(spec.use);
            p->setTYPE(spec.type);
            p->setIsSampled(1);
            p->setDATA_TIMERECV_QV18(CurveBlob::toBlob(spec.times[0]));
            p->setDATA_RECV_QV18(CurveBlob::toBlob(spec.response[0]));
            // An empty raw spec stores the response as the raw column, so only
            // shortResponseHoldsLastGates has raw values that differ from the response.
            p->setDATA_RECV_QV18RAW(CurveBlob::toBlob(spec.raw[0].isEmpty() ? spec.response[0] : spec.raw[0]));
            p->setDATA_TIMERECV_LOG10(CurveBlob::toBlob(spec.times[1]));
            p->setDATA_RECV_LOG10(CurveBlob::toBlob(spec.response[1]));
            p->setDATA_RECV_LOG10RAW(CurveBlob::toBlob(spec.raw[1].isEmpty() ? spec.response[1] : spec.raw[1]));
            p->setDATA_TIMERECV_LOG20(CurveBlob::toBlob(spec.times[2]));
            p->setDATA_RECV_LOG20(CurveBlob::toBlob(spec.response[2]));
            p->setDATA_RECV_LOG20RAW(CurveBlob::toBlob(spec.raw[2].isEmpty() ? spec.response[2] : spec.raw[2]));
            p->setHasZCoord(spec.hasZ);
            p->setXCoord(spec.x);
            p->setYCoord(spec.y);
            p->setZCoord(spec.z);
            p->commit();
            // Adds one sample per offs entry, so offs {40, 0} gives two samples under this point.
            for (double off : spec.offs) {
                Data_Sample* s = p->REF_Data_Sample()->addNew().value();
                s->setUSE(1);
                // A flat turn-off record settles at once: 2 samples in.
                s->setDATA_SOFF(CurveBlob::toBlob(QVector<double>(10, 0.0)));
                // Off 40 stores 2e6 / 40 = 50000, and off 0 stores 0. offTimeRule expects 40 back
                // for a single such sample.
                s->setSampleOffFs(off > 0.0 ? 2e6 / off : 0.0);
                s->commit();
            }
        }
    }

    // Loads a new collection on each call, so nothing built in the constructor is reused. The
    // returned pointer comes from the collection held in m_lines, and the next call replaces that
    // collection.
    Data_Line* line()
    {
        m_lines.reset(new HORM_Collection<Data_Line>(m_project.lib.get()));
        for (int i = 0; i < m_lines->size(); ++i) {
            Data_Line* l = m_lines->at(i).value();
            if (l && l->ID() == m_lineId)
                return l;
        }
        // Returns null when the line is not found; every test checks this with QVERIFY before
        // using the line.
        return nullptr;
    }
    LibHORM* lib() { return m_project.lib.get(); }

private:
    // Declared before m_lines, so m_lines is destroyed first, while the library that its
    // collection uses still exists.
    OpenProject m_project;
    int m_lineId = -1;
    std::unique_ptr<HORM_Collection<Data_Line>> m_lines;
};

// The window from 0 to 4e6 holds every kTimes gate; schemesAndWindow narrows it and uses gates
// outside it.
InvParam wideWindow()
{
    InvParam p;
    p.timeWindowStart = 0.0;
    p.timeWindowEnd = 4e6;
    return p;
}

// The outputs, pre-filled with marks that show whether anything was written.
struct Outputs {
    // Each output holds one -7 entry, a value that no station in these tests produces.
    QVector<QVector<double>> curves{{-7.0}};
    QVector<double> times{-7.0};
    QVector<double> stations{-7.0};
    QVector<double> offTimes{-7.0};
    QVector<GPSCoordinate> coordinates{GPSCoordinate{-7, -7, -7, -7, -7}};

    // For coordinates, only the size and the first lineNo are compared, which is enough to see
    // that the vector was not replaced.
    bool untouched() const
    {
        return curves == QVector<QVector<double>>{{-7.0}} && times == QVector<double>{-7.0}
            && stations == QVector<double>{-7.0} && offTimes == QVector<double>{-7.0}
            && coordinates.size() == 1 && coordinates.at(0).lineNo == -7.0f;
    }
};

// scheme 0, 1 and 2 select the QV18, LOG10 and LOG20 columns. first and last are row indices into
// the line's points, not station numbers.
Outputs run(Data_Line* line, const InvParam& param, bool transpose, int scheme, int first, int last)
{
    Outputs o;
    line->getLineData(param, &o.curves, &o.times, &o.stations, &o.offTimes, &o.coordinates, transpose, scheme,
                      first, last);
    return o;
}

// Checks a transposed matrix against the gate values of the given tags.
void verifyMatrix(const Outputs& o, const QVector<double>& tags, const QList<QVector<double>>& ownTimes, int scheme)
{
    // In transposed form there is one curve per gate time, and each curve holds one value per
    // station.
    QCOMPARE(o.curves.size(), o.times.size());
    for (int g = 0; g < o.times.size(); ++g) {
        QCOMPARE(o.curves.at(g).size(), tags.size());
        for (int s = 0; s < tags.size(); ++s) {
            // The station's own index is needed because gateValue's sign depends on it.
            const int own = ownTimes.at(s).indexOf(o.times.at(g));
            QVERIFY2(own >= 0, "gate time not among the station's own");
            // Transposed values are compared as absolute values; commonGateCount shows that the
            // untransposed form keeps the signs.
            const double expected = std::fabs(gateValue(tags.at(s) + scheme * 100000.0, o.times.at(g), own));
            QCOMPARE(o.curves.at(g).at(s), expected);
        }
    }
}

} // namespace

class tst_LineData : public QObject
{
    Q_OBJECT

private slots:
    void rowRange_data();
    void rowRange();
    void stationRange_data();
    void stationRange();
    void stationFilters();
    void offTimeRule_data();
    void offTimeRule();
    void coordinates_data();
    void coordinates();
    void damagedCoordinates_data();
    void damagedCoordinates();
    void commonGateCount_data();
    void commonGateCount();
    void gateMatching_data();
    void gateMatching();
    void shortResponseHoldsLastGates_data();
    void shortResponseHoldsLastGates();
    void schemesAndWindow_data();
    void schemesAndWindow();
    void nullOutputs();
    void timeNamedLine();
    void readsOnly();
};

// The expected behaviour: first clamps up to 0 and last clamps down to the final row. Nothing is
// written when first is past the end, when last is below first, or when both are negative.
void tst_LineData::rowRange_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QVector<double>>("expected");   // empty: nothing written

    QTest::newRow("whole line") << 0 << 4 << QVector<double>{100, 101, 102, 103, 104};
    QTest::newRow("first -5 starts at 0") << -5 << 2 << QVector<double>{100, 101, 102};
    QTest::newRow("last beyond the end") << 3 << 99 << QVector<double>{103, 104};
    QTest::newRow("one row") << 2 << 2 << QVector<double>{102};
    QTest::newRow("neighbourhood at the start") << -10 << 10 << QVector<double>{100, 101, 102, 103, 104};
    QTest::newRow("first equal to size") << 5 << 9 << QVector<double>{};
    QTest::newRow("first beyond size") << 7 << 9 << QVector<double>{};
    QTest::newRow("last before first") << 3 << 2 << QVector<double>{};
    QTest::newRow("both negative") << -5 << -1 << QVector<double>{};
}

void tst_LineData::rowRange()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QVector<double>, expected);

    // Row i holds station 100 + i, so each expected station number also names its row.
    LineFixture f({station(100), station(101), station(102), station(103), station(104)});
    Data_Line* line = f.line();
    QVERIFY(line);
    const Outputs o = run(line, wideWindow(), true, 0, first, last);
    // An empty expectation means that every output must still carry its -7 mark.
    if (expected.isEmpty()) {
        QVERIFY(o.untouched());
        return;
    }
    QCOMPARE(o.stations, expected);
    QCOMPARE(o.offTimes.size(), expected.size());
    QCOMPARE(o.coordinates.size(), expected.size());
    // Every row shares kTimes, so all five gates survive.
    QCOMPARE(o.times, kTimes);
    QList<QVector<double>> own;
    for (int i = 0; i < expected.size(); ++i)
        own << kTimes;
    verifyMatrix(o, expected, own, 0);
}

void tst_LineData::stationRange_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QVector<double>>("expected");   // empty: nothing written

    const QVector<double> all{50, 100, 150, 200, 250};
    // The bounds are inclusive: 100 and 200 themselves are kept.
    QTest::newRow("closed range 100..200") << 100.0 << 200.0 << 0 << 4 << QVector<double>{100, 150, 200};
    // A bound of -1, or an end at or below the start, switches the station range off, as the next
    // rows show.
    QTest::newRow("start -1 takes all") << -1.0 << 200.0 << 0 << 4 << all;
    QTest::newRow("end -1 takes all") << 100.0 << -1.0 << 0 << 4 << all;
    QTest::newRow("end equal to start takes all") << 150.0 << 150.0 << 0 << 4 << all;
    QTest::newRow("end below start takes all") << 200.0 << 100.0 << 0 << 4 << all;
    QTest::newRow("fractional bounds") << 99.5 << 150.5 << 0 << 4 << QVector<double>{100, 150};
    // Rows 1..3 give stations 100, 150 and 200, and the range 150..250 then keeps 150 and 200, so
    // both filters apply.
    QTest::newRow("range and rows together") << 150.0 << 250.0 << 1 << 3 << QVector<double>{150, 200};
    // No station falls inside 101..149, so the call writes nothing at all.
    QTest::newRow("range between stations") << 101.0 << 149.0 << 0 << 4 << QVector<double>{};
}

void tst_LineData::stationRange()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QVector<double>, expected);

    LineFixture f({station(50), station(100), station(150), station(200), station(250)});
    Data_Line* line = f.line();
    QVERIFY(line);
    InvParam p = wideWindow();
    p.startStation = start;
    p.endStation = end;
    const Outputs o = run(line, p, true, 0, first, last);
    if (expected.isEmpty()) {
        QVERIFY(o.untouched());
        return;
    }
    QCOMPARE(o.stations, expected);
    // Stations outside the range add no turn-off value.
    QCOMPARE(o.offTimes.size(), expected.size());
    QCOMPARE(o.curves.first().size(), expected.size());
}

void tst_LineData::stationFilters()
{
    // The stations in order are an unused one, a TYPE 1 one, a 120 with no gates, two more 120s
    // with different tags, and 130.
    StationSpec unused = station(100);
    unused.use = 0;
    unused.offs = {40};
    StationSpec typeOne = station(110);
    typeOne.type = 1;
    typeOne.offs = {40};
    // No gate times means an empty response in every scheme.
    StationSpec emptyCurve = station(120, {}, 120);
    emptyCurve.offs = {50};
    StationSpec first120 = station(120, kTimes, 121);
    first120.offs = {40};
    StationSpec second120 = station(120, kTimes, 122);
    // This repeat is never collected, so its off value 1 must not appear in offTimes.
    second120.offs = {1};
    StationSpec last = station(130);

    LineFixture f({unused, typeOne, emptyCurve, first120, second120, last});
    Data_Line* line = f.line();
    QVERIFY(line);
    const Outputs o = run(line, wideWindow(), true, 0, 0, 5);

    // The empty 120 is dropped after its turn-off value was taken; the next
    // 120 is collected and the third is a repeat.
    QCOMPARE(o.stations, (QVector<double>{120, 130}));
    // The values are 50 from the empty 120, 40 from the first collected 120, and 0 from 130, which
    // has no samples. The unused, TYPE 1 and repeated stations add none.
    QCOMPARE(o.offTimes, (QVector<double>{50, 40, 0}));
    QCOMPARE(o.coordinates.size(), 2);
    QCOMPARE(o.coordinates.at(0).pointNo, 120.0f);
    QCOMPARE(o.coordinates.at(1).pointNo, 130.0f);
    // Tag 121 shows that the first 120 with gates is the one kept.
    verifyMatrix(o, {121, 130}, {kTimes, kTimes}, 0);

    // An unused or TYPE 1 station alone gives nothing.
    LineFixture g({unused, typeOne});
    Data_Line* other = g.line();
    QVERIFY(other);
    // Both stations are filtered out, so no output is touched.
    QVERIFY(run(other, wideWindow(), true, 0, 0, 1).untouched());

    // A line without stations gives nothing.
    LineFixture h(QList<StationSpec>{});
    Data_Line* bare = h.line();
    QVERIFY(bare);
    QVERIFY(run(bare, wideWindow(), true, 0, -10, 10).untouched());
}

void tst_LineData::offTimeRule_data()
{
    // The expected value is the mean over all samples, zeros included. For example, {40, 0} gives
    // 40 / 2 = 20 and {40, 50, 0} gives 90 / 3 = 30. The row names state which means the code
    // under test replaces with 64.5.
    QTest::addColumn<QVector<double>>("sampleOffs");
    QTest::addColumn<double>("expected");

    // A station with no samples still gets one entry, 0.
    QTest::newRow("no samples") << QVector<double>{} << 0.0;
    QTest::newRow("mean 5 becomes 64.5") << QVector<double>{40, 0, 0, 0, 0, 0, 0, 0} << 64.5;
    QTest::newRow("mean 20 becomes 64.5") << QVector<double>{40, 0} << 64.5;
    QTest::newRow("mean 30 stays") << QVector<double>{40, 50, 0} << 30.0;
    QTest::newRow("mean 1 stays") << QVector<double>{1} << 1.0;
    QTest::newRow("mean 40 stays") << QVector<double>{40} << 40.0;
}

void tst_LineData::offTimeRule()
{
    QFETCH(QVector<double>, sampleOffs);
    QFETCH(double, expected);

    StationSpec s = station(100);
    s.offs = sampleOffs;
    LineFixture f({s});
    Data_Line* line = f.line();
    QVERIFY(line);
    const Outputs o = run(line, wideWindow(), true, 0, 0, 0);
    QCOMPARE(o.offTimes, QVector<double>{expected});
}

void tst_LineData::coordinates_data()
{
    QTest::addColumn<int>("hasZ");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::addColumn<QVector<float>>("expected");

    // Without read coordinates, the expected record uses the line number 3 as x, the station
    // number as y, and 100000 as z.
    QTest::newRow("missing, entity default") << -1 << 9.0 << 9.0 << 9.0 << QVector<float>{3, 45, 3, 45, 100000};
    QTest::newRow("missing, zero") << 0 << 9.0 << 9.0 << 9.0 << QVector<float>{3, 45, 3, 45, 100000};
    QTest::newRow("present") << 1 << 512.5 << 310.25 << 35.2
                             << QVector<float>{3, 45, 512.5f, 310.25f, 35.2f};
    QTest::newRow("present, flag 2") << 2 << 522.5 << 320.25 << -4.0
                                     << QVector<float>{3, 45, 522.5f, 320.25f, -4.0f};
    // The double loses digits in float; the expectation applies the same cast, so only that
    // conversion is allowed.
    QTest::newRow("projected easting rounds to float")
        << 1 << 512345.678 << 3456789.123 << 1200.5
        << QVector<float>{3, 45, static_cast<float>(512345.678), static_cast<float>(3456789.123), 1200.5f};
}

void tst_LineData::coordinates()
{
    QFETCH(int, hasZ);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QFETCH(QVector<float>, expected);

    StationSpec s = station(45);
    s.hasZ = hasZ;
    s.x = x;
    s.y = y;
    s.z = z;
    // Station 44 keeps hasZ -1, so it shows the fallback record beside the station under test.
    LineFixture f({station(44), s}, 3.0);
    Data_Line* line = f.line();
    QVERIFY(line);
    const Outputs o = run(line, wideWindow(), true, 0, 0, 1);
    QCOMPARE(o.coordinates.size(), 2);
    // The neighbour has no coordinates.
    const GPSCoordinate& n = o.coordinates.at(0);
    QCOMPARE((QVector<float>{n.lineNo, n.pointNo, n.x, n.y, n.z}), (QVector<float>{3, 44, 3, 44, 100000}));
    const GPSCoordinate& c = o.coordinates.at(1);
    QCOMPARE((QVector<float>{c.lineNo, c.pointNo, c.x, c.y, c.z}), expected);
}

void tst_LineData::damagedCoordinates_data()
{
    QTest::addColumn<int>("hasZ");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::addColumn<bool>("damaged");

    const double inf = std::numeric_limits<double>::infinity();
    // The largest float, held as a double, converts to float exactly; multiplying it by 1.0001
    // puts it out of float range.
    const double largest = double(std::numeric_limits<float>::max());
    QTest::newRow("easting 1e300") << 1 << 1e300 << 3e6 << 1200.0 << true;
    QTest::newRow("northing -1e300") << 1 << 5e5 << -1e300 << 1200.0 << true;
    QTest::newRow("elevation infinite") << 1 << 5e5 << 3e6 << inf << true;
    QTest::newRow("elevation -infinite") << 1 << 5e5 << 3e6 << -inf << true;
    QTest::newRow("just beyond single precision") << 1 << largest * 1.0001 << 3e6 << 1200.0 << true;
    QTest::newRow("largest single precision") << 1 << largest << 3e6 << -largest << false;
    // Without surveyed coordinates the stored ones are not read.
    QTest::newRow("not surveyed, 1e300 stored") << 0 << 1e300 << inf << -1e300 << false;
}

// A station whose surveyed coordinates no single-precision record can hold
// is left out of the line and named as damaged; its neighbours are not.
void tst_LineData::damagedCoordinates()
{
    QFETCH(int, hasZ);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QFETCH(bool, damaged);

    StationSpec s = station(45);
    s.hasZ = hasZ;
    s.x = x;
    s.y = y;
    s.z = z;
    // Every station has a sample, so offTimes would show a damaged station that was collected
    // anyway.
    s.offs = {40.0};
    StationSpec before = station(44);
    StationSpec after = station(46);
    before.offs = after.offs = {40.0};
    LineFixture f({before, s, after}, 3.0);
    Data_Line* line = f.line();
    QVERIFY(line);
    Outputs o;
    QVector<double> bad{-7.0};
    // The last argument collects damaged station numbers. The call is expected to succeed even
    // when a station is dropped, and it is expected to replace the -7 mark with an empty list when
    // no station is damaged.
    QVERIFY(line->getLineData(wideWindow(), &o.curves, &o.times, &o.stations, &o.offTimes, &o.coordinates, true,
                              0, 0, 2, nullptr, &bad));
    QCOMPARE(bad, damaged ? QVector<double>{45} : QVector<double>{});
    QCOMPARE(o.stations, damaged ? (QVector<double>{44, 46}) : (QVector<double>{44, 45, 46}));
    QCOMPARE(o.offTimes.size(), o.stations.size());
    QCOMPARE(o.coordinates.size(), o.stations.size());
    QCOMPARE(o.curves.first().size(), o.stations.size());
    for (const GPSCoordinate& c : o.coordinates) {
        QVERIFY(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
        // For station 45 with read coordinates, x and z must equal the stored values after float
        // conversion.
        QVERIFY(c.pointNo != 45.0f || hasZ <= 0 || (c.x == float(x) && c.z == float(z)));
    }
}

void tst_LineData::commonGateCount_data()
{
    QTest::addColumn<bool>("transpose");
    QTest::newRow("transposed") << true;
    QTest::newRow("one row per station") << false;
}

void tst_LineData::commonGateCount()
{
    QFETCH(bool, transpose);

    QVector<double> table;
    // Builds 18 gate times spaced evenly in log10, for example i = 6 gives 100 and i = 12 gives
    // 1000.
    for (int i = 0; i < 18; ++i)
        table << 10.0 * std::pow(10.0, i / 6.0);
    // With 18, 16 and 17 gates, all three stations share only the first 16 times.
    LineFixture f({station(100, table.mid(0, 18)), station(101, table.mid(0, 16)), station(102, table.mid(0, 17))});
    Data_Line* line = f.line();
    QVERIFY(line);
    const Outputs o = run(line, wideWindow(), transpose, 0, 0, 2);

    // Output times stop at the shortest station's 16 gates.
    QCOMPARE(o.times, table.mid(0, 16));
    QCOMPARE(o.stations, (QVector<double>{100, 101, 102}));
    if (transpose) {
        QCOMPARE(o.curves.size(), 16);
        verifyMatrix(o, {100, 101, 102}, {table, table, table}, 0);
    } else {
        QCOMPARE(o.curves.size(), 3);
        for (int s = 0; s < 3; ++s)
            QCOMPARE(o.curves.at(s), responseFor(100 + s, table.mid(0, 16)));
        // Signed values are kept without transposing.
        QVERIFY(o.curves.at(0).at(1) < 0.0);
    }
}

void tst_LineData::gateMatching_data()
{
    QTest::addColumn<QList<QVector<double>>>("stationTimes");
    // -1: as long as the times; otherwise the response (and the raw column)
    // holds only that many of the last gates.
    QTest::addColumn<QVector<int>>("responseLengths");
    QTest::addColumn<QVector<double>>("expected");        // empty: nothing written

    const QVector<double> full = kTimes;
    QTest::newRow("second station lacks a middle gate")
        << QList<QVector<double>>{full, {10, 20, 40, 50}, full} << QVector<int>{-1, -1, -1}
        << QVector<double>{10, 20, 40, 50};
    QTest::newRow("first station lacks a gate")
        << QList<QVector<double>>{{10, 20, 40, 50}, full} << QVector<int>{-1, -1} << QVector<double>{10, 20, 40, 50};
    QTest::newRow("first gate missing")
        << QList<QVector<double>>{full, {20, 30, 40, 50}} << QVector<int>{-1, -1} << QVector<double>{20, 30, 40, 50};
    // The gates shared by {10, 30, 40, 50} and {10, 20, 30, 50} are {10, 30, 50}.
    QTest::newRow("different gates missing")
        << QList<QVector<double>>{{10, 30, 40, 50}, {10, 20, 30, 50}} << QVector<int>{-1, -1}
        << QVector<double>{10, 30, 50};
    // The second station has values only for its last three gates, so only 30, 40 and 50 are
    // usable.
    QTest::newRow("edited response shorter than its gates")
        << QList<QVector<double>>{full, full} << QVector<int>{-1, 3} << QVector<double>{30, 40, 50};
    // Length 4 on kTimes covers gates 20 to 50; taking the gates it shares with {10, 20, 40, 50}
    // leaves {20, 40, 50}.
    QTest::newRow("shorter response and a missing gate")
        << QList<QVector<double>>{{10, 20, 40, 50}, full} << QVector<int>{-1, 4} << QVector<double>{20, 40, 50};
    QTest::newRow("no shared gate")
        << QList<QVector<double>>{{10, 20}, {30, 40}} << QVector<int>{-1, -1} << QVector<double>{};
}

void tst_LineData::gateMatching()
{
    QFETCH(QList<QVector<double>>, stationTimes);
    QFETCH(QVector<int>, responseLengths);
    QFETCH(QVector<double>, expected);

    QList<StationSpec> specs;
    QVector<double> tags;
    QList<QVector<double>> own;
    for (int i = 0; i < stationTimes.size(); ++i) {
        StationSpec s = station(100 + i, stationTimes.at(i));
        const int len = responseLengths.at(i);
        if (len >= 0) {
            for (int k = 0; k < 3; ++k)
                s.response[k] = s.response[k].mid(s.response[k].size() - len);
        }
        specs << s;
        tags << 100 + i;
        own << stationTimes.at(i);
    }
    LineFixture f(specs);
    Data_Line* line = f.line();
    QVERIFY(line);

    // All three schemes are checked on the same line, so a mismatched column would give values
    // with the wrong scheme offset.
    for (int scheme = 0; scheme < 3; ++scheme) {
        const Outputs o = run(line, wideWindow(), true, scheme, 0, specs.size() - 1);
        if (expected.isEmpty()) {
            QVERIFY(o.untouched());
            continue;
        }
        QCOMPARE(o.times, expected);
        QCOMPARE(o.stations, tags);
        verifyMatrix(o, tags, own, scheme);

        // The untransposed call must give the same times, with one signed row per station.
        const Outputs rows = run(line, wideWindow(), false, scheme, 0, specs.size() - 1);
        QCOMPARE(rows.times, expected);
        for (int s = 0; s < tags.size(); ++s) {
            QCOMPARE(rows.curves.at(s).size(), expected.size());
            for (int g = 0; g < expected.size(); ++g) {
                const int at = own.at(s).indexOf(expected.at(g));
                QCOMPARE(rows.curves.at(s).at(g), gateValue(tags.at(s) + scheme * 100000.0, expected.at(g), at));
            }
        }
    }
}

void tst_LineData::shortResponseHoldsLastGates_data()
{
    QTest::addColumn<double>("tmin");
    QTest::addColumn<int>("rawLength");
    QTest::addColumn<QVector<double>>("times");
    QTest::addColumn<QVector<double>>("values");   // of the edited station

    // Station 101 stores the edited values 7030, 7040, 7050 of its last three
    // gates only, as an earlier version wrote them; its raw curve is 1010 ...
    QTest::newRow("whole line") << 0.0 << 5 << QVector<double>{10, 20, 30, 40, 50}
                                << QVector<double>{1010, 1020, 7030, 7040, 7050};
    QTest::newRow("window from 15") << 15.0 << 5 << QVector<double>{20, 30, 40, 50}
                                    << QVector<double>{1020, 7030, 7040, 7050};
    QTest::newRow("window from 35") << 35.0 << 5 << QVector<double>{40, 50} << QVector<double>{7040, 7050};
    // With raw length 2 the raw column is shorter than the gates, and the expected output starts
    // at the first edited gate.
    QTest::newRow("raw curve damaged: no value before the edit") << 0.0 << 2 << QVector<double>{30, 40, 50}
                                                                 << QVector<double>{7030, 7040, 7050};
}

void tst_LineData::shortResponseHoldsLastGates()
{
    QFETCH(double, tmin);
    QFETCH(int, rawLength);
    QFETCH(QVector<double>, times);
    QFETCH(QVector<double>, values);

    StationSpec edited = station(101);
    for (int k = 0; k < 3; ++k) {
        edited.response[k] = {7030, 7040, 7050};
        // rawLength 2 keeps only 1010 and 1020.
        edited.raw[k] = QVector<double>{1010, 1020, 1030, 1040, 1050}.mid(0, rawLength);
    }
    LineFixture f({station(100), edited});
    Data_Line* line = f.line();
    QVERIFY(line);
    InvParam p = wideWindow();
    p.timeWindowStart = tmin;
    for (int scheme = 0; scheme < 3; ++scheme) {
        const Outputs rows = run(line, p, false, scheme, 0, 1);
        QCOMPARE(rows.times, times);
        QCOMPARE(rows.curves.size(), 2);
        QCOMPARE(rows.curves.at(1), values);
        // The other station keeps its own values on the same gates.
        for (int g = 0; g < times.size(); ++g)
            QCOMPARE(rows.curves.at(0).at(g), gateValue(100 + scheme * 100000.0, times.at(g), kTimes.indexOf(times.at(g))));
    }
}

void tst_LineData::schemesAndWindow_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<double>("tmin");
    QTest::addColumn<double>("tmax");
    QTest::addColumn<QVector<double>>("expected");   // empty: nothing written

    // The window is inclusive at both ends, so 10 and 4e6 are kept while 5 and 5e6 are dropped.
    const QVector<double> kept{10, 20, 4e6};
    QTest::newRow("QV18, closed window") << 0 << 10.0 << 4e6 << kept;
    QTest::newRow("LOG10, closed window") << 1 << 10.0 << 4e6 << kept;
    QTest::newRow("LOG20, closed window") << 2 << 10.0 << 4e6 << kept;
    QTest::newRow("LOG20, narrow window") << 2 << 15.0 << 25.0 << QVector<double>{20};
    QTest::newRow("window holds no gate") << 0 << 1e7 << 2e7 << QVector<double>{};
    // A scheme outside 0 to 2 selects no column, so nothing is written.
    QTest::newRow("scheme 3") << 3 << 10.0 << 4e6 << QVector<double>{};
    QTest::newRow("scheme -1") << -1 << 10.0 << 4e6 << QVector<double>{};
}

void tst_LineData::schemesAndWindow()
{
    QFETCH(int, scheme);
    QFETCH(double, tmin);
    QFETCH(double, tmax);
    QFETCH(QVector<double>, expected);

    const QVector<double> times{5, 10, 20, 4e6, 5e6};
    // Each scheme stores other values, so the right column shows.
    LineFixture f({station(100, times), station(101, times)});
    Data_Line* line = f.line();
    QVERIFY(line);
    InvParam p = wideWindow();
    p.timeWindowStart = tmin;
    p.timeWindowEnd = tmax;
    const Outputs o = run(line, p, true, scheme, 0, 1);
    if (expected.isEmpty()) {
        QVERIFY(o.untouched());
        return;
    }
    QCOMPARE(o.times, expected);
    verifyMatrix(o, {100, 101}, {times, times}, scheme);
}

// A null curve, time or station output must stop the call before it writes to any other output.
void tst_LineData::nullOutputs()
{
    LineFixture f({station(100), station(101)});
    Data_Line* line = f.line();
    QVERIFY(line);

    Outputs o;
    line->getLineData(wideWindow(), nullptr, &o.times, &o.stations, &o.offTimes, &o.coordinates, true, 0, 0, 1);
    QVERIFY(o.untouched());
    line->getLineData(wideWindow(), &o.curves, nullptr, &o.stations, &o.offTimes, &o.coordinates, true, 0, 0, 1);
    QVERIFY(o.untouched());
    line->getLineData(wideWindow(), &o.curves, &o.times, nullptr, &o.offTimes, &o.coordinates, true, 0, 0, 1);
    QVERIFY(o.untouched());

    // Without turn-off and coordinate outputs the rest is still assembled.
    line->getLineData(wideWindow(), &o.curves, &o.times, &o.stations, nullptr, nullptr, true, 0, 0, 1);
    QCOMPARE(o.stations, (QVector<double>{100, 101}));
    QCOMPARE(o.times, kTimes);
    QCOMPARE(o.offTimes, QVector<double>{-7.0});
    QCOMPARE(o.coordinates.size(), 1);
}

void tst_LineData::timeNamedLine()
{
    // On a TYPE 1 line station numbers are instants in milliseconds; two
    // instants 1 ms apart are the same float but different stations.
    const double t0 = 1.6e12;
    StationSpec a = station(t0, kTimes, 1);
    StationSpec b = station(t0 + 1.0, kTimes, 2);
    // The tag differs but the station number equals t0 exactly, so it is dropped as a repeat when
    // compared as a double.
    StationSpec repeat = station(t0, kTimes, 3);
    // Line name 7 with TYPE 1 makes the line's stations time instants.
    LineFixture f({a, b, repeat}, 7.0, 1);
    Data_Line* line = f.line();
    QVERIFY(line);
    InvParam p = wideWindow();
    p.startStation = t0;
    // Here the end lies above the start, so the range applies as a closed range and keeps both
    // instants.
    p.endStation = t0 + 1.0;
    const Outputs o = run(line, p, true, 0, 0, 2);
    QCOMPARE(o.stations, (QVector<double>{t0, t0 + 1.0}));
    QCOMPARE(o.coordinates.size(), 2);
    // The two instants become the same float, which is why only the second record is checked
    // against its own cast.
    QCOMPARE(o.coordinates.at(1).pointNo, static_cast<float>(t0 + 1.0));
    // Without coordinates, z falls back to 100000 even on a time-named line.
    QCOMPARE(o.coordinates.at(1).z, 100000.0f);
    verifyMatrix(o, {1, 2}, {kTimes, kTimes}, 0);
}

void tst_LineData::readsOnly()
{
    StationSpec s = station(100);
    // Two samples give the call raw records to read for the turn-off value.
    s.offs = {40, 0};
    LineFixture f({s, station(101)});
    Data_Line* line = f.line();
    QVERIFY(line);

    QStringList trace;
    // The trace records every statement text between being set and being cleared, so only
    // statements from the getLineData call are checked.
    f.lib()->setStatementTrace(&trace);
    const Outputs o = run(line, wideWindow(), true, 0, 0, 1);
    f.lib()->setStatementTrace(nullptr);
    QCOMPARE(o.stations.size(), 2);

    QVERIFY(trace.contains("BEGIN"));
    // The reads run inside a transaction that ends in COMMIT, and no statement may write.
    QCOMPARE(trace.last(), QString("COMMIT"));
    for (const QString& statement : trace) {
        QVERIFY2(!statement.startsWith("UPDATE") && !statement.startsWith("INSERT")
                     && !statement.startsWith("DELETE"),
                 qPrintable(statement));
    }

    // The raw records read for the turn-off values are not kept in memory.
    HORM_Collection<Data_Sample>* samples = line->REF_Data_Point()->at(0).value()->REF_Data_Sample();
    QCOMPARE(samples->size(), 2);
    for (int i = 0; i < samples->size(); ++i)
        QVERIFY(!samples->at(i).value()->lazyColumnsLive());
}

// Runs the test without a GUI application; the .moc include is needed because Q_OBJECT is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(tst_LineData)
#include "tst_linedata.moc"
