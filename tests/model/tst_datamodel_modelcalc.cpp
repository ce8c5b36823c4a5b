/*
 * Tests DataModel's model calculation end to end: reading area files of corner points and value
 * ranges, re-scaling a stored section inside those areas and then smoothing it sideways, computing
 * one line's section, and the three-dimensional inversion over the lines in use. init() gives each
 * test a fresh DataModel and temporary directory, and installs UserPrompt answerers that record
 * messages and reject every dialog; cleanup() closes the project and frees the model and library.
 * Projects are written as SQLite files through the dmtest helpers, given coordinates by direct SQL
 * where needed, and opened with open() before any line-based call. A Recorder connected to the
 * model's signals logs their order and arguments, so each test can compare what the views would
 * have received.
 */
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPolygonF>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

#include "common/TestHelpers.h"
#include "model/DataModel.h"
#include "model/DataModelFixture.h"
#include "model/Data_Calc.h"
#include "model/Data_Calc_3D.h"
#include "model/ModelFiles.h"
#include "model/UserPrompt.h"
#include "platform/inversion/InversionMethod.h"
#include "tools/projectgen/ProjectGenerator.h"

// Lets a list of line definitions be a QTest data column, as the "lines" column of
// threeDimensionalOnOneLine_data is.
Q_DECLARE_METATYPE(QList<dmtest::LineDef>)

using namespace dmtest;

namespace {

// Folder of the checked-in model files, taken from a compile-time definition.
const QString kDataDir = QStringLiteral(HW_TEST_DATA_DIR);

// A half-space decay (volts at the nominal 10 A) on log-spaced gates.
QVector<double> gateTimes()
{
    QVector<double> t;
    // Twenty gates a tenth of a decade apart: i = 0 gives 200, i = 10 gives 2000 and i = 19 gives
    // about 15887.
    for (int i = 0; i < 20; ++i)
        t << 200.0 * std::pow(10.0, i * 0.1);
    return t;
}

// Builds one decay value per gate of gateTimes() for a half-space of resistivity rho, so every
// station built from it has exactly 20 values.
QVector<double> halfSpace(double rho)
{
    QVector<double> v;
    // The gate times are scaled by 1e-6 before the call, so receivedVoltage gets them in seconds.
    for (double t : gateTimes())
        v << InversionMethod::receivedVoltage(t * 1e-6, rho, 10.0);
    return v;
}

// The one computed decay is passed for both value arguments of gatedStation; use is forwarded
// unchanged.
StationDef station(double name, double rho, int use = 1)
{
    const QVector<double> v = halfSpace(rho);
    return gatedStation(name, gateTimes(), v, v, use);
}

// A line of stations 0, 20, 40, ... with a conductive middle.
LineDef surveyLine(double name, int stations, int use = 1, int stationUse = 1)
{
    QList<StationDef> list;
    // Station index stations / 2 gets rho 10 and every other station gets 100; with 6 stations
    // that is index 3 (station 60), with 3 stations index 1 (station 20).
    for (int i = 0; i < stations; ++i)
        list << station(i * 20.0, (i == stations / 2) ? 10.0 : 100.0, stationUse);
    return line(name, list, 0, use);
}

// A section of positions x and levels z with value f(i, j).
template<typename F>
QList<DataType_ResultData> section(const QVector<double>& x, const QVector<double>& z, F f)
{
    // Every record shares the same level vector z, and record i holds f(i, j) for each level j, so
    // value and depth always have equal lengths.
    QList<DataType_ResultData> s;
    for (int i = 0; i < x.size(); ++i) {
        DataType_ResultData r;
        r.x = x[i];
        r.depth = z;
        for (int j = 0; j < z.size(); ++j)
            r.value << f(i, j);
        s << r;
    }
    return s;
}

// Renders each record as its position and values, for the failure text of sectionsNear.
QString sectionText(const QList<DataType_ResultData>& s)
{
    QStringList rows;
    for (const DataType_ResultData& r : s)
        rows << QString("x=%1 %2").arg(r.x).arg(hwtest::describe(r.value));
    return rows.join("; ");
}

// Requires equal record counts, exactly equal positions and level vectors, and values within the
// 1e-12 tolerances; on the first mismatch it writes the reason and both whole sections to *why and
// returns false.
bool sectionsNear(const QList<DataType_ResultData>& a, const QList<DataType_ResultData>& b,
                  QString* why)
{
    if (a.size() != b.size()) {
        *why = QString("%1 records, expected %2").arg(a.size()).arg(b.size());
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        QString detail;
        if (a[i].x != b[i].x || a[i].depth != b[i].depth
            || !hwtest::vectorsNear(a[i].value, b[i].value, 1e-12, 1e-12, &detail)) {
            *why = QString("record %1: %2\nactual   %3\nexpected %4")
                       .arg(i).arg(detail, sectionText(a), sectionText(b));
            return false;
        }
    }
    return true;
}

// Signal names in the order the controller emits them, with the arguments
// the tests look at.
struct Recorder {
    // Tags are appended in emission order, so a test compares the whole sequence at once, such as
    // contour, iso, points.
    QStringList order;
    QList<DataType_ResultData> isoSection;
    QList<DataType_ResultData> pointSection;
    QVector<TopoData> isoTopography;
    QVector<TopoData> pointTopography;
    double isoDepth = 0.0;
    double pointDepth = 0.0;
    // -1 and the other defaults tell "never emitted" apart from a received value.
    int isoMethod = -1;
    bool isoFlag = false;
    int isoRampSize = 0;
    int contourMethod = -1;
    // One entry per central-widget signal, so its size also counts how many were sent.
    QList<bool> central;
    QVector<double> lineStations;
    LayerModeler modeler;
    QList<DataType_ResultData> modelerSection;

    // Must be called before the model call under test; each connected lambda appends its tag to
    // order and keeps the arguments the tests check.
    void attach(DataModel* m)
    {
        QObject::connect(m, &DataModel::signal_FittingMethodActionReset, [this] { order << "reset"; });
        QObject::connect(m, &DataModel::signal_CentralWidgetChanged, [this](bool b) {
            order << "central";
            central << b;
        });
        QObject::connect(m, &DataModel::signal_Mesh, [this](QVector<double>, InvParam) { order << "mesh"; });
        QObject::connect(m, &DataModel::signal_StaticResistivity, [this](float, float) { order << "range"; });
        QObject::connect(m, &DataModel::signal_2DLineSectionGraphChanged,
                         [this](QVector<QVector<double> >, QVector<double>, QVector<double> s) {
                             order << "profile";
                             lineStations = s;
                         });
        QObject::connect(m, &DataModel::signal_MenuEnable, [this](int) { order << "menu"; });
        QObject::connect(m, &DataModel::signal_FiseSaveButtonEnalbe, [this](bool) { order << "save"; });
        QObject::connect(m, &DataModel::signal_FileExportButtonEnable, [this](bool) { order << "export"; });
        QObject::connect(m, &DataModel::signal_ContourMethod, [this](int method) {
            order << "contour";
            contourMethod = method;
        });
        // Only the size of the colour ramp is kept, because the tests check its length and not its
        // colours.
        QObject::connect(m, &DataModel::signal_2DISOGraphChanged,
                         [this](QList<DataType_ResultData>& s, QVector<TopoData> t, double d,
                                QMap<float, QColor> ramp, int method, bool flag) {
                             order << "iso";
                             isoSection = s;
                             isoTopography = t;
                             isoDepth = d;
                             isoRampSize = ramp.size();
                             isoMethod = method;
                             isoFlag = flag;
                         });
        QObject::connect(m, &DataModel::signal_2DPointData,
                         [this](QList<DataType_ResultData>& s, QVector<TopoData> t,
                                QMap<float, QColor>, double d) {
                             order << "points";
                             pointSection = s;
                             pointTopography = t;
                             pointDepth = d;
                         });
        QObject::connect(m, &DataModel::signal_SectionCleared, [this] { order << "cleared"; });
        QObject::connect(m, &DataModel::signal_Modelerinput,
                         [this](LayerModeler model, QList<DataType_ResultData> s) {
                             order << "modeler";
                             modeler = model;
                             modelerSection = s;
                         });
    }
};

} // namespace

