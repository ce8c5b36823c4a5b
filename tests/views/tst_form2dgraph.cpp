/*
 * Qt Test cases for Form_2DGraph, the line view whose first tab holds a channel plot above a
 * section plot and whose second tab holds a contour map. Helpers in the anonymous namespace build
 * synthetic station results, channel decays, station positions and colour ramps, and inspect
 * rendered images pixel by pixel. ModalAnswerer watches the top-level widgets and hooks
 * UserPrompt, so slots that open a modal progress dialog or message box can return inside a test.
 * initTestCase moves the working directory into a temporary directory, because gridding writes its
 * files there, and init resets the global lineCurvesValid flag and deletes out.grd so each test
 * starts clean. The later tests build a project on disk, open it in a DataModel, wire the form the
 * way the main window does through viewwiring, and show a line with showTreeNode.
 */
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QAction>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QtTest>

#include <qwt_plot_curve.h>
#include <qwt_plot_spectrogram.h>
#include <qwt_color_map.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text_label.h>
#include <qwt_symbol.h>

#include <cmath>
#include <limits>
#include <memory>

#include "gridding/Dialog_InvProgressBar.h"
#include "model/DataModel.h"
#include "model/DataModelFixture.h"
#include "model/ModelFiles.h"
#include <QLabel>

#include "model/SharedTypes.h"
#include "model/UserPrompt.h"
#include "store/LibHORM.h"
#include "tools/projectgen/ProjectGenerator.h"
#include "views/Form_1DGraph.h"
#include "views/Form_2DGraph.h"
#include "views/DepthOfInvestigationItem.h"
#include "views/Graph_IsoLine.h"
#include "views/KXSpectrogramMap.h"
#include "views/KX_VolScheme2.h"
#include "views/LineCurvesValid.h"
#include "views/ModelerWidget.h"
#include "views/PlotMatrix.h"
#include "views/QLinearColorMap.h"

#include "ViewWiring.h"

namespace {

// Answers whatever modal window turns up while a slot runs: presses the
// gridding dialog's start button and closes message boxes, noting their texts.
class ModalAnswerer : public QObject
{
public:
    // The answerer has to exist before any slot that may prompt is called, because its timer and
    // hooks only act while it is alive. The destructor puts default-constructed answerers back, so
    // a later test gets no stale callback that refers to a destroyed object.
    ModalAnswerer()
    {
        // The timer keeps firing inside the nested event loop of a dialog's exec(). This is how a
        // dialog gets answered while the slot that opened it has not yet returned.
        connect(&m_timer, &QTimer::timeout, this, [this]() { poll(); });
        // Every 20 ms is often enough that a dialog is answered almost as soon as it appears.
        // Because poll skips hidden widgets, a tick never acts on a dialog that has already
        // closed.
        m_timer.start(20);
        // Messages sent through UserPrompt never become QMessageBox widgets, so their texts are
        // collected here too. Tests count or search texts the same way, whichever of the two paths
        // a message takes.
        UserPrompt::setMessageAnswerer([this](const QString& text) { texts << text; });
        UserPrompt::setTitledMessageAnswerer(
            [this](const QString&, const QString& text) { texts << text; });
    }
    ~ModalAnswerer() override
    {
        UserPrompt::setMessageAnswerer(UserPrompt::MessageAnswerer());
        UserPrompt::setTitledMessageAnswerer(UserPrompt::TitledMessageAnswerer());
    }

    // Every message text seen so far, in the order it arrived, from real boxes and from both
    // UserPrompt hooks. Tests clear it before the step they want to count.
    QStringList texts;
    // How many times the progress dialog's start button was clicked, which equals the number of
    // gridding runs the form started. Tests compare this before and after a step to show that no
    // run started.
    int starts = 0;

private:
    // Only visible top-level windows are handled. A box is accepted with Ok, which ends its exec
    // loop. A progress dialog gets its start button clicked only when the button is enabled and
    // the dialog is not yet running, so later ticks during a run never click it a second time.
    void poll()
    {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget* w : widgets) {
            if (!w->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            } else if (auto* dialog = qobject_cast<Dialog_InvProgressBar*>(w)) {
                // The button is looked up by object name. If the dialog has no child with that
                // name, the dialog is left alone and the test's count of starts shows it.
                auto* start = dialog->findChild<QPushButton*>("pushButton_Start");
                if (start && start->isEnabled() && !dialog->isRunning()) {
                    ++starts;
                    start->click();
                }
            }
        }
    }

    QTimer m_timer;
};

// Ground elevation along the line: a 5 m sine around 10.3 with a period of 80π m. For example,
// surfaceAt(0) = 10.3 and surfaceAt(50) = 10.3 + 5·sin(1.25) ≈ 15.04.
double surfaceAt(double x) { return 10.3 + 5.0 * std::sin(x / 40.0); }

// Per-station results as the point inversion gives them: elevations from
// the surface down, with a conductive body in the middle of the line.
QList<DataType_ResultData> stationResults(int stations, double spacing)
{
    // Each station gets 16 samples, k = 0..15, 10 m apart, from its ground down to 150 m below it.
    // The value is 200 minus a Gaussian body centred at x = 100 and elevation −60, with widths of
    // 40 m and 30 m. At x = 100 and z = −60 the body term is 1, so the value is 20; far from the
    // body it tends to 200.
    QList<DataType_ResultData> out;
    for (int i = 0; i < stations; ++i) {
        DataType_ResultData r;
        r.x = i * spacing;
        const double top = surfaceAt(r.x);
        for (int k = 0; k <= 15; ++k) {
            const double z = top - 10.0 * k;
            r.depth << z;
            const double body = std::exp(-std::pow((r.x - 100.0) / 40.0, 2) - std::pow((z + 60.0) / 30.0, 2));
            r.value << 200.0 - 180.0 * body;
        }
        out << r;
    }
    return out;
}

// One topography point per result column, using the same surfaceAt curve. The map and the mesh
// therefore see the ground that the samples were hung from.
QVector<TopoData> topographyOf(const QList<DataType_ResultData>& results)
{
    QVector<TopoData> topo;
    for (const DataType_ResultData& r : results) {
        TopoData t;
        t.position = r.x;
        t.elevation = surfaceAt(r.x);
        topo << t;
    }
    return topo;
}

QList<DataType_ResultData> section(int stations = 21, double spacing = 10.0)
{
    // The default of 21 stations 10 m apart covers x = 0..200, which are the axis bounds that
    // sectionIsGriddedAndDrawn expects. The other arguments go to ModelFiles::buildSectionGrid
    // unchanged.
    return ModelFiles::buildSectionGrid(stationResults(stations, spacing), 100.0, 100.0, 0.3,
                                        GRID_FIXED, 5.0);
}

QVector<QVector<double> > channels(int stations, int gates = 8)
{
    // The result is indexed [gate][station]. Gate g falls off as 1e-3·e^(−0.6g), with a ripple of
    // ±10 % along the line; gate 0 at station 0 is exactly 1e-3. Every value is finite and
    // positive, so the form treats the line as clean.
    QVector<QVector<double> > c(gates);
    for (int g = 0; g < gates; ++g)
        for (int s = 0; s < stations; ++s)
            c[g] << 1e-3 * std::exp(-0.6 * g) * (1.0 + 0.1 * std::sin(s / 3.0));
    return c;
}

QVector<double> positions(int stations, double spacing = 10.0)
{
    // Station positions 0, 10, 20, …, matching the x values of stationResults and flatParams for
    // the same count.
    QVector<double> x;
    for (int i = 0; i < stations; ++i)
        x << i * spacing;
    return x;
}

QMap<float, QColor> ramp()
{
    // Five stops from blue to red. QMap orders them by key, so last() is the red at 1.0 and
    // first() is the blue at 0.0. The pixel-count checks rely on this.
    return {{0.0f, QColor(0, 0, 255)},   {0.25f, QColor(0, 255, 255)}, {0.5f, QColor(0, 255, 0)},
            {0.75f, QColor(255, 255, 0)}, {1.0f, QColor(255, 0, 0)}};
}

// Pixels of exactly this colour.
int colourCount(const QImage& image, const QColor& colour)
{
    // QColor::rgb() is always opaque, so only fully opaque pixels of exactly this colour are
    // counted.
    const QRgb rgb = colour.rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == rgb ? 1 : 0;
    return n;
}

// The smallest rectangle that holds every pixel that is not white.
QRect drawnArea(const QImage& image)
{
    // Each non-white pixel is added as a 1×1 rectangle. An image that is all white gives a null
    // QRect.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                area |= QRect(x, y, 1, 1);
    return area;
}

// Mesh curves sorted by kind.
struct MeshParts {
    QList<QwtPlotCurve*> vertical;
    QList<QwtPlotCurve*> horizontal;
    QList<QwtPlotCurve*> marks;
};

