/*
 * Tests how DataModel turns an opened project into what its views receive: the small helpers of
 * the pipeline, the station view, the line view with its inversion and smoothing, unreadable
 * samples, and the section geometry that reaches the exports. init builds a fresh model and
 * replaces every UserPrompt answerer, so dialogs are answered and messages are recorded instead of
 * blocking. Each test then opens a project: either a numbered copy of the two-line project written
 * once in initTestCase, or a fixture written for that test. It connects a Receiver and drives the
 * model through showTreeNode(lineRow, stationRow, sampleRow). Because the Receiver is built after
 * the setup calls, the signal sequences it compares contain only those of the view under test.
 * cleanup restores the default answerers, closes the project and releases the library before the
 * model.
 */
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "DataModelFixture.h"
#include "model/DataModel.h"
#include "platform/inversion/InversionMethod.h"
#include "model/Data_Calc.h"
#include "model/ModelFiles.h"
#include "model/SharedTypes.h"
#include "model/UserPrompt.h"
#include "shell/Dialog_EllipseSmooth.h"
#include "store/Data_Line.h"
#include "store/Data_Point.h"
#include "store/LibHORM.h"
#include "store/StoreFixture.h"
#include "common/TestHelpers.h"
#include "tools/projectgen/ProjectGenerator.h"

// QTest data columns hold their values in QVariant, so QVector<GPSCoordinate> can be a column only
// once GPSCoordinate is known to the meta-type system.
Q_DECLARE_METATYPE(GPSCoordinate)

namespace {

// Records every signal of the controller in the order they arrive, with
// the arguments the tests look at. Lists passed by reference are copied
// inside the call, as a view would.
class Receiver : public QObject
{
public:
    // Each connection uses the Receiver as its context object, so the connections end when the
    // Receiver goes out of scope at the end of a test. Only signals emitted after construction are
    // logged.
    explicit Receiver(DataModel* model)
    {
        connect(model, &DataModel::signal_FittingMethodActionReset, this, [this]() { add("Reset"); });
        // QString::arg has no bool overload, so the bool is promoted to int and the event reads
        // "Central(1)" or "Central(0)"; the expected lists throughout the tests use that form.
        connect(model, &DataModel::signal_CentralWidgetChanged, this,
                [this](bool b) { add(QString("Central(%1)").arg(b)); });
        connect(model, &DataModel::signal_DataModelShowLineChanged, this,
                [this](QVector<double> curve, QVector<double> times) {
                    add("ShowLine");
                    // The last ShowLine wins: the neighbour tests look at this curve to tell
                    // whether the raw curve, a neighbour's curve or an empty curve went out.
                    shownCurve = curve;
                    shownCurveTimes = times;
                });
        connect(model, &DataModel::signal_StationChanged, this,
                [this](QString t, QVector<double> r, QVector<double> g, double current, double rho, double c) {
                    add("Station");
                    title = t;
                    response = r;
                    times = g;
                    sendCurrent = current;
                    referenceResistivity = rho;
                    constraint = c;
                });
        connect(model, &DataModel::signal_FiseSaveButtonEnalbe, this,
                [this](bool b) { add(QString("Save(%1)").arg(b)); });
        connect(model, &DataModel::signal_MenuEnable, this, [this](int m) { add(QString("Menu(%1)").arg(m)); });
        connect(model, &DataModel::signal_ContourMethod, this,
                [this](int m) { add(QString("Contour(%1)").arg(m)); });
        // LineSection and 2DLineSection write the same three fields, so after a sequence holding
        // both, the fields hold whichever was emitted last.
        connect(model, &DataModel::signal_LineSectionGraphChanged, this,
                [this](QVector<QVector<double> > c, QVector<double> g, QVector<double> s, double station) {
                    add("LineSection");
                    curves = c;
                    gateTimes = g;
                    stations = s;
                    stationNumber = station;
                });
        connect(model, &DataModel::signal_ISOGraphChanged, this,
                [this](InvParam p, QList<DataType_ResultData>& grid, QVector<TopoData> topo, double depth,
                       QMap<float, QColor> r, bool b) {
                    add("ISO");
                    param = p;
                    section = grid;
                    topography = topo;
                    inversionDepth = depth;
                    ramp = r;
                    flag = b;
                });
        connect(model, &DataModel::signal_EditStateChanged, this,
                [this](bool p, bool l) { add(QString("Edit(%1,%2)").arg(p).arg(l)); });
        connect(model, &DataModel::signal_2DLineSectionGraphChanged, this,
                [this](QVector<QVector<double> > c, QVector<double> g, QVector<double> s) {
                    add("2DLineSection");
                    curves = c;
                    gateTimes = g;
                    stations = s;
                });
        connect(model, &DataModel::signal_Mesh, this, [this](QVector<double> s, InvParam p) {
            add("Mesh");
            meshStations = s;
            param = p;
        });
        // The two floats are the range the model reports, compared against sectionMinimum and
        // maxValue of the section that the test expects to be ranged.
        connect(model, &DataModel::signal_StaticResistivity, this, [this](float lo, float hi) {
            add("Static");
            smallest = lo;
            largest = hi;
        });
        connect(model, &DataModel::signal_2DISOGraphChanged, this,
                [this](QList<DataType_ResultData>& grid, QVector<TopoData> topo, double depth,
                       QMap<float, QColor> r, int method, bool b) {
                    // The method is part of the event name, so an expected list tells the
                    // station-by-station path, 2DISO(1), from the profile path, 2DISO(2).
                    add(QString("2DISO(%1)").arg(method));
                    section = grid;
                    topography = topo;
                    inversionDepth = depth;
                    ramp = r;
                    flag = b;
                });
        // 2DPoint goes to its own point* fields so that it does not overwrite the ISO section;
        // lineView compares both copies with sectionResults.
        connect(model, &DataModel::signal_2DPointData, this,
                [this](QList<DataType_ResultData>& grid, QVector<TopoData> topo, QMap<float, QColor> r,
                       double depth) {
                    add("2DPoint");
                    pointSection = grid;
                    pointTopography = topo;
                    pointRamp = r;
                    pointDepth = depth;
                });
        connect(model, &DataModel::signal_FileExportButtonEnable, this,
                [this](bool b) { add(QString("Export(%1)").arg(b)); });
        // Cleared marks that the views dropped the section they showed, which fewStations expects
        // when a line has too few stations to draw.
        connect(model, &DataModel::signal_SectionCleared, this, [this] { add("Cleared"); });
    }

    void add(const QString& e) { events << e; }

    // Events are kept in arrival order and are cleared by the tests between steps. The fields
    // below hold only the arguments of the most recent signal of their kind.
    QStringList events;
    QString title;
    QVector<double> response, times, shownCurve, shownCurveTimes, gateTimes, stations, meshStations;
    QVector<QVector<double> > curves;
    double sendCurrent = 0.0, referenceResistivity = 0.0, constraint = 0.0, stationNumber = 0.0;
    InvParam param;
    QList<DataType_ResultData> section, pointSection;
    QVector<TopoData> topography, pointTopography;
    double inversionDepth = 0.0, pointDepth = 0.0;
    QMap<float, QColor> ramp, pointRamp;
    bool flag = false;
    float smallest = 0.0f, largest = 0.0f;
};

// What the smoothing dialog is answered with in a test.
struct DialogAnswer {
    // false makes the answerer click the cancel button, without touching any spin box.
    bool accept = false;
    int radius1 = 0;   // 0: leave the spin box as it is
    int radius2 = 0;
    // Unlike the radii, the angle is always written to its spin box, so 0 here means no tilt
    // rather than leave the box unchanged.
    int angleDegrees = 0;
};

// Of the cells holding a resistivity: the air's blanks are none.
double logMean(const QVector<double>& v)
{
    // The result is a geometric mean. For example, {10, 1000} gives exp((ln 10 + ln 1000) / 2) =
    // 100. Averaging in logs keeps a few large background values from drowning a conductive zone.
    double s = 0.0;
    int n = 0;
    for (double x : v) {
        if (x > ModelFiles::kNoValueLimit) {
            s += std::log(x);
            ++n;
        }
    }
    // With no cell above the blank limit the result is NaN, and any range check against it then
    // fails.
    return n == 0 ? std::numeric_limits<double>::quiet_NaN() : std::exp(s / n);
}

// The comparison is exact, with no tolerance: the column count, the order, and every x, depth and
// value must match. It suits grids that are copied or computed deterministically from the same
// input.
bool sameGrid(const QList<DataType_ResultData>& a, const QList<DataType_ResultData>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].depth != b[i].depth || a[i].value != b[i].value)
            return false;
    }
    return true;
}

} // namespace