// Model-calculation files, re-scaling a shown section inside their areas,
// the line section of the model calculation and the three-dimensional
// inversion of all lines in use.
class TestDataModelModelCalc : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() before and cleanup() after each test function, so no state carries over
    // from one test to the next.
    void init();
    void cleanup();

    void readModelFile_data();
    void readModelFile();
    void readModelFileRefuses_data();
    void readModelFileRefuses();

    void rescaleLevels_data();
    void rescaleLevels();
    void rescaleInsideAreasOnly();
    void blanksStayBlank();
    void rescaleEmitsAndStores();
    void rescaleWithoutSection();
    void fileThatDoesNotReadChangesNothing();
    void sendModelerInput();

    void lineSection_data();
    void lineSection();
    void lineSectionStops_data();
    void lineSectionStops();
    void shownLineThenModelFile();

    void threeDimensionalEdges_data();
    void threeDimensionalEdges();
    void threeDimensionalWithoutElevations();
    void threeDimensionalOnOneLine_data();
    void threeDimensionalOnOneLine();
    void threeDimensionalCountsStationsWhileTheWindowAnswers();
    void threeDimensionalCountsToTheEndWithDeadStations();
    void threeDimensionalFollowsElevations();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString writeText(const QString& name, const QString& text) const;
    // The suffix defaults to the project format that all tests here write.
    void open(const QString& file, const QString& suffix = QStringLiteral("QELVA"));
    // Writes coordinates and ground into every line's stations except those of the line named
    // skippedLine; the default -1 matches no line, since lines are named from 1.
    void setCoordinates(const QString& file, double skippedLine = -1.0) const;
    // Projected coordinates: x 500000 + station, lines `apart` metres apart
    // from northing 3000000, every other station `wander` metres off the
    // line to one side and the rest to the other; elevation 1200.
    void setTrack(const QString& file, double apart, double wander) const;

    // Recreated in every init(), so files written by one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    DataModel* m_model = nullptr;
    // Owned here and handed to the model by loadProject; null until open() runs.
    LibHORM* m_lib = nullptr;
    QStringList m_messages;
    // Counts the dialogs the model tried to show, each of which the answerer rejected.
    int m_dialogRuns = 0;
};

void TestDataModelModelCalc::init()
{
    // The shared types are registered before any model exists, so the queued and recorded signals
    // can carry them.
    registerSharedTypes();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_model = new DataModel(nullptr);
    m_messages.clear();
    m_dialogRuns = 0;
    // Messages are collected instead of shown, so the tests can compare the exact text the user
    // would have read.
    UserPrompt::setMessageAnswerer([this](const QString& text) { m_messages << text; });
    // Every dialog is answered Rejected at once, which is how the line section ends up unsmoothed
    // in lineSection.
    UserPrompt::setDialogAnswerer([this](QDialog*) {
        ++m_dialogRuns;
        return int(QDialog::Rejected);
    });
}

void TestDataModelModelCalc::cleanup()
{
    // The model was handed m_lib by loadProject, so the project is closed before the library is
    // deleted.
    m_model->closeProject();
    delete m_lib;
    m_lib = nullptr;
    delete m_model;
    m_model = nullptr;
    // Empty answerers drop the lambdas that capture this fixture, which is about to be destroyed.
    UserPrompt::setMessageAnswerer({});
    UserPrompt::setDialogAnswerer({});
}

// Returns the full path on success and an empty string when the file cannot be created; callers
// pass the result straight to the model.
QString TestDataModelModelCalc::writeText(const QString& name, const QString& text) const
{
    QFile f(path(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    QTextStream(&f) << text;
    return f.fileName();
}

// QVERIFY in a void helper returns only from open; the test has already been marked failed but
// goes on running after it.
void TestDataModelModelCalc::open(const QString& file, const QString& suffix)
{
    m_lib = new LibHORM;
    QVERIFY(m_lib->open(file));
    m_model->setFileSuffix(suffix);
    m_model->loadProject(m_lib);
}

// Every station gets x = its number, y = 100 x its line number and a ground
// that rises along the line; the stations of skippedLine keep none.
void TestDataModelModelCalc::setCoordinates(const QString& file, double skippedLine) const
{
    // A connection name unique to the file keeps addDatabase from replacing a connection opened
    // for another file.
    const QString name = "coords-" + file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("UPDATE Data_Point SET XCoord = NAME, "
                       "YCoord = 100 * (SELECT NAME FROM Data_Line WHERE Data_Line.ID = Data_LineID), "
                       "ZCoord = 300 + NAME * 0.5, HasZCoord = 1 "
                       "WHERE Data_LineID NOT IN (SELECT ID FROM Data_Line WHERE NAME = "
                       + QString::number(skippedLine) + ")"));
        db.close();
    }
    // The inner scope destroys db first, because Qt expects no handle to a connection to be alive
    // when removeDatabase removes it.
    QSqlDatabase::removeDatabase(name);
}

void TestDataModelModelCalc::setTrack(const QString& file, double apart, double wander) const
{
    const QString name = "track-" + file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("UPDATE Data_Point SET XCoord = 500000 + NAME, "
                                      "YCoord = 3000000 + %1 * (SELECT NAME FROM Data_Line WHERE Data_Line.ID = "
                                      "Data_LineID) + %2 * (1 - 2 * (CAST(NAME / 20 AS INTEGER) % 2)), "
                                      "ZCoord = 1200, HasZCoord = 1")
                           .arg(apart)
                           .arg(wander)));
        db.close();
    }
    // Same order as in setCoordinates: the handle dies before its connection is removed.
    QSqlDatabase::removeDatabase(name);
}

// --- Model-calculation files ---

void TestDataModelModelCalc::readModelFile_data()
{
    // One row per file: per area its low and high value and its corner count, plus the corners of
    // the first area.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVector<double> >("lows");
    QTest::addColumn<QVector<double> >("highs");
    QTest::addColumn<QVector<int> >("corners");
    QTest::addColumn<QVector<QPointF> >("firstOutline");

    // Text lines around the block are skipped, and one triangle with values 100 to 500 is read.
    QTest::newRow("blocks between text lines") << "modelcalc_example.txt"
        << QVector<double>{100} << QVector<double>{500} << QVector<int>{3}
        << QVector<QPointF>{{100, -10}, {200, -10}, {150, -60}};
    // Prefixes qualify, case counts, plus and the other separators split.
    QTest::newRow("keywords and separators") << "modelcalc_keywords.txt"
        << QVector<double>{10, -5, 0.5} << QVector<double>{20, -6, 1.5} << QVector<int>{2, 1, 0}
        << QVector<QPointF>{{1, 2}, {3, 4}};
    // An exponent's sign is part of its number; a plus elsewhere still
    // splits (1e+1+2e+1 is 10 and 20).
    QTest::newRow("numbers with exponents") << "modelcalc_exponents.txt"
        << QVector<double>{0.5, 50} << QVector<double>{1.5, 250} << QVector<int>{1, 3}
        << QVector<QPointF>{{10, 20}};
}

// Reads the file straight through readModelFile, with no project open.
void TestDataModelModelCalc::readModelFile()
{
    QFETCH(QString, file);
    QFETCH(QVector<double>, lows);
    QFETCH(QVector<double>, highs);
    QFETCH(QVector<int>, corners);
    QFETCH(QVector<QPointF>, firstOutline);

    // Areas come back in file order, so index i of each expected vector belongs to block i.
    const QVector<ModelArea> areas = m_model->readModelFile(kDataDir + "/" + file);
    QCOMPARE(areas.size(), lows.size());
    for (int i = 0; i < areas.size(); ++i) {
        QCOMPARE(areas[i].low, lows[i]);
        QCOMPARE(areas[i].high, highs[i]);
        QCOMPARE(areas[i].outline.size(), corners[i]);
    }
    // An empty expected outline skips the corner check, so areas[0] is only read when an outline
    // is expected.
    if (!firstOutline.isEmpty())
        QCOMPARE(QVector<QPointF>(areas[0].outline), firstOutline);
}