MeshParts meshParts(const Form_2DGraph& form)
{
    MeshParts parts;
    // Curves with NoCurve style are the marks. A two-point curve whose x values differ is a layer
    // line. A two-point curve with equal x values and different y values is a station line. A
    // curve matching none of these, such as one whose two points coincide, is left out of every
    // list.
    for (QwtPlotCurve* c : form.meshCurves()) {
        if (c->style() == QwtPlotCurve::NoCurve)
            parts.marks << c;
        else if (c->dataSize() == 2 && c->sample(0).x() != c->sample(1).x())
            parts.horizontal << c;
        else if (c->dataSize() == 2 && c->sample(0).y() != c->sample(1).y())
            parts.vertical << c;
    }
    return parts;
}

InvParam flatParams(int stations, double elevation, double depth)
{
    // All stations are 10 m apart at one elevation, so the layer lines run from x = 0 to x =
    // 10·(stations − 1), and the bottom lies at elevation − depth.
    InvParam p;
    p.inversionDepth = depth;
    for (int i = 0; i < stations; ++i) {
        TopoData t;
        t.position = i * 10.0;
        t.elevation = elevation;
        p.topography << t;
    }
    return p;
}

} // namespace

// Its slots run in the declared order against one shared temporary working directory.
class TestForm2DGraph : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pagesAndPlots();
    void sectionIsGriddedAndDrawn();
    void progressPanelStandsOverTheMapPage();
    void abnormalChannelsFreezeSections();
    void sectionClearedEmptiesTheViews();
    void mapFillsItsPageAfterClose_data();
    void mapFillsItsPageAfterClose();
    void sectionTitleKeepsClearOfTheChannelAxis_data();
    void sectionTitleKeepsClearOfTheChannelAxis();
    void pointDataFillsMissingTopography();
    void meshLayerLines_data();
    void meshLayerLines();
    void meshStationsAndMarks_data();
    void meshStationsAndMarks();
    void meshClearedOnlyByMethodOne();
    void colourAndMethodReachBothRenderers();
    void modelImportsAddTabs();
    void savePictureWritesImage();
    void sectionPictureForPrint();
    void sectionPictureInCurrentColours();
    void controllerDrivesForm();
    void depthOfInvestigationOnEveryPicture_data();
    void depthOfInvestigationOnEveryPicture();
    void lineWithAFarStationShowsAtOnce_data();
    void uniformHalfSpaceIsOneColourInEverySection();
    void sectionsShowTheirWholeExtent_data();
    void sectionsShowTheirWholeExtent();
    void lineWithAFarStationShowsAtOnce();
    void renderScreenshot();

private:
    // It lives for the whole run and holds out.grd, contour.png, the generated projects and the
    // saved pictures.
    QTemporaryDir m_dir;
    // It gives each data row a distinct project file name, so rows never reopen a file an earlier
    // row wrote.
    int m_fixtures = 0;
};

void TestForm2DGraph::initTestCase()
{
    registerSharedTypes();
    QVERIFY(m_dir.isValid());
    // The gridding writes out.grd and the map contour.png in the working directory.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestForm2DGraph::init()
{
    // Abnormal channels set this global flag to false and freeze the sections. Resetting it here
    // stops one test's bad line from freezing the next test.
    lineCurvesValid = true;
    // controllerDrivesForm checks that out.grd exists, and this removal makes that check prove the
    // file came from its own gridding run.
    QFile::remove("out.grd");
}

void TestForm2DGraph::pagesAndPlots()
{
    Form_2DGraph form;
    // The map tab, index 1, is current from the start. Later tests depend on the slots switching
    // between the two fixed tabs.
    QTabWidget* tabs = form.tabWidget();
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QString("剖面图与反演图"));
    QCOMPARE(tabs->tabText(1), QString("二维反演图"));
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(tabs->tabsClosable());
    // Row 0 of the plot matrix holds the channel plot and row 1 the section plot, both on the
    // first tab.
    QCOMPARE(form.plotMatrix()->plotAt(0, 0), form.channelPlot());
    QCOMPARE(form.plotMatrix()->plotAt(1, 0), form.sectionPlot());
    QVERIFY(form.sectionMap()->parentWidget() == tabs->widget(1));
    // The form is built without calling fitToWindow, so this line shows that the call is accepted
    // when no map data has been loaded yet.
    QVERIFY(!form.sectionMap()->isDataReady());
    // Fit to window has no contour-map widget to act on.
    form.fitToWindow();
}

void TestForm2DGraph::sectionIsGriddedAndDrawn()
{
    Form_2DGraph form;
    form.resize(872, 667);
    // The answerer is created before the gridding slot, because that slot blocks on a modal
    // progress dialog that only the answerer starts.
    ModalAnswerer answerer;
    form.on_signal2DLineSectionGraphChanged(channels(21), {}, positions(21));
    QVERIFY(lineCurvesValid);
    // Eight gates give eight channel curves, one per gate.
    QCOMPARE(form.channelPlot()->curves().size(), 8);

    QList<DataType_ResultData> grid = section();
    // Method 1 is chosen before the section arrives, and it is also passed again as the slot's
    // method argument.
    form.on_signalContourMethod2D(1);
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 1, true);

    // The slot returns only after the dialog ran the gridding and closed.
    QCOMPARE(answerer.starts, 1);
    QVERIFY(answerer.texts.contains("反演完成"));
    Dialog_InvProgressBar* dialog = form.progressDialog();
    QVERIFY(dialog);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!dialog->isRunning());
    QVERIFY(!dialog->resultPoints().isEmpty());
    QFile grd("out.grd");
    QVERIFY(grd.open(QIODevice::ReadOnly));
    // The grid file's first line is the format header that the check expects.
    QCOMPARE(grd.readLine().trimmed(), QByteArray("DSAA"));

    QwtPlotSpectrogram* spectrogram = form.sectionPlot()->spectrogram();
    QVERIFY(spectrogram);
    QCOMPARE(spectrogram->plot(), static_cast<QwtPlot*>(form.sectionPlot()));
    const QwtScaleDiv bottom = form.sectionPlot()->axisScaleDiv(QwtPlot::xBottom);
    // 21 stations 10 m apart span exactly 0..200 on the section plot's station axis.
    QCOMPARE(bottom.lowerBound(), 0.0);
    QCOMPARE(bottom.upperBound(), 200.0);

    // A second section runs a new dialog, and the first one is gone.
    QPointer<Dialog_InvProgressBar> first = dialog;
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 1, true);
    QCOMPARE(answerer.starts, 2);
    QVERIFY(first.isNull());
    QVERIFY(form.progressDialog());
    QVERIFY(form.sectionPlot()->spectrogram());
}

// The gridding panel comes up over the page its result is drawn on, which
// it makes current, whatever tab was current before.
void TestForm2DGraph::progressPanelStandsOverTheMapPage()
{
    Form_2DGraph form;
    // The window is kept inside the offscreen screen so that the dialog's placement can be
    // compared with on-screen page coordinates.
    form.resize(720, 480);   // inside the offscreen screen (800 x 600)
    form.move(20, 20);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTabWidget* tabs = form.tabWidget();
    // A third tab made current shows that the slot switches to the map page even when neither
    // fixed tab was current.
    tabs->addTab(new QLabel(QStringLiteral("三维")), QStringLiteral("三维展示"));
    tabs->setCurrentIndex(2);
    QWidget* mapPage = tabs->widget(1);

    int currentWhileShown = -1;
    QRect panel;
    QRect page;
    // The dialog answerer replaces exec. It records the current tab and both rectangles at the
    // moment the panel would show, then rejects, so no gridding runs in this test.
    UserPrompt::setDialogAnswerer([&](QDialog* dialog) {
        currentWhileShown = tabs->currentIndex();
        panel = QRect(dialog->pos(), dialog->size());
        // The page is mapped to global coordinates because the dialog's pos() is a top-level
        // position.
        page = QRect(mapPage->mapToGlobal(QPoint(0, 0)), mapPage->size());
        return int(QDialog::Rejected);
    });
    QList<DataType_ResultData> grid = section();
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 1, true);
    UserPrompt::setDialogAnswerer({});

    QCOMPARE(currentWhileShown, 1);
    QVERIFY(!panel.isEmpty());
    QVERIFY2(page.contains(panel), qPrintable(QStringLiteral("panel %1,%2 %3x%4 outside the page %5,%6 %7x%8")
                                                 .arg(panel.x()).arg(panel.y()).arg(panel.width()).arg(panel.height())
                                                 .arg(page.x()).arg(page.y()).arg(page.width()).arg(page.height())));
    // Besides lying inside the page, the panel must be horizontally centred on it to within one
    // pixel.
    QVERIFY(std::abs(panel.center().x() - page.center().x()) <= 1);
}

