/*
 * Tests the station view, Form_1DGraph, mostly by calling its slots directly and sometimes through
 * a DataModel wired as the main window wires it. They check what its decay chart, model staircase
 * chart and two line plots show. Most tests build a synthetic station or line with layeredCurve
 * and Line, show it through showStation, then compute the expected model themselves with
 * InversionMethod, Data_Mathematical_Calc or ModelFiles and compare it point for point with the
 * form's series. init routes every titled message into m_titles and m_texts, rejects every dialog
 * and resets the global lineCurvesValid flag; cleanup removes the hooks again. Layout tests show
 * the form at sizes taken from main window shares and wait for it to be exposed before reading
 * geometry.
 */
#include "model/AxisRange.h"
#include "model/DataModel.h"
#include "model/DataModelFixture.h"
#include "model/Data_Mathematical_Calc.h"
#include "model/ModelFiles.h"
#include "model/UserPrompt.h"
#include "platform/inversion/InversionMethod.h"
#include "views/Chart.h"
#include "views/ChartView.h"
#include "views/Form_1DGraph.h"
#include "views/Graph_IsoLine.h"
#include "views/LineCurvesValid.h"
#include "views/PlotMatrix.h"

#include <QDialog>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <qwt_color_map.h>
#include <qwt_interval.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>
#include <qwt_transform.h>

#include "common/TestHelpers.h"
#include "ViewWiring.h"

#include <cmath>
#include <limits>

using namespace QtCharts;

namespace {

// Current given with every station shown, and given again when a test inverts a curve itself, so
// the form's model and the expected one are built from the same current.
const double kCurrent = 10.0;
// Reference resistivity given with each station and to pointCompute; the staircase tests rely on
// deep layers relaxing toward this value.
const double kReference = 100.0;
// Constraint given with each station and to every expected inversion; any other value would make
// the point-for-point comparisons of staircases fail.
const double kConstraint = 2.0;
// Besides sizing forms, this is the threshold in linePlotsFitTheForm below which the form may be
// grown past the asked size and fewer than three bottom labels are allowed.
const QSize kSmallForm(760, 473);   // in a main window of 1066 x 666

// Times spaced evenly on a log scale over two decades: time i is 80·10^(2i/(n−1)), so with n = 24
// gate 0 is 80 and gate 23 is 8000. Callers pass 12, 24 or 40; the exponent divides by n − 1.
QVector<double> gateTimes(int n = 24)
{
    QVector<double> t;
    for (int i = 0; i < n; ++i)
        t.append(80.0 * std::pow(10.0, 2.0 * i / (n - 1)));   // 80 us to 8 ms
    return t;
}

// A curve whose apparent resistivity climbs from rhoTop at the earliest
// gate to rhoBottom at the latest: a conductive cover over resistive ground.
QVector<double> layeredCurve(const QVector<double> &times, double rhoTop, double rhoBottom)
{
    // Every gate is the response of its own half-space at that single time, and the resistivities
    // run geometrically between the two ends. With 24 gates, 30 and 300, gate 0 takes 30, gate 23
    // takes 300, and the middle of the run would take about 94.9, the geometric mean.
    QVector<double> v;
    for (int i = 0; i < times.size(); ++i) {
        // A single gate takes f = 0, the top resistivity, which avoids dividing by zero.
        const double f = times.size() > 1 ? double(i) / (times.size() - 1) : 0.0;
        const double rho = rhoTop * std::pow(rhoBottom / rhoTop, f);
        // syntheticCurve is given one time at a time, so first() is the whole answer for that
        // gate.
        v.append(InversionMethod::syntheticCurve({times[i]}, rho, kCurrent).first());
    }
    return v;
}

// Takes the y of every point so that series can be compared with value vectors using QCOMPARE.
QVector<double> ys(const QXYSeries *s)
{
    QVector<double> out;
    for (const QPointF &p : s->pointsVector())
        out.append(p.y());
    return out;
}

// The model staircase built from the library's answer, as the form draws it.
QVector<QPointF> staircase(const QVector<double> &rho, const QVector<double> &depth)
{
    // Each layer gives two points: its top, which is the previous layer's bottom or 0 for the
    // first layer, and its bottom. With rho {10, 50} and depth {-5, -20} the points are (10,0),
    // (10,-5), (50,-5), (50,-20). Depths are negative downward. The tests compare this list
    // exactly with the form's model series, so the form must use the same order.
    QVector<QPointF> pts;
    for (int j = 0; j < rho.size(); ++j) {
        pts.append(QPointF(rho[j], j == 0 ? 0.0 : depth[j - 1]));
        pts.append(QPointF(rho[j], depth[j]));
    }
    return pts;
}

// Smallest and largest resistivity of the layers that reach into the
// depths the chart shows, down to `deepest`.
QPair<double, double> shownLayers(const QVector<double> &rho, const QVector<double> &depth, double deepest)
{
    // Starting at +inf and −inf means that when no layer is in view the result has first > second,
    // which staircaseFitsTheShownDepth rejects.
    QPair<double, double> range(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
    for (int j = 0; j < rho.size(); ++j) {
        const double top = j == 0 ? 0.0 : depth[j - 1];
        // A layer counts when it overlaps the window (deepest, 0). With deepest −100, a layer from
        // −90 to −120 counts: −90 > −100 and −120 < 0. A layer from −100 to −130 does not, because
        // its top only touches the limit.
        if (std::max(top, depth[j]) > deepest && std::min(top, depth[j]) < 0.0) {
            range.first = std::min(range.first, rho[j]);
            range.second = std::max(range.second, rho[j]);
        }
    }
    return range;
}

// A line of stations placed spacing apart from position 0, each with a layeredCurve whose two ends
// move linearly along the line. Station s of n takes rhoTop 20 + 40f and rhoBottom 300 − 120f,
// with f = s/(n−1). With five stations the first runs 20→300, the middle 40→240 and the last
// 60→180.
struct Line {
    QVector<double> times = gateTimes();
    QVector<double> positions;
    // Indexed as matrix[gate][station], the layout on_signalLineSectionGraphChanged and lineMatrix
    // use.
    QVector<QVector<double> > matrix;   // one row per gate

    explicit Line(int stations = 5, double spacing = 10.0)
    {
        for (int s = 0; s < stations; ++s)
            positions.append(spacing * s);
        // The rows are sized before any station exists, so each station can be appended
        // column-wise, one value per gate row.
        matrix.resize(times.size());
        for (int s = 0; s < positions.size(); ++s) {
            // A single station takes f = 0, which avoids the zero divisor.
            const double f = stations > 1 ? double(s) / (stations - 1) : 0.0;
            const QVector<double> c = layeredCurve(times, 20.0 + 40.0 * f, 300.0 - 120.0 * f);
            for (int g = 0; g < times.size(); ++g)
                matrix[g].append(c[g]);
        }
    }
    // Rebuilds one station's curve from the gate rows, in the layout showStation takes, so a test
    // can show a station that is also part of the line.
    QVector<double> column(int s) const
    {
        QVector<double> c;
        for (const QVector<double> &row : matrix)
            c.append(row[s]);
        return c;
    }
};

} // namespace

// Every test builds its own form, and most build their own data as well. The only state shared
// between tests is the prompt hooks and lineCurvesValid, which init and cleanup reset.
class TestForm1DGraph : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test makes a connection by signature or uses a QTest data column of
    // the shared types.
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void slotsMatchTheControllerSignals_data();
    void slotsMatchTheControllerSignals();
    void stationIsDrawnAndInverted();
    void stationWithoutModel();
    void stationRangesFromTheInversionAxisDialog();
    void staircaseFitsTheShownDepth_data();
    void staircaseFitsTheShownDepth();
    void stationIsInvertedWithTheSurvey();
    void resistivityLabelsTellTicksApart_data();
    void resistivityLabelsTellTicksApart();
    void valueAxisTakesInEveryGate_data();
    void valueAxisTakesInEveryGate();
    void chartAxisLimits();
    void limitsFromTheChartsOwnDialogLast();
    void referenceCurveIsReplaced();
    void dragReinvertsAndUpdatesTheLine();
    void stationIsInvertedWithItsMeasuredGates();
    void lineSectionTakesTheMeasuredGates();
    void editSwitch_data();
    void editSwitch();
    void switchingEditingOffTakesEffectAtOnce();
    void escapeWithoutEditLeavesSaveOff();
    void stationThatCannotBeShownLeavesNoEditToSave();
    void stationWithAnExtremeGateOpens_data();
    void stationWithAnExtremeGateOpens();
    void zoomAndScrollStayWithinTheDoubles();
    void lineDataPicksTheStationColumn();
    void sectionIsGatedByAbnormalChannels();
    void saveWithoutEditWarns_data();
    void saveWithoutEditWarns();
    void saveTakesTheStationsOwnGates();
    void lineSectionTakesEachStationsCurrent();
    void lineSectionStandsOnTheGround();
    void saveEmitsTheEditedCurveAndRedrawsTheSection();
    void fitting_data();
    void fitting();
    void gridAndContourSettings();
    void labelsReadableAtTheDefaultSize_data();
    void labelsReadableAtTheDefaultSize();
    void linePlotsFitTheForm_data();
    void linePlotsFitTheForm();
    void clearViewForgetsTheStationsScales();
    void decayChartKeepsAUsableShare_data();
    void decayChartKeepsAUsableShare();
    void gatesLeftOutAreMarked_data();
    void gatesLeftOutAreMarked();
    void renderScreenshot();

private:
    // Shows a curve under a fixed station name with kCurrent, kReference and kConstraint, as the
    // controller's station signal would.
    void showStation(Form_1DGraph &form, const QVector<double> &values,
                     const QVector<double> &times);
    // Returns whether the press selected a point, which lets tests tell editing on from editing
    // off.
    bool dragPoint(Form_1DGraph &form, int index, double toValue);

    // Titles and texts of every message the form raised through UserPrompt during one test, in
    // order. init clears them, and tests compare them whole or require them to stay empty.
    QStringList m_titles;
    QStringList m_texts;
};

void TestForm1DGraph::initTestCase()
{
    registerSharedTypes();
}

void TestForm1DGraph::init()
{
    m_titles.clear();
    m_texts.clear();
    // lineCurvesValid is a global that an abnormal line sets to false. It is reset here so that
    // lineDataPicksTheStationColumn cannot affect later tests.
    lineCurvesValid = true;
    // Messages are recorded instead of shown, so a test can check exactly which warning the form
    // gave and the run never waits on a box.
    UserPrompt::setTitledMessageAnswerer([this](const QString &title, const QString &text) {
        m_titles << title;
        m_texts << text;
    });
    // Every dialog returns Rejected at once, so no modal loop blocks.
    // limitsFromTheChartsOwnDialogLast installs its own answerer for the dialog it drives.
    UserPrompt::setDialogAnswerer([](QDialog *) { return int(QDialog::Rejected); });
}

void TestForm1DGraph::cleanup()
{
    // Empty answerers remove the lambdas, which capture this, before the test object moves on to
    // the next test.
    UserPrompt::setTitledMessageAnswerer({});
    UserPrompt::setDialogAnswerer({});
    lineCurvesValid = true;
}

void TestForm1DGraph::showStation(Form_1DGraph &form, const QVector<double> &values,
                                  const QVector<double> &times)
{
    // Several tests compare the decay chart's title with this name, and
    // clearViewForgetsTheStationsScales checks that it is forgotten.
    form.on_signalStationChanged(QStringLiteral("1线 20点"), values, times, kCurrent, kReference,
                                 kConstraint);
}

// Presses on a station point, drags it towards a value and releases.
bool TestForm1DGraph::dragPoint(Form_1DGraph &form, int index, double toValue)
{
    // The data point is mapped from chart coordinates to scene coordinates and then to viewport
    // pixels. The press therefore lands where the point is drawn at the form's current size and
    // axis limits.
    Chart *chart = form.decayChart();
    ChartView *view = form.decayView();
    QScatterSeries *series = form.stationSeries();
    const QPointF point = series->at(index);
    const QPoint start = view->mapFromScene(chart->mapToScene(chart->mapToPosition(point, series)));
    const QPoint target = view->mapFromScene(chart->mapToScene(
        chart->mapToPosition(QPointF(point.x(), toValue), series)));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // Read right after the press and before the move, so this reports whether the press itself
    // picked a point, which it does not when editing is off.
    const bool picked = chart->isPointSelected();
    // The release triggers the re-inversion and the save-enable signal that the tests count.
    QTest::mouseMove(view->viewport(), target);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, target);
    return picked;
}

