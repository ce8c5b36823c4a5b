/*
 * Tests Drumvelt's GPS coordinate reader in two ways: ReadGPSCoordinateFile on data files under
 * HW_TEST_DATA_DIR, and ReadGPSCoordinateFileChecked on bytes written to a temporary file. Each
 * test slot has a _data slot that fills rows, pairing a path or raw text with the records expected
 * and, for the checked reader, "line:reason:field" strings. The helpers build expected records as
 * floats, compare them exactly and report the first record that differs.
 */
#include "iolib/Drumvelt.h"

#include <QTemporaryDir>
#include <QtTest>

// Lets QList<GPSCoordinate> be held in the QVariant behind a test column, so QFETCH can hand it
// back.
Q_DECLARE_METATYPE(GPSCoordinate)

namespace {

// Takes doubles so rows can be written as plain literals, then narrows each to float, the type of
// the record's fields.
GPSCoordinate rec(double line, double point, double x, double y, double z)
{
    return {float(line), float(point), float(x), float(y), float(z)};
}

QString dataFile(const char *name)
{
    // HW_TEST_DATA_DIR is a string literal, joined to "/" at compile time.
    return QStringLiteral(HW_TEST_DATA_DIR "/") + QLatin1String(name);
}

QString show(const GPSCoordinate &c)
{
    // Nine significant digits are enough to tell any two floats apart, so a mismatch never prints
    // as two equal values.
    return QString("{%1, %2, %3, %4, %5}")
        .arg(double(c.lineNo), 0, 'g', 9).arg(double(c.pointNo), 0, 'g', 9)
        .arg(double(c.x), 0, 'g', 9).arg(double(c.y), 0, 'g', 9).arg(double(c.z), 0, 'g', 9);
}

// The records read against those expected, field for field (floats both:
// exact), naming the first that differs.
void compareRecords(const QList<GPSCoordinate> &got, const QList<GPSCoordinate> &expected)
{
    // Sizes are checked first so that the loop below never indexes past the end of expected.
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        const GPSCoordinate &a = got[i], &e = expected[i];
        QVERIFY2(a.lineNo == e.lineNo && a.pointNo == e.pointNo && a.x == e.x && a.y == e.y
                     && a.z == e.z,
                 qPrintable(QString("record %1: %2, expected %3").arg(i).arg(show(a), show(e))));
    }
}

// "line:reason:field" of each unreadable line, as the tables below list them.
QStringList describe(const QList<GPSUnreadableRecord> &unreadable)
{
    // Indexed by u.reason, so the order of these words must follow the reason values 0 to 3.
    static const char *const reasons[] = {"short", "word", "notfinite", "comma"};
    QStringList out;
    for (const GPSUnreadableRecord &u : unreadable)
        out << QString("%1:%2:%3").arg(u.lineNumber).arg(reasons[u.reason]).arg(u.field);
    return out;
}

} // namespace

// QtTest runs each private slot in turn, and runs it once per row of the matching _data slot.
class TestGpsCoordinateFile : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void singlePrecision();
    void unreadableRecords_data();
    void unreadableRecords();
};

void TestGpsCoordinateFile::read_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<GPSCoordinate>>("expected");

    // Three files with different layouts, separators and line ends must all yield these same two
    // records.
    const QList<GPSCoordinate> twoStations{rec(3, 101, 512.5, 310.25, 35.2),
                                           rec(3, 102, 522.5, 320.25, 35.4)};
    QTest::newRow("commas and semicolons, empty line, header skipped")
        << dataFile("gps_two_stations.dat") << twoStations;
    QTest::newRow("byte-order mark, CRLF, no final line end")
        << dataFile("gps_bom_crlf.dat") << twoStations;
    QTest::newRow("old Mac line ends (CR only), empty line") << dataFile("gps_cr_only.dat") << twoStations;
    // Numeric header never read; blanks, tab, bar and asterisk mixed; a word
    // leaves its record out; fields past the fifth ignored.
    QTest::newRow("separators, word field, extra fields")
        << dataFile("gps_separators.dat")
        << QList<GPSCoordinate>{rec(7, 8, 9, 10, 11), rec(7, 10, 150, -2, 3)};
    // A short line in the middle loses only itself: station 2 is missing between 1 and 3.
    QTest::newRow("short and blank lines skipped, reading goes on")
        << dataFile("gps_short_lines.dat")
        << QList<GPSCoordinate>{rec(1, 1, 10, 20, 30), rec(1, 3, 12, 22, 32)};
    // None of these four rows raises an error. Each one shows up only as an empty list of records.
    QTest::newRow("header only") << dataFile("gps_header_only.dat") << QList<GPSCoordinate>();
    QTest::newRow("empty file") << dataFile("gps_empty.dat") << QList<GPSCoordinate>();
    QTest::newRow("missing file") << dataFile("no_such_file.dat") << QList<GPSCoordinate>();
    QTest::newRow("directory cannot be opened") << QString(HW_TEST_DATA_DIR)
                                                << QList<GPSCoordinate>();
}

void TestGpsCoordinateFile::read()
{
    QFETCH(QString, path);
    QFETCH(QList<GPSCoordinate>, expected);
    Drumvelt d;
    compareRecords(d.ReadGPSCoordinateFile(path), expected);
}