void TestForm2DGraph::abnormalChannelsFreezeSections()
{
    Form_2DGraph form;
    ModalAnswerer answerer;
    QList<DataType_ResultData> grid = section();
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 1, true);
    // The map is loaded through setData as well, so both renderers have content that the abnormal
    // line must clear.
    form.setData(grid, topographyOf(grid), ramp(), 100.0);
    QVERIFY(form.sectionPlot()->spectrogram());
    QVERIFY(form.sectionMap()->isDataReady());
    Dialog_InvProgressBar* dialogBefore = form.progressDialog();
    const int startsBefore = answerer.starts;

    QVector<QVector<double> > bad = channels(21);
    // The bad values sit in stations 3, 3 and 7. NaN and infinity share station 3, and denorm_min
    // alone marks station 7, so exactly two stations are abnormal, hence two boxes.
    bad[2][3] = std::numeric_limits<double>::quiet_NaN();
    bad[5][3] = std::numeric_limits<double>::infinity();
    bad[6][7] = std::numeric_limits<double>::denorm_min();
    answerer.texts.clear();
    form.on_signal2DLineSectionGraphChanged(bad, {}, positions(21));
    QVERIFY(!lineCurvesValid);
    // One box per abnormal station.
    QCOMPARE(answerer.texts.size(), 2);
    // The previous line's section does not stay under these curves.
    QVERIFY(!form.sectionPlot()->spectrogram());
    QVERIFY(!form.sectionMap()->isDataReady());

    // The first tab is made current so the check below can show that a frozen section does not
    // switch to the map page.
    form.tabWidget()->setCurrentIndex(0);
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 1, true);
    form.setData(grid, topographyOf(grid), ramp(), 100.0);
    // While frozen, the gridding slot starts no dialog and keeps the old dialog object.
    QCOMPARE(answerer.starts, startsBefore);
    QCOMPARE(form.progressDialog(), dialogBefore);
    QVERIFY(!form.sectionPlot()->spectrogram());
    QVERIFY(!form.sectionMap()->isDataReady());
    QCOMPARE(form.tabWidget()->currentIndex(), 0);

    // A clean line lifts the freeze.
    form.on_signal2DLineSectionGraphChanged(channels(21), {}, positions(21));
    QVERIFY(lineCurvesValid);
    form.setData(grid, topographyOf(grid), ramp(), 100.0);
    QVERIFY(form.sectionMap()->isDataReady());
}

// The controller found no section for the line asked for: nothing of the
// line shown before stays, neither its curves, its section, its mesh nor
// its map.
void TestForm2DGraph::sectionClearedEmptiesTheViews()
{
    Form_2DGraph form;
    form.resize(872, 667);
    ModalAnswerer answerer;
    form.on_signal2DLineSectionGraphChanged(channels(21), {}, positions(21));
    QList<DataType_ResultData> grid = section();
    InvParam params;
    params.topography = topographyOf(grid);
    form.on_signalMesh(positions(21), params);
    // Method 2 is used so the mesh stays next to the section, as meshClearedOnlyByMethodOne shows.
    // That way all four views hold something before the clear.
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 2, true);
    form.setData(grid, topographyOf(grid), ramp(), 100.0);
    QVERIFY(!form.channelPlot()->curves().isEmpty());
    QVERIFY(!form.meshCurves().isEmpty());
    QVERIFY(form.sectionPlot()->spectrogram());
    QVERIFY(form.sectionMap()->isDataReady());

    form.on_signalSectionCleared();
    QVERIFY(form.channelPlot()->curves().isEmpty());
    QVERIFY(form.meshCurves().isEmpty());
    QVERIFY(!form.sectionPlot()->spectrogram());
    QVERIFY(!form.sectionMap()->isDataReady());
    // The map image is null and not just blank, so nothing of the old line can be drawn again.
    QVERIFY(form.sectionMap()->image().isNull());
    // Grabbing the form shows that painting empty views still works.
    QVERIFY(!form.grab().isNull());

    // The next line is drawn as usual.
    form.on_signal2DLineSectionGraphChanged(channels(21), {}, positions(21));
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 1, true);
    form.setData(grid, topographyOf(grid), ramp(), 100.0);
    QVERIFY(form.sectionPlot()->spectrogram());
    QVERIFY(form.sectionMap()->isDataReady());
}

void TestForm2DGraph::mapFillsItsPageAfterClose_data()
{
    QTest::addColumn<bool>("formHidden");
    QTest::newRow("a station shown: the form is out of the window") << true;
    QTest::newRow("the channel and section page current") << false;
}

// A project closed while the map page is hidden: the map that takes the old
// one's place must still fill the page once it shows, and the section drawn
// on it must be of that size.
void TestForm2DGraph::mapFillsItsPageAfterClose()
{
    QFETCH(bool, formHidden);
    Form_2DGraph form;
    form.resize(900, 620);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget* page = form.tabWidget()->widget(1);
    // Posted layout requests are flushed so that the geometry compared next is the one the layout
    // has settled on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(form.sectionMap()->geometry(), page->layout()->contentsRect());

    // The row chooses how the map page is hidden when clearView runs: either the whole window is
    // hidden or only the other tab is current.
    if (formHidden)
        form.hide();
    else
        form.tabWidget()->setCurrentIndex(0);
    form.clearView();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QList<DataType_ResultData> grid = section();
    // setData must make the map page current and show the newly created map in it.
    form.setData(grid, topographyOf(grid), ramp(), 100.0);
    QCOMPARE(form.tabWidget()->currentWidget(), page);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();

    QVERIFY(page->width() > 800);
    QCOMPARE(form.sectionMap()->parentWidget(), page);
    QVERIFY(form.sectionMap()->isVisible());
    QCOMPARE(form.sectionMap()->geometry(), page->layout()->contentsRect());
    // The map renders its image at its own widget size, so a map created while hidden must not
    // keep a stale size.
    QCOMPARE(form.sectionMap()->image().size(), form.sectionMap()->size());

    // And at the next size the window gives it.
    form.resize(1000, 700);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    QCOMPARE(form.sectionMap()->geometry(), page->layout()->contentsRect());
}

void TestForm2DGraph::sectionTitleKeepsClearOfTheChannelAxis_data()
{
    // Each row is a window size for the line view.
    QTest::addColumn<QSize>("size");
    // The line view in windows at two thirds of a 1366 x 728 work area and
    // of a 1066 x 666 screen, and at a common first size.
    QTest::newRow("two thirds of 1366 x 728") << QSize(592, 268);
    QTest::newRow("two thirds of 1066 x 666") << QSize(452, 242);
    QTest::newRow("1600 x 1000") << QSize(872, 667);
}

// The channel plot's station labels and the section's title below them
// stand apart, and the section's depth labels do not run together.
void TestForm2DGraph::sectionTitleKeepsClearOfTheChannelAxis()
{
    QFETCH(QSize, size);
    Form_2DGraph form;
    form.resize(size);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.tabWidget()->setCurrentIndex(0);
    ModalAnswerer answerer;
    QList<DataType_ResultData> grid = section();
    // Raising every depth by 1180 gives elevations with four digits. This widens the section's
    // depth labels, which must still stay apart.
    for (DataType_ResultData& column : grid) {
        for (double& d : column.depth)
            d += 1180.0;
    }
    QVector<TopoData> topo = topographyOf(grid);
    form.on_signal2DLineSectionGraphChanged(channels(21), {}, positions(21));
    form.on_signal2DISOGraphChanged(grid, topo, 100.0, ramp(), 1, true);
    form.tabWidget()->setCurrentIndex(0);
    QTest::qWait(30);
    const QString dir = qEnvironmentVariable("HW_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("hw_form2d_page1_%1x%2.png")
                                                        .arg(size.width()).arg(size.height()))));

    Graph_IsoLine* channel = form.channelPlot();
    Graph_IsoLine* sectionPlot = form.sectionPlot();
    const QwtScaleWidget* axis = channel->axisWidget(QwtPlot::xBottom);
    const QwtScaleDraw* draw = axis->scaleDraw();
    // The lowest bottom edge of any major tick label on the channel plot's station axis, in form
    // coordinates.
    int labelsBottom = std::numeric_limits<int>::min();
    for (double tick : draw->scaleDiv().ticks(QwtScaleDiv::MajorTick)) {
        const QRect label = draw->boundingLabelRect(axis->font(), tick);
        labelsBottom = std::max(labelsBottom, axis->mapTo(&form, label.bottomLeft()).y());
    }
    // Drawn where the channel plot shows it.
    labelsBottom = std::min(labelsBottom, channel->mapTo(&form, QPoint(0, channel->height() - 1)).y());
    const QWidget* title = sectionPlot->titleLabel();
    const int titleHeight = title->fontMetrics().height();
    const QRect titleRect(title->mapTo(&form, QPoint(0, 0)), title->size());
    // The text stands in the middle of its label.
    const int textTop = titleRect.center().y() - titleHeight / 2;
    // At least 3 px must separate the channel labels from the section title. The message prints
    // the geometry that is needed to see why a size failed.
    QVERIFY2(textTop - labelsBottom >= 3,
             qPrintable(QStringLiteral("channel labels end at %1, the section title begins at %2 (plots %3 and %4 high)")
                            .arg(labelsBottom).arg(textTop).arg(channel->height()).arg(sectionPlot->height())
                        + QStringLiteral(" channel %1,%2 section %3,%4 title %5,%6 axis %7,%8 pm %9")
                              .arg(channel->mapTo(&form, QPoint(0, 0)).y()).arg(channel->height())
                              .arg(sectionPlot->mapTo(&form, QPoint(0, 0)).y()).arg(sectionPlot->height())
                              .arg(titleRect.top()).arg(titleRect.height())
                              .arg(axis->mapTo(&form, QPoint(0, 0)).y()).arg(axis->height())
                              .arg(form.plotMatrix()->height())));
}

