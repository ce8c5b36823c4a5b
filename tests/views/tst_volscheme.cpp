/*
 * Tests for KX_VolScheme2, a view that turns result columns into a VTK volume scene. Each column
 * has a station (x, y), a list of levels z and one value per level. Each case builds a view, calls
 * setVolumeData, and then reads back the renderer, the transfer functions, the grid, the cube axes
 * and the widget state. initTestCase sends UserPrompt messages into m_messages so reports never
 * block, and flatDataIsReported swaps that answerer in only for one call. Cases that need pixels
 * skip when no OpenGL context exists, or fail instead when HW_REQUIRE_GL is set.
 */
#include "views/KX_VolScheme2.h"

#include "common/ImageHelpers.h"
#include "common/TestHelpers.h"
#include "model/UserPrompt.h"
#include "views/CubeAxesActor.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkAxesActor.h>
#include <vtkCellType.h>
#include <vtkColorTransferFunction.h>
#include <vtkCubeAxesActor.h>
#include <vtkDataArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkUnstructuredGrid.h>
#include <vtkVolume.h>
#include <vtkVolumeCollection.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkVolumeProperty.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QScopeGuard>

#include <cmath>
#include <limits>

#define NEAR_VECTORS(actual, expected) HW_COMPARE_VECTORS(actual, expected, 1e-12, 1e-12)

namespace {

// Builds one column as given: z and value are not checked against each other, so callers can hand
// the view mismatched lengths on purpose.
DataType_ThreeResultData column(double x, double y, const QVector<double> &z,
                                const QVector<double> &value)
{
    DataType_ThreeResultData r;
    r.x = x;
    r.y = y;
    r.z = z;
    r.value = value;
    return r;
}

// A 5 x 4 array of columns over a 100 ohm-m host with a 5 ohm-m block in
// the middle, between 20 and 40 m depth.
QList<DataType_ThreeResultData> conductiveBlock()
{
    QList<DataType_ThreeResultData> results;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            DataType_ThreeResultData r;
            r.x = 100.0 + 20.0 * i;
            r.y = 50.0 + 30.0 * j;
            for (int k = 0; k < 7; ++k) {
                const double z = -10.0 * k;
                // Inside when i is 1..3, j is 1..2 and z is -20..-40 (k = 2, 3, 4): 3 x 2 x 3 = 18
                // points hold 5.
                const bool inside = i >= 1 && i <= 3 && j >= 1 && j <= 2 && z <= -20 && z >= -40;
                r.z.append(z);
                // Host values grow with i + j, so the largest is 100 + 4 + 3 = 107 at the far
                // corner, which conductiveBlockScene expects as valueMax.
                r.value.append(inside ? 5.0 : 100.0 + i + j);
            }
            results.append(r);
        }
    }
    return results;
}

// GetNodeValue fills position, red, green, blue, midpoint and sharpness; only the first four are
// kept, so the comparisons see the stop and its colour.
QVector<double> colourNode(vtkColorTransferFunction *f, int i)
{
    double node[6];
    f->GetNodeValue(i, node);
    return {node[0], node[1], node[2], node[3]};
}

// An opacity node holds position, opacity, midpoint and sharpness; only the position and the
// opacity are compared.
QVector<double> opacityNode(vtkPiecewiseFunction *f, int i)
{
    double node[4];
    f->GetNodeValue(i, node);
    return {node[0], node[1]};
}

// Looks among all view props, so the same check works for the volume, the outline actor and the
// cube axes.
bool hasActor(vtkRenderer *renderer, vtkProp *prop)
{
    return renderer->GetViewProps()->IsItemPresent(prop) != 0;
}

} // namespace

class TestVolScheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void emptyView();
    void twoColumns();
    void conductiveBlockScene();
    void valueRange_data();
    void valueRange();
    void projectedCoordinates();
    void leavesOutBadPoints();
    void noPointsGivesEmptyScene();
    void flatDataIsReported_data();
    void flatDataIsReported();
    void windowAnswersWhileTheVolumeIsBuilt();
    void buildingCountsItsParts();
    void turnsWithAQuickerPicture();
    void widgetOwnership();
    void showsWithoutCrashing();
    void survivesBeingTakenOutAndPutBack();
    void axisLabelsStayApart_data();
    void axisLabelsStayApart();

private:
    // Texts UserPrompt would have shown; flatDataIsReported clears it before each row so that each
    // row counts only its own messages.
    QStringList m_messages;
};

void TestVolScheme::initTestCase()
{
    // Most scenes here are flat and would be reported in a modal box.
    UserPrompt::setMessageAnswerer([this](const QString &text) { m_messages << text; });
}

