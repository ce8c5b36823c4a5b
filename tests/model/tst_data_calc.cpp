// Preprocessing, classification and statistics routines of Data_Calc.

#include <QDataStream>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/TestHelpers.h"
#include "model/Data_Calc.h"

using Matrix = QVector<QVector<double>>;

namespace {

// The GPS grouping's sameness of two numbers, written out.
bool sameKey(float a, float b)
{
    // The difference is taken in float and then widened to compare with the double 0.001, and the
    // test is strict: 5 and 5.0005 are the same, 5 and 5.0015 are not. Anything involving NaN is
    // never the same, and neither are two equal infinities, since inf − inf is NaN.
    const float diff = a - b;
    return std::fabs(diff) < 0.001;
}

// Shared non-finite inputs for the rows that check how each routine treats NaN and infinity.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Serialises the values through a default QDataStream, which writes each double as eight
// big-endian bytes, so n values make an 8n-byte record; the findSettledIndex rows append stray
// bytes to such a blob to build a broken tail.
QByteArray blobOf(const QVector<double>& values)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    for (double v : values)
        s << v;
    return out;
}

// Both ends are included, so range(1, 18) holds 18 values; a from greater than to gives an empty
// vector.
QVector<double> range(int from, int to)
{
    QVector<double> v;
    for (int i = from; i <= to; ++i)
        v.append(i);
    return v;
}

// Makes one result column per row of values, at x = 10 * i, with one depth per value at 0, 5, 10
// and so on. The smoothing and classification rows can then check that x and depth come back
// unchanged while only the values move.
QList<DataType_ResultData> columns(const Matrix& values)
{
    QList<DataType_ResultData> out;
    for (int i = 0; i < values.size(); ++i) {
        DataType_ResultData r;
        r.x = 10.0 * i;
        r.value = values[i];
        for (int k = 0; k < values[i].size(); ++k)
            r.depth.append(5.0 * k);
        out.append(r);
    }
    return out;
}