// Each *_data slot fills the rows for the slot of the same name. QtTest calls init and cleanup
// around every row of every test function, so no row sees another's model.
class TestDataModelDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void topography_data();
    void topography();
    void sortOrders();
    void colourRamp_data();
    void colourRamp();
    void proposedRadius_data();
    void proposedRadius();

    void lineRowOutOfRange_data();
    void lineRowOutOfRange();
    void stationView_data();
    void stationView();
    void stationViewNeighbourCurve_data();
    void stationViewNeighbourCurve();
    void neighboursClearedAtEnds();
    void stationViewStopsEarly_data();
    void stationViewStopsEarly();
    void stationViewWithoutCoordinates();
    void fewStations_data();
    void fewStations();

    void lineView_data();
    void lineView();
    void lineWithoutUsableLine_data();
    void lineWithoutUsableLine();
    void viewsOfUnreadSamples_data();
    void viewsOfUnreadSamples();
    void ellipseSmoothing_data();
    void ellipseSmoothing();
    void smoothingDialogKeepsValues();
    void sectionsFollowEarthModel_data();
    void sectionsFollowEarthModel();
    void ridgeSectionsStandOnTheGround_data();
    void ridgeSectionsStandOnTheGround();

private:
    // openGenerated and openFixture differ only in where the file comes from; both end in open,
    // which replaces the library and loads it into the current model.
    void openGenerated();
    void openFixture(const QList<dmtest::LineDef>& lines);
    void open(const QString& file, const QString& suffix);
    void answerDialog(const DialogAnswer& answer);

    // Every file the tests write lives in this temporary directory, and it is removed with the
    // test object.
    QTemporaryDir m_dir;
    QString m_generated;
    ProjectGenerator::Options m_options;
    // The model receives a raw pointer to m_lib in loadProject, so the library is kept here for as
    // long as the project is open.
    std::unique_ptr<DataModel> m_model;
    std::unique_ptr<LibHORM> m_lib;
    // m_dialogRuns counts how often the smoothing dialog reached an answerer; m_fixtures numbers
    // the files so that no two tests share a name.
    int m_dialogRuns = 0;
    int m_fixtures = 0;
    // Titled messages are stored as "title|text" and untitled ones as the bare text, which is the
    // form the message checks match.
    QStringList m_messages;
};

void TestDataModelDisplay::initTestCase()
{
    // The shared types are registered before any signal carrying them is connected or queued.
    registerSharedTypes();
    QVERIFY(m_dir.isValid());
    // Two lines of 16 stations 20 m apart (0 to 300); the conductive zone
    // (10 ohm-m in 100) lies under stations 100 to 200 of both lines.
    m_options.lines = 2;
    m_options.stationsPerLine = 16;
    m_options.samplesPerStation = 1;
    m_options.sampleLength = 2000;
    m_options.zoneFrom = 100.0;
    m_options.zoneTo = 200.0;
    m_options.zoneTaper = 20.0;
    const ProjectGenerator generator(m_options);
    const QString file = m_dir.filePath("display.QELVA");
    QString error;
    // On failure the generator's error text becomes the message of the failed check.
    QVERIFY2(generator.write(file, &error), qPrintable(error));
    // The generated file must load through dmtest::loadOnce before any test relies on it.
    QVERIFY(dmtest::loadOnce(file));
    m_generated = file;
}

void TestDataModelDisplay::init()
{
    // A fresh model per row means no view state, neighbour curve or result from another test
    // carries over.
    m_model.reset(new DataModel);
    m_dialogRuns = 0;
    // By default every dialog is cancelled; tests that want the smoothing applied install their
    // own answer.
    answerDialog(DialogAnswer());
    m_messages.clear();
    UserPrompt::setTitledMessageAnswerer([this](const QString& title, const QString& text) {
        m_messages << title + "|" + text;
    });
    UserPrompt::setMessageAnswerer([this](const QString& text) { m_messages << text; });
}

void TestDataModelDisplay::cleanup()
{
    // The answerers are set back to empty functions before the model goes, so nothing recorded
    // here is called after this test.
    UserPrompt::setDialogAnswerer(UserPrompt::DialogAnswerer());
    UserPrompt::setTitledMessageAnswerer(UserPrompt::TitledMessageAnswerer());
    UserPrompt::setMessageAnswerer(UserPrompt::MessageAnswerer());
    // The project is closed first, then the library it was loaded from is released, and the model
    // last.
    if (m_model)
        m_model->closeProject();
    m_lib.reset();
    m_model.reset();
}

void TestDataModelDisplay::open(const QString& file, const QString& suffix)
{
    // Resetting m_lib destroys any library opened earlier in the same test before the new one
    // opens.
    m_lib.reset(new LibHORM);
    QVERIFY(m_lib->open(file));
    m_model->setFileSuffix(suffix);
    m_model->loadProject(m_lib.get());
    QVERIFY(m_model->isProjectOpen());
}

void TestDataModelDisplay::openGenerated()
{
    // Each test works on its own copy: views never write, but the save
    // tests of the controller may.
    const QString copy = m_dir.filePath(QString("gen%1.QELVA").arg(++m_fixtures));
    QVERIFY(QFile::copy(m_generated, copy));
    open(copy, "QELVA");
}

void TestDataModelDisplay::openFixture(const QList<dmtest::LineDef>& lines)
{
    // The fixture shares the counter with the copies, so fixture and copy names never collide
    // within a run.
    const QString file = m_dir.filePath(QString("fixture%1.QELVA").arg(++m_fixtures));
    QVERIFY(dmtest::writeProject(file, lines));
    open(file, "QELVA");
}

void TestDataModelDisplay::answerDialog(const DialogAnswer& answer)
{
    // The answer is captured by value, so the answerer stays fixed until the next call replaces
    // it. Each call counts one dialog run, whether it accepts or cancels.
    UserPrompt::setDialogAnswerer([this, answer](QDialog* dialog) {
        ++m_dialogRuns;
        if (!answer.accept) {
            dialog->findChild<QPushButton*>("pushButton_Cancle")->click();
            // The answerer returns whatever result the click left on the dialog; the model
            // receives it as the dialog's outcome.
            return dialog->result();
        }
        // A radius of 0 leaves the spin box at the value the model put there, which the smoothing
        // tests use to accept a proposal.
        if (answer.radius1 > 0)
            dialog->findChild<QSpinBox*>("spinBox_Radius1")->setValue(answer.radius1);
        if (answer.radius2 > 0)
            dialog->findChild<QSpinBox*>("spinBox_Radius2")->setValue(answer.radius2);
        dialog->findChild<QSpinBox*>("spinBox_Angle")->setValue(answer.angleDegrees);
        dialog->findChild<QPushButton*>("pushButton_OK")->click();
        return dialog->result();
    });
}

// --- Helpers of the pipeline ---

void TestDataModelDisplay::topography_data()
{
    // Each GPSCoordinate lists line, point number, x, y and elevation; the point number becomes
    // the position.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QTest::addColumn<QVector<GPSCoordinate> >("coordinates");
    QTest::addColumn<QVector<double> >("positions");
    QTest::addColumn<QVector<double> >("elevations");

    QTest::newRow("empty") << QVector<GPSCoordinate>() << QVector<double>() << QVector<double>();
    // Positions 60 and 20 stay in input order: buildTopography does not sort. The middle point's
    // 100000 is not an elevation and is dropped.
    QTest::newRow("order kept, marker dropped")
        << QVector<GPSCoordinate>{{3, 60, 1, 2, 35.5f}, {3, 45, 3, 45, 100000.0f}, {3, 20, 1, 2, -12.0f}}
        << QVector<double>{60, 20} << QVector<double>{35.5, -12.0};
    // 50000.01f is stored near 50000.0117, above 50000, so only the first point passes; 50000
    // itself is kept.
    QTest::newRow("50000 is an elevation, above is not")
        << QVector<GPSCoordinate>{{1, 10, 0, 0, 50000.0f}, {1, 20, 0, 0, 50000.01f}}
        << QVector<double>{10} << QVector<double>{50000.0};
    QTest::newRow("non-finite elevations dropped")
        << QVector<GPSCoordinate>{{1, 10, 0, 0, nan}, {1, 20, 0, 0, inf}, {1, 30, 0, 0, -inf}, {1, 40, 0, 0, 7.0f}}
        << QVector<double>{40} << QVector<double>{7.0};
}

void TestDataModelDisplay::topography()
{
    QFETCH(QVector<GPSCoordinate>, coordinates);
    QFETCH(QVector<double>, positions);
    QFETCH(QVector<double>, elevations);
    // The model builds the ground from the coordinates alone, so the project need not be open for
    // this test.
    const QVector<TopoData> topo = m_model->buildTopography(coordinates);
    QCOMPARE(topo.size(), positions.size());
    for (int i = 0; i < topo.size(); ++i) {
        QCOMPARE(topo[i].position, positions[i]);
        QCOMPARE(topo[i].elevation, elevations[i]);
    }
}

