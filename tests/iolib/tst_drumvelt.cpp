/*
 * Tests Drumvelt's gate time tables, its getCurrentTimeScale, its copy and move, and its three
 * time-window and three gate-statistics calls, each picked by a Scheme value. The helpers in the
 * anonymous namespace give independent references. scanPerGate gates samples by scanning every
 * sample for every gate. loadingSmoothing and movingMeans build the smoothing a loading applies.
 * trueErrors finds each gate's exact standard error by passing unit impulses through movingMeans
 * and the window call. The private statics route a Scheme or a table name to the matching Drumvelt
 * member, and each `_data` slot feeds QtTest rows to the slot of the same name.
 */
#include "iolib/Drumvelt.h"

#include "common/TestHelpers.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// NaN is fed as a time, as a maximum and as a sample, to check that the code skips it or keeps it
// to its own gate.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each scheme gates on its own table, chosen in gateTable; the numeric values are only used to tag
// data rows.
enum Scheme { QELVA18 = 0, LOG10 = 1, LOG20 = 2 };

// Midpoint of two neighbouring gate centres, written as the gate rules do.
double mid(double a, double b)
{
    // The boundary samples in the data rows sit exactly on these values, so they land on a gate
    // edge.
    return (b + a) * 0.5;
}

// A run of table entries 10^(k/n), k = k0..k1, rounded to the given digits.
struct Run {
    // n entries per decade, exponents k0 through k1 inclusive, rounded to `digits` significant
    // digits; {10, 10, 18, 7} gives 10, 12.58925, ... up to 10^1.8.
    int n, k0, k1, digits;
};

// The gate rules written out directly: every gate scans every sample.
void scanPerGate(const QVector<double> &table, bool inclusiveMiddle,
                 QVector<double> *times, QVector<double> *values)
{
    // Only whole time/value pairs count, so extra entries in the longer vector are ignored, as in
    // the rows "values shorter/longer than times".
    const int count = qMin(times->size(), values->size());
    // Starting from NaN lets the first time set tmax. A later NaN fails the comparison and is
    // skipped. If all times are NaN, tmax stays NaN and no table entry passes `e <= tmax`.
    double tmax = kNaN;
    for (int k = 0; k < count; ++k)
        if (std::isnan(tmax) || times->at(k) > tmax)
            tmax = times->at(k);
    QVector<double> g;
    // Admissible gates are the table entries from 10 up to the latest time; a latest time of 13 on
    // timeScale20 keeps 10, 11.22018 and 12.58925.
    for (double e : table)
        if (10.0 <= e && e <= tmax)
            g.append(e);
    const int n = g.size();
    QVector<double> outT, outV;
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        int used = 0;
        for (int k = 0; k < count; ++k) {
            const double t = times->at(k);
            // A sample before 10 us never counts, and a NaN time fails this test as well.
            bool in = t >= 10.0;
            // The first gate runs from 10 up to, but not including, the midpoint to the second
            // gate. The last gate has no upper bound, so everything past the final entry piles
            // into it. A lone gate takes every sample from 10 on. Middle gates close on the left;
            // on the right they close only when inclusiveMiddle is set. Example (log20): samples
            // 10, m01, m12, m23, 15 with values 1, 2, 4, 8, 16 give 1, (2+4)/2 = 3, (4+8)/2 = 6
            // and (8+16)/2 = 12.
            if (n >= 2 && i == 0)
                in = in && t < mid(g[0], g[1]);
            else if (n >= 2 && i == n - 1)
                in = in && t >= mid(g[n - 2], g[n - 1]);
            else if (n >= 2)
                in = in && t >= mid(g[i - 1], g[i])
                     && (inclusiveMiddle ? t <= mid(g[i], g[i + 1]) : t < mid(g[i], g[i + 1]));
            if (in) {
                sum += values->at(k);
                ++used;
            }
        }
        // A gate that no sample falls in is dropped, so the output can be shorter than g.
        if (used > 0) {
            outT.append(g[i]);
            outV.append(sum / used);
        }
    }
    *times = outT;
    *values = outV;
}

// The loading's moving means as half-widths: none on the first 11 samples,
// three points to the 101st, five after, three on the last but one.
QVector<int> loadingSmoothing(int n)
{
    // For n = 2000 the half-widths are 0 up to index 10, 1 for 11..100, 2 for 101..1997, 1 at 1998
    // and 0 at 1999.
    QVector<int> h(n, 0);
    for (int i = 11; i < n - 2; ++i)
        h[i] = i <= 100 ? 1 : 2;
    // Below 11 samples every half-width stays 0.
    if (n >= 11)
        h[n - 2] = 1;
    return h;
}

// Each sample as the mean of the 2h+1 around it.
QVector<double> movingMeans(const QVector<double> &x, const QVector<int> &half)
{
    QVector<double> s(x.size());
    for (int k = 0; k < x.size(); ++k) {
        // The window is cut so it never leaves x. A half vector shorter than x (even an empty one)
        // means no smoothing from that point on. At k = 1 with a half-width of 2 the mean is taken
        // over x[0..2].
        const int h = std::min({half.value(k, 0), k, int(x.size()) - 1 - k});
        double sum = 0.0;
        for (int j = k - h; j <= k + h; ++j)
            sum += x[j];
        s[k] = sum / (2 * h + 1);
    }
    return s;
}