// Exact comparison that treats NaN as equal to NaN.
bool sameValues(const QVector<double>& a, const QVector<double>& b)
{
    // Vectors of different lengths are never equal. Otherwise a NaN must meet a NaN at the same
    // index, and every other pair must match exactly, with no tolerance.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) != std::isnan(b[i]))
            return false;
        if (!std::isnan(a[i]) && a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

// Data-driven QtTest suite: QtTest runs each slot once per row of the table built by its _data
// slot, and each QFETCH must name a column declared there with the same type.
class TestDataCalc : public QObject
{
    Q_OBJECT

private slots:
    void stackCurves_data();
    void stackCurves();
    void stackCurvesWithoutRecordsKeepsOutputs();

    void shiftTimeZero_data();
    void shiftTimeZero();

    void smoothCurveVariable_data();
    void smoothCurveVariable();

    void regroupRecords_data();
    void regroupRecords();

    void smoothingHalfWidths_data();
    void smoothingHalfWidths();
    void gateStatisticsAgreeWithTheLoading_data();
    void gateStatisticsAgreeWithTheLoading();
    void gateStatisticsWithoutRecords();

    void findSettledIndex_data();
    void findSettledIndex();

    void smoothCurves_data();
    void smoothCurves();

    void abnormalValueIndices_data();
    void abnormalValueIndices();

    void groupByKey_data();
    void groupByKey();
    void groupByKeyAsTheScanDoes_data();
    void groupByKeyAsTheScanDoes();
    void containsKey_data();
    void containsKey();

    void quantileClasses_data();
    void quantileClasses();

    void linearClasses_data();
    void linearClasses();

    void editStatistics_data();
    void editStatistics();

    void reportValueMap_data();
    void reportValueMap();

    void transpose_data();
    void transpose();

    void pointInArea_data();
    void pointInArea();

private:
    // One Data_Calc, constructed with nullptr, serves every slot and every row; nothing here
    // rebuilds it between them.
    Data_Calc calc{nullptr};
};

// --- stacking ---

void TestDataCalc::stackCurves_data()
{
    // The rows expect the mean of the records taken sample by sample. The length is fixed by
    // record 0 and cut to the shortest later record, and the times are copied from record 0, not
    // averaged. With three records, sample 0 is (1 + 3 + 5) / 3 = 3, and the times stay 10, 20,
    // 30.
    QTest::addColumn<Matrix>("values");
    QTest::addColumn<Matrix>("times");
    QTest::addColumn<QVector<double>>("expectedValues");
    QTest::addColumn<QVector<double>>("expectedTimes");

    QTest::newRow("three records")
        << Matrix{{1, 2, 3}, {3, 4, 5}, {5, 6, 7}}
        << Matrix{{10, 20, 30}, {11, 21, 31}, {12, 22, 32}}
        << QVector<double>{3, 4, 5} << QVector<double>{10, 20, 30};
    QTest::newRow("single record")
        << Matrix{{2, 4}} << Matrix{{10, 20}}
        << QVector<double>{2, 4} << QVector<double>{10, 20};
    // Record 1 holds two samples, so only (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3 are kept, with
    // record 0's first two times.
    QTest::newRow("shorter later record cuts to common length")
        << Matrix{{1, 2, 3, 4}, {3, 4}} << Matrix{{10, 20, 30, 40}, {10, 20}}
        << QVector<double>{2, 3} << QVector<double>{10, 20};
    // Record 0 has two samples, so the later record's third value 99 and its time 30 are ignored.
    QTest::newRow("longer later record uses record 0 length")
        << Matrix{{1, 2}, {3, 4, 99}} << Matrix{{10, 20}, {10, 20, 30}}
        << QVector<double>{2, 3} << QVector<double>{10, 20};
    // An empty later record cuts the common length to zero, which yields empty outputs rather than
    // an error.
    QTest::newRow("empty record gives empty mean")
        << Matrix{{1, 2}, {}} << Matrix{{10, 20}, {}}
        << QVector<double>{} << QVector<double>{};
}

void TestDataCalc::stackCurves()
{
    QFETCH(Matrix, values);
    QFETCH(Matrix, times);
    QFETCH(QVector<double>, expectedValues);
    QFETCH(QVector<double>, expectedTimes);

    QList<SampleCurve> records;
    for (int i = 0; i < values.size(); ++i) {
        SampleCurve c;
        c.values = values[i];
        c.times = times[i];
        records.append(c);
    }
    // The outputs start as -1 vectors of other lengths, so a row passes only if stackCurves
    // replaces their contents rather than appending to them or leaving old entries.
    QVector<double> outValues{-1, -1, -1, -1, -1};
    QVector<double> outTimes{-1};
    calc.stackCurves(records, &outValues, &outTimes);
    HW_COMPARE_VECTORS(outValues, expectedValues, 1e-12, 1e-12);
    QCOMPARE(outTimes, expectedTimes);
}

void TestDataCalc::stackCurvesWithoutRecordsKeepsOutputs()
{
    QVector<double> values{1, 2};
    QVector<double> times{10, 20};
    // With no records the outputs are left as they were, not cleared; gateStatistics, further
    // down, empties its outputs instead.
    calc.stackCurves({}, &values, &times);
    QCOMPARE(values, (QVector<double>{1, 2}));
    QCOMPARE(times, (QVector<double>{10, 20}));
}

// --- shift onto the 1.6 us grid ---

void TestDataCalc::shiftTimeZero_data()
{
    QTest::addColumn<QVector<double>>("times");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("t0");
    QTest::addColumn<QVector<double>>("expectedTimes");
    QTest::addColumn<QVector<double>>("expectedValues");

    const QVector<double> t{10, 20, 30, 40};
    const QVector<double> v{1, 2, 3, 4};
    // The rows fit this rule: samples at or before t0 are dropped, and each later time becomes t −
    // t0 floored to a multiple of 1.6. With t0 = 15, 20 → 5 → 3 × 1.6 = 4.8, 30 → 15 → 9 × 1.6 =
    // 14.4, and 40 → 25 → 15 × 1.6 = 24.0. Value 1 leaves together with its time.
    QTest::newRow("quantised after turn-off") << t << v << 15.0
        << QVector<double>{4.8, 14.4, 24.0} << QVector<double>{2, 3, 4};
    // A sample exactly at t0 is dropped as well: 30 → 10 → 6 steps = 9.6, and 40 → 20 → 12 steps =
    // 19.2.
    QTest::newRow("t0 on a sample time drops it too") << t << v << 20.0
        << QVector<double>{9.6, 19.2} << QVector<double>{3, 4};
    // The offsets 0.5, 1.0 and 1.5 all lie under one step and floor to zero, yet the row expects
    // 1.6, 3.2, 4.8: the first is raised to one step and each later one sits one step past its
    // predecessor, so the output times rise strictly.
    QTest::newRow("raised first and spread") << QVector<double>{10, 16, 16.5, 17} << v << 15.5
        << QVector<double>{1.6, 3.2, 4.8} << QVector<double>{2, 3, 4};
    // The shift happens only when t0 lies strictly between the first and last times and both
    // vectors have the same length. Zero, NaN, either end, a t0 outside the span, unequal lengths
    // and empty input all leave times and values untouched.
    QTest::newRow("t0 zero") << t << v << 0.0 << t << v;
    QTest::newRow("t0 at last time") << t << v << 40.0 << t << v;
    QTest::newRow("t0 after last time") << t << v << 50.0 << t << v;
    QTest::newRow("t0 at first time") << t << v << 10.0 << t << v;
    QTest::newRow("t0 before first time") << t << v << 5.0 << t << v;
    QTest::newRow("t0 NaN") << t << v << kNaN << t << v;
    QTest::newRow("unequal lengths") << t << QVector<double>{1, 2, 3} << 15.0
        << t << QVector<double>{1, 2, 3};
    QTest::newRow("empty") << QVector<double>{} << QVector<double>{} << 15.0
        << QVector<double>{} << QVector<double>{};
}

void TestDataCalc::shiftTimeZero()
{
    QFETCH(QVector<double>, times);
    QFETCH(QVector<double>, values);
    QFETCH(double, t0);
    QFETCH(QVector<double>, expectedTimes);
    QFETCH(QVector<double>, expectedValues);

    calc.shiftTimeZero(&times, &values, t0);
    // Times are compared with a tolerance because multiples of 1.6 are not exact in binary; values
    // are only dropped, never computed, so they are compared exactly.
    HW_COMPARE_VECTORS(times, expectedTimes, 1e-12, 1e-12);
    QCOMPARE(values, expectedValues);
}

// --- length-dependent smoothing ---

// Input i*i: a three-point mean adds 2/3, a five-point mean adds 2, and the
// tail rule on an already three-point-smoothed sample adds 8/9.
void TestDataCalc::smoothCurveVariable_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QVector<double>>("offsets");

    // Builds an n-sample vector of zero offsets and writes each span's offset into its inclusive
    // index range.
    auto offsets = [](int n, std::initializer_list<std::pair<std::pair<int, int>, double>> spans) {
        QVector<double> o(n, 0.0);
        for (const auto& s : spans)
            for (int i = s.first.first; i <= s.first.second; ++i)
                o[i] = s.second;
        return o;
    };
    // For input i², a centred mean over i − h … i + h gives i² plus the mean of j² for j = −h … h,
    // which is h(h + 1)/3: 2/3 for h = 1 and 2 for h = 2.
    const double third = 2.0 / 3.0;

    // In every row, samples 0 to 10 and the last sample keep their values, and a curve of 10
    // samples is not smoothed at all.
    QTest::newRow("10 samples unchanged") << 10 << QVector<double>(10, 0.0);
    // With 11 or 12 samples only index n − 2 moves, by a three-point mean.
    QTest::newRow("11 samples: tail reaches 9") << 11 << offsets(11, {{{9, 9}, third}});
    QTest::newRow("12 samples: tail reaches 10") << 12 << offsets(12, {{{10, 10}, third}});
    // Index 11 is n − 2 here; its 8/9 shows the tail mean working on a value that has already been
    // smoothed once.
    QTest::newRow("13 samples: tail on smoothed 11")
        << 13 << offsets(13, {{{11, 11}, 8.0 / 9.0}});
    // Three-point means run from index 11 to at most index 100. At 102 samples, index 100 is n − 2
    // and takes the tail rule on top of that; at 103 samples, index 101 gets the tail mean alone.
    QTest::newRow("102 samples")
        << 102 << offsets(102, {{{11, 99}, third}, {{100, 100}, 8.0 / 9.0}});
    QTest::newRow("103 samples")
        << 103 << offsets(103, {{{11, 100}, third}, {{101, 101}, third}});
    // Past 102 samples, indices 101 to n − 3 use five-point means and n − 2 falls back to three
    // points: here 101 to 197, then 198.
    QTest::newRow("200 samples")
        << 200 << offsets(200, {{{11, 100}, third}, {{101, 197}, 2.0}, {{198, 198}, third}});
}

void TestDataCalc::smoothCurveVariable()
{
    QFETCH(int, n);
    QFETCH(QVector<double>, offsets);

    QVector<double> in(n), expected(n);
    for (int i = 0; i < n; ++i) {
        in[i] = double(i) * i;
        expected[i] = in[i] + offsets[i];
    }
    // Two tolerances, because values reach 199² = 39601 while the offsets stay near 1.
    HW_COMPARE_VECTORS(calc.smoothCurveVariable(in), expected, 1e-12, 1e-9);
}

void TestDataCalc::regroupRecords_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QVector<double>>("times");
    QTest::addColumn<double>("t0");
    QTest::addColumn<QVector<double>>("expectedValues");
    QTest::addColumn<QVector<double>>("expectedTimes");

    // The rows fit folding each value to its absolute value and dividing by 11: −22 → 2, 11 → 1, 0
    // → 0. A t0 of 0 leaves the times alone.
    QTest::newRow("negative value scaled to positive")
        << QVector<double>{-22, 11, 0} << QVector<double>{10, 20, 30} << 0.0
        << QVector<double>{2, 1, 0} << QVector<double>{10, 20, 30};
    // The first sample is dropped by the shift onto the grid, exactly as in shiftTimeZero's first
    // row; then −22, 33 and 44 become 2, 3 and 4.
    QTest::newRow("shifted then scaled")
        << QVector<double>{1, -22, 33, 44} << QVector<double>{10, 20, 30, 40} << 15.0
        << QVector<double>{2, 3, 4} << QVector<double>{4.8, 14.4, 24.0};
    QTest::newRow("empty") << QVector<double>{} << QVector<double>{} << 15.0
        << QVector<double>{} << QVector<double>{};
}