void TestDataModelDisplay::sortOrders()
{
    // Two entries share position 10, with elevations 3 and 4, to show which comes first on a tie.
    QVector<TopoData> topo{{30, 1}, {-5, 2}, {10, 3}, {10, 4}};
    // stable_sort keeps elements that compare equal in their input order, which lessByPosition's
    // strict "less" allows.
    std::stable_sort(topo.begin(), topo.end(),
                     [](const TopoData& a, const TopoData& b) { return DataModel::lessByPosition(a, b); });
    QCOMPARE(topo[0].position, -5.0);
    QCOMPARE(topo[1].elevation, 3.0);   // equal keys keep their order
    QCOMPARE(topo[2].elevation, 4.0);
    QCOMPARE(topo[3].position, 30.0);

    QList<DataType_ResultData> columns;
    for (double x : {40.0, 0.0, 20.0}) {
        DataType_ResultData r;
        r.x = x;
        columns << r;
    }
    // The same name also orders result columns, by their x.
    std::sort(columns.begin(), columns.end(), [](const DataType_ResultData& a, const DataType_ResultData& b) {
        return DataModel::lessByPosition(a, b);
    });
    QCOMPARE(columns[0].x, 0.0);
    QCOMPARE(columns[2].x, 40.0);

    QVector<GPSCoordinate> gps{{1, 300, 9, 9, 1}, {1, 100, 8, 8, 2}, {2, 200, 7, 7, 3}};
    std::sort(gps.begin(), gps.end(), &DataModel::lessByStation);
    QCOMPARE(gps[0].pointNo, 100.0f);
    QCOMPARE(gps[1].lineNo, 2.0f);
    QCOMPARE(gps[2].x, 9.0f);
    // std::sort needs a strict weak order, so a coordinate must never be less than itself.
    QVERIFY(!DataModel::lessByStation(gps[0], gps[0]));
}

void TestDataModelDisplay::colourRamp_data()
{
    QTest::addColumn<float>("key");
    QTest::addColumn<QColor>("colour");
    // The whole ramp: 0.025 steps up to 0.5, then the coarse tail.
    const struct {
        float key;
        QColor colour;
    } stops[] = {
        {1e-18f, QColor(Qt::white)},     {0.025f, QColor(0, 0, 255)},     {0.05f, QColor(30, 144, 255)},
        {0.075f, QColor(70, 130, 180)},  {0.1f, QColor(100, 149, 237)},   {0.125f, QColor(65, 105, 255)},
        {0.15f, QColor(0, 255, 255)},    {0.175f, QColor(32, 178, 170)},  {0.2f, QColor(144, 238, 144)},
        {0.225f, QColor(0, 255, 0)},     {0.25f, QColor(50, 205, 50)},    {0.275f, QColor(60, 179, 113)},
        {0.3f, QColor(0, 128, 0)},       {0.325f, QColor(0, 100, 0)},     {0.35f, QColor(255, 255, 0)},
        {0.375f, QColor(255, 215, 0)},   {0.4f, QColor(218, 165, 32)},    {0.425f, QColor(255, 165, 0)},
        {0.45f, QColor(255, 140, 0)},    {0.475f, QColor(255, 160, 122)}, {0.5f, QColor(250, 128, 114)},
        {0.55f, QColor(240, 128, 128)},  {0.6f, QColor(205, 92, 92)},     {0.7f, QColor(255, 0, 0)},
        {0.85f, QColor(162, 42, 42)},    {1.0f, QColor(128, 0, 0)},
    };
    // A row is named by its key printed as a double; for example 0.025f prints as "0.025" at the
    // default precision.
    for (const auto& stop : stops)
        QTest::newRow(qPrintable(QString::number(double(stop.key)))) << stop.key << stop.colour;
}

void TestDataModelDisplay::colourRamp()
{
    QFETCH(float, key);
    QFETCH(QColor, colour);
    const QMap<float, QColor> ramp = DataModel::defaultColourRamp();
    // The ramp has 26 stops. Its first key is the tiny positive 1e-18, not zero, and its last is
    // 1.0.
    QCOMPARE(ramp.size(), 26);
    QCOMPARE(ramp.firstKey(), 1e-18f);
    QCOMPARE(ramp.lastKey(), 1.0f);
    // The keys are floats matched exactly, so each literal in the table must equal the one the
    // model uses.
    QVERIFY(ramp.contains(key));
    QCOMPARE(ramp.value(key), colour);
    QCOMPARE(ramp.value(key).alpha(), 255);
}

void TestDataModelDisplay::proposedRadius_data()
{
    QTest::addColumn<QVector<double> >("stations");
    QTest::addColumn<double>("depth");
    QTest::addColumn<int>("radius");
    // The rows fit this rule: the larger of half the station span and half the depth, truncated,
    // then held to 1..10000. Here the span 300 - 100 = 200 gives 100, and the depth 150 gives 75,
    // so 100 wins.
    QTest::newRow("span wins") << QVector<double>{300, 100, 200} << 150.0 << 100;
    QTest::newRow("depth wins") << QVector<double>{10, 30} << 100.0 << 50;
    QTest::newRow("depth wins over 100 to 200") << QVector<double>{100, 150, 200} << 150.0 << 75;
    // The span gives 1.5 and the depth 0.5, so the larger value 1.5 truncates to 1.
    QTest::newRow("truncated") << QVector<double>{0, 3} << 1.0 << 1;
    QTest::newRow("truncated down") << QVector<double>{0, 9} << 0.0 << 4;
    // The dialog's radii are 1 to 10000: a proposal outside would read as
    // a change the user made.
    QTest::newRow("zero becomes 1") << QVector<double>{5, 5} << 0.0 << 1;
    // With no stations and a negative depth, both candidates are at most zero, so the floor of 1
    // applies.
    QTest::newRow("negative depth") << QVector<double>{} << -40.0 << 1;
    QTest::newRow("above the dialog's range") << QVector<double>{0, 50000} << 100.0 << 10000;
    // A NaN depth drops out: the span 40 alone gives 20.
    QTest::newRow("NaN depth") << QVector<double>{0, 40} << std::numeric_limits<double>::quiet_NaN() << 20;
}

void TestDataModelDisplay::proposedRadius()
{
    QFETCH(QVector<double>, stations);
    QFETCH(double, depth);
    QFETCH(int, radius);
    QCOMPARE(DataModel::proposedSmoothRadius(stations, depth), radius);
}

// --- Station view ---

void TestDataModelDisplay::lineRowOutOfRange_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("-1") << -1;
    QTest::newRow("past the last") << 2;
}

void TestDataModelDisplay::lineRowOutOfRange()
{
    QFETCH(int, line);
    openGenerated();
    Receiver r(m_model.get());
    // A valid view comes first, so the checks below show that an out-of-range line row withdraws
    // it.
    m_model->showTreeNode(0, 3, -1);
    QVERIFY(m_model->shown.valid);
    r.events.clear();

    m_model->showTreeNode(line, 4, 2);
    // The requested rows are stored as given, even -1 or a row past the two lines of the project.
    QCOMPARE(m_model->currentLineRow, line);
    QCOMPARE(m_model->currentStationRow, 4);
    QCOMPARE(m_model->currentSampleRow, 2);
    // Nothing is shown, so nothing may be saved or edited.
    QCOMPARE(r.events, (QStringList{"Save(0)", "Edit(0,0)"}));
    QVERIFY(!m_model->shown.valid);
}

void TestDataModelDisplay::stationView_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("instrumentKind");
    QTest::addColumn<double>("factor");
    QTest::newRow("QV18, kind 3") << int(SAMPLE_QV18) << 3 << 2.0;
    QTest::newRow("LOG10, kind 1") << int(SAMPLE_LOG10) << 1 << 0.5;
    QTest::newRow("LOG20, kind 2") << int(SAMPLE_LOG20) << 2 << 0.8;
    QTest::newRow("QV18, other kind") << int(SAMPLE_QV18) << 7 << 1.0;
}

