#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "DataModelFixture.h"
#include "common/FileFailures.h"
#include "iolib/Drumvelt.h"
#include "model/DataModel.h"
#include "model/Data_Calc.h"
#include "model/ExportFiles.h"
#include "common/TestHelpers.h"
#include "model/ModelFiles.h"
#include "model/SharedTypes.h"
#include "model/UserPrompt.h"
#include "store/LibHORM.h"
#include "store/StoreFixture.h"
#include "tools/projectgen/ProjectGenerator.h"

using namespace dmtest;

namespace {

// A message box as the answerers installed in initTestCase record it; the untitled answerer leaves
// title empty. Equality takes both fields, so QCOMPARE on two lists checks count, order, titles
// and texts at once.
struct Message {
    QString title;
    QString text;
    bool operator==(const Message& o) const { return title == o.title && text == o.text; }
};

// Joins messages into one bracketed line for failure output: a titled message shows as title|text,
// an untitled one as its text alone, entries separated by semicolons, so a titled A with text b
// followed by an untitled c reads [A|b; c].
QString describe(const QList<Message>& messages)
{
    QStringList parts;
    for (const Message& m : messages)
        parts << (m.title.isEmpty() ? m.text : m.title + "|" + m.text);
    return "[" + parts.join("; ") + "]";
}


// Gives an empty array both for an empty file and for one that cannot be opened, so callers that
// must tell a missing file apart also check QFile::exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Decoded as UTF-8 because the tables' headers and the expected texts hold Chinese characters.
QString readText(const QString& path)
{
    return QString::fromUtf8(readAll(path));
}

// The message that the file at path could not be written.
Message failed(const QString& path)
{
    // The path is made absolute and given native separators, so on Windows a path() result written
    // with forward slashes is expected back with backslashes; absoluteFilePath works on the text
    // alone, so the file need not exist.
    return Message{QStringLiteral("提示"),
                   QStringLiteral("导出失败：") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())};
}

// What the 2D export's message says of its grid.
QString gridNamed(const QString& grid)
{
    // Starts with a comma because the expected messages append it straight after the success text
    // and ofLine, as twoDimensionalRowsAndGrid and twoExportsKeepTheirOwnGrids build them.
    return QStringLiteral(",网格文件 ") + QDir::toNativeSeparators(grid);
}
// Expected in place of gridNamed whenever the inversion method writes no grid; in the tests below
// that is every method other than 1.
const QString kNoGrid = QStringLiteral(",当前反演方法不生成网格文件");
// The message of a sampled-data export: it names the file written.
Message sampledWritten(const QString& file)
{
    // The file named is the one written into the working folder, which the sampled-data tests move
    // into the temporary folder before exporting.
    return Message{QStringLiteral("采样数据"), QStringLiteral("导出采样数据成功：") + QDir::toNativeSeparators(file)};
}
// How a results export's message names the line whose results it wrote.
// What an export says when it had no row to write.
QString nothingWritten(const char* what, double line, const QString& file)
{
    return QStringLiteral("测线 %1 没有可导出的%2（该测线的显示没有得到结果），未写入文件 %3。")
        .arg(line)
        .arg(QString::fromUtf8(what), QDir::toNativeSeparators(file));
}

QString ofLine(double line)
{
    return QStringLiteral("（测线 %1）").arg(line);
}

// depth and value are parallel arrays, one entry per level of the column at position x; a first
// column without levels, or a later one with fewer levels than the first, is what
// surferGridRefusesUnusableSection expects the grid writer to refuse.
DataType_ResultData column(double x, const QVector<double>& depth, const QVector<double>& value)
{
    DataType_ResultData r;
    r.x = x;
    r.depth = depth;
    r.value = value;
    return r;
}

// Takes floats, so every value a test passes is narrowed at the call: 300.3 arrives as the nearest
// float, which coordinateMatching and the coverage tests rely on when pairing coordinates with
// double station numbers.
GPSCoordinate coordinate(float line, float station, float x, float y, float z)
{
    GPSCoordinate c;
    c.lineNo = line;
    c.pointNo = station;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

// A Surfer 6 ASCII grid read on its own terms: whitespace-separated tokens,
// rows from the lowest y up, nodes evenly spaced between the ranges.
struct SurferGrid {
    int nx = 0;
    int ny = 0;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0, zlo = 0, zhi = 0;
    QVector<double> z;   // row-major, row 0 at ylo
    // Node positions follow from the header range alone: with xlo 0, xhi 20 and nx 3 the columns
    // sit at 0, 10 and 20. parseSurfer accepts only nx and ny of at least 2, so these never divide
    // by zero.
    double x(int col) const { return xlo + col * (xhi - xlo) / (nx - 1); }
    double y(int row) const { return ylo + row * (yhi - ylo) / (ny - 1); }
    // Indexes the values in file order, the first value row being row 0 at ylo: in a 3 by 4 grid
    // node (2, 1) is the sixth value, index 1 * 3 + 2 = 5.
    double at(int col, int row) const { return z[row * nx + col]; }
};

// Reads a DSAA grid without relying on the writer's line layout. Returns true and fills g, or
// returns false with the reason in why, which must not be null: a missing tag, counts or ranges
// that are not numbers, fewer than two nodes along an axis, a value count other than nx times ny,
// or a value that is not a number. g.z is appended to, so g must start empty.
bool parseSurfer(const QByteArray& bytes, SurferGrid& g, QString* why)
{
    // Latin-1 is enough for the format's plain text; splitting on any whitespace run makes the
    // writer's newlines and leading spaces irrelevant.
    const QStringList tokens = QString::fromLatin1(bytes).split(QRegExp("\\s+"), Qt::SkipEmptyParts);
    if (tokens.size() < 9 || tokens[0] != "DSAA") {
        *why = "no DSAA header";
        return false;
    }
    // ok collects the result of every num() call, so one bad token among the ranges or the values
    // fails the parse once all are read.
    bool ok = true;
    auto num = [&](int i) {
        bool good = false;
        const double v = tokens[i].toDouble(&good);
        ok = ok && good;
        return v;
    };
    g.nx = tokens[1].toInt(&ok);
    g.ny = tokens[2].toInt(&ok);
    g.xlo = num(3);
    g.xhi = num(4);
    g.ylo = num(5);
    g.yhi = num(6);
    g.zlo = num(7);
    g.zhi = num(8);
    if (!ok || g.nx < 2 || g.ny < 2) {
        *why = "bad header numbers";
        return false;
    }
    // Exactly nx * ny values must follow the nine header tokens: a 3 by 4 grid is 21 tokens in
    // all, and a longer or shorter file is refused with the count in why.
    if (tokens.size() != 9 + g.nx * g.ny) {
        *why = QString("%1 values for %2 x %3 nodes").arg(tokens.size() - 9).arg(g.nx).arg(g.ny);
        return false;
    }
    // Values are appended in file order, row-major from the first value row, which SurferGrid
    // treats as the row at ylo.
    for (int i = 9; i < tokens.size(); ++i)
        g.z.append(num(i));
    if (!ok)
        *why = "a value is not a number";
    return ok;
}

} // namespace

// Lets addColumn and QFETCH carry vectors of GPSCoordinate in the data-driven rows of
// oneDimensionalRows.
Q_DECLARE_METATYPE(GPSCoordinate)

namespace QTest {
// QCOMPARE on two message lists prints both through describe when they differ; the buffer comes
// from QTest::toString of a QString, which QTest frees after printing.
template <>
inline char* toString(const QList<Message>& messages)
{
    return QTest::toString(describe(messages));
}
} // namespace QTest

// The result exports (tables, per-line files, sampled data, blanking files,
// the Surfer grid) and the GPS coordinate import of the controller.
class TestDataModelExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Shown-results exports with the controller's state set directly.
    void refusesWithoutProjectOrLine_data();
    void refusesWithoutProjectOrLine();
    void shownLineDoesNotOutliveItsProject();
    void oneDimensionalRows_data();
    void oneDimensionalRows();
    void coordinateMatching_data();
    void coordinateMatching();
    void twoDimensionalRowsAndGrid_data();
    void twoDimensionalRowsAndGrid();
    void twoExportsKeepTheirOwnGrids();
    void layerAndSectionTables();
    void tablesLeaveBlankCellsOut_data();
    void tablesLeaveBlankCellsOut();
    void blankingFiles_data();
    void blankingFiles();
    void missingTopographyLeavesResults_data();
    void missingTopographyLeavesResults();
    void surferGridReadsBack();
    void surferGridBlanksNonFiniteValues();
    void surferGridEvenlySpaced_data();
    void surferGridEvenlySpaced();
    void surferGridRefusesUnusableSection_data();
    void surferGridRefusesUnusableSection();
    void largeChainagesKeepTheirDigits();
    void filesReplacedWholeOrNotAtAll();
    void failedWritesAreReported_data();
    void failedWritesAreReported();
    void coordinatesReadBack_data();
    void coordinatesReadBack();
    void saveNameGetsFilterSuffix_data();
    void saveNameGetsFilterSuffix();

    // Per-line export.
    void resultsByLineNamesAndSkips();
    void resultsByLineOfGeneratedProject();
    void resultsByLineAreTheLineViewsSections_data();
    void resultsByLineAreTheLineViewsSections();
    void resultsByLineKeepsLinesSharingANumber();
    void resultsByLineCountsItsLines();
    void resultsByLineWithNothingToWrite_data();
    void resultsByLineWithNothingToWrite();
    void resultsByLineOfUnreadSamples_data();
    void resultsByLineOfUnreadSamples();
    void numbersInNames_data();
    void numbersInNames();
    void distinctNumbersGiveDistinctFiles();

    // Sampled data.
    void sampledDataOfGeneratedStation();
    void sampledDataAlignsGateSets();
    void sampledDataEdgeCases();
    void sampledDataOfFileInUse_data();
    void sampledDataOfFileInUse();
    void sampledDataOfDeletedSample();

    // GPS import.
    void gpsImportFromFile();
    void gpsImportCoverage_data();
    void gpsImportCoverage();
    void gpsImportTellsWhenTheFileIsLocked();
    void gpsImportPassesOverUnreadableStations();
    void gpsFileImportedWholeOrNotAtAll_data();
    void gpsFileImportedWholeOrNotAtAll();

    // End to end: a shown line of a generated project.
    void exportsOfShownLine_data();
    void exportsOfShownLine();
    void depthOfInvestigationBlankingReadsBack_data();
    void depthOfInvestigationBlankingReadsBack();
    void exportsAfterLineViewWithoutResults_data();
    void exportsAfterLineViewWithoutResults();
    void damagedCoordinatesAreToldAndNotExported_data();
    void damagedCoordinatesAreToldAndNotExported();
    void stationNumbersAtTheEndsOfTheRange_data();
    void stationNumbersAtTheEndsOfTheRange();
    void surferGridOfUnevenStations();

private:
    void openFixture(const QList<LineDef>& lines);
    void openGenerated(const ProjectGenerator::Options& options);
    void open(const QString& file);
    // A small project open and a line's results marked as held.
    void openWithShownLine();
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QVariant stationValue(double line, double station, const QString& column);
    QVariant lineValue(double line, const QString& column);
    QStringList writtenFiles() const;
    // The file read and checked, then imported, as the import command does.
    void importGpsFile(const QString& text);

    // Replaced by a fresh folder in init, so every file a test writes, project files included,
    // goes away with it; path() names files inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Created in init without a parent and destroyed in cleanup only after its project is closed.
    std::unique_ptr<DataModel> m_model;
    // The library the open project was loaded from; cleanup and the tests that switch project
    // reset it only after closeProject, since the model was handed its raw pointer.
    std::unique_ptr<LibHORM> m_lib;
    // Path of the project opened last, compared in messages that name the project file and opened
    // by raw connections that lock or alter it.
    QString m_file;
    // Name of the second SQLite connection on m_file; empty when the test opened no project, so
    // cleanup removes only a connection that exists.
    QString m_reader;
    // Every message box the model showed since the list was last cleared, in order.
    QList<Message> m_messages;
    // Working folder when the suite started; tests move into the temporary folder for the exports
    // that write there, and cleanup moves back before that folder is removed.
    QString m_startDir;
    // Numbers project files across the run, so a second project in one test gets a file of its
    // own, fixture1 then fixture2.
    int m_projects = 0;
};

void TestDataModelExports::initTestCase()
{
    registerSharedTypes();
    m_startDir = QDir::currentPath();
    // The answerers capture this and stay installed for the whole run, so every box shown by any
    // model lands in m_messages; init clears the list before each test.
    UserPrompt::setMessageAnswerer([this](const QString& text) { m_messages << Message{QString(), text}; });
    UserPrompt::setTitledMessageAnswerer(
        [this](const QString& title, const QString& text) { m_messages << Message{title, text}; });
    // The ellipse smoothing of a line view is declined.
    UserPrompt::setDialogAnswerer([](QDialog*) { return 0; });
}

void TestDataModelExports::init()
{
    // A new folder per test, so no test sees another's files; reset deletes the previous folder
    // with everything in it.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_messages.clear();
    // Each test starts from an unloaded model; tests load a project through open() when they need
    // one, and a few call the writers directly without any.
    m_model.reset(new DataModel(nullptr));
}

void TestDataModelExports::cleanup()
{
    // The working folder is restored first, so it no longer points into the temporary folder that
    // the next init deletes.
    QDir::setCurrent(m_startDir);
    // The project is closed while m_lib still exists; the library and then the model are dropped
    // after.
    if (m_model)
        m_model->closeProject();
    m_lib.reset();
    m_model.reset();
    // The handle lives in its own block so no copy of the connection is alive when removeDatabase
    // runs; Qt warns and keeps the connection in use otherwise.
    if (!m_reader.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_reader, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_reader);
        m_reader.clear();
    }
}

// Opens file as the project and also on a second, independent SQLite connection, so tests read
// back what the model wrote through a path other than the model's own.
void TestDataModelExports::open(const QString& file)
{
    m_file = file;
    m_lib.reset(new LibHORM);
    QVERIFY(m_lib->open(file));
    m_model->setFileSuffix("QELVA");
    m_model->loadProject(m_lib.get());
    QVERIFY(m_model->isProjectOpen());
    // Named after the file, so each project opened in a test gets a connection name of its own.
    m_reader = "exports-reader-" + file;
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_reader);
    db.setDatabaseName(file);
    QVERIFY(db.open());
}

void TestDataModelExports::openFixture(const QList<LineDef>& lines)
{
    const QString file = path(QString("fixture%1.QELVA").arg(++m_projects));
    QVERIFY(writeProject(file, lines));
    open(file);
}

void TestDataModelExports::openGenerated(const ProjectGenerator::Options& options)
{
    const ProjectGenerator generator(options);
    const QString file = path(QString("generated%1.QELVA").arg(++m_projects));
    QString error;
    QVERIFY2(generator.write(file, &error), qPrintable(error));
    open(file);
}

void TestDataModelExports::openWithShownLine()
{
    const QVector<double> times{100, 200, 300};
    openFixture({line(1, {gatedStation(100, times, {3, 2, 1}, {3, 2, 1}),
                          gatedStation(200, times, {3, 2, 1}, {3, 2, 1})})});
    m_model->currentLineNumber = 1.0;
}

// Reads one column of one station through the reader connection. Line and station names are
// matched within 1e-9 since they are stored as numbers, and printed with 17 significant digits so
// 300.3 reaches SQL exactly. Returns an invalid QVariant when no row matches; column is spliced
// into the SQL as given.
QVariant TestDataModelExports::stationValue(double lineNo, double station, const QString& column)
{
    QSqlQuery q(QSqlDatabase::database(m_reader));
    q.exec(QString("SELECT Data_Point.%1 FROM Data_Point JOIN Data_Line ON Data_Point.Data_LineID = Data_Line.ID "
                   "WHERE abs(Data_Line.NAME - %2) < 1e-9 AND abs(Data_Point.NAME - %3) < 1e-9")
               .arg(column).arg(lineNo, 0, 'g', 17).arg(station, 0, 'g', 17));
    return q.next() ? q.value(0) : QVariant();
}

// The same lookup for a column of a line, used to read the sampling scheme the sampled-data export
// stores.
QVariant TestDataModelExports::lineValue(double lineNo, const QString& column)
{
    QSqlQuery q(QSqlDatabase::database(m_reader));
    q.exec(QString("SELECT %1 FROM Data_Line WHERE abs(NAME - %2) < 1e-9").arg(column).arg(lineNo, 0, 'g', 17));
    return q.next() ? q.value(0) : QVariant();
}

// Plain files of the temporary folder, sorted by name, without the project files, so only what
// exports wrote is listed; files inside subfolders such as out or bylines are not included.
QStringList TestDataModelExports::writtenFiles() const
{
    QStringList files;
    for (const QString& f : QDir(m_dir->path()).entryList(QDir::Files, QDir::Name)) {
        if (!f.endsWith(".QELVA"))
            files << f;
    }
    return files;
}

// --- Shown-results exports ---

void TestDataModelExports::refusesWithoutProjectOrLine_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("projectOpen");
    QTest::addColumn<QString>("message");
    const QString noProject = QStringLiteral("没有打开的工程，无法导出！");
    const QString noLine = QStringLiteral("请先显示一条测线，再导出结果！");
    // Each of the four shown-results exports gets two rows: no project, and a project with no line
    // shown. The per-line, sampled and GPS operations need no shown line, so only their no-project
    // row exists.
    for (const char* name : {"1d", "2d", "layer", "section"}) {
        const QString op = name;
        QTest::newRow(qPrintable(op + " without project")) << op << false << noProject;
        QTest::newRow(qPrintable(op + " without shown line")) << op << true << noLine;
    }
    QTest::newRow("by line without project") << "byline" << false << noProject;
    QTest::newRow("sampled without project") << "sampled" << false << noProject;
    QTest::newRow("gps without project") << "gps" << false << QStringLiteral("没有打开的工程，未导入GPS坐标！");
}