// A file is taken whole or not at all: what is wrong is named with its
// block and line.
void TestDataModelModelCalc::readModelFileRefuses_data()
{
    // Each row pairs a file that must be refused with the exact problem text readModelFile
    // reports.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("told");

    QTest::newRow("block cut off by the end") << "modelcalc_short_end.txt"
        << "第2块（第4行起）缺少4个角点中的第3个，文件在第6行后结束";
    QTest::newRow("block cut off by the next") << "modelcalc_interrupted.txt"
        << "第1块（第1行起）缺少3个角点中的第3个，第4行已开始下一块";
    QTest::newRow("lines short of tokens") << "modelcalc_short_lines.txt"
        << "第3行（第1块的2个角点中的第2个）只有1个数，应有两个";
    QTest::newRow("numbers not finite") << "modelcalc_not_finite.txt"
        << "第2行（第1块的1个角点中的第1个）的“nan”不是数字";
    QTest::newRow("word as a value") << "modelcalc_word_value.txt"
        << "第3行（第1块的取值范围行）的“low”不是数字";
    QTest::newRow("header without count") << "modelcalc_header_only.txt" << "第1块（第1行起）缺少角点数";
    QTest::newRow("negative count") << "modelcalc_negative_count.txt"
        << "第1块（第2行起）的角点数“-1”不是非负整数";
    QTest::newRow("no block") << "modelcalc_prose.txt" << "文件中没有以floor或section开头的模型块";
    QTest::newRow("empty file") << "modelcalc_empty.txt" << "文件为空";
    // A file that does not exist is refused with its own message rather than a general open
    // failure.
    QTest::newRow("missing file") << "no_such_model.txt" << "文件不存在";
    // kDataDir + "/." names the folder itself, which exists but cannot be opened as a file.
    QTest::newRow("folder") << "." << "无法打开文件";
}

void TestDataModelModelCalc::readModelFileRefuses()
{
    QFETCH(QString, file);
    QFETCH(QString, told);
    QString problem;
    // A refused file must give no areas at all, even when earlier blocks in it were complete.
    QVERIFY(m_model->readModelFile(kDataDir + "/" + file, &problem).isEmpty());
    QCOMPARE(problem, told);
}

// --- Re-scaling a stored section ---

// Five stations whose rows are constant across the line, so that the
// sideways smoothing keeps what the re-scaling did.
void TestDataModelModelCalc::rescaleLevels_data()
{
    // levelValues holds one value per level (0, -10, -20, -30), shared by every station.
    QTest::addColumn<QVector<double> >("levelValues");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QVector<double> >("expected");

    // The rectangle from x -5 to 45 and from level 5 to -25 encloses the levels 0, -10 and -20 at
    // every station but not level -30, whose value is always left as it was.
    const QString levels0to20 = "floor 4\n-5 5\n45 5\n45 -25\n-5 -25\n%1 %2\n";
    const QVector<double> ramp{20, 50, 80, 1000};
    // Stored 20..80 maps linearly onto 100..500: 50 gives (50 - 20) * 400 / 60 + 100 = 300, and
    // 1000 lies outside the area.
    QTest::newRow("20..80 onto 100..500") << ramp << levels0to20.arg(100).arg(500)
                                          << QVector<double>{100, 300, 500, 1000};
    // A high below the low turns the mapping round: 20 gives 500 and 80 gives 100.
    QTest::newRow("reversed range") << ramp << levels0to20.arg(500).arg(100)
                                    << QVector<double>{500, 300, 100, 1000};
    // Inside values with no spread cannot be stretched, so each takes the middle of the range,
    // (100 + 500) / 2 = 300.
    QTest::newRow("equal values to the middle") << QVector<double>{40, 40, 40, 1000}
                                                << levels0to20.arg(100).arg(500)
                                                << QVector<double>{300, 300, 300, 1000};
    // 1e-18 is a blank cell: it stays as it is, and the range is taken from 20 and 80 only.
    QTest::newRow("blank cells not counted") << QVector<double>{1e-18, 20, 80, 1000}
                                             << levels0to20.arg(100).arg(500)
                                             << QVector<double>{1e-18, 100, 500, 1000};
    // The triangle lies far from every cell, so nothing is re-scaled and the constant rows survive
    // the smoothing unchanged.
    QTest::newRow("area without cells") << ramp << "floor 3\n500 500\n600 500\n550 400\n1 2\n"
                                        << ramp;
    // Level -30 lies on the outline's top edge: its cells count as inside
    // (all 1000, so the middle of 7..9); level -20 lies above it.
    QTest::newRow("cells on an edge count") << ramp << "floor 4\n0 -30\n40 -30\n40 -60\n0 -60\n7 9\n"
                                            << QVector<double>{20, 50, 80, 8};
    // A cell in two areas takes the later area's mapping of its stored value.
    QTest::newRow("later area wins")
        << ramp
        << "floor 4\n-5 5\n45 5\n45 -35\n-5 -35\n0 980\nsection 4\n-5 5\n45 5\n45 -15\n-5 -15\n100 500\n"
        << QVector<double>{100, 500, 60, 980};
    // A null file name makes the test pass a path that was never written, and the section must
    // come back untouched.
    QTest::newRow("missing file") << ramp << QString() << ramp;
}

// In the "later area wins" row the floor maps the inside span 20..1000 onto 0..980, which turns 80
// into 60 and 1000 into 980; the section then maps 20..50 from the stored values onto 100..500,
// overriding levels 0 and -10.
void TestDataModelModelCalc::rescaleLevels()
{
    QFETCH(QVector<double>, levelValues);
    QFETCH(QString, model);
    QFETCH(QVector<double>, expected);

    const QVector<double> x{0, 10, 20, 30, 40};
    const QVector<double> z{0, -10, -20, -30};
    // Every station gets the same column, so the five-point sideways smoothing cannot change a
    // value the re-scaling set.
    m_model->sectionResults = section(x, z, [&](int, int j) { return levelValues[j]; });
    // writeText returns an empty string if the file cannot be written, which would show up here as
    // an unreadable file.
    const QString file = model.isNull() ? path("missing.txt") : writeText("areas.txt", model);

    // computeModelSection works in place on sectionResults, and the test compares the result with
    // the expected grid.
    m_model->computeModelSection(file);

    const QList<DataType_ResultData> want = section(x, z, [&](int, int j) { return expected[j]; });
    QString why;
    QVERIFY2(sectionsNear(m_model->sectionResults, want, &why), qPrintable(why));
}

// Cells outside every area keep their stored values up to the sideways
// smoothing, which then runs over the whole section.
void TestDataModelModelCalc::rescaleInsideAreasOnly()
{
    // Seven stations by five levels (35 cells) give enough room for the area to hold some cells
    // and miss others.
    const QVector<double> x{0, 10, 20, 30, 40, 50, 60};
    const QVector<double> z{100, 95, 90, 85, 80};
    // The term (i * j) % 4 breaks the linear pattern; for example i = 2, j = 3 gives 10 + 14 + 9 +
    // 2 = 35.
    auto stored = [](int i, int j) { return 10.0 + 7.0 * i + 3.0 * j + (i * j % 4); };
    m_model->sectionResults = section(x, z, stored);
    // A triangle over stations 10..40 between 97 and 82, mapped onto the
    // falling range -100..-200 (values at or below the blank marker).
    const QPolygonF outline(QVector<QPointF>{{10, 97}, {40, 97}, {40, 82}});
    // The file starts with a text line before the block, and its values run from -100 down to
    // -200.
    const QString file = writeText("areas.txt", "note\nfloor 3\n10 97\n40 97\n40 82\n-100 -200\n");

    m_model->computeModelSection(file);

    // The expected section is rebuilt with the same Data_Calc routines for the inside test and the
    // smoothing, so only the model's way of combining them is under test.
    Data_Calc calc(nullptr);
    double vmin = 1e300;
    double vmax = -1e300;
    for (int i = 0; i < x.size(); ++i) {
        for (int j = 0; j < z.size(); ++j) {
            // Only cells that pointInArea places inside the triangle set the stored range.
            if (calc.pointInArea(outline, QPointF(x[i], z[j]))) {
                vmin = std::min(vmin, stored(i, j));
                vmax = std::max(vmax, stored(i, j));
            }
        }
    }
    // A real spread is needed, or the equal-values rule would apply instead of the linear map.
    QVERIFY(vmax > vmin);
    int insideCount = 0;
    const QList<DataType_ResultData> premap = section(x, z, [&](int i, int j) {
        if (!calc.pointInArea(outline, QPointF(x[i], z[j])))
            return stored(i, j);
        ++insideCount;
        // The inside minimum maps to -100 and the maximum to -200: slope -100 / (vmax - vmin),
        // offset -100.
        return (stored(i, j) - vmin) * ((-200.0 - -100.0) / (vmax - vmin)) + -100.0;
    });
    // At least 4 cells inside and more than 10 outside, so the test covers both the re-scaled
    // cells and the ones that are only smoothed.
    QVERIFY(insideCount >= 4);
    QVERIFY(insideCount < x.size() * z.size() - 10);
    // The smoothing runs over the whole re-mapped section, inside and outside cells alike.
    const QList<DataType_ResultData> want = calc.smoothCurves(premap.toVector());
    QString why;
    QVERIFY2(sectionsNear(m_model->sectionResults, want, &why), qPrintable(why));
}