void TestDataModelDisplay::stationView()
{
    QFETCH(int, scheme);
    QFETCH(int, instrumentKind);
    QFETCH(double, factor);
    openGenerated();
    InvParam p = m_model->invParam;
    p.instrumentKind = instrumentKind;
    p.constraintCoefficient = 0.4;
    p.referenceResistivity = 80.0;
    p.timeWindowStart = 200.0;
    p.timeWindowEnd = 20000.0;
    p.inversionDepth = 150.0;
    m_model->on_signal_curInvsionParamChanged(p);
    m_model->on_signal_SampleModeChanged(TEMSampleMODES(scheme));
    // The edit state set here comes back as Edit(1,0), the last event of the view.
    m_model->on_signalEditCheckBoxStateChanged(true, false);
    // The Receiver starts after the parameter and mode calls, so none of their signals appear in
    // the expected list.
    Receiver r(m_model.get());

    // Line 110, station row 12 (number 240): its window of rows is 2..15.
    m_model->showTreeNode(1, 12, 0);
    // This is the order a full station view emits in: reset, central widget, shown curve, station
    // curve, save off, menu, contour, neighbourhood section, inversion section, and edit state.
    const QStringList expected{"Reset", "Central(1)", "ShowLine", "Station", "Save(0)", "Menu(1)",
                               "Contour(1)", "LineSection", "ISO", "Edit(1,0)"};
    QCOMPARE(r.events, expected);
    QCOMPARE(m_model->currentSampleRow, 0);

    Data_Line* line = m_model->lineAt(1);
    Data_Point* station = m_model->stationAt(line, 12);
    // The reference curve is decoded here with the same scheme and the same 200..20000 window, so
    // the emitted curve must match it exactly.
    QVector<double> response, times, raw;
    switch (scheme) {
    case SAMPLE_QV18: station->unpackQV18(response, times, raw, 200.0, 20000.0); break;
    case SAMPLE_LOG10: station->unpackLOG10(response, times, raw, 200.0, 20000.0); break;
    default: station->unpackLOG20(response, times, raw, 200.0, 20000.0); break;
    }
    QVERIFY(!response.isEmpty());
    QCOMPARE(r.title, QString("110线 240点"));
    QCOMPARE(r.response, response);
    QCOMPARE(r.times, times);
    QVERIFY(times.first() >= 200.0 && times.last() <= 20000.0);
    QCOMPARE(m_model->stationResponse, response);
    QCOMPARE(m_model->stationRaw, raw);
    QCOMPARE(r.shownCurve, raw);           // QSHOWLINE 0: the raw curve
    QCOMPARE(r.shownCurveTimes, times);
    // The current is compared within 1e-6 rather than exactly.
    HW_COMPARE_NEAR(r.sendCurrent, m_options.current, 1e-6);
    QCOMPARE(r.referenceResistivity, 80.0);
    // The emitted constraint is the set coefficient times the row's factor; for example, LOG10
    // with kind 1 gives 0.4 * 0.5 = 0.2.
    HW_COMPARE_NEAR(r.constraint, 0.4 * factor, 1e-12);

    // The neighbourhood: rows 2..15, numbers 40..300, every gate a row.
    QCOMPARE(r.stations.size(), 14);
    QCOMPARE(r.stations.first(), 40.0);
    QCOMPARE(r.stations.last(), 300.0);
    QCOMPARE(r.stationNumber, 240.0);
    QVERIFY(!r.curves.isEmpty());
    QCOMPARE(r.curves.first().size(), 14);
    // There is one curve per gate, and each holds one value per station of the window.
    QCOMPARE(r.gateTimes.size(), r.curves.size());

    // Topography of the neighbourhood, in the parameters that went out.
    QCOMPARE(r.topography.size(), 14);
    QCOMPARE(r.topography.first().position, 40.0);
    // The check is loose: only that the ground lies within 100 of the generator's elevation.
    QVERIFY(std::fabs(r.topography.first().elevation - m_options.elevation) < 100.0);
    QCOMPARE(r.param.topography.size(), 14);
    // The ground sent out is also written into the model's own parameters, so later inversions use
    // it.
    QCOMPARE(m_model->invParam.topography.size(), 14);
    QCOMPARE(r.inversionDepth, 150.0);
    QVERIFY(r.flag);
    QCOMPARE(r.ramp, DataModel::defaultColourRamp());
    QVERIFY(!r.section.isEmpty());
    // Every cell of the inversion section must be a finite, positive resistivity.
    for (const DataType_ResultData& column : r.section) {
        QCOMPARE(column.depth.size(), column.value.size());
        for (double v : column.value)
            QVERIFY(std::isfinite(v) && v > 0.0);
    }

    // What may be saved: this station, scheme, window and gates.
    QVERIFY(m_model->shown.valid);
    QCOMPARE(m_model->shown.lineRow, 1);
    QCOMPARE(m_model->shown.stationRow, 12);
    QCOMPARE(m_model->shown.scheme, scheme);
    QCOMPARE(m_model->shown.tmin, 200.0);
    QCOMPARE(m_model->shown.tmax, 20000.0);
    QCOMPARE(m_model->shown.gateTimes, times);

    // The station view leaves the line's results alone.
    QVERIFY(m_model->sectionResults.isEmpty());
    QVERIFY(m_model->reportDistances.isEmpty());
    QVERIFY(std::isnan(m_model->currentLineNumber));
}

void TestDataModelDisplay::stationViewNeighbourCurve_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("neighbourRow");   // -1: none emitted
    QTest::newRow("preceding") << int(SHOWLINE_PREVIOUS) << 4;
    QTest::newRow("following") << int(SHOWLINE_NEXT) << 6;
    // 3 names no mode yet is a value of the enumeration (its range spans
    // two bits), so the fall-back is reached without undefined behaviour.
    QTest::newRow("other value") << 3 << -1;
}

// The station at row 5 is number 100, so its neighbours are rows 4 and 6, which are numbers 80 and
// 120.
void TestDataModelDisplay::stationViewNeighbourCurve()
{
    QFETCH(int, mode);
    QFETCH(int, neighbourRow);
    openGenerated();
    // The mode is set straight on the field, with no signal, so an int that names no enumerator
    // can be tried.
    m_model->showLine = QSHOWLINE(mode);
    Receiver r(m_model.get());
    m_model->showTreeNode(0, 5, -1);

    QVector<double> before, after;
    // Stations 80 and 120 lie outside and inside the zone.
    m_model->stationAt(m_model->lineAt(0), 4)->unpackQV18Response(before, 150.0, 4e6);
    m_model->stationAt(m_model->lineAt(0), 6)->unpackQV18Response(after, 150.0, 4e6);
    QCOMPARE(m_model->previousResponse, before);
    QCOMPARE(m_model->nextResponse, after);
    // The two neighbours must differ, or the check of which one went out could not tell them
    // apart.
    QVERIFY(before != after);
    if (neighbourRow < 0) {
        QVERIFY(!r.events.contains("ShowLine"));
        // Without a neighbour curve to show, no ShowLine is emitted and Station follows Central
        // directly.
        QCOMPARE(r.events.mid(0, 3), (QStringList{"Reset", "Central(1)", "Station"}));
    } else {
        QCOMPARE(r.events.mid(0, 4), (QStringList{"Reset", "Central(1)", "ShowLine", "Station"}));
        QCOMPARE(r.shownCurve, neighbourRow == 4 ? before : after);
        QCOMPARE(r.shownCurveTimes, m_model->stationTimes);
    }
}

void TestDataModelDisplay::neighboursClearedAtEnds()
{
    openGenerated();
    Receiver r(m_model.get());
    // Row 5 has both neighbours, so both lists start full.
    m_model->showTreeNode(0, 5, -1);
    QVERIFY(!m_model->previousResponse.isEmpty());
    QVERIFY(!m_model->nextResponse.isEmpty());

    // The first station has no preceding curve, not the last one shown.
    m_model->showLine = SHOWLINE_PREVIOUS;
    m_model->showTreeNode(0, 0, -1);
    QVERIFY(m_model->previousResponse.isEmpty());
    QVERIFY(!m_model->nextResponse.isEmpty());
    // The first view sent the raw curve; an empty shown curve now means ShowLine went out with
    // nothing rather than the stale neighbour.
    QVERIFY(r.shownCurve.isEmpty());

    // Neither is a following curve kept for the last station, nor one from
    // another line.
    m_model->showTreeNode(1, 5, -1);
    m_model->showLine = SHOWLINE_NEXT;
    m_model->showTreeNode(0, 15, -1);
    QVERIFY(m_model->nextResponse.isEmpty());
    // Row 14 still precedes row 15, so the preceding curve is kept.
    QVERIFY(!m_model->previousResponse.isEmpty());
    QVERIFY(r.shownCurve.isEmpty());
    QVERIFY(r.events.endsWith("Edit(0,0)"));
}

void TestDataModelDisplay::stationViewStopsEarly_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("station of TYPE 1") << "type";
    QTest::newRow("no gate in the window") << "window";
    QTest::newRow("no stored curve") << "empty";
}