void TestDataModelExports::refusesWithoutProjectOrLine()
{
    QFETCH(QString, operation);
    QFETCH(bool, projectOpen);
    QFETCH(QString, message);
    // In the second case the project is opened but currentLineNumber is left unset, so no line
    // counts as shown.
    if (projectOpen)
        openFixture({line(1, {gatedStation(100, {100, 200}, {2, 1}, {2, 1})})});
    // Results held from earlier must not be written without a shown line.
    m_model->stationResults = {column(100, {10}, {50})};
    // Results sit in every held field, so a refusal cannot come from an empty field; the export
    // must refuse on the missing project or line alone.
    m_model->sectionResults = {column(100, {10}, {50})};
    m_model->layerResults = {column(100, {10}, {50})};
    m_model->resultTopography = {TopoData{100, 10}, TopoData{200, 20}};
    // Moving into the temporary folder lets writtenFiles see a table that exportSampledData would
    // write relative to the working folder.
    QDir::setCurrent(m_dir->path());

    if (operation == "1d")
        m_model->export1DResults(path("r.1d.dat"));
    else if (operation == "2d")
        m_model->export2DResults(path("r.2d.dat"));
    else if (operation == "layer")
        m_model->exportLayerResults(path("r.layer.dat"));
    else if (operation == "section")
        m_model->exportSectionData(path("r.raw.dat"));
    else if (operation == "byline")
        m_model->exportResultsByLine(m_dir->path());
    else if (operation == "sampled")
        m_model->exportSampledData(0, 0);
    else
        m_model->on_signal_GPSFileImported({coordinate(1, 100, 1, 2, 3)});

    // Exactly one untitled box, the refusal, with no success box after it.
    QCOMPARE(m_messages, (QList<Message>{Message{QString(), message}}));
    QCOMPARE(writtenFiles(), QStringList());
}

void TestDataModelExports::shownLineDoesNotOutliveItsProject()
{
    openWithShownLine();
    m_model->stationResults = {column(100, {10}, {50})};
    m_model->resultTopography = {TopoData{100, 10}, TopoData{200, 20}};
    m_model->closeProject();
    m_lib.reset();

    // A second project: the first one's results must not be written under it.
    openFixture({line(7, {gatedStation(100, {100, 200}, {2, 1}, {2, 1})})});
    // Boxes from opening the second project are dropped, so the comparison holds only the export's
    // refusal.
    m_messages.clear();
    m_model->export1DResults(path("after.1d.dat"));
    QCOMPARE(m_messages,
             (QList<Message>{Message{QString(), QStringLiteral("请先显示一条测线，再导出结果！")}}));
    QVERIFY(!QFile::exists(path("after.1d.dat")));
}

void TestDataModelExports::oneDimensionalRows_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QVector<GPSCoordinate>>("coordinates");
    QTest::addColumn<QString>("rows");

    const QVector<GPSCoordinate> paired{coordinate(1, 100, 500000.125f, 3000000.5f, 1200),
                                        coordinate(1, 300.3f, 500200.25f, 3000001.0f, 1201)};
    QTest::newRow("method 1, one coordinate per station")
        << 1 << paired
        << "100,500000.125000,3000000.500000,10,50.5\n"
           "100,500000.125000,3000000.500000,20.5,1.23457e+06\n"
           "300.3,500200.250000,3000001.000000,10,1.2345e-05\n";
    // Three coordinates for two stations: the counts differ, and every row drops both coordinate
    // fields rather than pairing only some stations.
    QTest::newRow("method 1, one coordinate too many")
        << 1 << (QVector<GPSCoordinate>(paired) << coordinate(1, 400, 1, 2, 3))
        << "100,10,50.5\n100,20.5,1.23457e+06\n300.3,10,1.2345e-05\n";
    // One coordinate for two stations: as with too many, no row gets coordinates, not even station
    // 100 whose coordinate is present.
    QTest::newRow("method 1, one coordinate too few")
        << 1 << QVector<GPSCoordinate>{paired[0]}
        << "100,10,50.5\n100,20.5,1.23457e+06\n300.3,10,1.2345e-05\n";
    // Two coordinates of station 100 and none of 300.3: each coordinate repeats the rows of the
    // result at its station, so 100's two rows appear once per coordinate and 300.3 has no row.
    QTest::newRow("method 1, two coordinates of one station")
        << 1 << QVector<GPSCoordinate>{coordinate(1, 100, 7, 8, 9), coordinate(1, 100, 17, 18, 19)}
        << "100,7.000000,8.000000,10,50.5\n100,7.000000,8.000000,20.5,1.23457e+06\n"
           "100,17.000000,18.000000,10,50.5\n100,17.000000,18.000000,20.5,1.23457e+06\n";
    // Coordinates as under method 1, not rounded to six significant digits.
    QTest::newRow("method 2, coordinates whole")
        << 2
        << QVector<GPSCoordinate>{coordinate(1, 100, 1234567.75f, 3000000.5f, 0),
                                  coordinate(1, 300.3f, 500200.25f, 3000001.0f, 0)}
        << "100,1234567.750000,3000000.500000,5,7\n100,1234567.750000,3000000.500000,15,70\n"
           "300.3,500200.250000,3000001.000000,5,8\n";
    // Without coordinates method 2 writes three fields, station, depth and resistivity, as method
    // 1 does.
    QTest::newRow("method 2, no coordinates") << 2 << QVector<GPSCoordinate>()
                                              << "100,5,7\n100,15,70\n300.3,5,8\n";
    // No rows: nothing is written, and the user is told so.
    QTest::newRow("method 0 writes no rows") << 0 << paired << "";
}

void TestDataModelExports::oneDimensionalRows()
{
    QFETCH(int, method);
    QFETCH(QVector<GPSCoordinate>, coordinates);
    QFETCH(QString, rows);
    openWithShownLine();
    // transRelaxMethod picks which held results the 1D table takes: stationResults under method 1,
    // profileResults under method 2, none under method 0.
    m_model->transRelaxMethod = method;
    m_model->lineCoordinates = coordinates;
    // 1234567 and 0.000012345 need exponent notation at six significant digits, so their
    // formatting is visible in the expected rows.
    m_model->stationResults = {column(100, {10, 20.5}, {50.5, 1234567}), column(300.3, {10}, {0.000012345})};
    DataType_ThreeResultData a;
    a.station = 100;
    a.x = 999;
    a.z = {5, 15};
    a.value = {7, 70};
    DataType_ThreeResultData b;
    b.station = 300.3;
    b.z = {5};
    b.value = {8};
    m_model->profileResults = {a, b};
    // Held ground for both stations, so the export writes both blanking files beside the table.
    m_model->resultTopography = {TopoData{100, 12}, TopoData{300.3, 37}};

    m_model->export1DResults(path("survey.1d.dat"));

    // The empty expectation marks method 0: with no rows neither the table nor its blanking files
    // are written, and a titled box names the line and the file.
    if (rows.isEmpty()) {
        QCOMPARE(writtenFiles(), QStringList());
        QCOMPARE(m_messages, (QList<Message>{{QStringLiteral("一维反演结果"),
                                              nothingWritten("一维反演数据", 1, path("survey.1d.dat"))}}));
        return;
    }
    // Blanking files take the table's name with its compound suffix cut off: survey.1d.dat gives
    // survey_top.bln and survey_bottom.bln.
    QCOMPARE(readText(path("survey.1d.dat")), QStringLiteral("里程,坐标X,坐标Y,深度,电阻率\n") + rows);
    QVERIFY(QFile::exists(path("survey_top.bln")));
    QVERIFY(QFile::exists(path("survey_bottom.bln")));
    QCOMPARE(m_messages, (QList<Message>{{QStringLiteral("一维反演结果"), QStringLiteral("保存一维反演数据成功") + ofLine(1)}}));
}

void TestDataModelExports::coordinateMatching_data()
{
    QTest::addColumn<bool>("twoD");
    QTest::addColumn<double>("station");
    QTest::addColumn<float>("coordinateStation");
    QTest::addColumn<bool>("matched");
    // Coordinates hold single-precision station numbers.
    QTest::newRow("1D exact") << false << 100.0 << 100.0f << true;
    QTest::newRow("1D 300.3") << false << 300.3 << 300.3f << true;
    QTest::newRow("1D 100000.3") << false << 100000.3 << 100000.3f << true;
    // 100.005 narrowed to float stays about 0.005 from 100: 1D pairs only within float rounding
    // and writes no row, while 2D still pairs it; 0.02 apart pairs in neither.
    QTest::newRow("1D 0.005 apart") << false << 100.0 << 100.005f << false;
    QTest::newRow("2D 0.005 apart") << true << 100.0 << 100.005f << true;
    QTest::newRow("2D 0.02 apart") << true << 100.0 << 100.02f << false;
    QTest::newRow("2D 300.3") << true << 300.3 << 300.3f << true;
}

void TestDataModelExports::coordinateMatching()
{
    QFETCH(bool, twoD);
    QFETCH(double, station);
    QFETCH(float, coordinateStation);
    QFETCH(bool, matched);
    openWithShownLine();
    m_model->transRelaxMethod = 1;
    m_model->lineCoordinates = {coordinate(1, coordinateStation, 10, 20, 30)};
    m_model->stationResults = {column(station, {5}, {60})};
    // The same column serves as the 2D section, so either export sees one station at the given
    // position.
    m_model->sectionResults = m_model->stationResults;
    const QString file = path(twoD ? "m.2d.dat" : "m.1d.dat");
    if (twoD)
        m_model->export2DResults(file);
    else
        m_model->export1DResults(file);
    // A result that matches no coordinate has no row, and a table of none
    // is not written.
    if (!matched) {
        QVERIFY(!QFile::exists(file));
        return;
    }
    // Nine significant digits give each station back as typed: 100000.3 stays 100000.3 rather than
    // 100000, as six digits would give.
    const QString expected = QString::number(station, 'g', 9) + ",10.000000,20.000000,5,60\n";
    QCOMPARE(readText(file), QStringLiteral("里程,坐标X,坐标Y,深度,电阻率\n") + expected);
}

void TestDataModelExports::twoDimensionalRowsAndGrid_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("grid");
    QTest::newRow("method 1 writes the grid") << 1 << true;
    QTest::newRow("method 2 writes no grid") << 2 << false;
    QTest::newRow("method 0 writes no grid") << 0 << false;
}

void TestDataModelExports::twoDimensionalRowsAndGrid()
{
    QFETCH(int, method);
    QFETCH(bool, grid);
    openWithShownLine();
    m_model->transRelaxMethod = method;
    // Columns held out of x order, 10 before 0, with two levels each; coordinates of both
    // positions make every row carry x and y.
    m_model->sectionResults = {column(10, {100, 90}, {1, 2}), column(0, {100, 90}, {3, 4})};
    m_model->lineCoordinates = {coordinate(1, 0, 5, 6, 7), coordinate(1, 10, 15, 16, 17)};
    m_model->resultTopography = {TopoData{0, 100}, TopoData{10, 101}};
    m_model->export2DResults(path("s.2d.dat"));

    // Rows follow the section as held; the grid writer sorts it afterwards.
    QCOMPARE(readText(path("s.2d.dat")),
             QStringLiteral("里程,坐标X,坐标Y,深度,电阻率\n"
                            "10,15.000000,16.000000,100,1\n10,15.000000,16.000000,90,2\n"
                            "0,5.000000,6.000000,100,3\n0,5.000000,6.000000,90,4\n"));
    // The grid is named after the table and named in the message; a method
    // that writes none says so.
    QCOMPARE(QFile::exists(path("s.grd")), grid);
    // writeSurferGrid given a folder names its grid out.grd, but the 2D export names the grid
    // after the table, s.grd beside s.2d.dat, and leaves no out.grd.
    QVERIFY(!QFile::exists(path("out.grd")));
    QVERIFY(QFile::exists(path("s_top.bln")) && QFile::exists(path("s_bottom.bln")));
    QCOMPARE(m_messages, (QList<Message>{{QStringLiteral("二维反演结果"),
                                          QStringLiteral("保存二维反演数据成功") + ofLine(1)
                                              + (grid ? gridNamed(path("s.grd")) : kNoGrid)}}));
}

void TestDataModelExports::twoExportsKeepTheirOwnGrids()
{
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 6;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    o.zoneFirstLine = 110;
    o.zoneLastLine = 110;
    openGenerated(o);
    // Method 1 is chosen through the slot, as the interface does, since only method 1 writes a
    // grid.
    m_model->on_signal_TransRelaxInversionMethodChanged(1);
    m_model->showTreeNode(0, -1, -1);
    m_model->export2DResults(path("a.2d.dat"));
    // Read before the second export, so any later write over a.grd shows as a difference.
    const QByteArray first = readAll(path("a.grd"));
    m_model->showTreeNode(1, -1, -1);
    m_model->export2DResults(path("b.2d.dat"));

    // Line 100's grid is still there beside line 110's.
    QVERIFY(first.startsWith("DSAA"));
    QCOMPARE(readAll(path("a.grd")), first);
    QVERIFY(readAll(path("b.grd")).startsWith("DSAA"));
    // Different lines give different grids, so the two files cannot be one grid written twice.
    QVERIFY(readAll(path("b.grd")) != first);
    QVERIFY(!QFile::exists(path("out.grd")));
    QCOMPARE(m_messages,
             (QList<Message>{{QStringLiteral("二维反演结果"),
                              QStringLiteral("保存二维反演数据成功") + ofLine(100) + gridNamed(path("a.grd"))},
                             {QStringLiteral("二维反演结果"),
                              QStringLiteral("保存二维反演数据成功") + ofLine(110) + gridNamed(path("b.grd"))}}));
}

void TestDataModelExports::layerAndSectionTables()
{
    openWithShownLine();
    // Two columns of layer results: depths 10 and 20 at x 1.5 and depth -5 at x 3 give one row per
    // level in 'g' format, 2e6 as 2e+06.
    m_model->layerResults = {column(1.5, {10, 20}, {100, 2e6}), column(3, {-5}, {0.25})};
    m_model->reportDistances = {0, 12.5};
    m_model->reportTimes = {10.5, 1e6};
    // The second gate lacks a station's value: an empty field holds its place.
    m_model->reportCurves = {{1e-3, 2}, {3}};

    m_model->exportLayerResults(path("a.layer.dat"));
    m_model->exportSectionData(path("a.raw.dat"));

    // The layer table has no header row, unlike the 1D and 2D tables.
    QCOMPARE(readText(path("a.layer.dat")), QString("1.5,10,100\n1.5,20,2e+06\n3,-5,0.25\n"));
    // Section data put reportDistances across after the label cell, then one row per gate time of
    // reportTimes followed by that gate's curve values; 1e6 reads 1e+06 and the shorter second
    // curve leaves a trailing comma.
    QCOMPARE(readText(path("a.raw.dat")),
             QStringLiteral("时间(us)\\点号(m),0,12.5\n10.5,0.001,2\n1e+06,3,\n"));
    QCOMPARE(m_messages, (QList<Message>{{QStringLiteral("分层反演结果"), QStringLiteral("保存分层反演数据成功") + ofLine(1)},
                                         {QString(), QStringLiteral("剖面数据保存成功") + ofLine(1)}}));
}

void TestDataModelExports::tablesLeaveBlankCellsOut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QString>("rows");
    // Column 0 keeps levels 90 and 80 and column 10 only level 100: the blank markers and the NaN
    // give no row.
    QTest::newRow("2D, with coordinates")
        << "2d" << true
        << "里程,坐标X,坐标Y,深度,电阻率\n"
           "0,5.000000,6.000000,90,3\n0,5.000000,6.000000,80,4\n10,15.000000,16.000000,100,1\n";
    QTest::newRow("2D, without coordinates")
        << "2d" << false << "里程,坐标X,坐标Y,深度,电阻率\n0,90,3\n0,80,4\n10,100,1\n";
    // The 1D table here comes from profileResults under method 2, filled below from the same
    // cells, and has no coordinates.
    QTest::newRow("1D of the profile")
        << "1d" << false << "里程,坐标X,坐标Y,深度,电阻率\n0,90,3\n0,80,4\n10,100,1\n";
    // The layer table carries no header but the same rows.
    QTest::newRow("layers") << "layer" << false << "0,90,3\n0,80,4\n10,100,1\n";
}

// Cells without a resistivity (air, below the inversion depth, not finite)
// have no row: read as XYZ, the blank marker would be taken for 1e-18 ohm-m.
void TestDataModelExports::tablesLeaveBlankCellsOut()
{
    QFETCH(QString, kind);
    QFETCH(bool, paired);
    QFETCH(QString, rows);
    // The cells mix kNoValue with a NaN, so both kinds of empty cell are checked to be left out.
    const double blank = ModelFiles::kNoValue;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    openWithShownLine();
    const QList<DataType_ResultData> cells{column(0, {100, 90, 80, 70}, {blank, 3, 4, blank}),
                                           column(10, {100, 90, 80, 70}, {1, nan, blank, blank})};
    m_model->sectionResults = cells;
    m_model->layerResults = cells;
    // Method 2 for the 1D row so its table comes from profileResults; method 1 otherwise, so the
    // 2D export also writes the grid checked at the end.
    m_model->transRelaxMethod = kind == "1d" ? 2 : 1;
    for (const DataType_ResultData& c : cells) {
        DataType_ThreeResultData p;
        p.station = c.x;
        p.z = c.depth;
        p.value = c.value;
        m_model->profileResults.append(p);
    }
    if (paired)
        m_model->lineCoordinates = {coordinate(1, 0, 5, 6, 7), coordinate(1, 10, 15, 16, 17)};
    m_model->resultTopography = {TopoData{0, 100}, TopoData{10, 101}};

    const QString file = path("s." + kind + ".dat");
    if (kind == "2d")
        m_model->export2DResults(file);
    else if (kind == "1d")
        m_model->export1DResults(file);
    else
        m_model->exportLayerResults(file);
    QCOMPARE(readText(file), rows);
    if (kind == "2d") {
        // The grid keeps a node for every cell, the blank ones blank.
        QString why;
        SurferGrid g;
        QVERIFY2(parseSurfer(readAll(path("s.grd")), g, &why), qPrintable(why));
        // The parsed grid holds the blank value where the table left cells out; it compares
        // exactly with the double parseSurfer read from 1.70141e+38.
        QVERIFY(g.z.contains(1.70141e38));
    }
}

