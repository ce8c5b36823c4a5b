// Axis ends made safe for the chart libraries, whatever the data held.

#include <QtTest>

#include <cmath>
#include <limits>

#include "model/AxisRange.h"

namespace {

// NaN, infinity, the largest double and the smallest subnormal are the edge values fed to both
// kinds of axis.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kMax = std::numeric_limits<double>::max();
const double kTiny = std::numeric_limits<double>::denorm_min();

} // namespace

class TestAxisRange : public QObject
{
    Q_OBJECT

private slots:
    void linear_data();
    void linear();
    void finite();
    void logarithmic_data();
    void logarithmic();
};

void TestAxisRange::linear_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("expectedLow");
    QTest::addColumn<double>("expectedHigh");
    QTest::newRow("usable: as given") << -117.5 << 35.0 << -117.5 << 35.0;
    // This literal is exactly 2^63 as a double. A large finite range passes through unchanged.
    QTest::newRow("a station at 2^63-1") << 0.0 << 9.2233720368547758e18 << 0.0 << 9.2233720368547758e18;
    QTest::newRow("reversed") << 35.0 << -117.5 << -117.5 << 35.0;
    // Equal ends are widened by 5 % of their value: 1000 becomes 950 to 1050.
    QTest::newRow("equal: +-5 %") << 1000.0 << 1000.0 << 950.0 << 1050.0;
    // A difference of about one part in 1e15 still counts as equal ends.
    QTest::newRow("equal to a rounding") << 1000.0 << 1000.0 * (1 + 1e-15) << 950.0 << 1050.0;
    // Five percent of zero is zero, so a zero range is set to -1 to 1 instead.
    QTest::newRow("both zero") << 0.0 << 0.0 << -1.0 << 1.0;
    QTest::newRow("subnormals are zero") << kTiny << 4 * kTiny << -1.0 << 1.0;
    QTest::newRow("infinite end") << 0.0 << kInf << 0.0 << AxisRange::kLinearLimit;
    QTest::newRow("the largest doubles") << -kMax << kMax << -AxisRange::kLinearLimit << AxisRange::kLinearLimit;
    // The NaN end is replaced by 50, the ends are then equal, and so they are widened by 5 % to
    // 47.5 and 52.5.
    QTest::newRow("NaN end takes the other") << kNaN << 50.0 << 47.5 << 52.5;
    QTest::newRow("both NaN") << kNaN << kNaN << -1.0 << 1.0;
}

void TestAxisRange::linear()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, expectedLow);
    QFETCH(double, expectedHigh);
    const QPair<double, double> r = AxisRange::linear(low, high);
    QCOMPARE(r.first, expectedLow);
    QCOMPARE(r.second, expectedHigh);
    // Every result, whatever its input, must pass the same check the charts rely on.
    QVERIFY(AxisRange::usableLinear(r.first, r.second));
}

// For the cube axes, which draw a flat range themselves: only what is not
// finite or reversed is mended.
void TestAxisRange::finite()
{
    QCOMPARE(AxisRange::finite(0.0, 0.0), qMakePair(0.0, 0.0));
    QCOMPARE(AxisRange::finite(10.0, -10.0), qMakePair(-10.0, 10.0));
    // The NaN end takes the other end's value, and the flat range is left flat.
    QCOMPARE(AxisRange::finite(kNaN, 5.0), qMakePair(5.0, 5.0));
    QCOMPARE(AxisRange::finite(-kInf, kInf), qMakePair(-AxisRange::kLinearLimit, AxisRange::kLinearLimit));
}

void TestAxisRange::logarithmic_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("expectedLow");
    QTest::addColumn<double>("expectedHigh");
    QTest::newRow("usable: as given") << 1e-8 << 1e-3 << 1e-8 << 1e-3;
    QTest::newRow("up to the largest double") << 1e-9 << kMax << 1e-9 << kMax;
    QTest::newRow("infinite top") << 1e-9 << kInf << 1e-9 << kMax;
    // A logarithmic axis needs a positive bottom, so zero is raised to kLogLowest.
    QTest::newRow("zero bottom") << 0.0 << 1e-3 << AxisRange::kLogLowest << 1e-3;
    QTest::newRow("subnormal bottom") << kTiny << 1e-3 << AxisRange::kLogLowest << 1e-3;
    QTest::newRow("reversed") << 1e-3 << 1e-8 << 1e-8 << 1e-3;
    // Equal ends widen to the decade that holds them: 2.5e-6 gives 1e-6 to 1e-5.
    QTest::newRow("equal: their decade") << 2.5e-6 << 2.5e-6 << 1e-6 << 1e-5;
    // The decade above kMax would overflow, so only the bottom moves down, to 1e307.
    QTest::newRow("equal at the top") << kMax << kMax << 1e307 << kMax;
    // With no usable end, the whole logarithmic range is used.
    QTest::newRow("NaN") << kNaN << kNaN << AxisRange::kLogLowest << kMax;
}

void TestAxisRange::logarithmic()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, expectedLow);
    QFETCH(double, expectedHigh);
    const QPair<double, double> r = AxisRange::logarithmic(low, high);
    QCOMPARE(r.first, expectedLow);
    QCOMPARE(r.second, expectedHigh);
    QVERIFY(AxisRange::usableLogarithmic(r.first, r.second));
}

QTEST_GUILESS_MAIN(TestAxisRange)
#include "tst_axis_range.moc"