void TestDataModelDisplay::stationViewStopsEarly()
{
    QFETCH(QString, cause);
    using namespace dmtest;
    const QVector<double> t{100, 200, 400, 800, 1600};
    const QVector<double> v = decay(5);
    StationDef odd = gatedStation(30, t, v, v);
    if (cause == "type")
        odd.type = 1;
    if (cause == "empty")
        odd = gatedStation(30, QVector<double>(), QVector<double>(), QVector<double>());
    openFixture({line(1, {gatedStation(10, t, v, v), gatedStation(20, t, v, v), odd, gatedStation(40, t, v, v)})});
    // A window starting at 5000 lies past the last gate at 1600, so no station of the line has a
    // gate left.
    if (cause == "window") {
        InvParam p = m_model->invParam;
        p.timeWindowStart = 5000.0;
        m_model->on_signal_curInvsionParamChanged(p);
    }
    Receiver r(m_model.get());
    // In the window case no station can be shown, so the valid view beforehand is made only for
    // the other two causes.
    if (cause != "window") {
        m_model->showTreeNode(0, 1, -1);
        QVERIFY(m_model->shown.valid);
        r.events.clear();
    }

    m_model->showTreeNode(0, 2, -1);
    // The stop emits just reset, save off and edit off; no curve or section goes out.
    QCOMPARE(r.events, (QStringList{"Reset", "Save(0)", "Edit(0,0)"}));
    QVERIFY(!m_model->shown.valid);
    QCOMPARE(m_model->currentStationRow, 2);
    // A save after the stop writes nothing, and says so.
    const QVector<double> before = v;
    // The save is tried with five values on the five gate times; with no valid view, nothing may
    // reach row 1, which was the last station shown.
    m_model->on_signal_FileSavedToDB(QVector<double>{1, 2, 3, 4, 5}, t);
    QVector<double> stored;
    // A window of 0..1e9 reads every stored gate back.
    m_model->stationAt(m_model->lineAt(0), 1)->unpackQV18Response(stored, 0.0, 1e9);
    QCOMPARE(stored, before);
    // The message arrives through the titled answerer, so it is recorded in the "title|text" form.
    QCOMPARE(m_messages, QStringList{"保存警告|当前没有显示可编辑的测点，曲线未保存！"});
}

void TestDataModelDisplay::stationViewWithoutCoordinates()
{
    ProjectGenerator::Options o = m_options;
    o.lines = 1;
    o.stationsPerLine = 6;
    // The generated stations carry no coordinates, so there are no elevations to build a ground
    // from.
    o.coordinates = false;
    const QString file = m_dir.filePath("nocoords.QELVA");
    QString error;
    QVERIFY2(ProjectGenerator(o).write(file, &error), qPrintable(error));
    open(file, "QELVA");
    InvParam p = m_model->invParam;
    // A ground from earlier parameters is planted so that the view can be seen to discard it.
    p.topography = {{0, 1}, {100, 2}};
    m_model->on_signal_curInvsionParamChanged(p);
    Receiver r(m_model.get());

    m_model->showTreeNode(0, 2, -1);
    QCOMPARE(r.events.last(), QString("Edit(0,0)"));
    QVERIFY(r.events.contains("ISO"));
    // Stations without elevations give no ground: the old one is dropped.
    QVERIFY(r.topography.isEmpty());
    QVERIFY(m_model->invParam.topography.isEmpty());
    QVERIFY(!r.section.isEmpty());
}

void TestDataModelDisplay::fewStations_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QStringList>("lineEvents");
    // A line view of every method ends with the same three events.
    const QStringList tail{"Menu(2)", "Save(0)", "Export(1)"};
    QTest::newRow("method 1") << 1 << (QStringList{"Reset", "Central(0)", "Cleared"} + tail);
    QTest::newRow("method 2")
        << 2 << (QStringList{"Reset", "Central(0)", "2DLineSection", "Mesh", "Cleared"} + tail);
}

void TestDataModelDisplay::fewStations()
{
    QFETCH(int, method);
    QFETCH(QStringList, lineEvents);
    using namespace dmtest;
    // A window start of 0 keeps all six gates, from 100 to 3200.
    const QVector<double> t{100, 200, 400, 800, 1600, 3200};
    QList<StationDef> three;
    for (int i = 0; i < 3; ++i)
        three << gatedStation(10 * (i + 1), t, decay(6, 1e-3 * (i + 1)), decay(6, 1e-3 * (i + 1)));
    QList<StationDef> four = three;
    four << gatedStation(40, t, decay(6, 4e-3), decay(6, 4e-3));
    openFixture({line(1, three), line(2, four)});
    InvParam p = m_model->invParam;
    p.timeWindowStart = 0.0;
    m_model->on_signal_curInvsionParamChanged(p);
    m_model->on_signal_TransRelaxInversionMethodChanged(method);
    Receiver r(m_model.get());

    // A station view over three stations shows no section.
    m_model->showTreeNode(0, 1, -1);
    // Unlike a full station view, this one emits no Contour, LineSection or ISO, because three
    // stations make no section.
    QCOMPARE(r.events, (QStringList{"Reset", "Central(1)", "ShowLine", "Station", "Save(0)", "Menu(1)",
                                    "Edit(0,0)"}));
    QVERIFY(m_model->shown.valid);

    // The line of three is inverted and stored, but not drawn: the views
    // drop whatever section they showed and the user is told why.
    r.events.clear();
    m_messages.clear();
    // The smoothing dialog is not offered for a section that is not drawn.
    answerDialog(DialogAnswer{true, 20, 150, 0});
    m_model->showTreeNode(0, -1, -1);
    QCOMPARE(r.events, lineEvents);
    QCOMPARE(m_messages, QStringList{"该测线可用测点不足4个，无法绘制断面图"});
    QCOMPARE(m_dialogRuns, 0);
    // The results of the three stations are still stored, under line number 1.
    QCOMPARE(m_model->reportDistances, (QVector<double>{10, 20, 30}));
    QCOMPARE(m_model->currentLineNumber, 1.0);
    QVERIFY(!m_model->sectionResults.isEmpty());
    QVERIFY(!m_model->layerResults.isEmpty());
    // Method 1 fills the per-station results and method 2 the profile results, three entries
    // either way.
    QCOMPARE(method == 1 ? m_model->stationResults.size() : m_model->profileResults.size(), 3);

    // Four stations are drawn, and smoothed as asked.
    r.events.clear();
    // Row 99 lies past the four stations, yet the line's section is drawn and the dialog is asked
    // once.
    m_model->showTreeNode(1, 99, -1);
    QCOMPARE(m_dialogRuns, 1);
    QVERIFY(r.events.contains("Static"));
    QVERIFY(r.events.contains(QString("2DISO(%1)").arg(method)));
    QVERIFY(r.events.contains("2DPoint"));
    QVERIFY(!r.events.contains("Cleared"));
    QCOMPARE(r.stations.size(), 4);
}

// --- Line view ---

void TestDataModelDisplay::lineView_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QStringList>("events");
    // The stations' inversions counted as they end: once each station by
    // station, once in each pass of the profile.
    QTest::addColumn<int>("inversions");
    const QStringList tail{"Menu(2)", "Save(0)", "Export(1)"};
    QTest::newRow("station by station")
        << 1 << (QStringList{"Reset", "Central(0)", "Static", "Contour(1)", "2DLineSection", "2DISO(1)", "2DPoint"} + tail)
        << 16;
    QTest::newRow("profile")
        << 2 << (QStringList{"Reset", "Central(0)", "2DLineSection", "Mesh", "Static", "Contour(2)", "2DISO(2)", "2DPoint"} + tail)
        << 16 * (1 + InversionMethod::kLateralSweeps);
    QTest::newRow("no inversion (0)") << 0 << (QStringList{"Reset", "Central(0)"} + tail) << 0;
    QTest::newRow("no inversion (3)") << 3 << (QStringList{"Reset", "Central(0)"} + tail) << 0;
}

