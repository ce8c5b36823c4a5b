/*
 * Qt Test suite for Graph_IsoLine, a Qwt plot with two jobs: drawing channel curves on a
 * logarithmic axis with a per-station check for abnormal values, and drawing a coloured
 * resistivity section as a spectrogram under topography. init installs a UserPrompt answerer that
 * records every titled message in m_messages, and cleanup removes it, so each test can compare the
 * prompts it caused. Channel tests pass channel vectors with station positions and check the
 * return value, the curves, the decade bounds and the label spacing. Section tests build columns
 * with the column helper or sectionfixture, call setSectionData, then inspect axes, colour stops,
 * grabbed pixels and depth-of-investigation fading.
 */
#include "common/TestHelpers.h"
#include "model/UserPrompt.h"
#include "views/DepthOfInvestigationItem.h"
#include "views/DepthOfInvestigationLine.h"
#include "views/Graph_IsoLine.h"
#include "views/Form_1DGraph.h"
#include "views/Graph_IsoLineData.h"
#include "views/PlotMatrix.h"
#include "views/QScaleDraw.h"
#include "SectionFixture.h"

#include <QtTest>

#include <qwt_color_map.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_raster_data.h>
#include <qwt_plot_spectrogram.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <cmath>
#include <limits>

namespace {

// Builds one section column at position x; depths and values pair by index, and every caller here
// lists depths from the top downwards.
DataType_ResultData column(double x, QVector<double> depths, QVector<double> values)
{
    DataType_ResultData c;
    c.x = x;
    c.depth = depths;
    c.value = values;
    return c;
}

} // namespace

// Channel curves with the abnormal-value check, and the section plot.
class TestGraphIsoLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void channelCurves_data();
    void channelCurves();
    void channelAxes_data();
    void channelAxes();
    void channelLabelsDoNotRunTogether_data();
    void channelLabelsDoNotRunTogether();
    void defaultRampStops();
    void rampStops();
    void sectionAxes_data();
    void sectionAxes();
    void depthLabelsDoNotRunTogether_data();
    void depthLabelsDoNotRunTogether();
    void emptyPlotLabelsDoNotRunTogether();
    void badColumnsAndTwinsRemoved();
    void detachAndMarkers();
    void lowValuesKeepTheNoValueMarkerBlank();
    void coloursSpanTheRealValues_data();
    void coloursSpanTheRealValues();
    void depthOfInvestigationFadesBelowIt_data();
    void depthOfInvestigationFadesBelowIt();
    void renderSection();

private:
    // One "title|text" entry per prompt, in the order raised; emptied by init before each test
    // function.
    QStringList m_messages;
};

void TestGraphIsoLine::init()
{
    m_messages.clear();
    // The lambda captures this, so cleanup must replace it with an empty answerer before the test
    // object's next use or destruction.
    UserPrompt::setTitledMessageAnswerer([this](const QString &title, const QString &text) {
        m_messages << title + "|" + text;
    });
}

void TestGraphIsoLine::cleanup()
{
    UserPrompt::setTitledMessageAnswerer(UserPrompt::TitledMessageAnswerer());
}

void TestGraphIsoLine::channelCurves_data()
{
    // NaN, infinity and the smallest subnormal are the values the rows below expect to be reported
    // as abnormal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double sub = std::numeric_limits<double>::denorm_min();
    QTest::addColumn<QVector<QVector<double> > >("channels");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("stations");

    const QVector<double> clean{1e-3, 2e-3, 3e-3, 4e-3, 5e-3};
    QTest::newRow("clean") << QVector<QVector<double> >{clean, clean} << true << QStringList();
    // NaN sits at index 3 in two channels, yet only one message is expected, for the station at x
    // 250.2: a station is reported once however many channels are bad there.
    QTest::newRow("NaN at 3 in two channels")
        << QVector<QVector<double> >{{1e-3, 1e-3, 1e-3, nan, 1e-3}, {1e-4, 1e-4, 1e-4, nan, 1e-4}, clean}
        << false << QStringList{"250.2"};
    // Subnormal at index 4 (x 300), NaN at index 0 (100.7), infinity at index 1 (150): messages
    // come in station order, not channel order, and 150 prints without decimals.
    QTest::newRow("inf, subnormal, NaN, sorted")
        << QVector<QVector<double> >{{1e-3, 1e-3, 1e-3, 1e-3, sub}, {nan, inf, 1e-3, 1e-3, 1e-3}}
        << false << QStringList{"100.7", "150", "300"};
    // No channels at all counts as success with no prompt and no curves.
    QTest::newRow("no channels") << QVector<QVector<double> >() << true << QStringList();
}