void TestVolScheme::cleanupTestCase()
{
    // Drops the answerer, whose lambda captures this, before the test object goes away.
    UserPrompt::setMessageAnswerer({});
}

void TestVolScheme::emptyView()
{
    // A fresh view with no data: its widget has no parent, its render window holds its renderer,
    // and it has neither grid nor volume.
    KX_VolScheme2 view;
    QVERIFY(view.m_vtkWidget);
    QCOMPARE(view.widget(), static_cast<QWidget *>(view.m_vtkWidget));
    QVERIFY(!view.widget()->parent());
    QCOMPARE(view.m_vtkWidget->renderWindow(),
             static_cast<vtkRenderWindow *>(view.renderWindow()));
    QVERIFY(view.renderWindow()->HasRenderer(view.renderer()));

    double c[3];
    view.renderer()->GetBackground(c);
    QCOMPARE(QVector<double>({c[0], c[1], c[2]}), QVector<double>({1.0, 1.0, 1.0}));
    view.renderer()->GetBackground2(c);
    QCOMPARE(QVector<double>({c[0], c[1], c[2]}), QVector<double>({0.529, 0.8078, 0.92157}));
    QVERIFY(view.renderer()->GetGradientBackground());

    // The marker shows the axes glyph, driven by the widget's interactor.
    vtkOrientationMarkerWidget *marker = view.orientationMarker();
    QVERIFY(marker->GetEnabled());
    QVERIFY(marker->GetInteractor());
    // The marker must share the render window's interactor, or it would not follow the camera.
    QCOMPARE(marker->GetInteractor(), view.renderWindow()->GetInteractor());
    QCOMPARE(marker->GetOrientationMarker(), static_cast<vtkProp *>(view.markerAssembly()));
    vtkPropCollection *parts = view.markerAssembly()->GetParts();
    QCOMPARE(parts->GetNumberOfItems(), 1);
    auto *axes = vtkAxesActor::SafeDownCast(parts->GetItemAsObject(0));
    QVERIFY(axes);
    double *length = axes->GetTotalLength();
    QCOMPARE(QVector<double>({length[0], length[1], length[2]}),
             QVector<double>({2.0, 2.0, 2.0}));
    QCOMPARE(axes->GetShaftType(), 1);

    // The outline's transform is the identity scaling.
    vtkMatrix4x4 *m = view.scalingTransform()->GetMatrix();
    // Every diagonal element is 1 and every other element is 0.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            QCOMPARE(m->GetElement(i, j), i == j ? 1.0 : 0.0);

    const double *e = view.dataExtent();
    // Each axis has a pair seeded as {-1e6, 1e6}. With data, the first slot ends as the largest
    // coordinate and the second as the smallest (conductiveBlockScene reads {180, 100, ...}).
    QCOMPARE(QVector<double>(e, e + 6), QVector<double>({-1e6, 1e6, -1e6, 1e6, -1e6, 1e6}));
    QVERIFY(!view.grid());
    QVERIFY(!view.volume());
}

