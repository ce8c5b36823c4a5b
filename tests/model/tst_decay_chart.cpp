// The decay-curve chart of report pictures, rendered offscreen.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtTest>

#include <limits>
#include <memory>

#include "model/Data_Calc.h"

using namespace QtCharts;

namespace {

// Returns the chart's axis in orientation o as a log axis only when exactly one axis exists there;
// none, several or another axis type give null, so the callers' QVERIFY(ax && ay) fails instead of
// crashing.
QLogValueAxis* logAxis(QChart* chart, Qt::Orientation o)
{
    const auto axes = chart->axes(o);
    return axes.size() == 1 ? qobject_cast<QLogValueAxis*>(axes.first()) : nullptr;
}

// Counts strongly red pixels (red above 200, green and blue below 80), which matches the pure red
// scatter markers but neither white background nor black grid lines.
int redPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                ++count;
        }
    }
    return count;
}

} // namespace

// The data slots feed the test slot of the same name row by row through QFETCH.
class TestDecayChart : public QObject
{
    Q_OBJECT

private slots:
    void layout();
    void points_data();
    void points();
    void rendersOffscreen();
    void decadeRange_data();
    void decadeRange();
    void axesTakeInEveryPoint_data();
    void axesTakeInEveryPoint();

private:
    // One Data_Calc serves every slot; the slots call makeDecayChart on it, and decadeRange is
    // called statically.
    Data_Calc calc{nullptr};
};

void TestDecayChart::layout()
{
    // Both x values are powers of ten, so the x axis runs exactly 100 to 1000; the y axis runs
    // 1e-5 to 1e-3 whatever the order of the values.
    std::unique_ptr<QChart> chart(calc.makeDecayChart({100, 1000}, {1e-3, 1e-5}));
    QVERIFY(!chart->legend()->isVisible());

    QLogValueAxis* ax = logAxis(chart.get(), Qt::Horizontal);
    QLogValueAxis* ay = logAxis(chart.get(), Qt::Vertical);
    QVERIFY(ax && ay);
    QCOMPARE(ax->alignment(), Qt::AlignBottom);
    QCOMPARE(ay->alignment(), Qt::AlignLeft);
    QCOMPARE(ax->min(), 100.0);
    QCOMPARE(ax->max(), 1000.0);
    QCOMPARE(ay->min(), 1e-5);
    QCOMPARE(ay->max(), 1e-3);
    // Only the vertical axis shows scientific labels with one decimal.
    QCOMPARE(ay->labelFormat(), QString("%.1E"));
    QVERIFY(ax->labelFormat() != QLatin1String("%.1E"));
    for (QLogValueAxis* a : {ax, ay}) {
        QCOMPARE(a->base(), 10.0);
        QCOMPARE(a->labelsFont().pointSize(), 16);
        // In Qt 5, weight 75 is QFont::Bold.
        QCOMPARE(a->labelsFont().weight(), 75);
        QVERIFY(!a->isLineVisible());
        QCOMPARE(a->minorTickCount(), 8);
        QCOMPARE(a->gridLineColor(), QColor(Qt::black));
    }

    QCOMPARE(chart->series().size(), 1);
    auto* series = qobject_cast<QScatterSeries*>(chart->series().first());
    QVERIFY(series);
    QCOMPARE(series->color(), QColor(Qt::red));
    QCOMPARE(series->markerSize(), 14.0);
    // The series is attached to both log axes, so its points are placed on the log scales.
    QCOMPARE(series->attachedAxes().size(), 2);
}

void TestDecayChart::points_data()
{
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<QVector<QPointF>>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("equal lengths")
        << QVector<double>{10, 100, 1000} << QVector<double>{1e-3, 1e-4, 1e-5}
        << QVector<QPointF>{{10, 1e-3}, {100, 1e-4}, {1000, 1e-5}};
    // Points pair time and value by index, so only as many points as the shorter vector holds come
    // out.
    QTest::newRow("fewer values") << QVector<double>{10, 100, 1000} << QVector<double>{1e-3}
        << QVector<QPointF>{{10, 1e-3}};
    QTest::newRow("fewer times") << QVector<double>{10} << QVector<double>{1e-3, 1e-4}
        << QVector<QPointF>{{10, 1e-3}};
    // (20, 0), (30, -1e-4) and (40, NaN) lose their value, and (0, 1e-5) loses its time, so only
    // (10, 1e-3) and (60, 1e-6) remain.
    QTest::newRow("values a log axis cannot place")
        << QVector<double>{10, 20, 30, 40, 0, 60}
        << QVector<double>{1e-3, 0.0, -1e-4, nan, 1e-5, 1e-6}
        << QVector<QPointF>{{10, 1e-3}, {60, 1e-6}};
    // Even with no input the chart must carry a series, because points() reads
    // chart->series().first() without a check.
    QTest::newRow("empty") << QVector<double>{} << QVector<double>{} << QVector<QPointF>{};
}