// The sideways smoothing leaves blank cells blank and means each valued
// cell over its valued neighbours only; a row without blanks gets the
// plain five-point smoothing.
void TestDataModelModelCalc::blanksStayBlank()
{
    // Two levels (5 and 0) at three stations; the top row holds the one blank cell, at station 0.
    m_model->sectionResults = section({0, 10, 20}, {5, 0}, [](int i, int j) {
        const QVector<double> top{1e-18, 10, 40};
        const QVector<double> below{1, 2, 6};
        return j == 0 ? top[i] : below[i];
    });
    // An area away from every cell: the smoothing alone.
    m_model->computeModelSection(writeText("areas.txt", "floor 3\n500 500\n600 500\n550 400\n1 2\n"));

    // A reference, so the checks read the section the model holds after the call.
    const QList<DataType_ResultData>& s = m_model->sectionResults;
    QCOMPARE(s.size(), 3);
    // A blank stays exactly 1e-18; it is neither smoothed nor counted as a neighbour.
    QCOMPARE(s[0].value[0], 1e-18);
    // Windows (clamped) 0,0,1,2,2 and 0,1,2,2,2 without the blank station 0.
    HW_COMPARE_NEAR(s[1].value[0], (10.0 + 40.0 + 40.0) / 3.0, 1e-12);
    // Station 2's clamped window 0,1,2,2,2 holds 10, 40, 40 and 40 once the blank is dropped, so
    // four values are averaged to 32.5.
    HW_COMPARE_NEAR(s[2].value[0], (10.0 + 40.0 + 40.0 + 40.0) / 4.0, 1e-12);
    // Row without blanks: station 0's window 0,0,0,1,2 gives (1 + 1 + 1 + 2 + 6) / 5 = 2.2;
    // stations 1 and 2 give 16 / 5 = 3.2 and 21 / 5 = 4.2.
    HW_COMPARE_NEAR(s[0].value[1], 2.2, 1e-12);
    HW_COMPARE_NEAR(s[1].value[1], 3.2, 1e-12);
    HW_COMPARE_NEAR(s[2].value[1], 4.2, 1e-12);
}

void TestDataModelModelCalc::rescaleEmitsAndStores()
{
    Recorder rec;
    rec.attach(m_model);
    // The method value is expected back unchanged as the contour method and as the iso method.
    m_model->transRelaxMethod = 2;
    m_model->invParam.inversionDepth = 70.0;
    m_model->invParam.topography = {{0, 999}};   // not the section's ground
    // Two ground points with the second at 14; the views must get these, not the parameters'
    // ground.
    m_model->resultTopography = {{0, 12}, {40, 14}};
    // Level 0 holds 10, 20, 30, 40, 50 and level -10 holds 11 to 51.
    m_model->sectionResults = section({0, 10, 20, 30, 40}, {0, -10}, [](int i, int j) { return 10.0 * (i + 1) + j; });
    // The thin rectangle from level 1 to -1 holds level 0 only, across every station from 0 to 40.
    const QString file = writeText("areas.txt", "floor 4\n-1 1\n41 1\n41 -1\n-1 -1\n100 500\n");

    // A successful run must send contour, then iso, then points, and nothing else.
    m_model->computeModelSection(file);

    QCOMPARE(rec.order, (QStringList{"contour", "iso", "points"}));
    QCOMPARE(rec.contourMethod, 2);
    QCOMPARE(rec.isoMethod, 2);
    QVERIFY(rec.isoFlag);
    // The iso signal must carry a colour ramp of 26 entries.
    QCOMPARE(rec.isoRampSize, 26);
    QCOMPARE(rec.isoDepth, 70.0);
    QCOMPARE(rec.pointDepth, 70.0);
    // The topography sent is resultTopography's two points, and invParam's single point at 999 is
    // not used.
    QCOMPARE(rec.isoTopography.size(), 2);
    QCOMPARE(rec.isoTopography[1].elevation, 14.0);
    QCOMPARE(rec.pointTopography.size(), 2);
    QString why;
    QVERIFY2(sectionsNear(rec.isoSection, m_model->sectionResults, &why), qPrintable(why));
    QVERIFY2(sectionsNear(rec.pointSection, m_model->sectionResults, &why), qPrintable(why));
    // Level 0 re-scaled onto 100..500 (10..50) and smoothed; level -10 kept.
    Data_Calc calc(nullptr);
    // Level 0 maps 10..50 onto 100..500, so station i gets 100 + 100 i; level -10 keeps 10(i + 1)
    // + 1.
    const QList<DataType_ResultData> want = calc.smoothCurves(
        section({0, 10, 20, 30, 40}, {0, -10}, [](int i, int j) {
            return j == 0 ? 100.0 + 100.0 * i : 10.0 * (i + 1) + 1;
        }).toVector());
    QVERIFY2(sectionsNear(m_model->sectionResults, want, &why), qPrintable(why));
    // The layer results must equal the linear classes of the new section, so they are rebuilt on
    // every successful run.
    QVERIFY2(sectionsNear(m_model->layerResults, calc.linearClasses(want), &why), qPrintable(why));

    // Running it again re-scales the already re-scaled section.
    double vmin = 1e300;
    // The second run re-scales from the smoothed level 0, so its range comes from want and not
    // from the raw values.
    double vmax = -1e300;
    for (const DataType_ResultData& r : want) {
        vmin = std::min(vmin, r.value[0]);
        vmax = std::max(vmax, r.value[0]);
    }
    QList<DataType_ResultData> again = want;
    // Each level-0 value maps onto 100..500 again: (v - vmin) * 400 / (vmax - vmin) + 100.
    for (DataType_ResultData& r : again)
        r.value[0] = (r.value[0] - vmin) * (400.0 / (vmax - vmin)) + 100.0;
    m_model->computeModelSection(file);
    // Three more signals follow the first three.
    QCOMPARE(rec.order.size(), 6);
    QVERIFY2(sectionsNear(m_model->sectionResults, calc.smoothCurves(again.toVector()), &why),
             qPrintable(why));
}

void TestDataModelModelCalc::rescaleWithoutSection()
{
    Recorder rec;
    rec.attach(m_model);
    // Layer results left from before must survive a run that has no section to work on.
    m_model->layerResults = section({1}, {0}, [](int, int) { return 3.0; });
    // The model file itself is valid, so only the missing section can make the run stop.
    m_model->computeModelSection(kDataDir + "/modelcalc_example.txt");
    // The views drop what they show, and the user learns why.
    QCOMPARE(rec.order, QStringList{"cleared"});
    // The user is told once, with the exact text the model uses when a line has no section.
    QCOMPARE(m_messages, QStringList{"该测线没有反演断面，无法进行模型计算"});
    QVERIFY(m_model->sectionResults.isEmpty());
    // Only the views are cleared: layerResults keeps its one record.
    QCOMPARE(m_model->layerResults.size(), 1);
}

// Neither re-scaled nor smoothed, nothing sent to the views: the user is
// told which file and what in it.
void TestDataModelModelCalc::fileThatDoesNotReadChangesNothing()
{
    Recorder rec;
    rec.attach(m_model);
    // Squared station numbers make the rows uneven, so any smoothing that ran would change them.
    const QList<DataType_ResultData> stored =
        section({0, 10, 20, 30, 40}, {0, -10}, [](int i, int j) { return 10.0 * (i * i + 1) + j; });
    const QList<DataType_ResultData> layers = section({1}, {0}, [](int, int) { return 3.0; });
    // A block that declares 4 corners but gives only 2 before the file ends.
    const QString shortBlock = writeText("short.txt", "floor 4\n-1 1\n41 1\n");
    // The three ways a file can fail to give areas: cut short, missing and without any block.
    const QStringList files{shortBlock, path("missing.txt"), kDataDir + "/modelcalc_prose.txt"};
    const QStringList told{"第1块（第1行起）缺少4个角点中的第3个，文件在第3行后结束", "文件不存在",
                           "文件中没有以floor或section开头的模型块"};
    // Section, layers and messages are reset for each file; rec.order is never cleared, so it must
    // stay empty across all three.
    for (int i = 0; i < files.size(); ++i) {
        m_model->sectionResults = stored;
        m_model->layerResults = layers;
        m_messages.clear();
        m_model->computeModelSection(files[i]);
        // No signal at all may be sent, not even a clearing one.
        QVERIFY2(rec.order.isEmpty(), qPrintable(rec.order.join(' ')));
        QString why;
        QVERIFY2(sectionsNear(m_model->sectionResults, stored, &why), qPrintable(why));
        QVERIFY2(sectionsNear(m_model->layerResults, layers, &why), qPrintable(why));
        // The message names the path with native separators, followed by the reader's reason.
        QCOMPARE(m_messages, QStringList{QStringLiteral("未导入模型文件 %1：%2。")
                                             .arg(QDir::toNativeSeparators(files[i]), told[i])});
    }
}