void TestForm2DGraph::pointDataFillsMissingTopography()
{
    Form_2DGraph form;
    form.resize(872, 667);
    form.tabWidget()->setCurrentIndex(0);
    QList<DataType_ResultData> grid = section();

    // With the real topography the ground at x = 50 lies near 14.9.
    form.setData(grid, topographyOf(grid), ramp(), 100.0);
    // setData switches to the map page, even though the first tab was current.
    QCOMPARE(form.tabWidget()->currentIndex(), 1);
    QVERIFY(form.sectionMap()->isDataReady());
    QVERIFY(form.sectionMap()->valueAt(50.0, 5.0) > 1.0);
    QLinearColorMap* first = form.sectionColorMap();
    QVERIFY(first);
    // The colour map's stops are the ramp's keys in order.
    QCOMPARE(first->colorStops(), QVector<double>({0.0, 0.25, 0.5, 0.75, 1.0}));

    // Without it the ground is flat at 0: anything above is blank.
    form.setData(grid, QVector<TopoData>(), ramp(), 100.0);
    // With no topography the ground is taken as flat at 0. A point above it reads as the blank
    // value 1e-18, while a point 30 m below still holds data.
    QCOMPARE(form.sectionMap()->valueAt(50.0, 5.0), 1e-18);
    QVERIFY(form.sectionMap()->valueAt(50.0, -30.0) > 1.0);
    // Each setData builds a new colour map object instead of reusing the old one.
    QVERIFY(form.sectionColorMap() != first);
}

void TestForm2DGraph::meshLayerLines_data()
{
    // Each row gives an inversion depth and the offsets below the ground where layer lines are
    // expected.
    QTest::addColumn<double>("span");
    QTest::addColumn<QVector<double> >("offsets");
    // Offsets start at 1 m steps up to 10, then 2 m steps to 20, 3 m steps to 50 (23, 26, …, 50)
    // and 5 m steps to 100 (55, …, 100), which is 36 offsets in all. Rows with larger spans add
    // 110 and 120.
    const QVector<double> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QVector<double> hundred = ten;
    hundred << 12 << 14 << 16 << 18 << 20;
    for (int k = 23; k <= 50; k += 3)
        hundred << k;
    for (int k = 55; k <= 100; k += 5)
        hundred << k;
    QTest::newRow("span 0: none") << 0.0 << QVector<double>();
    QTest::newRow("span 10: 0..10") << 10.0 << ten;
    QTest::newRow("span 12: 0..10") << 12.0 << ten;
    // Span 12 stops at 10 while span 13 adds 12, so the line at 12 appears only when the span
    // exceeds it.
    QTest::newRow("span 13: and 12") << 13.0 << (QVector<double>(ten) << 12);
    QTest::newRow("span 5.5: 0..5") << 5.5 << QVector<double>{0, 1, 2, 3, 4, 5};
    QTest::newRow("span 100: every block") << 100.0 << hundred;
    QTest::newRow("span 110: no open block") << 110.0 << hundred;
    QTest::newRow("span 125: 110 and 120") << 125.0 << (QVector<double>(hundred) << 110 << 120);
}

void TestForm2DGraph::meshLayerLines()
{
    QFETCH(double, span);
    QFETCH(QVector<double>, offsets);
    Form_2DGraph form;
    // Flat ground at 40: top 40, bottom 40 - depth.
    form.on_signalMesh(positions(5), flatParams(5, 40.0, span));
    const MeshParts parts = meshParts(form);
    QVector<double> got;
    for (QwtPlotCurve* c : parts.horizontal) {
        // The offset is measured from the top at 40. For example, a line drawn at y = 28 gives the
        // offset 12.
        got << 40.0 - c->sample(0).y();
        QCOMPARE(c->sample(0).x(), 0.0);
        QCOMPARE(c->sample(1).x(), 40.0);
        QCOMPARE(c->pen().color(), QColor(Qt::darkGray));
    }
    QCOMPARE(got, offsets);
    const QwtScaleDiv left = form.sectionPlot()->axisScaleDiv(QwtPlot::yLeft);
    // The left axis runs from the mesh bottom to 2 m above the ground. For span 10 that is 30..42,
    // and for span 0 it is 40..42.
    QCOMPARE(left.lowerBound(), 40.0 - span);
    QCOMPARE(left.upperBound(), 42.0);
}

void TestForm2DGraph::meshStationsAndMarks_data()
{
    // The step between drawn stations is max(1, stations / 30). So 60 stations give step 2 and 30
    // lines, and 95 stations give step 3, which draws 0, 3, …, 93, or 32 lines.
    QTest::addColumn<int>("stations");
    QTest::addColumn<int>("verticals");
    QTest::newRow("29 stations: every one") << 29 << 29;
    QTest::newRow("30 stations: every one") << 30 << 30;
    QTest::newRow("60 stations: every second") << 60 << 30;
    QTest::newRow("95 stations: every third") << 95 << 32;
    QTest::newRow("1 station") << 1 << 1;
}

void TestForm2DGraph::meshStationsAndMarks()
{
    QFETCH(int, stations);
    QFETCH(int, verticals);
    Form_2DGraph form;
    form.on_signalMesh(positions(stations), flatParams(stations, 20.0, 50.0));
    const MeshParts parts = meshParts(form);
    QCOMPARE(parts.vertical.size(), verticals);
    QCOMPARE(parts.marks.size(), 1);
    // One symbol-only curve carries one mark per drawn station line.
    QCOMPARE(static_cast<int>(parts.marks[0]->dataSize()), verticals);
    const int step = std::max(1, stations / 30);
    for (int i = 0; i < verticals; ++i) {
        QCOMPARE(parts.vertical[i]->sample(0).x(), i * step * 10.0);
        // Each station line runs from the ground at 20 down to 20 − 50 = −30, and its mark sits
        // 0.1 above the ground.
        QCOMPARE(parts.vertical[i]->sample(0).y(), 20.0);
        QCOMPARE(parts.vertical[i]->sample(1).y(), -30.0);
        QCOMPARE(parts.marks[0]->sample(i).y(), 20.1);
    }
    QCOMPARE(parts.marks[0]->symbol()->style(), QwtSymbol::DTriangle);
}

void TestForm2DGraph::meshClearedOnlyByMethodOne()
{
    Form_2DGraph form;
    ModalAnswerer answerer;
    // Stations at 0, 10, 20; the middle one has no topography point of its
    // own and keeps the mark height of the one before.
    InvParam p;
    p.inversionDepth = 30.0;
    // The topography points are out of order. The point at 10.0005 is close enough to count for
    // the station at 10, so its 99.0 becomes that mark's height.
    p.topography = {{0.0, 5.0}, {20.0, 7.0}, {10.0005, 99.0}};
    form.on_signalMesh({0.0, 10.0, 20.0}, p);
    MeshParts parts = meshParts(form);
    QCOMPARE(parts.marks.size(), 1);
    QCOMPARE(parts.marks[0]->sample(0).y(), 5.1);
    QCOMPARE(parts.marks[0]->sample(1).y(), 99.1);   // within 0.001
    QCOMPARE(parts.marks[0]->sample(2).y(), 7.1);
    // Without a point near 10, the mark for station 10 takes the height of the station before it,
    // 5.0 + 0.1.
    p.topography = {{0.0, 5.0}, {20.0, 7.0}};
    form.on_signalMesh({0.0, 10.0, 20.0}, p);
    parts = meshParts(form);
    QCOMPARE(parts.marks[0]->sample(1).y(), 5.1);
    const int meshSize = form.meshCurves().size();
    // Three station lines and a curve of marks, plus layer lines, so the mesh has more than three
    // curves.
    QVERIFY(meshSize > 3);

    // Method 2: the mesh stays over the new section.
    QList<DataType_ResultData> grid = section();
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 2, true);
    // Method 2 keeps exactly the same mesh curves, all attached to the section plot.
    QCOMPARE(form.meshCurves().size(), meshSize);
    for (QwtPlotCurve* c : form.meshCurves())
        QCOMPARE(c->plot(), static_cast<QwtPlot*>(form.sectionPlot()));
    QVERIFY(form.sectionPlot()->spectrogram());

    // Method 1 removes it.
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 1, true);
    QVERIFY(form.meshCurves().isEmpty());
    // Method 1 removes the mesh from the form's list and also detaches every curve from the plot.
    QCOMPARE(form.sectionPlot()->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 0);

    // A new mesh takes the section away; an empty station list draws nothing.
    form.on_signalMesh({0.0, 10.0, 20.0}, p);
    QVERIFY(!form.sectionPlot()->spectrogram());
    // An empty station list leaves no mesh curves at all.
    form.on_signalMesh({}, p);
    QVERIFY(form.meshCurves().isEmpty());
    // No topography: flat ground at 0.
    form.on_signalMesh({0.0, 10.0}, InvParam());
    parts = meshParts(form);
    QCOMPARE(parts.vertical[0]->sample(0).y(), 0.0);
    QCOMPARE(parts.vertical[0]->sample(1).y(), -100.0);
}