void TestGraphIsoLine::channelCurves()
{
    QFETCH(QVector<QVector<double> >, channels);
    QFETCH(bool, ok);
    QFETCH(QStringList, stations);

    Graph_IsoLine plot;
    // Five stations, matching the five values of each channel in the rows above.
    const QVector<double> x{100.7, 150, 200.5, 250.2, 300};
    QCOMPARE(plot.drawChannelCurves(channels, x), ok);

    QStringList expected;
    // Rebuilt in the same "title|text" form the answerer in init records.
    for (const QString &s : stations)
        expected << QString("提示|%1号数据点存在异常数据值，需要调整该点数据").arg(s);
    QCOMPARE(m_messages, expected);
    // The curves are drawn either way, and a redraw replaces them.
    QCOMPARE(plot.curves().size(), channels.size());
    // The second draw's messages are not checked; only the item counts matter here.
    plot.drawChannelCurves(channels, x);
    QCOMPARE(plot.curves().size(), channels.size());
    // Counting attached items proves the old curves were detached from the plot, not just dropped
    // from curves().
    QCOMPARE(plot.itemList(QwtPlotItem::Rtti_PlotCurve).size(), channels.size());
}

void TestGraphIsoLine::channelAxes_data()
{
    QTest::addColumn<QVector<QVector<double> > >("channels");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    // Values 1e-5 to 2e-3 widen to whole decades: 1e-5 stays, 2e-3 goes up to 1e-2.
    QTest::newRow("conductive") << QVector<QVector<double> >{{1e-3, 2e-3}, {1e-4, 2e-4}, {1e-5, 2e-5}}
                                << 1e-5 << 1e-2;
    // The late channels of a resistive line lie far below 1e-9.
    QTest::newRow("resistive") << QVector<QVector<double> >{{3e-6, 5e-6}, {4e-9, 6e-9}, {2e-12, 7e-12}}
                               << 1e-12 << 1e-5;
    // An early channel above 1 lifts the top to 10 while the bottom stays at 1e-4.
    QTest::newRow("strong early channel") << QVector<QVector<double> >{{0.5, 2.0}, {1e-4, 2e-4}}
                                          << 1e-4 << 10.0;
    // Data inside a single decade still gives a full decade, 1e-6 to 1e-5.
    QTest::newRow("within one decade") << QVector<QVector<double> >{{2e-6, 3e-6}, {4e-6, 5e-6}}
                                       << 1e-6 << 1e-5;
    // Nothing a log axis can place (zeros, negative values): the usual span.
    QTest::newRow("nothing positive") << QVector<QVector<double> >{{0.0, -1e-4}} << 1e-9 << 0.1;
}

// The channel axis takes in every channel drawn, in whole decades.
void TestGraphIsoLine::channelAxes()
{
    QFETCH(QVector<QVector<double> >, channels);
    QFETCH(double, lower);
    QFETCH(double, upper);
    Graph_IsoLine plot;
    // Stations 100.7 and 250.2 are expected to give a bottom axis from 100 to 250.
    plot.drawChannelCurves(channels, {100.7, 250.2});
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).lowerBound(), 100.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), 250.0);
    HW_COMPARE_NEAR(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), lower, 1e-12);
    HW_COMPARE_NEAR(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), upper, 1e-12);
    const QList<double> ticks = plot.axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick);
    QVERIFY(!ticks.isEmpty());
    // The first and last major ticks must sit on the bounds, so both ends of the axis carry
    // labels.
    HW_COMPARE_NEAR(ticks.first(), lower, 1e-12);
    HW_COMPARE_NEAR(ticks.last(), upper, 1e-12);
    // The left axis must be drawn by the project's QScaleDraw, not Qwt's default scale draw.
    QVERIFY(dynamic_cast<QScaleDraw *>(plot.axisScaleDraw(QwtPlot::yLeft)));
    QCOMPARE(plot.title().text(), QString("多测道曲线图"));
    // Channel colours run from dark blue (first) towards red (last).
    QCOMPARE(plot.curves().first()->pen().color(), QColor(Qt::darkBlue));
    // Only with three or more channels are there two middle curves to compare; the first is always
    // dark blue.
    if (channels.size() > 2)
        QVERIFY(plot.curves()[1]->pen().color() != plot.curves()[2]->pen().color());
}

void TestGraphIsoLine::channelLabelsDoNotRunTogether_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("everyDecade");
    // Only the tall plot is expected to keep all nine decade ticks, 1e-9 to 1e-1; the low ones
    // must thin them out.
    QTest::newRow("row at the default window") << 150 << false;
    QTest::newRow("very low") << 90 << false;
    QTest::newRow("tall") << 700 << true;
}