void TestDataModelModelCalc::sendModelerInput()
{
    Recorder rec;
    rec.attach(m_model);
    // A 2-by-2 section that must be passed on unchanged with the modeler input.
    m_model->sectionResults = section({0, 10}, {0, -5}, [](int i, int j) { return i + j + 1.0; });

    // A missing file sends no signal and tells the user, in the same form as computeModelSection's
    // message.
    m_model->sendModelerInput(kDataDir + "/no_such_model.txt");
    QVERIFY(rec.order.isEmpty());
    QCOMPARE(m_messages, QStringList{QStringLiteral("未导入模型文件 %1：文件不存在。")
                                         .arg(QDir::toNativeSeparators(kDataDir + "/no_such_model.txt"))});

    // A valid file sends exactly one modeler signal.
    m_model->sendModelerInput(kDataDir + "/model_good.txt");
    QCOMPARE(rec.order, QStringList{"modeler"});
    // The good file must give three regions and the stated name.
    QCOMPARE(rec.modeler.regions.size(), 3);
    QCOMPARE(rec.modeler.name, QString("二层模型 A, test: 1"));
    QString why;
    // The signal carries the current stored section itself, neither re-scaled nor smoothed.
    QVERIFY2(sectionsNear(rec.modelerSection, m_model->sectionResults, &why), qPrintable(why));
}

// --- The line section of the model calculation ---

void TestDataModelModelCalc::lineSection_data()
{
    // method becomes transRelaxMethod; order is the exact signal sequence expected for it.
    QTest::addColumn<int>("method");
    QTest::addColumn<QStringList>("order");
    // Station by station: no mesh signal, but a range and a profile.
    QTest::newRow("station by station") << 1
        << QStringList{"reset", "central", "range", "profile", "menu", "save", "export"};
    // Profile: the same as station by station with mesh sent before the range.
    QTest::newRow("profile") << 2
        << QStringList{"reset", "central", "mesh", "range", "profile", "menu", "save", "export"};
    // No inversion: the line is still read and reported, but neither range nor profile is sent.
    QTest::newRow("no inversion") << 0 << QStringList{"reset", "central", "menu", "save", "export"};
}

void TestDataModelModelCalc::lineSection()
{
    QFETCH(int, method);
    QFETCH(QStringList, order);

    const QString file = path("p.QELVA");
    QVERIFY(writeProject(file, {surveyLine(1, 3), surveyLine(2, 6)}));
    setCoordinates(file);
    open(file);
    // What an earlier line left must not survive a line without a section.
    m_model->sectionResults = section({1}, {0}, [](int, int) { return 3.0; });
    // Stale layers too, so the method-0 branch can check both are emptied.
    m_model->layerResults = m_model->sectionResults;
    m_model->transRelaxMethod = method;
    Recorder rec;
    rec.attach(m_model);

    // Row 1 is the second line, which has 6 stations.
    m_model->computeLineSection(1);

    // The whole sequence is compared, so an extra or reordered signal fails the test.
    QCOMPARE(rec.order, order);
    QCOMPARE(rec.central, QList<bool>{false});
    // The row and line number are stored before any inversion, whatever the method.
    QCOMPARE(m_model->currentLineRow, 1);
    QCOMPARE(m_model->currentLineNumber, 2.0);
    const QVector<double> stations{0, 20, 40, 60, 80, 100};
    // The report fields are filled for every method, including method 0.
    QCOMPARE(m_model->reportDistances, stations);
    // Station positions reach the views only through the profile signal, which method 0 never
    // sends.
    QCOMPARE(rec.lineStations, method == 0 ? QVector<double>{} : stations);
    QCOMPARE(m_model->reportTimes, gateTimes());
    QCOMPARE(m_model->reportCurves.size(), gateTimes().size());
    // One coordinate per station of the line.
    QCOMPARE(m_model->lineCoordinates.size(), 6);
    // The ground of the line is the topography of the parameters and of
    // the results.
    QCOMPARE(m_model->invParam.topography.size(), 6);
    QCOMPARE(m_model->invParam.topography[5].elevation, 350.0);
    // Without an inversion there is no result, and so no ground for it either.
    QCOMPARE(m_model->resultTopography.size(), method == 0 ? 0 : 6);

    Data_Calc calc(nullptr);
    QString why;
    if (method == 0) {
        // Method 0 never offers the smoothing dialog and leaves no section or layers.
        QCOMPARE(m_dialogRuns, 0);
        QVERIFY(m_model->sectionResults.isEmpty());
        QVERIFY(m_model->layerResults.isEmpty());
        return;
    }
    // The dialog was offered once and refused: the section is unsmoothed.
    QCOMPARE(m_dialogRuns, 1);
    // The dialog object still exists after it was refused.
    QVERIFY(m_model->smoothDialog != nullptr);
    QList<DataType_ResultData> want;
    if (method == 1) {
        // Each method fills only its own results, so the other list must be empty.
        QCOMPARE(m_model->stationResults.size(), 6);
        QVERIFY(m_model->profileResults.isEmpty());
        // The expected grid is built from the model's own station results with the same builder,
        // so only the model's choice of builder and arguments is checked.
        want = ModelFiles::buildSectionGrid(m_model->stationResults, 100.0, 100.0, 0.3, GRID_FIXED, 5.0,
                                            m_model->invParam.topography);
    } else {
        QCOMPARE(m_model->profileResults.size(), 6);
        QVERIFY(m_model->stationResults.isEmpty());
        // The profile method uses the second builder, on the profile results.
        want = ModelFiles::buildSectionGrid2(m_model->profileResults, 0.3, m_model->invParam.topography, 100.0);
    }
    QCOMPARE(m_model->sectionResults.size(), 6);
    QVERIFY2(sectionsNear(m_model->sectionResults, want, &why), qPrintable(why));
    // The section stands on the ground: its top lies at the highest station.
    double top = -1e300;
    // Record 5 is the last station, where the ground is highest at 350.
    for (double level : m_model->sectionResults[5].depth)
        top = std::max(top, level);
    // One metre of tolerance around the ground, since the grid's levels need not fall exactly on
    // it.
    QVERIFY2(std::fabs(top - 350.0) <= 1.0, qPrintable(QString::number(top)));

    // The model-calculation road: the stored section then re-scaled.
    const QString areas = writeText("areas.txt", "floor 4\n-10 1000\n110 1000\n110 -1000\n-10 -1000\n1 2\n");
    // The rectangle from -10 to 110 and from 1000 to -1000 covers every cell, so every valued cell
    // must end up in 1..2.
    m_model->computeModelSection(areas);
    // The model-calculation signals follow straight after the line section's.
    QCOMPARE(rec.order.mid(order.size()), (QStringList{"contour", "iso", "points"}));
    QCOMPARE(rec.isoTopography.size(), 6);
    // Blank cells (kNoValue) are allowed; every other value must lie in the range, within
    // rounding.
    for (const DataType_ResultData& r : m_model->sectionResults) {
        for (double v : r.value)
            QVERIFY2((v >= 1.0 - 1e-12 && v <= 2.0 + 1e-12) || v == ModelFiles::kNoValue, qPrintable(QString::number(v)));
    }
}

void TestDataModelModelCalc::lineSectionStops_data()
{
    // reset tells whether the model is expected to announce a reset before stopping.
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("reset");
    // Invalid rows stop before any signal.
    QTest::newRow("row -1") << -1 << false;
    // The project has four lines (rows 0 to 3), so row 4 is past the end.
    QTest::newRow("row past the lines") << 4 << false;
    QTest::newRow("one station") << 0 << true;
    QTest::newRow("no usable station") << 1 << true;
    QTest::newRow("one usable station") << 2 << true;
}

