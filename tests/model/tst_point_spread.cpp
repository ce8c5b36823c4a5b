// Whether the points of a volume enclose one: one level, one line of
// stations (however its track wanders), or a survey's columns.

#include <QRandomGenerator>
#include <QtTest>

#include <array>
#include <cmath>
#include <limits>

#include "model/PointSpread.h"

using Points = QVector<std::array<double, 3> >;
// Registering Points lets a whole vector of points be one QTest data column, read back by QFETCH
// in spansVolume.
Q_DECLARE_METATYPE(Points)

namespace {

// A station's horizontal position, in the same metres as the points; columns stacks levels under
// it.
struct Place {
    double x;
    double y;
};

// Every place's column on the levels top, top - 5, ... down to bottom, the
// places in single precision as the line data carries them.
Points columns(const QVector<Place>& places, double top, double bottom)
{
    Points points;
    // Levels run from top down in steps of 5 while z >= bottom: 1200 to 1100 gives 21 levels, and
    // top equal to bottom gives a single level.
    for (const Place& p : places) {
        for (double z = top; z >= bottom; z -= 5.0)
            points.append({double(float(p.x)), double(float(p.y)), z});
    }
    return points;
}

// count stations `spacing` apart from (x0, y0) on a bearing (degrees from
// east), each off the line by up to `wander` either side.
QVector<Place> line(int count, double x0, double y0, double bearing = 0.0, double spacing = 20.0,
                    double wander = 0.0, quint32 seed = 1)
{
    // Seeded, so a row's wander is the same on every run; rows pass their own seeds to get
    // different tracks.
    QRandomGenerator random(seed);
    // Degrees to radians: bearing 0 runs along +x (east), and 90 runs along +y (north).
    const double a = bearing * M_PI / 180.0;
    QVector<Place> places;
    for (int i = 0; i < count; ++i) {
        // generateDouble is in [0, 1), so off lies in [-wander, wander).
        const double off = wander * (2.0 * random.generateDouble() - 1.0);
        // Step i along (cos a, sin a) and the offset along the perpendicular (-sin a, cos a). At
        // bearing 90 with i = 2 and spacing 20, this gives (x0 - off, y0 + 40).
        places.append({x0 + i * spacing * std::cos(a) - off * std::sin(a),
                       y0 + i * spacing * std::sin(a) + off * std::cos(a)});
    }
    return places;
}

QVector<Place> lines(int count, double apart, int stations, double x0 = 500000.0, double y0 = 3000000.0)
{
    QVector<Place> places;
    for (int l = 0; l < count; ++l)
        places += line(stations, x0, y0 + l * apart);
    return places;
}

} // namespace

class TestPointSpread : public QObject
{
    Q_OBJECT

private slots:
    void spansVolume_data();
    void spansVolume();
};

void TestPointSpread::spansVolume_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<bool>("spans");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("nothing") << Points{} << false;
    // Three points that differ in every coordinate are still expected not to span a volume.
    QTest::newRow("three points") << Points{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}} << false;
    QTest::newRow("one point, again and again") << Points(6, {500000.5, 3000000.25, 1200}) << false;
    // Only elevation varies: 21 levels at one place.
    QTest::newRow("one column") << columns({{500000.0, 3000000.0}}, 1200, 1100) << false;
    // Top equals bottom, so the 4 lines of 10 stations lie on one level with no elevation spread.
    QTest::newRow("one level of an area") << columns(lines(4, 100.0, 10), 1200, 1200) << false;
    // Each point has at least one NaN or infinite coordinate.
    QTest::newRow("nothing finite") << Points{{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}, {nan, nan, nan}} << false;

    // One line, at projected coordinates in single precision (a quarter of
    // a metre apart at these northings).
    QTest::newRow("a straight line") << columns(line(120, 500000.0, 3000000.0), 1200, 1100) << false;
    QTest::newRow("a straight line across the grid")
        << columns(line(120, 500000.0, 3000000.0, 37.0), 1200, 1100) << false;
    // 5000 stations 10 m apart, about 50 km of track, each off the line by up to half a metre.
    QTest::newRow("a line wandering half a metre")
        << columns(line(5000, 500000.0, 3000000.0, 37.0, 10.0, 0.5), 1200, 1100) << false;
    QTest::newRow("a short line of shallow columns wandering half a metre")
        << columns(line(12, 500000.0, 3000000.0, 115.0, 20.0, 0.5, 3), 1200, 1150) << false;
    QTest::newRow("a line wandering two metres") << columns(line(200, 500000.0, 3000000.0, 0.0, 20.0, 2.0, 5), 1200, 1100)
                                                 << false;

    // Volumes.
    QVector<Place> corner = line(40, 500000.0, 3000000.0);
    // The second leg starts 780 m east (39 × 20) and 20 m north of the first leg's start, beside
    // its last station, and runs north: a right-angle turn.
    corner += line(40, 500000.0 + 39 * 20.0, 3000020.0, 90.0);
    QTest::newRow("a line turning a corner") << columns(corner, 1200, 1100) << true;
    QTest::newRow("two lines 100 m apart") << columns(lines(2, 100.0, 60), 1200, 1100) << true;
    QTest::newRow("two lines 5 m apart") << columns(lines(2, 5.0, 60), 1200, 1100) << true;
    // 1200 to 1190 gives only three levels, 5 m apart.
    QTest::newRow("a wide survey of shallow columns") << columns(lines(20, 100.0, 100), 1200, 1190) << true;
    // Two columns of places at x 10 and 20 with small coordinates, and levels 0 down to -50 (11
    // levels).
    QTest::newRow("lines numbered 10 and 20, no coordinates")
        << columns({{10, 0}, {10, 20}, {10, 40}, {10, 60}, {20, 0}, {20, 20}, {20, 40}, {20, 60}}, 0, -50)
        << true;
    // 3 lines of 5 stations on 11 levels gives 165 points. One point with a NaN x is inserted
    // among them and one with an infinite y appended; the finite points alone still span.
    Points withBadPoints = columns(lines(3, 100.0, 5), 1200, 1150);
    withBadPoints.insert(7, {nan, 3000000.0, 1200});
    withBadPoints.append({500000.0, inf, 1200});
    QTest::newRow("an area with points that are not finite") << withBadPoints << true;
}

// Every point, finite or not, goes to add in the row's order. A mismatch reports the three spreads
// so the failing dimension can be seen.
void TestPointSpread::spansVolume()
{
    QFETCH(Points, points);
    QFETCH(bool, spans);
    PointSpread spread;
    for (const auto& p : points)
        spread.add(p[0], p[1], p[2]);
    QVERIFY2(spread.spansVolume() == spans,
             qPrintable(QStringLiteral("across %1 m, along %2 m, elevation %3 m")
                            .arg(spread.acrossSpread())
                            .arg(spread.alongSpread())
                            .arg(spread.elevationSpread())));
}

// No QApplication is needed: PointSpread is used without widgets.
QTEST_GUILESS_MAIN(TestPointSpread)
#include "tst_point_spread.moc"