// Three curves: one the inversion fits whole, one buried in noise from gate 26 on, and one with a
// single outlier.
void TestForm1DGraph::gatesLeftOutAreMarked_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("an exact curve") << "exact";
    QTest::newRow("a curve in a noise floor") << "floor";
    QTest::newRow("a wild gate") << "wild";
}

// The points of the gates the model was not fitted to are marked by what
// the inversion made of them, with a legend; the model's own gates keep
// their plain points, and press on a mark picks the point under it.
void TestForm1DGraph::gatesLeftOutAreMarked()
{
    QFETCH(QString, kind);
    const QVector<double> times = gateTimes(40);
    QVector<double> values = layeredCurve(times, 30.0, 300.0);
    // The floor is set to the clean decay at gate 26, so later gates sink into it.
    const double floor = values[26];
    if (kind == "floor") {
        // 2 % on every gate and a floor that the decay meets at gate 26.
        const double draws[] = {0.3, -1.1, 0.8, -0.4, 1.6, -0.9, 0.1, -1.7, 1.2, 0.5};
        // The draws repeat every ten gates, and the floor term uses an index of its own, (3i + 7)
        // mod 10. At gate 0 the multiplier is 1.006 and the added floor term is −1.7 times the
        // floor, so values can turn negative; that is why the marks use magnitudes.
        for (int i = 0; i < values.size(); ++i)
            values[i] = values[i] * (1.0 + 0.02 * draws[i % 10]) + floor * draws[(3 * i + 7) % 10];
    } else if (kind == "wild") {
        // An eightfold spike on one gate, which the inversion should flag as wild rather than as
        // noise.
        values[12] *= 8.0;
    }
    Form_1DGraph form;
    form.resize(kSmallForm);
    showStation(form, values, times);

    // The test runs the library itself to learn which gates it leaves out, then expects the form's
    // marks to match that classification exactly.
    InversionMethod inversion;
    QVector<double> rho, depth;
    inversion.pointCompute(values, times, kCurrent, rho, depth, kReference, kConstraint);
    const QVector<InversionMethod::GateUse> use = inversion.lastGateUse();
    QCOMPARE(use.size(), times.size());
    QVector<QPointF> noise, wild;
    for (int i = 0; i < times.size(); ++i) {
        // Points are plotted as magnitudes, matching how the station series shows sign reversals.
        const QPointF point(times[i], std::fabs(values[i]));
        // Zero values are skipped because a log axis cannot place them, so the form is not
        // expected to mark them.
        if (use[i] == InversionMethod::GateInNoise && values[i] != 0.0)
            noise << point;
        else if (use[i] == InversionMethod::GateWild)
            wild << point;
    }
    // A fully fitted curve gets no mark series and no legend, and keeps its single station series.
    if (kind == "exact") {
        QVERIFY(noise.isEmpty() && wild.isEmpty());
        QVERIFY(!form.noiseGateSeries() && !form.wildGateSeries());
        QVERIFY(!form.decayChart()->legend()->isVisible());
        QCOMPARE(form.decayChart()->series().size(), 1);
        return;
    }
    if (kind == "floor") {
        // The late gates, deep in the floor, are among those left out.
        QVERIFY2(noise.size() >= 8, qPrintable(QString::number(noise.size())));
        // The last gate, the deepest in the floor, must be the last noise mark; this also fixes
        // the order of the mark series.
        QVERIFY(noise.last() == QPointF(times.last(), std::fabs(values.last())));
        QVERIFY(form.noiseGateSeries());
        QCOMPARE(form.noiseGateSeries()->pointsVector(), noise);
        QCOMPARE(form.noiseGateSeries()->name(), QStringLiteral("未拟合：噪声"));
    } else {
        // The spike is positive, so its mark carries the raw value and no magnitude is taken.
        QCOMPARE(wild, QVector<QPointF>{QPointF(times[12], values[12])});
        QVERIFY(form.wildGateSeries());
        QCOMPARE(form.wildGateSeries()->pointsVector(), wild);
        QCOMPARE(form.wildGateSeries()->name(), QStringLiteral("未拟合：异常值"));
    }
    QVERIFY(form.decayChart()->legend()->isVisible());
    // With marks present, the station series carries a legend name, compared as the form sets it.
    QCOMPARE(form.stationSeries()->name(), QStringLiteral("参与拟合"));
    // Every gate keeps its point, the one edited.
    QCOMPARE(form.stationSeries()->count(), times.size());

    // With editing on, a press on a mark picks the station's point there.
    form.on_signalEditCheckBoxStateChanged(true, false);
    // Emitting the mark series' pressed signal directly exercises the form's handler without
    // depending on where the mark is drawn.
    QScatterSeries *marks = kind == "floor" ? form.noiseGateSeries() : form.wildGateSeries();
    emit marks->pressed(marks->at(0));
    QVERIFY(form.decayChart()->isPointSelected());
}

void TestForm1DGraph::construction()
{
    Form_1DGraph form;
    QCOMPARE(form.objectName(), QStringLiteral("Form_1DGraph"));
    // Size, object name and title are the designer defaults that a new form must keep.
    QCOMPARE(form.size(), QSize(866, 570));
    QCOMPARE(form.windowTitle(), QStringLiteral("Form"));

    QCOMPARE(form.decayChart()->title(), QStringLiteral("衰减曲线图"));
    QVERIFY(!form.decayChart()->legend()->isVisible());
    QCOMPARE(form.modelChart()->title(), QStringLiteral("视电阻率深度图"));
    QVERIFY(!form.modelChart()->legend()->isVisible());
    // Both decay axes are base-10 log axes with eight minor ticks, so every decade shows 2 to 9 in
    // between.
    for (QLogValueAxis *axis : {form.timeAxis(), form.valueAxis()}) {
        QCOMPARE(axis->base(), 10.0);
        QCOMPARE(axis->minorTickCount(), 8);
        QVERIFY(!axis->isLineVisible());
        QCOMPARE(axis->gridLineColor(), QColor(Qt::black));
    }
    QCOMPARE(form.valueAxis()->labelFormat(), QStringLiteral("%.0E"));
    QCOMPARE(form.timeAxis()->alignment(), Qt::AlignBottom);
    QCOMPARE(form.valueAxis()->alignment(), Qt::AlignLeft);
    QCOMPARE(form.depthAxis()->alignment(), Qt::AlignLeft);
    QCOMPARE(form.resistivityAxis()->alignment(), Qt::AlignBottom);

    QCOMPARE(form.plotMatrix()->numRows(), 2);
    QCOMPARE(form.plotMatrix()->numColumns(), 1);
    QCOMPARE(form.plotMatrix()->plotAt(0, 0), form.channelPlot());
    QCOMPARE(form.plotMatrix()->plotAt(1, 0), form.sectionPlot());
    QVERIFY(form.channelPlot()->marker());
    QVERIFY(form.sectionPlot()->marker());

    auto *grid = qobject_cast<QGridLayout *>(form.layout());
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 0);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    // Column stretches 3:2:2 give the decay view, in column 0, the largest share; the plot matrix
    // sits in column 2.
    QCOMPARE(grid->columnStretch(0), 3);
    QCOMPARE(grid->columnStretch(1), 2);
    QCOMPARE(grid->columnStretch(2), 2);
    QCOMPARE(grid->itemAtPosition(0, 0)->widget(), form.decayView());
    QCOMPARE(grid->itemAtPosition(0, 2)->widget(), form.plotMatrix());
}

void TestForm1DGraph::slotsMatchTheControllerSignals_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("slot");
    // True only for the save row, where the form sends and the model receives.
    QTest::addColumn<bool>("formSends");

    QTest::newRow("station")
        << QByteArray("signal_StationChanged(QString,QVector<double>,QVector<double>,double,double,double)")
        << QByteArray("on_signalStationChanged(QString,QVector<double>,QVector<double>,double,double,double)")
        << false;
    QTest::newRow("survey") << QByteArray("signal_SurveyChanged(double,double,double)")
                            << QByteArray("on_signalSurveyChanged(double,double,double)") << false;
    QTest::newRow("reference curve")
        << QByteArray("signal_DataModelShowLineChanged(QVector<double>,QVector<double>)")
        << QByteArray("on_signalShowLineChanged(QVector<double>,QVector<double>)") << false;
    QTest::newRow("line")
        << QByteArray("signal_LineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>,double)")
        << QByteArray("on_signalLineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>,double)")
        << false;
    QTest::newRow("section")
        << QByteArray("signal_ISOGraphChanged(InvParam,QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,bool)")
        << QByteArray("on_signalISOGraphChanged(InvParam,QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,bool)")
        << false;
    QTest::newRow("station's measured gates")
        << QByteArray("signal_StationErrorsChanged(QVector<double>,QVector<double>)")
        << QByteArray("on_signalStationErrorsChanged(QVector<double>,QVector<double>)") << false;
    QTest::newRow("line's measured gates")
        << QByteArray("signal_LineErrorsChanged(QVector<QVector<double> >,QVector<QVector<double> >)")
        << QByteArray("on_signalLineErrorsChanged(QVector<QVector<double> >,QVector<QVector<double> >)") << false;
    QTest::newRow("grid") << QByteArray("signal_GridSettingsChanged(GridPattern,double)")
                          << QByteArray("on_signalCurrentGridSettingsChanged(GridPattern,double)")
                          << false;
    QTest::newRow("edit") << QByteArray("signal_EditStateChanged(bool,bool)")
                          << QByteArray("on_signalEditCheckBoxStateChanged(bool,bool)") << false;
    QTest::newRow("contour") << QByteArray("signal_ContourMethod(int)")
                             << QByteArray("on_signalContourMethod1D(int)") << false;
    QTest::newRow("save")
        << QByteArray("signal_FileSavedtoDB(QVector<double>,QVector<double>)")
        << QByteArray("on_signal_FileSavedToDB(QVector<double>,QVector<double>)") << true;
}

void TestForm1DGraph::slotsMatchTheControllerSignals()
{
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, slot);
    QFETCH(bool, formSends);

    const QMetaObject &model = DataModel::staticMetaObject;
    const QMetaObject &form = Form_1DGraph::staticMetaObject;
    const QMetaObject &sender = formSends ? form : model;
    const QMetaObject &receiver = formSends ? model : form;
    // Normalising the signature makes forms such as "> >" match what moc stored, so a lookup fails
    // only for a real rename or a type change.
    const int s = sender.indexOfSignal(QMetaObject::normalizedSignature(signal.constData()));
    const int r = receiver.indexOfSlot(QMetaObject::normalizedSignature(slot.constData()));
    QVERIFY2(s >= 0, signal.constData());
    QVERIFY2(r >= 0, slot.constData());
    // Checks that the argument lists are compatible. The main window connects by signature string,
    // and a mismatch there would only fail when the connection is made at run time.
    QVERIFY(QMetaObject::checkConnectArgs(sender.method(s), receiver.method(r)));
}