// However low the plot, the decade labels of the channel axis keep a
// label's height apart, and the two ends are labelled.
void TestGraphIsoLine::channelLabelsDoNotRunTogether()
{
    QFETCH(int, height);
    QFETCH(bool, everyDecade);
    Graph_IsoLine plot;
    plot.resize(700, height);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    // Channels span 1e-9 to 0.1, eight decades and so nine possible major ticks.
    QVERIFY(plot.drawChannelCurves({{0.05, 0.1}, {1e-4, 2e-4}, {1e-9, 2e-9}}, {0, 400}));
    QCoreApplication::processEvents();
    // The next station's drawing keeps the axis.
    QVERIFY(plot.drawChannelCurves({{0.05, 0.1}, {1e-4, 2e-4}, {1e-9, 2e-9}}, {0, 400}));
    QCoreApplication::processEvents();

    const QwtScaleDiv div = plot.axisScaleDiv(QwtPlot::yLeft);
    QCOMPARE(div.lowerBound(), 1e-9);
    QCOMPARE(div.upperBound(), 0.1);
    const QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick);
    // The first tick may come from a power of ten computed in floating point, so it is allowed a
    // tiny difference from 1e-9.
    QVERIFY(ticks.contains(1e-9) || std::fabs(ticks.first() - 1e-9) < 1e-21);
    QVERIFY(std::fabs(ticks.last() - 0.1) < 1e-12);
    // True exactly when every decade keeps its tick, which must match the row's expectation.
    QCOMPARE(ticks.size() == 9, everyDecade);

    // Neighbouring ticks are mapped to canvas pixels; their distance must be at least one text
    // line of the axis font.
    const QwtScaleMap map = plot.canvasMap(QwtPlot::yLeft);
    const int labelHeight = plot.axisWidget(QwtPlot::yLeft)->fontMetrics().height();
    for (int i = 1; i < ticks.size(); ++i) {
        const double gap = std::fabs(map.transform(ticks[i]) - map.transform(ticks[i - 1]));
        QVERIFY2(gap >= labelHeight, qPrintable(QStringLiteral("%1 px between %2 and %3, labels %4 px high")
                                                     .arg(gap).arg(ticks[i - 1]).arg(ticks[i]).arg(labelHeight)));
    }

    // Growing the plot brings the decades back.
    plot.resize(700, 900);
    QCoreApplication::processEvents();
    // QTRY_COMPARE retries while events are processed, since the relayout after the resize may
    // arrive later.
    QTRY_COMPARE(plot.axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick).size(), 9);
}

void TestGraphIsoLine::defaultRampStops()
{
    Graph_IsoLine plot;
    QList<DataType_ResultData> cols = sectionfixture::section();
    QVERIFY(cols.size() > 2);
    // An empty colour map is passed so the plot falls back to its default ramp.
    plot.setSectionData(cols, sectionfixture::topography(), 150.0, QMap<float, QColor>(), 1);
    QVERIFY(plot.colorMap());
    // Stops are doubles while the ramp keys are floats, which is why the expected values are float
    // literals widened.
    const QVector<double> stops = plot.colorMap()->colorStops();
    // The seven default stops on top of the map's own ends (0 white, 1 magenta;
    // the red stop is added after the magenta one at 1.0 and wins there).
    QCOMPARE(stops, (QVector<double>{0.0, double(1e-18f), double(0.05f), double(0.1f), double(0.2f),
                                     double(0.4f), double(0.6f), 1.0, 1.0}));
    // The real colours span the range: the blank stop is left out and
    // blue (0.05) stands at its bottom.
    const QwtInterval range(10.0, 20.0);
    // With the interval 10 to 20, its bottom must give pure blue and its top pure red.
    QCOMPARE(QColor(plot.colorMap()->rgb(range, 10.0)), QColor(0, 0, 255));
    // Worked value: green stands at 0.2 on a ramp whose real colours run from 0.05 to 1.0, so it
    // sits (0.2 - 0.05) / 0.95, about 0.158, of the way up: 10 + 1.58 = 11.58 must give pure
    // green.
    QCOMPARE(QColor(plot.colorMap()->rgb(range, 10.0 + 10.0 * (0.2f - 0.05f) / (1.0f - 0.05f))),
             QColor(0, 255, 0));
    QCOMPARE(QColor(plot.colorMap()->rgb(range, 20.0)), QColor(255, 0, 0));
    QCOMPARE(plot.title().text(), QString("电阻率反演剖面图"));
}