// The true standard error of each gate's mean of r records whose samples
// carry independent noise of the given variances: each sample's variance
// weighed by the square of its share in the gate's mean, through the
// moving means (found by gating the moving means of one unit sample at a
// time with the window call itself).
QVector<double> trueErrors(Drumvelt &d, int scheme, const QVector<double> &times, const QVector<double> &variance,
                           const QVector<int> &half, int r, QVector<double> *gateTimes)
{
    // A first pass with all-ones values only learns which gates these times form.
    QVector<double> t = times, v = QVector<double>(times.size(), 1.0);
    if (scheme == 0)
        d.QELVA18TimeWindow(&t, &v);
    else if (scheme == 1)
        d.QVLOG10TimeWindow(&t, &v);
    else
        d.QVLOG20TimeWindow(&t, &v);
    *gateTimes = t;
    QVector<double> sum(t.size(), 0.0);
    QVector<double> unit(times.size(), 0.0);
    // Moving means and gate means are both linear, so the gated, smoothed unit impulse at j gives
    // sample j's weight w[g] in each gate's mean. The variance of a gate's mean is the sum of w²
    // σ² over j, divided by r for the mean of r records; the square root then gives the standard
    // error.
    for (int j = 0; j < times.size(); ++j) {
        unit.fill(0.0);
        unit[j] = 1.0;
        // gt restarts from the full times on each pass, so the impulse is gated over the same
        // samples as the first pass.
        QVector<double> gt = times, w = movingMeans(unit, half);
        if (scheme == 0)
            d.QELVA18TimeWindow(&gt, &w);
        else if (scheme == 1)
            d.QVLOG10TimeWindow(&gt, &w);
        else
            d.QVLOG20TimeWindow(&gt, &w);
        for (int g = 0; g < gt.size(); ++g)
            sum[t.indexOf(gt[g])] += w[g] * w[g] * variance[j];
    }
    for (double &x : sum)
        x = std::sqrt(x / r);
    return sum;
}

// Box–Muller gives one standard normal value per call. u1 has a floor of 1e-12 because
// generateDouble may return 0, and the log of 0 has no finite value.
double normal(QRandomGenerator &rng)
{
    const double u1 = std::max(1e-12, rng.generateDouble());
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * rng.generateDouble());
}

bool sameBits(const QVector<double> &a, const QVector<double> &b)
{
    // Results must match bit for bit, not within a tolerance: -0.0 and 0.0 differ, while NaNs with
    // the same bits match.
    return a.size() == b.size()
           && std::memcmp(a.constData(), b.constData(), sizeof(double) * size_t(a.size())) == 0;
}

} // namespace

// Scheme must be registered as a metatype to serve as a QTest data column.
Q_DECLARE_METATYPE(Scheme)

class TestDrumvelt : public QObject
{
    Q_OBJECT

private:
    // Returns a reference into d, so d must outlive it. Any name not listed falls to timeScale30.
    static const QVector<double> &table(const Drumvelt &d, const QString &name)
    {
        if (name == "timeScaleMixed") return d.timeScaleMixed;
        if (name == "timeScaleQELVA18") return d.timeScaleQELVA18;
        if (name == "timeScale10") return d.timeScale10;
        if (name == "timeScale20") return d.timeScale20;
        return d.timeScale30;
    }

    static QVector<double> gateTable(const Drumvelt &d, Scheme s)
    {
        // LOG10 gates on timeScale30 and LOG20 on timeScale20; scanPerGate and
        // windowsMatchPerGateScan depend on this mapping.
        return s == QELVA18 ? d.timeScaleQELVA18 : s == LOG10 ? d.timeScale30 : d.timeScale20;
    }

    static void statistics(Drumvelt &d, Scheme s, QVector<double> *t, const QVector<QVector<double>> &records,
                           const QVector<int> &half, QVector<double> *means, QVector<double> *errors)
    {
        if (s == QELVA18)
            d.QELVA18GateStatistics(t, records, half, means, errors);
        else if (s == LOG10)
            d.QVLOG10GateStatistics(t, records, half, means, errors);
        else
            d.QVLOG20GateStatistics(t, records, half, means, errors);
    }

    static void window(Drumvelt &d, Scheme s, QVector<double> *t, QVector<double> *v)
    {
        if (s == QELVA18)
            d.QELVA18TimeWindow(t, v);
        else if (s == LOG10)
            d.QVLOG10TimeWindow(t, v);
        else
            d.QVLOG20TimeWindow(t, v);
    }