void TestForm1DGraph::stationIsDrawnAndInverted()
{
    Form_1DGraph form;
    const QVector<double> times = gateTimes();
    QVector<double> values = layeredCurve(times, 30.0, 300.0);
    values[3] = -values[3];   // a sign reversal is shown by its magnitude
    values.append(1e-5);      // a value without a gate time is not shown

    showStation(form, values, times);
    // Showing twice checks that the second station replaces the first series instead of adding a
    // second set.
    showStation(form, values, times);   // a second station replaces the first

    QCOMPARE(form.decayChart()->title(), QStringLiteral("1线 20点"));
    // The reversed gate carries no signal: it is marked as left out, over
    // its point.
    QCOMPARE(form.decayChart()->series().size(), 2);
    QVERIFY(form.noiseGateSeries());
    QCOMPARE(form.noiseGateSeries()->pointsVector(), QVector<QPointF>{QPointF(times[3], std::fabs(values[3]))});
    QScatterSeries *points = form.stationSeries();
    // Points are counted against times, so the appended value without a time is not plotted.
    QCOMPARE(points->count(), times.size());
    QCOMPARE(points->color(), QColor(Qt::red));
    QCOMPARE(points->markerSize(), 7.0);
    QCOMPARE(points->at(3), QPointF(times[3], std::fabs(values[3])));
    // The time axis keeps its default of 50 to 1e6 whatever the gate times, here 80 to 8000.
    QCOMPARE(form.timeAxis()->min(), 50.0);
    QCOMPARE(form.timeAxis()->max(), 1e6);
    // The value axis takes in the curve in whole decades.
    double smallest = 1.0, largest = 0.0;
    for (int i = 0; i < times.size(); ++i) {
        smallest = std::min(smallest, std::fabs(values[i]));
        largest = std::max(largest, std::fabs(values[i]));
    }
    // The axis takes whole decades: a smallest magnitude of 3.2e-9 gives a minimum of 1e-9, and a
    // largest of 4e-4 gives a maximum of 1e-3.
    QCOMPARE(form.valueAxis()->min(), std::pow(10.0, std::floor(std::log10(smallest))));
    QCOMPARE(form.valueAxis()->max(), std::pow(10.0, std::ceil(std::log10(largest))));

    QVector<double> rho, depth;
    // The expected model is inverted from the same vectors the form received, the reversed sign
    // and the extra value included.
    InversionMethod().pointCompute(values, times, kCurrent, rho, depth, kReference, kConstraint);
    QVERIFY(rho.size() > 2);
    QCOMPARE(form.modelChart()->series().size(), 1);
    QCOMPARE(form.modelSeries()->pointsVector(), staircase(rho, depth));
    QCOMPARE(form.modelSeries()->pen().widthF(), 3.0);
    QCOMPARE(form.modelSeries()->pen().color(), QColor(Qt::darkCyan));

    // The resistivity axis spans exactly the layers that reach into the top 100 m, not the whole
    // model.
    const QPair<double, double> shown = shownLayers(rho, depth, -100.0);
    QCOMPARE(form.resistivityAxis()->min(), shown.first);
    QCOMPARE(form.resistivityAxis()->max(), shown.second);
    QCOMPARE(form.depthAxis()->min(), -100.0);   // the default inversion depth
    QCOMPARE(form.depthAxis()->max(), 0.0);
    // Five ticks with one minor tick between each pair split the axis into eighths.
    QCOMPARE(form.resistivityAxis()->tickCount(), 5);
    QCOMPARE(form.resistivityAxis()->minorTickCount(), 1);
    QCOMPARE(form.depthAxis()->tickCount(), 5);
}

// The station is inverted with the survey's loop and receiver once the
// controller has told them.
void TestForm1DGraph::stationIsInvertedWithTheSurvey()
{
    Form_1DGraph form;
    const QVector<double> times = gateTimes();
    const QVector<double> values = layeredCurve(times, 30.0, 300.0);
    // The survey is given before the station, so it is already in effect for the first inversion.
    form.on_signalSurveyChanged(10.0, 2.0, 50.0);
    showStation(form, values, times);
    InversionMethod::Survey survey;
    survey.loopRadius = 10.0;
    survey.transmitterTurns = 2.0;
    survey.receiverArea = 50.0;
    InversionMethod library;
    library.setSurvey(survey);
    QVector<double> rho, depth;
    library.pointCompute(values, times, kCurrent, rho, depth, kReference, kConstraint);
    QCOMPARE(form.modelSeries()->pointsVector(), staircase(rho, depth));
    QVector<double> plainRho, plainDepth;
    InversionMethod().pointCompute(values, times, kCurrent, plainRho, plainDepth, kReference, kConstraint);
    // Proves that the survey really changes the model, so the equality above cannot hold by
    // chance.
    QVERIFY(plainRho != rho);
}

void TestForm1DGraph::resistivityLabelsTellTicksApart_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<QString>("format");   // with five ticks

    // Each format is the shortest that keeps five evenly spaced labels distinct. From 100 to 101
    // the step is 0.25, so 100.00, 100.25 … need two decimals. From 100.2 to 101 the step is 0.2,
    // so one decimal is enough. From 100 to 100.02 the step is 0.005, which needs three.
    QTest::newRow("wide range stays whole") << 5.0 << 805.0 << "%.0f";
    QTest::newRow("uneven data range") << 41.234 << 201.3 << "%.0f";
    QTest::newRow("low resistivities") << 0.5 << 2.5 << "%.1f";
    QTest::newRow("narrow range near 100") << 100.2 << 101.0 << "%.1f";
    QTest::newRow("quarter steps") << 100.0 << 101.0 << "%.2f";
    QTest::newRow("very narrow") << 100.0 << 100.02 << "%.3f";
    QTest::newRow("high resistivities") << 1000.0 << 5000.0 << "%.0f";
}

// Labels of the resistivity axis as the chart draws them.
static QStringList tickLabels(const QtCharts::QValueAxis *axis)
{
    // Rebuilds the ticks as min + (max − min)·i/(n − 1) and formats each with the axis' printf
    // format. From 41.234 to 201.3 the step is 40.0165, which gives 41, 81, 121, 161 and 201.
    QStringList labels;
    const int ticks = axis->tickCount();
    for (int i = 0; i < ticks; ++i) {
        const double v = axis->min() + (axis->max() - axis->min()) * i / (ticks - 1);
        labels << QString::asprintf(axis->labelFormat().toLatin1().constData(), v);
    }
    return labels;
}

void TestForm1DGraph::resistivityLabelsTellTicksApart()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(QString, format);
    Form_1DGraph form;
    const QVector<double> times = gateTimes();
    showStation(form, layeredCurve(times, 50, 200), times);
    QtCharts::QValueAxis *axis = form.resistivityAxis();
    // Arguments are depth minimum, resistivity maximum, resistivity minimum, then a flag that is
    // false here to apply these limits at once.
    form.setAxis2Range(-100.0, hi, lo, false);
    QCOMPARE(axis->min(), lo);
    QCOMPARE(axis->max(), hi);
    QCOMPARE(axis->tickCount(), 5);
    QCOMPARE(axis->labelFormat(), format);
    QStringList labels = tickLabels(axis);
    // removeDuplicates returns how many it removed, so 0 means every label is distinct.
    QCOMPARE(labels.removeDuplicates(), 0);

    // Shown at its size in a main window 1560 px wide: every label fits its
    // share of the narrow panel, still distinct; the grid stays at eighths.
    form.resize(1180, 640);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Polls until the chart has been laid out; before that, plot widths are zero and the width
    // check would mean nothing.
    QTRY_VERIFY(form.modelChart()->plotArea().width() > 0);
    QTest::qWait(20);
    const QFontMetrics metrics(axis->labelsFont());
    labels = tickLabels(axis);
    QCOMPARE(labels.removeDuplicates(), 0);
    // (Two labels, the range's ends, are the last resort whatever their width.)
    for (const QString &label : labels) {
        // Each label plus a 6 px margin must fit in one tick interval of the plot area. With 5
        // ticks on a 400 px plot that is 100 px per label.
        QVERIFY2(axis->tickCount() == 2
                     || metrics.horizontalAdvance(label) + 6 <= form.modelChart()->plotArea().width() / (axis->tickCount() - 1),
                 qPrintable(labels.join(' ')));
    }
    // However many ticks the form drops to make labels fit, the grid still counts eight intervals:
    // 5 ticks with 1 minor, 3 with 3, or 2 with 7.
    QCOMPARE((axis->tickCount() - 1) * (axis->minorTickCount() + 1), 8);

    // Screenshots are saved only when the variable names a directory; otherwise the test only
    // asserts.
    const QString dir = qEnvironmentVariable("HW_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QVERIFY(form.grab().save(QDir(dir).filePath(
            QStringLiteral("hw_form1d_rho_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')))));
    }
}

void TestForm1DGraph::stationWithoutModel()
{
    // A station with a curve but no measured current, then one with a
    // single usable gate: the curve is drawn, no model.
    Form_1DGraph form;
    const QVector<double> times = gateTimes();
    const QVector<double> values = layeredCurve(times, 30.0, 300.0);
    showStation(form, values, times);
    const double lo = form.resistivityAxis()->min();
    const double hi = form.resistivityAxis()->max();
    // A current of 0 leaves the curve drawn but gives no inversion, and the resistivity axis keeps
    // the previous station's range.
    form.on_signalStationChanged(QStringLiteral("1线 40点"), values, times, 0.0, kReference, kConstraint);
    QCOMPARE(form.stationSeries()->count(), times.size());
    QVERIFY(form.modelSeries() == nullptr || form.modelSeries()->count() == 0);
    QCOMPARE(form.resistivityAxis()->min(), lo);
    QCOMPARE(form.resistivityAxis()->max(), hi);

    // A curve with only gate 5 non-zero is too little to invert, so again no model is drawn.
    QVector<double> oneGate(times.size(), 0.0);
    oneGate[5] = values[5];
    form.on_signalStationChanged(QStringLiteral("1线 60点"), oneGate, times, kCurrent, kReference, kConstraint);
    QVERIFY(form.modelSeries() == nullptr || form.modelSeries()->count() == 0);
}

void TestForm1DGraph::stationRangesFromTheInversionAxisDialog()
{
    Form_1DGraph form;
    const QVector<double> times = gateTimes();
    showStation(form, layeredCurve(times, 50, 200), times);

    // With the flag false the limits apply at once and stay for later stations.
    form.setAxis2Range(-300.0, 800.0, 5.0, false);   // applied at once
    QCOMPARE(form.resistivityAxis()->min(), 5.0);
    QCOMPARE(form.resistivityAxis()->max(), 800.0);
    QCOMPARE(form.depthAxis()->min(), -300.0);
    QCOMPARE(form.depthAxis()->max(), 0.0);

    showStation(form, layeredCurve(times, 10, 40), times);
    QCOMPARE(form.resistivityAxis()->min(), 5.0);
    QCOMPARE(form.resistivityAxis()->max(), 800.0);
    QCOMPARE(form.depthAxis()->min(), -300.0);

    // Back to the data's ranges: nothing changes before the next station.
    form.setAxis2Range(-1.0, 2.0, 1.0, true);
    QCOMPARE(form.resistivityAxis()->max(), 800.0);
    showStation(form, layeredCurve(times, 10, 40), times);
    QVector<double> rho, depth;
    InversionMethod().pointCompute(layeredCurve(times, 10, 40), times, kCurrent, rho, depth,
                                   kReference, kConstraint);
    // At the next station both axes follow the data again: the model's shown layers and the
    // default 100 m depth.
    QCOMPARE(form.resistivityAxis()->max(), shownLayers(rho, depth, -100.0).second);
    QCOMPARE(form.depthAxis()->min(), -100.0);
}

void TestForm1DGraph::valueAxisTakesInEveryGate_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // 44 gates of a 300 ohm-m half-space from 10 us to 10 ms: the late ones
    // lie below 1e-8 V.
    QVector<double> times;
    // Times run 10·10^(3i/43), so gate 0 is 10 and gate 43 is 10000, three decades over 44 gates.
    for (int i = 0; i < 44; ++i)
        times.append(10.0 * std::pow(10.0, 3.0 * i / 43.0));
    const QVector<double> resistive = layeredCurve(times, 300.0, 300.0);
    // The bounds are the decades around the last and first gates, which assumes that a half-space
    // decay falls monotonically.
    QTest::newRow("300 ohm-m, late gates below 1e-8")
        << resistive << std::pow(10.0, std::floor(std::log10(resistive.last())))
        << std::pow(10.0, std::ceil(std::log10(resistive.first())));
    // Early gates above 1e-3 V, one of them reversed in sign.
    QVector<double> strong{3e-2, -4e-3, 5e-4, 6e-5};
    // Resizing fills the remaining gates with zeros, which a log axis cannot place. The expected
    // range comes from magnitudes 3e-2 down to 6e-5, which gives 1e-1 and 1e-5; the negative gate
    // counts by its magnitude.
    strong.resize(times.size());
    QTest::newRow("early gates above 1e-3") << strong << 1e-5 << 1e-1;
    // With nothing placeable the axis falls back to 1e-8 to 1e-3.
    QTest::newRow("no value a log axis can show: 1e-8 to 1e-3")
        << QVector<double>(times.size(), 0.0) << 1e-8 << 1e-3;
}

