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

// |dBz/dt| over a layered earth, by default 100 ohm-m above 10 ohm-m from
// 50 m: a decay with a bend.
QVector<double> exactCurve(const QVector<double>& rho = {100.0, 10.0}, const QVector<double>& thickness = {50.0})
{
    QVector<double> seconds;
    for (double l : logTimes())
        seconds << std::exp(l);
    QVector<double> v = LayeredEarthResponse(seconds, 20.0).dBzDt(rho, thickness);
    for (double& x : v)
        x = -x;
    return v;
}

const QVector<double>& exactLogCurve()
{
    static const QVector<double> curve = [] {
        QVector<double> v = exactCurve();
        for (double& x : v)
            x = std::log(x);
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
    void eachCurveReadsItsChangeOfNoise_data();
    void eachCurveReadsItsChangeOfNoise();
    void wildGatesAreSetAside_data();
    void wildGatesAreSetAside();
    void shortCurves_data();
    void shortCurves();
    void floorIsReadFromTheCurve_data();
    void floorIsReadFromTheCurve();
    void floorOfAnyCurve_data();
    void floorOfAnyCurve();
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

void TestGateNoise::eachCurveReadsItsChangeOfNoise_data()
{
    QTest::addColumn<double>("early");
    QTest::addColumn<double>("late");
    QTest::addColumn<int>("change");
    QTest::newRow("3 %, then 10 % from the middle") << 0.03 << 0.10 << 22;
    QTest::newRow("10 %, then 3 % from the middle") << 0.10 << 0.03 << 22;
    QTest::newRow("3 %, then 10 % from gate 30") << 0.03 << 0.10 << 30;
}

// Not only on average: on nine curves in ten, each part of a curve whose
// noise changes along it is read within 0.7 to 1.4 times the noise drawn
// in it (or the floor, where that is more).
void TestGateNoise::eachCurveReadsItsChangeOfNoise()
{
    QFETCH(double, early);
    QFETCH(double, late);
    QFETCH(int, change);
    const int curves = 100;
    const int gates = exactLogCurve().size();
    int within = 0;
    QStringList worst;
    for (int c = 0; c < curves; ++c) {
        std::mt19937 random(900 + c);
        std::normal_distribution<double> normal(0.0, 1.0);
        QVector<double> curve = exactLogCurve();
        double drawn[2] = {0.0, 0.0};
        for (int i = 0; i < gates; ++i) {
            const double e = std::log(1.0 + (i < change ? early : late) * normal(random));
            curve[i] += e;
            drawn[i < change ? 0 : 1] += e * e;
        }
        const QVector<double> error = GateNoise::gateErrors(logTimes(), curve, kFloor);
        Level parts[2];
        for (int i = 0; i < gates; ++i) {
            parts[i < change ? 0 : 1].sum += error[i];
            ++parts[i < change ? 0 : 1].count;
        }
        bool inside = true;
        for (int p = 0; p < 2; ++p) {
            const double noise = std::max(kFloor, std::sqrt(drawn[p] / parts[p].count));
            const double ratio = parts[p].mean() / noise;
            inside = inside && ratio >= 0.7 && ratio <= 1.4;
        }
        within += inside;
        if (!inside && worst.size() < 5)
            worst << QString("curve %1: %2 %, %3 %").arg(c).arg(100.0 * parts[0].mean()).arg(100.0 * parts[1].mean());
    }
    QVERIFY2(within >= 90 * curves / 100, qPrintable(QString("%1 of %2 within; %3").arg(within).arg(curves).arg(worst.join("; "))));
}

void TestGateNoise::wildGatesAreSetAside_data()
{
    QTest::addColumn<double>("noise");
    QTest::addColumn<QVector<int> >("wild");
    QTest::addColumn<double>("factor");
    QTest::newRow("exact, one gate 3 times too large") << 0.0 << QVector<int>{20} << 3.0;
    QTest::newRow("exact, two gates three apart") << 0.0 << QVector<int>{20, 23} << 3.0;
    QTest::newRow("exact, the first and the last gate") << 0.0 << QVector<int>{0, 43} << 3.0;
    QTest::newRow("3 %, one gate") << 0.03 << QVector<int>{20} << 3.0;
    QTest::newRow("3 %, one gate near zero") << 0.03 << QVector<int>{20} << 1e-4;
    QTest::newRow("3 %, the first gate times 3") << 0.03 << QVector<int>{0} << 3.0;
    QTest::newRow("3 %, the first gate times 0.3") << 0.03 << QVector<int>{0} << 0.3;
    QTest::newRow("3 %, the first gate near zero") << 0.03 << QVector<int>{0} << 1e-4;
    QTest::newRow("3 %, the last gate times 3") << 0.03 << QVector<int>{43} << 3.0;
    QTest::newRow("3 %, the last gate times 0.3") << 0.03 << QVector<int>{43} << 0.3;
    QTest::newRow("3 %, the last gate near zero") << 0.03 << QVector<int>{43} << 1e-4;
    QTest::newRow("3 %, a burst of three") << 0.03 << QVector<int>{20, 21, 22} << 3.0;
    QTest::newRow("3 %, a burst of three too small") << 0.03 << QVector<int>{20, 21, 22} << 0.3;
    QTest::newRow("3 %, a burst of three at the start") << 0.03 << QVector<int>{0, 1, 2} << 3.0;
    QTest::newRow("3 %, a burst of three too small at the start") << 0.03 << QVector<int>{0, 1, 2} << 0.3;
    QTest::newRow("3 %, a burst of three two gates from the end") << 0.03 << QVector<int>{39, 40, 41} << 3.0;
    QTest::newRow("3 %, a burst of three too small two gates from the end") << 0.03 << QVector<int>{39, 40, 41} << 0.3;
    QTest::newRow("3 %, a burst of three at the end") << 0.03 << QVector<int>{41, 42, 43} << 3.0;
    QTest::newRow("3 %, a burst of three too small at the end") << 0.03 << QVector<int>{41, 42, 43} << 0.3;
    QTest::newRow("10 %, one gate") << 0.10 << QVector<int>{20} << 3.0;
    QTest::newRow("10 %, two gates three apart") << 0.10 << QVector<int>{20, 23} << 3.0;
}

// A gate far off the rest (a spike, a point dragged away, a burst of up to
// three, at either end too) is found, and gets an error as large as its
// distance from the curve, while the gates around it keep theirs. Now and
// then a gate of the noise itself lies as far off: few are set aside so.
void TestGateNoise::wildGatesAreSetAside()
{
    QFETCH(double, noise);
    QFETCH(QVector<int>, wild);
    QFETCH(double, factor);
    const int curves = noise > 0.0 ? 50 : 1;
    const double level = std::max(kFloor, noise);
    Level others;
    double largest = 0.0;
    int missed = 0;
    int besides = 0;
    double smallestOwn = 1.0;
    for (int c = 0; c < curves; ++c) {
        QVector<double> curve = noisyLogCurve(300 + c, [&](int) { return noise; });
        for (int i : wild)
            curve[i] += std::log(factor);
        const QVector<bool> found = GateNoise::wildGates(logTimes(), curve);
        const QVector<double> error = GateNoise::gateErrors(logTimes(), curve, kFloor);
        for (int i = 0; i < error.size(); ++i) {
            if (wild.contains(i)) {
                missed += !found[i];
                if (found[i])
                    smallestOwn = std::min(smallestOwn, error[i]);
                continue;
            }
            if (found[i]) {
                ++besides;
                continue;
            }
            others.sum += error[i];
            ++others.count;
            largest = std::max(largest, error[i]);
        }
    }
    const QString figures = QString("others: mean %1 %, largest %2 %; %3 wild gates missed, the smallest error of one "
                                    "found %4 %; %5 other gates set aside")
                                .arg(100.0 * others.mean())
                                .arg(100.0 * largest)
                                .arg(missed)
                                .arg(100.0 * smallestOwn)
                                .arg(besides);
    QVERIFY2(missed <= curves / 25, qPrintable(figures));
    QVERIFY2(besides <= curves / 5, qPrintable(figures));
    // At least half its distance (errors stop at 1).
    QVERIFY2(smallestOwn >= std::min(1.0, 0.5 * std::fabs(std::log(factor))), qPrintable(figures));
    if (noise == 0.0) {
        QVERIFY2(largest == kFloor, qPrintable(figures));
    } else {
        QVERIFY2(others.mean() <= 1.15 * level, qPrintable(figures));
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

// How a row's floor is made.
enum FloorKind {
    NoFloor,
    Signed,    // a normal noise added to each gate, as measured
    Folded,    // the same in absolute values, as the line calls take them
    Averaged,  // absolute values averaged over many samples: a smooth plateau
};
Q_DECLARE_METATYPE(FloorKind)

void TestGateNoise::floorIsReadFromTheCurve_data()
{
    QTest::addColumn<FloorKind>("kind");
    QTest::addColumn<double>("relative");
    QTest::addColumn<int>("meets");      // the gate whose signal the floor equals
    QTest::addColumn<int>("wildGate");   // -1 for none
    QTest::addColumn<double>("factor");  // of the wild gate
    QTest::addColumn<QVector<double> >("earth");  // resistivities, then thicknesses
    QTest::addColumn<int>("spikeGate");      // -1 for none
    QTest::addColumn<double>("spikeFloors"); // its value, in floors
    const QVector<double> twoLayers{100.0, 10.0, 50.0};
    QTest::newRow("signed, met at gate 30") << Signed << 0.02 << 30 << -1 << 1.0 << twoLayers << -1 << 0.0;
    QTest::newRow("folded, met at gate 30") << Folded << 0.02 << 30 << -1 << 1.0 << twoLayers << -1 << 0.0;
    QTest::newRow("signed, met at gate 34") << Signed << 0.02 << 34 << -1 << 1.0 << twoLayers << -1 << 0.0;
    QTest::newRow("folded, met at gate 22") << Folded << 0.02 << 22 << -1 << 1.0 << twoLayers << -1 << 0.0;
    QTest::newRow("averaged, met at gate 30") << Averaged << 0.01 << 30 << -1 << 1.0 << twoLayers << -1 << 0.0;
    // As a loading that stacks and folds its records leaves the plateau: a
    // scatter there that hides the slope of its last few gates.
    QTest::newRow("averaged, 6 % scatter, met at gate 30") << Averaged << 0.06 << 30 << -1 << 1.0 << twoLayers << -1 << 0.0;
    QTest::newRow("no floor, 3 %") << NoFloor << 0.03 << 0 << -1 << 1.0 << twoLayers << -1 << 0.0;
    QTest::newRow("no floor, 10 %") << NoFloor << 0.10 << 0 << -1 << 1.0 << twoLayers << -1 << 0.0;
    QTest::newRow("no floor, a shallow decay over a good conductor") << NoFloor << 0.10 << 0 << -1 << 1.0
                                                                      << QVector<double>{1000.0, 0.1, 100.0} << -1 << 0.0;
    QTest::newRow("no floor, flat throughout (very conductive ground)") << NoFloor << 0.03 << 0 << -1 << 1.0
                                                                         << QVector<double>{0.001} << -1 << 0.0;
    QTest::newRow("no floor, the last gate 3 times too large") << NoFloor << 0.03 << 0 << 43 << 3.0 << twoLayers << -1 << 0.0;
    QTest::newRow("no floor, the last gate near zero") << NoFloor << 0.03 << 0 << 43 << 1e-4 << twoLayers << -1 << 0.0;
    QTest::newRow("no floor, the last gate below zero") << NoFloor << 0.03 << 0 << 43 << -1.0 << twoLayers << -1 << 0.0;
    QTest::newRow("no floor, the first gate 0.3 times") << NoFloor << 0.03 << 0 << 0 << 0.3 << twoLayers << -1 << 0.0;
    // One late gate far off in the noise neither sets the floor's size nor
    // drops it.
    for (double floors : {10.0, 100.0, 1000.0}) {
        QTest::newRow(qPrintable(QString("signed, met at gate 30, gate 40 at %1 floors").arg(floors)))
            << Signed << 0.02 << 30 << -1 << 1.0 << twoLayers << 40 << floors;
        QTest::newRow(qPrintable(QString("folded, met at gate 30, the last gate at %1 floors").arg(floors)))
            << Folded << 0.02 << 30 << -1 << 1.0 << twoLayers << 43 << floors;
    }
}

// The absolute noise a curve falls into at late times is read from the
// curve, through values at or below zero, rises and a flat end, with the
// gate where the curve meets it (a noise that happens to run high or low
// over a few gates moves both: a factor of two, a few gates); a curve that
// keeps decaying, however noisy or shallow, or has one gate far off at an
// end, shows none.
void TestGateNoise::floorIsReadFromTheCurve()
{
    QFETCH(FloorKind, kind);
    QFETCH(double, relative);
    QFETCH(int, meets);
    QFETCH(int, wildGate);
    QFETCH(double, factor);
    QFETCH(QVector<double>, earth);
    QFETCH(int, spikeGate);
    QFETCH(double, spikeFloors);
    const int layers = (earth.size() + 1) / 2;
    const QVector<double> exact = exactCurve(earth.mid(0, layers), earth.mid(layers));
    const double floor = kind == NoFloor ? 0.0 : exact[meets];
    // The gates at or after the one that falls to where the signal ends.
    int reaches = exact.size();
    while (reaches > 0 && exact[reaches - 1] <= GateNoise::kSignalFloors * floor)
        --reaches;
    const int curves = 50;
    QStringList wrong;
    double sum = 0.0;
    for (int c = 0; c < curves; ++c) {
        std::mt19937 random(700 + c);
        std::normal_distribution<double> normal(0.0, 1.0);
        QVector<double> values = exact;
        for (double& v : values) {
            const double r = normal(random);
            const double a = normal(random);
            if (kind == Averaged)
                v = std::sqrt(v * v + floor * floor) * (1.0 + relative * r);
            else
                v = v * (1.0 + relative * r) + floor * a;
            if (kind == Folded)
                v = std::fabs(v);
        }
        if (wildGate >= 0)
            values[wildGate] *= factor;
        if (spikeGate >= 0)
            values[spikeGate] = spikeFloors * floor;
        const GateNoise::Floor found = GateNoise::floorOf(logTimes(), values);
        sum += kind == NoFloor ? 0.0 : found.level / floor;
        QString problem;
        if (kind == NoFloor) {
            if (found.level != 0.0 || found.onset != values.size())
                problem = QString("a floor of %1 from gate %2").arg(found.level).arg(found.onset);
        } else if (!(found.level >= 0.4 * floor && found.level <= 2.0 * floor)) {
            problem = QString("floor %1 times its size").arg(found.level / floor);
        } else if (!(found.onset >= reaches - 4 && found.onset <= reaches + 6)) {
            problem = QString("noise from gate %1, not about %2").arg(found.onset).arg(reaches);
        }
        if (!problem.isEmpty())
            wrong << QString("draw %1: %2").arg(c).arg(problem);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    // Not biased: on average within a tenth or so of its size.
    if (kind == Signed || kind == Folded)
        QVERIFY2(sum / curves >= 0.85 && sum / curves <= 1.1, qPrintable(QString("read as %1 times").arg(sum / curves)));
}

void TestGateNoise::floorOfAnyCurve_data()
{
    QTest::addColumn<double>("scale");  // of the values
    QTest::addColumn<int>("setAside");  // the first gates set aside
    QTest::newRow("every gate set aside") << 1.0 << 44;
    QTest::newRow("all but six set aside") << 1.0 << 38;
    QTest::newRow("values near 1e211") << 1e216 << 0;
    QTest::newRow("values near 1e300") << 1e305 << 0;
    QTest::newRow("values near 1e-300") << 1e-295 << 0;
}

// Whatever is set aside, and however large or small the values, the floor
// is finite and scales with them; with fewer gates left than a floor needs,
// none shows.
void TestGateNoise::floorOfAnyCurve()
{
    QFETCH(double, scale);
    QFETCH(int, setAside);
    const QVector<double> exact = exactCurve();
    std::mt19937 random(17u);
    std::normal_distribution<double> normal(0.0, 1.0);
    QVector<double> values = exact;
    for (double& v : values)
        v = v * (1.0 + 0.02 * normal(random)) + exact[30] * normal(random);
    QVector<bool> wild(values.size(), false);
    for (int i = 0; i < setAside; ++i)
        wild[i] = true;
    const GateNoise::Floor plain = GateNoise::floorOf(logTimes(), values, wild);
    QVector<double> scaled = values;
    for (double& v : scaled)
        v *= scale;
    const GateNoise::Floor found = GateNoise::floorOf(logTimes(), scaled, wild);
    QVERIFY2(std::isfinite(found.level) && found.level >= 0.0, qPrintable(QString::number(found.level)));
    QVERIFY(found.onset >= 0 && found.onset <= values.size());
    if (values.size() - setAside < GateNoise::kMinGates) {
        QCOMPARE(found.level, 0.0);
        QCOMPARE(found.onset, values.size());
        return;
    }
    QVERIFY(plain.level > 0.0);
    QCOMPARE(found.onset, plain.onset);
    QVERIFY2(std::fabs(found.level / scale / plain.level - 1.0) < 1e-9,
             qPrintable(QString("%1 against %2").arg(found.level / scale).arg(plain.level)));
}

QTEST_GUILESS_MAIN(TestGateNoise)
#include "tst_gatenoise.moc"