void TestDataModelDisplay::lineView()
{
    QFETCH(int, method);
    QFETCH(QStringList, events);
    QFETCH(int, inversions);
    openGenerated();
    // Results of another line are there before.
    m_model->on_signal_TransRelaxInversionMethodChanged(1);
    m_model->showTreeNode(0, -1, -1);
    QCOMPARE(m_model->currentLineNumber, 100.0);
    QVERIFY(!m_model->stationResults.isEmpty());
    m_model->showTreeNode(0, 4, -1);
    // A valid station view is left standing; the line view must withdraw it.
    QVERIFY(m_model->shown.valid);

    m_model->on_signal_TransRelaxInversionMethodChanged(method);
    Receiver r(m_model.get());
    m_dialogRuns = 0;
    // Posted as the inversion starts: handled while it runs, not after.
    QVector<QPair<int, int> > counts;
    bool returned = false;
    bool handledWhileInverting = false;
    // The first progress report posts a zero-delay timer. It fires during showTreeNode only if the
    // inversion lets the event loop run, which sets handledWhileInverting.
    connect(m_model.get(), &DataModel::signal_ProgressChanged, this, [&](int done, int total) {
        if (counts.isEmpty())
            QTimer::singleShot(0, this, [&]() { handledWhileInverting = !returned; });
        counts.append({done, total});
    });
    m_model->showTreeNode(1, -1, -1);
    // After the call returns, a timer still pending fires in processEvents and finds returned
    // true.
    returned = true;
    QCoreApplication::processEvents();
    QCOMPARE(r.events, events);
    // The rows without inversion emit no progress, so no timer is posted and the flag stays false.
    QCOMPARE(handledWhileInverting, inversions > 0);
    if (inversions > 0) {
        // Progress runs from (0, total) to (total, total), with the total known from the first
        // report.
        QCOMPARE(counts.first(), qMakePair(0, inversions));
        QCOMPARE(counts.last(), qMakePair(inversions, inversions));
    } else {
        QVERIFY(counts.isEmpty());
    }
    // Only methods 1 and 2 offer the smoothing dialog.
    QCOMPARE(m_dialogRuns, method == 1 || method == 2 ? 1 : 0);
    QVERIFY(!m_model->shown.valid);

    // The tail is stored for every method.
    QCOMPARE(m_model->currentLineNumber, 110.0);
    QCOMPARE(m_model->reportDistances.size(), 16);
    QCOMPARE(m_model->reportDistances.first(), 0.0);
    QCOMPARE(m_model->reportDistances.last(), 300.0);
    // There is one report curve per time, and each curve holds a value for every station.
    QCOMPARE(m_model->reportCurves.size(), m_model->reportTimes.size());
    QCOMPARE(m_model->reportCurves.first().size(), 16);
    QCOMPARE(m_model->lineCoordinates.size(), 16);
    QCOMPARE(m_model->lineCoordinates.first().lineNo, 110.0f);
    for (double v : m_model->reportCurves.first())
        QVERIFY(v > 0.0);
    QCOMPARE(m_model->invParam.topography.size(), 16);

    if (method == 1 || method == 2) {
        QCOMPARE(r.ramp, DataModel::defaultColourRamp());
        QCOMPARE(r.pointRamp, DataModel::defaultColourRamp());
        QVERIFY(r.flag);
        QCOMPARE(r.inversionDepth, m_model->invParam.inversionDepth);
        QCOMPARE(r.pointDepth, m_model->invParam.inversionDepth);
        QCOMPARE(r.topography.size(), 16);
        QCOMPARE(r.pointTopography.size(), 16);
        QVERIFY(sameGrid(r.section, m_model->sectionResults));
        QVERIFY(sameGrid(r.pointSection, m_model->sectionResults));
        QCOMPARE(r.stations, m_model->reportDistances);
        QCOMPARE(r.curves, m_model->reportCurves);
        // The reported range is that of the stored section for the line views checked here.
        QCOMPARE(r.smallest, DataModel::sectionMinimum(m_model->sectionResults));
        QCOMPARE(r.largest, ModelFiles::maxValue(m_model->sectionResults));
        QVERIFY(r.smallest < r.largest);
        // The exports find the line's ground with its results.
        QCOMPARE(m_model->resultTopography.size(), 16);
        QCOMPARE(m_model->resultTopography.last().position, 300.0);
        // The classes are recomputed here: quantiles of the per-station results for method 1,
        // linear classes of the section for method 2, and compared exactly.
        Data_Calc calc(nullptr);
        if (method == 1) {
            QCOMPARE(m_model->stationResults.size(), 16);
            QVERIFY(m_model->profileResults.isEmpty());
            QVERIFY(sameGrid(m_model->layerResults, calc.quantileClasses(m_model->stationResults)));
        } else {
            QCOMPARE(r.meshStations, m_model->reportDistances);
            QCOMPARE(r.param.topography.size(), 16);
            QCOMPARE(m_model->profileResults.size(), 16);
            QVERIFY(m_model->stationResults.isEmpty());
            QVERIFY(sameGrid(m_model->layerResults, calc.linearClasses(m_model->sectionResults)));
        }
    } else {
        // Nothing was inverted: no results of line 100 stand for line 110.
        QVERIFY(m_model->stationResults.isEmpty());
        QVERIFY(m_model->profileResults.isEmpty());
        QVERIFY(m_model->sectionResults.isEmpty());
        QVERIFY(m_model->layerResults.isEmpty());
        QVERIFY(m_model->resultTopography.isEmpty());
    }
}

void TestDataModelDisplay::lineWithoutUsableLine_data()
{
    QTest::addColumn<int>("stations");
    // The first `unused` stations of the line are the ones written with USE 0.
    QTest::addColumn<int>("unused");   // stations with USE 0 among them
    QTest::addColumn<int>("method");
    QTest::newRow("one station") << 1 << 0 << 1;
    QTest::newRow("one usable of three, method 1") << 3 << 2 << 1;
    QTest::newRow("one usable of three, method 2") << 3 << 2 << 2;
    QTest::newRow("none usable") << 2 << 2 << 2;
}

void TestDataModelDisplay::lineWithoutUsableLine()
{
    QFETCH(int, stations);
    QFETCH(int, unused);
    QFETCH(int, method);
    using namespace dmtest;
    const QVector<double> t{100, 200, 400, 800, 1600};
    QList<StationDef> defs;
    for (int i = 0; i < stations; ++i)
        defs << gatedStation(10 * i, t, decay(5, 1e-3), decay(5, 1e-3), i < unused ? 0 : 1);
    openFixture({line(5, defs)});
    InvParam p = m_model->invParam;
    p.timeWindowStart = 0.0;
    m_model->on_signal_curInvsionParamChanged(p);
    m_model->on_signal_TransRelaxInversionMethodChanged(method);
    Receiver r(m_model.get());

    m_model->showTreeNode(0, -1, -1);
    // With fewer than two usable stations, the line view stops after reset, save off and edit off,
    // asking nothing and storing nothing.
    QCOMPARE(r.events, (QStringList{"Reset", "Save(0)", "Edit(0,0)"}));
    QCOMPARE(m_dialogRuns, 0);
    QVERIFY(std::isnan(m_model->currentLineNumber));
    QVERIFY(m_model->reportDistances.isEmpty());
    QVERIFY(m_model->lineCoordinates.isEmpty());

    // Its usable station still has a station view.
    r.events.clear();
    m_model->showTreeNode(0, stations - 1, -1);
    // In the row where no station is usable, the last row is also unused, so its view is not
    // checked.
    if (unused < stations) {
        QCOMPARE(r.events.mid(0, 4), (QStringList{"Reset", "Central(1)", "ShowLine", "Station"}));
        QCOMPARE(r.events.last(), QString("Edit(0,0)"));
    }
}

void TestDataModelDisplay::viewsOfUnreadSamples_data()
{
    QTest::addColumn<int>("stationRow");        // -1: the line
    QTest::addColumn<bool>("shownBefore");      // the line was shown, its samples listed, before
    QTest::addColumn<QString>("obstacle");
    // Each obstacle gets a line view, a line view after an earlier one, and a station view after
    // an earlier line view; the last row adds a locked station view with no earlier view.
    for (const char* obstacle : {"locked", "deleted"}) {
        const QByteArray o(obstacle);
        QTest::newRow(o + ", line") << -1 << false << QString(obstacle);
        QTest::newRow(o + ", line shown before") << -1 << true << QString(obstacle);
        QTest::newRow(o + ", station shown before") << 5 << true << QString(obstacle);
    }
    QTest::newRow("locked, station") << 5 << false << "locked";
}