void TestForm1DGraph::valueAxisTakesInEveryGate()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, low);
    QFETCH(double, high);
    QVector<double> times;
    // The same formula and divisor as in the data function, so gate i has the same time in both.
    for (int i = 0; i < values.size(); ++i)
        times.append(10.0 * std::pow(10.0, 3.0 * i / 43.0));
    Form_1DGraph form;
    showStation(form, values, times);
    QCOMPARE(form.valueAxis()->min(), low);
    QCOMPARE(form.valueAxis()->max(), high);
    // Every non-zero gate, and no more than those, must fall within the value axis.
    int shown = 0;
    for (const QPointF &p : form.stationSeries()->pointsVector()) {
        if (p.y() >= form.valueAxis()->min() && p.y() <= form.valueAxis()->max())
            ++shown;
    }
    int placeable = 0;
    for (double v : values)
        placeable += v != 0.0 ? 1 : 0;
    QCOMPARE(shown, placeable);
}

void TestForm1DGraph::staircaseFitsTheShownDepth_data()
{
    QTest::addColumn<double>("rhoTop");
    QTest::addColumn<double>("rhoBottom");
    // The models relax toward the reference resistivity (100) far below
    // the 100 m shown.
    QTest::newRow("1 ohm-m half-space") << 1.0 << 1.0;
    QTest::newRow("300 ohm-m half-space") << 300.0 << 300.0;
    QTest::newRow("conductive cover") << 5.0 << 20.0;
    QTest::newRow("resistive cover") << 30.0 << 10.0;
}

void TestForm1DGraph::staircaseFitsTheShownDepth()
{
    QFETCH(double, rhoTop);
    QFETCH(double, rhoBottom);
    Form_1DGraph form;
    const QVector<double> times = gateTimes();
    const QVector<double> values = layeredCurve(times, rhoTop, rhoBottom);
    showStation(form, values, times);

    QVector<double> rho, depth;
    InversionMethod().pointCompute(values, times, kCurrent, rho, depth, kReference, kConstraint);
    // The inversion's deepest layer lies below the 100 m shown, so shownLayers has to clip.
    QVERIFY(!depth.isEmpty() && depth.last() < -100.0);
    const QPair<double, double> shown = shownLayers(rho, depth, -100.0);
    QVERIFY(shown.first <= shown.second);
    // Every layer within the depth shown lies within the axis, and the axis
    // reaches no further than those layers need; a uniform model stands in
    // the middle of a range a tenth of its value wide.
    const double lo = form.resistivityAxis()->min();
    const double hi = form.resistivityAxis()->max();
    QVERIFY2(lo <= shown.first && shown.second <= hi,
             qPrintable(QString("axis %1..%2, layers %3..%4").arg(lo).arg(hi).arg(shown.first).arg(shown.second)));
    // When the layers vary by more than 1 % of the largest, the axis is exactly their span.
    // Otherwise it is padded to a window a tenth of their mean wide and centred on it, so a
    // uniform 300 gives 285 to 315.
    if (shown.second - shown.first > 0.01 * shown.second) {
        QCOMPARE(lo, shown.first);
        QCOMPARE(hi, shown.second);
    } else {
        HW_COMPARE_NEAR(hi - lo, 0.1 * (shown.first + shown.second) / 2.0, 1e-9);
        HW_COMPARE_NEAR((hi + lo) / 2.0, (shown.first + shown.second) / 2.0, 1e-9);
    }

    const QString dir = qEnvironmentVariable("HW_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        form.resize(1180, 640);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(50);
        QVERIFY(form.grab().save(QDir(dir).filePath(
            QStringLiteral("hw_form1d_staircase_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')))));
    }
}

void TestForm1DGraph::chartAxisLimits()
{
    Form_1DGraph form;
    // Argument order is time maximum, time minimum, value maximum, value minimum.
    form.on_signalChartAxisScaleChanged(1e5, 20.0, 1e-2, 1e-10);
    QCOMPARE(form.timeAxis()->min(), 20.0);
    QCOMPARE(form.timeAxis()->max(), 1e5);
    QCOMPARE(form.valueAxis()->min(), 1e-10);
    QCOMPARE(form.valueAxis()->max(), 1e-2);
    const QVector<double> times = gateTimes();
    showStation(form, layeredCurve(times, 50, 200), times);
    // Limits sent by the controller hold for a station shown afterwards.
    QCOMPARE(form.timeAxis()->min(), 20.0);
    QCOMPARE(form.valueAxis()->max(), 1e-2);

    // Limits no log axis can take never reach the axes, whoever sends them.
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite maximum, a zero minimum and a minimum above the maximum are each rejected, and
    // the axes keep 20 to 1e5 and 1e-10 to 1e-2.
    form.on_signalChartAxisScaleChanged(inf, 20.0, 1e-2, 1e-10);
    form.on_signalChartAxisScaleChanged(1e5, 20.0, 1e-2, 0.0);
    form.on_signalChartAxisScaleChanged(1e5, 2e5, 1e-2, 1e-10);
    form.show();
    // Painting must still succeed after the rejected limits.
    QVERIFY(!form.grab().isNull());
    QCOMPARE(form.timeAxis()->max(), 1e5);
    QCOMPARE(form.timeAxis()->min(), 20.0);
    QCOMPARE(form.valueAxis()->min(), 1e-10);
    showStation(form, layeredCurve(times, 50, 200), times);
    QCOMPARE(form.timeAxis()->max(), 1e5);
    QCOMPARE(form.valueAxis()->min(), 1e-10);
}

// The limits typed into the dialog that a double-click on the decay chart
// opens hold for the next stations too, until they are changed again.
void TestForm1DGraph::limitsFromTheChartsOwnDialogLast()
{
    Form_1DGraph form;
    form.resize(1000, 500);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QVector<double> times = gateTimes();
    showStation(form, layeredCurve(times, 50, 200), times);

    QStringList typed{"30", "2e5", "1e-9", "0.05"};   // x min, x max, y min, y max
    bool accept = true;
    // The answerer fills the four edits by object name and clicks OK or Cancel, which is what
    // applies the limits; its return value is not used for that. If an edit is missing, nothing is
    // typed and the later comparisons fail.
    UserPrompt::setDialogAnswerer([&](QDialog *dialog) {
        // Order matches typed: x min, x max, y min, y max.
        const char *names[] = {"lineEdit_xMin", "lineEdit_xMax", "lineEdit_yMin", "lineEdit_yMax"};
        for (int i = 0; i < 4; ++i) {
            auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(names[i]));
            if (!edit)
                return int(QDialog::Rejected);
            edit->setText(typed[i]);
        }
        auto *button = dialog->findChild<QPushButton *>(
            accept ? QStringLiteral("pushButton_OK") : QStringLiteral("pushButton_Cancle"));
        if (button)
            button->click();
        return int(QDialog::Rejected);
    });
    QWidget *viewport = form.decayView()->viewport();
    // A double click at the centre of the viewport opens the limits dialog through UserPrompt,
    // which calls the answerer above.
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, viewport->rect().center());

    for (int station = 0; station < 2; ++station) {
        // Two stations with different curves both keep the typed limits.
        showStation(form, layeredCurve(times, 40 + 20 * station, 300), times);
        QCOMPARE(form.timeAxis()->min(), 30.0);
        QCOMPARE(form.timeAxis()->max(), 2e5);
        QCOMPARE(form.valueAxis()->min(), 1e-9);
        QCOMPARE(form.valueAxis()->max(), 0.05);
    }

    // Cancelled: the limits stay as they were.
    typed = QStringList{"1", "10", "1e-3", "1e-2"};
    accept = false;
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, viewport->rect().center());
    showStation(form, layeredCurve(times, 50, 200), times);
    QCOMPARE(form.timeAxis()->min(), 30.0);
    QCOMPARE(form.valueAxis()->max(), 0.05);
}

void TestForm1DGraph::referenceCurveIsReplaced()
{
    Form_1DGraph form;
    const QVector<double> times = gateTimes();
    showStation(form, layeredCurve(times, 50, 200), times);
    // The first reference curve is replaced by the second, not added beside it.
    form.on_signalShowLineChanged(layeredCurve(times, 40, 150), times);
    const QVector<double> second = layeredCurve(times, 60, 100);
    // Values beyond the gate times are left out.
    form.on_signalShowLineChanged(second + QVector<double>{1e-9}, times);

    // Two series: the station points and the single reference line.
    QCOMPARE(form.decayChart()->series().size(), 2);
    QLineSeries *ref = form.referenceSeries();
    QVERIFY(ref);
    QCOMPARE(ref->count(), times.size());
    QCOMPARE(ys(ref), second);
    QCOMPARE(ref->pen().color(), QColor(Qt::blue));
    QCOMPARE(ref->pen().widthF(), 0.8);
    QVERIFY(!ref->pointsVisible());
    // The reference line is attached to the time and value axes, so it is drawn on the same log
    // scales as the points.
    QCOMPARE(ref->attachedAxes().size(), 2);
}

void TestForm1DGraph::dragReinvertsAndUpdatesTheLine()
{
    Form_1DGraph form;
    form.resize(1300, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    Line line;
    const int column = 2;
    const QVector<double> station = line.column(column);
    // The line is given with the shown station at column 2's position, so the form knows which
    // column an edit belongs to.
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions,
                                          line.positions[column]);
    showStation(form, station, line.times);
    form.on_signalEditCheckBoxStateChanged(true, false);
    const double rhoMin = form.resistivityAxis()->min();
    const double rhoMax = form.resistivityAxis()->max();

    // The spy is set after editing is switched on, so it counts only what the drag causes.
    QSignalSpy enable(&form, &Form_1DGraph::signal_FiseSaveButtonEnalbe);
    // Dragged to a twentieth of the value; the check below allows a fifth because the drop
    // position is rounded to pixels.
    QVERIFY(dragPoint(form, 10, station[10] / 20.0));

    QCOMPARE(enable.count(), 1);
    QCOMPARE(enable.first().first().toBool(), true);
    const QVector<double> edited = form.editedCurve();
    QCOMPARE(edited, ys(form.stationSeries()));
    QVERIFY(edited[10] < station[10] / 5.0);
    for (int i = 0; i < edited.size(); ++i)
        if (i != 10)
            QCOMPARE(edited[i], station[i]);

    QVector<double> rho, depth;
    QVector<double> times;
    // Times are read back from the series, so the expected inversion uses exactly the gates the
    // form plots.
    for (const QPointF &p : form.stationSeries()->pointsVector())
        times.append(p.x());
    InversionMethod().pointCompute(edited, times, kCurrent, rho, depth, kReference, kConstraint);
    QCOMPARE(form.modelSeries()->pointsVector(), staircase(rho, depth));
    // The resistivity axis refits to the re-inverted model: none of its
    // shown layers falls off the chart.
    const QPair<double, double> shown = shownLayers(rho, depth, -100.0);
    // The drag must move the model outside the old axis range, otherwise the refit check below
    // proves nothing.
    QVERIFY(shown.first < rhoMin || shown.second > rhoMax);
    QCOMPARE(form.resistivityAxis()->min(), shown.first);
    QCOMPARE(form.resistivityAxis()->max(), shown.second);
    QCOMPARE(form.depthAxis()->min(), -100.0);

    // The edit reaches the station's column of the line, and only it.
    const QVector<QVector<double> > m = form.lineMatrix();
    // Only column 2 takes the edit; column 3 stands for the neighbours, which stay as sent.
    for (int g = 0; g < m.size(); ++g) {
        QCOMPARE(m[g][column], edited[g]);
        QCOMPARE(m[g][column + 1], line.matrix[g][column + 1]);
    }
    QVERIFY(m_texts.isEmpty());
}

// The shown curve is inverted as measured, with the errors, on show and
// after a drag; a dragged gate takes the dragged value. The next station
// without its own measured gates is inverted from its curve alone.
void TestForm1DGraph::stationIsInvertedWithItsMeasuredGates()
{
    Form_1DGraph form;
    form.resize(1300, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QVector<double> times = gateTimes();
    const QVector<double> shown = layeredCurve(times, 30.0, 300.0);
    // Measured otherwise from the middle on (the fold lifted those gates).
    QVector<double> measured = shown;
    QVector<double> errors;
    const QVector<double> other = layeredCurve(times, 30.0, 20.0);
    // From gate 12 on, the measured values come from a 30→20 curve instead of the shown 30→300
    // one; errors are 2 % of the shown values.
    for (int i = 0; i < times.size(); ++i) {
        if (i >= times.size() / 2)
            measured[i] = other[i];
        errors.append(0.02 * shown[i]);
    }
    // The measured gates and errors are sent before the station that they belong to.
    form.on_signalStationErrorsChanged(measured, errors);
    showStation(form, shown, times);
    QVector<double> rho, depth;
    // The expected model inverts the measured values, not the shown ones, and uses the errors.
    InversionMethod().pointCompute(measured, times, kCurrent, rho, depth, kReference, kConstraint, errors);
    QCOMPARE(form.modelSeries()->pointsVector(), staircase(rho, depth));

    form.on_signalEditCheckBoxStateChanged(true, false);
    QVERIFY(dragPoint(form, 5, shown[5] / 20.0));
    // After the drag the form is expected to invert the measured gates with only gate 5 replaced
    // by the dragged value.
    QVector<double> edited = measured;
    edited[5] = form.editedCurve()[5];
    QVERIFY(edited[5] < shown[5] / 5.0);
    InversionMethod().pointCompute(edited, times, kCurrent, rho, depth, kReference, kConstraint, errors);
    QCOMPARE(form.modelSeries()->pointsVector(), staircase(rho, depth));

    // Shown again with no new measured gates, the station is inverted from its curve alone,
    // without errors.
    showStation(form, shown, times);
    InversionMethod().pointCompute(shown, times, kCurrent, rho, depth, kReference, kConstraint);
    QCOMPARE(form.modelSeries()->pointsVector(), staircase(rho, depth));
}

// The section redrawn after an edit takes each gate as measured but the
// edited ones, with the errors, all brought to the line's current.
void TestForm1DGraph::lineSectionTakesTheMeasuredGates()
{
    Line line;
    const QVector<double> currents{kCurrent, 2.0 * kCurrent, 0.5 * kCurrent, kCurrent, 4.0 * kCurrent};
    QVector<QVector<double> > measured = line.matrix, errors = line.matrix;
    for (int g = 0; g < measured.size(); ++g) {
        for (int s = 0; s < measured[g].size(); ++s) {
            // The second half of the gates is halved in the measured matrix, and errors are 3 % of
            // the curve.
            measured[g][s] *= g >= measured.size() / 2 ? 0.5 : 1.0;
            errors[g][s] *= 0.03;
        }
    }
    Form_1DGraph form;
    // Order of the calls: currents, measured gates, section curves, then the station.
    form.on_signalLineCurrentsChanged(currents);
    form.on_signalLineErrorsChanged(measured, errors);
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 0.0);
    showStation(form, line.column(0), line.times);
    const QList<DataType_ResultData> section = form.lineSection();

    // The expected section follows the same path: scale curves and errors to the line current,
    // invert each station with kLineCurrent, then grid with GRID_FIXED, a 5.0 grid and the form's
    // parameters and topography.
    QVector<QVector<double> > curves = measured, scaledErrors = errors;
    Data_Mathematical_Calc::scaleToLineCurrent(curves, currents);
    Data_Mathematical_Calc::scaleToLineCurrent(scaledErrors, currents);
    Data_Mathematical_Calc calc;
    QList<DataType_ResultData> results;
    calc.pointInversion(curves, line.times, line.positions, Data_Mathematical_Calc::kLineCurrent, results,
                        form.currentParams(), scaledErrors);
    ModelFiles files(nullptr);
    const InvParam p = form.currentParams();
    const QList<DataType_ResultData> expected =
        files.buildSectionGrid(results, p.inversionDepth, p.referenceResistivity, p.inversionCoefficient, GRID_FIXED,
                               5.0, p.topography);
    QCOMPARE(section.size(), expected.size());
    for (int c = 0; c < section.size(); ++c)
        QCOMPARE(section[c].value, expected[c].value);

    // Measured gates that do not match the section's curves are not used.
    Form_1DGraph stale;
    // A measured matrix with a single gate row does not match the 24 gates of the section, so the
    // form must ignore it and give the plain section.
    stale.on_signalLineErrorsChanged({measured.first()}, {errors.first()});
    stale.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 0.0);
    showStation(stale, line.column(0), line.times);
    Form_1DGraph plain;
    plain.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 0.0);
    showStation(plain, line.column(0), line.times);
    const QList<DataType_ResultData> a = stale.lineSection(), b = plain.lineSection();
    QCOMPARE(a.size(), b.size());
    for (int c = 0; c < a.size(); ++c)
        QCOMPARE(a[c].value, b[c].value);
}