void TestDecayChart::points()
{
    QFETCH(QVector<double>, x);
    QFETCH(QVector<double>, y);
    QFETCH(QVector<QPointF>, expected);

    std::unique_ptr<QChart> chart(calc.makeDecayChart(x, y));
    auto* series = qobject_cast<QScatterSeries*>(chart->series().first());
    QVERIFY(series);
    QCOMPARE(series->pointsVector(), expected);
}

void TestDecayChart::rendersOffscreen()
{
    // A zero and a negative value must not blank the whole picture.
    QChart* chart = calc.makeDecayChart({20, 200, 2000, 20000, 30, 40},
                                        {1e-3, 1e-4, 1e-5, 1e-6, 0.0, -1.0});
    chart->setTitle("Point 100");
    QChartView view(chart); // takes ownership
    view.resize(800, 600);
    // grab() paints the widget into a pixmap without showing it on screen.
    const QImage image = view.grab().toImage();
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(800, 600));
    // The four positive points, drawn as 14-pixel markers, must leave clearly more than 100 red
    // pixels.
    QVERIFY2(redPixels(image) > 100, "no red markers drawn");

    // The empty chart is drawn through its own scene rather than a view, so the unique_ptr keeps
    // ownership of it.
    std::unique_ptr<QChart> empty(calc.makeDecayChart({}, {}));
    empty->resize(400, 300);
    QImage blank(400, 300, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QPainter painter(&blank);
    QGraphicsScene scene;
    scene.addItem(empty.get());
    scene.render(&painter, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300));
    painter.end();
    // The scene is destroyed before the unique_ptr and deletes the items it still holds, so
    // removing the chart here prevents a second delete.
    scene.removeItem(empty.get());
    // With no points no marker is drawn, so not one pixel may count as red.
    QCOMPARE(redPixels(blank), 0);
}

void TestDecayChart::decadeRange_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 2e-11 lies in the decade starting at 1e-11, and 4.5e-3 lies in the decade ending at 1e-2.
    QTest::newRow("inside decades") << QVector<double>{3e-7, 2e-11, 4.5e-3} << 1e-11 << 1e-2;
    QTest::newRow("powers of ten are their own ends") << QVector<double>{1e-9, 1e-4} << 1e-9 << 1e-4;
    // Values off by a relative 1e-13 still snap to the power of ten, so rounding in the log does
    // not add a decade.
    QTest::newRow("a rounding error off a power of ten")
        << QVector<double>{1e-9 * (1.0 + 1e-13), 1e-4 * (1.0 - 1e-13)} << 1e-9 << 1e-4;
    QTest::newRow("one value: its decade") << QVector<double>{2.5e-6} << 1e-6 << 1e-5;
    // A lone power of ten gets one decade above it, so the axis never has zero width.
    QTest::newRow("one power of ten: a decade from it") << QVector<double>{1e-6} << 1e-6 << 1e-5;
    // Zero, negative, NaN and infinity are skipped; 7e-8 and 3e-5 give 1e-8 to 1e-4.
    QTest::newRow("what a log axis cannot place is left out")
        << QVector<double>{0.0, -5.0, nan, inf, 7e-8, 3e-5} << 1e-8 << 1e-4;
    // The fallback is the pair of bounds passed to decadeRange in the test slot.
    QTest::newRow("nothing placeable: the fallback") << QVector<double>{0.0, -1e-3, nan} << 1e-8 << 1e-3;
    QTest::newRow("empty: the fallback") << QVector<double>{} << 1e-8 << 1e-3;
    // No power of ten above 1e308 is a double: the axis ends at the largest.
    const double biggest = std::numeric_limits<double>::max();
    // 1.5e308 has no power of ten above it that fits in a double, so the upper end becomes the
    // largest double.
    QTest::newRow("a value above 1e308") << QVector<double>{1.5e308, 3e-6} << 1e-6 << biggest;
    QTest::newRow("every value 1e308") << QVector<double>{1e308, 1e308} << 1e308 << biggest;
    QTest::newRow("the largest double alone") << QVector<double>{biggest} << 1e308 << biggest;
    QTest::newRow("a subnormal is left out")
        << QVector<double>{std::numeric_limits<double>::denorm_min(), 4e-7} << 1e-7 << 1e-6;
    // The smallest normal double lies below 1e-307, but 1e-308 itself is subnormal, so the low end
    // stays at 1e-307.
    QTest::newRow("the smallest normal: from 1e-307")
        << QVector<double>{std::numeric_limits<double>::min(), 1e-300} << 1e-307 << 1e-300;
}