void TestGraphIsoLine::rampStops()
{
    Graph_IsoLine plot;
    // Without a section there is nothing to recolour.
    plot.setColorMap({{0.5f, Qt::green}});
    // Calling setColorMap before any section exists leaves no colour map to return.
    QVERIFY(!plot.colorMap());

    QList<DataType_ResultData> cols = sectionfixture::section();
    plot.setSectionData(cols, sectionfixture::topography(), 150.0, {{0.5f, Qt::green}}, 1);
    // One ramp stop plus the map's own two ends gives three stops.
    QCOMPARE(plot.colorMap()->colorStops(), (QVector<double>{0.0, 0.5, 1.0}));
    const QwtInterval unit(0.0, 1.0);
    // Past the ramp's last stop its own colour, as on the section map.
    QCOMPARE(QColor(plot.colorMap()->rgb(unit, 1.0)), QColor(Qt::green));
    // With a single stop the whole interval is green, below the stop as well as past it.
    QCOMPARE(QColor(plot.colorMap()->rgb(unit, 0.2)), QColor(Qt::green));
    plot.setColorMap({{0.3f, Qt::blue}, {0.7f, Qt::red}});
    // Two ramp stops plus the two ends give four.
    QCOMPARE(plot.colorMap()->colorStops().size(), 4);
    // A ramp that ends at 1.0 blends into its own top colour, not magenta.
    plot.setColorMap({{0.0f, Qt::blue}, {0.5f, Qt::green}, {1.0f, Qt::red}});
    // 0.9 lies 80% of the way from the green stop to the red one, so red dominates, some green
    // remains and blue is zero.
    const QColor high(plot.colorMap()->rgb(unit, 0.9));
    QCOMPARE(high.blue(), 0);
    QVERIFY(high.red() > 150 && high.green() > 0);
    // The spectrogram must use the very object colorMap() returns, not a copy.
    QCOMPARE(plot.spectrogram()->colorMap(), static_cast<const QwtColorMap *>(plot.colorMap()));
}

void TestGraphIsoLine::sectionAxes_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<double>("lower");
    // Either method's columns end where the section does: the axis shows
    // them whole.
    QTest::newRow("method 1") << 1 << -120.0;
    QTest::newRow("method 2") << 2 << -120.0;
}

void TestGraphIsoLine::sectionAxes()
{
    QFETCH(int, method);
    QFETCH(double, lower);

    QVector<double> levels;
    QVector<double> values;
    // Levels 35 down to -120 in 5 m steps, 32 per column; values rise with depth from 65 to 220.
    for (double l = 35; l >= -120; l -= 5) {
        levels << l;
        values << 100 - l;
    }
    QList<DataType_ResultData> cols{column(0, levels, values), column(50, levels, values),
                                    column(100, levels, values)};
    Graph_IsoLine plot;
    plot.contourMethod = method;
    // Flat ground at 35 gives the expected upper bound of the depth axis.
    plot.setSectionData(cols, QVector<TopoData>{{0, 35}, {50, 35}, {100, 35}}, 100.0,
                        sectionfixture::ramp(), 1);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), lower);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), 35.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).lowerBound(), 0.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), 100.0);
}

void TestGraphIsoLine::depthLabelsDoNotRunTogether_data()
{
    QTest::addColumn<int>("height");
    // Heights of the section row in typical windows, plus a very low and a tall case.
    QTest::newRow("section row of a 1366 x 768 desktop's window") << 170;
    QTest::newRow("very low") << 100;
    QTest::newRow("tall") << 700;
}

// Ground at 1200 m: the depth labels (1,100 to 1,200) keep a label's height
// apart however low the plot, and the ends of the scale stay labelled.
void TestGraphIsoLine::depthLabelsDoNotRunTogether()
{
    QFETCH(int, height);
    QVector<double> levels;
    QVector<double> values;
    // Levels 1200 down to 1100 in 5 m steps, 21 per column, values 100 to 200.
    for (double l = 1200; l >= 1100; l -= 5) {
        levels << l;
        values << 1300 - l;
    }
    QList<DataType_ResultData> cols{column(0, levels, values), column(200, levels, values),
                                    column(400, levels, values)};
    Graph_IsoLine plot;
    plot.resize(600, height);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.contourMethod = 2;
    plot.setSectionData(cols, QVector<TopoData>{{0, 1200}, {200, 1200}, {400, 1200}}, 100.0,
                        sectionfixture::ramp(), 1);
    plot.replot();
    QCoreApplication::processEvents();

    // QVERIFY inside a lambda only returns from the lambda, hence the currentTestFailed check
    // after the first call.
    auto check = [&plot]() {
        const QwtScaleDiv div = plot.axisScaleDiv(QwtPlot::yLeft);
        const QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick);
        QVERIFY(ticks.size() >= 2);
        const QwtScaleMap map = plot.canvasMap(QwtPlot::yLeft);
        const int labelHeight = plot.axisWidget(QwtPlot::yLeft)->fontMetrics().height();
        for (int i = 1; i < ticks.size(); ++i) {
            const double gap = std::fabs(map.transform(ticks[i]) - map.transform(ticks[i - 1]));
            QVERIFY2(gap >= labelHeight,
                     qPrintable(QStringLiteral("%1 px between %2 and %3, labels %4 px high on a canvas %5 high")
                                    .arg(gap).arg(ticks[i - 1]).arg(ticks[i]).arg(labelHeight)
                                    .arg(plot.canvas()->height())));
        }
    };
    check();
    if (QTest::currentTestFailed())
        return;
    // The scale itself is the section's.
    QCOMPARE(std::min(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), plot.axisScaleDiv(QwtPlot::yLeft).upperBound()),
             1100.0);

    // Growing the plot brings the finer steps back.
    plot.resize(600, 900);
    QCoreApplication::processEvents();
    check();
    // At least six ticks, as 20 m steps over 1100 to 1200 would give, once the plot is tall again.
    QVERIFY(plot.axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick).size() >= 6);
}