void TestForm1DGraph::editSwitch_data()
{
    QTest::addColumn<bool>("pointMove");
    QTest::addColumn<bool>("lineMove");
    QTest::addColumn<bool>("editing");

    // Editing is on when either point move or line move is on; line move mode needs lineMove
    // itself.
    QTest::newRow("off") << false << false << false;
    QTest::newRow("point move") << true << false << true;
    QTest::newRow("line move only") << false << true << true;
    QTest::newRow("both") << true << true << true;
}

void TestForm1DGraph::editSwitch()
{
    QFETCH(bool, pointMove);
    QFETCH(bool, lineMove);
    QFETCH(bool, editing);

    Form_1DGraph form;
    form.resize(1300, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QVector<double> times = gateTimes();
    const QVector<double> values = layeredCurve(times, 50, 200);
    showStation(form, values, times);

    QSignalSpy mode(&form, &Form_1DGraph::signal_LineMoveStateChanged);
    QSignalSpy enable(&form, &Form_1DGraph::signal_FiseSaveButtonEnalbe);
    // Repeated as the controller does after every station shown.
    form.on_signalEditCheckBoxStateChanged(pointMove, lineMove);
    form.on_signalEditCheckBoxStateChanged(pointMove, lineMove);
    QCOMPARE(mode.count(), editing ? 2 : 0);
    QCOMPARE(form.decayChart()->lineMoveMode(), editing && lineMove);

    // The drag picks a point only when editing is on.
    QCOMPARE(dragPoint(form, 5, values[5] * 4.0), editing);
    // One re-inversion per release however often editing was switched on.
    QCOMPARE(enable.count(), editing ? 1 : 0);
    // Line move scales the whole curve by one factor, so gate 20 changes in the same ratio as the
    // dragged gate 5.
    if (editing && lineMove)
        HW_COMPARE_NEAR(form.editedCurve()[20] / values[20],
                        form.editedCurve()[5] / values[5], 1e-9);

    // Switching off clears a selection.
    form.decayChart()->on_signal_clickPoint(QPointF(times[4], values[4]));
    form.on_signalEditCheckBoxStateChanged(false, false);
    QVERIFY(!form.decayChart()->isPointSelected());
}

void TestForm1DGraph::switchingEditingOffTakesEffectAtOnce()
{
    Form_1DGraph form;
    form.resize(1300, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Limits with room above the curve: the drags stay on the chart.
    form.on_signalChartAxisScaleChanged(1e6, 50.0, 1e-3, 1e-8);
    const QVector<double> times = gateTimes();
    const QVector<double> values = layeredCurve(times, 50, 200);
    showStation(form, values, times);
    form.on_signalEditCheckBoxStateChanged(true, true);
    QSignalSpy enable(&form, &Form_1DGraph::signal_FiseSaveButtonEnalbe);
    QVERIFY(dragPoint(form, 5, values[5] * 4.0));
    QCOMPARE(enable.count(), 1);
    const QVector<double> edited = ys(form.stationSeries());
    const QVector<QPointF> model = form.modelSeries()->pointsVector();

    // Off, with the same station still on screen.
    form.on_signalEditCheckBoxStateChanged(false, false);
    // Editing off takes effect on the station already shown: the press picks nothing.
    QVERIFY(!dragPoint(form, 8, values[8] * 4.0));
    // Escape afterwards must not undo the earlier edit or the re-inverted model.
    QTest::keyClick(form.decayView(), Qt::Key_Escape);
    QCOMPARE(ys(form.stationSeries()), edited);
    QCOMPARE(form.editedCurve(), edited);
    QCOMPARE(form.modelSeries()->pointsVector(), model);
    QCOMPARE(enable.count(), 1);

    // On again: the same station can be edited once more.
    form.on_signalEditCheckBoxStateChanged(true, false);
    // With editing on again, the same station accepts a second drag and enables saving again.
    QVERIFY(dragPoint(form, 8, values[8] * 4.0));
    QCOMPARE(enable.count(), 2);
}

void TestForm1DGraph::escapeWithoutEditLeavesSaveOff()
{
    Form_1DGraph form;
    form.resize(1300, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QVector<double> times = gateTimes();
    const QVector<double> values = layeredCurve(times, 50, 200);
    showStation(form, values, times);
    form.on_signalEditCheckBoxStateChanged(true, false);
    QSignalSpy enable(&form, &Form_1DGraph::signal_FiseSaveButtonEnalbe);
    // Escape with no edit made emits no save-enable and leaves editedCurve empty.
    QTest::keyClick(form.decayView(), Qt::Key_Escape);
    QCOMPARE(enable.count(), 0);
    QVERIFY(form.editedCurve().isEmpty());

    // After a real edit, Escape leaves it as it is.
    QVERIFY(dragPoint(form, 6, values[6] * 5.0));
    QCOMPARE(enable.count(), 1);
    const QVector<double> edited = form.editedCurve();
    // Escape after a real edit keeps the edited curve.
    QTest::keyClick(form.decayView(), Qt::Key_Escape);
    QCOMPARE(form.editedCurve(), edited);
}

void TestForm1DGraph::stationThatCannotBeShownLeavesNoEditToSave()
{
    // The controller and the view wired as the main window wires them.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("p.QELVA");
    const QVector<double> times = gateTimes(12);
    const QVector<double> values = layeredCurve(times, 50, 200);
    // Each station is written with the same values as both of its value vectors; the third one is
    // made TYPE 1.
    dmtest::StationDef timeStation = dmtest::gatedStation(30, times, values, values);
    timeStation.type = 1;
    QVERIFY(dmtest::writeProject(file, {dmtest::line(1, {dmtest::gatedStation(10, times, values, values),
                                                         dmtest::gatedStation(20, times, values, values),
                                                         timeStation})}));
    LibHORM lib;
    DataModel model;
    QVERIFY(dmtest::openProject(file, lib, model));
    // Only the station, edit-state and save connections are made, enough to follow an edit and a
    // refused save.
    dmtest::startWindowAtZero(model);

    Form_1DGraph form;
    form.resize(1300, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(connect(&model, SIGNAL(signal_StationChanged(QString,QVector<double>,QVector<double>,double,double,double)),
                    &form, SLOT(on_signalStationChanged(QString,QVector<double>,QVector<double>,double,double,double))));
    QVERIFY(connect(&model, SIGNAL(signal_EditStateChanged(bool,bool)), &form,
                    SLOT(on_signalEditCheckBoxStateChanged(bool,bool))));
    QVERIFY(connect(&form, SIGNAL(signal_FileSavedtoDB(QVector<double>,QVector<double>)), &model,
                    SLOT(on_signal_FileSavedToDB(QVector<double>,QVector<double>))));
    QSignalSpy formEnable(&form, &Form_1DGraph::signal_FiseSaveButtonEnalbe);

    // Editing is switched on in the model and reaches the form through the edit-state connection;
    // then the line's second station is shown.
    model.on_signalEditCheckBoxStateChanged(true, false);
    model.showTreeNode(0, 1, -1);
    QVERIFY(dragPoint(form, 4, values[4] * 4.0));
    QCOMPARE(formEnable.count(), 1);

    // The TYPE 1 station stops the view; the previous one stays on screen
    // but takes no drag.
    model.showTreeNode(0, 2, -1);
    QVERIFY(!dragPoint(form, 6, values[6] * 4.0));
    QCOMPARE(formEnable.count(), 1);

    // A fit of what is on screen can still be asked to be saved: it is not
    // stored, and the user is told.
    form.on_signalFittingMethodChanged(2);
    form.on_signalFileSaved();
    QCOMPARE(m_texts, QStringList{QStringLiteral("当前没有显示可编辑的测点，曲线未保存！")});
    QVector<double> stored;
    // The project is closed before a separate reader opens the file, so what is read is what
    // reached the database.
    model.closeProject();
    {
        LibHORM reader;
        QVERIFY(reader.open(file));
        reader.RegisterObject(Data_Line::staticMetaObject);
        reader.RegisterObject(Data_Point::staticMetaObject);
        HORM_Collection<Data_Line> lines(&reader);
        // The second station, the one shown and dragged, is read back.
        Data_Point* station = lines.at(0).value()->REF_Data_Point()->at(1).value();
        QVERIFY(station);
        QVector<double> t, raw;
        station->unpackQV18(stored, t, raw, 0.0, 1e9);
    }
    // The stored curve equals the values written at the start, so neither the drag nor the fit was
    // saved.
    QCOMPARE(stored, values);
}

void TestForm1DGraph::stationWithAnExtremeGateOpens_data()
{
    QTest::addColumn<QVector<double>>("gates");
    // One extreme gate may leave the axis, so one less must stay. When every gate holds the same
    // extreme value, all must stay on the chart.
    QTest::addColumn<int>("ordinary");   // gates that must stay on the chart
    const QVector<double> curve = layeredCurve(gateTimes(12), 50, 200);
    QVector<double> huge = curve;
    huge[4] = 1.5e308;   // one flipped exponent bit
    QTest::newRow("a gate of 1.5e308 V") << huge << curve.size() - 1;
    QVector<double> biggest = curve;
    biggest[0] = std::numeric_limits<double>::max();
    QTest::newRow("a gate of the largest double") << biggest << curve.size() - 1;
    QVector<double> tiny = curve;
    tiny[7] = std::numeric_limits<double>::denorm_min();
    QTest::newRow("a subnormal gate") << tiny << curve.size() - 1;
    QTest::newRow("every gate 1e308") << QVector<double>(curve.size(), 1e308) << curve.size();
    QTest::newRow("every gate the largest double")
        << QVector<double>(curve.size(), std::numeric_limits<double>::max()) << curve.size();
}

// A stored value far beyond any voltage must not take the program down: the
// station opens, its other gates on the chart, every axis finite and in
// order.
void TestForm1DGraph::stationWithAnExtremeGateOpens()
{
    QFETCH(QVector<double>, gates);
    QFETCH(int, ordinary);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("p.QELVA");
    const QVector<double> times = gateTimes(12);
    const QVector<double> curve = layeredCurve(times, 50, 200);
    QList<dmtest::StationDef> stations;
    // Only the middle station carries the extreme gates, in both of its value vectors; the others
    // hold the plain curve.
    for (int s = 0; s < 5; ++s)
        stations << dmtest::gatedStation(10 * s, times, s == 2 ? gates : curve, s == 2 ? gates : curve);
    QVERIFY(dmtest::writeProject(file, {dmtest::line(1, stations)}));
    LibHORM lib;
    DataModel model;
    QVERIFY(dmtest::openProject(file, lib, model));
    dmtest::startWindowAtZero(model);

    Form_1DGraph form;
    form.resize(1300, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The station view is connected through the same wiring helper the other view tests use.
    QVERIFY(viewwiring::stationView(model, form));

    // Shows the station holding the extreme gates.
    model.showTreeNode(0, 2, -1);
    QTest::qWait(20);
    QVERIFY(!form.grab().isNull());   // painted, axes and all

    QScatterSeries *points = form.stationSeries();
    QVERIFY(points);
    QCOMPARE(points->count(), gates.size());
    const double low = form.valueAxis()->min();
    const double high = form.valueAxis()->max();
    QVERIFY2(std::isfinite(low) && std::isfinite(high) && low > 0.0 && low < high,
             qPrintable(QStringLiteral("%1 .. %2").arg(low).arg(high)));
    int shown = 0;
    for (const QPointF &pt : points->pointsVector())
        shown += pt.y() >= low && pt.y() <= high ? 1 : 0;
    QVERIFY2(shown >= ordinary, qPrintable(QStringLiteral("%1 of %2 gates shown").arg(shown).arg(ordinary)));

    // The channel plot's log scale is checked as well, since the line's curves include the extreme
    // station.
    const QwtScaleDiv channels = form.channelPlot()->axisScaleDiv(QwtPlot::yLeft);
    QVERIFY(std::isfinite(channels.lowerBound()) && std::isfinite(channels.upperBound()));
    QVERIFY(channels.lowerBound() > 0.0 && channels.lowerBound() < channels.upperBound());
    // Within Qwt's log scale, so that every labelled decade is drawn.
    QVERIFY(channels.lowerBound() >= QwtLogTransform::LogMin && channels.upperBound() <= QwtLogTransform::LogMax);
    // At most 60 major and medium ticks keeps the labelled decades drawable on the scale.
    QVERIFY(channels.ticks(QwtScaleDiv::MajorTick).size() + channels.ticks(QwtScaleDiv::MediumTick).size() <= 60);
    // The project is closed while the model still exists.
    model.closeProject();
}

// Keys that zoom and scroll the decay chart stop where its axes would leave
// the doubles, which Qt Charts does not survive.
void TestForm1DGraph::zoomAndScrollStayWithinTheDoubles()
{
    Form_1DGraph form;
    form.resize(1300, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QVector<double> times = gateTimes();
    showStation(form, layeredCurve(times, 30.0, 300.0), times);
    // Each key is pressed 40 times and both axes are checked after every press; Plus comes last to
    // zoom back in.
    for (Qt::Key key : {Qt::Key_Minus, Qt::Key_W, Qt::Key_S, Qt::Key_D, Qt::Key_A, Qt::Key_Plus}) {
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(form.decayView(), key);
            for (QLogValueAxis *axis : {form.timeAxis(), form.valueAxis()}) {
                QVERIFY2(AxisRange::usableLogarithmic(axis->min(), axis->max()),
                         qPrintable(QStringLiteral("%1 .. %2").arg(axis->min()).arg(axis->max())));
            }
        }
        QVERIFY(!form.grab().isNull());
    }
}

void TestForm1DGraph::lineDataPicksTheStationColumn()
{
    Form_1DGraph form;
    Line line;
    QVector<double> positions = line.positions;
    // With two stations at 20 the last match wins, so column 3 is chosen, not column 2.
    positions[3] = 20.0;   // two stations at 20: the last one counts
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, positions, 20.0);
    QCOMPARE(form.currentStationColumn(), 3);
    QVERIFY(lineCurvesValid);
    // The marker sits at the position sent, and the channel plot has one curve per gate.
    QCOMPARE(form.channelPlot()->marker()->xValue(), 20.0);
    QCOMPARE(form.channelPlot()->curves().size(), line.times.size());

    // No station at this position: the column stays.
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 25.0);
    QCOMPARE(form.currentStationColumn(), 3);
    QCOMPARE(form.channelPlot()->marker()->xValue(), 25.0);

    // An abnormal value is reported and marks the line's curves invalid.
    QVector<QVector<double> > bad = line.matrix;
    // A NaN at gate 4 of station 1 is an abnormal value. It raises one message, clears
    // lineCurvesValid, and position 0 selects column 0.
    bad[4][1] = std::nan("");
    form.on_signalLineSectionGraphChanged(bad, line.times, line.positions, 0.0);
    QVERIFY(!lineCurvesValid);
    QCOMPARE(form.currentStationColumn(), 0);
    QCOMPARE(m_texts.size(), 1);
    QVERIFY(m_texts.first().startsWith(QStringLiteral("10号数据点")));

    // A clean line afterwards sets the flag back to true.
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 0.0);
    QVERIFY(lineCurvesValid);
}

void TestForm1DGraph::sectionIsGatedByAbnormalChannels()
{
    Form_1DGraph form;
    Line line;
    Data_Mathematical_Calc calc;
    QList<DataType_ResultData> results;
    InvParam params;
    params.inversionDepth = 150.0;
    // The section is built the same way the controller would, with depth 150, so that a valid
    // section exists to pass in.
    calc.pointInversion(line.matrix, line.times, line.positions, kCurrent, results, params);
    QList<DataType_ResultData> section =
        ModelFiles::buildSectionGrid(results, 150.0, 100.0, 0.3, GRID_FIXED, 5.0);
    QVERIFY(!section.isEmpty());

    QVector<QVector<double> > bad = line.matrix;
    // An infinite value on gate 0 of station 2 makes the line abnormal. The section is then not
    // drawn, and the form keeps its default depth of 100 instead of adopting the parameters.
    bad[0][2] = std::numeric_limits<double>::infinity();
    form.on_signalLineSectionGraphChanged(bad, line.times, line.positions, 20.0);
    form.on_signalISOGraphChanged(params, section, {}, 150.0, {}, true);
    QVERIFY(!form.sectionPlot()->spectrogram());
    QCOMPARE(form.currentParams().inversionDepth, 100.0);

    // With a clean line the same section is drawn, the parameters are adopted and the marker
    // stands at the station position sent.
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 20.0);
    form.on_signalISOGraphChanged(params, section, {}, 150.0, {}, false);
    QVERIFY(form.sectionPlot()->spectrogram());
    QCOMPARE(form.currentParams().inversionDepth, 150.0);
    QCOMPARE(form.sectionPlot()->marker()->xValue(), 20.0);
    // The new parameters set the depth axis of the next station.
    showStation(form, line.column(2), line.times);
    // The adopted depth of 150 sets the depth axis of the next station to −150.
    QCOMPARE(form.depthAxis()->min(), -150.0);
}

void TestForm1DGraph::saveWithoutEditWarns_data()
{
    QTest::addColumn<int>("lineGates");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("newStationAfterEdit");

    // Both rows must end in the warning: no edit at all, or an edit dropped when another station
    // was shown.
    QTest::newRow("no edit yet") << 24 << false << false;
    QTest::newRow("edit belongs to the previous station") << 24 << true << true;
}

void TestForm1DGraph::saveWithoutEditWarns()
{
    QFETCH(int, lineGates);
    QFETCH(bool, edit);
    QFETCH(bool, newStationAfterEdit);

    Form_1DGraph form;
    Line line;
    const QVector<double> lineTimes = line.times.mid(0, lineGates);
    QVector<QVector<double> > matrix = line.matrix.mid(0, lineGates);
    form.on_signalLineSectionGraphChanged(matrix, lineTimes, line.positions, 10.0);
    showStation(form, line.column(1), line.times);
    if (edit)
        form.on_signalFittingMethodChanged(2);   // an edit without the mouse
    if (newStationAfterEdit)
        showStation(form, line.column(2), line.times);

    QSignalSpy saved(&form, &Form_1DGraph::signal_FileSavedtoDB);
    form.on_signalFileSaved();
    // No save is emitted; exactly one warning is raised, its title and text compared whole, and no
    // section is drawn.
    QCOMPARE(saved.count(), 0);
    QCOMPARE(m_titles, QStringList{QStringLiteral("保存警告")});
    QCOMPARE(m_texts, QStringList{QStringLiteral(
                          "当前数据点少于5个,不能进行反演，不进行数据保存操作")});
    QVERIFY(!form.sectionPlot()->spectrogram());
}

void TestForm1DGraph::saveTakesTheStationsOwnGates()
{
    // A neighbour with a shorter record leaves the line fewer gates than
    // the shown station has: 20 of 24, and gate 3 missing as well.
    Form_1DGraph form;
    Line line;
    QVector<double> lineTimes = line.times.mid(0, 20);
    QVector<QVector<double> > matrix = line.matrix.mid(0, 20);
    // Gate 3 is removed from both times and rows, which leaves 19 line gates against the station's
    // 24.
    lineTimes.remove(3);
    matrix.remove(3);
    form.on_signalLineSectionGraphChanged(matrix, lineTimes, line.positions, 10.0);
    showStation(form, line.column(1), line.times);
    form.on_signalFittingMethodChanged(2);
    const QVector<double> edited = form.editedCurve();
    // The edited curve keeps all of the station's 24 gates, not the line's 19.
    QCOMPARE(edited.size(), line.times.size());

    // The line's channel curves take the edit at the gates of the same time.
    const QVector<QVector<double> > m = form.lineMatrix();
    for (int g = 0; g < lineTimes.size(); ++g) {
        // Gates are matched by time, not by index: after the removal, line gate 3 holds the time
        // of station gate 4, and takes edited[4].
        QCOMPARE(m[g][1], edited[line.times.indexOf(lineTimes[g])]);
        QCOMPARE(m[g][2], matrix[g][2]);
    }

    QSignalSpy saved(&form, &Form_1DGraph::signal_FileSavedtoDB);
    form.on_signalFileSaved();
    QVERIFY(m_texts.isEmpty());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first().at(0).value<QVector<double> >(), edited);
    // The save carries the station's own 24 times.
    QCOMPARE(saved.first().at(1).value<QVector<double> >(), line.times);
}