void TestDataCalc::regroupRecords()
{
    QFETCH(QVector<double>, values);
    QFETCH(QVector<double>, times);
    QFETCH(double, t0);
    QFETCH(QVector<double>, expectedValues);
    QFETCH(QVector<double>, expectedTimes);

    calc.regroupRecords(&values, &times, t0);
    HW_COMPARE_VECTORS(values, expectedValues, 1e-12, 1e-12);
    HW_COMPARE_VECTORS(times, expectedTimes, 1e-12, 1e-12);
}

void TestDataCalc::smoothingHalfWidths_data()
{
    QTest::addColumn<int>("n");
    // The sizes sit on both sides of the 10/11/13 and 102/103/104 boundaries seen in
    // smoothCurveVariable's rows, plus 0 and one long curve.
    for (int n : {0, 5, 10, 11, 12, 13, 60, 102, 103, 104, 150, 2000})
        QTest::newRow(qPrintable(QString("%1 samples").arg(n))) << n;
}

// The half-widths say what smoothCurveVariable does, sample for sample (but
// for the one sample that curves of 13 to 102 samples smooth twice).
void TestDataCalc::smoothingHalfWidths()
{
    QFETCH(int, n);
    // There must be one half-width per sample, so n = 0 gives an empty vector.
    const QVector<int> half = Data_Calc::smoothingHalfWidths(n);
    QCOMPARE(half.size(), n);
    // Seeding with n gives each row the same inputs on every run, uniform in [−0.5, 0.5).
    QRandomGenerator rng(n);
    QVector<double> in(n);
    for (double& v : in)
        v = rng.generateDouble() - 0.5;
    const QVector<double> smoothed = calc.smoothCurveVariable(in);
    for (int k = 0; k < n; ++k) {
        // Skips the doubly smoothed sample, index n − 2, whose value is not a single window mean.
        if (n >= 13 && n <= 102 && k == n - 2)
            continue;
        double sum = 0.0;
        // in.at asserts in debug builds when a half-width reaches past either end of the curve, so
        // the loop also checks that every window stays inside it.
        for (int j = k - half[k]; j <= k + half[k]; ++j)
            sum += in.at(j);
        HW_COMPARE_NEAR(sum / (2 * half[k] + 1), smoothed[k], 1e-12);
    }
}

void TestDataCalc::gateStatisticsAgreeWithTheLoading_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<double>("delay");
    // scheme picks the Drumvelt window used below: 0 for QELVA18TimeWindow, 1 for
    // QVLOG10TimeWindow, anything else for QVLOG20TimeWindow. The delay row moves all times 220
    // earlier before gating.
    QTest::newRow("QV18") << 0 << 0.0;
    QTest::newRow("LOG10") << 1 << 0.0;
    QTest::newRow("LOG20") << 2 << 0.0;
    QTest::newRow("QV18, MORSA delay") << 0 << 220.0;
}