// The plots of a view with nothing shown yet keep their labels apart too.
void TestGraphIsoLine::emptyPlotLabelsDoNotRunTogether()
{
    Graph_IsoLine plot;
    // Narrow enough that crowding of the horizontal bottom labels would show.
    plot.resize(150, 230);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.replot();
    QCoreApplication::processEvents();

    const QwtScaleWidget *widget = plot.axisWidget(QwtPlot::xBottom);
    const QList<double> ticks = plot.axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick);
    QVERIFY(ticks.size() >= 2);
    const QwtScaleMap map = plot.canvasMap(QwtPlot::xBottom);
    for (int i = 1; i < ticks.size(); ++i) {
        const double gap = std::fabs(map.transform(ticks[i]) - map.transform(ticks[i - 1]));
        // Bottom labels are centred on their ticks, so two neighbours overlap unless the tick gap
        // exceeds half the sum of their widths.
        const double needed = (widget->scaleDraw()->labelSize(widget->font(), ticks[i]).width()
                               + widget->scaleDraw()->labelSize(widget->font(), ticks[i - 1]).width()) / 2.0;
        QVERIFY2(gap > needed, qPrintable(QStringLiteral("%1 px between %2 and %3, %4 needed")
                                              .arg(gap).arg(ticks[i - 1]).arg(ticks[i]).arg(needed)));
    }
}

void TestGraphIsoLine::badColumnsAndTwinsRemoved()
{
    // Of the two columns at x 10, the first repeats depth -5 and the second duplicates its
    // position; both are expected to go, leaving x 0 and x 20.
    QList<DataType_ResultData> cols{column(0, {0, -10, -20}, {10, 20, 30}),
                                    column(10, {0, -5, -5, -10}, {1, 2, 3, 4}),
                                    column(10, {0, -10, -20}, {5, 5, 5}),
                                    column(20, {0, -10, -20}, {50, 60, 70})};
    Graph_IsoLineData data;
    data.prepareColumns(cols, QVector<TopoData>(), 100.0);
    QCOMPARE(data.columns().size(), 2);
    QCOMPARE(data.columns()[1].x, 20.0);
    // At depth -10 the kept columns hold 20 and 60, so halfway between them the value is 40; a
    // surviving x 10 column would pull it towards 2 or 5.
    HW_COMPARE_NEAR(data.value(10, -10), 40.0, 1e-9);   // blends 0 and 20 only
    QCOMPARE(cols.size(), 4);                            // caller's list untouched
}

void TestGraphIsoLine::detachAndMarkers()
{
    Graph_IsoLine plot;
    // Moving the marker before attachMarkers must be harmless.
    plot.setMarkerX(5.0);   // before attachMarkers: nothing to move
    plot.drawChannelCurves({{1e-3, 2e-3}}, {0, 10});
    QList<DataType_ResultData> cols = sectionfixture::section();
    plot.setSectionData(cols, sectionfixture::topography(), 150.0, sectionfixture::ramp(), 1);
    plot.attachMarkers();
    plot.setMarkerX(120.0);
    QCOMPARE(plot.marker()->xValue(), 120.0);
    QCOMPARE(plot.marker()->lineStyle(), QwtPlotMarker::VLine);
    QCOMPARE(plot.marker()->linePen().style(), Qt::DotLine);

    // detachCurves drops curves and the spectrogram but leaves the marker attached, so one marker
    // item remains.
    plot.detachCurves();
    QVERIFY(plot.curves().isEmpty());
    QVERIFY(!plot.spectrogram());
    QVERIFY(plot.itemList(QwtPlotItem::Rtti_PlotSpectrogram).isEmpty());
    QCOMPARE(plot.itemList(QwtPlotItem::Rtti_PlotMarker).size(), 1);
}