    // How each table is made up, from the instrument's definition.
    static QVector<Run> runs(const QString &name)
    {
        // The run counts must add up to the table sizes checked in tableShape: the head gives
        // 9+1+1+20 = 31, so mixed has 31+15+20 = 66 entries and QELVA18 has 31+20+60+6 = 117.
        // Entry 31 is 10^(57/19) = 1000. 10^(23/12) = 82.54042 and 10^(47/24) = 90.85176 are the
        // two odd single entries. The QELVA18 tail 10^(61/10) .. 10^(66/10) ends at 3981072.
        const QVector<Run> mixedHead = {{10, 10, 18, 7}, {12, 23, 23, 7}, {24, 47, 47, 7},
                                        {19, 38, 57, 7}};
        if (name == "timeScaleMixed")
            return mixedHead + QVector<Run>{{15, 46, 60, 7}, {10, 41, 60, 7}};
        if (name == "timeScaleQELVA18")
            return mixedHead + QVector<Run>{{20, 61, 80, 7}, {30, 121, 180, 6}, {10, 61, 66, 7}};
        if (name == "timeScale10")
            return {{10, 10, 60, 7}};
        if (name == "timeScale20")
            return {{20, 20, 120, 7}};
        return {{30, 30, 180, 6}};
    }

private slots:
    // Each `_data` slot supplies the rows for the slot of the same name that follows it.
    void tableShape_data();
    void tableShape();
    void tableEntriesFollowRule_data();
    void tableEntriesFollowRule();
    void tableLandmarks_data();
    void tableLandmarks();
    void currentTimeScale_data();
    void currentTimeScale();
    void copyAndMove();

    void windows_data();
    void windows();
    void windowsMatchPerGateScan_data();
    void windowsMatchPerGateScan();
    void nullArgumentsLeaveOtherUntouched();

    void statisticsMeansAreTheWindowsUnfolded_data();
    void statisticsMeansAreTheWindowsUnfolded();
    void statisticsErrorsMatchTheNoise_data();
    void statisticsErrorsMatchTheNoise();
    void statisticsSeeNoiseThatIsNotWhite();
    void statisticsShrugOffASpike();
    void statisticsEdges();
};

void TestDrumvelt::tableShape_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("last");
    QTest::newRow("mixed") << "timeScaleMixed" << 66 << 1000000.0;
    QTest::newRow("qelva18") << "timeScaleQELVA18" << 117 << 3981072.0;
    QTest::newRow("10") << "timeScale10" << 51 << 1000000.0;
    QTest::newRow("20") << "timeScale20" << 101 << 1000000.0;
    QTest::newRow("30") << "timeScale30" << 151 << 1000000.0;
}

void TestDrumvelt::tableShape()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(double, last);
    const Drumvelt d;
    const QVector<double> &t = table(d, name);
    QCOMPARE(t.size(), size);
    QCOMPARE(t.first(), 10.0);
    QCOMPARE(t.last(), last);
    // Entries must rise strictly, with no repeats where two runs meet.
    for (int i = 1; i < t.size(); ++i)
        QVERIFY2(t[i - 1] < t[i], qPrintable(QString("not ascending at %1").arg(i)));
}

void TestDrumvelt::tableEntriesFollowRule_data()
{
    QTest::addColumn<QString>("name");
    for (const char *n : {"timeScaleMixed", "timeScaleQELVA18", "timeScale10", "timeScale20",
                          "timeScale30"})
        QTest::newRow(n) << QString(n);
}

void TestDrumvelt::tableEntriesFollowRule()
{
    QFETCH(QString, name);
    const Drumvelt d;
    const QVector<double> &t = table(d, name);
    int i = 0;
    for (const Run &r : runs(name)) {
        for (int k = r.k0; k <= r.k1; ++k, ++i) {
            QVERIFY2(i < t.size(), "table shorter than its definition");
            const double exact = std::pow(10.0, double(k) / r.n);
            // Rounding goes through a 'g' string, so the table must hold exactly the double that
            // this text parses to, compared with `==`.
            const double rounded = QString::number(exact, 'g', r.digits).toDouble();
            QVERIFY2(t[i] == rounded,
                     qPrintable(QString("entry %1 (10^(%2/%3)): %4, expected %5")
                                    .arg(i).arg(k).arg(r.n)
                                    .arg(t[i], 0, 'g', 17).arg(rounded, 0, 'g', 17)));
        }
    }
    // The table may hold no entries past what its runs define.
    QCOMPARE(i, t.size());
}

void TestDrumvelt::tableLandmarks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("entry");   // counted from 1
    QTest::addColumn<double>("value");
    QTest::newRow("qelva18 31") << "timeScaleQELVA18" << 31 << 1000.0;
    QTest::newRow("qelva18 32") << "timeScaleQELVA18" << 32 << 1122.018;
    QTest::newRow("qelva18 51") << "timeScaleQELVA18" << 51 << 10000.0;
    // Entry 52 is the first one in the six-digit run of 30 per decade, 10^(121/30).
    QTest::newRow("qelva18 52, six digits") << "timeScaleQELVA18" << 52 << 10797.8;
    QTest::newRow("qelva18 111") << "timeScaleQELVA18" << 111 << 1000000.0;
    QTest::newRow("qelva18 112") << "timeScaleQELVA18" << 112 << 1258925.0;
    QTest::newRow("mixed odd 82") << "timeScaleMixed" << 10 << 82.54042;
    QTest::newRow("mixed odd 90") << "timeScaleMixed" << 11 << 90.85176;
    QTest::newRow("mixed 7 digits") << "timeScaleMixed" << 2 << 12.58925;
    QTest::newRow("30, six digits low") << "timeScale30" << 2 << 10.7978;
    QTest::newRow("30, six digits high") << "timeScale30" << 150 << 926119.0;
    QTest::newRow("20, seven digits") << "timeScale20" << 100 << 891250.9;
}