// Samples that cannot be read (another program holds the file, or deleted a
// sample listed before) end the view with a message naming the file: no
// curve, model or section is made from the samples that could be read,
// which would take the stations at a current they were not measured at.
void TestDataModelDisplay::viewsOfUnreadSamples()
{
    QFETCH(int, stationRow);
    QFETCH(bool, shownBefore);
    QFETCH(QString, obstacle);
    openGenerated();
    const QString file = m_lib->path();
    // Method 1 is set so that a sound line view would end in 2DISO(1).
    m_model->on_signal_TransRelaxInversionMethodChanged(1);
    if (shownBefore)
        m_model->showTreeNode(0, -1, -1);
    // The stored section is kept to show that a failed read leaves it untouched.
    const QList<DataType_ResultData> before = m_model->sectionResults;
    m_messages.clear();

    Receiver r(m_model.get());
    {
        // A second connection to the same file plays the other program; it is closed when this
        // block ends.
        storetest::RawDb other(file);
        if (obstacle == "locked") {
            // A short busy timeout makes the locked read give up quickly instead of waiting on the
            // held lock.
            m_lib->setBusyTimeout(20);
            QVERIFY(other.holdWriteLock());
        } else {
            // A sample of the shown station's line, deleted once listed.
            QVERIFY(other.exec("DELETE FROM Data_Sample WHERE ID = (SELECT MIN(s.ID) FROM Data_Sample s "
                               "JOIN Data_Point p ON s.Data_PointID = p.ID JOIN Data_Line l ON p.Data_LineID = l.ID "
                               "WHERE l.NAME = 100 AND p.NAME = 100)"));
        }
        m_model->showTreeNode(0, stationRow, -1);
        // The lock is released right after the view, so the retry below can read.
        if (obstacle == "locked")
            other.release();
    }
    const QString why = obstacle == "locked" ? QStringLiteral("该文件正被其他程序使用") : QStringLiteral("读取失败");
    if (obstacle == "deleted" && !shownBefore) {
        // Not listed yet, the sample is simply not there: a sound view.
        QVERIFY(m_messages.isEmpty());
        return;
    }
    // Exactly one message is expected, and it must carry the title, the file's native path and the
    // reason chosen for the obstacle.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().startsWith(QStringLiteral("读取采样数据|"))
                 && m_messages.first().contains(QDir::toNativeSeparators(file)) && m_messages.first().contains(why),
             qPrintable(m_messages.first()));
    // None of these events may appear, so no curve, section or central-widget switch came from the
    // partial read.
    for (const char* shown : {"Station", "ISO", "LineSection", "2DLineSection", "Static", "2DISO(1)", "2DPoint",
                                 "Central(0)", "Central(1)"})
        QVERIFY2(!r.events.contains(shown), qPrintable(r.events.join(' ')));
    QVERIFY(!m_model->shown.valid);
    QVERIFY(sameGrid(m_model->sectionResults, before));

    // Once every sample can be read again, the same view is shown.
    if (obstacle != "locked")
        return;
    // The normal timeout is restored before the same view is tried again.
    m_lib->setBusyTimeout(LibHORM::kBusyTimeoutMs);
    m_messages.clear();
    r.events.clear();
    m_model->showTreeNode(0, stationRow, -1);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(r.events.contains(stationRow < 0 ? "2DISO(1)" : "Station"));
}

void TestDataModelDisplay::ellipseSmoothing_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("radius1");
    QTest::addColumn<int>("radius2");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("smoothed");
    // Stations 0..300 and depth 100: the proposal is 150.
    for (int method : {1, 2}) {
        const QByteArray m = "method " + QByteArray::number(method) + ", ";
        QTest::newRow(m + "changed and tilted") << method << true << 60 << 20 << 30 << true;
        QTest::newRow(m + "rejected") << method << false << 60 << 20 << 30 << false;
        // Accepting the proposed 150 and 150 leaves the section as it was, even with a tilt of 45.
        QTest::newRow(m + "proposed radii, tilted") << method << true << 150 << 150 << 45 << false;
        QTest::newRow(m + "changed, no tilt") << method << true << 20 << 150 << 0 << true;
    }
    // A circle of radius 60 differs from the proposal, so it smooths even without a tilt.
    QTest::newRow("method 1, circle of another radius, no tilt") << 1 << true << 60 << 60 << 0 << true;
    QTest::newRow("method 1, one radius changed") << 1 << true << 150 << 40 << -20 << true;
}

void TestDataModelDisplay::ellipseSmoothing()
{
    QFETCH(int, method);
    QFETCH(bool, accept);
    QFETCH(int, radius1);
    QFETCH(int, radius2);
    QFETCH(int, angle);
    QFETCH(bool, smoothed);
    openGenerated();
    // The proposal of 150 checked below rests on this default depth of 100.
    QCOMPARE(m_model->invParam.inversionDepth, 100.0);
    m_model->on_signal_TransRelaxInversionMethodChanged(method);

    // The unsmoothed section first.
    m_model->showTreeNode(0, -1, -1);
    // The answer from init cancels, so this first view is unsmoothed while the dialog still runs
    // once.
    QCOMPARE(m_dialogRuns, 1);
    QVERIFY(m_model->smoothDialog);
    QCOMPARE(m_model->smoothDialog->radius1(), 150);
    QCOMPARE(m_model->smoothDialog->radius2(), 150);
    const QList<DataType_ResultData> plain = m_model->sectionResults;
    QVERIFY(!plain.isEmpty());

    // The new answer is installed before the Receiver, so only the second view's signals are
    // logged.
    answerDialog(DialogAnswer{accept, radius1, radius2, angle});
    Receiver r(m_model.get());
    m_model->showTreeNode(0, -1, -1);
    QCOMPARE(m_dialogRuns, 2);
    const QList<DataType_ResultData>& shown = m_model->sectionResults;
    QCOMPARE(shown.size(), plain.size());
    // Smoothing changes only the values: every column keeps its x and depth levels.
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown[i].x, plain[i].x);
        QCOMPARE(shown[i].depth, plain[i].depth);
    }
    // The grid differs from the plain one exactly when the row expects smoothing.
    QCOMPARE(!sameGrid(shown, plain), smoothed);
    QVERIFY(sameGrid(r.section, shown));
    // Method 1 reports the range of what is drawn, method 2 that of the
    // profile before smoothing.
    const QList<DataType_ResultData>& ranged = method == 1 ? shown : plain;
    // For method 1 the range comes from the smoothed grid; for method 2 it comes from the grid
    // before smoothing.
    QCOMPARE(r.smallest, DataModel::sectionMinimum(ranged));
    QCOMPARE(r.largest, ModelFiles::maxValue(ranged));
    if (smoothed) {
        // A mean narrows the range of the values (the air's blanks aside).
        QVERIFY(ModelFiles::maxValue(shown) - DataModel::sectionMinimum(shown)
                < ModelFiles::maxValue(plain) - DataModel::sectionMinimum(plain));
        Data_Calc calc(nullptr);
        if (method == 2)
            QVERIFY(sameGrid(m_model->layerResults, calc.linearClasses(shown)));
    }
}

void TestDataModelDisplay::smoothingDialogKeepsValues()
{
    openGenerated();
    // A station view never asks.
    m_model->showTreeNode(0, 3, -1);
    QCOMPARE(m_dialogRuns, 0);
    // The dialog object is created only when a line view needs it.
    QVERIFY(!m_model->smoothDialog);

    answerDialog(DialogAnswer{true, 70, 30, 20});
    m_model->showTreeNode(0, -1, -1);
    Dialog_EllipseSmooth* dialog = m_model->smoothDialog;
    QVERIFY(dialog);
    QCOMPARE(dialog->radius1(), 70);
    QCOMPARE(dialog->radius2(), 30);
    // The dialog returns the angle in radians: 20 degrees times 0.017453292 is about 0.349.
    QVERIFY(std::fabs(dialog->angle() - 20.0f * 0.017453292f) < 1e-6f);
    const QList<DataType_ResultData> first = m_model->sectionResults;

    // The same dialog comes back with the user's values, not the proposal;
    // accepting them unchanged smooths the same way again.
    int seenRadius1 = 0;
    // This answerer accepts without changing anything and records what Radius1 showed, so it
    // reveals whether the user's 70 survived.
    UserPrompt::setDialogAnswerer([&](QDialog* d) {
        ++m_dialogRuns;
        seenRadius1 = d->findChild<QSpinBox*>("spinBox_Radius1")->value();
        d->findChild<QPushButton*>("pushButton_OK")->click();
        return d->result();
    });
    m_model->showTreeNode(1, -1, -1);
    m_model->showTreeNode(0, -1, -1);
    // The same dialog object comes back rather than a new one.
    QCOMPARE(m_model->smoothDialog, dialog);
    QCOMPARE(seenRadius1, 70);
    // The same radii and angle on the same line give exactly the same grid.
    QVERIFY(sameGrid(m_model->sectionResults, first));
}

void TestDataModelDisplay::sectionsFollowEarthModel_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("station by station") << 1;
    QTest::newRow("profile") << 2;
}