void TestGraphIsoLine::lowValuesKeepTheNoValueMarkerBlank()
{
    // Conductive values below 1: the no-value level (smallest value - 1)
    // falls below 1e-18, which would then land inside the ramp.
    const QVector<double> depths{0, -10, -20, -30, -40, -50, -60, -70, -80, -90, -100};
    // The smallest value is 0.5, so smallest minus one is -0.5, below the 1e-18 blank level.
    const QVector<double> values{85, 85, 85, 85, 85, 40, 10, 2, 0.5, 0.5, 0.5};
    QList<DataType_ResultData> cols;
    for (double x : {0.0, 100.0, 200.0}) {
        DataType_ResultData c;
        c.x = x;
        c.depth = depths;
        c.value = values;
        cols << c;
    }
    Graph_IsoLine plot;
    plot.resize(600, 400);
    // Ground is low at both ends and rises to 0 at x 100, leaving blank space above it near the
    // ends.
    plot.setSectionData(cols, {{0, -20}, {100, 0}, {200, -20}}, 100.0, Form_1DGraph::defaultColorRamp(), 1);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.replot();

    const QwtInterval z = plot.spectrogram()->data()->interval(Qt::ZAxis);
    QCOMPARE(z.minValue(), 0.5);
    // The 1e-18 blank level must still map to white rather than into the ramp.
    QCOMPARE(QColor(plot.colorMap()->rgb(z, 1e-18)), QColor(Qt::white));
    // The smallest value in the ramp's first real colour.
    QCOMPARE(QColor(plot.colorMap()->rgb(z, 0.5)), QColor(0, 0, 255));
    // Past either end of the data: the ramp's end colours.
    QCOMPARE(plot.colorMap()->rgb(z, z.maxValue() * 1.05), plot.colorMap()->rgb(z, z.maxValue()));
    QCOMPARE(QColor(plot.colorMap()->rgb(z, z.maxValue())), QColor(128, 0, 0));

    // On screen: above the ground at the line's ends, blank.
    const QImage canvas = plot.canvas()->grab().toImage();
    // At x 10 the ground lies near -20, so elevation -5 is above it and must stay white.
    const int cx = qRound(plot.transform(QwtPlot::xBottom, 10.0));
    const int cy = qRound(plot.transform(QwtPlot::yLeft, -5.0));
    QVERIFY(canvas.rect().contains(cx, cy));
    QCOMPARE(canvas.pixelColor(cx, cy), QColor(Qt::white));
}

using Ramp = QMap<float, QColor>;

void TestGraphIsoLine::coloursSpanTheRealValues_data()
{
    QTest::addColumn<Ramp>("ramp");
    QTest::addColumn<QColor>("smallest");
    QTest::addColumn<QColor>("largest");
    // The default ramp paints the smallest value pure blue and the largest dark red.
    QTest::newRow("default ramp") << Form_1DGraph::defaultColorRamp() << QColor(0, 0, 255) << QColor(128, 0, 0);
    // Laid by the colour dialog over a range typed twice as wide as the
    // data's: the largest value takes the middle colour.
    QTest::newRow("typed range beyond the data")
        << Ramp{{0.0f, Qt::blue}, {1.0f, Qt::green}, {2.0f, Qt::red}} << QColor(Qt::blue)
        << QColor(Qt::green);
}