void TestGpsCoordinateFile::singlePrecision()
{
    // Projected coordinates with decimals come back rounded to the nearest float.
    Drumvelt d;
    const QList<GPSCoordinate> got = d.ReadGPSCoordinateFile(dataFile("gps_precision.dat"));
    QCOMPARE(got.size(), 1);
    QVERIFY(got[0].x == 512345.6875f);
    QVERIFY(got[0].y == 3456789.0f);
    QVERIFY(double(got[0].x) != 512345.678);
    QVERIFY(got[0].z == float(35.2));
}

void TestGpsCoordinateFile::unreadableRecords_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<GPSCoordinate>>("expected");
    QTest::addColumn<QStringList>("unreadable");   // line:reason:field

    const QByteArray head = "line station x y z\n100 390 500000.0 3000000.0 1250.5\n";
    const QList<GPSCoordinate> first{rec(100, 390, 500000, 3000000, 1250.5)};
    // The letter sits in the third field, so the field index is 2.
    QTest::newRow("letter O inside the easting")
        << head + "100 400 5000O0.000 3000000.000 1252.744\n" << first << QStringList{"3:word:2"};
    QTest::newRow("letters O in the station")
        << head + "100 4OO 500000 3000000 1252\n" << first << QStringList{"3:word:1"};
    QTest::newRow("nan elevation") << head + "100 400 500000 3000000 nan\n" << first
                                   << QStringList{"3:notfinite:4"};
    QTest::newRow("infinite northing, either sign")
        << head + "100 400 500000 inf 1\n100 410 500000 -Inf 1\n" << first
        << QStringList{"3:notfinite:3", "4:notfinite:3"};
    // 1e39 is beyond the largest float (about 3.4e38), so it becomes infinite when narrowed and is
    // reported as notfinite rather than as a word.
    QTest::newRow("too large for single precision") << head + "100 400 1e39 3000000 1\n" << first
                                                     << QStringList{"3:notfinite:2"};
    // A decimal comma rejects the whole line (field -1), so no records remain.
    QTest::newRow("decimal comma between blanks")
        << QByteArray("h\n100 0 500000,0 3000000,0 1250,0\n100 20 500000,5 3000000,5 1251,0\n")
        << QList<GPSCoordinate>() << QStringList{"2:comma:-1", "3:comma:-1"};
    QTest::newRow("decimal comma between semicolons, CRLF")
        << QByteArray("h\r\n100;0;500000,0;3000000,0;1250,0\r\n") << QList<GPSCoordinate>()
        << QStringList{"2:comma:-1"};
    // One decimal comma is enough to reject a line, even when its other fields use points.
    QTest::newRow("one decimal comma among points")
        << head + "100 400 500000.0 3000000,0 1250\n" << first << QStringList{"3:comma:-1"};
    // Commas that separate, with or without blanks after them, are no
    // decimal commas.
    QTest::newRow("whole numbers between commas and blanks")
        << QByteArray("h\n3, 101, 512, 310, 35\n3,102,522,320,36\n")
        << QList<GPSCoordinate>{rec(3, 101, 512, 310, 35), rec(3, 102, 522, 320, 36)} << QStringList();
    QTest::newRow("short line") << head + "1,2,11\n" << first << QStringList{"3:short:-1"};
    // Lines with no fields give neither a record nor a problem.
    QTest::newRow("blank and separator-only lines are no records")
        << head + "\n \t \n,;|*\n" << first << QStringList();
    QTest::newRow("prose") << QByteArray("A survey\nthe stations of line 100 were moved today\nsee notes\n")
                           << QList<GPSCoordinate>() << QStringList{"2:word:0", "3:short:-1"};
}

void TestGpsCoordinateFile::unreadableRecords()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<GPSCoordinate>, expected);
    QFETCH(QStringList, unreadable);
    // The directory and the file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("gps.dat");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    Drumvelt d;
    QList<GPSUnreadableRecord> problems;
    const QList<GPSCoordinate> checked = d.ReadGPSCoordinateFileChecked(path, &problems);
    QCOMPARE(describe(problems), unreadable);
    // The plain reader gives the same records: an unreadable one is left
    // out, never read as zeros.
    const QList<GPSCoordinate> plain = d.ReadGPSCoordinateFile(path);
    // A QCOMPARE failure inside compareRecords returns only from that helper, so the failed state
    // is checked here to stop after the first failing reader.
    for (const QList<GPSCoordinate> &got : {checked, plain}) {
        compareRecords(got, expected);
        if (QTest::currentTestFailed())
            return;
    }
    // What the message needs: the line as written and its fields.
    if (!problems.isEmpty()) {
        // lineNumber counts from 1, hence the -1. The '\r' is stripped because the CRLF row
        // expects text without it.
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(problems[0].text, QString(lines.at(problems[0].lineNumber - 1)).remove('\r'));
        QVERIFY(!problems[0].fields.isEmpty());
    }
}

// No QApplication is created, since the reader under test needs no event loop.
QTEST_APPLESS_MAIN(TestGpsCoordinateFile)
#include "tst_gpscoordinatefile.moc"