void TestDataModelDisplay::sectionsFollowEarthModel()
{
    QFETCH(int, method);
    openGenerated();
    InvParam p = m_model->invParam;
    // A depth of 300 reaches well below the zone.
    p.inversionDepth = 300.0;
    m_model->on_signal_curInvsionParamChanged(p);
    m_model->on_signal_TransRelaxInversionMethodChanged(method);
    const ProjectGenerator generator(m_options);
    Receiver r(m_model.get());
    m_model->showTreeNode(1, -1, -1);
    QVERIFY(r.events.contains(QString("2DISO(%1)").arg(method)));

    // Each column of the drawn section against the half-space under it:
    // inside the zone (10 ohm-m) well below the background (100 ohm-m).
    QVector<double> zone, background;
    for (const DataType_ResultData& column : r.section) {
        if (column.value.isEmpty())
            continue;
        // Columns in the 20 m taper, between 10 and 100, fall into neither group and are skipped.
        const double rho = generator.resistivity(110.0, column.x);
        const double mean = logMean(column.value);
        if (rho <= 10.0 + 1e-9)
            zone << mean;
        else if (rho >= 100.0 - 1e-9)
            background << mean;
    }
    // At least three columns in each group are needed for the comparison to mean anything.
    QVERIFY2(zone.size() >= 3 && background.size() >= 3,
             qPrintable(QString("%1 zone, %2 background columns").arg(zone.size()).arg(background.size())));
    const double zoneLevel = logMean(zone);
    const double backgroundLevel = logMean(background);
    const QString levels = QString("zone %1, background %2").arg(zoneLevel).arg(backgroundLevel);
    // The limits allow a recovery within a few times the true values of 10 and 100.
    QVERIFY2(zoneLevel > 5.0 && zoneLevel < 40.0, qPrintable(levels));
    QVERIFY2(backgroundLevel > 50.0 && backgroundLevel < 200.0, qPrintable(levels));
    // Every zone column below every background column.
    QVERIFY2(*std::max_element(zone.cbegin(), zone.cend())
                 < *std::min_element(background.cbegin(), background.cend()),
             qPrintable(levels));

    if (method == 1) {
        // The per-station results follow the model station by station.
        for (const DataType_ResultData& column : m_model->stationResults) {
            const double rho = generator.resistivity(110.0, column.x);
            // Each station must come within a factor of 2; for example, a mean of 150 over a true
            // 100 gives 1.5 and passes.
            const double ratio = logMean(column.value) / rho;
            QVERIFY2(ratio > 0.5 && ratio < 2.0,
                     qPrintable(QString("station %1: %2 vs %3").arg(column.x).arg(logMean(column.value)).arg(rho)));
        }
    }
}

// QTEST_MAIN supplies main, which creates the application and runs every private slot. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDataModelDisplay)
#include "tst_datamodel_display.moc"

void TestDataModelDisplay::ridgeSectionsStandOnTheGround_data()
{
    QTest::addColumn<int>("method");
    // The station row selects the view: -1 is the line view, 5 is a station view.
    QTest::addColumn<int>("stationRow");   // -1: the line view
    QTest::newRow("station by station, line view") << 1 << -1;
    QTest::newRow("station by station, station view") << 1 << 5;
    QTest::newRow("profile") << 2 << -1;
}

// A line over a 90 m ridge, its grounds off the whole metre (the flanks at
// 1200.37 and 1200.81): every column of the section ends at its own ground
// less the inversion depth, the flanks' too, and starts at its ground,
// where the blanking line of its export runs: not at its shallowest result
// level below it (station by station) nor at the ladder's whole metre below
// it (profile), which lies up to 10 m under a ground far below the top.
void TestDataModelDisplay::ridgeSectionsStandOnTheGround()
{
    QFETCH(int, method);
    QFETCH(int, stationRow);
    ProjectGenerator::Options o = m_options;
    o.lines = 1;
    o.stationsPerLine = 11;
    // Moving the zone far past the line leaves a uniform background, so only the ridge shapes the
    // section.
    o.zoneFrom = o.zoneTo = 1e6;   // no zone: the background everywhere
    const QString file = m_dir.filePath(QString("ridge%1.QELVA").arg(++m_fixtures));
    QString error;
    QVERIFY2(ProjectGenerator(o).write(file, &error), qPrintable(error));
    // The map returned gives each station's x its ground level; it must hold all eleven stations.
    const QMap<double, double> grounds = dmtest::raiseRidge(file, o.stationsPerLine, 20.0, 100.0);
    QCOMPARE(grounds.size(), o.stationsPerLine);
    open(file, "QELVA");
    m_model->on_signal_TransRelaxInversionMethodChanged(method);
    // The expected bottom of every column is derived from the model's own inversion depth.
    const double depth = m_model->invParam.inversionDepth;
    Receiver r(m_model.get());
    m_model->showTreeNode(0, stationRow, -1);
    QVERIFY(r.events.contains(stationRow < 0 ? QString("2DISO(%1)").arg(method) : QString("ISO")));
    QCOMPARE(r.section.size(), o.stationsPerLine);

    // Elevations travel as floats.
    const double near = 1e-3;
    for (const DataType_ResultData& column : r.section) {
        QVERIFY(grounds.contains(column.x));
        const double ground = grounds.value(column.x);
        double top = -1e300, bottom = 1e300;
        for (int i = 0; i < column.value.size(); ++i) {
            // Blank cells below the limit are skipped, so top and bottom span only cells holding a
            // resistivity.
            if (column.value[i] > ModelFiles::kNoValueLimit) {
                top = std::max(top, column.depth[i]);
                bottom = std::min(bottom, column.depth[i]);
            }
        }
        const QString where = QString("station %1: ground %2, cells %3 to %4").arg(column.x).arg(ground).arg(top).arg(bottom);
        QVERIFY2(std::fabs(bottom - (ground - depth)) < near, qPrintable(where));
        QVERIFY2(std::fabs(top - ground) < near, qPrintable(where));
    }
    // Only the line view is exported, so a station view ends the test here.
    if (stationRow >= 0)
        return;

    // The per-line export writes the same section: its top and bottom per
    // station are those of the ground.
    const QString folder = m_dir.filePath(QString("ridge%1").arg(m_fixtures));
    QVERIFY(QDir().mkpath(folder));
    m_model->exportResultsByLine(folder);
    // The per-line export must write exactly one Line_*.dat file for the single line.
    const QStringList files = QDir(folder).entryList({"Line_*.dat"});
    QCOMPARE(files.size(), 1);
    QFile exported(QDir(folder).filePath(files.first()));
    QVERIFY(exported.open(QIODevice::ReadOnly | QIODevice::Text));
    // The first line is a header and is skipped.
    exported.readLine();
    QMap<double, double> tops, bottoms;
    while (!exported.atEnd()) {
        // Every row is x, level and value; the levels are folded into the highest and lowest per
        // x.
        const QList<QByteArray> fields = exported.readLine().trimmed().split(',');
        QCOMPARE(fields.size(), 3);
        const double x = fields[0].toDouble();
        const double level = fields[1].toDouble();
        tops[x] = tops.contains(x) ? std::max(tops[x], level) : level;
        bottoms[x] = bottoms.contains(x) ? std::min(bottoms[x], level) : level;
    }
    QCOMPARE(tops.size(), o.stationsPerLine);
    for (auto it = grounds.cbegin(); it != grounds.cend(); ++it) {
        QVERIFY2(std::fabs(bottoms.value(it.key()) - (it.value() - depth)) < near, qPrintable(QString::number(it.key())));
        QVERIFY2(std::fabs(tops.value(it.key()) - it.value()) < near, qPrintable(QString::number(it.key())));
    }

    // The 2D table starts where the top blanking line written beside it
    // runs, station for station.
    m_model->export2DResults(QDir(folder).filePath("ridge.2d.dat"));
    QFile table(QDir(folder).filePath("ridge.2d.dat"));
    QFile blanking(QDir(folder).filePath("ridge_top.bln"));
    QVERIFY(table.open(QIODevice::ReadOnly | QIODevice::Text));
    QVERIFY(blanking.open(QIODevice::ReadOnly | QIODevice::Text));
    table.readLine();
    QMap<double, double> tableTops;
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().trimmed().split(',');
        QVERIFY(fields.size() >= 3);
        const double x = fields.first().toDouble();
        // In the table, the level is the second-to-last field of each row.
        const double level = fields[fields.size() - 2].toDouble();
        tableTops[x] = tableTops.contains(x) ? std::max(tableTops[x], level) : level;
    }
    // After its header, the blanking file gives one x,level pair per station, and each must match
    // the top of the table at that x.
    blanking.readLine();
    for (int i = 0; i < o.stationsPerLine; ++i) {
        const QList<QByteArray> fields = blanking.readLine().trimmed().split(',');
        QCOMPARE(fields.size(), 2);
        const double x = fields[0].toDouble();
        QVERIFY2(tableTops.contains(x), qPrintable(QString::number(x)));
        QVERIFY2(std::fabs(tableTops.value(x) - fields[1].toDouble()) < near,
                 qPrintable(QString("station %1: table %2, blanking line %3").arg(x).arg(tableTops.value(x)).arg(QString(fields[1]))));
    }
}