// A conductive section (1.0 to 1.45 ohm-m) under falling ground, blank above
// the lower stations: the colours run over the real values, the smallest
// drawn in the ramp's first colour, nothing drawn above the ground.
void TestGraphIsoLine::coloursSpanTheRealValues()
{
    QFETCH(Ramp, ramp);
    QFETCH(QColor, smallest);
    QFETCH(QColor, largest);
    // 1e-18 marks cells above the ground, as the topography below implies for the second and third
    // columns.
    const double blank = 1e-18;
    const QVector<double> levels{20, 10, 0, -20, -40, -60, -80, -100};
    QList<DataType_ResultData> cols;
    const QVector<QVector<double> > values{{1.0, 1.0, 1.0, 1.05, 1.1, 1.2, 1.3, 1.45},
                                          {blank, 1.0, 1.0, 1.05, 1.1, 1.2, 1.3, 1.45},
                                          {blank, blank, 1.0, 1.05, 1.1, 1.2, 1.3, 1.45}};
    for (int i = 0; i < 3; ++i) {
        DataType_ResultData c;
        c.x = 100.0 * i;
        c.depth = levels;
        c.value = values[i];
        cols << c;
    }
    Graph_IsoLine plot;
    plot.resize(600, 400);
    // Ground falls linearly from 20 at x 0 to 0 at x 200, matching the blank cells in each column.
    plot.setSectionData(cols, {{0, 20}, {100, 10}, {200, 0}}, 120.0, ramp, 1);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.replot();

    // The colour interval must be the real data range, with the blank marker left out of it.
    const QwtInterval z = plot.spectrogram()->data()->interval(Qt::ZAxis);
    QCOMPARE(z.minValue(), 1.0);
    QCOMPARE(z.maxValue(), 1.45);
    QCOMPARE(QColor(plot.colorMap()->rgb(z, 1.0)), smallest);
    QCOMPARE(QColor(plot.colorMap()->rgb(z, 1.45)), largest);

    // On screen: the smallest cells (top of the first station) in the first
    // colour, white above the ground between the stations.
    const QImage canvas = plot.canvas()->grab().toImage();
    auto pixel = [&](double x, double y) {
        return canvas.pixelColor(qRound(plot.transform(QwtPlot::xBottom, x)),
                                 qRound(plot.transform(QwtPlot::yLeft, y)));
    };
    // Near the first station's top, where values are 1.0; a tolerance of 12 per channel allows for
    // blending between cells.
    const QColor top = pixel(2, 15);
    QVERIFY2(std::abs(top.red() - smallest.red()) <= 12 && std::abs(top.green() - smallest.green()) <= 12
                 && std::abs(top.blue() - smallest.blue()) <= 12,
             qPrintable(top.name()));
    // Ground here is 20 - 0.1·x, so each sample sits 2 m above it; at x 120 the ground is 8 and
    // the sample 10.
    for (double x : {50.0, 120.0, 150.0, 190.0})
        QCOMPARE(pixel(x, 20 - 0.1 * x + 2.0), QColor(Qt::white));
}

void TestGraphIsoLine::depthOfInvestigationFadesBelowIt_data()
{
    QTest::addColumn<double>("below");
    QTest::newRow("within the section") << 60.0;
    QTest::newRow("below the section's bottom") << 400.0;
}

// The section plot fades the section below the depth of investigation as
// the map does, keeps its colours above it, draws the line and says under
// the plot what both mean; a line below the section changes nothing.
void TestGraphIsoLine::depthOfInvestigationFadesBelowIt()
{
    QFETCH(double, below);
    QVector<TopoData> line;
    // The investigation line follows the topography, lowered by the row's depth, with a sine
    // wiggle of up to 15 m.
    for (const TopoData &t : sectionfixture::topography())
        line.append(TopoData{t.position, t.elevation - below + 15.0 * std::sin(t.position / 60.0)});
    // The same line is kept here only to read its elevation when deciding which samples lie above
    // or below it.
    const DepthOfInvestigationLine doi(line);
    Graph_IsoLine plot;
    plot.resize(900, 500);
    plot.contourMethod = 1;
    // Set before the section data so the section is drawn with it.
    plot.setDepthOfInvestigation(line);
    QList<DataType_ResultData> cols = sectionfixture::section();
    plot.setSectionData(cols, sectionfixture::topography(), 150.0, sectionfixture::ramp(), 1);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.replot();
    QVERIFY(plot.depthOfInvestigationItem());

    if (below > 300.0) {
        QVERIFY(!plot.depthOfInvestigationItem()->liesWithinSection());
        QVERIFY(plot.footer().isEmpty());
        plot.canvas()->grab();
        QVERIFY(plot.depthOfInvestigationItem()->drawnRuns().isEmpty());
        return;
    }
    QVERIFY(plot.footer().text().contains(DepthOfInvestigationLine::lineText()));
    QVERIFY(plot.footer().text().contains(DepthOfInvestigationLine::fadeText()));

    const QImage canvas = plot.canvas()->grab().toImage();
    QVERIFY(!plot.depthOfInvestigationItem()->drawnRuns().isEmpty());
    const QwtRasterData *data = plot.spectrogram()->data();
    const QwtInterval z = data->interval(Qt::ZAxis);
    // Colours count as equal when each channel differs by at most 16.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 16 && std::abs(qGreen(a) - qGreen(b)) <= 16
               && std::abs(qBlue(a) - qBlue(b)) <= 16;
    };
    // Darkness: white scores 0, so a faded colour must score less than its unfaded one.
    auto strength = [](QRgb c) { return 3 * 255 - qRed(c) - qGreen(c) - qBlue(c); };
    int above = 0, underneath = 0;
    // Pixels per metre of elevation, used to turn the distance to the line into pixels.
    const double pixelsPerMetre = std::fabs(plot.transform(QwtPlot::yLeft, 0.0) - plot.transform(QwtPlot::yLeft, 1.0));
    // Samples every 10 m along the line and every 4 m down.
    for (double x = 5.0; x < 400.0; x += 10.0) {
        for (double y = 10.0; y > -170.0; y -= 4.0) {
            const double v = data->value(x, y);
            // Cells above the ground are blank and say nothing about fading.
            if (v == SectionInterpolator::kAboveGround)
                continue;
            // Away from steep colour changes, where a pixel's own place
            // decides its colour.
            if (!near(plot.colorMap()->rgb(z, data->value(x, y + 1.5)), plot.colorMap()->rgb(z, data->value(x, y - 1.5))))
                continue;
            const QPoint p(qRound(plot.transform(QwtPlot::xBottom, x)), qRound(plot.transform(QwtPlot::yLeft, y)));
            if (!canvas.rect().contains(p))
                continue;
            const QRgb expected = plot.colorMap()->rgb(z, v);
            const QRgb shown = canvas.pixel(p);
            // Positive above the investigation line; samples within 6 px of it are skipped because
            // the line is drawn there.
            const double distance = (y - doi.elevationAt(x)) * pixelsPerMetre;
            if (distance > 6.0) {
                QVERIFY2(near(shown, expected), qPrintable(QString("%1, %2 above").arg(x).arg(y)));
                ++above;
            } else if (distance < -6.0) {
                QVERIFY2(near(shown, DepthOfInvestigationLine::faded(expected)),
                         qPrintable(QString("%1, %2 below").arg(x).arg(y)));
                QVERIFY(strength(shown) < strength(expected));
                ++underneath;
            }
        }
    }
    // More than 50 samples on each side keeps the test from passing on too few points.
    QVERIFY2(above > 50 && underneath > 50, qPrintable(QString("%1 above, %2 below").arg(above).arg(underneath)));
}