// Three records of a decay with a noise floor, as the loading reads them:
// the statistics' gates are the loading's, the signed means lie no farther
// from zero than its folded values, equal them where the decay stands
// clear of the noise, and keep their sign beyond.
void TestDataCalc::gateStatisticsAgreeWithTheLoading()
{
    QFETCH(int, scheme);
    QFETCH(double, delay);
    QRandomGenerator rng(42);
    // Each record has 3000 samples at 10, 20, …, 30000, drawn from one fixed seed, so every run
    // sees the same noise.
    const int n = 3000;
    QList<SampleCurve> records;
    QVector<double> sum(n, 0.0);
    for (int r = 0; r < 3; ++r) {
        SampleCurve c;
        for (int k = 0; k < n; ++k) {
            const double t = 10.0 * (k + 1);
            c.times.append(t);
            // u is kept at 1e-12 or more so that log never sees zero; the two uniform draws give a
            // standard normal deviate by the Box–Muller transform.
            const double u = std::max(1e-12, rng.generateDouble());
            const double noise = std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * rng.generateDouble());
            // The signal is flat at 5.5 up to t = 40 and then 5.5 (t − 40)^−1.5, which sinks under
            // the 1e-3 noise after about t = 350, so later samples can turn negative. The t > 40
            // branch keeps pow away from zero and negative bases.
            c.values.append(11.0 * (t > 40.0 ? 0.5 * std::pow(t - 40.0, -1.5) : 0.5) + 1e-3 * noise);
            // sum ends up as the sample-wise mean of the three records, the mean that stackCurves'
            // rows expect, and it is the input to the reference below.
            sum[k] += c.values.last() / 3.0;
        }
        records.append(c);
    }
    Drumvelt io;
    // t0 = 40 is the time of sample 3, so samples 10 to 40 are dropped and the kept curve starts
    // where the decay begins.
    const double t0 = 40.0;
    QVector<double> stored = sum, storedTimes = records.at(0).times;
    // Builds the reference the loading's way: shift and fold the mean, move the times by the
    // delay, then gate with the scheme's window.
    calc.regroupRecords(&stored, &storedTimes, t0);
    for (double& t : storedTimes)
        t -= delay;
    if (scheme == 0)
        io.QELVA18TimeWindow(&storedTimes, &stored);
    else if (scheme == 1)
        io.QVLOG10TimeWindow(&storedTimes, &stored);
    else
        io.QVLOG20TimeWindow(&storedTimes, &stored);

    QVector<double> times, means, errors;
    calc.gateStatistics(records, t0, delay, scheme, io, &times, &means, &errors);
    // The gate times must match the reference exactly, with one mean and one error per gate.
    QCOMPARE(times, storedTimes);
    QCOMPARE(means.size(), stored.size());
    QCOMPARE(errors.size(), stored.size());
    bool signedBeyond = false;
    for (int g = 0; g < times.size(); ++g) {
        // The reference values were folded to magnitudes before gating, so a signed mean may come
        // out closer to zero but must not exceed them; the 1e-12 relative slack covers rounding.
        QVERIFY2(std::fabs(means[g]) <= stored[g] * (1.0 + 1e-12),
                 qPrintable(QString("gate %1: mean %2, stored %3").arg(g).arg(means[g]).arg(stored[g])));
        QVERIFY(errors[g] > 0.0);
        // A gate more than 20 errors clear of zero is treated as standing clear of the noise, and
        // there the signed mean must agree with the folded value to 1e-9.
        if (stored[g] > 20.0 * errors[g])
            HW_COMPARE_NEAR(means[g], stored[g], 1e-9);
        signedBeyond = signedBeyond || means[g] < 0.0;
    }
    // At least one gate must come out negative, showing that the statistics keep the sign that the
    // loading folds away.
    QVERIFY(signedBeyond);
}

void TestDataCalc::gateStatisticsWithoutRecords()
{
    Drumvelt io;
    QVector<double> times{1}, means{1}, errors{1};
    // Outputs pre-filled with one entry are emptied when there are no records.
    calc.gateStatistics({}, 0.0, 0.0, 2, io, &times, &means, &errors);
    QVERIFY(times.isEmpty() && means.isEmpty() && errors.isEmpty());
    SampleCurve c;
    c.times = {10, 20, 30, 40};
    c.values = {4, 3, 2, 1};
    // Scheme 3 selects none of the windows and also yields empty outputs.
    calc.gateStatistics({c}, 0.0, 0.0, 3, io, &times, &means, &errors);
    QVERIFY(times.isEmpty() && means.isEmpty() && errors.isEmpty());
    // Too short to smooth: the gates of the values as they are, without
    // the gain.
    calc.gateStatistics({c}, 0.0, 0.0, 2, io, &times, &means, &errors);
    // With t0 = 0 nothing is dropped, so the reference is the four values divided by 11 on their
    // own times, gated by QVLOG20TimeWindow as scheme 2 selects.
    QVector<double> expectedTimes = c.times, expected = {4 / 11.0, 3 / 11.0, 2 / 11.0, 1 / 11.0};
    io.QVLOG20TimeWindow(&expectedTimes, &expected);
    QCOMPARE(times, expectedTimes);
    HW_COMPARE_VECTORS(means, expected, 1e-12, 0.0);
}

// --- turn-off detection ---

void TestDataCalc::findSettledIndex_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<double>("expected");

    // Ten zeros are quiet from sample 0 on. In these rows the result reads as (first quiet sample
    // + 2) × 1e6 / rate, so here it is 2e6 / rate.
    const QByteArray tenZeros = blobOf(QVector<double>(10, 0.0));
    // Sample 0 is too high, the window from sample 1 is quiet: result 3e6/rate.
    const QByteArray settlesAt1 =
        blobOf({0.34375, 0.25, 0.25, 0.25, 0.25, 0.296875, 0.296875});

    // Results of 2, 3 and 20 are replaced by 64.5, while 1, 30, 200 and the borderline row's 2e6 /
    // 1e3 = 2000 are returned as they are.
    QTest::newRow("quiet at once, 2.0 becomes 64.5") << 1e6 << tenZeros << 64.5;
    QTest::newRow("quiet at once, 20.0 becomes 64.5") << 1e5 << tenZeros << 64.5;
    QTest::newRow("1.0 stays") << 2e6 << tenZeros << 1.0;
    QTest::newRow("200 stays") << 1e4 << tenZeros << 200.0;
    QTest::newRow("window from sample 1") << 1e6 << settlesAt1 << 64.5;
    QTest::newRow("exactly 30 stays") << 1e5 << settlesAt1 << 30.0;
    // The early averages add the earlier averages before the new value. In
    // that order the step from sample 3 to sample 4 is exactly 0.05 (quiet);
    // adding the new value first makes it 0.05000000000000002 (not quiet).
    QTest::newRow("summation order decides a borderline window") << 1e3
        << blobOf({0.1, 0.1, 0.2, 0.05, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3}) << 2000.0;
    // Five values or fewer give 0, as does a record that never goes quiet; the seven values of
    // settlesAt1 are enough.
    QTest::newRow("5 values") << 1e6 << blobOf(QVector<double>(5, 0.0)) << 0.0;
    QTest::newRow("4 values") << 1e6 << blobOf(QVector<double>(4, 0.0)) << 0.0;
    QTest::newRow("empty record") << 1e6 << QByteArray() << 0.0;
    QTest::newRow("never settles") << 1e6 << blobOf(QVector<double>(20, 1.0)) << 0.0;
    // Every comparison with NaN is false, so a NaN record never counts as quiet and gives 0.
    QTest::newRow("NaN record is not quiet")
        << 1e6 << blobOf(QVector<double>(10, kNaN)) << 0.0;
    // Four stray bytes after five doubles: the partial value is ignored, a broken-tail warning is
    // expected, and five values are still too few.
    QTest::newRow("broken tail is not a value")
        << 1e6 << blobOf(QVector<double>(5, 0.0)) + QByteArray(4, '\0') << 0.0;
    // Ten whole zeros followed by three stray bytes still settle at sample 0, so the tail is
    // dropped and the record is still used.
    QTest::newRow("broken tail after whole values")
        << 1e6 << tenZeros + QByteArray(3, '\x7f') << 64.5;
    // A zero or negative rate gives 0 rather than a division by it.
    QTest::newRow("zero rate") << 0.0 << tenZeros << 0.0;
    QTest::newRow("negative rate") << -1e6 << tenZeros << 0.0;
}

