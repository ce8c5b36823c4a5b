#include <QtTest>

#include <cmath>
#include <random>

#include "platform/inversion/DepthOfInvestigation.h"
#include "platform/inversion/InversionMethod.h"
#include "platform/inversion/LayeredEarthResponse.h"
#include "LibraryCurves.h"

// The depth of investigation that comes with each station's model: how deep
// the gates that carried weight see into that model, against their errors.

namespace {

const double kCurrent = InversionMethod::kNominalLineCurrent;
const double kConstraint = 2.0;

struct Model {
    QVector<double> values;
    QVector<double> depths;
    double doi = qQNaN();
};

Model pointModel(const QVector<double>& curve)
{
    InversionMethod inv;
    Model m;
    inv.pointCompute(curve, invtest::gateTimes(), kCurrent, m.values, m.depths, 100.0, kConstraint);
    m.doi = inv.lastDepthOfInvestigation();
    return m;
}

// The exact curve with 2 % relative noise and a noise floor of the given
// level, the same draws whatever the level.
QVector<double> withFloor(const QVector<double>& exact, double floor, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    QVector<double> curve = exact;
    for (double& v : curve) {
        const double relative = normal(random);
        v = v * (1.0 + 0.02 * relative) + floor * normal(random);
    }
    return curve;
}

// d ln|dBz/dt| / d ln rho of a layered earth at the gates, gate by gate.
QVector<double> jacobianOf(const QVector<double>& rho, const QVector<double>& boundaries)
{
    QVector<double> seconds;
    for (double t : invtest::gateTimes())
        seconds << t * 1e-6;
    QVector<double> thickness;
    for (int i = 0; i + 1 < boundaries.size(); ++i)
        thickness << boundaries[i] - (i > 0 ? boundaries[i - 1] : 0.0);
    const LayeredEarthResponse forward(seconds, InversionMethod::kLoopRadius);
    QVector<double> values(seconds.size());
    QVector<double> jacobian(seconds.size() * rho.size());
    forward.evaluate(rho.constData(), thickness.constData(), rho.size(), values.data(), jacobian.data());
    return jacobian;
}

} // namespace

class TestDepthOfInvestigation : public QObject
{
    Q_OBJECT

private slots:
    void fallsAsTheFloorRises_data();
    void fallsAsTheFloorRises();
    void liesBetweenTheInterfaceAndTheLaddersBottom_data();
    void liesBetweenTheInterfaceAndTheLaddersBottom();
    void doesNotMoveWithTheLaddersCut_data();
    void doesNotMoveWithTheLaddersCut();
    void noModelHasNone();
};

void TestDepthOfInvestigation::fallsAsTheFloorRises_data()
{
    QTest::addColumn<QVector<double> >("rho");
    QTest::addColumn<QVector<double> >("thickness");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("100 ohm-m") << QVector<double>{100} << QVector<double>{} << 11u;
    QTest::newRow("100/10, h 50") << QVector<double>{100, 10} << QVector<double>{50} << 12u;
    QTest::newRow("10/100, h 50") << QVector<double>{10, 100} << QVector<double>{50} << 13u;
    QTest::newRow("200/20/200, h 60, 60") << QVector<double>{200, 20, 200} << QVector<double>{60, 60} << 14u;
    QTest::newRow("500/50/5, h 60, 100") << QVector<double>{500, 50, 5} << QVector<double>{60, 100} << 15u;
}

// An exact curve, the same earth's curve in a noise floor that it meets at
// gate 30 of 44, and in a floor four times higher: each sees less deep
// than the one before.
void TestDepthOfInvestigation::fallsAsTheFloorRises()
{
    QFETCH(QVector<double>, rho);
    QFETCH(QVector<double>, thickness);
    QFETCH(unsigned, seed);
    const QVector<double> exact = invtest::libraryCurve(rho, thickness, invtest::gateTimes());
    const double floor = exact[30];
    const Model clean = pointModel(exact);
    const Model low = pointModel(withFloor(exact, floor, seed));
    const Model high = pointModel(withFloor(exact, 4.0 * floor, seed));
    const QString figures = QString("exact %1 m, floor %2 m, four floors %3 m").arg(clean.doi).arg(low.doi).arg(high.doi);
    QVERIFY2(std::isfinite(clean.doi) && std::isfinite(low.doi) && std::isfinite(high.doi), qPrintable(figures));
    QVERIFY2(clean.doi > low.doi && low.doi > high.doi && high.doi > 0.0, qPrintable(figures));
}

void TestDepthOfInvestigation::liesBetweenTheInterfaceAndTheLaddersBottom_data()
{
    QTest::addColumn<QVector<double> >("rho");
    QTest::addColumn<double>("interface");
    QTest::newRow("100 on 10 ohm-m from 50 m") << QVector<double>{100, 10} << 50.0;
    QTest::newRow("10 on 100 ohm-m from 50 m") << QVector<double>{10, 100} << 50.0;
    QTest::newRow("30 on 300 ohm-m from 80 m") << QVector<double>{30, 300} << 80.0;
    QTest::newRow("1000 on 1 ohm-m from 100 m") << QVector<double>{1000, 1} << 100.0;
}