void TestDrumvelt::tableLandmarks()
{
    QFETCH(QString, name);
    QFETCH(int, entry);
    QFETCH(double, value);
    const Drumvelt d;
    QCOMPARE(table(d, name).at(entry - 1), value);
}

void TestDrumvelt::currentTimeScale_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QVector<double>>("source");
    QTest::addColumn<QVector<double>>("expected");

    const Drumvelt d;
    // The first 24 entries of timeScale20 run from 10 to 10^(43/20) = 141.2538; the next, 10^2.2 ≈
    // 158.5, is above 150.
    const QVector<double> up150 = d.timeScale20.mid(0, 24);
    QTest::newRow("10..150 on 20 per decade") << 10.0 << 150.0 << d.timeScale20 << up150;
    // The upper limit is inclusive: a max equal to an entry keeps that entry.
    QTest::newRow("max on an entry is kept") << 10.0 << 141.2538 << d.timeScale20 << up150;
    QTest::newRow("max below 10") << 10.0 << 9.99 << d.timeScale20 << QVector<double>();
    QTest::newRow("max NaN") << 10.0 << kNaN << d.timeScale20 << QVector<double>();
    // 5 is under the minimum, 200 is over the maximum, and the NaN entry is dropped.
    QTest::newRow("NaN entry skipped") << 10.0 << 100.0 << QVector<double>{5, 10, kNaN, 20, 200}
                                       << QVector<double>{10, 20};
}

void TestDrumvelt::currentTimeScale()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QVector<double>, source);
    QFETCH(QVector<double>, expected);
    Drumvelt d;
    const QVector<double> got = d.getCurrentTimeScale(min, max, source);
    QCOMPARE(got, expected);
    if (expected.size() == 24)
        QCOMPARE(got.last(), 141.2538);
}

void TestDrumvelt::copyAndMove()
{
    Drumvelt source;
    const Drumvelt copy(source);
    QCOMPARE(copy.timeScaleQELVA18, source.timeScaleQELVA18);
    QCOMPARE(copy.timeScale30, source.timeScale30);

    // The test requires a move to leave every table of the source empty.
    Drumvelt moved(std::move(source));
    QCOMPARE(moved.timeScale20, copy.timeScale20);
    for (const char *n : {"timeScaleMixed", "timeScaleQELVA18", "timeScale10", "timeScale20",
                          "timeScale30"})
        QVERIFY2(table(source, n).isEmpty(), n);

    // A moved-from object forms no gates on any scheme.
    for (Scheme s : {QELVA18, LOG10, LOG20}) {
        QVector<double> t{10, 11, 12, 13}, v{1, 2, 3, 4};
        // With empty tables no gate is admissible, so both vectors must come back empty.
        window(source, s, &t, &v);
        QVERIFY(t.isEmpty());
        QVERIFY(v.isEmpty());
    }

    Drumvelt target;
    target = std::move(moved);
    QCOMPARE(target.timeScaleMixed, copy.timeScaleMixed);
    QVERIFY(moved.timeScaleMixed.isEmpty());
    Drumvelt assigned;
    assigned = copy;
    QCOMPARE(assigned.timeScale10, copy.timeScale10);
}