void TestDataModelModelCalc::lineSectionStops()
{
    QFETCH(int, row);
    QFETCH(bool, reset);

    const QString file = path("p.QELVA");
    // Stations 0 and 2 go out of use, leaving station 20 alone.
    LineDef oneUsable = surveyLine(3, 3);
    oneUsable.stations[0].use = 0;
    oneUsable.stations[2].use = 0;
    QVERIFY(writeProject(file, {surveyLine(1, 1), surveyLine(2, 4, 1, 0), oneUsable, surveyLine(4, 4)}));
    open(file);
    // Sentinel values that must survive: the model has to stop before it rewrites the report
    // fields.
    m_model->sectionResults = section({1}, {0}, [](int, int) { return 3.0; });
    m_model->reportDistances = {7};
    m_model->currentLineNumber = 9.0;
    Recorder rec;
    rec.attach(m_model);

    // Called on the opened project; no coordinates were written for these lines.
    m_model->computeLineSection(row);

    // The requested row is stored even when it is invalid.
    QCOMPARE(m_model->currentLineRow, row);
    // Only the reset signal may be sent, and only for valid rows.
    QCOMPARE(rec.order, reset ? QStringList{"reset"} : QStringList{});
    QCOMPARE(m_model->reportDistances, QVector<double>{7});
    QCOMPARE(m_model->currentLineNumber, 9.0);
    // A stopped line never offers the smoothing dialog.
    QCOMPARE(m_dialogRuns, 0);
    // An invalid row changes nothing, including the stored section.
    if (!reset) {
        QCOMPARE(m_model->sectionResults.size(), 1);
        return;
    }
    // A line that gives no section leaves no other line's section behind:
    // the model calculation that follows clears the views and says why,
    // instead of re-scaling and showing the earlier line.
    QVERIFY(m_model->sectionResults.isEmpty());
    // The earlier signals are dropped so that only the model calculation's signals are compared.
    rec.order.clear();
    // A valid model file, so the only reason to stop is the missing section.
    m_model->computeModelSection(kDataDir + "/modelcalc_example.txt");
    QCOMPARE(rec.order, QStringList{"cleared"});
    QCOMPARE(m_messages, QStringList{"该测线没有反演断面，无法进行模型计算"});
}

// A generated line shown by a double-click, then a model file laid over
// it: cells whose whole smoothing window lies inside the area end in its
// range, cells whose window lies wholly outside keep the smoothed stored
// section.
void TestDataModelModelCalc::shownLineThenModelFile()
{
    // Two generated lines of 11 stations, each with one sample of length 1500.
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 11;
    o.samplesPerStation = 1;
    o.sampleLength = 1500;
    const ProjectGenerator generator(o);
    const QString file = path("gen.QELVA");
    QString error;
    QVERIFY2(generator.write(file, &error), qPrintable(error));
    open(file);

    // Shows line row 1 as a double-click on it would; the section the model stores is kept as the
    // baseline.
    m_model->showTreeNode(1, -1, -1);
    const QList<DataType_ResultData> stored = m_model->sectionResults;
    QCOMPARE(stored.size(), 11);
    // Row 1 is the second generated line.
    QCOMPARE(m_model->currentLineNumber, generator.lineNumbers()[1]);
    QVERIFY(!m_model->resultTopography.isEmpty());

    // The area: stations 60..140 (positions = station numbers), from the
    // lowest station top down 40 m.
    double lowestTop = 1e300;
    // The lowest station top sets the area, so every station's column reaches inside it.
    for (const TopoData& t : m_model->resultTopography)
        lowestTop = std::min(lowestTop, t.elevation);
    const double upper = lowestTop - 5.0;
    const double lower = lowestTop - 45.0;
    const QPolygonF outline(QVector<QPointF>{{60, upper}, {140, upper}, {140, lower}, {60, lower}});
    // The corners are written to three decimals, and the file starts with a text line before the
    // block.
    const QString areas = writeText("areas.txt", QString("layer of the model\nfloor 4\n60 %1\n140 %1\n140 %2\n60 %2\n1000 2000\n")
                                                      .arg(upper, 0, 'f', 3).arg(lower, 0, 'f', 3));
    Recorder rec;
    rec.attach(m_model);
    m_model->computeModelSection(areas);
    // The model-calculation signals are the only ones sent.
    QCOMPARE(rec.order, (QStringList{"contour", "iso", "points"}));

    Data_Calc calc(nullptr);
    // The stored section smoothed alone, which is what cells wholly outside the area must equal.
    const QList<DataType_ResultData> plain = calc.smoothCurves(stored.toVector());
    const QList<DataType_ResultData>& s = m_model->sectionResults;
    QCOMPARE(s.size(), stored.size());
    // Counters prove that both kinds of cell were actually checked.
    int inside = 0;
    int outside = 0;
    for (int i = 0; i < s.size(); ++i) {
        for (int j = 0; j < s[i].value.size(); ++j) {
            bool allIn = true;
            bool allOut = true;
            bool anyBlank = false;
            // The clamped five-station window k = i - 2 .. i + 2 matches the sideways smoothing,
            // so a cell whose whole window lies on one side of the outline gets its smoothed value
            // from that side alone.
            for (int k = i - 2; k <= i + 2; ++k) {
                const int c = std::max(0, std::min(s.size() - 1, k));
                const bool in = calc.pointInArea(outline, QPointF(stored[c].x, stored[c].depth[j]));
                allIn = allIn && in;
                allOut = allOut && !in;
                // Windows with any blank are skipped, since blanks are left out of the mean.
                anyBlank = anyBlank || stored[c].value[j] <= ModelFiles::kNoValue;
            }
            if (anyBlank)
                continue;
            // Mixed windows are not checked: their values blend re-scaled and stored cells.
            if (allIn) {
                ++inside;
                QVERIFY2(s[i].value[j] >= 1000.0 - 1e-9 && s[i].value[j] <= 2000.0 + 1e-9,
                         qPrintable(QString::number(s[i].value[j])));
            } else if (allOut) {
                // Wholly outside, the cell equals the plain smoothing to 1e-12.
                ++outside;
                HW_COMPARE_NEAR(s[i].value[j], plain[i].value[j], 1e-12);
            }
        }
    }
    // The chosen area must produce both kinds of window, or the checks above would be empty.
    QVERIFY(inside > 0);
    QVERIFY(outside > 0);
}

// --- Three-dimensional inversion ---

void TestDataModelModelCalc::threeDimensionalEdges_data()
{
    // Per line: 1 in use, 0 out of use, 2 in use without a usable station.
    QTest::addColumn<QVector<int> >("lineUses");
    // Inversion depth set before the call.
    QTest::addColumn<double>("depth");
    // Exact messages expected, in order.
    QTest::addColumn<QStringList>("messages");
    // Line numbers expected back in the output list.
    QTest::addColumn<QList<double> >("lineNumbers");
    // Whether any columns should come back.
    QTest::addColumn<bool>("columns");
    // Name of the line whose stations get no coordinates, or -1 for none.
    QTest::addColumn<double>("withoutElevation");

    // Shared expected message lists: none, the not-areal text and the flat-survey text.
    const QStringList none;
    const QStringList notAreal{QStringLiteral("未形成面积性测量")};
    const QStringList flat{Data_Calc_3D::flatSurveyMessage()};
    QTest::newRow("two in use, one out") << QVector<int>{1, 0, 1} << 100.0 << none
                                         << QList<double>{1, 3} << true << -1.0;
    // One line is no volume: told once, and nothing is read.
    QTest::newRow("one line") << QVector<int>{1} << 100.0 << flat << QList<double>{} << false << -1.0;
    // Without a project there is nothing to read, and the not-areal message is expected.
    QTest::newRow("no project") << QVector<int>{} << 100.0 << notAreal << QList<double>{} << false << -1.0;
    // Lines out of use are never read: no message, no numbers, no columns.
    QTest::newRow("all out of use") << QVector<int>{0, 0} << 100.0 << none << QList<double>{}
                                    << false << -1.0;
    QTest::newRow("a line without data") << QVector<int>{1, 2, 1} << 100.0 << none
                                         << QList<double>{1} << false << -1.0;
    // A negative depth stops before anything is read and tells the user nothing.
    QTest::newRow("negative depth") << QVector<int>{1, 1} << -20.0 << none << QList<double>{}
                                    << false << -1.0;
    // The marker 100000 of the first line's stations takes no part in the
    // levels while the second line has real elevations.
    QTest::newRow("a line without elevations") << QVector<int>{1, 1} << 60.0 << none
                                               << QList<double>{1, 2} << true << 1.0;
}