void TestDataCalc::findSettledIndex()
{
    QFETCH(double, rate);
    QFETCH(QByteArray, record);
    QFETCH(double, expected);
    // When the record is not a whole number of doubles the warning must appear: QtTest fails the
    // row if a message it was told to ignore is never emitted.
    if (record.size() % 8 != 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("broken tail"));
    HW_COMPARE_NEAR(calc.findSettledIndex(rate, record), expected, 1e-12);
}

// --- sideways smoothing ---

void TestDataCalc::smoothCurves_data()
{
    QTest::addColumn<Matrix>("values");
    QTest::addColumn<Matrix>("expected");

    // These rows pin the results on fixed inputs; in the five-station row, the lone 5 on level 1
    // spreads to 1 at each of the five stations.
    QTest::newRow("three stations") << Matrix{{1}, {2}, {6}} << Matrix{{2.2}, {3.2}, {4.2}};
    QTest::newRow("two levels, five stations")
        << Matrix{{5, 0}, {10, 0}, {15, 5}, {20, 0}, {25, 0}}
        << Matrix{{8, 1}, {11, 1}, {15, 1}, {19, 1}, {22, 1}};
    QTest::newRow("single station") << Matrix{{7, 3}} << Matrix{{7, 3}};
    // Levels beyond the shortest station's length keep their values, so the smoothing runs only
    // over the levels that every station has.
    QTest::newRow("ragged: extra levels untouched")
        << Matrix{{1, 100}, {2}, {6, 50}} << Matrix{{2.2, 100}, {3.2}, {4.2, 50}};
    QTest::newRow("empty") << Matrix{} << Matrix{};
}

void TestDataCalc::smoothCurves()
{
    QFETCH(Matrix, values);
    QFETCH(Matrix, expected);

    const QList<DataType_ResultData> in = columns(values);
    // smoothCurves takes a vector and returns a list, hence the conversion.
    const QList<DataType_ResultData> out = calc.smoothCurves(in.toVector());
    QCOMPARE(out.size(), expected.size());
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(out[i].x, in[i].x);
        QCOMPARE(out[i].depth, in[i].depth);
        HW_COMPARE_VECTORS(out[i].value, expected[i], 1e-12, 1e-12);
    }
}

// --- abnormal values ---

void TestDataCalc::abnormalValueIndices_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QVector<int>>("before");
    QTest::addColumn<QVector<int>>("after");

    const QVector<double> mixed{1, kNaN, 0, kInf, 1e-310};
    // The rows flag every value that std::fpclassify calls NaN, infinite or subnormal; zero, −0.0
    // and normal values, including the smallest normal double, are not flagged.
    QTest::newRow("NaN, inf and subnormal") << mixed << QVector<int>{} << QVector<int>{1, 3, 4};
    // Indices are appended to the caller's list in order. An index already present (3) is skipped,
    // and entries beyond the values' length (7) are kept.
    QTest::newRow("appends without repeating")
        << mixed << QVector<int>{3, 7} << QVector<int>{3, 7, 1, 4};
    QTest::newRow("negative kinds")
        << QVector<double>{-kInf, -1e-310, -0.0, -1.0, std::numeric_limits<double>::min()}
        << QVector<int>{} << QVector<int>{0, 1};
    // Empty values leave the list as it was.
    QTest::newRow("empty") << QVector<double>{} << QVector<int>{9} << QVector<int>{9};
}

void TestDataCalc::abnormalValueIndices()
{
    QFETCH(QVector<double>, values);
    QFETCH(QVector<int>, before);
    QFETCH(QVector<int>, after);
    // A static call that edits before in place.
    Data_Calc::abnormalValueIndices(values, before);
    QCOMPARE(before, after);
}

// --- GPS grouping ---

void TestDataCalc::groupByKey_data()
{
    QTest::addColumn<Matrix>("records"); // line, station, x
    QTest::addColumn<Matrix>("expected");

    // The output gathers records line by line, in the order each line first appears, and keeps
    // input order within a line. Station 5.0005 lies within 0.001 of the kept 5, so it is dropped.
    QTest::newRow("lines in order, repeated station dropped")
        << Matrix{{2, 5, 1}, {1, 7, 2}, {2, 5.0005, 3}, {2, 6, 4}}
        << Matrix{{2, 5, 1}, {2, 6, 4}, {1, 7, 2}};
    // 3.0005 lies within the tolerance of key 3 and joins its group. 3.002 does not, so it starts
    // its own key, and all three records are kept in input order.
    QTest::newRow("line key within tolerance")
        << Matrix{{3, 1, 1}, {3.0005, 2, 2}, {3.002, 3, 3}}
        << Matrix{{3, 1, 1}, {3.0005, 2, 2}, {3.002, 3, 3}};
    // 10.002 is 0.002 from 10, twice the tolerance, so both stations stay.
    QTest::newRow("stations just apart stay")
        << Matrix{{1, 10, 1}, {1, 10.002, 2}} << Matrix{{1, 10, 1}, {1, 10.002, 2}};
    QTest::newRow("empty") << Matrix{} << Matrix{};
    // Each kept station is the yardstick, not the one dropped before: the
    // third is 0.0016 from the first and stays.
    QTest::newRow("a chain of stations")
        << Matrix{{1, 20, 1}, {1, 20.0008, 2}, {1, 20.0016, 3}} << Matrix{{1, 20, 1}, {1, 20.0016, 3}};
    // The third line number is within the tolerance of both keys before it
    // (which are not of each other): its record belongs to both lines.
    QTest::newRow("a record between two lines")
        << Matrix{{1, 10, 1}, {1.0016, 20, 2}, {1.0008, 30, 3}}
        << Matrix{{1, 10, 1}, {1.0008, 30, 3}, {1.0016, 20, 2}, {1.0008, 30, 3}};
    // 1000.001005 is 1000.00098 in single precision: one line.
    QTest::newRow("as single precision holds them")
        << Matrix{{1000, 5, 1}, {1000.001005, 5, 2}, {1000.001005, 6, 3}} << Matrix{{1000, 5, 1}, {1000.001005, 6, 3}};
    QTest::newRow("the first record of a station wins, wherever it stands")
        << Matrix{{7, 40, 1}, {8, 0, 2}, {7, 20, 3}, {8, 0, 4}, {7, 40, 5}, {7, 0, 6}}
        << Matrix{{7, 40, 1}, {7, 20, 3}, {7, 0, 6}, {8, 0, 2}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A number that is not finite is the same as no other, not even itself:
    // such a line gathers nothing, such a station is never dropped.
    QTest::newRow("numbers that are not finite")
        << Matrix{{nan, 1, 1}, {2, nan, 2}, {inf, 1, 3}, {2, inf, 4}, {2, nan, 5}, {2, inf, 6}, {-inf, 2, 7}}
        << Matrix{{2, nan, 2}, {2, inf, 4}, {2, nan, 5}, {2, inf, 6}};
}

void TestDataCalc::groupByKey()
{
    QFETCH(Matrix, records);
    QFETCH(Matrix, expected);

    QList<GPSCoordinate> in;
    for (const auto& r : records)
        in.append(GPSCoordinate{float(r[0]), float(r[1]), float(r[2]), 0.0f, 0.0f});
    const QList<GPSCoordinate> out = calc.groupByKey(in);
    QCOMPARE(out.size(), expected.size());
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(out[i].lineNo, float(expected[i][0]));
        if (std::isnan(expected[i][1]))
            QVERIFY(std::isnan(out[i].pointNo));
        else
            QCOMPARE(out[i].pointNo, float(expected[i][1]));
        QCOMPARE(out[i].x, float(expected[i][2]));
    }
}