void TestVolScheme::twoColumns()
{
    KX_VolScheme2 view;
    QList<DataType_ThreeResultData> results;
    results << column(0, 0, {0, -5, -10}, {1, 2, 3}) << column(10, 0, {0, -5, -10}, {4, 5, 6});
    view.setVolumeData(results, {1.0});

    // Two columns of three levels give 6 points, with values 1 to 6.
    QCOMPARE(view.pointCount(), 6);
    QCOMPARE(view.grid()->GetNumberOfPoints(), vtkIdType(6));
    QCOMPARE(view.valueMin(), 1.0);
    QCOMPARE(view.valueMax(), 6.0);

    vtkColorTransferFunction *colour = view.colorFunction();
    QCOMPARE(colour->GetSize(), 5);
    // Five stops evenly over [1, 6], a step of (6 - 1) / 4 = 1.25: 1, 2.25, 3.5, 4.75, 6. The
    // colours run from (0, 0, 1) to (1, 0, 0).
    const QVector<QVector<double>> stops{{1, 0, 0, 1},
                                         {2.25, 0, 1, 1},
                                         {3.5, 0, 1, 0},
                                         {4.75, 1, 1, 0},
                                         {6, 1, 0, 0}};
    for (int i = 0; i < 5; ++i)
        NEAR_VECTORS(colourNode(colour, i), stops[i]);
    // Scalar opacity is flat at 0.3 across the range; gradient opacity ramps from 0.3 to 0.5.
    QCOMPARE(view.scalarOpacity()->GetSize(), 2);
    NEAR_VECTORS(opacityNode(view.scalarOpacity(), 0), QVector<double>({1, 0.3}));
    NEAR_VECTORS(opacityNode(view.scalarOpacity(), 1), QVector<double>({6, 0.3}));
    NEAR_VECTORS(opacityNode(view.gradientOpacity(), 0), QVector<double>({1, 0.3}));
    NEAR_VECTORS(opacityNode(view.gradientOpacity(), 1), QVector<double>({6, 0.5}));

    vtkCubeAxesActor *axes = view.cubeAxes();
    QVERIFY(axes);
    double *r = axes->GetXAxisRange();
    QCOMPARE(QVector<double>({r[0], r[1]}), QVector<double>({0, 10}));
    r = axes->GetYAxisRange();
    // Both columns stand at y = 0, so the Y range is degenerate yet still reported as {0, 0}.
    QCOMPARE(QVector<double>({r[0], r[1]}), QVector<double>({0, 0}));
    r = axes->GetZAxisRange();
    QCOMPARE(QVector<double>({r[0], r[1]}), QVector<double>({-10, 0}));
    QCOMPARE(axes->GetCamera(), view.renderer()->GetActiveCamera());

    // The axes frame the outline, which frames the points.
    double *ob = view.outlineActor()->GetBounds();
    double *ab = axes->GetBounds();
    NEAR_VECTORS(QVector<double>(ab, ab + 6), QVector<double>(ob, ob + 6));
    // The outline's bounds equal the points' bounds, from x 0 to 10 and z -10 to 0, and the axes
    // take the same box.
    NEAR_VECTORS(QVector<double>(ob, ob + 6), QVector<double>({0, 10, 0, 0, -10, 0}));

    QVERIFY(hasActor(view.renderer(), view.volume()));
    QVERIFY(hasActor(view.renderer(), view.outlineActor()));
    QVERIFY(hasActor(view.renderer(), axes));
    QCOMPARE(view.outlineActor()->GetUserTransform(),
             static_cast<vtkLinearTransform *>(view.scalingTransform()));
    double oc[3];
    view.outlineActor()->GetProperty()->GetColor(oc);
    QCOMPARE(QVector<double>({oc[0], oc[1], oc[2]}), QVector<double>({0, 0, 0}));
    // Shading is off for component 0. The RGB function is the same object as colorFunction(), so
    // the volume uses exactly the stops checked above.
    QCOMPARE(view.volume()->GetProperty()->GetShade(0), 0);
    QCOMPARE(view.volume()->GetProperty()->GetRGBTransferFunction(0), colour);
}

void TestVolScheme::conductiveBlockScene()
{
    const QList<DataType_ThreeResultData> results = conductiveBlock();
    KX_VolScheme2 view;
    view.setVolumeData(results, {0.5, 0.25});

    // 5 x 4 stations of 7 levels each give 140 points.
    QCOMPARE(view.pointCount(), 5 * 4 * 7);
    vtkUnstructuredGrid *grid = view.grid();
    QVERIFY(grid->GetNumberOfCells() > 0);
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c)
        QCOMPARE(grid->GetCellType(c), int(VTK_TETRA));

    // Every point keeps its value: the block's conductive cells stay where
    // they were put.
    vtkDataArray *scalars = grid->GetPointData()->GetScalars();
    QVERIFY(scalars);
    QCOMPARE(scalars->GetNumberOfTuples(), grid->GetNumberOfPoints());
    // Points keep input order, column by column and level by level, so the id of level k in column
    // c is c * 7 + k.
    vtkIdType id = 0;
    for (const DataType_ThreeResultData &r : results) {
        for (int k = 0; k < r.z.size(); ++k, ++id) {
            double p[3];
            grid->GetPoint(id, p);
            QCOMPARE(QVector<double>({p[0], p[1], p[2]}), QVector<double>({r.x, r.y, r.z[k]}));
            QCOMPARE(scalars->GetTuple1(id), r.value[k]);
        }
    }
    QCOMPARE(view.valueMin(), 5.0);
    QCOMPARE(view.valueMax(), 107.0);

    const double *e = view.dataExtent();
    // x spans 100..180 (100 + 20 * 4), y spans 50..140 (50 + 30 * 3) and z spans 0..-60, each pair
    // written largest first.
    QCOMPARE(QVector<double>(e, e + 6), QVector<double>({180, 100, 140, 50, 0, -60}));
    double *r = view.cubeAxes()->GetZAxisRange();
    // The axis range is ascending, -60 to 0, even though the extent stores the largest value
    // first.
    QCOMPARE(QVector<double>({r[0], r[1]}), QVector<double>({-60, 0}));
}