void TestDataModelModelCalc::threeDimensionalEdges()
{
    // Each row builds 4-station lines whose use and station use follow lineUses.
    QFETCH(QVector<int>, lineUses);
    QFETCH(double, depth);
    QFETCH(QStringList, messages);
    QFETCH(QList<double>, lineNumbers);
    QFETCH(bool, columns);
    QFETCH(double, withoutElevation);

    // The "no project" row opens nothing, so the model has no lines.
    if (!lineUses.isEmpty()) {
        QList<LineDef> defs;
        // Lines are named 1, 2, 3 and each has 4 stations (0 to 60), so after setCoordinates their
        // ground runs from 300 to 330.
        for (int i = 0; i < lineUses.size(); ++i)
            defs << surveyLine(i + 1, 4, lineUses[i] == 0 ? 0 : 1, lineUses[i] == 2 ? 0 : 1);
        const QString file = path("p.QELVA");
        QVERIFY(writeProject(file, defs));
        // The line named withoutElevation keeps its stations without coordinates.
        setCoordinates(file, withoutElevation);
        open(file);
    }
    m_model->invParam.inversionDepth = depth;
    Recorder rec;
    rec.attach(m_model);

    // A leftover 42 proves the output list is replaced, not appended to.
    QList<double> numbers{42};
    // calcTransRelax3D fills numbers with the line numbers it read and returns one column per
    // inverted station.
    const QList<DataType_ThreeResultData> result = m_model->calcTransRelax3D(numbers);

    QCOMPARE(m_messages, messages);
    QCOMPARE(numbers, lineNumbers);
    // One central(false) per line read, and no other signal, as the next check requires.
    QCOMPARE(rec.central, QVector<bool>(lineNumbers.size(), false).toList());
    QCOMPARE(rec.order.size(), lineNumbers.size());
    QCOMPARE(!result.isEmpty(), columns);
    if (columns) {
        // One column per station of each line read.
        QCOMPARE(result.size(), 4 * lineNumbers.size());
        // Elevations 300..330 on every line.
        for (const DataType_ThreeResultData& c : result) {
            QCOMPARE(c.z.first(), 330.0);
            // Depth 100: (330 - 200) / 5 + 1 = 27 levels; depth 60: (330 - 240) / 5 + 1 = 19.
            QCOMPARE(c.z.size(), int((330.0 - (300.0 - depth)) / 5.0) + 1);
            // Each level carries one value.
            QCOMPARE(c.z.size(), c.value.size());
        }
        // The topography is the last line's.
        QCOMPARE(m_model->invParam.topography.size(), 4);
        // The last station of the last line read stands at 330.
        QCOMPARE(m_model->invParam.topography[3].elevation, 330.0);
    }
}

// Without any elevation the library puts the columns at 0: so do the levels.
// (Without coordinates a station stands at its line and station number: the
// lines are numbered wide enough apart to enclose a volume.)
void TestDataModelModelCalc::threeDimensionalWithoutElevations()
{
    const QString file = path("p.QELVA");
    QVERIFY(writeProject(file, {surveyLine(10, 4), surveyLine(20, 4)}));
    // No coordinates are written, so every station lacks elevation.
    open(file);
    // Depth 50 at 5-metre steps gives 11 levels from 0 down to -50.
    m_model->invParam.inversionDepth = 50.0;

    // An empty list to be filled with the two lines read.
    QList<double> numbers;
    const QList<DataType_ThreeResultData> result = m_model->calcTransRelax3D(numbers);

    QCOMPARE(numbers, (QList<double>{10, 20}));
    // With no elevations the model builds no ground.
    QVERIFY(m_model->invParam.topography.isEmpty());
    // Two lines of 4 stations give 8 columns.
    QCOMPARE(result.size(), 8);
    for (const DataType_ThreeResultData& c : result) {
        // Levels start at 0 and step down by 5 to the depth.
        QCOMPARE(c.z, (QVector<double>{0, -5, -10, -15, -20, -25, -30, -35, -40, -45, -50}));
        // Every inverted value must be a positive finite resistivity.
        for (double v : c.value)
            QVERIFY(std::isfinite(v) && v > 0.0);
    }
}

void TestDataModelModelCalc::threeDimensionalOnOneLine_data()
{
    // Each row gives the lines to write and the spacing setTrack puts between them.
    QTest::addColumn<QList<LineDef> >("lines");
    QTest::addColumn<double>("apart");
    QTest::addColumn<double>("wander");
    // read tells whether the survey can only be found flat after the lines were read.
    QTest::addColumn<bool>("read");

    // A station whose curve cannot be inverted is left out once it is read.
    QList<StationDef> silent;
    // Six stations with all-zero curves at positions 0 to 100.
    for (int i = 0; i < 6; ++i)
        silent << gatedStation(i * 20.0, gateTimes(), QVector<double>(20, 0.0), QVector<double>(20, 0.0));

    // All stations lie on one line: the survey is flat.
    QTest::newRow("one straight line") << QList<LineDef>{surveyLine(1, 6)} << 100.0 << 0.0 << false;
    // Half a metre to either side still leaves a single line.
    QTest::newRow("one line wandering half a metre") << QList<LineDef>{surveyLine(1, 6)} << 100.0 << 0.5 << false;
    // The second line is out of use, so only one line counts.
    QTest::newRow("two lines, one out of use") << QList<LineDef>{surveyLine(1, 6), surveyLine(2, 6, 0)} << 100.0
                                               << 0.5 << false;
    // apart 0 puts both lines on the same track.
    QTest::newRow("two lines on one track") << QList<LineDef>{surveyLine(1, 6), surveyLine(2, 6)} << 0.0 << 0.5
                                            << false;
    // The second line's places would enclose a volume, but none of its stations can be inverted;
    // this only shows once the lines are read.
    QTest::newRow("a second line that cannot be inverted") << QList<LineDef>{surveyLine(1, 6), line(2, silent)}
                                                           << 100.0 << 0.0 << true;
}

// A volume that cannot be shown is told once, before anything is inverted
// (before anything is read, when the stations' places tell it), and nothing
// is given to show.
void TestDataModelModelCalc::threeDimensionalOnOneLine()
{
    QFETCH(QList<LineDef>, lines);
    QFETCH(double, apart);
    QFETCH(double, wander);
    QFETCH(bool, read);

    const QString file = path("p.QELVA");
    QVERIFY(writeProject(file, lines));
    // The spacing comes from setTrack, which also sets every elevation to 1200.
    setTrack(file, apart, wander);
    open(file);
    Recorder rec;
    rec.attach(m_model);
    // Every (done, total) pair the model reports, in order.
    QList<QPair<int, int> > progress;
    connect(m_model, &DataModel::signal_ProgressChanged, this,
            [&progress](int done, int total) { progress.append({done, total}); });
    // The number of progress reports sent before the message, or -1 if no message came.
    int progressWhenTold = -1;
    // The answerer also notes how much progress had been reported when the user was told.
    UserPrompt::setMessageAnswerer([&](const QString& text) {
        m_messages << text;
        progressWhenTold = progress.size();
    });

    // The leftover 42 must be cleared.
    QList<double> numbers{42};
    const QList<DataType_ThreeResultData> result = m_model->calcTransRelax3D(numbers);
    // Puts the plain answerer back before the captured locals go out of scope.
    UserPrompt::setMessageAnswerer([this](const QString& text) { m_messages << text; });

    // Told exactly once.
    QCOMPARE(m_messages, QStringList{Data_Calc_3D::flatSurveyMessage()});
    QVERIFY(result.isEmpty());
    // Nothing is returned to show.
    QVERIFY(numbers.isEmpty());
    // No station was inverted: at most the lines were counted as read.
    for (const QPair<int, int>& p : progress)
        QVERIFY2(p.second <= lines.size(), qPrintable(QStringLiteral("%1 of %2").arg(p.first).arg(p.second)));
    // With a silent line the message comes only after at least one report of reading.
    if (read) {
        QVERIFY(progressWhenTold > 0);
    } else {
        // When the places alone show a flat survey, the message comes before any progress and no
        // line is read.
        QCOMPARE(progressWhenTold, 0);
        QVERIFY(rec.central.isEmpty());
    }
}