// Stations measured at other currents than the shown one give the section
// their curves would give at one common current.
void TestForm1DGraph::lineSectionTakesEachStationsCurrent()
{
    Line line;
    const QVector<double> currents{kCurrent, 2.0 * kCurrent, 0.5 * kCurrent, kCurrent, 4.0 * kCurrent};
    Line measured = line;
    for (QVector<double> &row : measured.matrix) {
        // Station s is scaled by currents[s]/kCurrent, so station 1 is doubled, station 2 halved
        // and station 4 quadrupled, as if measured at those currents.
        for (int s = 0; s < row.size(); ++s)
            row[s] *= currents[s] / kCurrent;
    }

    Form_1DGraph common;
    common.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 0.0);
    showStation(common, line.column(0), line.times);
    const QList<DataType_ResultData> expected = common.lineSection();

    Form_1DGraph mixed;
    mixed.on_signalLineCurrentsChanged(currents);
    mixed.on_signalLineSectionGraphChanged(measured.matrix, line.times, line.positions, 0.0);
    // Station 0's current equals kCurrent, so its shown column is unchanged by the scaling.
    showStation(mixed, measured.column(0), line.times);
    const QList<DataType_ResultData> section = mixed.lineSection();

    QCOMPARE(section.size(), expected.size());
    for (int c = 0; c < section.size(); ++c) {
        QCOMPARE(section[c].depth, expected[c].depth);
        // A relative tolerance of 1e-9 allows for the rounding of scaling down and back up.
        for (int k = 0; k < section[c].value.size(); ++k)
            QVERIFY2(std::fabs(section[c].value[k] - expected[c].value[k]) <= 1e-9 * std::fabs(expected[c].value[k]),
                     qPrintable(QString("column %1 level %2").arg(c).arg(k)));
    }

    // Currents that do not match the section's columns are not used.
    Form_1DGraph stale;
    // A single current does not match five columns, so the form must ignore it and give the
    // unscaled section.
    stale.on_signalLineCurrentsChanged({kCurrent});
    stale.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 0.0);
    showStation(stale, line.column(0), line.times);
    const QList<DataType_ResultData> unchanged = stale.lineSection();
    QCOMPARE(unchanged.size(), expected.size());
    for (int c = 0; c < unchanged.size(); ++c)
        QCOMPARE(unchanged[c].value, expected[c].value);
}