void TestDecayChart::decadeRange()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, low);
    QFETCH(double, high);
    // 1e-8 and 1e-3 are returned only when no value can be placed on a log axis.
    const QPair<double, double> range = Data_Calc::decadeRange(values, 1e-8, 1e-3);
    QCOMPARE(range.first, low);
    QCOMPARE(range.second, high);
}

void TestDecayChart::axesTakeInEveryPoint_data()
{
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<QPointF>("lowest");
    QTest::addColumn<QPointF>("highest");

    // 44 gates from 8 us to 8 ms of a resistive station whose late gates
    // lie far below 1e-8 V.
    QVector<double> times, late;
    for (int i = 0; i < 44; ++i) {
        times << 8.0 * std::pow(10.0, 3.0 * i / 43.0);
        late << 2e-4 * std::pow(times.last() / 8.0, -2.5);
    }
    // Times run from 8 to 8000, giving 1 to 1e4; values fall from 2e-4 to about 6.3e-12 (2e-4
    // times 1000^-2.5), giving 1e-12 to 1e-3.
    QTest::newRow("late gates below 1e-8") << times << late << QPointF(1.0, 1e-12) << QPointF(1e4, 1e-3);
    // Times 2e5 and 3e6 give 1e5 to 1e7; values 0.5 and 2e-2 give 1e-2 to 1.
    QTest::newRow("early gates above 1e-2")
        << QVector<double>{2e5, 3e6} << QVector<double>{0.5, 2e-2} << QPointF(1e5, 1e-2) << QPointF(1e7, 1.0);
    // Time 0 cannot be placed, so no point remains and the chart falls back to 10 to 1e6 and 1e-8
    // to 1e-2.
    QTest::newRow("no point: the fixed ranges")
        << QVector<double>{0.0} << QVector<double>{1e-4} << QPointF(10.0, 1e-8) << QPointF(1e6, 1e-2);
    // A stored gate far beyond any voltage: the report's picture still
    // gets axes a log axis can take, up to the largest double.
    QTest::newRow("a gate of 1.5e308 V")
        << QVector<double>{100.0, 1000.0} << QVector<double>{1e-3, 1.5e308} << QPointF(100.0, 1e-3)
        << QPointF(1000.0, std::numeric_limits<double>::max());
}

void TestDecayChart::axesTakeInEveryPoint()
{
    QFETCH(QVector<double>, x);
    QFETCH(QVector<double>, y);
    QFETCH(QPointF, lowest);
    QFETCH(QPointF, highest);
    std::unique_ptr<QChart> chart(calc.makeDecayChart(x, y));
    QLogValueAxis* ax = logAxis(chart.get(), Qt::Horizontal);
    QLogValueAxis* ay = logAxis(chart.get(), Qt::Vertical);
    QVERIFY(ax && ay);
    QCOMPARE(ax->min(), lowest.x());
    QCOMPARE(ax->max(), highest.x());
    QCOMPARE(ay->min(), lowest.y());
    QCOMPARE(ay->max(), highest.y());
    auto* series = qobject_cast<QScatterSeries*>(chart->series().first());
    // No plotted point may fall outside the axis ranges, or it would be clipped from the picture.
    for (const QPointF& p : series->pointsVector()) {
        QVERIFY(p.x() >= ax->min() && p.x() <= ax->max());
        QVERIFY(p.y() >= ay->min() && p.y() <= ay->max());
    }
}

// QTEST_MAIN creates the application object that the QChartView widget needs.
QTEST_MAIN(TestDecayChart)
#include "tst_decay_chart.moc"