void TestVolScheme::valueRange_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("vmin");
    QTest::addColumn<double>("vmax");
    QTest::addColumn<int>("colourStops");

    // Every value lies beyond the 1e6 seed, so a minimum left at a seed would fail: here the
    // minimum must be 2e7, taken from the data.
    QTest::newRow("above the seed") << QVector<double>{2e7, 3e7, 5e7, 4e7} << 2e7 << 5e7 << 5;
    QTest::newRow("below the seed") << QVector<double>{-5e7, -2e7, -3e7, -4e7} << -5e7 << -2e7
                                    << 5;
    QTest::newRow("straddling") << QVector<double>{-1e9, 1, 2, 1e9} << -1e9 << 1e9 << 5;
    // Stops on one position replace each other.
    QTest::newRow("all equal") << QVector<double>{7, 7, 7, 7} << 7.0 << 7.0 << 1;
}

void TestVolScheme::valueRange()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, vmin);
    QFETCH(double, vmax);
    QFETCH(int, colourStops);

    QList<DataType_ThreeResultData> results;
    // Splits the four values over two columns of two levels, so the extremes may come from either
    // column.
    results << column(0, 0, {0, -1}, values.mid(0, 2)) << column(1, 1, {0, -1}, values.mid(2, 2));
    KX_VolScheme2 view;
    view.setVolumeData(results, {});
    QCOMPARE(view.valueMin(), vmin);
    QCOMPARE(view.valueMax(), vmax);

    double range[2];
    // All three functions must span exactly [vmin, vmax]; with four equal values that is [7, 7].
    view.colorFunction()->GetRange(range);
    QCOMPARE(range[0], vmin);
    QCOMPARE(range[1], vmax);
    QCOMPARE(view.colorFunction()->GetSize(), colourStops);
    view.scalarOpacity()->GetRange(range);
    QCOMPARE(range[0], vmin);
    QCOMPARE(range[1], vmax);
    view.gradientOpacity()->GetRange(range);
    QCOMPARE(range[0], vmin);
    QCOMPARE(range[1], vmax);
}

void TestVolScheme::projectedCoordinates()
{
    // Northings lie above the extent's seeds; the labels must still show them.
    QList<DataType_ThreeResultData> results;
    results << column(2.5e6, 4.2e6, {1500, 1400}, {10, 20})
            << column(2.5e6 + 50, 4.2e6 + 80, {1500, 1400}, {30, 40});
    KX_VolScheme2 view;
    view.setVolumeData(results, {});
    const double *e = view.dataExtent();
    QCOMPARE(QVector<double>(e, e + 6),
             QVector<double>({2.5e6 + 50, 2.5e6, 4.2e6 + 80, 4.2e6, 1500, 1400}));
    double *r = view.cubeAxes()->GetYAxisRange();
    QCOMPARE(QVector<double>({r[0], r[1]}), QVector<double>({4.2e6, 4.2e6 + 80}));
}

void TestVolScheme::leavesOutBadPoints()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QList<DataType_ThreeResultData> results;
    results << column(0, 0, {}, {})                        // no levels
            << column(5, 0, {0, -5, -10}, {1, 2})          // fewer values than levels
            << column(10, 0, {0, -5}, {3, 4, 99})          // more values than levels
            << column(15, 5, {0, nan}, {5, 6})             // a bad level
            << column(20, 5, {0, -5}, {nan, 8})            // a bad value
            << column(nan, 5, {0, -5}, {9, 10});           // a bad position
    KX_VolScheme2 view;
    view.setVolumeData(results, {});

    // Column one adds nothing. Column two adds 2, since its third level has no value. Column three
    // adds 2, and its extra value 99 is dropped. Columns four and five add 1 each, losing the NaN
    // level and the NaN value. The NaN station adds 0.
    QCOMPARE(view.pointCount(), 2 + 2 + 1 + 1);
    // The kept values are 1, 2, 3, 4, 5 and 8, so 99, 9 and 10 never reach the range.
    QCOMPARE(view.valueMin(), 1.0);
    QCOMPARE(view.valueMax(), 8.0);
    const double *e = view.dataExtent();
    // x runs from 5 to 20 and y from 0 to 5. z reaches only -5, because the -10 level at x = 5 had
    // no value.
    QCOMPARE(QVector<double>(e, e + 6), QVector<double>({20, 5, 5, 0, 0, -5}));
}

void TestVolScheme::noPointsGivesEmptyScene()
{
    // With no points, the view adds no volume, outline or axes, and the renderer holds zero
    // volumes and zero actors.
    KX_VolScheme2 view;
    view.setVolumeData({}, {1.0});
    QCOMPARE(view.pointCount(), 0);
    QVERIFY(!view.volume());
    QVERIFY(!view.outlineActor());
    QVERIFY(!view.cubeAxes());
    QCOMPARE(view.renderer()->GetVolumes()->GetNumberOfItems(), 0);
    QCOMPARE(view.renderer()->GetActors()->GetNumberOfItems(), 0);
}