void TestDrumvelt::windows_data()
{
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<QVector<double>>("times");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QVector<double>>("gateTimes");
    QTest::addColumn<QVector<double>>("gateValues");
    using V = QVector<double>;

    // The latest time, 13, admits three gates with midpoints near 10.61 and 11.90: 10 gives 1, 11
    // gives 2, and 12 and 13 fall in the last gate for a mean of 3.5.
    QTest::newRow("log20 three gates")
        << LOG20 << V{10, 11, 12, 13} << V{1, 2, 3, 4}
        << V{10, 11.22018, 12.58925} << V{1, 2, 3.5};
    QTest::newRow("log20 sample before 10 us ignored")
        << LOG20 << V{5, 10, 11, 12, 13} << V{100, 1, 2, 3, 4}
        << V{10, 11.22018, 12.58925} << V{1, 2, 3.5};
    // Sample order must not matter: the result matches the sorted row above.
    QTest::newRow("log20 unsorted times")
        << LOG20 << V{13, 10, 12, 11} << V{4, 1, 3, 2}
        << V{10, 11.22018, 12.58925} << V{1, 2, 3.5};
    // 13 is past the 11.90 midpoint, so gate 11.22018 has no sample and is dropped.
    QTest::newRow("log20 gate without samples dropped")
        << LOG20 << V{10, 13} << V{1, 2} << V{10, 12.58925} << V{1, 2};

    // Boundaries: under the 30- and 20-per-decade schemes a sample on a
    // middle gate's upper boundary counts in both gates (not so on the first
    // gate's); under the 18-channel scheme only in the later gate.
    QTest::newRow("log20 samples on boundaries")
        << LOG20
        << V{10, mid(10, 11.22018), mid(11.22018, 12.58925), mid(12.58925, 14.12538), 15}
        << V{1, 2, 4, 8, 16}
        << V{10, 11.22018, 12.58925, 14.12538} << V{1, 3, 6, 12};
    // The first midpoint (value 2) opens gate 10.7978. The second (value 4) counts both there and
    // in the last gate, giving (2+4)/2 = 3 and (4+8)/2 = 6.
    QTest::newRow("log10 samples on boundaries")
        << LOG10 << V{10, mid(10, 10.7978), mid(10.7978, 11.6591), 12} << V{1, 2, 4, 8}
        << V{10, 10.7978, 11.6591} << V{1, 3, 6};
    // With exclusive upper edges each boundary sample counts only once, so the middle gates give 2
    // and 4, and the last gives (8+16)/2 = 12.
    QTest::newRow("qelva18 samples on boundaries")
        << QELVA18
        << V{10, mid(10, 12.58925), mid(12.58925, 15.84893), mid(15.84893, 19.95262), 25}
        << V{1, 2, 4, 8, 16}
        << V{10, 12.58925, 15.84893, 19.95262} << V{1, 2, 4, 12};
    // 885.8668 is 10^(56/19). The sample at its midpoint with 1000 opens gate 1000, and the sample
    // at mid(1000, 1122.018) goes only to the last gate: (2+4)/2 = 3.
    QTest::newRow("qelva18 boundary in the 19-per-decade run")
        << QELVA18 << V{mid(885.8668, 1000), mid(1000, 1122.018), 1200} << V{1, 2, 4}
        << V{1000, 1122.018} << V{1, 3};

    // Beyond one second the 30/20-per-decade schemes pile everything into
    // their last gate; the 18-channel scheme goes on.
    QTest::newRow("log20 beyond 1 s")
        << LOG20 << V{900000, 990000, 2000000, 3000000} << V{1, 2, 3, 4}
        << V{891250.9, 1000000} << V{1, 3};
    QTest::newRow("log10 beyond 1 s")
        << LOG10 << V{900000, 990000, 2000000, 3000000} << V{1, 2, 3, 4}
        << V{926119, 1000000} << V{1, 3};
    // The 18-channel table goes on to 10^6.6, so 2e6 and 3e6 get the gates 10^6.3 and 10^6.4;
    // 10^6.5 is past the latest time.
    QTest::newRow("qelva18 beyond 1 s")
        << QELVA18 << V{900000, 990000, 2000000, 3000000} << V{1, 2, 3, 4}
        << V{926119, 1000000, 1995262, 2511886} << V{1, 2, 3, 4};

    for (Scheme s : {QELVA18, LOG10, LOG20}) {
        const QByteArray tag = s == QELVA18 ? "qelva18" : s == LOG10 ? "log10" : "log20";
        QTest::newRow(tag + " empty") << s << V{} << V{} << V{} << V{};
        QTest::newRow(tag + " all before 10 us") << s << V{1, 5, 9.99} << V{1, 2, 3} << V{} << V{};
        QTest::newRow(tag + " all times NaN") << s << V{kNaN, kNaN} << V{1, 2} << V{} << V{};
    }

    // One admissible gate: the mean of every sample from 10 us on.
    QTest::newRow("log20 one gate") << LOG20 << V{5, 10, 10.5, 11.2} << V{100, 1, 2, 3}
                                    << V{10} << V{2};
    QTest::newRow("log10 one gate") << LOG10 << V{10, 10.5} << V{1, 2} << V{10} << V{1.5};
    QTest::newRow("qelva18 one gate") << QELVA18 << V{10, 11, 12} << V{1, 2, 6} << V{10} << V{3};

    // Only three pairs exist, so the latest time is 12, not 13. This gives gates 10 and 11.22018,
    // with 11 and 12 averaging 2.5.
    QTest::newRow("values shorter than times")
        << LOG20 << V{10, 11, 12, 13} << V{1, 2, 3} << V{10, 11.22018} << V{1, 2.5};
    QTest::newRow("values longer than times")
        << LOG20 << V{10, 11, 12, 13} << V{1, 2, 3, 4, 99}
        << V{10, 11.22018, 12.58925} << V{1, 2, 3.5};
    QTest::newRow("NaN first time")
        << LOG20 << V{kNaN, 10, 11, 12, 13} << V{9, 1, 2, 3, 4}
        << V{10, 11.22018, 12.58925} << V{1, 2, 3.5};
    // The NaN sample and its value 50 are dropped; 13 is past mid(10, 12.58925) and falls in the
    // last gate.
    QTest::newRow("NaN time inside")
        << QELVA18 << V{10, kNaN, 13} << V{1, 50, 3} << V{10, 12.58925} << V{1, 3};
}

void TestDrumvelt::windows()
{
    QFETCH(Scheme, scheme);
    QFETCH(QVector<double>, times);
    QFETCH(QVector<double>, values);
    QFETCH(QVector<double>, gateTimes);
    QFETCH(QVector<double>, gateValues);
    Drumvelt d;
    window(d, scheme, &times, &values);
    QCOMPARE(times, gateTimes);
    QCOMPARE(values, gateValues);
}