void TestDataModelExports::blankingFiles_data()
{
    QTest::addColumn<QVector<TopoData>>("topography");
    QTest::addColumn<double>("depth");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bottom");

    // Points come out sorted by position after a count line of n + 3 vertices. The top closes at
    // 40, the highest elevation 37 raised to a multiple of ten: right end, left end, back to the
    // first point. The bottom lowers each point by the depth, 12 - 100 = -88 and 37 - 100 = -63,
    // and closes at -90, the lowest -88 lowered to a multiple of ten.
    QTest::newRow("elevations 12 and 37, unsorted")
        << QVector<TopoData>{{20, 37}, {10, 12}} << 100.0
        << "5,0\n10,12\n20,37\n20,40\n10,40\n10,12"
        << "5,0\n10,-88\n20,-63\n20,-90\n10,-90\n10,-88";
    // A top of exactly 40 stays at 40. The bottom with depth 0.5 gives 39.5 and 30 and closes at
    // 30, already a multiple of ten.
    QTest::newRow("highest elevation on a multiple of ten")
        << QVector<TopoData>{{0, 40}, {5, 30.5}} << 0.5
        << "5,0\n0,40\n5,30.5\n5,40\n0,40\n0,40"
        << "5,0\n0,39.5\n5,30\n5,30\n0,30\n0,39.5";
    // The closing vertices lie on the points' own extremes, however far out.
    QTest::newRow("positions below -100000")
        << QVector<TopoData>{{-150000, 15}, {-200000, 5}} << 50.0
        << "5,0\n-200000,5\n-150000,15\n-150000,20\n-200000,20\n-200000,5"
        << "5,0\n-200000,-45\n-150000,-35\n-150000,-50\n-200000,-50\n-200000,-45";
    // Positions of 2e10 and 3e10 print in exponent form; depth 10 lowers 2 and 1 to -8 and -9, and
    // the bottom closes at -10.
    QTest::newRow("positions above 1e10")
        << QVector<TopoData>{{3e10, 1}, {2e10, 2}} << 10.0
        << "5,0\n2e+10,2\n3e+10,1\n3e+10,10\n2e+10,10\n2e+10,2"
        << "5,0\n2e+10,-8\n3e+10,-9\n3e+10,-10\n2e+10,-10\n2e+10,-8";

    // Twenty-four points 10 m apart at 100 to 123: the count line reads 27, the top closes at 130,
    // and with depth 100 the bottom runs 0 to 23 and closes at 0, ending on the first point 0,0.
    QVector<TopoData> many;
    QString top = "27,0\n";
    QString bottom = "27,0\n";
    for (int i = 0; i < 24; ++i) {
        many.append(TopoData{i * 10.0, 100.0 + i});
        top += QString("%1,%2\n").arg(i * 10).arg(100 + i);
        bottom += QString("%1,%2\n").arg(i * 10).arg(i);
    }
    top += "230,130\n0,130\n0,100";
    bottom += "230,0\n0,0\n0,0";
    QTest::newRow("24 points") << many << 100.0 << top << bottom;
}

void TestDataModelExports::blankingFiles()
{
    QFETCH(QVector<TopoData>, topography);
    QFETCH(double, depth);
    QFETCH(QString, top);
    QFETCH(QString, bottom);
    m_model->resultTopography = topography;
    m_model->invParam.inversionDepth = depth;
    // The held results' ground counts, not what a later view left in the
    // parameters.
    m_model->invParam.topography = {TopoData{-1, -1000}};

    // The writers are called directly without any project open; each returns true once its file is
    // written.
    QVERIFY(m_model->writeTopBlanking(path("x_top.bln")));
    QVERIFY(m_model->writeBottomBlanking(path("x_bottom.bln")));
    QCOMPARE(readText(path("x_top.bln")), top);
    QCOMPARE(readText(path("x_bottom.bln")), bottom);

    // The writers leave resultTopography sorted by position in place: the first row, given
    // unsorted, must now be ascending.
    for (int i = 1; i < m_model->resultTopography.size(); ++i)
        QVERIFY(m_model->resultTopography[i - 1].position <= m_model->resultTopography[i].position);
}

void TestDataModelExports::missingTopographyLeavesResults_data()
{
    QTest::addColumn<bool>("twoD");
    QTest::newRow("1D") << false;
    QTest::newRow("2D") << true;
}

void TestDataModelExports::missingTopographyLeavesResults()
{
    QFETCH(bool, twoD);
    openWithShownLine();
    m_model->stationResults = {column(100, {10}, {50})};
    m_model->sectionResults = {column(100, {10, 0}, {50, 60}), column(200, {10, 0}, {70, 80})};
    // The parameters hold ground for both stations while the held ground is empty; only the held
    // ground counts, so no blanking file is written and the message notes it.
    m_model->invParam.topography = {TopoData{100, 10}, TopoData{200, 20}};
    m_model->resultTopography.clear();
    const QString file = path(twoD ? "n.2d.dat" : "n.1d.dat");
    if (twoD)
        m_model->export2DResults(file);
    else
        m_model->export1DResults(file);

    const QString header = QStringLiteral("里程,坐标X,坐标Y,深度,电阻率\n");
    QCOMPARE(readText(file), header + (twoD ? "100,10,50\n100,0,60\n200,10,70\n200,0,80\n" : "100,10,50\n"));
    QVERIFY(!QFile::exists(path("n_top.bln")));
    QVERIFY(!QFile::exists(path("n_bottom.bln")));
    // In 2D the note that no blanking file was saved comes before the grid's name.
    const Message expected = twoD ? Message{QStringLiteral("二维反演结果"), QStringLiteral("保存二维反演数据成功") + ofLine(1)
                                                                          + QStringLiteral(",未保存Bln文件") + gridNamed(path("n.grd"))}
                                  : Message{QStringLiteral("一维反演结果"),
                                            QStringLiteral("保存一维反演数据成功") + ofLine(1) + QStringLiteral(",未保存Bln文件")};
    QCOMPARE(m_messages, QList<Message>{expected});
}

void TestDataModelExports::surferGridReadsBack()
{
    // Three columns given out of order, four levels from 100 down to 70;
    // the value at column x and level index k is x * 10 + k + 1.
    QList<DataType_ResultData> section;
    for (double x : {20.0, 0.0, 10.0}) {
        DataType_ResultData r = column(x, {100, 90, 80, 70}, {});
        for (int k = 0; k < 4; ++k)
            r.value.append(x * 10 + k + 1);
        section.append(r);
    }
    m_model->sectionResults = section;
    // Given a folder, writeSurferGrid writes out.grd inside it.
    QVERIFY(m_model->writeSurferGrid(m_dir->path()));

    const QByteArray bytes = readAll(path("out.grd"));
    // Header: 3 columns by 4 rows, x from 0 to 20, y from 70 to 100, z from 1 to 204. Value rows
    // start at the lowest level 70 (k = 3), reading 4, 104, 204 for x = 0, 10, 20, each row led by
    // a space.
    QCOMPARE(QString::fromLatin1(bytes), QString("DSAA\n3 4\n0 20\n70 100\n1 204\n"
                                                 " 4 104 204\n 3 103 203\n 2 102 202\n 1 101 201\n"));

    SurferGrid g;
    QString why;
    QVERIFY2(parseSurfer(bytes, g, &why), qPrintable(why));
    QCOMPARE(g.nx, 3);
    QCOMPARE(g.ny, 4);
    QCOMPARE(g.zlo, 1.0);
    QCOMPARE(g.zhi, 204.0);
    // Every node sits where the section holds its value.
    for (int row = 0; row < g.ny; ++row) {
        // Each node is checked against the section itself rather than the expected text: the
        // column at the node's x must hold a level exactly at the node's y.
        for (int col = 0; col < g.nx; ++col) {
            bool found = false;
            for (const DataType_ResultData& r : section) {
                if (r.x != g.x(col))
                    continue;
                // indexOf compares exactly, which holds here because the grid's y values 70, 80,
                // 90 and 100 come out of the header range without rounding.
                const int k = r.depth.indexOf(g.y(row));
                QVERIFY2(k >= 0, qPrintable(QString("no level %1").arg(g.y(row))));
                QCOMPARE(g.at(col, row), r.value[k]);
                found = true;
            }
            QVERIFY2(found, qPrintable(QString("no column at %1").arg(g.x(col))));
            QVERIFY(g.at(col, row) >= g.zlo && g.at(col, row) <= g.zhi);
        }
    }
    // The held section is left in x order.
    QCOMPARE(m_model->sectionResults[0].x, 0.0);
    QCOMPARE(m_model->sectionResults[2].x, 20.0);
}

void TestDataModelExports::surferGridBlanksNonFiniteValues()
{
    // Nodes without a finite value go out as Surfer's blank; the value range
    // in the header is that of the nodes that hold one.
    m_model->sectionResults = {column(0, {10, 0}, {std::numeric_limits<double>::infinity(), 2}),
                               column(5, {10, 0}, {qQNaN(), 7}),
                               column(10, {10, 0}, {-std::numeric_limits<double>::infinity(), 4})};
    QVERIFY(m_model->writeSurferGrid(m_dir->path()));

    const QByteArray bytes = readAll(path("out.grd"));
    // At level 0 the three columns hold 2, 7 and 4; at level 10 infinity, NaN and minus infinity
    // all give the blank value, and the header range 2 to 7 leaves them out.
    QCOMPARE(QString::fromLatin1(bytes), QString("DSAA\n3 2\n0 10\n0 10\n2 7\n"
                                                 " 2 7 4\n 1.70141e+38 1.70141e+38 1.70141e+38\n"));
    SurferGrid g;
    QString why;
    QVERIFY2(parseSurfer(bytes, g, &why), qPrintable(why));
    QCOMPARE(g.zlo, 2.0);
    QCOMPARE(g.zhi, 7.0);
}

void TestDataModelExports::surferGridEvenlySpaced_data()
{
    // In the fixed step row the levels 19 and 2 are not rows: rows run 5 to 20 every 5 m. At y 20
    // only column 10 has a value, 6, because column 0's top is 19 and column 20's cell there is
    // the blank marker; the lowest row, y 5, reads 4 9 13.
    QTest::addColumn<QList<DataType_ResultData>>("section");
    // Widening steps 6, 5, 4, 2, 0 give seven rows, one per metre from 0 to 6; y 3 lies halfway
    // between level 4 (value 3) and level 2 (value 4) and reads 3.5. In the gap row, columns 20
    // and 30 read 6 and 8 at level 0, a third and two thirds of the way from 4 to 10.
    QTest::addColumn<QString>("expected");
    // A column whose top moved onto its ground (19), the cut (2) closer than
    // the step, and a cell above the ground: rows every 5 m, 20 down to 5.
    QTest::newRow("fixed step")
        << QList<DataType_ResultData>{column(0, {19, 15, 10, 5, 2}, {1, 2, 3, 4, 5}),
                                      column(10, {20, 15, 10, 5, 2}, {6, 7, 8, 9, 10}),
                                      column(20, {20, 15, 10, 5, 2}, {ModelFiles::kNoValue, 11, 12, 13, 14})}
        << QString("DSAA\n3 4\n0 20\n5 20\n2 13\n"
                   " 4 9 13\n 3 8 12\n 2 7 11\n 1.70141e+38 6 1.70141e+38\n");
    // Widening steps, as common as each other: every metre, read off the
    // column linearly.
    QTest::newRow("widening steps")
        << QList<DataType_ResultData>{column(0, {6, 5, 4, 2, 0}, {1, 2, 3, 4, 5})}
        << QString("DSAA\n1 7\n0 0\n0 6\n1 5\n"
                   " 5\n 4.5\n 4\n 3.5\n 3\n 2\n 1\n");
    // Evenly spaced stations are the grid's columns, as they always were
    // (the steps of 0.1 differ in their last bits).
    QTest::newRow("even spacing")
        << QList<DataType_ResultData>{column(0.1 + 0.2, {10, 0}, {7, 8}), column(0.0, {10, 0}, {1, 2}),
                                      column(0.1, {10, 0}, {ModelFiles::kNoValue, 4}),
                                      column(0.2, {10, 0}, {5, 6})}
        << QString("DSAA\n4 2\n0 0.3\n0 10\n1 8\n"
                   " 2 4 6 8\n 1 1.70141e+38 5 7\n");
    // A gap of three steps: columns every 10 m, those in the gap read
    // linearly between its stations.
    QTest::newRow("gap")
        << QList<DataType_ResultData>{column(0, {10, 0}, {1, 2}), column(10, {10, 0}, {3, 4}),
                                      column(40, {10, 0}, {9, 10}), column(50, {10, 0}, {11, 12})}
        << QString("DSAA\n6 2\n0 50\n0 10\n1 12\n"
                   " 2 4 6 8 10 12\n 1 3 5 7 9 11\n");
    // Next to a cell above the ground a column in the gap is blank too.
    QTest::newRow("gap beside the ground")
        << QList<DataType_ResultData>{column(0, {10, 0}, {1, 2}), column(10, {10, 0}, {3, 4}),
                                      column(30, {10, 0}, {ModelFiles::kNoValue, 8})}
        << QString("DSAA\n4 2\n0 30\n0 10\n1 8\n"
                   " 2 4 6 8\n 1 3 1.70141e+38 1.70141e+38\n");
    // A last station off the step: the columns reach past it, blank there;
    // a column between it and its neighbour is read linearly.
    QTest::newRow("last station off the step")
        << QList<DataType_ResultData>{column(0, {10, 0}, {1, 2}), column(10, {10, 0}, {3, 4}),
                                      column(20, {10, 0}, {5, 6}), column(35, {10, 0}, {8, 9})}
        << QString("DSAA\n5 2\n0 40\n0 10\n1 8\n"
                   " 2 4 6 8 1.70141e+38\n 1 3 5 7 1.70141e+38\n");
}

// In the last-station row, stations 0, 10, 20 and 35 make columns every 10 m up to 40: column 30
// lies two thirds of the way from 20 to 35, reading 6 + 2 = 8 at level 0, and column 40, past the
// last station, is blank.
void TestDataModelExports::surferGridEvenlySpaced()
{
    QFETCH(QList<DataType_ResultData>, section);
    QFETCH(QString, expected);
    // In the even spacing row the steps between 0, 0.1, 0.2 and 0.1 + 0.2 differ in their last
    // bits yet count as even, and the header range ends at 0.3 as printed.
    m_model->sectionResults = section;
    QVERIFY(m_model->writeSurferGrid(m_dir->path()));
    QCOMPARE(QString::fromLatin1(readAll(path("out.grd"))), expected);
}

void TestDataModelExports::surferGridRefusesUnusableSection_data()
{
    QTest::addColumn<QList<DataType_ResultData>>("section");
    QTest::newRow("empty") << QList<DataType_ResultData>();
    // The writer must refuse each: no columns at all, a first column without levels, and a later
    // column with fewer levels and values than the first.
    QTest::newRow("first column without levels")
        << QList<DataType_ResultData>{column(0, {}, {}), column(10, {1, 0}, {1, 2})};
    QTest::newRow("a column with fewer values")
        << QList<DataType_ResultData>{column(0, {1, 0}, {1, 2}), column(10, {1}, {1})};
}

void TestDataModelExports::surferGridRefusesUnusableSection()
{
    QFETCH(QList<DataType_ResultData>, section);
    m_model->sectionResults = section;
    // A refused section returns false and leaves no out.grd, not even an empty or partial one.
    QVERIFY(!m_model->writeSurferGrid(m_dir->path()));
    QVERIFY(!QFile::exists(path("out.grd")));
}