void TestVolScheme::flatDataIsReported_data()
{
    QTest::addColumn<QList<DataType_ThreeResultData>>("results");
    QTest::addColumn<bool>("spans");

    QList<DataType_ThreeResultData> oneLine;
    for (int i = 0; i < 6; ++i)
        oneLine << column(500100.0 + 20 * i, 3000150.0, {1200, 1180, 1160, 1140}, {100, 80, 20, 90});
    QList<DataType_ThreeResultData> slantedLine;
    for (int i = 0; i < 6; ++i)
        slantedLine << column(20.0 * i, 10.0 * i, {0, -10, -20}, {1, 2, 3});
    QList<DataType_ThreeResultData> oneLevel;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            oneLevel << column(10.0 * i, 10.0 * j, {-5}, {double(i + j)});

    QTest::newRow("one line of stations") << oneLine << false;
    QTest::newRow("one slanted line") << slantedLine << false;
    QTest::newRow("one level of an area") << oneLevel << false;
    QTest::newRow("one column") << QList<DataType_ThreeResultData>{column(0, 0, {0, -5, -10}, {1, 2, 3})}
                                << false;
    QTest::newRow("no points") << QList<DataType_ThreeResultData>{} << false;
    QTest::newRow("an area of columns") << conductiveBlock() << true;
}

// Points that enclose no volume give an empty frame: the user is told why.
void TestVolScheme::flatDataIsReported()
{
    QFETCH(QList<DataType_ThreeResultData>, results);
    QFETCH(bool, spans);

    m_messages.clear();
    KX_VolScheme2 view;
    // Told at once: nothing of the scene is built when the user reads it.
    bool builtWhenTold = false;
    // This call's answerer also records whether a grid or volume already existed. It captures
    // locals by reference, so it is replaced before they go out of scope.
    UserPrompt::setMessageAnswerer([&](const QString &text) {
        m_messages << text;
        builtWhenTold = view.grid() || view.volume();
    });
    view.setVolumeData(results, {1.0});
    UserPrompt::setMessageAnswerer([this](const QString &text) { m_messages << text; });
    // Copied so later prompts cannot change what is checked.
    const QStringList messages = m_messages;
    QVERIFY(!builtWhenTold);

    QCOMPARE(view.spansVolume(), spans);
    if (spans) {
        QVERIFY(messages.isEmpty());
        QVERIFY(view.grid()->GetNumberOfCells() > 0);
    } else {
        // Exactly one message, and it is the view's own flatDataMessage text.
        QCOMPARE(messages, QStringList{KX_VolScheme2::flatDataMessage()});
        QVERIFY(messages.first().contains(QStringLiteral("两条测线")));
    }
}