// The section redrawn after an edit starts at each station's ground, as the
// controller's does, not at its shallowest result level below it.
void TestForm1DGraph::lineSectionStandsOnTheGround()
{
    Line line;
    InvParam params;
    for (int s = 0; s < line.positions.size(); ++s)
        params.topography.append(TopoData{line.positions[s], 1200.37 + 3.1 * s});
    Form_1DGraph form;
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 0.0);
    QList<DataType_ResultData> none;
    // An empty section is enough to give the form the parameters, and with them the topography.
    form.on_signalISOGraphChanged(params, none, params.topography, params.inversionDepth, {}, true);
    showStation(form, line.column(0), line.times);

    const QList<DataType_ResultData> section = form.lineSection();
    QCOMPARE(section.size(), line.positions.size());
    for (int c = 0; c < section.size(); ++c) {
        // The top is the highest level holding a value above kNoValueLimit. Starting at −1e300
        // makes a column with no values fail the comparison.
        double top = -1e300;
        for (int k = 0; k < section[c].value.size(); ++k) {
            if (section[c].value[k] > ModelFiles::kNoValueLimit)
                top = std::max(top, section[c].depth[k]);
        }
        HW_COMPARE_NEAR(top, params.topography[c].elevation, 1e-9);
    }
}

void TestForm1DGraph::saveEmitsTheEditedCurveAndRedrawsTheSection()
{
    Form_1DGraph form;
    form.resize(1300, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Line line;
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 30.0);
    showStation(form, line.column(3), line.times);
    form.on_signalEditCheckBoxStateChanged(true, true);
    // A threefold drag with both editing modes on gives an edit to save.
    QVERIFY(dragPoint(form, 12, line.column(3)[12] * 3.0));
    // A ramp chosen meanwhile is the one the redrawn section takes.
    form.on_signalColorMapChanged({{0.0f, Qt::blue}, {0.5f, Qt::green}, {1.0f, Qt::red}});

    QSignalSpy saved(&form, &Form_1DGraph::signal_FileSavedtoDB);
    form.on_signalFileSaved();
    QVERIFY(m_texts.isEmpty());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first().at(0).value<QVector<double> >(), form.editedCurve());
    QCOMPARE(saved.first().at(1).value<QVector<double> >(), line.times);
    QVERIFY(form.sectionPlot()->spectrogram());
    QCOMPARE(form.sectionPlot()->marker()->xValue(), 30.0);
    // The middle of the chosen ramp is green, so the redrawn section uses the ramp sent after the
    // edit.
    QCOMPARE(QColor(form.sectionPlot()->colorMap()->rgb(QwtInterval(0.0, 1.0), 0.5)), QColor(Qt::green));
}

void TestForm1DGraph::fitting_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("b-spline") << 0;
    QTest::newRow("gaussian") << 1;
    QTest::newRow("exponential") << 2;
    // An unknown method leaves the curve as it was but still counts as an edit.
    QTest::newRow("unknown method fits nothing") << 9;
}

void TestForm1DGraph::fitting()
{
    QFETCH(int, method);

    Form_1DGraph form;
    QSignalSpy enable(&form, &Form_1DGraph::signal_FiseSaveButtonEnalbe);
    // With no station shown a fit does nothing and emits nothing.
    form.on_signalFittingMethodChanged(method);   // no station yet: nothing
    QCOMPARE(enable.count(), 0);

    const QVector<double> times = gateTimes();
    QVector<double> values = layeredCurve(times, 30, 300);
    // Every third gate is raised by 30 %, so each fit must change the curve.
    for (int i = 0; i < values.size(); i += 3)
        values[i] *= 1.3;   // noise for the fit to remove
    showStation(form, values, times);
    form.on_signalFittingMethodChanged(method);

    // The expected curve comes from the same fit run on copies; for method 9 it stays the raw
    // values.
    QVector<double> t = times;
    QVector<double> expected = values;
    if (method == 0)
        Data_Mathematical_Calc::bsplineFit(t, expected);
    else if (method == 1)
        Data_Mathematical_Calc::gaussianFit(t, expected);
    else if (method == 2)
        Data_Mathematical_Calc::exponentialFit(t, expected);
    QCOMPARE(ys(form.stationSeries()), expected);
    QCOMPARE(form.editedCurve(), expected);
    if (method <= 2)
        QVERIFY(expected != values);
    // One enable per fit, the unknown method included.
    QCOMPARE(enable.count(), 1);
}

void TestForm1DGraph::gridAndContourSettings()
{
    Form_1DGraph form;
    form.on_signalContourMethod1D(2);
    // contourMethod is read straight from the section plot.
    QCOMPARE(form.sectionPlot()->contourMethod, 2);

    // Unusable grid settings give an empty section on saving: the plot is
    // given nothing to draw, and nothing breaks.
    Line line;
    // A fixed grid of size 0 is unusable, so the section built on saving is empty.
    form.on_signalCurrentGridSettingsChanged(GRID_FIXED, 0.0);
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 0.0);
    showStation(form, line.column(0), line.times);
    form.on_signalFittingMethodChanged(2);
    QSignalSpy saved(&form, &Form_1DGraph::signal_FileSavedtoDB);
    form.on_signalFileSaved();
    // The save still goes out once, and the empty section does not stop it.
    QCOMPARE(saved.count(), 1);
}

void TestForm1DGraph::labelsReadableAtTheDefaultSize_data()
{
    QTest::addColumn<double>("rhoLo");
    QTest::addColumn<double>("rhoHi");
    QTest::addColumn<double>("depthMin");

    // Resistivity ranges and depths chosen to give whole, large and fractional labels.
    QTest::newRow("whole ohm-metres") << 10.0 << 1000.0 << -100.0;
    QTest::newRow("wide range") << 5.0 << 12345.0 << -1500.0;
    QTest::newRow("fractions") << 0.5 << 2.5 << -37.5;
}

// Texts of one chart's axis labels as drawn in its scene.
static QStringList drawnLabels(QtCharts::QChart *chart)
{
    // Collects every visible text item under the chart in its scene, so the check reads the text
    // as drawn, elisions included.
    QStringList texts;
    for (QGraphicsItem *item : chart->scene()->items()) {
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item)) {
            if (text->isVisible() && chart->isAncestorOf(text))
                texts << text->toPlainText();
        }
    }
    return texts;
}