// Stations of a line with large chainages and levels that six significant
// digits would move (100012.5 to 100013, 1203.125 to 1203.12): every file
// gives them back as they were, to the millimetre.
void TestDataModelExports::largeChainagesKeepTheirDigits()
{
    openWithShownLine();
    // Stations 12 m apart and levels 12 m apart, so the grid's nodes fall exactly on both without
    // any interpolation.
    const QVector<double> stations{100000.5, 100012.5, 100024.5};
    const QVector<double> levels{1203.125, 1191.125, 1179.125};
    QList<DataType_ResultData> section;
    QList<DataType_ThreeResultData> profile;
    for (double x : stations) {
        section.append(column(x, levels, {10, 20, 30}));
        DataType_ThreeResultData p;
        p.station = x;
        p.z = levels;
        p.value = {10, 20, 30};
        profile.append(p);
    }
    m_model->stationResults = section;
    m_model->sectionResults = section;
    m_model->layerResults = section;
    m_model->profileResults = profile;
    m_model->reportDistances = stations;
    m_model->reportTimes = {10};
    m_model->reportCurves = {{1, 2, 3}};
    m_model->resultTopography = {TopoData{100000.5, 1203.125}, TopoData{100024.5, 1190.25}};
    // With depth 100 the bottom polygon lies 100 below the ground: 1203.125 and 1190.25 become
    // 1103.125 and 1090.25, closing at 1090.
    m_model->invParam.inversionDepth = 100;

    m_model->transRelaxMethod = 1;
    m_model->export1DResults(path("a.1d.dat"));
    m_model->export2DResults(path("a.2d.dat"));
    m_model->exportLayerResults(path("a.layer.dat"));
    m_model->exportSectionData(path("a.raw.dat"));
    m_model->transRelaxMethod = 2;
    m_model->export1DResults(path("b.1d.dat"));

    // Splits a written table into rows of fields, skipping skip header lines; empty lines are
    // dropped, so a final newline adds no row.
    auto rowsOf = [this](const QString& name, int skip) {
        QList<QStringList> rows;
        const QStringList lines = readText(path(name)).split('\n', Qt::SkipEmptyParts);
        for (int i = skip; i < lines.size(); ++i)
            rows.append(lines[i].split(','));
        return rows;
    };
    // Parses every field and returns the distinct values sorted, so the comparisons ignore order
    // and the repeats across stations and levels; a field that does not parse adds 0 and logs a
    // warning, which then fails the comparison.
    auto numbersOf = [](const QStringList& texts) {
        QVector<double> numbers;
        for (const QString& t : texts) {
            bool ok = false;
            numbers.append(t.toDouble(&ok));
            if (!ok)
                qWarning() << "not a number:" << t;
        }
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return numbers;
    };

    QVector<double> ascendingLevels = levels;
    std::reverse(ascendingLevels.begin(), ascendingLevels.end());
    // Both 1D tables and the 2D table skip their header line; the layer table has none.
    for (const auto& [name, skip] : {std::make_pair(QString("a.1d.dat"), 1), std::make_pair(QString("b.1d.dat"), 1),
                                     std::make_pair(QString("a.2d.dat"), 1), std::make_pair(QString("a.layer.dat"), 0)}) {
        QStringList positions;
        QStringList depths;
        for (const QStringList& row : rowsOf(name, skip)) {
            positions.append(row.first());
            depths.append(row[1]);
        }
        QVERIFY2(numbersOf(positions) == stations, qPrintable(name + ": " + positions.join(' ')));
        QVERIFY2(numbersOf(depths) == ascendingLevels, qPrintable(name + ": " + depths.join(' ')));
    }
    // The section data's header row: its first cell is the label and the rest are the stations.
    const QStringList header = rowsOf("a.raw.dat", 0).first();
    QCOMPARE(numbersOf(header.mid(1)), stations);

    // The blanking polygons run through the ground points themselves.
    for (const auto& [name, heights] :
         {std::make_pair(QString("a_top.bln"), QVector<double>{1190.25, 1203.125, 1210}),
          std::make_pair(QString("a_bottom.bln"), QVector<double>{1090, 1090.25, 1103.125})}) {
        // The top polygon closes at 1210, the highest ground 1203.125 raised to a multiple of ten;
        // skipping the count line leaves the points and closing vertices.
        QStringList positions;
        QStringList elevations;
        for (const QStringList& row : rowsOf(name, 1)) {
            positions.append(row.first());
            elevations.append(row[1]);
        }
        QVERIFY2(numbersOf(positions) == (QVector<double>{100000.5, 100024.5}),
                 qPrintable(name + ": " + positions.join(' ')));
        QVERIFY2(numbersOf(elevations) == heights, qPrintable(name + ": " + elevations.join(' ')));
    }

    // The grid's nodes lie on the stations and the levels.
    SurferGrid g;
    QString why;
    QVERIFY2(parseSurfer(readAll(path("a.grd")), g, &why), qPrintable(why));
    // Three stations and three levels 12 m apart give a 3 by 3 grid.
    QCOMPARE(g.nx, 3);
    QCOMPARE(g.ny, 3);
    for (int col = 0; col < g.nx; ++col)
        QCOMPARE(g.x(col), stations[col]);
    for (int row = 0; row < g.ny; ++row) {
        QCOMPARE(g.y(row), ascendingLevels[row]);
        // Row 0 is the lowest level, 1179.125, whose value is 30, so each row up holds 10 less.
        for (int col = 0; col < g.nx; ++col)
            QCOMPARE(g.at(col, row), 30.0 - 10.0 * row);
    }
}

void TestDataModelExports::filesReplacedWholeOrNotAtAll()
{
    openWithShownLine();
    m_model->layerResults = {column(1, {2}, {3})};
    m_model->resultTopography = {TopoData{0, 1}};

    // A longer file in place is replaced whole, with nothing of it left over.
    const QString layer = path("old.layer.dat");
    {
        QFile f(layer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A thousand bytes in place, far longer than the one row the export writes, so any
        // leftover would show.
        f.write(QByteArray(1000, 'x'));
    }
    m_model->exportLayerResults(layer);
    // Only the header-less layer row remains, so the file was truncated, not written over its
    // start.
    QCOMPARE(readText(layer), QString("1,2,3\n"));

    // A file that cannot be written ends the export with a message naming
    // it and writes nothing else: no blanking files beside it.
    m_messages.clear();
    // A folder takes the table's name, so the file cannot be opened for writing.
    QVERIFY(QDir(m_dir->path()).mkdir("taken.1d.dat"));
    m_model->export1DResults(path("taken.1d.dat"));
    // A table inside a folder that does not exist: the export does not create the folder.
    m_model->export1DResults(path("missing/r.1d.dat"));
    QVERIFY(QFileInfo(path("taken.1d.dat")).isDir());
    QVERIFY(!QFile::exists(path("taken_top.bln")));
    QVERIFY(!QFile::exists(path("missing")));
    // One failure box per export, each naming its own path; neither export shows a success box.
    QCOMPARE(m_messages, (QList<Message>{failed(path("taken.1d.dat")), failed(path("missing/r.1d.dat"))}));
}

void TestDataModelExports::failedWritesAreReported_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("obstacle");
    // Obstacles that hold for root too, and a read-only folder where the
    // user's permissions count.
    QTest::newRow("1d, folder is a file") << "1d" << "folder is a file";
    QTest::newRow("1d, read-only folder") << "1d" << "read-only folder";
    QTest::newRow("1d, disk full") << "1d" << "disk full";
    QTest::newRow("2d, disk full") << "2d" << "disk full";
    QTest::newRow("layer, folder is a file") << "layer" << "folder is a file";
    QTest::newRow("layer, disk full") << "layer" << "disk full";
    QTest::newRow("section, disk full") << "section" << "disk full";
    QTest::newRow("by line, folder is a file") << "byline" << "folder is a file";
    QTest::newRow("by line, read-only folder") << "byline" << "read-only folder";
    QTest::newRow("sampled, name taken by a folder") << "sampled" << "name taken by a folder";
    QTest::newRow("sampled, read-only folder") << "sampled" << "read-only folder";
}

void TestDataModelExports::failedWritesAreReported()
{
    QFETCH(QString, operation);
    QFETCH(QString, obstacle);
    openWithShownLine();
    m_model->transRelaxMethod = 1;
    m_model->stationResults = {column(100, {10}, {50}), column(200, {10}, {60})};
    m_model->sectionResults = m_model->stationResults;
    m_model->layerResults = m_model->stationResults;
    m_model->reportDistances = {100, 200};
    m_model->reportTimes = {10};
    m_model->reportCurves = {{1, 2}};
    m_model->resultTopography = {TopoData{100, 10}, TopoData{200, 20}};

    const QString folder = path("out");
    QString file = folder + "/r." + operation + ".dat";
    if (operation == "byline")
        file = folder + "/Line_1_r100_c1_s0.3.dat";
    else if (operation == "sampled")
        file = folder + "/1Line 100Station.txt";
    const QByteArray old("what was there before");
    // The obstacle is set up at folder and file, with old given as the content there before.
    QVERIFY(hwtest::placeObstacle(obstacle, folder, file, old));
    // Root can write into a read-only folder, so that row is skipped when makeReadOnly has no
    // effect for the user running the tests.
    if (obstacle == "read-only folder" && !hwtest::makeReadOnly(folder))
        QSKIP("a read-only folder stays writable for this user (root)");
    // Snapshot of the folder, compared after the export to show nothing was added or removed.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The sampled export writes into the working folder, so out becomes the working folder.
    if (operation == "sampled")
        QDir::setCurrent(folder);

    m_messages.clear();
    {
        // The size limit is held only inside this block, so it is lifted before the checks below
        // read files.
        std::unique_ptr<hwtest::FileSizeLimit> full;
        if (obstacle == "disk full")
            full.reset(new hwtest::FileSizeLimit(0));
        if (operation == "1d")
            m_model->export1DResults(file);
        else if (operation == "2d")
            m_model->export2DResults(file);
        else if (operation == "layer")
            m_model->exportLayerResults(file);
        else if (operation == "section")
            m_model->exportSectionData(file);
        else if (operation == "byline")
            m_model->exportResultsByLine(folder);
        else
            m_model->exportSampledData(0, 0);
    }
    // Owner rights are given back, so the checks can list the folder and the temporary folder can
    // be deleted.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The file is named, nothing is reported done, nothing else is written,
    // and what was there is left whole.
    QCOMPARE(m_messages, QList<Message>{failed(file)});
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Nor any blanking file or grid in the temporary folder itself, outside out.
    QCOMPARE(QDir(m_dir->path()).entryList({"*.bln", "*.grd"}, QDir::Files), QStringList());
    // With a full disk the file existed beforehand and must still hold exactly its old bytes.
    if (obstacle == "disk full")
        QCOMPARE(readAll(file), old);
}

void TestDataModelExports::coordinatesReadBack_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    // Each pair is written and read back as floats under both methods; 0.1234567 needs seven
    // decimals, so six fixed decimals would not give it back.
    for (int method : {1, 2}) {
        const QByteArray m = "method " + QByteArray::number(method);
        QTest::newRow(m + ", projected with decimals") << method << 3012345.67f << 500000.125f;
        QTest::newRow(m + ", beyond ten million") << method << 19876543.0f << 4321987.5f;
        QTest::newRow(m + ", degrees") << method << 116.397461f << 39.909187f;
        QTest::newRow(m + ", small, f6 too coarse") << method << 0.1234567f << -1.0000001f;
    }
}

void TestDataModelExports::coordinatesReadBack()
{
    QFETCH(int, method);
    QFETCH(float, x);
    QFETCH(float, y);
    openWithShownLine();
    m_model->transRelaxMethod = method;
    m_model->lineCoordinates = {coordinate(1, 100, x, y, 0)};
    m_model->stationResults = {column(100, {10}, {50})};
    DataType_ThreeResultData r;
    r.station = 100;
    r.z = {10};
    r.value = {50};
    m_model->profileResults = {r};

    m_model->export1DResults(path("c.1d.dat"));

    // The header, one row and the empty part after the final newline make three parts.
    const QStringList rows = readText(path("c.1d.dat")).split('\n');
    QCOMPARE(rows.size(), 3);
    const QStringList fields = rows[1].split(',');
    QCOMPARE(fields.size(), 5);
    // Exactly: QCOMPARE would forgive floats a relative 1e-5, ten metres here.
    QVERIFY2(fields[1].toFloat() == x, qPrintable(fields[1]));
    QVERIFY2(fields[2].toFloat() == y, qPrintable(fields[2]));
}

void TestDataModelExports::saveNameGetsFilterSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filters");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("alsoKept");
    QTest::addColumn<QString>("result");
    // Rules the rows below fix: a name ending in a suffix of any offered pattern is kept;
    // otherwise the first pattern of the selected filter, or of the first filter when none is
    // selected, is appended; a star-only filter adds nothing; an empty name from a cancelled
    // dialog stays empty.
    const QString exports = "一维反演(*.1d.dat);;二维反演(*.2d.dat);;层状结果(*.layer.dat);;原始剖面数据(*.raw.dat)";
    const QStringList none;
    QTest::newRow("no suffix, second filter") << "/d/r" << exports << "二维反演(*.2d.dat)" << none << "/d/r.2d.dat";
    QTest::newRow("no suffix, none selected") << "/d/r" << exports << "" << none << "/d/r.1d.dat";
    QTest::newRow("dotted name") << "/d/line.7" << exports << "层状结果(*.layer.dat)" << none << "/d/line.7.layer.dat";
    QTest::newRow("suffix of the filter kept") << "/d/r.raw.dat" << exports << "原始剖面数据(*.raw.dat)" << none
                                               << "/d/r.raw.dat";
    QTest::newRow("suffix of another filter kept") << "/d/r.1d.dat" << exports << "二维反演(*.2d.dat)" << none
                                                   << "/d/r.1d.dat";
    QTest::newRow("pictures") << "/d/c" << "图片(*.png *.jpg)" << "图片(*.png *.jpg)" << none << "/d/c.png";
    QTest::newRow("second pattern kept") << "/d/c.jpg" << "图片(*.png *.jpg)" << "图片(*.png *.jpg)" << none
                                         << "/d/c.jpg";
    // The second filter begins with a space, and the selected text carries it too, so the match is
    // on the filter text exactly as offered.
    const QString documents = "Word 文档(*.docx);; Word 97-2003 文档(*.doc)";
    QTest::newRow("documents") << "/d/report" << documents << " Word 97-2003 文档(*.doc)" << none << "/d/report.doc";
    // .txt is offered by no filter, so .pdf is appended after it rather than replacing it.
    QTest::newRow("other suffix") << "/d/notes.txt" << "File (*.pdf)" << "File (*.pdf)" << none << "/d/notes.txt.pdf";
    QTest::newRow("any file") << "/d/all" << "所有文件(*)" << "所有文件(*)" << none << "/d/all";
    QTest::newRow("cancelled") << "" << "File (*.pdf)" << "File (*.pdf)" << none << "";
    // The report dialog offers documents but takes a PDF name too.
    const QStringList pdf{".pdf"};
    QTest::newRow("report named as a PDF") << "/d/report.pdf" << documents << "Word 文档(*.docx)" << pdf
                                           << "/d/report.pdf";
    QTest::newRow("report named as both") << "/d/report.pdf.doc" << documents << "Word 文档(*.docx)" << pdf
                                          << "/d/report.pdf.doc";
    QTest::newRow("report without a suffix") << "/d/report" << documents << "Word 文档(*.docx)" << pdf
                                             << "/d/report.docx";
    QTest::newRow("report named pdf, no dot") << "/d/reportpdf" << documents << "Word 文档(*.docx)" << pdf
                                              << "/d/reportpdf.docx";
}

void TestDataModelExports::saveNameGetsFilterSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, filters);
    QFETCH(QString, selected);
    QFETCH(QStringList, alsoKept);
    QFETCH(QString, result);
    QCOMPARE(UserPrompt::withFilterSuffix(name, filters, selected, alsoKept), result);
}

// --- Per-line export ---

void TestDataModelExports::resultsByLineNamesAndSkips()
{
    // Every station carries the same curve, so lines differ only in their stations and in which
    // are in use.
    const QVector<double> times{100, 200, 400, 800, 1600, 3200};
    const QVector<double> curve = decay(6, 1e-3, 1.5);
    auto station = [&](double name, int use = 1) { return gatedStation(name, times, curve, curve, use); };
    // Line 1 has no station in use, line 4 is not in use itself; lines 2.5
    // and 3 have no coordinates, so no ground for blanking files.
    openFixture({line(1, {station(0, 0), station(10, 0)}), line(2.5, {station(0), station(10), station(20)}),
                 line(3, {station(0), station(10)}), line(4, {station(0), station(10)}, 0, 0)});
    // Method 1, so each written line's table comes from the inversion the export runs for that
    // line.
    m_model->transRelaxMethod = 1;
    const QVector<TopoData> shownGround{TopoData{1, 2}};
    m_model->resultTopography = shownGround;
    // The shown line's ground in both places, so the checks below can see the per-line export
    // leave it alone.
    m_model->invParam.topography = shownGround;

    m_model->exportResultsByLine(m_dir->path());

    // Files are named Line_, the line number, then _r, _c and _s with the reference resistivity,
    // constraint and inversion coefficients; the default parameters give r100_c1_s0.3.
    QCOMPARE(writtenFiles(), (QStringList{"Line_2.5_r100_c1_s0.3.dat", "Line_3_r100_c1_s0.3.dat"}));
    for (const QString& name : writtenFiles()) {
        const QStringList lines = readText(path(name)).split('\n');
        // The header ends in a space after resistivity; the rows are comma-separated with three
        // fields.
        QCOMPARE(lines.first(), QString("station,depth,resistivity "));
        QVERIFY2(lines.size() > 2, qPrintable(name));
        // The table ends with a newline, leaving an empty last part.
        QCOMPARE(lines.last(), QString());
        for (int i = 1; i < lines.size() - 1; ++i)
            QCOMPARE(lines[i].split(',').size(), 3);
    }
    // Line 1 was in use and is not written: the box says so and claims no
    // success for the whole project. Line 4 was left out by the user.
    const Message noBln{QStringLiteral("Bln文件保存结果"), QStringLiteral("未保存Bln文件")};
    QCOMPARE(m_messages, (QList<Message>{noBln, noBln,
                                         {QStringLiteral("整个工程反演数据"),
                                          QStringLiteral("已导出测线 2.5、3 的反演数据；测线 1 没有可用的测点，未导出")}}));
    // The shown line's ground stays with its results.
    QCOMPARE(m_model->resultTopography.size(), 1);
    QCOMPARE(m_model->invParam.topography.size(), 1);

    // A cancelled folder dialog: nothing anywhere, not in the root folder.
    m_messages.clear();
    QDir::setCurrent(m_dir->path());
    for (const QString& name : writtenFiles())
        QVERIFY(QFile::remove(path(name)));
    // An empty folder, as a cancelled dialog gives, writes nothing, not even relative to the
    // working folder or the root, and shows no box.
    m_model->exportResultsByLine(QString());
    QCOMPARE(writtenFiles(), QStringList());
    QVERIFY(!QFile::exists("/Line_2.5_r100_c1_s0.3.dat"));
    QCOMPARE(m_messages, QList<Message>());
}