void TestDrumvelt::windowsMatchPerGateScan_data()
{
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<QVector<double>>("times");
    QTest::addColumn<QVector<double>>("values");

    // A decay sampled every 10 us out to 5 s.
    QVector<double> t, v;
    // 500000 samples reach 5 s, beyond the last entry of every table, so each last gate collects a
    // long tail. The small sine ripple keeps neighbouring means from being trivially alike.
    for (int k = 1; k <= 500000; ++k) {
        const double time = 10.0 * k;
        t.append(time);
        v.append(1e6 * std::pow(time, -2.5) * (1.0 + 0.01 * std::sin(k)));
    }
    QVector<double> tr(t.crbegin(), t.crend()), vr(v.crbegin(), v.crend());

    // Random times in 0..2e6 with a sample on every boundary, some repeated,
    // in random order.
    const Drumvelt d;
    // A fixed seed makes the random rows the same on every run.
    QRandomGenerator rng(20261209);
    for (Scheme s : {QELVA18, LOG10, LOG20}) {
        const QVector<double> g = gateTable(d, s);
        QVector<double> rt, rv;
        for (int k = 0; k < 3000; ++k) {
            rt.append(rng.bounded(2e6));
            rv.append(rng.bounded(1.0) - 0.5);
        }
        // Each midpoint up to 2e6 gets one boundary sample, and every odd j gets two (1 + j % 2),
        // so repeated times on an edge are also checked.
        for (int j = 0; j + 1 < g.size() && g[j + 1] <= 2e6; ++j) {
            for (int rep = 0; rep < 1 + j % 2; ++rep) {
                const int at = int(rng.bounded(rt.size() + 1));
                rt.insert(at, mid(g[j], g[j + 1]));
                rv.insert(at, rng.bounded(1.0));
            }
        }
        const QByteArray tag = s == QELVA18 ? "qelva18" : s == LOG10 ? "log10" : "log20";
        QTest::newRow(tag + " decay every 10 us to 5 s") << s << t << v;
        QTest::newRow(tag + " same decay reversed") << s << tr << vr;
        QTest::newRow(tag + " random order with boundaries") << s << rt << rv;
    }
}

void TestDrumvelt::windowsMatchPerGateScan()
{
    QFETCH(Scheme, scheme);
    QFETCH(QVector<double>, times);
    QFETCH(QVector<double>, values);
    Drumvelt d;
    const double latest = *std::max_element(times.cbegin(), times.cend());
    QVector<double> expT = times, expV = values;
    // Middle edges are inclusive for the two log schemes and exclusive for QELVA18, as the
    // boundary rows in windows_data show.
    scanPerGate(gateTable(d, scheme), scheme != QELVA18, &expT, &expV);
    window(d, scheme, &times, &values);
    QVERIFY(!expT.isEmpty());
    QVERIFY2(sameBits(times, expT), "gate times differ from the per-gate scan");
    QVERIFY2(sameBits(values, expV), "gate means differ from the per-gate scan");
    // Only the decay rows reach past 4e6; their last gate is the final table entry.
    if (latest > 4e6)
        QCOMPARE(times.last(), scheme == QELVA18 ? 3981072.0 : 1000000.0);
}

void TestDrumvelt::nullArgumentsLeaveOtherUntouched()
{
    Drumvelt d;
    // Each call gets one null argument; the test requires the vector that is given to come back
    // unchanged.
    QVector<double> v{1, 2, 3};
    d.QELVA18TimeWindow(nullptr, &v);
    d.QVLOG10TimeWindow(&v, nullptr);
    d.QVLOG20TimeWindow(nullptr, &v);
    QCOMPARE(v, (QVector<double>{1, 2, 3}));
}

void TestDrumvelt::statisticsMeansAreTheWindowsUnfolded_data()
{
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<int>("records");
    for (Scheme s : {QELVA18, LOG10, LOG20}) {
        const QByteArray tag = s == QELVA18 ? "qelva18" : s == LOG10 ? "log10" : "log20";
        QTest::newRow(tag + ", one record") << s << 1;
        QTest::newRow(tag + ", three records") << s << 3;
    }
}

// The statistics' gates are the window call's on the same samples, and a
// gate's mean is the window's mean of the records' stacked moving means,
// with its sign: samples in the noise are not folded.
void TestDrumvelt::statisticsMeansAreTheWindowsUnfolded()
{
    QFETCH(Scheme, scheme);
    QFETCH(int, records);
    QRandomGenerator rng(54);
    // The first time, 1.6, is under 10 us, so the gating must leave it out in both paths.
    const int n = 3000;
    QVector<double> times(n);
    for (int k = 0; k < n; ++k)
        times[k] = 1.6 + 9.6 * k;
    QVector<QVector<double>> x(records, QVector<double>(n));
    for (int r = 0; r < records; ++r) {
        for (int k = 0; k < n; ++k)
            x[r][k] = 1e-2 * std::pow(times[k] + 5.0, -1.5) + 1e-7 * normal(rng);
    }
    const QVector<int> half = loadingSmoothing(n);
    QVector<double> stacked(n, 0.0);
    for (int r = 0; r < records; ++r) {
        const QVector<double> s = movingMeans(x[r], half);
        for (int k = 0; k < n; ++k)
            stacked[k] += s[k] / records;
    }
    Drumvelt d;
    QVector<double> expectedTimes = times, expectedMeans = stacked;
    // The expected gates come from the window call over the records' mean of moving means.
    window(d, scheme, &expectedTimes, &expectedMeans);
    QVector<double> t = times, means, errors;
    statistics(d, scheme, &t, x, half, &means, &errors);
    QCOMPARE(t, expectedTimes);
    HW_COMPARE_VECTORS(means, expectedMeans, 1e-12, 1e-20);
    QCOMPARE(errors.size(), means.size());
    QVERIFY2(std::any_of(means.cbegin(), means.cend(), [](double m) { return m < 0.0; }),
             "late gates in the noise keep their sign");
}