// Whole logs on numbers crowded around the tolerance, against the grouping
// done the plain way: every record against every key and every kept station.
void TestDataCalc::groupByKeyAsTheScanDoes_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("firstStation");
    QTest::addColumn<quint32>("seed");

    // Numbers on a grid of half the tolerance: chains, ties and near misses.
    QTest::newRow("two crowded lines") << 600 << 2 << 0.0005 << 10.0 << 1u;
    QTest::newRow("many lines close together") << 600 << 40 << 0.0004 << 10.0 << 2u;
    // A step of 0.001 puts grid neighbours exactly one tolerance apart, where the strict < and
    // float rounding decide each pair. Near 8000 floats are 2^-11 ≈ 0.00049 apart, so the next
    // row's 0.0005 steps land one or two units apart.
    QTest::newRow("stations a tolerance apart") << 400 << 3 << 0.001 << 10.0 << 3u;
    // Where single precision rounds the grid unevenly.
    QTest::newRow("large station numbers") << 400 << 3 << 0.0005 << 8000.0 << 4u;
}

void TestDataCalc::groupByKeyAsTheScanDoes()
{
    QFETCH(int, records);
    QFETCH(int, lines);
    QFETCH(double, step);
    QFETCH(double, firstStation);
    QFETCH(quint32, seed);

    QRandomGenerator random(seed);
    QList<GPSCoordinate> in;
    for (int i = 0; i < records; ++i) {
        // Lines and stations are drawn from grids of the given step, starting at 100 and at
        // firstStation. x holds the record's index, so each output identifies its input.
        const float line = float(100.0 + step * random.bounded(lines));
        const float station = float(firstStation + step * random.bounded(records / 4));
        in.append(GPSCoordinate{line, station, float(i), 0.0f, 0.0f});
    }

    auto same = [](float a, float b) { return sameKey(a, b); };
    QVector<float> keys;
    // Reference keys: each line number that no earlier key lies within tolerance of, in order of
    // first appearance.
    for (const GPSCoordinate& c : in) {
        if (std::none_of(keys.cbegin(), keys.cend(), [&](float k) { return same(k, c.lineNo); }))
            keys.append(c.lineNo);
    }
    QList<GPSCoordinate> expected;
    // For each key, every record whose line matches it (a record may match several keys) is kept
    // unless its station matches one already kept under that key.
    for (float key : keys) {
        QVector<float> kept;
        for (const GPSCoordinate& c : in) {
            if (!same(key, c.lineNo)
                || std::any_of(kept.cbegin(), kept.cend(), [&](float s) { return same(s, c.pointNo); }))
                continue;
            kept.append(c.pointNo);
            expected.append(c);
        }
    }

    const QList<GPSCoordinate> out = calc.groupByKey(in);
    // The output must match the reference in length, in order and in every field, compared
    // exactly.
    QCOMPARE(out.size(), expected.size());
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(out[i].x, expected[i].x);
        QCOMPARE(out[i].lineNo, expected[i].lineNo);
        QCOMPARE(out[i].pointNo, expected[i].pointNo);
    }
}

void TestDataCalc::containsKey_data()
{
    QTest::addColumn<QVector<float>>("keys");
    QTest::addColumn<float>("key");
    QTest::addColumn<bool>("found");

    // 5.0005 is within 0.001 of 5 and 5.0015 is not; an empty key list contains nothing.
    QTest::newRow("exact") << QVector<float>{1, 2} << 2.0f << true;
    QTest::newRow("within tolerance") << QVector<float>{5} << 5.0005f << true;
    QTest::newRow("outside tolerance") << QVector<float>{5} << 5.0015f << false;
    QTest::newRow("empty") << QVector<float>{} << 0.0f << false;
}

void TestDataCalc::containsKey()
{
    QFETCH(QVector<float>, keys);
    QFETCH(float, key);
    QFETCH(bool, found);
    QCOMPARE(calc.containsKey(keys, key), found);
}

// --- classification ---