void TestForm2DGraph::colourAndMethodReachBothRenderers()
{
    Form_2DGraph form;
    form.resize(872, 667);
    // Before any section both renderers take a ramp without complaint.
    form.on_signalColorMapChanged(ramp());

    // The method reaches both the section plot and the map, in either order of values.
    form.on_signalContourMethod2D(2);
    QCOMPARE(form.sectionPlot()->contourMethod, 2);
    QCOMPARE(form.sectionMap()->contourMethod, 2);
    form.on_signalContourMethod2D(1);
    QCOMPARE(form.sectionPlot()->contourMethod, 1);
    QCOMPARE(form.sectionMap()->contourMethod, 1);

    ModalAnswerer answerer;
    QList<DataType_ResultData> grid = section();
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 1, true);
    form.setData(grid, topographyOf(grid), ramp(), 100.0);
    // copy() takes a deep copy of the image, so the comparison below sees the re-rendered image
    // and not a shared one.
    const QImage before = form.sectionMap()->image().copy();
    const QwtColorMap* plotMapBefore = form.sectionPlot()->colorMap();

    const QMap<float, QColor> grey{{0.0f, Qt::black}, {1.0f, Qt::white}};
    form.on_signalColorMapChanged(grey);
    // The new colour map's stops are the keys of the two-colour ramp.
    QCOMPARE(form.sectionColorMap()->colorStops(), QVector<double>({0.0, 1.0}));
    QCOMPARE(form.sectionColorMap()->stopColors().first(), QColor(Qt::black).rgb());
    QVERIFY(form.sectionMap()->image() != before);
    QVERIFY(form.sectionPlot()->colorMap());
    // A new ramp also replaces the plot's colour map object, and the spectrogram draws with that
    // same object.
    QVERIFY(form.sectionPlot()->colorMap() != plotMapBefore);
    QCOMPARE(static_cast<const QwtColorMap*>(form.sectionPlot()->spectrogram()->colorMap()),
             static_cast<const QwtColorMap*>(form.sectionPlot()->colorMap()));
}

void TestForm2DGraph::modelImportsAddTabs()
{
    Form_2DGraph form;
    LayerModeler model;
    model.name = "m";
    model.x0 = 0;
    model.x1 = 100;
    model.z0 = -50;
    model.z1 = 0;
    model.regionCount = 1;
    ModelRegion r;
    r.colour = Qt::red;
    r.pointCount = 4;
    r.x = {0, 100, 100, 0};
    r.z = {0, 0, -50, -50};
    model.regions << r;

    // One import carries station results and the other carries none. Each import adds its own tab
    // and makes it current.
    form.on_signal2DModelerInput(model, stationResults(3, 10.0));
    form.on_signal2DModelerInput(model, {});
    QCOMPARE(form.tabWidget()->count(), 4);
    QCOMPARE(form.tabWidget()->tabText(2), QString("导入的数据模型"));
    QCOMPARE(form.tabWidget()->tabText(3), QString("导入的数据模型"));
    QCOMPARE(form.tabWidget()->currentIndex(), 3);
    QVERIFY(qobject_cast<ModelerWidget*>(form.tabWidget()->widget(3)));

    // Only the added tabs can be closed; closing one removes and frees it.
    QTabWidget* tabs = form.tabWidget();
    QTabBar* bar = tabs->tabBar();
    // The two fixed tabs carry no close button on either side.
    for (int i : {0, 1}) {
        QVERIFY(!bar->tabButton(i, QTabBar::LeftSide));
        QVERIFY(!bar->tabButton(i, QTabBar::RightSide));
    }
    // The close button can be on either side of the tab, depending on the style, so both sides are
    // tried.
    QWidget* close = bar->tabButton(2, QTabBar::RightSide);
    if (!close)
        close = bar->tabButton(2, QTabBar::LeftSide);
    QVERIFY(close);
    QPointer<QWidget> first = tabs->widget(2);
    QPointer<QWidget> second = tabs->widget(3);
    form.resize(872, 667);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(tabs->count(), 3);
    QVERIFY(tabs->widget(2) == second.data());
    // QTRY_VERIFY waits, so a deletion done later through the event loop still passes.
    QTRY_VERIFY(!first);
    // Close requests for the fixed tabs are ignored, so both stay in place with their titles.
    emit tabs->tabCloseRequested(0);
    emit tabs->tabCloseRequested(1);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QString("剖面图与反演图"));
    QCOMPARE(tabs->tabText(1), QString("二维反演图"));

    // A 3-D tab closes with its scheme.
    QPointer<KX_VolScheme2> scheme = new KX_VolScheme2(nullptr);
    QPointer<QWidget> view = scheme->widget();
    form.addViewTab(scheme);
    QCOMPARE(tabs->count(), 4);
    QVERIFY(tabs->widget(3) == view.data());
    emit tabs->tabCloseRequested(3);
    QCOMPARE(tabs->count(), 3);
    QTRY_VERIFY(!view && !scheme);
}

void TestForm2DGraph::savePictureWritesImage()
{
    Form_2DGraph form;
    form.resize(872, 667);
    ModalAnswerer answerer;
    QList<DataType_ResultData> grid = section();
    form.on_signal2DISOGraphChanged(grid, topographyOf(grid), 100.0, ramp(), 1, true);
    form.show();
    // The map page is made current to show that savePicture switches to the first tab, whose
    // section plot it saves.
    form.tabWidget()->setCurrentIndex(1);
    QTest::qWait(20);
    const QString path = m_dir.filePath("section.png");
    form.savePicture(path);
    QCOMPARE(form.tabWidget()->currentIndex(), 0);
    QImage image(path);
    QVERIFY(!image.isNull());
    // The saved image has exactly the section plot's size and leaves no style sheet on the plot.
    QCOMPARE(image.size(), form.sectionPlot()->size());
    QVERIFY(form.sectionPlot()->styleSheet().isEmpty());
    // An unwritable path is not reported.
    form.savePicture(m_dir.filePath("missing/dir/section.png"));
}

void TestForm2DGraph::sectionPictureForPrint()
{
    // The same section from a small window and a large one: one picture, of
    // the print size's proportions, with nothing cut at its edges, the
    // largest values' colour (the colour bar's top) in it, and no file.
    QList<DataType_ResultData> grid = section();
    const QVector<TopoData> topo = topographyOf(grid);
    QImage pictures[2];
    // Two window sizes must yield the same picture for print, so its size depends only on
    // printSize.
    const QSize sizes[2] = {QSize(700, 450), QSize(1066, 666)};
    for (int i = 0; i < 2; ++i) {
        Form_2DGraph form;
        form.resize(sizes[i]);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.setData(grid, topo, ramp(), 100.0);
        QCoreApplication::processEvents();
        // method 1; an empty grid gives a null image instead of a blank picture.
        pictures[i] = form.sectionPicture(grid, topo, 100.0, 1);
        QVERIFY(form.sectionPicture(QList<DataType_ResultData>(), topo, 100.0, 1).isNull());
    }
    QVERIFY(!pictures[0].isNull());
    QCOMPARE(pictures[0], pictures[1]);
    const QImage& picture = pictures[0];
    QVERIFY2(picture.width() > Form_2DGraph::printSize().width() / 2,
             qPrintable(QString("%1 x %2").arg(picture.width()).arg(picture.height())));
    // Up to 20 px beyond printSize in each direction is allowed.
    QVERIFY(picture.width() <= Form_2DGraph::printSize().width() + 20);
    QVERIFY(picture.height() <= Form_2DGraph::printSize().height() + 20);
    // A white border all round: the map, its axes and its colour bar are
    // whole.
    for (int x = 0; x < picture.width(); ++x) {
        // A one-pixel white frame on every edge shows that nothing drawn reaches the edge and is
        // cut off there.
        QCOMPARE(picture.pixel(x, 0), qRgb(255, 255, 255));
        QCOMPARE(picture.pixel(x, picture.height() - 1), qRgb(255, 255, 255));
    }
    for (int y = 0; y < picture.height(); ++y) {
        QCOMPARE(picture.pixel(0, y), qRgb(255, 255, 255));
        QCOMPARE(picture.pixel(picture.width() - 1, y), qRgb(255, 255, 255));
    }
    // ... and a narrow one: what is drawn comes close to every edge.
    const QRect drawn = drawnArea(picture);
    QVERIFY2(drawn.left() <= 20 && drawn.top() <= 20 && picture.width() - 1 - drawn.right() <= 20
                 && picture.height() - 1 - drawn.bottom() <= 20,
             qPrintable(QString("%1 x %2, drawn %3,%4 %5 x %6")
                            .arg(picture.width())
                            .arg(picture.height())
                            .arg(drawn.left())
                            .arg(drawn.top())
                            .arg(drawn.width())
                            .arg(drawn.height())));
    // The ramp's last colour, red, is the colour bar's top, so it must appear in more than 100
    // pixels.
    QVERIFY(colourCount(picture, ramp().last()) > 100);
}