void TestDrumvelt::statisticsErrorsMatchTheNoise_data()
{
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<double>("relative");
    QTest::addColumn<double>("floor");
    // A floor alone, smoothed as the loading does: its moving means make
    // neighbouring samples alike, which must not make a gate look quieter.
    QTest::newRow("floor, smoothed, one record") << LOG20 << 1 << true << 0.0 << 1e-6;
    QTest::newRow("floor, smoothed, three records") << LOG20 << 3 << true << 0.0 << 1e-6;
    QTest::newRow("floor, not smoothed, two records") << LOG10 << 2 << false << 0.0 << 1e-6;
    // A relative part besides, strongest at the early gates.
    QTest::newRow("3 % and a floor, one record") << LOG20 << 1 << true << 0.03 << 1e-6;
    QTest::newRow("3 % and a floor, three records") << QELVA18 << 3 << true << 0.03 << 1e-6;
}

// Against the true error of each gate's mean, from the noise the records
// were made with: within a quarter in the median over the gates from
// 100 us, and no gate off by more than half or twice.
void TestDrumvelt::statisticsErrorsMatchTheNoise()
{
    QFETCH(Scheme, scheme);
    QFETCH(int, records);
    QFETCH(bool, smooth);
    QFETCH(double, relative);
    QFETCH(double, floor);
    // The seed depends on the record count, so rows with different counts draw different noise.
    QRandomGenerator rng(20260 + records);
    const int n = 2000;
    QVector<double> times(n), signal(n), variance(n);
    for (int k = 0; k < n; ++k) {
        times[k] = 10.0 * (k + 1);
        signal[k] = 0.3 * std::pow(times[k], -2.0);
        // Each sample's noise variance is (relative·signal)² + floor²; with relative 0 only the
        // floor is left.
        variance[k] = relative * relative * signal[k] * signal[k] + floor * floor;
    }
    QVector<QVector<double>> x(records, QVector<double>(n));
    for (int r = 0; r < records; ++r) {
        for (int k = 0; k < n; ++k)
            x[r][k] = signal[k] + std::sqrt(variance[k]) * normal(rng);
    }
    // An empty half vector means no smoothing in movingMeans, and the same vector goes to the
    // statistics call.
    const QVector<int> half = smooth ? loadingSmoothing(n) : QVector<int>();
    Drumvelt d;
    QVector<double> truthTimes;
    const QVector<double> truth = trueErrors(d, scheme, times, variance, half, records, &truthTimes);
    QVector<double> t = times, means, errors;
    statistics(d, scheme, &t, x, half, &means, &errors);
    // The statistics must form the same gates that trueErrors found through the window call.
    QCOMPARE(t, truthTimes);
    QVector<double> ratios;
    for (int g = 0; g < t.size(); ++g) {
        // At 10 us spacing the gates under 100 us hold only one or a few samples, so they are not
        // compared.
        if (t[g] < 100.0)
            continue;
        const double ratio = errors[g] / truth[g];
        QVERIFY2(ratio > 0.5 && ratio < 2.0,
                 qPrintable(QString("gate at %1 us: error %2, truly %3").arg(t[g]).arg(errors[g]).arg(truth[g])));
        ratios.append(ratio);
    }
    std::sort(ratios.begin(), ratios.end());
    // With an even count this takes the upper of the two middle ratios.
    const double median = ratios[ratios.size() / 2];
    QVERIFY2(median > 0.8 && median < 1.25, qPrintable(QString("median estimate / truth %1").arg(median)));
}

// Three records whose noise is one offset each (a drift from record to
// record): their differences show nothing, their gate means scatter; the
// error is the records' scatter, not the tiny white noise.
void TestDrumvelt::statisticsSeeNoiseThatIsNotWhite()
{
    QRandomGenerator rng(7);
    const int n = 2000;
    QVector<double> times(n);
    for (int k = 0; k < n; ++k)
        times[k] = 10.0 * (k + 1);
    const double offsets[] = {-2e-6, 0.5e-6, 1.5e-6};
    QVector<QVector<double>> x(3, QVector<double>(n));
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < n; ++k)
            x[r][k] = 1e-3 * std::pow(times[k], -1.0) + offsets[r] + 1e-8 * normal(rng);
    }
    double mean = 0.0, squares = 0.0;
    for (double o : offsets)
        mean += o / 3.0;
    for (double o : offsets)
        squares += (o - mean) * (o - mean);
    // The offsets average 0. Their squares sum to 4 + 0.25 + 2.25 = 6.5e-12, which over 2 degrees
    // of freedom gives a variance of 3.25e-12. Over 3 records the mean's error is sqrt(3.25e-12 /
    // 3) ≈ 1.04e-6.
    const double between = std::sqrt(squares / 2.0 / 3.0);
    Drumvelt d;
    QVector<double> t = times, means, errors;
    d.QVLOG20GateStatistics(&t, x, loadingSmoothing(n), &means, &errors);
    for (int g = 0; g < t.size(); ++g) {
        if (t[g] < 100.0)
            continue;
        QVERIFY2(errors[g] > 0.7 * between && errors[g] < 1.3 * between,
                 qPrintable(QString("gate at %1 us: error %2, the records scatter by %3")
                                .arg(t[g]).arg(errors[g]).arg(between)));
    }
}