void TestDataModelExports::resultsByLineKeepsLinesSharingANumber()
{
    const QVector<double> times{100, 200, 400, 800, 1600, 3200};
    auto station = [&](double name, double scale) {
        const QVector<double> curve = decay(6, scale, 1.5);
        return gatedStation(name, times, curve, curve);
    };
    // Two lines in use numbered 3 with different data, one more 3 not in
    // use, and 2.5 alone.
    openFixture({line(3, {station(0, 1e-3), station(10, 1e-3)}), line(2.5, {station(0, 1e-3), station(10, 1e-3)}),
                 line(3, {station(0, 1e-3)}, 0, 0), line(3, {station(0, 5e-2), station(10, 5e-2)})});
    m_model->transRelaxMethod = 1;

    m_model->exportResultsByLine(m_dir->path());

    // Each line keeps a file of its own; a number used once keeps its name.
    QCOMPARE(writtenFiles(), (QStringList{"Line_2.5_r100_c1_s0.3.dat", "Line_3(1)_r100_c1_s0.3.dat",
                                          "Line_3(2)_r100_c1_s0.3.dat"}));
    const QString first = readText(path("Line_3(1)_r100_c1_s0.3.dat"));
    const QString second = readText(path("Line_3(2)_r100_c1_s0.3.dat"));
    QVERIFY(first.count('\n') > 2 && second.count('\n') > 2);
    QVERIFY(first != second);
    // Each suffixed line lacks coordinates as well, hence three no-blanking boxes before the
    // summary listing the suffixed names.
    const Message noBln{QStringLiteral("Bln文件保存结果"), QStringLiteral("未保存Bln文件")};
    QCOMPARE(m_messages,
             (QList<Message>{noBln, noBln, noBln,
                             {QStringLiteral("整个工程反演数据"),
                              QStringLiteral("导出整个工程反演数据成功,测线号相同的测线按工程索引中的顺序加序号区分: "
                                             "Line_3(1)、Line_3(2)")}}));
}

// The export tells how many lines are done, one after the other; a line
// without usable stations is done too, one out of use is not counted.
void TestDataModelExports::resultsByLineCountsItsLines()
{
    const QVector<double> times{100, 200, 400, 800, 1600, 3200};
    const QVector<double> curve = decay(6, 1e-3, 1.5);
    auto station = [&](double name, int use = 1) { return gatedStation(name, times, curve, curve, use); };
    openFixture({line(1, {station(0), station(10)}), line(2, {station(0, 0), station(10, 0)}),
                 line(3, {station(0), station(10)}, 0, 0), line(4, {station(0), station(10), station(20)})});
    m_model->transRelaxMethod = 1;
    // Each progress signal as (done, total), in order of emission.
    QVector<QPair<int, int> > counts;
    connect(m_model.get(), &DataModel::signal_ProgressChanged, this,
            [&](int done, int total) { counts.append({done, total}); });

    m_model->exportResultsByLine(m_dir->path());

    QCOMPARE(writtenFiles(), (QStringList{"Line_1_r100_c1_s0.3.dat", "Line_4_r100_c1_s0.3.dat"}));
    QCOMPARE(counts, (QVector<QPair<int, int> >{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

void TestDataModelExports::resultsByLineOfGeneratedProject()
{
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 5;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    openGenerated(o);
    m_model->transRelaxMethod = 1;
    // The parameters change through the slot, as the interface does, so the file names carry the
    // new values.
    InvParam p = m_model->invParam;
    p.referenceResistivity = 50;
    p.constraintCoefficient = 2;
    p.inversionCoefficient = 0.25;
    m_model->on_signal_curInvsionParamChanged(p);

    m_model->exportResultsByLine(m_dir->path());

    QStringList expected;
    // Four files per line, sorted by name: the bottom and depth-of-investigation polygons, the
    // table with r50_c2_s0.25, and the top polygon.
    for (const QString l : {"100", "110"})
        expected << "Line_" + l + "_bottom.bln" << "Line_" + l + "_doi.bln" << "Line_" + l + "_r50_c2_s0.25.dat"
                 << "Line_" + l + "_top.bln";
    QCOMPARE(writtenFiles(), expected);
    QCOMPARE(m_messages,
             (QList<Message>{{QStringLiteral("整个工程反演数据"), QStringLiteral("导出整个工程反演数据成功")}}));

    const QStringList rows = readText(path("Line_110_r50_c2_s0.25.dat")).split('\n');
    QCOMPARE(rows.first(), QString("station,depth,resistivity "));
    QVERIFY(rows.size() > 5 * 2);
    QSet<double> stations;
    for (int i = 1; i < rows.size() - 1; ++i) {
        const QStringList f = rows[i].split(',');
        QCOMPARE(f.size(), 3);
        stations.insert(f[0].toDouble());
        QVERIFY(f[2].toDouble() > 0.0);
    }
    QVERIFY(stations.size() >= 2);

    // The blanking polygon of line 110 runs along its own stations' ground.
    const QStringList top = readText(path("Line_110_top.bln")).split('\n');
    // The count line reads 8: five stations plus three closing vertices.
    QCOMPARE(top.first(), QString("8,0"));
    // The count line, five points and three closing vertices make nine lines, with no trailing
    // newline.
    QCOMPARE(top.size(), 9);
    for (int s = 0; s < 5; ++s) {
        const QStringList v = top[1 + s].split(',');
        QCOMPARE(v[0].toDouble(), s * 20.0);
        const double z = stationValue(110, s * 20.0, "ZCoord").toDouble();
        QVERIFY2(std::fabs(v[1].toDouble() - z) < 0.01, qPrintable(top[1 + s]));
    }
}

void TestDataModelExports::resultsByLineAreTheLineViewsSections_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("station by station") << 1;
    QTest::newRow("profile") << 2;
}

// A line's exported results are those the line view shows of it, also when
// its records carry noise: both invert each gate as measured on the records.
void TestDataModelExports::resultsByLineAreTheLineViewsSections()
{
    QFETCH(int, method);
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 6;
    o.samplesPerStation = 3;
    o.sampleLength = 2000;
    // Noise on the records, so the comparison covers gates measured on noisy data, not only clean
    // curves.
    o.relativeNoise = 0.03;
    o.noiseFloor = 2e-5;
    openGenerated(o);
    m_model->transRelaxMethod = method;
    m_model->exportResultsByLine(m_dir->path());
    const QString file = path("Line_110_r100_c1_s0.3.dat");
    QVERIFY2(QFile::exists(file), qPrintable(writtenFiles().join(", ")));
    QStringList rows = readText(file).split('\n', Qt::SkipEmptyParts);
    // The header is dropped, leaving only data rows.
    rows.removeFirst();

    m_model->showTreeNode(1, -1, -1);
    QStringList shown;
    for (const DataType_ResultData& column : m_model->sectionResults) {
        for (int k = 0; k < column.depth.size(); ++k) {
            // Only cells above kNoValueLimit count, as the export leaves blank cells out; each is
            // printed at 17 digits so the tolerances below, not formatting, decide.
            if (column.value[k] > ModelFiles::kNoValueLimit)
                shown << QString("%1,%2,%3").arg(column.x, 0, 'g', 17).arg(column.depth[k], 0, 'g', 17).arg(column.value[k], 0, 'g', 17);
        }
    }
    // Same count and same order: column by column, level by level.
    QCOMPARE(rows.size(), shown.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList a = rows[i].split(','), b = shown[i].split(',');
        QCOMPARE(a.size(), 3);
        // Positions must agree within 1e-9, depths within 1e-6 and resistivities within 1e-5.
        HW_COMPARE_NEAR(a[0].toDouble(), b[0].toDouble(), 1e-9);
        HW_COMPARE_NEAR(a[1].toDouble(), b[1].toDouble(), 1e-6);
        HW_COMPARE_NEAR(a[2].toDouble(), b[2].toDouble(), 1e-5);
    }
}

void TestDataModelExports::resultsByLineWithNothingToWrite_data()
{
    QTest::addColumn<int>("lineUse");
    QTest::addColumn<QString>("message");
    QTest::newRow("every sample out of use") << 1 << QStringLiteral("测线 1、2 没有可用的测点，未导出任何反演数据。");
    QTest::newRow("no line in use") << 0 << QStringLiteral("没有使用中的测线，未导出任何反演数据。");
}

// A project of which no line can be exported says so, and no success.
void TestDataModelExports::resultsByLineWithNothingToWrite()
{
    QFETCH(int, lineUse);
    QFETCH(QString, message);
    // Each station holds two samples, which the first data row names as out of use.
    auto station = [](double name) {
        return rawStation(name, {sample(decay(2000), quietRecord(), 1.0e6, 0),
                                 sample(decay(2000), quietRecord(), 1.0e6, 0)});
    };
    // lineUse is each line's own in-use flag: 1 leaves both lines in use with nothing usable, 0
    // takes both out of use.
    openFixture({line(1, {station(0), station(10), station(20)}, 0, lineUse),
                 line(2, {station(0), station(10)}, 0, lineUse)});
    m_model->transRelaxMethod = 1;

    m_model->exportResultsByLine(m_dir->path());

    QCOMPARE(writtenFiles(), QStringList());
    QCOMPARE(m_messages, (QList<Message>{{QStringLiteral("整个工程反演数据"), message}}));
}

void TestDataModelExports::resultsByLineOfUnreadSamples_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("message");
    QTest::newRow("another program holds the file")
        << "locked" << QStringLiteral("（该文件正被其他程序使用），导出已停止，未导出任何测线。");
    QTest::newRow("a listed sample of the second line deleted")
        << "deleted" << QStringLiteral("（读取失败），导出已停止，此前已导出测线 100，其余测线未导出。");
}

// Samples that cannot be read end the export with a message naming the
// file and the line: no line is inverted from part of its samples.
void TestDataModelExports::resultsByLineOfUnreadSamples()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, message);
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 4;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    openGenerated(o);
    m_model->transRelaxMethod = 1;
    QString line = QStringLiteral("100");
    {
        // A raw second connection on the project file, closed when the block ends.
        storetest::RawDb other(m_file);
        if (obstacle == "locked") {
            // A 20 ms busy timeout makes the project's reads give up quickly while the other
            // connection holds the write lock.
            m_lib->setBusyTimeout(20);
            QVERIFY(other.holdWriteLock());
        } else {
            line = QStringLiteral("110");
            Data_Point* station = m_model->stationAt(m_model->lineAt(1), 2);
            QVERIFY(station && station->REF_Data_Sample()->size() == 1);
            QVERIFY(other.exec(QString("DELETE FROM Data_Sample WHERE Data_PointID = %1").arg(station->ID())));
        }
        m_model->exportResultsByLine(m_dir->path());
        if (obstacle == "locked")
            other.release();
    }
    QCOMPARE(m_messages,
             (QList<Message>{{QStringLiteral("读取采样数据"),
                              QStringLiteral("未能读取工程文件 %1 中测线 %2的采样数据")
                                      .arg(QDir::toNativeSeparators(m_file), line)
                                  + message}}));
    QCOMPARE(writtenFiles(), obstacle == "locked" ? QStringList()
                                                  : (QStringList{"Line_100_bottom.bln", "Line_100_doi.bln",
                                                                 "Line_100_r100_c1_s0.3.dat", "Line_100_top.bln"}));
}

void TestDataModelExports::numbersInNames_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("100") << 100.0 << "100";
    QTest::newRow("12.5") << 12.5 << "12.5";
    QTest::newRow("0.3") << 0.3 << "0.3";
    QTest::newRow("300.3") << 300.3 << "300.3";
    QTest::newRow("-5.5") << -5.5 << "-5.5";
    // A million prints as 1e+06, yet 1000001 prints in full: each number gets the shortest text
    // that reads back as the same double.
    QTest::newRow("1e6") << 1e6 << "1e+06";
    QTest::newRow("1000001") << 1000001.0 << "1000001";
    QTest::newRow("1000002") << 1000002.0 << "1000002";
    QTest::newRow("seven digits") << 1234567.5 << "1234567.5";
    // 0.1 + 0.2 is not the double 0.3 and needs all seventeen digits to read back.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.30000000000000004";
}

void TestDataModelExports::numbersInNames()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ExportFiles::number(value), text);
    // Read back, the text is the number itself: distinct numbers, distinct names.
    QCOMPARE(text.toDouble(), value);
}

void TestDataModelExports::distinctNumbersGiveDistinctFiles()
{
    // Lines and stations numbered a million and one and two: six significant
    // digits would name both "1e+06", the second overwriting the first.
    const QVector<double> times{100, 200, 400, 800, 1600, 3200};
    const QVector<double> curve = decay(6, 1e-3, 1.5);
    auto station = [&](double name) { return gatedStation(name, times, curve, curve); };
    openFixture({line(1000001, {station(0), station(10)}), line(1000002, {station(0), station(10), station(20)})});
    m_model->transRelaxMethod = 1;
    m_model->resultTopography.clear();

    m_model->exportResultsByLine(m_dir->path());
    QCOMPARE(writtenFiles(), (QStringList{"Line_1000001_r100_c1_s0.3.dat", "Line_1000002_r100_c1_s0.3.dat"}));
    // Each file holds its own line: only the second reaches station 20.
    auto lastStation = [&](const QString& name) {
        double last = -1.0;
        const QStringList rows = readText(path(name)).split('\n');
        for (int i = 1; i < rows.size() - 1; ++i)
            last = std::max(last, rows[i].section(',', 0, 0).toDouble());
        return last;
    };
    QVERIFY(lastStation("Line_1000001_r100_c1_s0.3.dat") < 15.0);
    QVERIFY(lastStation("Line_1000002_r100_c1_s0.3.dat") > 15.0);

    for (const QString& name : writtenFiles())
        QVERIFY(QFile::remove(path(name)));
    m_model->closeProject();
    m_lib.reset();
    // A second project whose stations carry the million numbers, so the sampled-data names are
    // checked too.
    openFixture({line(7, {rawStation(1000001, {sample(decay(2000), quietRecord())}),
                          rawStation(1000002, {sample(decay(2000), quietRecord())})})});
    QDir::setCurrent(m_dir->path());
    m_model->exportSampledData(0, 0);
    m_model->exportSampledData(0, 1);
    // Named from the line number, Line, a space, the station number and Station.txt, each number
    // in full.
    QCOMPARE(writtenFiles(), (QStringList{"7Line 1000001Station.txt", "7Line 1000002Station.txt"}));
}

// --- Sampled data ---

void TestDataModelExports::sampledDataOfGeneratedStation()
{
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = 2;
    o.samplesPerStation = 3;
    o.sampleLength = 2000;
    openGenerated(o);
    // The sampling scheme is picked before the export; the export stores it on the line, read back
    // below as 1.
    m_model->on_signal_SampleModeChanged(SAMPLE_LOG10);
    QDir::setCurrent(m_dir->path());

    m_model->exportSampledData(0, 1);

    QCOMPARE(lineValue(100, "SampleMode").toInt(), 1);
    QCOMPARE(m_messages, (QList<Message>{sampledWritten(path("100Line 20Station.txt"))}));
    const QString file = path("100Line 20Station.txt");
    QVERIFY(QFile::exists(file));
    QStringList lines = readText(file).split('\n');
    QCOMPARE(lines.takeFirst(), QStringLiteral("时间（us）,感应电压（V）"));
    QCOMPARE(lines.takeLast(), QString());
    // The 18-window gates, whatever scheme is chosen: the loading stored the
    // stacked curve on the same gates.
    const QVector<double> gates = CurveBlob::fromBlob(stationValue(100, 20, "DATA_TIMERECV_QV18").toByteArray());
    QCOMPARE(lines.size(), gates.size());
    for (int g = 0; g < lines.size(); ++g) {
        const QStringList f = lines[g].split(',');
        // Time, three samples, then an empty field after a trailing comma.
        QCOMPARE(f.size(), 5);
        // Gate times are written with six significant digits.
        QCOMPARE(f[0], QString::number(gates[g], 'g', 6));
        QVERIFY(f[4].isEmpty());
        for (int s = 1; s <= 3; ++s)
            QVERIFY(f[s].toDouble() > 0.0);
    }
}

void TestDataModelExports::sampledDataAlignsGateSets()
{
    // A long record and a short one: the short one reaches fewer gates.
    openFixture({line(7, {rawStation(3, {sample(decay(2000), quietRecord()), sample(decay(300), quietRecord())})})});
    QDir::setCurrent(m_dir->path());
    m_model->exportSampledData(0, 0);

    QStringList lines = readText(path("7Line 3Station.txt")).split('\n');
    QCOMPARE(lines.takeFirst(), QStringLiteral("时间（us）,感应电压（V）"));
    QCOMPARE(lines.takeLast(), QString());
    QVERIFY(lines.size() > 2);
    double previous = -1.0;
    int shortEnded = -1;
    for (int g = 0; g < lines.size(); ++g) {
        const QStringList f = lines[g].split(',');
        // Time, the long record, the short record and the trailing empty field.
        QCOMPARE(f.size(), 4);
        QVERIFY(f[0].toDouble() > previous);
        previous = f[0].toDouble();
        QVERIFY(!f[1].isEmpty());
        QVERIFY(f[3].isEmpty());
        // shortEnded marks the first gate the short record lacks; every later gate must lack it
        // too.
        if (f[2].isEmpty() && shortEnded < 0)
            shortEnded = g;
        if (shortEnded >= 0)
            QVERIFY2(f[2].isEmpty(), qPrintable(lines[g]));
        // Where both records reach a gate, both show the same decay.
        if (!f[2].isEmpty())
            QVERIFY(std::fabs(f[1].toDouble() / f[2].toDouble() - 1.0) < 0.05);
    }
    QVERIFY2(shortEnded > 0, "the short record must end before the long one");
}