void TestForm2DGraph::sectionPictureInCurrentColours()
{
    // A colour scale chosen after the section was drawn: the picture for
    // print is in its colours, and none of the ramp the section came with.
    QList<DataType_ResultData> grid = section();
    const QVector<TopoData> topo = topographyOf(grid);
    Form_2DGraph form;
    form.resize(872, 667);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.setData(grid, topo, ramp(), 100.0);
    // Neither of the chosen colours is in ramp(), so any pixel in the ramp's end colours would
    // come from the old scale.
    const QMap<float, QColor> chosen{{0.0f, QColor(20, 40, 60)}, {1.0f, QColor(200, 100, 50)}};
    form.on_signalColorMapChanged(chosen);
    QCoreApplication::processEvents();
    const QImage picture = form.sectionPicture(grid, topo, 100.0, 1);
    QVERIFY(!picture.isNull());
    QVERIFY(colourCount(picture, chosen.last()) > 100);
    // Neither end of the old ramp is left in the picture.
    QCOMPARE(colourCount(picture, ramp().last()), 0);
    QCOMPARE(colourCount(picture, ramp().first()), 0);
}

void TestForm2DGraph::controllerDrivesForm()
{
    // A generated project's line through the controller, wired the way the
    // main window wires them.
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = 12;
    o.samplesPerStation = 1;
    const QString file = m_dir.filePath("line.QELVA");
    QString error;
    // A one-line project with 12 stations is written to the temporary directory.
    QVERIFY2(ProjectGenerator(o).write(file, &error), qPrintable(error));
    LibHORM lib;
    DataModel model;
    QVERIFY(dmtest::openProject(file, lib, model));
    QVERIFY(model.isProjectOpen());

    Form_2DGraph form;
    form.resize(872, 667);
    // lineView does the main window's wiring. The mesh and modeler signals are connected
    // separately here.
    QVERIFY(viewwiring::lineView(model, form));
    QVERIFY(connect(&model, SIGNAL(signal_Mesh(QVector<double>,InvParam)), &form,
                    SLOT(on_signalMesh(QVector<double>,InvParam))));
    QVERIFY(connect(&model, SIGNAL(signal_Modelerinput(LayerModeler,QList<DataType_ResultData>)), &form,
                    SLOT(on_signal2DModelerInput(LayerModeler,QList<DataType_ResultData>))));

    ModalAnswerer answerer;
    int smoothingRuns = 0;
    // The progress dialog runs its real exec, so ModalAnswerer starts the gridding. Every other
    // dialog is counted and rejected without running.
    UserPrompt::setDialogAnswerer([&smoothingRuns](QDialog* dialog) {
        if (qobject_cast<Dialog_InvProgressBar*>(dialog))
            return dialog->exec();
        ++smoothingRuns;
        return int(QDialog::Rejected);
    });
    model.showTreeNode(0, -1, -1);
    UserPrompt::setDialogAnswerer(UserPrompt::DialogAnswerer());

    QVERIFY(lineCurvesValid);
    QVERIFY(!form.channelPlot()->curves().isEmpty());
    QCOMPARE(answerer.starts, 1);
    QVERIFY(QFile::exists("out.grd"));
    QVERIFY(form.sectionPlot()->spectrogram());
    QVERIFY(form.sectionMap()->isDataReady());
    QCOMPARE(form.tabWidget()->currentIndex(), 1);
    // The generated stations start at 0, and the map extends to the right of that.
    QCOMPARE(form.sectionMap()->xMin(), 0.0);
    QVERIFY(form.sectionMap()->xMax() > 0.0);
    form.tabWidget()->setCurrentIndex(0);
    form.grab().save("/tmp/hw_form2d_controller.png");
    form.tabWidget()->setCurrentIndex(1);
    form.grab().save("/tmp/hw_form2d_controller_map.png");

    // A layered model over the shown section: an upper and a lower layer,
    // each shaded from the section's own samples.
    const double x0 = form.sectionMap()->xMin();
    const double x1 = form.sectionMap()->xMax();
    const double z0 = form.sectionMap()->depthMin();
    const double z1 = form.sectionMap()->depthMax();
    const double zm = (z0 + z1) / 2;
    QFile modelFile(m_dir.filePath("layers.txt"));
    QVERIFY(modelFile.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&modelFile);
    out << "two layers\n"
        << "extent " << x0 << ' ' << x1 << ' ' << z0 << ' ' << z1 << "\n"
        << "regions count = 2\n";
    // Region i runs from tops[i] down to bottoms[i]: the upper one from z1 to zm, the lower one
    // from zm to z0.
    const double tops[] = {z1, zm};
    const double bottoms[] = {zm, z0};
    for (int i = 0; i < 2; ++i) {
        out << "region " << i + 1 << "\n"
            << "colour " << (i ? "0 0 255" : "255 0 0") << "\n"
            << "points n = 4\n"
            << "p 0 " << x0 << ' ' << tops[i] << "\n"
            << "p 1 " << x1 << ' ' << tops[i] << "\n"
            << "p 2 " << x1 << ' ' << bottoms[i] << "\n"
            << "p 3 " << x0 << ' ' << bottoms[i] << "\n";
    }
    out.flush();
    modelFile.close();
    // The model reads the file and signals the form, which adds a third tab and makes it current.
    model.sendModelerInput(modelFile.fileName());
    QCOMPARE(form.tabWidget()->count(), 3);
    QCOMPARE(form.tabWidget()->currentIndex(), 2);
    auto* modeler = qobject_cast<ModelerWidget*>(form.tabWidget()->widget(2));
    QVERIFY(modeler);
    QCOMPARE(modeler->regionOutlines().size(), 2);
    // Triggering the triangle action fills every region, so both outlines get a non-empty set of
    // triangles.
    modeler->triangleAction()->trigger();
    QCOMPARE(modeler->filledTriangles().size(), 2);
    QVERIFY(!modeler->filledTriangles()[0].isEmpty());
    QVERIFY(!modeler->filledTriangles()[1].isEmpty());
    model.closeProject();
}

void TestForm2DGraph::depthOfInvestigationOnEveryPicture_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("station by station") << 1;
    QTest::newRow("profile") << 2;
}

// A line whose records carry a crew's noise, over relief, through the
// controller by either method: the map, the section plot and the picture
// for print draw its depth of investigation, the same line in each.
void TestForm2DGraph::depthOfInvestigationOnEveryPicture()
{
    QFETCH(int, method);
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = 8;
    o.samplesPerStation = 1;
    // Relative noise and a noise floor give the records something the depth of investigation can
    // be judged against.
    o.relativeNoise = 0.03;
    o.noiseFloor = 5e-6;
    const QString file = m_dir.filePath(QString("noisy%1.QELVA").arg(method));
    QString error;
    QVERIFY2(ProjectGenerator(o).write(file, &error), qPrintable(error));
    LibHORM lib;
    DataModel model;
    QVERIFY(dmtest::openProject(file, lib, model));
    InvParam param;
    // The time window starts at 150 and the inversion depth is 600, which matches the depth passed
    // to sectionPicture below.
    param.timeWindowStart = 150.0;
    param.inversionDepth = 600.0;
    model.on_signal_curInvsionParamChanged(param);
    model.on_signal_TransRelaxInversionMethodChanged(method);
    Form_2DGraph form;
    form.resize(872, 667);
    QVERIFY(viewwiring::lineView(model, form));
    QVector<TopoData> drawn;
    QList<DataType_ResultData> grid;
    QVector<TopoData> ground;
    // The depth-of-investigation line the model sends and the grid and ground of the point data
    // are captured, so the print pictures can be rebuilt from the same inputs.
    connect(&model, &DataModel::signal_DepthOfInvestigationChanged, this, [&](QVector<TopoData> l) { drawn = l; });
    connect(&model, &DataModel::signal_2DPointData, this,
            [&](QList<DataType_ResultData>& g, QVector<TopoData> t, QMap<float, QColor>, double) {
                grid = g;
                ground = t;
            });
    ModalAnswerer answerer;
    UserPrompt::setDialogAnswerer([](QDialog* dialog) {
        return qobject_cast<Dialog_InvProgressBar*>(dialog) ? dialog->exec() : int(QDialog::Rejected);
    });
    model.showTreeNode(0, -1, -1);
    UserPrompt::setDialogAnswerer(UserPrompt::DialogAnswerer());
    // Eight stations give an eight-point line, and the generated relief puts the ground above
    // 1000.
    QCOMPARE(drawn.size(), 8);
    QVERIFY(ground.size() == 8 && ground.first().elevation > 1000.0);

    const KXSpectrogramMap *map = form.sectionMap();
    QCOMPARE(map->depthOfInvestigation().points().size(), 8);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(map->depthOfInvestigation().points()[i].elevation, drawn[i].elevation);
    QVERIFY(!map->depthOfInvestigationRuns().isEmpty());
    QVERIFY(!map->depthOfInvestigationLegend().isNull());
    const DepthOfInvestigationItem *item = form.sectionPlot()->depthOfInvestigationItem();
    QVERIFY(item && item->liesWithinSection());

    // For print: the same line, faded below it, where the picture without
    // it keeps its colours.
    const QImage with = form.sectionPicture(grid, ground, 600.0, method, drawn);
    const QImage without = form.sectionPicture(grid, ground, 600.0, method);
    // Trimmed alike on the left and at the top; the legend may widen it.
    QCOMPARE(with.height(), without.height());
    QVERIFY(with.width() >= without.width());
    with.save(QDir::temp().filePath(QString("hw_doi_print_%1.png").arg(method)));
    int fainter = 0;
    // Every second pixel in both directions is sampled over the common width. A pixel counts as
    // fainter when its R+G+B sum is more than 30 above the plain picture's.
    for (int y = 0; y < with.height(); y += 2) {
        for (int x = 0; x < without.width(); x += 2) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            fainter += qRed(a) + qGreen(a) + qBlue(a) > qRed(b) + qGreen(b) + qBlue(b) + 30;
        }
    }
    QVERIFY2(fainter > 1000, qPrintable(QString::number(fainter)));
    model.closeProject();
}