// The lines are read with the window answering between them; then the
// inversion runs away from the GUI thread, which handles its events and
// counts the stations as their inversions end, in every pass.
void TestDataModelModelCalc::threeDimensionalCountsStationsWhileTheWindowAnswers()
{
    const QString file = path("p.QELVA");
    QVERIFY(writeProject(file, {surveyLine(10, 4), surveyLine(20, 3), surveyLine(30, 4, 0)}));
    open(file);
    // Seven stations in use, each inverted once and then once more in each lateral sweep.
    const int inversions = 7 * (1 + InversionMethod::kLateralSweeps);

    // returned tells whether the posted timer fired during the call or only after it.
    bool returned = false;
    bool handledWhileInverting = false;
    QVector<QPair<int, int> > counts;
    // When the total first changes to the inversion count, a zero timer is posted; it fires with
    // returned still false only if events are processed while calcTransRelax3D is still inverting.
    connect(m_model, &DataModel::signal_ProgressChanged, this, [&](int done, int total) {
        // Posted as the inversion starts: handled only if this thread is free.
        if (total == inversions && counts.last().second != inversions)
            QTimer::singleShot(0, this, [&]() { handledWhileInverting = !returned; });
        // Every report is kept, to check the order afterwards.
        counts.append({done, total});
    });
    // An empty list, filled with the line numbers read.
    QList<double> numbers;
    const QList<DataType_ThreeResultData> result = m_model->calcTransRelax3D(numbers);
    // Set before processEvents, so a timer that runs only now records false.
    returned = true;
    // Drains a timer still pending, which must not have been needed.
    QCoreApplication::processEvents();

    // One column per station in use: 4 + 3.
    QCOMPARE(result.size(), 7);
    // The GUI thread handled its events while the inversion was running.
    QVERIFY(handledWhileInverting);
    // The lines read (all three rows, the one out of use too), then the
    // stations' inversions, each count in order.
    QCOMPARE(counts.first(), qMakePair(0, 3));
    // Reading counts to 3 over all three rows, including the row out of use.
    QVERIFY(counts.contains(qMakePair(2, 3)));
    // The count reaches its total exactly.
    QCOMPARE(counts.last(), qMakePair(inversions, inversions));
    // Within one total the done count never goes back.
    for (int i = 1; i < counts.size(); ++i) {
        if (counts[i].second == counts[i - 1].second)
            QVERIFY(counts[i].first >= counts[i - 1].first);
    }
}

// Dead stations leave one station to invert, which has no neighbour to be
// drawn towards in the sweeps: the count still reaches its total.
void TestDataModelModelCalc::threeDimensionalCountsToTheEndWithDeadStations()
{
    const QString file = path("p.QELVA");
    // Zero curves, which the inversion cannot use.
    const QVector<double> dead(gateTimes().size(), 0.0);
    // The dead station sits at 20 on both lines.
    const StationDef deadStation = gatedStation(20.0, gateTimes(), dead, dead);
    // Without coordinates a station stands at its line and station number:
    // the living stations' columns enclose a volume.
    QVERIFY(writeProject(file, {line(10, {station(0.0, 100.0), deadStation}),
                                line(30, {station(0.0, 100.0), deadStation, station(40.0, 100.0)})}));
    open(file);
    // Each live station inverted once and then once per lateral sweep.
    const int inversions = 3 * (1 + InversionMethod::kLateralSweeps);
    QVector<QPair<int, int> > counts;
    connect(m_model, &DataModel::signal_ProgressChanged, this,
            [&](int done, int total) { counts.append({done, total}); });
    QList<double> numbers;
    // One column per live station.
    QCOMPARE(m_model->calcTransRelax3D(numbers).size(), 3);
    // The last count equals the total, so the count is not left short.
    QCOMPARE(counts.last(), qMakePair(inversions, inversions));
}

// A generated survey with a gentle topography and a conductive zone: the
// levels run from the highest station down to the lowest less the depth,
// the columns stand at the stations, and the zone shows at depth.
void TestDataModelModelCalc::threeDimensionalFollowsElevations()
{
    ProjectGenerator::Options o;
    o.lines = 3;
    o.stationsPerLine = 9;
    o.samplesPerStation = 1;
    o.sampleLength = 1500;
    // Resistivity 5 in the zone against a background at or above 100.
    o.zoneResistivity = 5.0;
    const ProjectGenerator generator(o);
    const QString file = path("gen.QELVA");
    QString error;
    QVERIFY2(generator.write(file, &error), qPrintable(error));
    open(file);
    // Depth 80 below the lowest station.
    m_model->invParam.inversionDepth = 80.0;

    QList<double> numbers;
    const QList<DataType_ThreeResultData> result = m_model->calcTransRelax3D(numbers);

    const QVector<double> lines = generator.lineNumbers();
    // Every generated line is read, in the generator's order.
    QCOMPARE(numbers, QList<double>(lines.begin(), lines.end()));
    QCOMPARE(m_messages, QStringList{});
    // Three lines of nine stations give 27 columns.
    QCOMPARE(result.size(), 3 * 9);

    // The stations' own elevations, as the controller reads them.
    float zMax = -1e30f;
    // Float, matching the GPSCoordinate members they are compared with.
    float zMin = 1e30f;
    QVector<QVector<GPSCoordinate> > coordinates;
    // Each row's coordinates are read through the same getLineData call the model uses, so the
    // expected levels come from the same numbers.
    for (int row = 0; row < 3; ++row) {
        QVector<QVector<double> > curves;
        QVector<double> times;
        QVector<double> stations;
        QVector<double> offTimes;
        QVector<GPSCoordinate> coords;
        m_model->lineAt(row)->getLineData(m_model->invParam, &curves, &times, &stations, &offTimes,
                                          &coords, true, 0, 0, 8);
        QCOMPARE(coords.size(), 9);
        for (const GPSCoordinate& c : coords) {
            zMax = std::max(zMax, c.z);
            zMin = std::min(zMin, c.z);
        }
        coordinates << coords;
    }
    // The generated ground lies between 1100 and 1300.
    QVERIFY(zMax > 1100.0 && zMax < 1300.0);
    // The ground of the last line is the one the model must keep in invParam.
    const QVector<TopoData> ground = m_model->buildTopography(coordinates.last());
    QCOMPARE(m_model->invParam.topography.size(), ground.size());
    // Positions and elevations must match entry by entry.
    for (int i = 0; i < ground.size(); ++i) {
        QCOMPARE(m_model->invParam.topography[i].position, ground[i].position);
        QCOMPARE(m_model->invParam.topography[i].elevation, ground[i].elevation);
    }

    // The top level is the highest station's elevation with its fraction cut off.
    const double top = std::trunc(double(zMax));
    // For example zMax 1212 and zMin 1190 give int((1212 - 1110) / 5 + 1) = 21 levels, from 1212
    // down to 1112.
    const int levels = int((double(zMax) - (double(zMin) - 80.0)) / 5.0 + 1.0);
    // Columns run line by line: i / 9 is the row and i % 9 the station within it.
    for (int i = 0; i < result.size(); ++i) {
        const DataType_ThreeResultData& c = result[i];
        const GPSCoordinate& station = coordinates[i / 9][i % 9];
        QCOMPARE(c.x, double(station.x));
        QCOMPARE(c.y, double(station.y));
        // Every column has the same number of levels.
        QCOMPARE(c.z.size(), levels);
        QCOMPARE(c.z.first(), top);
        // Levels step down by 5 from the top.
        QCOMPARE(c.z.last(), top - 5.0 * (levels - 1));
        // The deepest level reaches no lower than the lowest station minus the depth.
        QVERIFY(c.z.last() >= zMin - 80.0 - 1e-9);
    }

    // 40 m below the lowest station every column lies inside the ground:
    // the zone is more conductive there than the background.
    const int k = int((top - (double(zMin) - 40.0)) / 5.0);
    // Sums of logs, so the comparison below is between geometric means.
    double zone = 0.0;
    double background = 0.0;
    int zoneCount = 0;
    int backgroundCount = 0;
    // Stations are sorted by the generator's own resistivity; those between 5 and 100 are left
    // out.
    for (int i = 0; i < result.size(); ++i) {
        const double stationNo = coordinates[i / 9][i % 9].pointNo;
        const double lineNo = coordinates[i / 9][i % 9].lineNo;
        // Zone stations have the generator's resistivity 5 or less.
        if (generator.resistivity(lineNo, stationNo) <= 5.0 + 1e-9) {
            zone += std::log(result[i].value[k]);
            ++zoneCount;
        } else if (generator.resistivity(lineNo, stationNo) >= 100.0 - 1e-9) {
            background += std::log(result[i].value[k]);
            ++backgroundCount;
        }
    }
    // Both groups must exist, or the comparison would divide by zero.
    QVERIFY(zoneCount > 0 && backgroundCount > 0);
    // At level k, about 40 m below the lowest station, the zone's geometric mean must be lower
    // than the background's.
    QVERIFY2(zone / zoneCount < background / backgroundCount,
             qPrintable(QString("zone %1, background %2").arg(std::exp(zone / zoneCount))
                            .arg(std::exp(background / backgroundCount))));
}

// QTEST_MAIN builds the application and runs each private slot in turn; the moc include is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestDataModelModelCalc)
#include "tst_datamodel_modelcalc.moc"