void TestDataCalc::quantileClasses_data()
{
    QTest::addColumn<Matrix>("values");
    QTest::addColumn<Matrix>("expected");

    // The 18 values are averaged in consecutive pairs, from 1.5 for 1 and 2 up to 15.5 for 15 and
    // 16; then 17 takes 17.5 and 18 stays.
    QTest::newRow("1..18")
        << Matrix{range(1, 18)}
        << Matrix{{1.5, 1.5, 3.5, 3.5, 5.5, 5.5, 7.5, 7.5, 9.5, 9.5, 11.5, 11.5,
                   13.5, 13.5, 15.5, 15.5, 17.5, 18}};
    // With 20 values the same classes come out, and 18, 19 and 20 keep their own values.
    QTest::newRow("1..20: largest keep their values")
        << Matrix{range(1, 20)}
        << Matrix{{1.5, 1.5, 3.5, 3.5, 5.5, 5.5, 7.5, 7.5, 9.5, 9.5, 11.5, 11.5,
                   13.5, 13.5, 15.5, 15.5, 17.5, 18, 19, 20}};
    // Spreading 1 to 18 over two records, among zero, −5, NaN and 1e-19, gives each of 1 to 18 the
    // same class value as in the first row, and those other values stay as they are.
    QTest::newRow("across records, zero, negative and NaN stay")
        << Matrix{{18, 0, 1, 2, 3, 4, -5, 5, 6}, {7, 8, 9, kNaN, 10, 11, 12, 13, 14, 15, 16, 17, 1e-19}}
        << Matrix{{18, 0, 1.5, 1.5, 3.5, 3.5, -5, 5.5, 5.5},
                  {7.5, 7.5, 9.5, kNaN, 9.5, 11.5, 11.5, 13.5, 13.5, 15.5, 15.5, 17.5, 1e-19}};
    // Eight positive values plus a zero are too few to classify, so nothing changes.
    QTest::newRow("fewer than nine values unchanged")
        << Matrix{{1, 2, 3, 4, 5, 6, 7, 8, 0}} << Matrix{{1, 2, 3, 4, 5, 6, 7, 8, 0}};
    QTest::newRow("empty") << Matrix{} << Matrix{};
    QTest::newRow("empty records") << Matrix{{}, {}} << Matrix{{}, {}};
}

void TestDataCalc::quantileClasses()
{
    QFETCH(Matrix, values);
    QFETCH(Matrix, expected);

    const QList<DataType_ResultData> in = columns(values);
    const QList<DataType_ResultData> out = calc.quantileClasses(in);
    QCOMPARE(out.size(), expected.size());
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(out[i].depth, in[i].depth);
        QVERIFY2(sameValues(out[i].value, expected[i]),
                 qPrintable(hwtest::describe(out[i].value)));
    }
}

void TestDataCalc::linearClasses_data()
{
    QTest::addColumn<Matrix>("values");
    // The rows fit seven bands. Three have width a = (mean − smallest)/3.5 and rise from the
    // smallest positive value, each closed at its low end. Three have width d = (largest −
    // mean)/3.5 and fall from the largest, each closed at its high end. A middle band runs between
    // them. Each value takes the midpoint of its band: 2 in [2, 3) becomes 2.5, 7 in (6, 7]
    // becomes 6.5, and the middle band gives the mean.
    QTest::addColumn<Matrix>("expected");

    // mean 4.5, smallest 1, largest 8: both steps are 1.
    QTest::newRow("seven bands")
        << Matrix{{1, 2, 3.5}, {4.5, 5.5, 7, 8}}
        << Matrix{{1.5, 2.5, 3.5}, {4.5, 5.5, 6.5, 7.5}};
    // Zero, −1 and NaN stay and count toward none of mean, smallest or largest. The positive
    // values are those of the first row (mean 31.5 / 7 = 4.5), so the same bands apply.
    QTest::newRow("below smallest positive and NaN stay")
        << Matrix{{0, 1, 2, 3.5, -1}, {4.5, 5.5, kNaN, 7, 8}}
        << Matrix{{0, 1.5, 2.5, 3.5, -1}, {4.5, 5.5, kNaN, 6.5, 7.5}};
    // Edges of the middle band (lo + 3a = 4, hi - 3d = 5) both take the mean.
    QTest::newRow("middle band edges")
        << Matrix{{1, 4, 5, 8}} << Matrix{{1.5, 4.5, 4.5, 7.5}};
    // 1e-19 does not count as positive here, which leaves one positive value, and nothing changes;
    // with none, as in the next row, nothing changes either.
    QTest::newRow("single positive value")
        << Matrix{{0, 3, 1e-19}} << Matrix{{0, 3, 1e-19}};
    QTest::newRow("no positive value") << Matrix{{0, -2}} << Matrix{{0, -2}};
    QTest::newRow("empty") << Matrix{} << Matrix{};
}

void TestDataCalc::linearClasses()
{
    QFETCH(Matrix, values);
    QFETCH(Matrix, expected);

    const QList<DataType_ResultData> out = calc.linearClasses(columns(values));
    QCOMPARE(out.size(), expected.size());
    for (int i = 0; i < out.size(); ++i)
        QVERIFY2(sameValues(out[i].value, expected[i]),
                 qPrintable(hwtest::describe(out[i].value)));
}

// --- edit statistics ---

void TestDataCalc::editStatistics_data()
{
    QTest::addColumn<Matrix>("current");
    QTest::addColumn<Matrix>("raw");
    QTest::addColumn<QVector<double>>("points");
    QTest::addColumn<Matrix>("expected"); // station, share, mean change

    // Each row of curves is one station; the second station has two gates.
    const Matrix curves{{100, 10, 1000, 50}, {1e-3, 2e-3}};
    QTest::newRow("identical curves")
        << curves << curves << QVector<double>{10, 20} << Matrix{{10, 0, 0}, {20, 0, 0}};
    // 0.1 + 0.2 and 0.3 differ in their last bit, as do 1e-7 * 3 and 3e-7, yet these gates count
    // as unchanged.
    QTest::newRow("last-bit differences are equal")
        << Matrix{{0.1 + 0.2, 1e-7 * 3}} << Matrix{{0.3, 3e-7}}
        << QVector<double>{5} << Matrix{{5, 0, 0}};
    // The rows fit a change of (log current / log raw − 1) × 100, averaged over the changed gates.
    // Here log 1000 / log 100 = 1.5 gives 50, and one gate changed out of four gives a share of
    // 25.
    QTest::newRow("one gate of four changed")
        << Matrix{{100, 10, 1000, 50}} << Matrix{{100, 10, 100, 50}}
        << QVector<double>{7} << Matrix{{7, 25, 50}};
    // Both gates changed: ratios of 1.5 and 2 give 50 and 100, whose mean is 75.
    QTest::newRow("mean over changed gates")
        << Matrix{{1000, 1e4}} << Matrix{{100, 100}}
        << QVector<double>{1} << Matrix{{1, 100, 75}};
    // log 1 is zero, so the ratio is not finite; the gate still counts as changed, but it adds
    // nothing to the mean change.
    QTest::newRow("raw value 1 has no finite ratio")
        << Matrix{{10}} << Matrix{{1}} << QVector<double>{3} << Matrix{{3, 100, 0}};
    // There is one output entry per point, and a point with no station curve gets zero share and
    // zero change.
    QTest::newRow("more points than curves")
        << Matrix{{100}} << Matrix{{10}} << QVector<double>{1, 2}
        << Matrix{{1, 100, 100}, {2, 0, 0}};
    // Only gates present in both curves are compared, so the current curve's extra 5 and 5 are
    // ignored.
    QTest::newRow("raw shorter than current")
        << Matrix{{100, 5, 5}} << Matrix{{10}} << QVector<double>{1}
        << Matrix{{1, 100, 100}};
    QTest::newRow("empty station curve")
        << Matrix{{}} << Matrix{{}} << QVector<double>{4} << Matrix{{4, 0, 0}};
    // No points give no entries, whatever the curves hold.
    QTest::newRow("no points") << curves << curves << QVector<double>{} << Matrix{};
}

