#include <QtTest>

#include <cmath>
#include <random>

#include "platform/inversion/GateNoise.h"
#include "platform/inversion/LayeredEarthResponse.h"

namespace {

const double kFloor = GateNoise::kErrorFloor;

// ln t (s) of 44 gates from 162 us to 18.5 ms, as a survey's time window
// gives them.
QVector<double> logTimes(int gates = 44)
{
    QVector<double> t;
    for (int i = 0; i < gates; ++i)
        t << std::log(162e-6 * std::pow(18500.0 / 162.0, i / 43.0));
    return t;
}

// ln|dBz/dt| over 100 ohm-m above 10 ohm-m from 50 m: a decay with a bend.
const QVector<double>& exactLogCurve()
{
    static const QVector<double> curve = [] {
        QVector<double> seconds;
        for (double l : logTimes())
            seconds << std::exp(l);
        QVector<double> v = LayeredEarthResponse(seconds, 20.0).dBzDt({100.0, 10.0}, {50.0});
        for (double& x : v)
            x = std::log(-x);
        return v;
    }();
    return curve;
}

// The exact curve with relative noise noise(i) at gate i, one draw per seed.
template <class Noise>
QVector<double> noisyLogCurve(unsigned seed, Noise noise, int gates = 44)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    QVector<double> curve = exactLogCurve().mid(0, gates);
    for (int i = 0; i < gates; ++i)
        curve[i] += std::log(1.0 + noise(i) * normal(random));
    return curve;
}

struct Level {
    double sum = 0.0;
    int count = 0;
    double mean() const { return count > 0 ? sum / count : 0.0; }
};

} // namespace

class TestGateNoise : public QObject
{
    Q_OBJECT

private slots:
    void readsTheNoise_data();
    void readsTheNoise();
    void wildGatesAreSetAside_data();
    void wildGatesAreSetAside();
    void shortCurves_data();
    void shortCurves();
};

void TestGateNoise::readsTheNoise_data()
{
    // Noise of the gates before gate `change` and from it on.
    QTest::addColumn<double>("early");
    QTest::addColumn<double>("late");
    QTest::addColumn<int>("change");
    QTest::newRow("exact") << 0.0 << 0.0 << 44;
    QTest::newRow("2 %, below the floor") << 0.02 << 0.02 << 44;
    QTest::newRow("3 %, at the floor") << 0.03 << 0.03 << 44;
    QTest::newRow("4 %") << 0.04 << 0.04 << 44;
    QTest::newRow("5 %") << 0.05 << 0.05 << 44;
    QTest::newRow("10 %") << 0.10 << 0.10 << 44;
    QTest::newRow("3 %, then 6 % from the middle") << 0.03 << 0.06 << 22;
    QTest::newRow("3 %, then 15 % from the middle") << 0.03 << 0.15 << 22;
    QTest::newRow("15 %, then 3 % from the middle") << 0.15 << 0.03 << 22;
    QTest::newRow("3 %, then 15 % from gate 30") << 0.03 << 0.15 << 30;
}

// Over many curves each part of a curve reads its own noise (the floor
// where that is less): a uniform noise within 0.9 to 1.15 times it, each
// part of a curve whose noise changes within 0.8 to 1.25 times its own.
void TestGateNoise::readsTheNoise()
{
    QFETCH(double, early);
    QFETCH(double, late);
    QFETCH(int, change);
    const int curves = 200;
    Level parts[2];
    for (int c = 0; c < curves; ++c) {
        const QVector<double> curve = noisyLogCurve(100 + c, [&](int i) { return i < change ? early : late; });
        const QVector<double> error = GateNoise::gateErrors(logTimes(), curve, kFloor);
        QCOMPARE(error.size(), curve.size());
        for (int i = 0; i < error.size(); ++i) {
            QVERIFY(error[i] >= kFloor && error[i] <= 1.0);
            if (early == 0.0 && late == 0.0)
                QCOMPARE(error[i], kFloor);
            parts[i < change ? 0 : 1].sum += error[i];
            ++parts[i < change ? 0 : 1].count;
        }
    }
    const double levels[2] = {std::max(kFloor, early), std::max(kFloor, late)};
    const bool uniform = early == late;
    QString figures = QString("%1 % where the noise is %2 %").arg(100.0 * parts[0].mean()).arg(100.0 * early);
    if (parts[1].count > 0)
        figures += QString(", %1 % where it is %2 %").arg(100.0 * parts[1].mean()).arg(100.0 * late);
    for (int p = 0; p < 2; ++p) {
        if (parts[p].count == 0)
            continue;
        const double ratio = parts[p].mean() / levels[p];
        QVERIFY2(uniform ? ratio >= 0.9 && ratio <= 1.15 : ratio >= 0.8 && ratio <= 1.25, qPrintable(figures));
    }
}