void TestDataModelExports::sampledDataEdgeCases()
{
    const QVector<double> times{100, 200};
    openFixture({line(5, {gatedStation(2, times, {2, 1}, {2, 1}), gatedStation(4, times, {2, 1}, {2, 1})})});
    QDir::setCurrent(m_dir->path());
    // LOG20 is stored on the line as 2, as the checks below read it.
    m_model->on_signal_SampleModeChanged(SAMPLE_LOG20);

    // A station row outside the line: the line's scheme is stored, nothing written.
    m_model->exportSampledData(0, 2);
    QCOMPARE(lineValue(5, "SampleMode").toInt(), 2);
    QCOMPARE(writtenFiles(), QStringList());
    QCOMPARE(m_messages, QList<Message>());

    // A line row outside the project changes nothing.
    m_model->on_signal_SampleModeChanged(SAMPLE_LOG10);
    // Line row 3 does not exist in a one-line project, so the LOG10 choice just made is not stored
    // and the line keeps 2.
    m_model->exportSampledData(3, 0);
    QCOMPARE(lineValue(5, "SampleMode").toInt(), 2);
    QCOMPARE(writtenFiles(), QStringList());

    // A station without samples: nothing written, and the box says so.
    m_model->exportSampledData(0, 1);
    QCOMPARE(writtenFiles(), QStringList());
    QCOMPARE(m_messages,
             (QList<Message>{{QStringLiteral("采样数据"),
                              QStringLiteral("测线 5 测点 4 没有可导出的采样数据，未写入文件 %1。")
                                  .arg(QDir::toNativeSeparators(path("5Line 4Station.txt")))}}));
}

void TestDataModelExports::sampledDataOfFileInUse_data()
{
    QTest::addColumn<bool>("samplesListed");
    QTest::newRow("the station's samples not listed yet") << false;
    QTest::newRow("samples listed before, their blobs refused") << true;
}

// Another program holding the project refuses the reads of the samples: the
// export writes nothing and says why, instead of a table with no sample.
void TestDataModelExports::sampledDataOfFileInUse()
{
    QFETCH(bool, samplesListed);
    openFixture({line(7, {rawStation(3, {sample(decay(2000), quietRecord()), sample(decay(300), quietRecord())})})});
    QDir::setCurrent(m_dir->path());
    Data_Point* station = m_model->stationAt(m_model->lineAt(0), 0);
    QVERIFY(station);
    if (samplesListed)
        QCOMPARE(station->REF_Data_Sample()->size(), 2);
    m_messages.clear();
    {
        storetest::RawDb other(m_file);
        QVERIFY(other.holdWriteLock());
        // Set after the lock is taken, so the export's reads give up within 20 ms.
        m_lib->setBusyTimeout(20);
        m_model->exportSampledData(0, 0);
        other.release();
    }
    QCOMPARE(writtenFiles(), QStringList());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, QStringLiteral("采样数据"));
    QVERIFY2(m_messages.first().text.contains(QDir::toNativeSeparators(m_file))
                 && m_messages.first().text.contains(QStringLiteral("正被其他程序使用"))
                 && m_messages.first().text.contains(QStringLiteral("未导出")),
             qPrintable(m_messages.first().text));

    // The other program done, the same export writes both samples.
    m_messages.clear();
    // The library's default timeout is restored for the retry.
    m_lib->setBusyTimeout(LibHORM::kBusyTimeoutMs);
    m_model->exportSampledData(0, 0);
    QCOMPARE(m_messages, (QList<Message>{sampledWritten(path("7Line 3Station.txt"))}));
    const QStringList rows = readText(path("7Line 3Station.txt")).split('\n');
    QVERIFY(rows.size() > 3);
    QCOMPARE(rows.at(1).split(',').size(), 4);
    QVERIFY(!rows.at(1).split(',').at(2).isEmpty());
}

// A sample listed and then deleted by another program: the station's table
// would lack it, so nothing is written and the user told which file.
void TestDataModelExports::sampledDataOfDeletedSample()
{
    openFixture({line(7, {rawStation(3, {sample(decay(2000), quietRecord()), sample(decay(300), quietRecord())})})});
    QDir::setCurrent(m_dir->path());
    Data_Point* station = m_model->stationAt(m_model->lineAt(0), 0);
    QVERIFY(station);
    QCOMPARE(station->REF_Data_Sample()->size(), 2);
    // The reader connection deletes the second listed sample, while the list in memory still holds
    // two.
    QSqlQuery remove(QSqlDatabase::database(m_reader));
    QVERIFY(remove.exec(QString("DELETE FROM Data_Sample WHERE ID = %1")
                            .arg(station->REF_Data_Sample()->at(1).value()->ID())));
    m_messages.clear();

    m_model->exportSampledData(0, 0);

    QCOMPARE(writtenFiles(), QStringList());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, QStringLiteral("采样数据"));
    QVERIFY2(m_messages.first().text.contains(QDir::toNativeSeparators(m_file))
                 && m_messages.first().text.contains(QStringLiteral("读取失败"))
                 && m_messages.first().text.contains(QStringLiteral("未导出")),
             qPrintable(m_messages.first().text));
}

// --- GPS import ---