void TestForm2DGraph::lineWithAFarStationShowsAtOnce_data()
{
    QTest::addColumn<double>("far");
    QTest::addColumn<int>("method");
    // Both signs of each magnitude are tested with both inversion methods, which gives 18 rows.
    const double largest = std::numeric_limits<double>::max();
    const double single = double(std::numeric_limits<float>::max());
    const QList<QPair<const char*, double>> numbers{
        {"1e13", 1e13},
        {"2^63-1", double(std::numeric_limits<qint64>::max())},
        {"FLT_MAX", single},
        {"-FLT_MAX", -single},
        // Beyond what a coordinate record holds: told and left out.
        {"1e300", 1e300},
        {"1.5e308", 1.5e308},
        {"-1.5e308", -1.5e308},
        {"DBL_MAX", largest},
        {"-DBL_MAX", -largest}};
    for (const auto& n : numbers) {
        for (int method : {1, 2})
            QTest::newRow(qPrintable(QStringLiteral("%1, method %2").arg(n.first).arg(method))) << n.second << method;
    }
}

// One station numbered far from the rest, up to the largest double of
// either sign: the line view of either method draws its axes with a few
// dozen ticks, not one per tick-table step, and is done at once. A number
// beyond single precision is told, and the line shown without it.
void TestForm2DGraph::lineWithAFarStationShowsAtOnce()
{
    QFETCH(double, far);
    QFETCH(int, method);
    QVector<double> times;
    // Sixteen gate times spaced logarithmically from 80 to 80·10² = 8000.
    for (int i = 0; i < 16; ++i)
        times << 80.0 * std::pow(10.0, 2.0 * i / 15);
    QList<dmtest::StationDef> stations;
    // Five stations 20 m apart, 0..80, and a sixth numbered far from them.
    const QVector<double> names{0.0, 20.0, 40.0, 60.0, 80.0, far};
    for (int s = 0; s < names.size(); ++s) {
        QVector<double> curve;
        for (double t : times)
            curve << 1e-3 * std::pow(t / 80.0, -1.8 - 0.05 * s);
        stations << dmtest::gatedStation(names[s], times, curve, curve);
    }
    // m_fixtures gives every row its own project file.
    const QString file = m_dir.filePath(QStringLiteral("far_%1.QELVA").arg(m_fixtures++));
    QVERIFY(dmtest::writeProject(file, {dmtest::line(1, stations)}));
    LibHORM lib;
    DataModel model;
    QVERIFY(dmtest::openProject(file, lib, model));
    dmtest::startWindowAtZero(model);
    model.on_signal_TransRelaxInversionMethodChanged(method);

    Form_2DGraph form;
    form.resize(872, 667);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(viewwiring::lineView(model, form));
    QVERIFY(connect(&model, SIGNAL(signal_Mesh(QVector<double>,InvParam)), &form,
                    SLOT(on_signalMesh(QVector<double>,InvParam))));

    ModalAnswerer answerer;
    UserPrompt::setDialogAnswerer([](QDialog* dialog) {
        return qobject_cast<Dialog_InvProgressBar*>(dialog) ? dialog->exec() : int(QDialog::Rejected);
    });
    QElapsedTimer clock;
    // The time covers showing the line, the channel and section page, and the map grab.
    clock.start();
    model.showTreeNode(0, -1, -1);
    form.tabWidget()->setCurrentIndex(0);
    const QImage plots = form.grab().toImage();
    form.tabWidget()->setCurrentIndex(1);
    const QImage map = form.grab().toImage();
    const qint64 elapsed = clock.elapsed();
    UserPrompt::setDialogAnswerer(UserPrompt::DialogAnswerer());

    // The fault took minutes at 1e13 and never ended beyond; the bound is
    // loose enough for a slow machine under a sanitizer.
    QVERIFY2(elapsed < 20000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QVERIFY(!plots.isNull() && !map.isNull());
    QVERIFY(form.sectionMap()->isDataReady());
    QVERIFY(form.sectionPlot()->spectrogram());
    // Only numbers up to FLT_MAX in magnitude are kept. 1e300, ±1.5e308 and ±DBL_MAX produce one
    // range message and are dropped.
    const bool shown = std::fabs(far) <= double(std::numeric_limits<float>::max());
    QCOMPARE(answerer.texts.filter(QStringLiteral("的点号超出可用范围")).size(), shown ? 0 : 1);
    // A kept far station is the axis end. If it is dropped, the line ends at 80 for a positive
    // number and starts at 0 for a negative one. For example, −1.5e308 gives a lower bound of 0.
    const double end = shown ? far : far > 0.0 ? 80.0 : 0.0;
    // The plots' station axes reach as far as the axis rule lets them. The
    // profile inversion takes its stations in single precision, so only
    // the station-by-station section holds the far station as it is.
    QList<Graph_IsoLine*> drawn{form.channelPlot()};
    // The map's range is checked only for method 1, and the section plot's axis is added to the
    // list only then.
    if (method == 1) {
        QCOMPARE(far > 0.0 ? form.sectionMap()->xMax() : form.sectionMap()->xMin(), end);
        drawn << form.sectionPlot();
    }
    for (Graph_IsoLine* plot : drawn) {
        const QwtScaleDiv& stationAxis = plot->axisScaleDiv(QwtPlot::xBottom);
        QCOMPARE(far > 0.0 ? stationAxis.upperBound() : stationAxis.lowerBound(), end);
    }
    // True proportions: the line is far longer than deep, whatever the
    // number's size.
    if (method == 1 && shown)
        QVERIFY(form.sectionMap()->mapWidth() > 10 * form.sectionMap()->mapHeight());
    const QString dir = qEnvironmentVariable("HW_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // The data tag becomes part of a file name, with ", " replaced by "_".
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("_"));
        QVERIFY(plots.save(QDir(dir).filePath(QStringLiteral("hw_far_station_plots_%1.png").arg(tag))));
        QVERIFY(map.save(QDir(dir).filePath(QStringLiteral("hw_far_station_map_%1.png").arg(tag))));
    }
    model.closeProject();
}

namespace {

// The colours of a plot's section: every pixel of its canvas that is
// neither blank nor the marker's red, counted by colour.
QMap<QRgb, int> sectionColours(Graph_IsoLine* plot)
{
    QMap<QRgb, int> colours;
    // The canvas is inset by 2 px to skip its frame. Alpha is masked off before comparing, and
    // both white and pure red are excluded.
    const QImage canvas = plot->canvas()->grab().toImage();
    const QRect inside = canvas.rect().adjusted(2, 2, -2, -2);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb c = canvas.pixel(x, y) & 0xffffff;
            if (c != 0xffffff && c != 0xff0000)
                ++colours[c];
        }
    }
    return colours;
}

// The line view and the station view, side by side as the main window
// has them.
struct LineAndStationViews {
    Form_2DGraph line;
    Form_1DGraph station;
};