void TestGateNoise::wildGatesAreSetAside_data()
{
    QTest::addColumn<double>("noise");
    QTest::addColumn<QVector<int> >("wild");
    QTest::newRow("exact, one gate 3 times too large") << 0.0 << QVector<int>{20};
    QTest::newRow("exact, two gates three apart") << 0.0 << QVector<int>{20, 23};
    QTest::newRow("exact, the first and the last gate") << 0.0 << QVector<int>{0, 43};
    QTest::newRow("3 %, one gate") << 0.03 << QVector<int>{20};
    QTest::newRow("10 %, one gate") << 0.10 << QVector<int>{20};
    QTest::newRow("10 %, two gates three apart") << 0.10 << QVector<int>{20, 23};
}

// A gate far off the rest (a spike, a point dragged away) neither raises
// the errors of its neighbours nor gets a larger one itself.
void TestGateNoise::wildGatesAreSetAside()
{
    QFETCH(double, noise);
    QFETCH(QVector<int>, wild);
    const int curves = noise > 0.0 ? 50 : 1;
    const double level = std::max(kFloor, noise);
    Level all;
    double largest = 0.0;
    for (int c = 0; c < curves; ++c) {
        QVector<double> curve = noisyLogCurve(300 + c, [&](int) { return noise; });
        for (int i : wild)
            curve[i] += std::log(3.0);
        const QVector<double> error = GateNoise::gateErrors(logTimes(), curve, kFloor);
        for (double e : error) {
            all.sum += e;
            ++all.count;
            largest = std::max(largest, e);
        }
    }
    const QString figures = QString("mean %1 %, largest %2 %").arg(100.0 * all.mean()).arg(100.0 * largest);
    if (noise == 0.0) {
        QVERIFY2(largest == kFloor, qPrintable(figures));
    } else {
        QVERIFY2(all.mean() <= 1.15 * level, qPrintable(figures));
        QVERIFY2(largest <= 2.5 * level, qPrintable(figures));
    }
}

void TestGateNoise::shortCurves_data()
{
    QTest::addColumn<int>("gates");
    QTest::addColumn<double>("noise");
    QTest::newRow("6 gates, too few to tell") << 6 << 0.20;
    QTest::newRow("7 gates, exact") << 7 << 0.0;
    QTest::newRow("8 gates, exact") << 8 << 0.0;
    QTest::newRow("8 gates, 20 %") << 8 << 0.20;
}

// A curve shorter than the local fits' window: its fits span the whole
// curve, and they still tell its noise.
void TestGateNoise::shortCurves()
{
    QFETCH(int, gates);
    QFETCH(double, noise);
    const int curves = 50;
    Level all;
    for (int c = 0; c < curves; ++c) {
        const QVector<double> curve = noisyLogCurve(500 + c, [&](int) { return noise; }, gates);
        const QVector<double> error = GateNoise::gateErrors(logTimes(gates), curve, kFloor);
        QCOMPARE(error.size(), gates);
        for (double e : error) {
            QVERIFY(std::isfinite(e) && e >= kFloor && e <= 1.0);
            if (gates < GateNoise::kMinGates || noise == 0.0)
                QCOMPARE(e, kFloor);
            all.sum += e;
            ++all.count;
        }
    }
    if (gates >= GateNoise::kMinGates && noise > 0.0) {
        const double ratio = all.mean() / noise;
        QVERIFY2(ratio >= 0.6 && ratio <= 1.4, qPrintable(QString("%1 % read as %2 %").arg(100.0 * noise).arg(100.0 * all.mean())));
    }
}

QTEST_GUILESS_MAIN(TestGateNoise)
#include "tst_gatenoise.moc"