void TestDataModelExports::gpsImportFromFile()
{
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 6;   // stations 0 .. 100
    o.samplesPerStation = 1;
    o.sampleLength = 1000;
    o.coordinates = false;
    openGenerated(o);

    // Records every 50 m, listed out of order and with a repeated station
    // that the grouping drops.
    auto x = [](double line, double s) { return 500000.0 + 2.0 * s + line; };
    // x, y and z are linear in the station, so a station between two records takes the values
    // these functions give, as the checks below expect for stations 20, 40, 60 and 80.
    auto y = [](double line, double s) { return 3000000.0 - s + 10.0 * line; };
    auto z = [](double line, double s) { return 1200.0 + s / 8.0 - line / 10.0; };
    QString text = "line,station,x,y,z\n";
    for (double line : {110.0, 100.0}) {
        for (double s : {100.0, 0.0, 50.0, 50.0})
            text += QString("%1,%2,%3,%4,%5\n").arg(line).arg(s).arg(x(line, s), 0, 'f', 3)
                        .arg(y(line, s), 0, 'f', 3).arg(z(line, s), 0, 'f', 3);
    }
    const QString gps = path("gps.dat");
    {
        QFile f(gps);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    Drumvelt io;
    Data_Calc calc(nullptr);
    // The file is read and grouped as the import command does; grouping keeps one record per line
    // and station, dropping the repeated 50.
    const QList<GPSCoordinate> records = calc.groupByKey(io.ReadGPSCoordinateFile(gps));
    // Three distinct stations, 0, 50 and 100, for each of the two lines.
    QCOMPARE(records.size(), 6);

    QStringList statements;
    // Every statement the library runs during the import alone is recorded, then tracing is turned
    // off.
    m_lib->setStatementTrace(&statements);
    m_model->on_signal_GPSFileImported(records);
    m_lib->setStatementTrace(nullptr);

    QCOMPARE(m_messages, (QList<Message>{Message{
                             QString(), QStringLiteral("导入GPS坐标成功!已为100号线、110号线共12个测点写入坐标。")}}));
    QCOMPARE(statements.count("BEGIN"), 1);
    QCOMPARE(statements.count("COMMIT"), 1);
    QCOMPARE(statements.first(), QString("BEGIN"));
    QCOMPARE(statements.last(), QString("COMMIT"));
    // One transaction around twelve updates, one per station of both lines, including the stations
    // with no record of their own.
    QCOMPARE(statements.filter(QRegExp("^UPDATE Data_Point")).size(), 12);

    for (double line : {100.0, 110.0}) {
        for (int i = 0; i < 6; ++i) {
            const double s = i * 20.0;
            QCOMPARE(stationValue(line, s, "HasZCoord").toInt(), 1);
            // Compared as floats, since coordinates keep single precision; z is checked within
            // 1e-3 below.
            QCOMPARE(float(stationValue(line, s, "XCoord").toDouble()), float(x(line, s)));
            QCOMPARE(float(stationValue(line, s, "YCoord").toDouble()), float(y(line, s)));
            QVERIFY(std::fabs(stationValue(line, s, "ZCoord").toDouble() - z(line, s)) < 1e-3);
        }
    }
}

void TestDataModelExports::gpsImportCoverage_data()
{
    // Records as (line, station, x, y, z) flattened; stored HasZCoord per
    // station of lines 12.1 (100, 200, 300.3) and 20 (0, 50).
    QTest::addColumn<QVector<double>>("records");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QVector<int>>("stored");

    const QString ok = QStringLiteral("导入GPS坐标成功!已为12.1号线、20号线共5个测点写入坐标。");
    const QVector<double> line20{20, 0, 1, 2, 3, 20, 50, 11, 12, 13};
    QTest::newRow("every line covered")
        << (QVector<double>{12.1, 100, 1, 2, 3, 12.1, 300.3, 5, 6, 7} + line20) << QStringList{ok}
        << QVector<int>{1, 1, 1, 1, 1};
    QTest::newRow("a line without records")
        << QVector<double>{12.1, 100, 1, 2, 3, 12.1, 300.3, 5, 6, 7}
        << QStringList{QStringLiteral("20号线最小点号无坐标，未导入！"), QStringLiteral("已导入12.1号线的GPS坐标；20号线未导入！")}
        << QVector<int>{1, 1, 1, -1, -1};
    QTest::newRow("last station not reached")
        << (QVector<double>{12.1, 100, 1, 2, 3, 12.1, 300, 5, 6, 7} + line20)
        << QStringList{QStringLiteral("12.1号线最大点号无坐标，未导入!"), QStringLiteral("已导入20号线的GPS坐标；12.1号线未导入！")}
        << QVector<int>{-1, -1, -1, 1, 1};
    QTest::newRow("first station not reached")
        << (QVector<double>{12.1, 150, 1, 2, 3, 12.1, 300.3, 5, 6, 7} + line20)
        << QStringList{QStringLiteral("12.1号线最小点号无坐标，未导入！"), QStringLiteral("已导入20号线的GPS坐标；12.1号线未导入！")}
        << QVector<int>{-1, -1, -1, 1, 1};
    QTest::newRow("line number within a thousandth")
        << QVector<double>{20.0005, 0, 1, 2, 3, 20.0005, 50, 11, 12, 13, 12.1, 100, 1, 2, 3, 12.1, 300.3, 5, 6, 7}
        << QStringList{ok} << QVector<int>{1, 1, 1, 1, 1};
    QTest::newRow("no line covered")
        << QVector<double>{99, 0, 1, 2, 3, 99, 500, 1, 2, 3}
        << QStringList{QStringLiteral("12.1号线最小点号无坐标，未导入！"), QStringLiteral("20号线最小点号无坐标，未导入！"),
                       QStringLiteral("未导入任何GPS坐标！")}
        << QVector<int>{-1, -1, -1, -1, -1};
    // No records at all and records whose x is NaN both give the empty-file box, with nothing
    // stored.
    QTest::newRow("empty file") << QVector<double>() << QStringList{QStringLiteral("GPS坐标文件为空或无法读取，未导入！")}
                                << QVector<int>{-1, -1, -1, -1, -1};
    QTest::newRow("only unusable records")
        << QVector<double>{20, 0, qQNaN(), 2, 3} << QStringList{QStringLiteral("GPS坐标文件为空或无法读取，未导入！")}
        << QVector<int>{-1, -1, -1, -1, -1};
}

void TestDataModelExports::gpsImportCoverage()
{
    QFETCH(QVector<double>, records);
    QFETCH(QStringList, messages);
    QFETCH(QVector<int>, stored);
    const QVector<double> times{100, 200};
    auto st = [&](double name) { return gatedStation(name, times, {2, 1}, {2, 1}); };
    openFixture({line(12.1, {st(100), st(200), st(300.3)}), line(20, {st(0), st(50)})});

    QList<GPSCoordinate> list;
    // Five numbers per record; a trailing partial record is dropped.
    for (int i = 0; i + 4 < records.size(); i += 5)
        list << coordinate(records[i], records[i + 1], records[i + 2], records[i + 3], records[i + 4]);
    m_model->on_signal_GPSFileImported(list);

    QStringList texts;
    for (const Message& m : m_messages)
        texts << m.text;
    QCOMPARE(texts, messages);
    const QVector<QPair<double, double>> stations{{12.1, 100}, {12.1, 200}, {12.1, 300.3}, {20, 0}, {20, 50}};
    for (int i = 0; i < stations.size(); ++i)
        QCOMPARE(stationValue(stations[i].first, stations[i].second, "HasZCoord").toInt(), stored[i]);
    if (stored[2] == 1) {
        // The last station takes the last record's coordinates, in single precision.
        QCOMPARE(stationValue(12.1, 300.3, "XCoord").toDouble(), 5.0);
        const double span = double(300.3f) - 100.0;
        // Station 200 lies 100 m along a span from 100 to float(300.3), about 200.3, so its y is 2
        // plus 4 times 100 / span, about 3.997, stored as a float.
        QCOMPARE(stationValue(12.1, 200, "YCoord").toDouble(), double(float(2.0 + 4.0 * 100.0 / span)));
    }
}

// Nothing is reported as imported unless it was stored; the stations in
// memory keep what the file holds.
void TestDataModelExports::gpsImportTellsWhenTheFileIsLocked()
{
    const QVector<double> times{100, 200};
    auto st = [&](double name) { return gatedStation(name, times, {2, 1}, {2, 1}); };
    openFixture({line(20, {st(0), st(50)})});
    const QList<GPSCoordinate> records{coordinate(20, 0, 1, 2, 3), coordinate(20, 50, 11, 12, 13)};
    const QByteArray before = readAll(m_file);
    QVERIFY(!before.isEmpty());

    m_lib->setBusyTimeout(20);
    {
        // The reader begins a transaction and reads, taking a shared lock on the file.
        QSqlQuery lock(QSqlDatabase::database(m_reader));
        QVERIFY(lock.exec("BEGIN"));
        QVERIFY(lock.exec("SELECT COUNT(*) FROM Data_Point") && lock.next());
        // finish ends the statement but not the transaction, so the shared lock holds until
        // ROLLBACK and the import's write cannot go through within its 20 ms timeout.
        lock.finish();
        m_model->on_signal_GPSFileImported(records);
        QVERIFY(lock.exec("ROLLBACK"));
    }
    QCOMPARE(m_messages, (QList<Message>{Message{
                             QString(), QStringLiteral("GPS坐标未能写入工程文件%1，未导入！").arg(QDir::toNativeSeparators(m_file))}}));
    // The file is unchanged byte for byte.
    QCOMPARE(readAll(m_file), before);
    Data_Line* line = m_model->lineAt(0);
    for (int s = 0; s < 2; ++s) {
        Data_Point* station = m_model->stationAt(line, s);
        // In memory the stations keep no coordinates: HasZCoord -1 and XCoord 0, as before the
        // import.
        QCOMPARE(station->HasZCoord(), -1);
        QCOMPARE(station->XCoord(), 0.0);
    }

    // Once the file is free the same import stores everything.
    m_messages.clear();
    m_lib->setBusyTimeout(LibHORM::kBusyTimeoutMs);
    m_model->on_signal_GPSFileImported(records);
    QCOMPARE(m_messages, (QList<Message>{Message{
                             QString(), QStringLiteral("导入GPS坐标成功!已为20号线共2个测点写入坐标。")}}));
    QCOMPARE(stationValue(20, 50, "HasZCoord").toInt(), 1);
    QCOMPARE(stationValue(20, 50, "XCoord").toDouble(), 11.0);
}

// A damaged page can keep stations from loading (their places in the
// collection are empty): the import passes over them and stores the rest.
void TestDataModelExports::gpsImportPassesOverUnreadableStations()
{
    const QVector<double> times{100, 200};
    auto st = [&](double name) { return gatedStation(name, times, {2, 1}, {2, 1}); };
    const QString file = path("unreadable.QELVA");
    QVERIFY(writeProject(file, {line(10, {st(0), st(50)}), line(20, {st(0), st(50)})}));
    // Opened sound: a view in place of a table is no project.
    open(file);
    {
        // The stations of line 20 cannot be selected: a column of theirs
        // fails to evaluate, as a damaged record would.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "unreadable-setup");
        // A separate connection alters the file under the opened project.
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("ALTER TABLE Data_Point RENAME TO Data_Point_rows"));
        QVERIFY(q.exec("CREATE VIEW Data_Point AS SELECT ID, NAME, "
                       "CASE WHEN Data_LineID = 2 THEN json(CASE WHEN NAME >= 0 THEN 'x' ELSE '1' END) ELSE USE END AS USE, "
                       "NOTE, TYPE, IsSampled, DATA_RECV_QV18, DATA_RECV_QV18RAW, DATA_TIMERECV_QV18, "
                       "DATA_RECV_LOG10, DATA_RECV_LOG10RAW, DATA_TIMERECV_LOG10, DATA_RECV_LOG20, "
                       "DATA_RECV_LOG20RAW, DATA_TIMERECV_LOG20, XCoord, YCoord, ZCoord, HasZCoord, Data_LineID "
                       "FROM Data_Point_rows"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("unreadable-setup");
    Data_Line* unreadable = m_model->lineAt(1);
    QCOMPARE(unreadable->NAME(), 20.0);
    // Read again, as a line is when its stations are reordered.
    unreadable->REF_Data_Point()->setOrderBy(QStringLiteral("NAME"));
    // Both stations are still counted, but the first can no longer be loaded and its entry is
    // null.
    QCOMPARE(unreadable->REF_Data_Point()->size(), 2);
    QVERIFY(unreadable->REF_Data_Point()->at(0).value() == nullptr);
    {
        // The rows are a table again for the import's writes: SQLite counts
        // no row that a view's trigger writes, so such a write reads as lost.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "unreadable-setup");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The view is dropped and the table renamed back, so the import's updates write real rows.
        QVERIFY(q.exec("DROP VIEW Data_Point"));
        QVERIFY(q.exec("ALTER TABLE Data_Point_rows RENAME TO Data_Point"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("unreadable-setup");
    // A statement that reads makes the project's connection take up the new
    // schema before the import prepares its writes.
    QVERIFY(QSqlQuery(*m_lib->database()).exec("SELECT COUNT(*) FROM sqlite_master"));

    m_model->on_signal_GPSFileImported({coordinate(10, 0, 1, 2, 3), coordinate(10, 50, 11, 12, 13),
                                        coordinate(20, 0, 1, 2, 3), coordinate(20, 50, 11, 12, 13)});
    // Only what was stored is said to be.
    QCOMPARE(m_messages, (QList<Message>{Message{
                             QString(), QStringLiteral("导入GPS坐标成功!已为10号线共2个测点写入坐标。")}}));
    QCOMPARE(stationValue(10, 0, "HasZCoord").toInt(), 1);
    QCOMPARE(stationValue(10, 50, "XCoord").toDouble(), 11.0);
    QSqlQuery q(QSqlDatabase::database(m_reader));
    QVERIFY(q.exec("SELECT COUNT(*) FROM Data_Point WHERE Data_LineID = 2 AND HasZCoord = -1") && q.next());
    QCOMPARE(q.value(0).toInt(), 2);

    // Only unreadable stations: nothing stored, and nothing said to be.
    m_messages.clear();
    m_model->on_signal_GPSFileImported({coordinate(20, 0, 1, 2, 3), coordinate(20, 50, 11, 12, 13)});
    // With only unreadable stations the last box says nothing was imported.
    QCOMPARE(m_messages.last(), (Message{QString(), QStringLiteral("未导入任何GPS坐标！")}));
}

// Writes text as gps.dat, truncating any earlier file, reads it with the checked reader and lets
// acceptGpsFile decide; when it refuses nothing reaches the import, otherwise the records are
// grouped and imported as the command does.
void TestDataModelExports::importGpsFile(const QString& text)
{
    const QString gps = path("gps.dat");
    {
        QFile f(gps);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    Drumvelt io;
    QList<GPSUnreadableRecord> unreadable;
    const QList<GPSCoordinate> records = io.ReadGPSCoordinateFileChecked(gps, &unreadable);
    if (!DataModel::acceptGpsFile(gps, records.size(), unreadable))
        return;
    Data_Calc calc(nullptr);
    m_model->on_signal_GPSFileImported(calc.groupByKey(records));
}

void TestDataModelExports::gpsFileImportedWholeOrNotAtAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("told");   // parts of the one message

    // Lines 100 and 110, stations 380 .. 420: every record 1000 m off the
    // coordinates stored before.
    auto record = [](double line, double s) {
        // Each record lies 1000 m east and north of the coordinates stored first, and 1 m higher,
        // so any import of part of the file would change stored values.
        return QString("%1 %2 %3 %4 %5\n").arg(line).arg(s).arg(501000.0 + s, 0, 'f', 3)
            .arg(3001000.0 + line, 0, 'f', 3).arg(1251.0 + s / 100.0, 0, 'f', 3);
    };
    auto file = [&](const QString& replaced, const QString& by) {
        QString text = "line station x y z\n";
        for (double line : {100.0, 110.0})
            for (double s = 380; s <= 420; s += 10)
                text += record(line, s);
        return replaced.isEmpty() ? text : text.replace(replaced, by);
    };
    const QString at400 = record(100, 400);
    // Replaces from with to only inside that one record, so every other record stays readable.
    auto mistyped = [&](const QString& from, const QString& to) {
        return file(at400, QString(at400).replace(from, to));
    };
    QTest::newRow("letter O in an easting")
        << mistyped("501400.000", "5014O0.000")
        << QStringList{"gps.dat 中有1行无法读取，未导入任何坐标。",
                       "第4行（测线100，点号400）的X坐标“5014O0.000”不是数字：",
                       "100 400 5014O0.000 3001100.000 1255.000", "请改正后重新导入。"};
    // The spaces around 400 keep the easting 501400.000 untouched, so only the station field
    // becomes 4OO.
    QTest::newRow("letters O in a station")
        << mistyped(" 400 ", " 4OO ") << QStringList{"第4行（测线100，点号4OO）的点号“4OO”不是数字："};
    QTest::newRow("nan record")
        << mistyped("1255.000", "nan")
        << QStringList{"中有1行无法读取", "第4行（测线100，点号400）的高程“nan”不是有限数值："};
    QTest::newRow("short record")
        << mistyped(" 3001100.000 1255.000", "")
        << QStringList{"第4行（测线100，点号400）只有3个字段，应有测线号、点号、X、Y、高程五个："};
    QTest::newRow("decimal comma")
        << file(QString(), QString()).replace(".", ",")
        << QStringList{"无法读取：没有一行是测线号、点号、X、Y、高程五个数字，未导入任何坐标。",
                       "第2行（测线100，点号380）用逗号作小数点：", "100 380 501380,000 3001100,000 1254,800",
                       "该文件用逗号作小数点，请改用小数点“.”后重新导入。"};
    QTest::newRow("prose")
        << QString("Survey of 12 May\nThe crew moved the base station to the ridge at noon.\nNo GPS fix on line 110.\n")
        << QStringList{"无法读取：没有一行是测线号、点号、X、Y、高程五个数字，未导入任何坐标。",
                       "第2行的测线号“The”不是数字："};
}

// A record is stored only as the file writes it: a file with a record that
// does not read changes nothing, and the one message names the file and
// the record.
void TestDataModelExports::gpsFileImportedWholeOrNotAtAll()
{
    QFETCH(QString, text);
    QFETCH(QStringList, told);
    const QVector<double> times{100, 200};
    QList<StationDef> stations;
    for (double s = 380; s <= 420; s += 10)
        stations << gatedStation(s, times, {2, 1}, {2, 1});
    openFixture({line(100, stations), line(110, stations)});

    // Coordinates stored before: x = 500000 + station, y = 3000000 + line,
    // z = 1250 + station / 100.
    QString before = "line station x y z\n";
    for (double l : {100.0, 110.0})
        for (double s = 380; s <= 420; s += 10)
            before += QString("%1 %2 %3 %4 %5\n").arg(l).arg(s).arg(500000.0 + s).arg(3000000.0 + l).arg(1250.0 + s / 100.0);
    // A clean import first, so the refused one later has stored values to leave alone.
    importGpsFile(before);
    QCOMPARE(m_messages, (QList<Message>{Message{
                             QString(), QStringLiteral("导入GPS坐标成功!已为100号线、110号线共10个测点写入坐标。")}}));
    // The file's bytes after the clean import, compared after the refused one.
    const QByteArray stored = readAll(m_file);

    m_messages.clear();
    importGpsFile(text);

    // One box only, the refusal, naming the GPS file.
    QCOMPARE(m_messages.size(), 1);
    const QString message = m_messages.first().text;
    QVERIFY2(message.contains(QDir::toNativeSeparators(path("gps.dat"))), qPrintable(message));
    for (const QString& part : told)
        QVERIFY2(message.contains(part), qPrintable(message + "\nlacks: " + part));
    // No coverage box: a file refused whole never reaches the import.
    QVERIFY2(!message.contains(QStringLiteral("最小点号无坐标")), qPrintable(message));
    QCOMPARE(readAll(m_file), stored);
    for (double l : {100.0, 110.0}) {
        for (double s = 380; s <= 420; s += 10) {
            // The stored values are the first import's, narrowed to float.
            QCOMPARE(stationValue(l, s, "XCoord").toDouble(), double(float(500000.0 + s)));
            QCOMPARE(stationValue(l, s, "YCoord").toDouble(), double(float(3000000.0 + l)));
            QCOMPARE(stationValue(l, s, "ZCoord").toDouble(), double(float(1250.0 + s / 100.0)));
        }
    }
}

// --- End to end ---

void TestDataModelExports::exportsAfterLineViewWithoutResults_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("station by station") << 1;
    QTest::newRow("profile") << 2;
    QTest::newRow("no inversion method") << 3;
}

// A line view whose stations give no inversion result (their curves hold no
// positive value) leaves nothing to export: each export says so and writes
// no file, neither table nor grid nor blanking file.
void TestDataModelExports::exportsAfterLineViewWithoutResults()
{
    QFETCH(int, method);
    const QVector<double> times{100, 200, 300};
    // Curves of zeros hold no positive value, so no station gives a result.
    const QVector<double> flat{0, 0, 0};
    QList<StationDef> stations;
    for (double s : {100.0, 200.0, 300.0, 400.0, 500.0})
        stations << gatedStation(s, times, flat, flat);
    openFixture({line(7, stations)});
    // Methods 1 and 2 run an inversion that yields nothing; the row with 3 sets no inversion
    // method.
    m_model->on_signal_TransRelaxInversionMethodChanged(method);
    m_model->showTreeNode(0, -1, -1);
    QCOMPARE(m_model->currentLineNumber, 7.0);

    m_messages.clear();
    m_model->export1DResults(path("r.1d.dat"));
    m_model->export2DResults(path("r.2d.dat"));
    m_model->exportLayerResults(path("r.layer.dat"));
    QCOMPARE(m_messages,
             (QList<Message>{{QStringLiteral("一维反演结果"), nothingWritten("一维反演数据", 7, path("r.1d.dat"))},
                             {QStringLiteral("二维反演结果"), nothingWritten("二维反演数据", 7, path("r.2d.dat"))},
                             {QStringLiteral("分层反演结果"), nothingWritten("分层反演数据", 7, path("r.layer.dat"))}}));
    QCOMPARE(writtenFiles(), QStringList());

    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_messages.clear();
    m_model->exportResultsByLine(m_dir->path());
    QCOMPARE(m_messages, (QList<Message>{{QStringLiteral("整个工程反演数据"),
                                          QStringLiteral("测线 7 的反演没有得到可导出的结果，未导出任何反演数据。")}}));
    QCOMPARE(writtenFiles(), QStringList());
}

void TestDataModelExports::damagedCoordinatesAreToldAndNotExported_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told");
    const QString coordinate = QStringLiteral("测线 100 测点 40 的坐标已损坏");
    QTest::newRow("easting 1e300, station by station") << 1 << "XCoord = 1e300" << coordinate;
    QTest::newRow("easting 1e300, profile") << 2 << "XCoord = 1e300" << coordinate;
    QTest::newRow("elevation infinite, station by station") << 1 << "ZCoord = 9e999" << coordinate;
    QTest::newRow("northing -1e300, profile") << 2 << "YCoord = -1e300" << coordinate;
    // The station number itself: infinite, text that Qt reads as NaN or
    // infinity, or text that is no number at all.
    QTest::newRow("station +Inf, station by station")
        << 1 << "NAME = 9e999" << QStringLiteral("测线 100 测点 inf 的点号不是有限的数值");
    QTest::newRow("station +Inf, profile")
        << 2 << "NAME = 9e999" << QStringLiteral("测线 100 测点 inf 的点号不是有限的数值");
    QTest::newRow("station -Inf, station by station")
        << 1 << "NAME = -9e999" << QStringLiteral("测线 100 测点 -inf 的点号不是有限的数值");
    QTest::newRow("station 'nan', profile") << 2 << "NAME = 'nan'"
                                            << QStringLiteral("测线 100 测点 nan 的点号不是有限的数值");
    QTest::newRow("station 'inf', station by station")
        << 1 << "NAME = 'inf'" << QStringLiteral("测线 100 测点 inf 的点号不是有限的数值");
    QTest::newRow("station 'abc', station by station")
        << 1 << "NAME = 'abc'" << QStringLiteral("测线 100 测点 nan 的点号不是有限的数值");
}

// A station whose stored number or coordinate no result can carry is named
// as damaged when its line is shown or exported, no export writes it, and
// no file holds "inf" or "nan".
void TestDataModelExports::damagedCoordinatesAreToldAndNotExported()
{
    QFETCH(int, method);
    QFETCH(QString, change);
    QFETCH(QString, told);
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 6;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    const QString file = path("damaged.QELVA");
    QString error;
    QVERIFY2(ProjectGenerator(o).write(file, &error), qPrintable(error));
    QVERIFY(storetest::RawDb(file).exec("UPDATE Data_Point SET " + change + " WHERE NAME = 40 AND Data_LineID = "
                                        "(SELECT ID FROM Data_Line WHERE NAME = 100)"));
    const QVariant stored = storetest::RawDb(file).scalar(
        "SELECT quote(NAME) FROM Data_Point WHERE ID = (SELECT MAX(ID) FROM Data_Point WHERE NAME NOT IN "
        "(0, 20, 60, 80, 100) AND Data_LineID = (SELECT ID FROM Data_Line WHERE NAME = 100))");
    open(file);
    m_model->on_signal_TransRelaxInversionMethodChanged(method);

    m_messages.clear();
    m_model->showTreeNode(0, -1, -1);
    QCOMPARE(m_model->currentLineNumber, 100.0);
    // Showing the line tells of the station once and leaves it out of the view.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().text.contains(told) && m_messages.first().text.contains("未参与显示和计算"),
             qPrintable(describe(m_messages)));

    m_model->export1DResults(path("line.1d.dat"));
    m_model->export2DResults(path("line.2d.dat"));
    m_model->exportLayerResults(path("line.layer.dat"));
    m_model->exportSectionData(path("line.raw.dat"));
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(QDir().mkdir("bylines"));
    m_messages.clear();
    // The per-line export tells of the station again, as left out of calculation and export.
    m_model->exportResultsByLine(path("bylines"));
    QVERIFY2(!m_messages.isEmpty() && m_messages.first().text.contains(told)
                 && m_messages.first().text.contains("未参与计算和导出"),
             qPrintable(describe(m_messages)));

    QStringList files = writtenFiles();
    for (const QString& f : QDir(path("bylines")).entryList(QDir::Files))
        files << "bylines/" + f;
    // More than five files across the shown-line exports and the per-line folder.
    QVERIFY(files.size() > 5);
    for (const QString& f : files) {
        const QString text = readText(path(f)).toLower();
        QVERIFY2(!text.contains("inf") && !text.contains("nan"), qPrintable(f));
    }
    // The other stations keep their rows, with their own coordinates.
    QSet<double> stations;
    const QStringList rows = readText(path("line.1d.dat")).split('\n');
    for (int i = 1; i < rows.size() - 1; ++i) {
        const QStringList fields = rows[i].split(',');
        QCOMPARE(fields.size(), 5);
        stations.insert(fields[0].toDouble());
    }
    // The 1D table keeps the five undamaged stations; 40 is missing.
    QCOMPARE(stations, (QSet<double>{0, 20, 60, 80, 100}));

    // Nor does the station's own sample export; and the damaged value is
    // still in the file as it was, although the open stored the station's
    // curves.
    const int row = int(m_model->rowCount(m_model->index(0, 0))) - 1;
    m_messages.clear();
    const QStringList before = writtenFiles();
    for (int s = 0; s <= row; ++s)
        m_model->exportSampledData(0, s);
    // A damaged station number stops that station's sample export, leaving five tables; a damaged
    // coordinate does not, giving six.
    QCOMPARE(writtenFiles().size(), before.size() + (told.contains("点号") ? 5 : 6));
    if (told.contains("点号")) {
        const auto refusal = std::find_if(m_messages.cbegin(), m_messages.cend(), [&](const Message& m) {
            return m.text.contains(told) && m.text.contains("未导出采样数据");
        });
        // Five success boxes and one refusal naming the station.
        QVERIFY2(m_messages.size() == 6 && refusal != m_messages.cend(), qPrintable(describe(m_messages)));
        // The stored NAME is unchanged, as it was quoted before opening.
        QCOMPARE(storetest::RawDb(file).scalar("SELECT quote(NAME) FROM Data_Point WHERE ID = "
                                               "(SELECT MAX(ID) FROM Data_Point WHERE NAME NOT IN (0, 20, 60, 80, 100) "
                                               "AND Data_LineID = (SELECT ID FROM Data_Line WHERE NAME = 100))"),
                 stored);
    }
}

void TestDataModelExports::depthOfInvestigationBlankingReadsBack_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("exportKind");
    QTest::newRow("1D, station by station") << 1 << "1d";
    QTest::newRow("2D, profile") << 2 << "2d";
    QTest::newRow("by line, station by station") << 1 << "lines";
}

// Beside the ground's blanking polygons, the line's depth of investigation
// as one of the same form: one vertex per station at the elevation the
// views draw it at, closed along a base line at a multiple of ten below it
// and below the section.
void TestDataModelExports::depthOfInvestigationBlankingReadsBack()
{
    QFETCH(int, method);
    QFETCH(QString, exportKind);
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = 6;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    openGenerated(o);
    m_model->on_signal_TransRelaxInversionMethodChanged(method);
    QVector<TopoData> drawn;
    // Records the depth-of-investigation line the view draws, one point per station.
    connect(m_model.get(), &DataModel::signal_DepthOfInvestigationChanged, this,
            [&](QVector<TopoData> line) { drawn = line; });
    m_model->showTreeNode(0, -1, -1);
    // Six stations give six drawn points.
    QCOMPARE(drawn.size(), 6);

    QString stem;
    if (exportKind == "1d") {
        m_model->export1DResults(path("doi.1d.dat"));
        stem = "doi";
    } else if (exportKind == "2d") {
        m_model->export2DResults(path("doi.2d.dat"));
        stem = "doi";
    } else {
        m_model->exportResultsByLine(m_dir->path());
        stem = "Line_100";
    }
    // No box says that a blanking file was not saved.
    QVERIFY2(!describe(m_messages).contains(QStringLiteral("未保存Bln文件")), qPrintable(describe(m_messages)));
    const QStringList bottom = readText(path(stem + "_bottom.bln")).split('\n');
    const QString text = readText(path(stem + "_doi.bln"));
    // The polygon file has no final newline, so splitting gives exactly its lines.
    QVERIFY(!text.endsWith('\n'));
    const QStringList rows = text.split('\n');
    // The count line, six station vertices, then three closing vertices.
    QCOMPARE(rows.size(), 6 + 4);
    // A count of nine vertices, the same count line as the bottom polygon's.
    QCOMPARE(rows.first(), QString("9,0"));
    QCOMPARE(bottom.first(), rows.first());
    double lowest = 1e300;
    for (int s = 0; s < 6; ++s) {
        const QStringList v = rows[1 + s].split(',');
        QCOMPARE(v.size(), 2);
        QCOMPARE(v[0].toDouble(), drawn[s].position);
        QVERIFY2(std::fabs(v[1].toDouble() - drawn[s].elevation) < 1e-3,
                 qPrintable(rows[1 + s] + " drawn at " + QString::number(drawn[s].elevation, 'f', 4)));
        // Below its station's ground, and below the ground's bottom polygon
        // where the data see deeper than the section reaches.
        const double ground = stationValue(100, drawn[s].position, "ZCoord").toDouble();
        QVERIFY2(v[1].toDouble() < ground, qPrintable(rows[1 + s]));
        lowest = std::min({lowest, v[1].toDouble(), bottom[1 + s].split(',')[1].toDouble()});
    }
    // The base is the lowest of the drawn line and the bottom polygon, lowered to a multiple of
    // ten: a lowest of -263.4 would close at -270.
    const double base = std::floor(lowest / 10.0) * 10.0;
    // The closing vertices run from the last station, 100, to the first, 0, along the base, then
    // back to the first vertex.
    QCOMPARE(rows[7], QString("100,%1").arg(base));
    QCOMPARE(rows[8], QString("0,%1").arg(base));
    QCOMPARE(rows[9], QString("0,") + rows[1].split(',')[1]);
}

void TestDataModelExports::stationNumbersAtTheEndsOfTheRange_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("leftOut");
    const double largest = std::numeric_limits<double>::max();
    // float's largest value as a double; nextafter toward the largest double gives the next double
    // above it.
    const double single = double(std::numeric_limits<float>::max());
    QTest::newRow("largest double, station by station") << 1 << largest << true;
    QTest::newRow("largest double, profile") << 2 << largest << true;
    QTest::newRow("most negative double, station by station") << 1 << -largest << true;
    QTest::newRow("most negative double, profile") << 2 << -largest << true;
    // The next double above float's largest is already beyond what a float can hold.
    QTest::newRow("just beyond single precision, profile") << 2 << std::nextafter(single, largest) << true;
    // What a coordinate record and a typed number can hold stays in.
    QTest::newRow("largest single, station by station") << 1 << single << false;
    QTest::newRow("largest single, profile") << 2 << single << false;
    QTest::newRow("most negative single, profile") << 2 << -single << false;
}

// A finite station number too large for the survey's numbers is told and
// left out of the line view and of every export, as a number that is no
// finite one is; one within that range is kept. No file then holds inf, nan
// or a number written out to hundreds of digits.
void TestDataModelExports::stationNumbersAtTheEndsOfTheRange()
{
    QFETCH(int, method);
    QFETCH(double, number);
    QFETCH(bool, leftOut);
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 6;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    const QString file = path("huge.QELVA");
    QString error;
    QVERIFY2(ProjectGenerator(o).write(file, &error), qPrintable(error));
    // Printed with 17 significant digits, so the stored number is exactly the double under test.
    QVERIFY(storetest::RawDb(file).exec(QString("UPDATE Data_Point SET NAME = %1 WHERE NAME = 40 AND Data_LineID = "
                                                "(SELECT ID FROM Data_Line WHERE NAME = 100)")
                                            .arg(number, 0, 'g', 17)));
    open(file);
    m_model->on_signal_TransRelaxInversionMethodChanged(method);
    // The number appears as ExportFiles::number writes it, e.g. 1.7976931348623157e+308 for the
    // largest double.
    const QString told = QStringLiteral("测线 100 测点 %1 的点号超出可用范围（须在 ±3.40282e+38 之内）")
                             .arg(ExportFiles::number(number));
    auto isTold = [&](const QString& notDone) {
        return std::any_of(m_messages.cbegin(), m_messages.cend(),
                           [&](const Message& m) { return m.text.contains(told) && m.text.contains(notDone); });
    };

    m_messages.clear();
    m_model->showTreeNode(0, -1, -1);
    QCOMPARE(m_model->currentLineNumber, 100.0);
    // A left-out station gives exactly one box at the view; a kept one gives none.
    QVERIFY2(leftOut ? m_messages.size() == 1 && isTold("未参与显示和计算") : m_messages.isEmpty(),
             qPrintable(describe(m_messages)));
    // The section and its axis stay within the numbers kept.
    QVERIFY(!m_model->sectionResults.isEmpty());
    double xMin = std::numeric_limits<double>::infinity();
    double xMax = -xMin;
    for (const DataType_ResultData& r : m_model->sectionResults) {
        xMin = std::min(xMin, r.x);
        xMax = std::max(xMax, r.x);
    }
    // Left out, the remaining stations 0 to 100 span 100; kept, the outermost station is the
    // number itself.
    QCOMPARE(leftOut ? xMax - xMin : std::max(std::fabs(xMin), std::fabs(xMax)),
             leftOut ? 100.0 : std::fabs(number));

    m_model->export1DResults(path("line.1d.dat"));
    m_model->export2DResults(path("line.2d.dat"));
    m_model->exportLayerResults(path("line.layer.dat"));
    m_model->exportSectionData(path("line.raw.dat"));
    QVERIFY(QDir().mkdir(path("bylines")));
    QVERIFY(QDir().mkdir(path("charts")));
    m_messages.clear();
    m_model->exportResultsByLine(path("bylines"));
    QVERIFY2(leftOut ? isTold("未参与计算和导出") : m_messages.size() == 1, qPrintable(describe(m_messages)));
    m_messages.clear();
    // Chart images go into charts; the left-out rows expect a refusal for the station among the
    // boxes.
    m_model->exportChartImages(path("charts"), -1, 0, 0);
    QVERIFY2(leftOut ? isTold("未导出图片") : !m_messages.isEmpty() && !isTold(QString()),
             qPrintable(describe(m_messages)));
    // Five images when the station is left out, six when it is kept.
    QCOMPARE(QDir(path("charts")).entryList(QDir::Files).size(), leftOut ? 5 : 6);
    const int row = int(m_model->rowCount(m_model->index(0, 0))) - 1;
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_messages.clear();
    for (int s = 0; s <= row; ++s)
        m_model->exportSampledData(0, s);
    QVERIFY2(leftOut == isTold("未导出采样数据"), qPrintable(describe(m_messages)));

    QStringList files = writtenFiles();
    for (const QString& f : QDir(path("bylines")).entryList(QDir::Files))
        files << "bylines/" + f;
    QCOMPARE(files.filter("Station.txt").size(), leftOut ? 5 : 6);
    QVERIFY(files.size() > 10);
    // The number's leading digits, as any notation writes them.
    const QString digits = QString::number(std::fabs(number), 'e', 5).left(7).remove('.');
    // digits holds the number's first six significant digits without the point, e.g. 340282 for
    // float's largest, found in a file however it was written.
    bool written = false;
    for (const QString& f : files) {
        const QString text = readText(path(f));
        QVERIFY2(!text.contains("inf", Qt::CaseInsensitive) && !text.contains("nan", Qt::CaseInsensitive),
                 qPrintable(f));
        // No field may run past 24 characters: a huge number written in fixed notation would take
        // hundreds.
        for (const QString& field : text.split(QRegularExpression("[,\\s]"), Qt::SkipEmptyParts))
            QVERIFY2(field.size() <= 24, qPrintable(f + ": " + field.left(40)));
        // The points are removed from the text too, so both 3.40282e+38 and a longer form match
        // the digits.
        written = written || QString(text).remove('.').contains(digits);
    }
    QCOMPARE(written, !leftOut);
    QSet<double> stations;
    const QStringList rows = readText(path("line.1d.dat")).split('\n');
    for (int i = 1; i < rows.size() - 1; ++i)
        stations.insert(rows[i].split(',').value(0).toDouble());
    // The 1D table holds the number exactly when it is kept, and five stations when it is left
    // out.
    QCOMPARE(stations.contains(number), !leftOut);
    QCOMPARE(stations.size(), leftOut ? 5 : 6);
}

void TestDataModelExports::exportsOfShownLine_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("station by station") << 1;
    QTest::newRow("profile") << 2;
}