void TestGraphIsoLine::renderSection()
{
    // Two rows in one column: channel curves on top, the section beneath.
    PlotMatrix matrix(2, 1);
    Graph_IsoLine *channels = new Graph_IsoLine(&matrix);
    Graph_IsoLine *section = new Graph_IsoLine();
    matrix.setPlotAt(channels, 0, 0);
    matrix.setPlotAt(section, 1, 0);
    // The top row takes 35% of the matrix height.
    matrix.setRowHeightRatio(0, 0.35f);
    matrix.resize(900, 640);
    matrix.show();

    QVector<QVector<double> > curves;
    QVector<double> x;
    for (int i = 0; i <= 20; ++i)
        x << 20.0 * i;
    // Twenty-five channels, each 10^-0.3 (about half) of the previous one, with a ±30% sine
    // ripple; the last lies near 3e-9.
    for (int g = 0; g < 25; ++g) {
        QVector<double> ch;
        for (int i = 0; i <= 20; ++i)
            ch << 0.05 * std::pow(10.0, -0.3 * g) * (1.0 + 0.3 * std::sin(i / 3.0 + g / 5.0));
        curves << ch;
    }
    QVERIFY(channels->drawChannelCurves(curves, x));
    section->attachMarkers();
    section->contourMethod = 1;
    QList<DataType_ResultData> cols = sectionfixture::section();
    section->setSectionData(cols, sectionfixture::topography(), 150.0, sectionfixture::ramp(), 1);
    section->setMarkerX(200.0);
    matrix.updateLayout();
    QCoreApplication::processEvents();

    const QImage img = matrix.grab().toImage();
    // The whole matrix is saved as an image; the test fails if it cannot be written.
    QVERIFY(img.save("/tmp/hw_section.png"));

    // The section shows colours of the ramp, and white above the ground.
    const QImage canvas = section->canvas()->grab().toImage();
    int coloured = 0;
    // Every fourth pixel in both directions; a saturation above 100 counts as a ramp colour rather
    // than white or grey.
    for (int y = 0; y < canvas.height(); y += 4)
        for (int xx = 0; xx < canvas.width(); xx += 4) {
            const QColor c = canvas.pixelColor(xx, y);
            if (c.saturation() > 100)
                ++coloured;
        }
    QVERIFY2(coloured > 100, qPrintable(QString::number(coloured)));
    // Above the ground near the end of the line: the colour of 1e-18.
    const QwtInterval z = section->spectrogram()->data()->interval(Qt::ZAxis);
    // 90% across and 10 px down is expected to lie above the ground, so it must show the colour of
    // the blank level.
    QCOMPARE(canvas.pixelColor(canvas.width() * 9 / 10, 10),
             QColor(section->colorMap()->rgb(z, 1e-18)));
}

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestGraphIsoLine)
#include "tst_graph_isoline.moc"