// The tetrahedra are made away from the GUI thread, which handles its
// events meanwhile; the call returns with the scene built.
void TestVolScheme::windowAnswersWhileTheVolumeIsBuilt()
{
    KX_VolScheme2 view;
    bool returned = false;
    bool handledWhileBuilding = false;
    // A zero timer fires only when the event loop runs. No events are processed after
    // setVolumeData, so the flag is set only if the build let events through.
    QTimer::singleShot(0, this, [&]() { handledWhileBuilding = !returned; });
    view.setVolumeData(conductiveBlock(), {1.0});
    returned = true;
    QVERIFY(handledWhileBuilding);
    QVERIFY(view.grid()->GetNumberOfCells() > 0);
    // No override cursor may be left behind once the build returns.
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The building shows a count, stage by stage: the points inserted, the
// tetrahedra whose faces are listed (twice) with the integration table, the
// grid's layers; each from nothing to its total.
void TestVolScheme::buildingCountsItsParts()
{
    KX_VolScheme2 view;
    QVector<QPair<int, int> > counts;
    // Records each (done, total) report in the order it is emitted.
    connect(&view, &KX_VolScheme2::signal_ProgressChanged, this,
            [&counts](int done, int total) { counts.append({done, total}); });
    view.setVolumeData(conductiveBlock(), {1.0});

    QVector<int> totals;
    // Consecutive reports with the same total form one stage, so the stages fall out as a list of
    // totals.
    for (const QPair<int, int> &c : qAsConst(counts)) {
        if (totals.isEmpty() || totals.last() != c.second)
            totals.append(c.second);
    }
    const int layers = view.sampledGrid()->GetDimensions()[2];
    const int cells = int(view.grid()->GetNumberOfCells());
    // For the block, the first stage counts 140 points, then 2 * cells + 1, then the sampled
    // grid's z dimension.
    QCOMPARE(totals, (QVector<int>{view.pointCount(), 2 * cells + 1, layers}));
    for (int i = 0; i < counts.size(); ++i) {
        // The first report of a stage must be 0, the later ones must never go down, and the last
        // must equal the stage's total.
        const bool first = i == 0 || counts[i].second != counts[i - 1].second;
        const bool last = i + 1 == counts.size() || counts[i + 1].second != counts[i].second;
        if (first)
            QCOMPARE(counts[i].first, 0);
        else
            QVERIFY(counts[i].first >= counts[i - 1].first);
        if (last)
            QCOMPARE(counts[i].first, counts[i].second);
    }
}

// While the view moves, a volume whose picture takes long is drawn from the
// grid: alike, the hull's outside left empty; once the view rests, the
// ray-cast picture comes back as it was. A quick picture keeps its detail.
void TestVolScheme::turnsWithAQuickerPicture()
{
    // Columns over a triangle, a conductive block in the middle: the box
    // around them is half empty.
    QList<DataType_ThreeResultData> results;
    // Row j holds stations i = 0..j, 21 columns in all, each with levels 0 to -40 in steps of 8.
    for (int j = 0; j < 6; ++j) {
        for (int i = 0; i <= j; ++i) {
            DataType_ThreeResultData r;
            r.x = 30.0 * i;
            r.y = 30.0 * j;
            for (int k = 0; k < 6; ++k) {
                r.z.append(-8.0 * k);
                // The block covers i >= 1, rows 3 and 4, and levels 0 to -24 (k <= 3).
                r.value.append(i >= 1 && j >= 3 && j <= 4 && k <= 3 ? 5.0 : 100.0);
            }
            results << r;
        }
    }
    KX_VolScheme2 view;
    view.widget()->resize(640, 480);
    view.widget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.widget()));
    // grabFramebuffer needs a live context, so the case is skipped without one unless
    // HW_REQUIRE_GL demands it.
    if (!view.m_vtkWidget->isValid()) {
        if (qEnvironmentVariableIsSet("HW_REQUIRE_GL"))
            QFAIL("no OpenGL context on this display");
        QSKIP("needs an OpenGL context (run under xvfb)");
    }
    const double bound = KX_VolScheme2::fullDetailWithin();
    // fullDetailWithin is static and this case changes it, so the guard restores it for any other
    // code that reads it.
    auto restore = qScopeGuard([bound] { KX_VolScheme2::setFullDetailWithin(bound); });
    view.setVolumeData(results, {1.0});
    QVERIFY(view.sampledGrid());
    QVERIFY(view.turningVolume());
    vtkRenderWindow *window = view.renderWindow();
    // A tiny desired rate marks a still view, so the ray-cast picture is drawn and timed.
    window->SetDesiredUpdateRate(0.0001);
    window->Render();
    QVERIFY(!view.showsTurningPicture());
    QVERIFY(view.fullPictureMs() >= 0.0);
    const QImage rest = view.m_vtkWidget->grabFramebuffer();

    // A quick picture keeps its detail while the view moves.
    KX_VolScheme2::setFullDetailWithin(1e9);
    // 15 frames a second marks a moving view; with the bound at 1e9 the full picture still counts
    // as quick enough.
    window->SetDesiredUpdateRate(15.0);
    window->Render();
    QVERIFY(!view.showsTurningPicture());

    // A slow one gives way to the grid's.
    KX_VolScheme2::setFullDetailWithin(0.0);
    window->Render();
    QVERIFY(view.showsTurningPicture());
    QVERIFY(view.turningVolume()->GetVisibility());
    QVERIFY(!view.volume()->GetVisibility());
    const QImage turning = view.m_vtkWidget->grabFramebuffer();
    // Alike: the block's blue and the host's red cover about as much; the
    // box beyond the triangle's long side stays empty.
    auto count = [](const QImage &image, bool blue) {
        // Samples every second pixel in each direction and counts strong blue, or strong red with
        // little green and blue.
        int n = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c(image.pixel(x, y));
                if (blue ? (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                         : (c.red() > 200 && c.green() < 120 && c.blue() < 60))
                    ++n;
            }
        return n;
    };
    for (bool blue : {false, true}) {
        const int atRest = count(rest, blue);
        // At rest each colour needs more than 100 sampled pixels, and the turning picture must
        // stay within 20% of that count.
        QVERIFY2(atRest > 100, qPrintable(QString::number(atRest)));
        QVERIFY2(std::abs(count(turning, blue) - atRest) <= 0.2 * atRest,
                 qPrintable(QStringLiteral("%1 against %2").arg(count(turning, blue)).arg(atRest)));
    }
    vtkRenderer *renderer = view.renderer();
    // Stations satisfy x = 30i <= y = 30j, so the hull lies where x <= y. The point (140, 20) sits
    // in the bounding box but outside the hull.
    renderer->SetWorldPoint(140.0, 20.0, 0.0, 1.0);
    renderer->WorldToDisplay();
    const double *d = renderer->GetDisplayPoint();
    // Display y counts up from the bottom and image rows down from the top, hence the flip.
    const QPoint outside{int(d[0]), rest.height() - 1 - int(d[1])};
    QVERIFY(rest.rect().contains(outside));
    QCOMPARE(QColor(turning.pixel(outside)).red() < 200 || QColor(turning.pixel(outside)).blue() > 150, true);
    // Outside the hull the turning picture must show what the resting one shows there.
    QCOMPARE(turning.pixel(outside), rest.pixel(outside));

    // The end of a move waits for the view to rest, then the ray-cast
    // picture is drawn again, as it was.
    window->SetDesiredUpdateRate(0.0001);
    window->Render();
    QVERIFY(view.showsTurningPicture());
    QTRY_VERIFY_WITH_TIMEOUT(!view.showsTurningPicture(), 5000);
    QVERIFY(view.volume()->GetVisibility());
    QVERIFY(!view.turningVolume()->GetVisibility());
    // The restored picture must match the resting image pixel for pixel.
    QCOMPARE(view.m_vtkWidget->grabFramebuffer(), rest);
}