void TestDataModelExports::exportsOfShownLine()
{
    QFETCH(int, method);
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 6;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    openGenerated(o);
    m_model->on_signal_TransRelaxInversionMethodChanged(method);
    m_model->showTreeNode(0, -1, -1);
    QCOMPARE(m_model->currentLineNumber, 100.0);
    // A later station view of the other line replaces the parameters' ground.
    m_model->showTreeNode(1, 2, -1);

    m_model->export1DResults(path("line.1d.dat"));
    m_model->export2DResults(path("line.2d.dat"));
    m_model->exportLayerResults(path("line.layer.dat"));
    m_model->exportSectionData(path("line.raw.dat"));

    // 1D: every station's rows with its surveyed coordinates.
    const QStringList rows1 = readText(path("line.1d.dat")).split('\n');
    QCOMPARE(rows1.first(), QStringLiteral("里程,坐标X,坐标Y,深度,电阻率"));
    QSet<double> seen;
    for (int i = 1; i < rows1.size() - 1; ++i) {
        const QStringList f = rows1[i].split(',');
        QCOMPARE(f.size(), 5);
        // The coordinates must read back as the stored floats exactly, under either method.
        const double s = f[0].toDouble();
        seen.insert(s);
        // Both methods write the coordinates so that they read back whole.
        QVERIFY2(f[1].toFloat() == float(stationValue(100, s, "XCoord").toDouble()), qPrintable(rows1[i]));
        QVERIFY2(f[2].toFloat() == float(stationValue(100, s, "YCoord").toDouble()), qPrintable(rows1[i]));
        QVERIFY(f[4].toDouble() > 0.0);
    }
    QCOMPARE(seen.size(), 6);

    // 2D: the section's rows, with coordinates when its columns pair with
    // the stations.
    const QStringList rows2 = readText(path("line.2d.dat")).split('\n');
    QVERIFY(rows2.size() > 3);
    // Five fields when the section has one column per station and so pairs with coordinates, three
    // otherwise.
    const int fields = m_model->sectionResults.size() == 6 ? 5 : 3;
    for (int i = 1; i < rows2.size() - 1; ++i)
        QCOMPARE(rows2[i].split(',').size(), fields);
    QVERIFY(readText(path("line.layer.dat")).count('\n') > 6);

    // Section data: gate times down, the six stations across.
    const QStringList raw = readText(path("line.raw.dat")).split('\n');
    QCOMPARE(raw.first(), QStringLiteral("时间(us)\\点号(m),0,20,40,60,80,100"));
    // Header and trailing empty part aside, one row per gate time.
    QCOMPARE(raw.size() - 2, m_model->reportTimes.size());

    // Blanking files along line 100's ground, not line 110's.
    const QStringList top = readText(path("line_top.bln")).split('\n');
    // The count line for six points and three closing vertices.
    QCOMPARE(top.first(), QString("9,0"));
    for (int s = 0; s < 6; ++s) {
        const QStringList v = top[1 + s].split(',');
        const double z = stationValue(100, s * 20.0, "ZCoord").toDouble();
        QVERIFY2(std::fabs(v[1].toDouble() - z) < 0.01, qPrintable(top[1 + s] + " vs " + QString::number(z)));
    }

    // The grid of a station-by-station section: its columns, and rows on
    // the section's regular step; a node on one of a column's own levels
    // holds that level's value, or the blank above the ground. The section's
    // uneven levels (a top moved onto the ground, the cut) are not rows.
    QCOMPARE(QFile::exists(path("line.grd")), method == 1);
    if (method == 1) {
        SurferGrid g;
        QString why;
        QVERIFY2(parseSurfer(readAll(path("line.grd")), g, &why), qPrintable(why));
        QCOMPARE(g.nx, m_model->sectionResults.size());
        QCOMPARE(g.xlo, m_model->sectionResults.first().x);
        QCOMPARE(g.xhi, m_model->sectionResults.last().x);
        const QVector<double>& levels = m_model->sectionResults.first().depth;
        // Fewer rows than the first column has levels, since its moved top and its cut are not
        // rows.
        QVERIFY(g.ny >= 2 && g.ny < levels.size());
        // The row step is the gap between the first column's third and fourth levels, taken as the
        // section's regular step.
        QCOMPARE(g.y(1) - g.y(0), levels[2] - levels[3]);
        // The lowest row lies above the first column's last level, the cut.
        QVERIFY(g.ylo > levels.last());
        QVERIFY(g.yhi <= levels.first() + (levels[2] - levels[3]));
        int checked = 0;
        for (int col = 0; col < g.nx; ++col) {
            const DataType_ResultData& r = m_model->sectionResults[col];
            for (int row = 0; row < g.ny; ++row) {
                const int k = r.depth.indexOf(g.y(row));
                if (k < 0)
                    continue;
                ++checked;
                if (r.value[k] <= ModelFiles::kNoValue)
                    QCOMPARE(g.at(col, row), 1.70141e38);
                else
                    QCOMPARE(float(g.at(col, row)), float(r.value[k]));
            }
        }
        // Most nodes land on a level of their own column: all but at most two rows' worth.
        QVERIFY(checked > g.nx * (g.ny - 2));
    }

    // The station of line 110 shown since does not make them its results:
    // each message names the line exported.
    QCOMPARE(m_messages, (QList<Message>{{QStringLiteral("一维反演结果"), QStringLiteral("保存一维反演数据成功") + ofLine(100)},
                                         {QStringLiteral("二维反演结果"),
                                          QStringLiteral("保存二维反演数据成功") + ofLine(100)
                                              + (method == 1 ? gridNamed(path("line.grd")) : kNoGrid)},
                                         {QStringLiteral("分层反演结果"), QStringLiteral("保存分层反演数据成功") + ofLine(100)},
                                         {QString(), QStringLiteral("剖面数据保存成功") + ofLine(100)}}));
}

void TestDataModelExports::surferGridOfUnevenStations()
{
    // Stations 0 to 220 every 20 m, those from 120 on renumbered 200 to
    // 300: a gap of 100 m between 100 and 200.
    ProjectGenerator::Options o;
    o.lines = 1;
    o.stationsPerLine = 12;
    o.samplesPerStation = 1;
    o.sampleLength = 2000;
    openGenerated(o);
    const QModelIndex line = m_model->index(0, 0);
    // Renumbered from the last row up, so a new number never equals one still held by a station
    // not yet changed: row 10 becomes 280 before row 6 takes 200.
    for (int row = 11; row >= 6; --row)
        QVERIFY(m_model->setData(m_model->index(row, 0, line), QString::number(200 + 20 * (row - 6)), Qt::EditRole));
    m_model->on_signal_TransRelaxInversionMethodChanged(1);
    m_model->showTreeNode(0, -1, -1);
    QCOMPARE(m_model->reportDistances,
             (QVector<double>{0, 20, 40, 60, 80, 100, 200, 220, 240, 260, 280, 300}));
    m_model->export2DResults(path("line.2d.dat"));

    SurferGrid g;
    QString why;
    QVERIFY2(parseSurfer(readAll(path("line.grd")), g, &why), qPrintable(why));
    // 0 to 300 every 20 m gives 16 columns, of which 120, 140, 160 and 180 lie in the gap.
    QCOMPARE(g.nx, 16);
    QCOMPARE(g.xlo, 0.0);
    QCOMPARE(g.xhi, 300.0);
    const QList<DataType_ResultData>& section = m_model->sectionResults;
    auto sectionAt = [&](int station, double level) {
        const DataType_ResultData& r = section[station];
        const int k = r.depth.indexOf(level);
        return k < 0 ? qQNaN() : r.value[k];
    };
    int checked = 0;
    for (int row = 0; row < g.ny; ++row) {
        // Every station at its own place; the columns in the gap linear
        // between 100 and 200.
        for (int s = 0; s < section.size(); ++s) {
            const double v = sectionAt(s, g.y(row));
            // Each station's column index is its position over the 20 m step: station 200 falls on
            // column 10.
            const int col = int(section[s].x / 20.0);
            QCOMPARE(g.x(col), section[s].x);
            if (std::isnan(v))
                continue;
            ++checked;
            if (v <= ModelFiles::kNoValue)
                QCOMPARE(g.at(col, row), 1.70141e38);
            else
                QCOMPARE(float(g.at(col, row)), float(v));
        }
        const double left = sectionAt(5, g.y(row));
        const double right = sectionAt(6, g.y(row));
        if (!(left > ModelFiles::kNoValueLimit && right > ModelFiles::kNoValueLimit))
            continue;
        for (int col = 6; col < 10; ++col) {
            // The column's weight between 100 and 200: column 6 at 120 lies 0.2 of the way.
            const double w = (g.x(col) - 100.0) / 100.0;
            QCOMPARE(float(g.at(col, row)), float(left + w * (right - left)));
        }
    }
    // A column's level moved onto its ground, and the one moved onto its
    // ground less the depth, are no rows.
    QVERIFY(checked > section.size() * (g.ny - 3));
}

// Runs every private slot as a test function, with init and cleanup around each.
QTEST_MAIN(TestDataModelExports)
#include "tst_datamodel_exports.moc"