// Wires both views to the model as the main window does, shows the
// project's first line (gridded, not smoothed) and then its station at
// stationRow. False when a view cannot be shown or wired.
bool showLineAndStation(DataModel& model, LineAndStationViews& views, int stationRow)
{
    // Both views are shown so that their plots have real sizes before the line is drawn.
    views.line.resize(872, 667);
    views.line.show();
    views.station.resize(1300, 600);
    views.station.show();
    if (!QTest::qWaitForWindowExposed(&views.line) || !viewwiring::lineView(model, views.line)
        || !viewwiring::stationView(model, views.station)
        || !QObject::connect(&model, SIGNAL(signal_ContourMethod(int)), &views.station,
                             SLOT(on_signalContourMethod1D(int)))
        || !QObject::connect(&model, SIGNAL(signal_Mesh(QVector<double>,InvParam)), &views.line,
                             SLOT(on_signalMesh(QVector<double>,InvParam))))
        return false;
    // The answerer lives until both showTreeNode calls have returned. The dialog answerer is
    // removed again before returning, so later tests see the default.
    ModalAnswerer answerer;
    UserPrompt::setDialogAnswerer([](QDialog* dialog) {
        return qobject_cast<Dialog_InvProgressBar*>(dialog) ? dialog->exec() : int(QDialog::Rejected);
    });
    // The line is shown first, then its station at stationRow. The station view needs the line
    // already selected in the model.
    model.showTreeNode(0, -1, -1);
    model.showTreeNode(0, stationRow, -1);
    UserPrompt::setDialogAnswerer(UserPrompt::DialogAnswerer());
    return true;
}

} // namespace

// A uniform earth inverts to values that differ by their rounding only:
// the section plot of the line view, that of the station view and the map
// are one colour, the same colour, by one rule.
void TestForm2DGraph::uniformHalfSpaceIsOneColourInEverySection()
{
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = 12;
    o.samplesPerStation = 1;
    // Resistivity is 1000 everywhere and at every depth, so every inverted value differs only by
    // rounding.
    o.resistivity = [](double, double) { return 1000.0; };
    const QString file = m_dir.filePath("uniform.QELVA");
    QString error;
    QVERIFY2(ProjectGenerator(o).write(file, &error), qPrintable(error));
    LibHORM lib;
    DataModel model;
    QVERIFY(dmtest::openProject(file, lib, model));
    LineAndStationViews views;
    QVERIFY(showLineAndStation(model, views, 6));
    Form_2DGraph& form = views.line;
    Form_1DGraph& station = views.station;
    QVERIFY(form.sectionMap()->isDataReady());
    // The map reports its values as uniform, which is the case the single-colour rule applies to.
    QVERIFY(form.sectionMap()->uniformValues());

    // The map's one colour.
    const QImage map = form.sectionMap()->image();
    // The colour at the centre of the map rectangle is taken as the section colour, and it must
    // not be blank.
    const QRgb mapColour = map.pixel(form.sectionMap()->mapRect().center()) & 0xffffff;
    QVERIFY(mapColour != 0xffffff);

    form.tabWidget()->setCurrentIndex(0);
    QTest::qWait(20);
    const QString dir = qEnvironmentVariable("HW_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QVERIFY(form.grab().save(QDir(dir).filePath("hw_uniform_line_plots.png")));
        QVERIFY(station.grab().save(QDir(dir).filePath("hw_uniform_station_view.png")));
    }
    // Each section plot, in the line view and in the station view, must show exactly one colour,
    // and it must be the map's colour.
    for (Graph_IsoLine* plot : {form.sectionPlot(), station.sectionPlot()}) {
        QVERIFY(plot->spectrogram());
        const QMap<QRgb, int> colours = sectionColours(plot);
        QVERIFY(!colours.isEmpty());
        QCOMPARE(colours.firstKey(), mapColour);
        QVERIFY2(colours.size() == 1, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
    }
    model.closeProject();
}

void TestForm2DGraph::sectionsShowTheirWholeExtent_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("station by station") << 1;
    QTest::newRow("profile") << 2;
}

// A line over a 90 m ridge, its grounds off the whole metre: the map, the
// line view's section plot and the station view's run from the highest
// ground down to the lowest ground less the inversion depth, the extent
// the section's columns have; and the map holds a value just under every
// station's ground, where the top blanking line of the exports runs.
void TestForm2DGraph::sectionsShowTheirWholeExtent()
{
    QFETCH(int, method);
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = 12;
    o.samplesPerStation = 1;
    o.resistivity = [](double, double) { return 1000.0; };
    const QString file = m_dir.filePath(QStringLiteral("ridge_%1.QELVA").arg(m_fixtures++));
    QString error;
    QVERIFY2(ProjectGenerator(o).write(file, &error), qPrintable(error));
    // The ridge raises the generated grounds, and the returned map gives each station's new ground
    // elevation.
    const QMap<double, double> grounds = dmtest::raiseRidge(file, o.stationsPerLine, o.stationSpacing, 110.0);
    QCOMPARE(grounds.size(), o.stationsPerLine);
    LibHORM lib;
    DataModel model;
    QVERIFY(dmtest::openProject(file, lib, model));
    model.on_signal_TransRelaxInversionMethodChanged(method);
    // The depth is never set in this test, so the default InvParam value is the one the sections
    // use.
    const double depth = InvParam().inversionDepth;   // the view's, not changed here
    LineAndStationViews views;
    QVERIFY(showLineAndStation(model, views, 6));
    KXSpectrogramMap* map = views.line.sectionMap();
    QVERIFY(map->isDataReady());

    // Elevations travel as floats.
    const double near = 1e-3;
    const double highest = *std::max_element(grounds.cbegin(), grounds.cend());
    // The bottom of the section is the lowest ground minus the inversion depth, not the highest
    // ground minus it.
    const double lowest = *std::min_element(grounds.cbegin(), grounds.cend()) - depth;
    const QString extent = QStringLiteral("map %1 to %2, ground %3 to %4")
                               .arg(map->depthMax(), 0, 'f', 3).arg(map->depthMin(), 0, 'f', 3)
                               .arg(highest, 0, 'f', 3).arg(lowest, 0, 'f', 3);
    QVERIFY2(std::fabs(map->depthMax() - highest) < near && std::fabs(map->depthMin() - lowest) < near,
             qPrintable(extent));
    // Both plots' left axes must span exactly the map's depth range.
    for (Graph_IsoLine* plot : {views.line.sectionPlot(), views.station.sectionPlot()}) {
        QVERIFY(plot->spectrogram());
        const QwtScaleDiv& levels = plot->axisScaleDiv(QwtPlot::yLeft);
        const QString shown = QStringLiteral("plot %1 to %2, %3").arg(levels.interval().maxValue()).arg(levels.interval().minValue()).arg(extent);
        QVERIFY2(std::fabs(levels.interval().minValue() - map->depthMin()) < near, qPrintable(shown));
        QVERIFY2(std::fabs(levels.interval().maxValue() - map->depthMax()) < near, qPrintable(shown));
    }
    for (auto it = grounds.cbegin(); it != grounds.cend(); ++it) {
        // Probing 0.05 below each ground and 0.05 above that station's bottom must give a real
        // value inside the map's range, not the blank value.
        for (double level : {it.value() - 0.05, it.value() - depth + 0.05}) {
            const double v = map->valueAt(it.key(), level);
            QVERIFY2(v >= map->valueMin() && v <= map->valueMax(),
                     qPrintable(QStringLiteral("station %1, ground %2: %3 at %4").arg(it.key()).arg(it.value()).arg(v).arg(level)));
        }
    }
    model.closeProject();
}

void TestForm2DGraph::renderScreenshot()
{
    // Method 2 order: channels, mesh, method, section, point data.
    Form_2DGraph form;
    form.resize(872, 667);
    form.show();
    ModalAnswerer answerer;
    // 31 stations 10 m apart, so the section spans 0..300.
    QList<DataType_ResultData> grid = section(31, 10.0);
    const QVector<TopoData> topo = topographyOf(grid);
    form.on_signal2DLineSectionGraphChanged(channels(31), {}, positions(31));
    InvParam p;
    p.inversionDepth = 100.0;
    p.topography = topo;
    // The mesh uses the same topography as the section, with a 100 m depth.
    form.on_signalMesh(positions(31), p);
    form.on_signalContourMethod2D(2);
    form.on_signal2DISOGraphChanged(grid, topo, 100.0, ramp(), 2, true);
    // With method 2 the mesh stays on the section plot, so both pages show everything this order
    // produces.
    form.setData(grid, topo, ramp(), 100.0);

    form.tabWidget()->setCurrentIndex(0);
    // The short waits let the switched tab paint before it is grabbed.
    QTest::qWait(50);
    const QImage page1 = form.grab().toImage();
    QVERIFY(page1.save("/tmp/hw_form2d.png"));
    form.tabWidget()->setCurrentIndex(1);
    QTest::qWait(50);
    const QImage page2 = form.grab().toImage();
    QVERIFY(page2.save("/tmp/hw_form2d_map.png"));
    // The section shows colour, not just the white background.
    const QImage map = form.sectionMap()->image();
    const QRect r = form.sectionMap()->mapRect();
    // The centre of the map rectangle lies inside the gridded section, so it must be coloured and
    // not white.
    QVERIFY(map.pixelColor(r.center()) != QColor(Qt::white));
}

QTEST_MAIN(TestForm2DGraph)
#include "tst_form2dgraph.moc"