// The exact curve of a two-layer earth sees through the interface, and
// not as deep as the ladder, which runs far below its latest gate's reach.
void TestDepthOfInvestigation::liesBetweenTheInterfaceAndTheLaddersBottom()
{
    QFETCH(QVector<double>, rho);
    QFETCH(double, interface);
    const Model m = pointModel(invtest::libraryCurve(rho, {interface}, invtest::gateTimes()));
    QVERIFY(!m.depths.isEmpty());
    const double bottom = -m.depths.last();
    QVERIFY2(m.doi > interface && m.doi < bottom,
             qPrintable(QString("%1 m, the ladder to %2 m").arg(m.doi).arg(bottom)));
}

void TestDepthOfInvestigation::doesNotMoveWithTheLaddersCut_data()
{
    QTest::addColumn<double>("errorScale");
    QTest::newRow("errors of 3 %") << 1.0;
    QTest::newRow("errors of 15 %") << 5.0;
}

// One earth on a ladder and on the same ladder with every layer cut in two
// or three: each cut carries its share of the layer's sensitivity, and the
// depth stays where it stood. Larger errors see less deep.
void TestDepthOfInvestigation::doesNotMoveWithTheLaddersCut()
{
    QFETCH(double, errorScale);
    // 100 on 10 ohm-m from 50 m on 24 layers from 10 m, growing by 1.3.
    QVector<double> ladder;
    for (double z = 10.0; ladder.size() < 24; z *= 1.3)
        ladder << z;
    auto earth = [](const QVector<double>& boundaries) {
        QVector<double> rho;
        for (int i = 0; i < boundaries.size(); ++i) {
            const double top = i > 0 ? boundaries[i - 1] : 0.0;
            rho << (top < 50.0 - 1e-9 ? 100.0 : 10.0);
        }
        return rho;
    };
    auto cut = [](const QVector<double>& boundaries, int parts) {
        QVector<double> finer;
        for (int i = 0; i < boundaries.size(); ++i) {
            const double top = i > 0 ? boundaries[i - 1] : 0.0;
            for (int k = 1; k <= parts; ++k) {
                // The top layer evenly, the rest evenly in log depth.
                finer << (i == 0 ? boundaries[0] * k / parts
                                 : top * std::pow(boundaries[i] / top, double(k) / parts));
            }
        }
        return finer;
    };
    // The ladder's first boundary lies at 50 m exactly: cut layers stay
    // on either side of the interface.
    const double scale = 50.0 / ladder[5];
    for (double& z : ladder)
        z *= scale;
    const QVector<double> errors(invtest::gateTimes().size(), 0.03 * errorScale);
    double depths[3];
    for (int parts = 1; parts <= 3; ++parts) {
        const QVector<double> boundaries = cut(ladder, parts);
        depths[parts - 1] = DepthOfInvestigation::of(boundaries, jacobianOf(earth(boundaries), boundaries), errors);
    }
    const QString figures = QString("%1 / %2 / %3 m").arg(depths[0]).arg(depths[1]).arg(depths[2]);
    QVERIFY2(depths[0] > 50.0 && depths[0] < ladder.last(), qPrintable(figures));
    QVERIFY2(std::fabs(depths[1] / depths[0] - 1.0) < 0.03, qPrintable(figures));
    QVERIFY2(std::fabs(depths[2] / depths[0] - 1.0) < 0.03, qPrintable(figures));
    if (errorScale > 1.0) {
        const QVector<double> tight(errors.size(), 0.03);
        QVERIFY(DepthOfInvestigation::of(ladder, jacobianOf(earth(ladder), ladder), tight) > depths[0]);
    }
}

// A curve without a model has no depth of investigation, through the point
// call and for its record of a line call; the other records of the line
// have theirs.
void TestDepthOfInvestigation::noModelHasNone()
{
    const QVector<double> times = invtest::gateTimes();
    const QVector<double> exact = invtest::libraryCurve({100, 10}, {50}, times);
    const QVector<double> none(times.size(), 0.0);

    InversionMethod inv;
    QVector<double> values, depths;
    inv.pointCompute(exact, times, kCurrent, values, depths, 100.0, kConstraint);
    QVERIFY(std::isfinite(inv.lastDepthOfInvestigation()));
    inv.pointCompute(none, times, kCurrent, values, depths, 100.0, kConstraint);
    QVERIFY(values.isEmpty());
    QVERIFY(std::isnan(inv.lastDepthOfInvestigation()));

    QVector<GPSCoordinate> coordinates;
    for (int i = 0; i < 3; ++i)
        coordinates << GPSCoordinate{1.0f, float(20 * i), float(20 * i), 0.0f, 100.0f};
    const QList<DataType_ThreeResultData> records =
        inv.shapedProfile_LineCalc({exact, none, exact}, times, coordinates, 100.0, kConstraint, 100.0);
    const QVector<double> dois = inv.lastDepthsOfInvestigation();
    QCOMPARE(records.size(), 3);
    QCOMPARE(dois.size(), 3);
    QVERIFY(std::isfinite(dois[0]) && std::isnan(dois[1]) && std::isfinite(dois[2]));
    // The line call's model of a station is its own model drawn towards its
    // neighbours: it sees about as deep as the point call's.
    QVERIFY2(std::fabs(dois[0] / pointModel(exact).doi - 1.0) < 0.25,
             qPrintable(QString("%1 m in the line, %2 m alone").arg(dois[0]).arg(pointModel(exact).doi)));
}

QTEST_MAIN(TestDepthOfInvestigation)
#include "tst_depthofinvestigation.moc"