void TestForm1DGraph::labelsReadableAtTheDefaultSize()
{
    QFETCH(double, rhoLo);
    QFETCH(double, rhoHi);
    QFETCH(double, depthMin);
    // The form's share of the main window at its first size on a 1600 x 1000
    // desktop, beside the project dock.
    Form_1DGraph form;
    // A form of 760 x 490 keeps the charts small enough that long labels would be shortened.
    form.resize(760, 490);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QVector<double> times = gateTimes();
    showStation(form, layeredCurve(times, 50, 200), times);
    form.setAxis2Range(depthMin, rhoHi, rhoLo, false);
    QTest::qWait(50);

    QStringList report;
    bool elided = false;
    // Both the decay chart and the model chart are checked.
    for (QtCharts::QChart *chart : {static_cast<QtCharts::QChart *>(form.decayChart()), form.modelChart()}) {
        const QStringList labels = drawnLabels(chart);
        QVERIFY(labels.size() >= 4);
        for (const QString &label : labels)
            elided = elided || label.contains(QStringLiteral("...")) || label.contains(QChar(0x2026));
        report << chart->title() + ": " + labels.join(QStringLiteral(" | "));
    }
    const QString dir = qEnvironmentVariable("HW_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("hw_form1d_default_%1.png")
                                                        .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')))));
    // On failure the report lists every chart's labels, to show which one was shortened.
    QVERIFY2(!elided, qPrintable(report.join(QStringLiteral(" || "))));
}

void TestForm1DGraph::linePlotsFitTheForm_data()
{
    QTest::addColumn<QVector<QSize> >("sizes");

    // The form's share of main windows of 1066 x 666, 1400 x 900 and
    // 1600 x 1000 beside the project dock.
    const QSize small = kSmallForm, medium(1094, 707), large(1294, 807);
    QTest::newRow("small") << QVector<QSize>{small};
    QTest::newRow("medium") << QVector<QSize>{medium};
    QTest::newRow("large") << QVector<QSize>{large};
    QTest::newRow("large, small, large") << QVector<QSize>{large, small, large};
    QTest::newRow("small, large, medium") << QVector<QSize>{small, large, medium};
    QTest::newRow("tiny, large") << QVector<QSize>{QSize(300, 200), large};
    QTest::newRow("growing in steps")
        << QVector<QSize>{small, QSize(820, 510), QSize(900, 560), QSize(1000, 640), medium};
    QVector<QSize> shrinking;
    // Shrinking steps 7 px at a time from 1094 down to 760 wide: 1094, 1087, 1080 … 766, at the
    // small form's height.
    for (int width = medium.width(); width >= small.width(); width -= 7)
        shrinking << QSize(width, small.height());
    QTest::newRow("shrinking a few pixels at a time") << shrinking;
}

// Both plots of the line lie inside the form and their bottom axes run from
// the first to the last station, whatever sizes the form went through; the
// bottom labels stay apart from each other and on their plot.
void TestForm1DGraph::linePlotsFitTheForm()
{
    QFETCH(QVector<QSize>, sizes);
    // Stations every 20 from 0 to 400, so the bottom scales must run 0 to 400.
    const Line line(21, 20.0);   // stations 0 to 400
    InvParam params;
    params.inversionDepth = 150.0;
    Data_Mathematical_Calc calc;
    QList<DataType_ResultData> results;
    calc.pointInversion(line.matrix, line.times, line.positions, kCurrent, results, params);
    QList<DataType_ResultData> section =
        ModelFiles::buildSectionGrid(results, 150.0, 100.0, 0.3, GRID_FIXED, 5.0);

    Form_1DGraph form;
    form.resize(sizes.first());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The section is drawn with contour method 1, and the line's current station is at position
    // 100, station 5.
    form.on_signalContourMethod1D(1);
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 100.0);
    showStation(form, line.column(5), line.times);
    form.on_signalISOGraphChanged(params, section, params.topography, 150.0,
                                  Form_1DGraph::defaultColorRamp(), true);
    // No message may be raised while drawing the section.
    QVERIFY(m_texts.isEmpty());

    for (const QSize &size : sizes) {
        form.resize(size);
        QTest::qWait(20);
        // Nothing in the form may ask for more room than the smallest of
        // these windows gives it.
        if (size.width() >= kSmallForm.width() && size.height() >= kSmallForm.height())
            QCOMPARE(form.size(), size);
        const QRect visible = form.rect();
        for (Graph_IsoLine *plot : {form.channelPlot(), form.sectionPlot()}) {
            const QString where = QStringLiteral("%1 at %2 x %3").arg(plot->title().text())
                                      .arg(form.width()).arg(form.height());
            QWidget *canvas = plot->canvas();
            for (QWidget *part : {canvas, static_cast<QWidget *>(plot->axisWidget(QwtPlot::xBottom))}) {
                // Each part's rectangle is mapped into the form's coordinates to check that it is
                // not cut off.
                const QRect onForm(part->mapTo(&form, QPoint(0, 0)), part->size());
                QVERIFY2(visible.contains(onForm),
                         qPrintable(QStringLiteral("%1: %2 at %3,%4 %5 x %6 outside the form")
                                        .arg(where, QString::fromLatin1(part->metaObject()->className()))
                                        .arg(onForm.x()).arg(onForm.y())
                                        .arg(onForm.width()).arg(onForm.height())));
            }
            const QwtScaleDiv &div = plot->axisScaleDiv(QwtPlot::xBottom);
            QCOMPARE(div.lowerBound(), 0.0);
            QCOMPARE(div.upperBound(), 400.0);
            // The first and last station fall on the canvas, at its ends.
            const QwtScaleMap map = plot->canvasMap(QwtPlot::xBottom);
            const double first = map.transform(0.0);
            const double last = map.transform(400.0);
            // The first station must fall within 2 px of the canvas' left edge, and the last
            // within 3 px of its right edge.
            QVERIFY2(first >= 0.0 && first <= 2.0 && last <= canvas->width() && last >= canvas->width() - 3.0,
                     qPrintable(QStringLiteral("%1: stations 0 to 400 at %2 to %3 on a canvas %4 wide")
                                    .arg(where).arg(first).arg(last).arg(canvas->width())));

            const QwtScaleWidget *axis = plot->axisWidget(QwtPlot::xBottom);
            const QwtScaleDraw *draw = axis->scaleDraw();
            const QPoint origin = axis->mapTo(plot, QPoint(0, 0));
            // The gap between neighbouring labels must be at least the width of a space in the
            // axis font.
            const int space = axis->fontMetrics().horizontalAdvance(QLatin1Char(' '));
            const QList<double> ticks = draw->scaleDiv().ticks(QwtScaleDiv::MajorTick);
            // At least three labels are required only from the small form's width up.
            if (size.width() >= kSmallForm.width())
                QVERIFY2(ticks.size() >= 3, qPrintable(QStringLiteral("%1: %2 labels").arg(where).arg(ticks.size())));
            QRect previous;
            double previousTick = 0.0;
            for (double tick : ticks) {
                // Label rectangles are given in axis coordinates and are moved into plot
                // coordinates to test containment.
                const QRect label = draw->boundingLabelRect(axis->font(), tick).translated(origin);
                QVERIFY2(plot->rect().contains(label),
                         qPrintable(QStringLiteral("%1: label %2 at %3 to %4 on a plot %5 wide")
                                        .arg(where).arg(tick).arg(label.left()).arg(label.right())
                                        .arg(plot->width())));
                if (!previous.isNull()) {
                    const int gap = label.left() - (previous.left() + previous.width());
                    QVERIFY2(gap >= space,
                             qPrintable(QStringLiteral("%1: %2 px between labels %3 and %4, a space is %5")
                                            .arg(where).arg(gap).arg(previousTick).arg(tick).arg(space)));
                }
                previous = label;
                previousTick = tick;
            }
        }
    }
}

// After a close the two station charts are as a new form's: not at the
// last station's scales.
void TestForm1DGraph::clearViewForgetsTheStationsScales()
{
    // A new form gives the ranges and the title that a cleared one must show.
    Form_1DGraph fresh;
    Form_1DGraph form;
    form.resize(900, 500);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QVector<double> times = gateTimes();
    showStation(form, layeredCurve(times, 50, 200), times);
    // Ranges set by the user before the close, which clearView must also drop.
    form.setAxis2Range(-300.0, 400.0, 20.0, false);
    QVERIFY(form.modelSeries());
    form.clearView();

    // Returns min and max for either kind of axis, so all four axes can be compared the same way.
    const auto range = [](QtCharts::QAbstractAxis *axis) {
        if (auto *log = qobject_cast<QtCharts::QLogValueAxis *>(axis))
            return qMakePair(log->min(), log->max());
        auto *linear = qobject_cast<QtCharts::QValueAxis *>(axis);
        return qMakePair(linear->min(), linear->max());
    };
    QCOMPARE(range(form.timeAxis()), range(fresh.timeAxis()));
    QCOMPARE(range(form.valueAxis()), range(fresh.valueAxis()));
    QCOMPARE(range(form.resistivityAxis()), range(fresh.resistivityAxis()));
    QCOMPARE(range(form.depthAxis()), range(fresh.depthAxis()));
    QVERIFY(!form.stationSeries());
    QVERIFY(!form.modelSeries());
    QCOMPARE(form.decayChart()->title(), fresh.decayChart()->title());
}

void TestForm1DGraph::decayChartKeepsAUsableShare_data()
{
    QTest::addColumn<QSize>("size");
    // The form beside the project dock in windows at two thirds of a
    // 1066 x 666 screen and of a 1366 x 768 desktop's work area, and at the
    // first size on larger desktops.
    QTest::newRow("two thirds of 1066 x 666") << QSize(452, 242);
    // Sizes range from a cramped 452 x 242 to 1294 x 807, plus a low and wide 900 x 262.
    QTest::newRow("two thirds of 1366 x 728") << QSize(605, 262);
    QTest::newRow("1066 x 666") << kSmallForm;
    QTest::newRow("low and wide") << QSize(900, 262);
    QTest::newRow("1600 x 1000") << QSize(1294, 807);
}

// The decay chart, the one the user edits, keeps a share of the form in
// which its title and labels read whole; the model chart's labels too, and
// the line's plots stay inside the form.
void TestForm1DGraph::decayChartKeepsAUsableShare()
{
    QFETCH(QSize, size);
    Form_1DGraph form;
    form.resize(size);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const Line line(21, 20.0);
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 100.0);
    // The line's station at position 100 is shown under its own title, as the controller would
    // show it.
    form.on_signalStationChanged(QStringLiteral("100线 20点"), line.column(5), line.times, kCurrent, kReference,
                                 kConstraint);
    QTest::qWait(50);
    QCOMPARE(form.size(), size);
    const QString dir = qEnvironmentVariable("HW_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("hw_form1d_share_%1x%2.png")
                                                        .arg(size.width()).arg(size.height()))));

    const int decay = form.decayView()->width();
    const QString where = QStringLiteral("decay chart %1 px, model chart %2 px, plots %3 px of %4")
                              .arg(decay).arg(form.modelChart()->size().width())
                              .arg(form.plotMatrix()->width()).arg(form.width());
    // The decay view keeps at least a third of the form's width and a plot area of at least 80 px.
    QVERIFY2(decay >= form.width() / 3, qPrintable(where));
    QVERIFY2(form.decayChart()->plotArea().width() >= 80, qPrintable(where));
    for (QtCharts::QChart *chart : {static_cast<QtCharts::QChart *>(form.decayChart()), form.modelChart()}) {
        const QStringList labels = drawnLabels(chart);
        QVERIFY2(labels.size() >= 4, qPrintable(where + ": " + labels.join(QStringLiteral(" | "))));
        for (const QString &label : labels)
            QVERIFY2(!label.contains(QStringLiteral("...")) && !label.contains(QChar(0x2026)),
                     qPrintable(where + ": " + labels.join(QStringLiteral(" | "))));
    }
    // The decay view, the plot matrix and both line plots must lie inside the form.
    for (QWidget *part : {static_cast<QWidget *>(form.decayView()), static_cast<QWidget *>(form.plotMatrix()),
                          static_cast<QWidget *>(form.channelPlot()), static_cast<QWidget *>(form.sectionPlot())}) {
        const QRect onForm(part->mapTo(&form, QPoint(0, 0)), part->size());
        QVERIFY2(form.rect().contains(onForm), qPrintable(where));
    }
}

void TestForm1DGraph::renderScreenshot()
{
    Form_1DGraph form;
    form.resize(1400, 640);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    Line line;
    InvParam params;
    params.inversionDepth = 150.0;
    form.on_signalContourMethod1D(1);
    form.on_signalLineSectionGraphChanged(line.matrix, line.times, line.positions, 20.0);
    // Fixed decay limits, and a neighbour's curve as the reference, so the screenshot shows every
    // element.
    form.on_signalChartAxisScaleChanged(1e5, 50.0, 1e-2, 1e-9);
    showStation(form, line.column(2), line.times);
    form.on_signalShowLineChanged(line.column(1), line.times);

    Data_Mathematical_Calc calc;
    QList<DataType_ResultData> results;
    calc.pointInversion(line.matrix, line.times, line.positions, kCurrent, results, params);
    QList<DataType_ResultData> section =
        ModelFiles::buildSectionGrid(results, 150.0, 100.0, 0.3, GRID_FIXED, 5.0);
    form.on_signalISOGraphChanged(params, section, params.topography, 150.0,
                                  Form_1DGraph::defaultColorRamp(), true);
    // The depth axis comes from the parameters that arrived with the section, so the station is
    // shown once more after the section.
    showStation(form, line.column(2), line.times);   // depth axis from the section's params

    QTest::qWait(50);
    const QImage image = form.grab().toImage();
    // The image is written to a fixed file, and the save must succeed.
    QVERIFY(image.save(QStringLiteral("/tmp/hw_form1d.png")));
    QVERIFY(m_texts.isEmpty());
}

// A full application object, because the tests show, resize and grab widgets.
QTEST_MAIN(TestForm1DGraph)
#include "tst_form1dgraph.moc"