void TestVolScheme::widgetOwnership()
{
    // A tab that adopted the widget deletes it; the view outlives it.
    auto *view = new KX_VolScheme2;
    {
        // The tab adopts the widget and deletes it when it goes out of scope; widget() must then
        // return null, not a dangling pointer.
        QTabWidget tabs;
        tabs.addTab(view->widget(), QStringLiteral("三维展示"));
        view->setVolumeData(conductiveBlock(), {1.0});
    }
    QVERIFY(!view->widget());
    delete view;

    // A widget nobody adopted goes with the view.
    auto *lonely = new KX_VolScheme2;
    // The QPointer turns null once the unadopted widget is deleted with its view.
    QPointer<QWidget> w = lonely->widget();
    delete lonely;
    QVERIFY(!w);
}

void TestVolScheme::showsWithoutCrashing()
{
    // Offscreen there is usually no GL context: showing and filling the
    // view must then draw nothing rather than fail.
    KX_VolScheme2 view;
    view.widget()->resize(400, 300);
    view.widget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.widget()));
    view.setVolumeData(conductiveBlock(), {1.0});
    QCoreApplication::processEvents();
    // Offscreen platforms often give no context, and then only the absence of a crash is checked.
    if (view.m_vtkWidget->isValid()) {
        const QImage image = view.m_vtkWidget->grabFramebuffer();
        QVERIFY(!image.isNull());
    }
    view.widget()->hide();
}

void TestVolScheme::survivesBeingTakenOutAndPutBack()
{
    // The main window switches its central widget with take/set, which
    // re-parents the form holding the view: its GL context goes and a new
    // one comes. The volume must render in the new context.
    QMainWindow window;
    auto *form = new QTabWidget;
    auto *view = new KX_VolScheme2;
    form->addTab(view->widget(), QStringLiteral("三维展示"));
    // Parenting the view to the form makes the main window's ownership of the form cover the view
    // too.
    view->setParent(form);
    window.setCentralWidget(form);
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (!view->m_vtkWidget->isValid()) {
        if (qEnvironmentVariableIsSet("HW_REQUIRE_GL"))
            QFAIL("no OpenGL context on this display");
        QSKIP("needs an OpenGL context (run under xvfb)");
    }
    view->setVolumeData(conductiveBlock(), {1.0});
    QVERIFY(hwtest::countRedPixels(view->m_vtkWidget->grabFramebuffer(), 90) > 50);

    // takeCentralWidget hands ownership back to the caller, so the label is deleted by hand. The
    // form is deleted by the window it was last set into.
    auto *other = new QLabel(QStringLiteral("一维"));
    // Two rounds, so the volume has to survive more than one loss of its context.
    for (int round = 0; round < 2; ++round) {
        window.takeCentralWidget();
        window.setCentralWidget(other);
        QCoreApplication::processEvents();
        window.takeCentralWidget();
        window.setCentralWidget(form);
        QCoreApplication::processEvents();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The widget must have a valid context again before it is repainted and grabbed.
        QVERIFY(view->m_vtkWidget->isValid());
        view->m_vtkWidget->update();
        QCoreApplication::processEvents();
        QVERIFY2(hwtest::countRedPixels(view->m_vtkWidget->grabFramebuffer(), 90) > 50,
                 "the volume is missing after the view came back");
    }
    delete other;
}