// One wild sample in one record: the white scatter of its neighbours is
// read as before.
void TestDrumvelt::statisticsShrugOffASpike()
{
    QRandomGenerator rng(11);
    const int n = 2000;
    QVector<double> times(n);
    QVector<QVector<double>> x(1, QVector<double>(n));
    for (int k = 0; k < n; ++k) {
        times[k] = 10.0 * (k + 1);
        x[0][k] = 1e-6 * normal(rng);
    }
    Drumvelt d;
    QVector<double> t = times, means, errors;
    d.QVLOG20GateStatistics(&t, x, loadingSmoothing(n), &means, &errors);
    // A spike of 1e-3 at sample 1501 (15010 us) is a thousand times the noise; the test requires
    // the errors to stay within 1.2 of their unspiked values.
    x[0][1500] += 1e-3;
    QVector<double> st = times, spikedMeans, spiked;
    d.QVLOG20GateStatistics(&st, x, loadingSmoothing(n), &spikedMeans, &spiked);
    // The spike must not change which gates form.
    QCOMPARE(st, t);
    for (int g = 0; g < t.size(); ++g) {
        if (t[g] < 100.0)
            continue;
        QVERIFY2(spiked[g] < 1.2 * errors[g],
                 qPrintable(QString("gate at %1 us: %2 with the spike, %3 without").arg(t[g]).arg(spiked[g]).arg(errors[g])));
    }
}

void TestDrumvelt::statisticsEdges()
{
    Drumvelt d;
    using V = QVector<double>;
    // No records: no gate.
    V t{10, 20, 30}, means{1}, errors{1};
    // With no records the call must clear t, means and errors, even though all three hold data on
    // entry.
    d.QVLOG20GateStatistics(&t, {}, {}, &means, &errors);
    QVERIFY(t.isEmpty() && means.isEmpty() && errors.isEmpty());

    // Null outputs leave the rest alone.
    t = V{10, 20, 30};
    d.QELVA18GateStatistics(&t, {V{1, 2, 3}}, {}, nullptr, &errors);
    d.QVLOG10GateStatistics(nullptr, {V{1, 2, 3}}, {}, &means, &errors);
    // Only t is checked: a null means, or a null t, must leave it as given.
    QCOMPARE(t, (V{10, 20, 30}));

    // A few samples: means, but too few differences for an error.
    t = V{10, 11, 12, 13};
    // Without smoothing the means are of the two records stacked: (1+3)/2 = 2, (2+4)/2 = 3, and
    // the last gate averages 4 and 5 to 4.5.
    d.QVLOG20GateStatistics(&t, {V{1, 2, 3, 4}, V{3, 4, 5, 6}}, {}, &means, &errors);
    QCOMPARE(t, (V{10, 11.22018, 12.58925}));
    QCOMPARE(means, (V{2, 3, 4.5}));
    QCOMPARE(errors.size(), 3);
    // Two records always scatter: the between-record error is known.
    QVERIFY(std::all_of(errors.cbegin(), errors.cend(), [](double e) { return e > 0.0; }));
    t = V{10, 11, 12, 13};
    // One record of four samples gives no scatter to measure, so every error must be NaN.
    d.QVLOG20GateStatistics(&t, {V{1, 2, 3, 4}}, {}, &means, &errors);
    QVERIFY(std::all_of(errors.cbegin(), errors.cend(), [](double e) { return std::isnan(e); }));

    // Records shorter than the times: the samples they all have; a NaN
    // sample spoils its own gate only.
    QRandomGenerator rng(3);
    const int n = 600;
    // b is 100 samples shorter, so only the first 500 times take part.
    V times(n), a(n), b(n - 100);
    for (int k = 0; k < n; ++k) {
        times[k] = 10.0 * (k + 1);
        a[k] = normal(rng);
        if (k < b.size())
            b[k] = normal(rng);
    }
    // The NaN is at sample 301, time 3010 us.
    a[300] = kNaN;
    t = times;
    d.QVLOG20GateStatistics(&t, {a, b}, loadingSmoothing(n), &means, &errors);
    V cut = times.mid(0, b.size()), ones(b.size(), 1.0);
    // The reference gates come from the window call over just those first 500 times.
    d.QVLOG20TimeWindow(&cut, &ones);
    QCOMPARE(t, cut);
    // The moving means carry it to its neighbours, which may lie in the
    // next gate.
    int spoiled = 0;
    for (int g = 0; g < t.size(); ++g) {
        if (std::isnan(means[g])) {
            ++spoiled;
            // With a half-width of 2 the NaN reaches samples 299..303 (2990..3030 us), all between
            // 2800 and 3200.
            QVERIFY(t[g] > 2800.0 && t[g] < 3200.0);
        }
    }
    QVERIFY(spoiled == 1 || spoiled == 2);
}

// Runs the test slots without creating an application object.
QTEST_APPLESS_MAIN(TestDrumvelt)
#include "tst_drumvelt.moc"