void TestDataCalc::editStatistics()
{
    QFETCH(Matrix, current);
    QFETCH(Matrix, raw);
    QFETCH(QVector<double>, points);
    QFETCH(Matrix, expected);

    const QVector<EditInfo> out = calc.editStatistics(current, raw, points);
    QCOMPARE(out.size(), expected.size());
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(out[i].pointNumber, expected[i][0]);
        HW_COMPARE_NEAR(out[i].editedPercent, expected[i][1], 1e-12);
        HW_COMPARE_NEAR(out[i].meanChangePercent, expected[i][2], 1e-12);
    }
}

// --- line summary ---

void TestDataCalc::reportValueMap_data()
{
    QTest::addColumn<QVector<double>>("stations");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("spacing");

    // The rows fit this rule: first and last are the smallest and largest finite stations, count
    // is the number of finite entries including repeats, and spacing is the most frequent gap
    // between sorted neighbours, truncated to int.
    QTest::newRow("unsorted") << QVector<double>{30, 10, 20, 40} << 10.0 << 40.0 << 4 << 10;
    // The gaps 5, 5, 2.5, 2.5 tie; the smaller, 2.5, wins and truncates to 2.
    QTest::newRow("tie takes smaller, truncated")
        << QVector<double>{0, 5, 10, 12.5, 15} << 0.0 << 15.0 << 5 << 2;
    // The gaps are 20, 5, 5, 5, so 5 is the most frequent.
    QTest::newRow("most frequent wins")
        << QVector<double>{0, 20, 25, 30, 35} << 0.0 << 35.0 << 5 << 5;
    // With one station, or only equal ones, the spacing is 0.
    QTest::newRow("single station") << QVector<double>{7} << 7.0 << 7.0 << 1 << 0;
    QTest::newRow("repeated station") << QVector<double>{4, 4, 4} << 4.0 << 4.0 << 3 << 0;
    QTest::newRow("empty") << QVector<double>{} << 0.0 << 0.0 << 0 << 0;
    // Infinities and NaN are skipped entirely, which leaves 10, 20 and 30.
    QTest::newRow("numbers that are not finite are left out")
        << QVector<double>{kInf, 20, kNaN, 10, kInf, -kInf, 30} << 10.0 << 30.0 << 3 << 10;
}

void TestDataCalc::reportValueMap()
{
    QFETCH(QVector<double>, stations);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(int, count);
    QFETCH(int, spacing);

    const LineInfo info = calc.reportValueMap(stations);
    QCOMPARE(info.firstStation, first);
    QCOMPARE(info.lastStation, last);
    QCOMPARE(info.stationCount, count);
    QCOMPARE(info.stationSpacing, spacing);
}

void TestDataCalc::transpose_data()
{
    QTest::addColumn<Matrix>("m");
    QTest::addColumn<Matrix>("expected");

    // Row 0 sets how many output rows there are, and the shortest input row sets how many output
    // rows are filled. So {1, 2} and {3, 4, 5} give two rows of two, {1, 2, 3} and {4} give one
    // row, and an empty row 0 gives nothing.
    QTest::newRow("2x3") << Matrix{{1, 2, 3}, {4, 5, 6}} << Matrix{{1, 4}, {2, 5}, {3, 6}};
    QTest::newRow("row 0 fixes the width") << Matrix{{1, 2}, {3, 4, 5}} << Matrix{{1, 3}, {2, 4}};
    QTest::newRow("short row cuts to common width")
        << Matrix{{1, 2, 3}, {4}} << Matrix{{1, 4}};
    QTest::newRow("empty") << Matrix{} << Matrix{};
    QTest::newRow("empty row 0") << Matrix{{}, {1}} << Matrix{};
}

void TestDataCalc::transpose()
{
    QFETCH(Matrix, m);
    QFETCH(Matrix, expected);
    QCOMPARE(calc.transpose(m), expected);
}

void TestDataCalc::pointInArea_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("inside");

    const QPolygonF square(QVector<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const QPolygonF triangle(QVector<QPointF>{{0, 0}, {4, 0}, {0, 3}});
    // Points on the boundary count as inside: the vertices, the middles of edges, the closing edge
    // from the last vertex back to the first, and the slanted edge 3x + 4y = 12 at (2, 1.5).
    QTest::newRow("inside") << square << QPointF(3, 7) << true;
    QTest::newRow("vertex") << square << QPointF(10, 10) << true;
    QTest::newRow("origin vertex") << square << QPointF(0, 0) << true;
    QTest::newRow("middle of bottom edge") << square << QPointF(5, 0) << true;
    QTest::newRow("middle of closing edge") << square << QPointF(0, 5) << true;
    QTest::newRow("on slanted edge") << triangle << QPointF(2, 1.5) << true;
    // A point 1e-6 below an edge is outside, so the boundary test allows less slack than that.
    QTest::newRow("just outside an edge") << square << QPointF(5, -1e-6) << false;
    // (12, 0) lies on the line of the bottom edge but past its end, so it is outside.
    QTest::newRow("on edge line beyond vertex") << square << QPointF(12, 0) << false;
    QTest::newRow("outside") << square << QPointF(20, 20) << false;
    // An empty polygon contains nothing, and a two-vertex polygon whose vertices coincide does not
    // contain even that point.
    QTest::newRow("empty polygon") << QPolygonF() << QPointF(0, 0) << false;
    QTest::newRow("degenerate edge never matches")
        << QPolygonF(QVector<QPointF>{{5, 5}, {5, 5}}) << QPointF(5, 5) << false;
}

void TestDataCalc::pointInArea()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(QPointF, point);
    QFETCH(bool, inside);
    QCOMPARE(calc.pointInArea(polygon, point), inside);
}

// Expands to a main that runs the suite under a QCoreApplication, with no GUI; the moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDataCalc)
#include "tst_data_calc.moc"