void TestVolScheme::axisLabelsStayApart_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("stations");
    QTest::addColumn<int>("crowded");       // the axis whose ticks are too close for a label each
    QTest::addColumn<QStringList>("ends");  // what that axis shows instead
    QTest::addColumn<int>("roomy");         // an axis with room for a label at every tick
    // Three lines 100 m apart beside 1.2 km of stations: the toolkit wrote
    // the northings on top of each other ("3.0000" over "3.0001").
    QTest::newRow("close lines, long line") << 3 << 60 << 1 << QStringList{"3000000", "3000200"} << 0;
    // Four stations of two lines: every easting read "500.".
    QTest::newRow("short lines") << 2 << 4 << 0 << QStringList{"500000", "500060"} << 1;
    // 26 stations x 20 m and 6 lines x 100 m both span 500 m, so no axis is crowded (-1).
    QTest::newRow("a square") << 6 << 26 << -1 << QStringList() << 0;
}

void TestVolScheme::axisLabelsStayApart()
{
    QFETCH(int, lines);
    QFETCH(int, stations);
    QFETCH(int, crowded);
    QFETCH(QStringList, ends);
    QFETCH(int, roomy);
    QList<DataType_ThreeResultData> results;
    for (int j = 0; j < lines; ++j) {
        for (int i = 0; i < stations; ++i)
            results << column(500000.0 + 20.0 * i, 3000000.0 + 100.0 * j, {1200, 1150, 1100}, {10.0 + i, 20.0 + j, 30});
    }
    KX_VolScheme2 view;
    view.widget()->resize(900, 500);
    view.widget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.widget()));
    if (!view.m_vtkWidget->isValid()) {
        if (qEnvironmentVariableIsSet("HW_REQUIRE_GL"))
            QFAIL("no OpenGL context on this display");
        QSKIP("needs an OpenGL context (run under xvfb)");
    }
    view.setVolumeData(results, {1.0});
    // The project's CubeAxesActor exposes the labels it laid out (tickLabels) and how many it
    // built (labelsBuilt).
    auto *axes = CubeAxesActor::SafeDownCast(view.cubeAxes());
    QVERIFY(axes);
    const QString dir = qEnvironmentVariable("HW_SCREENSHOT_DIR");
    // Seen from above, then turned as a user would.
    for (int turn = 0; turn < 2; ++turn) {
        if (turn == 1) {
            // The second pass tilts and turns the camera, then resets it so the whole box stays in
            // view.
            view.renderer()->GetActiveCamera()->Elevation(-60.0);
            view.renderer()->GetActiveCamera()->Azimuth(30.0);
            view.renderer()->ResetCamera();
            view.renderWindow()->Render();
            view.renderWindow()->Render();
        }
        // Drawn again and again as the view stands, every axis keeps the
        // labels it has (they used to alternate between every tick and the
        // ends, picture by picture, and lay on top of each other in every
        // other one).
        const QStringList laidOut[3] = {axes->tickLabels(0), axes->tickLabels(1), axes->tickLabels(2)};
        for (int again = 0; again < 3; ++again) {
            view.renderWindow()->Render();
            for (int axis = 0; axis < 3; ++axis) {
                const QString what = QString("turn %1, axis %2, picture %3: %4 after %5")
                                         .arg(turn).arg(axis).arg(again)
                                         .arg(axes->tickLabels(axis).join('|'), laidOut[axis].join('|'));
                QVERIFY2(axes->tickLabels(axis) == laidOut[axis], qPrintable(what));
                // When an axis shows labels, the number built must equal the number shown.
                if (!laidOut[axis].isEmpty())
                    QVERIFY2(axes->labelsBuilt(axis) == laidOut[axis].size(), qPrintable(what));
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            QStringList labels = axes->tickLabels(axis);
            const QString what = QString("turn %1, axis %2: %3").arg(turn).arg(axis).arg(labels.join('|'));
            // Each label tells its tick from the others, in order.
            for (int k = 1; k < labels.size(); ++k)
                QVERIFY2(labels[k].toDouble() > labels[k - 1].toDouble(), qPrintable(what));
            // Crowded and roomy expectations hold only for the first, top-down view.
            if (turn == 0 && axis == crowded)
                QCOMPARE(labels, ends);
            if (turn == 0 && axis == roomy)
                QVERIFY2(labels.size() >= 3, qPrintable(what));
        }
        // Screenshots are written only when HW_SCREENSHOT_DIR is set, named after the data tag
        // (spaces replaced) and the turn.
        if (!dir.isEmpty()) {
            QVERIFY(view.m_vtkWidget->grabFramebuffer().save(QDir(dir).filePath(
                QStringLiteral("hw_volume_labels_%1_%2.png")
                    .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'))
                    .arg(turn))));
        }
    }
}

// QTEST_MAIN creates the application object that widget tests need.
QTEST_MAIN(TestVolScheme)
#include "tst_volscheme.moc"
