/*
 * Exercises LibHORM, the SQLite-backed store, through Qt Test, and includes a child-process mode
 * used as a second program holding the same file. Most tests build a project file in a temporary
 * directory, close it, change it on disk (damage, a cut-off write, a journal or WAL, another
 * connection's lock), then open it again. They check what the open reports, which copies it keeps,
 * and that the file's bytes are unchanged where no write may happen. Each object must be opened
 * before its classes are registered. Collections and entity commits follow registration, and
 * entity commits inside transaction() are only written by the later commit(). The fixture helpers
 * inspect the file directly, apart from LibHORM's own connection.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <sqlite3.h>

#include "StoreFixture.h"

using namespace storetest;

namespace {

// The project in WAL mode with a committed line that only the WAL holds, on
// a connection that stays open.
bool holdWal(RawDb& connection)
{
    // Turning autocheckpoint off keeps the committed row in the -wal file instead of moving it
    // into the main file. The && chain stops at the first failing statement and returns false. The
    // value 77 is the one the WAL test counts, and it matches the child process below.
    return connection.exec("PRAGMA journal_mode = WAL") && connection.exec("PRAGMA wal_autocheckpoint = 0")
           && connection.exec("INSERT INTO Data_Line (NAME) VALUES (77)");
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that the slot of the
// same name runs once per row.
class tst_LibHORM : public QObject
{
    Q_OBJECT

private slots:
    void open_newFile();
    void open_refusesNonDatabase_data();
    void open_refusesNonDatabase();
    void open_secondObjectOnSameFileIsIndependent();
    void open_failedOpenLeavesOtherConnection();
    void open_damagedFileIsNeverWritten_data();
    void open_damagedFileIsNeverWritten();
    void open_rollsBackACutOffWrite_data();
    void open_rollsBackACutOffWrite();
    void open_copyOpensAsTheFileWas_data();
    void open_copyOpensAsTheFileWas();
    void open_neverWritesOverAnEarlierCopy();
    void open_besideALiveWriterMakesNoCopy_data();
    void open_besideALiveWriterMakesNoCopy();
    void destructor_logsOnlyWhenOpen();
    void backup_isOneCommittedState();
    void backup_ofDamagedFileKeepsItsBytes();

    void sqlTypeName_data();
    void sqlTypeName();
    void createTableStatements_lineTexts();
    void register_newFileCreatesTablesAndIndexes();
    void register_newClassRunsOneTransaction();
    void register_existingCompleteTableRunsProbeOnly();
    void register_addsMissingColumnsInOneTransaction();
    void register_matchesColumnNamesCaseInsensitively();
    void register_findsColumnsByNameNotPosition();
    void register_leavesForeignAndRetypedColumns();
    void register_failingAlterRollsBack();
    void register_failingCreateLeavesNothing();
    void register_withoutConnection();
    void register_lockDuringTheKeyCheckIsNoDamage_data();
    void register_lockDuringTheKeyCheckIsNoDamage();

    void registry_queries();
    void transaction_commitPersists();
    void commit_withoutTransactionLogsAndRollsBack();
    void commit_failedKeepsEveryWrittenEntityPending();
    void commit_failedForgetsRowsItInserted();
    void commit_waitsForABusyDatabase();
};

// Before open() there is no database. After it, the path and a connection name starting with that
// path are set. A second open() on the same object is refused and leaves the first path in place.
void tst_LibHORM::open_newFile()
{
    TempProject dir;
    LibHORM lib(nullptr);
    QVERIFY(lib.database() == nullptr);
    QVERIFY(lib.open(dir.path()));
    QVERIFY(lib.database() != nullptr);
    QVERIFY(lib.database()->isOpen());
    QVERIFY(!lib.isDamaged());
    QCOMPARE(lib.path(), dir.path());
    QVERIFY(lib.connectionName().startsWith(dir.path()));
    // An object is opened once.
    QVERIFY(!lib.open(dir.path("other.QELVA")));
    QCOMPARE(lib.path(), dir.path());
}

// Each row is written as the whole file. notProject tells whether the open must report the file as
// not a project and give a reason. The empty file is refused without that report.
void tst_LibHORM::open_refusesNonDatabase_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("notProject");   // told as no SQLite database
    QTest::newRow("text") << QByteArray("line,station,x,y,z\n1,2,3,4,5\n") << true;
    QTest::newRow("binary") << QByteArray(4096, '\x5a') << true;
    QTest::newRow("truncated header") << QByteArray("SQLite format 3").append(QByteArray(200, '\xff')) << true;
    // SQLite would take these for a new database and write tables into them.
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("first byte of a project") << QByteArray("S") << true;
    QTest::newRow("first 15 bytes of a project") << QByteArray("SQLite format 3") << true;
}

// A refused open must leave no database and an empty path, and log exactly one message. It must
// also leave the file's bytes and its directory untouched.
void tst_LibHORM::open_refusesNonDatabase()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, notProject);
    TempProject dir;
    const QString path = dir.path("notes.QELVA");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    {
        MessageCapture capture;
        LibHORM lib(nullptr);
        QVERIFY(!lib.open(path));
        QVERIFY(lib.database() == nullptr);
        QVERIFY(lib.path().isEmpty());
        QCOMPARE(lib.isNotProject(), notProject);
        QCOMPARE(lib.notProjectReason().isEmpty(), !notProject);
        QCOMPARE(capture.count("LibHORM::open"), 1);
    }
    QCOMPARE(fileBytes(path), content);
    // Not even a journal is left beside it.
    QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList("notes.QELVA"));
}

// Two objects on one path must get separate Qt connection names. Otherwise destroying the second
// would remove the connection the first still uses.
void tst_LibHORM::open_secondObjectOnSameFileIsIndependent()
{
    TempProject dir;
    LibHORM first(nullptr);
    QVERIFY(first.open(dir.path()));
    registerAll(first);
    {
        LibHORM second(nullptr);
        QVERIFY(second.open(dir.path()));
        QVERIFY(second.connectionName() != first.connectionName());
        registerAll(second);
    }
    // Deleting the second object must not have closed or removed the first's connection.
    QVERIFY(QSqlDatabase::contains(first.connectionName()));
    QVERIFY(first.database()->isOpen());
    HORM_Collection<Data_Line> lines(&first);
    // The count of 1 below is read without any commit. This shows that addNew() itself inserts the
    // row through the first object's connection.
    lines.addNew().value()->setNAME(4);
    QSqlQuery q(*first.database());
    QVERIFY(q.exec("SELECT COUNT(*) FROM Data_Line"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

void tst_LibHORM::open_failedOpenLeavesOtherConnection()
{
    TempProject dir;
    const QString path = dir.path();
    LibHORM good(nullptr);
    QVERIFY(good.open(path));
    {
        // A directory cannot be opened as a database.
        LibHORM bad(nullptr);
        // dir.path("") names the directory itself, and QString() is an empty path; both opens must
        // fail without touching the good object's connection.
        QVERIFY(!bad.open(dir.path("")));
        QVERIFY(!bad.open(QString()));
    }
    QVERIFY(QSqlDatabase::contains(good.connectionName()));
    QSqlQuery q(*good.database());
    // A successful write through the good connection shows that it is still open and writable.
    QVERIFY(q.exec("CREATE TABLE t (a INTEGER)"));
}

// The number picks the damage applied in the test: 0 shortens the page count in the header, 1
// overwrites page 3, 2 makes an index read another column.
void tst_LibHORM::open_damagedFileIsNeverWritten_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("header page count too small") << 0;
    QTest::newRow("scribbled table page") << 1;
    QTest::newRow("index that disagrees with its table") << 2;
}

// A first session fills the file, then a helper damages it. The second open must flag the damage,
// and every write path must fail: an entity commit, a new row, and raw SQL. The file's bytes must
// end exactly as they were before the open.
void tst_LibHORM::open_damagedFileIsNeverWritten()
{
    QFETCH(int, damage);
    TempProject dir;
    const QString path = dir.path();
    {
        // Lines, a station and a table that is still to be created (the
        // sample table), all of which a first load would write to.
        LibHORM lib(nullptr);
        QVERIFY(lib.open(path));
        lib.RegisterObject(Data_Project::staticMetaObject);
        lib.RegisterObject(Data_Line::staticMetaObject);
        lib.RegisterObject(Data_Point::staticMetaObject);
        HORM_Collection<Data_Line> lines(&lib);
        lib.transaction();
        // Forty notes of 200 characters, about 8 KB, make the table span several pages at SQLite's
        // default page size. The page-count and page-3 damage therefore hit real data.
        for (int i = 0; i < 40; ++i) {
            Data_Line* line = lines.addNew().value();
            line->setNAME(i);
            line->setNOTE(QString(200, QChar('a' + i % 26)));
            line->commit();
        }
        // This adds one point under the first line, so the point table holds a row as well.
        lines.at(0).value()->REF_Data_Point()->addNew();
        QVERIFY(lib.commit());
    }
    if (damage == 0) {
        QVERIFY(shortenPageCount(path, 2));
    } else if (damage == 1) {
        QVERIFY(scribbleOverPage(path, 3));
    } else {
        // The lines' numbers 0 to 39 are not their keys 1 to 40.
        QVERIFY(indexOtherColumn(path, "IDX_Data_Line_ID_", "ID", "NAME"));
        RawDb raw(path);
        // quick_check does not compare index contents with their table, so it still says "ok"; the
        // open has to find this damage by other means.
        QCOMPARE(raw.scalar("PRAGMA quick_check").toString(), QString("ok"));
    }
    // The bytes are taken after the damage, so the final comparison covers only what the damaged
    // session might write.
    const QByteArray before = fileBytes(path);

    {
        MessageCapture capture;
        LibHORM lib(nullptr);
        QVERIFY(lib.open(path));
        QVERIFY(lib.isDamaged());
        // At least one message is required rather than exactly one, since the open may log more
        // than one finding.
        QVERIFY(capture.count("LibHORM::open") >= 1);
        registerAll(lib);
        HORM_Collection<Data_Line> lines(&lib);
        lib.transaction();
        for (int i = 0; i < lines.size(); ++i) {
            if (Data_Line* line = lines.at(i).value()) {
                line->setNOTE("edited");
                // On a damaged file an entity's commit fails and the entity stays dirty, so the
                // edit is not lost from memory.
                QVERIFY(!line->commit());
                QVERIFY(line->isDirty());
            }
        }
        // The new entity's key is below zero, so no row was inserted for it.
        QVERIFY(lines.addNew().value()->ID() < 0);
        lib.commit();
        QSqlQuery q(*lib.database());
        // Raw SQL through the object's own connection is refused as well, not only writes made
        // through entities.
        QVERIFY(!q.exec("CREATE TABLE extra (a INTEGER)"));
    }
    QCOMPARE(fileBytes(path), before);
}

// The journal column picks what lies beside the file before the open. rolledBack says whether
// SQLite applies it as a hot journal.
void tst_LibHORM::open_rollsBackACutOffWrite_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<bool>("rolledBack");
    QTest::newRow("none") << "none" << false;
    QTest::newRow("left by a write that was cut off") << "cut off" << true;
    // What a finished transaction in persistent journal mode leaves.
    QTest::newRow("zeroed header") << "zeroed" << false;
}

// A write that was cut off is rolled back by the open, which is then known
// to have written the file; other journals leave the file as it was.
void tst_LibHORM::open_rollsBackACutOffWrite()
{
    QFETCH(QString, journal);
    QFETCH(bool, rolledBack);
    TempProject dir;
    const QString sound = dir.path("sound.QELVA");
    {
        // A sound one-line project is built and closed first. Every case then starts from the same
        // committed bytes, kept as the copy sound.QELVA.
        OpenProject project;
        HORM_Collection<Data_Line> lines(project.lib.get());
        Data_Line* line = lines.addNew().value();
        line->setNAME(3);
        QVERIFY(line->commit());
        // Resetting the pointer destroys the LibHORM, which closes the file before it is copied.
        project.lib.reset();
        QVERIFY(QFile::copy(project.path(), sound));
    }
    const QByteArray original = fileBytes(sound);
    const QString path = dir.path();
    if (journal == "cut off") {
        // cutOffWrite leaves a file whose bytes differ from the sound one, together with a
        // journal. The inequality shows that part of the cut-off write reached the file.
        QVERIFY(cutOffWrite(sound, path));
        QVERIFY(fileBytes(path) != original);
    } else {
        QVERIFY(QFile::copy(sound, path));
        if (journal == "zeroed")
            QVERIFY(writeBytes(path + "-journal", QByteArray(512, '\0')));
    }

    const QByteArray asFound = fileBytes(path);
    {
        // A read-only open leaves a journal to its writable opener.
        LibHORM reader(nullptr);
        // A read-only open succeeds only when there is no hot journal. It fails in the cut-off
        // case and makes no copies in any case.
        QCOMPARE(reader.openReadOnly(path), !rolledBack);
        QVERIFY(reader.copiesBeforeOpen().isEmpty());
    }
    {
        LibHORM lib(nullptr);
        QVERIFY(lib.open(path));
        QVERIFY(!lib.isDamaged());
        QCOMPARE(lib.rolledBackAtOpen(), rolledBack);
        // The file as found, with its journal, is kept aside first; a
        // journal that SQLite leaves alone needs no copy.
        const QString copy = dir.path("project_beforeopen.QELVA");
        // Only the rolled-back case keeps copies: project_beforeopen.QELVA holds the file as
        // found, and the same name with ".journal" holds the journal.
        QCOMPARE(lib.copiesBeforeOpen(), rolledBack ? QStringList({copy, copy + ".journal"}) : QStringList());
        if (rolledBack)
            QCOMPARE(fileBytes(copy), asFound);
    }
    // After the rollback the file is byte for byte the sound one, and the applied journal is gone.
    QCOMPARE(fileBytes(path), original);
    if (rolledBack)
        QVERIFY(!QFile::exists(path + "-journal"));
    RawDb raw(path);
    // NAME is a REAL column, so the stored 3 reads back as 3.0.
    QCOMPARE(raw.column("SELECT NAME FROM Data_Line"), QVariantList({3.0}));
}

void tst_LibHORM::open_copyOpensAsTheFileWas_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("a cut-off write of its own") << "own";
    // The file becomes what that database was, in part.
    QTest::newRow("hot journal of another program's database") << "foreign";
}

// The copy of a file whose journal SQLite applied at the open keeps that
// journal under a name SQLite does not read: opening the copy finds no
// journal and leaves the copy as the file was.
void tst_LibHORM::open_copyOpensAsTheFileWas()
{
    // In "own", the project's own write is cut off. In "foreign", the journal of another
    // database's cut-off write is put beside the project. Either way SQLite applies the journal at
    // the open.
    QFETCH(QString, journal);
    TempProject dir;
    const QString path = dir.path();
    {
        OpenProject project;
        HORM_Collection<Data_Line> lines(project.lib.get());
        // Twenty lines with 300-character notes give the cut-off write several pages to change.
        for (int l = 1; l <= 20; ++l) {
            Data_Line* line = lines.addNew().value();
            line->setNAME(l);
            line->setNOTE(QString(300, QChar('a' + l % 26)));
            QVERIFY(line->commit());
        }
        project.lib.reset();
        if (journal == "own") {
            QVERIFY(cutOffWrite(project.path(), path));
        } else {
            QVERIFY(QFile::copy(project.path(), path));
            // The other database holds a 30000-byte zero blob, so its cut-off write leaves a
            // sizeable journal. That journal is then written under the project's journal name.
            const QString other = dir.path("other.db");
            {
                RawDb raw(other);
                QVERIFY(raw.exec("CREATE TABLE readings (a BLOB)")
                        && raw.exec("INSERT INTO readings VALUES (zeroblob(30000))"));
            }
            QVERIFY(cutOffWrite(other, dir.path("cut.db")));
            QVERIFY(writeBytes(path + "-journal", fileBytes(dir.path("cut.db-journal"))));
        }
    }
    const QByteArray asFound = fileBytes(path);
    const QByteArray journalBytes = fileBytes(path + "-journal");
    const QString copy = dir.path("project_beforeopen.QELVA");
    {
        LibHORM lib(nullptr);
        // The open's result is not checked here; only the rollback and the copies it kept are.
        lib.open(path);
        QVERIFY(lib.rolledBackAtOpen());
        QCOMPARE(lib.copiesBeforeOpen(), QStringList({copy, copy + ".journal"}));
    }
    // The rollback changed the file, while the copy keeps the bytes as found and the ".journal"
    // copy keeps the journal. No "-journal" name exists beside the copy, so SQLite finds nothing
    // to apply when the copy is opened.
    QVERIFY(fileBytes(path) != asFound);
    QCOMPARE(fileBytes(copy), asFound);
    QCOMPARE(fileBytes(copy + ".journal"), journalBytes);
    QVERIFY(!QFile::exists(copy + "-journal"));
    {
        LibHORM lib(nullptr);
        // Opening the copy finds no journal, so it rolls nothing back and makes no copy. The copy
        // and its journal copy keep their bytes afterwards.
        QVERIFY(lib.open(copy));
        QVERIFY(!lib.rolledBackAtOpen());
        QVERIFY(lib.journalFound().isEmpty());
        QVERIFY(lib.copiesBeforeOpen().isEmpty());
        QSqlQuery q(*lib.database());
        QVERIFY(q.exec("SELECT COUNT(*) FROM Data_Line") && q.next());
        QCOMPARE(q.value(0).toInt(), journal == "own" ? 20 : 20);
    }
    QCOMPARE(fileBytes(copy), asFound);
    QCOMPARE(fileBytes(copy + ".journal"), journalBytes);
}

// Each open that finds a journal to apply keeps the file as it found it
// under a name of its own: a copy (or a file that has a copy's name) is
// never written over.
void tst_LibHORM::open_neverWritesOverAnEarlierCopy()
{
    // The first rollback takes the plain name project_beforeopen.QELVA. A second cut-off write is
    // then made on the later file. A stranger's file is placed at
    // project_beforeopen_2.QELVA.journal, so the _2 name is taken through its journal, and the
    // open must go on to _3.
    TempProject dir;
    const QString path = dir.path();
    const QString sound = dir.path("sound.QELVA");
    {
        OpenProject project;
        registerAll(*project.lib);
        project.lib.reset();
        QVERIFY(QFile::copy(project.path(), sound));
    }
    QVERIFY(cutOffWrite(sound, path));
    const QByteArray first = fileBytes(path);
    {
        LibHORM lib(nullptr);
        QVERIFY(lib.open(path));
        QVERIFY(lib.rolledBackAtOpen());
    }
    // Another write cut off on the file as a later session left it, and a
    // file that is no copy of this program's under the second copy's
    // journal name.
    QVERIFY(RawDb(path).exec("INSERT INTO Data_Line (NAME) VALUES (5)"));
    QVERIFY(cutOffWrite(path, dir.path("second.QELVA")));
    QVERIFY(QFile::remove(path));
    // The cut-off copy and its journal are renamed into the project's names, so the next open
    // finds a hot journal on the project file.
    QVERIFY(QFile::rename(dir.path("second.QELVA"), path));
    QVERIFY(QFile::rename(dir.path("second.QELVA-journal"), path + "-journal"));
    const QByteArray second = fileBytes(path);
    QVERIFY(second != first);
    QVERIFY(writeBytes(dir.path("project_beforeopen_2.QELVA.journal"), "someone's"));
    {
        LibHORM lib(nullptr);
        QVERIFY(lib.open(path));
        const QString copy = dir.path("project_beforeopen_3.QELVA");
        QCOMPARE(lib.copiesBeforeOpen(), QStringList({copy, copy + ".journal"}));
    }
    // Every earlier name keeps its bytes: the first copy, the new _3 copy, and the stranger's
    // file. No _2 copy was made.
    QCOMPARE(fileBytes(dir.path("project_beforeopen.QELVA")), first);
    QCOMPARE(fileBytes(dir.path("project_beforeopen_3.QELVA")), second);
    QCOMPARE(fileBytes(dir.path("project_beforeopen_2.QELVA.journal")), QByteArray("someone's"));
    QVERIFY(!QFile::exists(dir.path("project_beforeopen_2.QELVA")));
}

void tst_LibHORM::open_besideALiveWriterMakesNoCopy_data()
{
    QTest::addColumn<bool>("otherProgram");
    QTest::newRow("WAL of another program") << true;
    QTest::newRow("WAL of another connection of this program") << false;
}

// A WAL that another connection holds open is its work in progress, not
// what a writer that stopped left behind: opening the file beside it, again
// and again, copies nothing, and sees what that connection committed.
void tst_LibHORM::open_besideALiveWriterMakesNoCopy()
{
    // The WAL is held either by this same binary run as a child process with --hold-wal, or by a
    // RawDb in this process. The child prints "ready" only after its insert has committed.
    QFETCH(bool, otherProgram);
    TempProject dir;
    const QString path = dir.path();
    {
        LibHORM lib(nullptr);
        QVERIFY(lib.open(path));
        registerAll(lib);
        HORM_Collection<Data_Line> lines(&lib);
        Data_Line* line = lines.addNew().value();
        line->setNAME(3);
        QVERIFY(line->commit());
    }
    QProcess writer;
    std::unique_ptr<RawDb> connection;
    if (otherProgram) {
        writer.start(QCoreApplication::applicationFilePath(), {"--hold-wal", path});
        // The wait is up to 10 seconds for the child's first line, so the checks below run only
        // once the WAL holds the row.
        QVERIFY(writer.waitForReadyRead(10000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));
    } else {
        connection.reset(new RawDb(path));
        QVERIFY(holdWal(*connection));
    }
    // A non-empty -wal file shows the row with NAME 77 lives only in the WAL while the holder
    // stays open.
    QVERIFY(QFileInfo(path + "-wal").size() > 0);
    const QStringList beside{"project.QELVA", "project.QELVA-shm", "project.QELVA-wal"};
    QCOMPARE(QDir(dir.path("")).entryList(QDir::Files), beside);

    // Four opens in a row each see the holder's committed row. None of them reports a journal or
    // makes a copy, and the directory listing stays the same afterwards.
    for (int open = 0; open < 4; ++open) {
        LibHORM lib(nullptr);
        QVERIFY(lib.open(path));
        registerAll(lib);
        QVERIFY(!lib.isDamaged());
        QCOMPARE(lib.copiesBeforeOpen(), QStringList());
        QCOMPARE(lib.journalFound(), QString());
        QSqlQuery q(*lib.database());
        QVERIFY(q.exec("SELECT COUNT(*) FROM Data_Line WHERE NAME = 77") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }
    QCOMPARE(QDir(dir.path("")).entryList(QDir::Files), beside);

    // Closing the child's stdin gives it end of file, which ends its read loop. Exit code 0 means
    // its sqlite3_close succeeded.
    if (otherProgram) {
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitCode(), 0);
    } else {
        connection.reset();
    }
    // The last to close moved the WAL into the file.
    QCOMPARE(QDir(dir.path("")).entryList(QDir::Files), QStringList{"project.QELVA"});
    QCOMPARE(RawDb(path).column("SELECT NAME FROM Data_Line ORDER BY NAME"), QVariantList({3.0, 77.0}));
}

// The backup is the file as its last commit left it: while another program
// is in the middle of a write that already reached the file (a plain copy
// would hold half of it), the backup is refused as in use; a write not yet
// committed is not in it.
void tst_LibHORM::backup_isOneCommittedState()
{
    // A 20 ms busy timeout makes the refused backup return quickly, and busyFailures() counts such
    // refusals.
    TempProject dir;
    const QString backup = dir.path("project_raw.QELVA");
    {
        LibHORM lib(nullptr);
        QVERIFY(lib.open(dir.path()));
        registerAll(lib);
        HORM_Collection<Data_Line> lines(&lib);
        for (int l = 1; l <= 3; ++l) {
            Data_Line* line = lines.addNew().value();
            line->setNAME(l);
            QVERIFY(line->commit());
        }
    }
    const QByteArray committedBytes = fileBytes(dir.path());
    const QStringList committed = RawDb(dir.path()).contents();

    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    lib.setBusyTimeout(20);
    {
        RawDb writer(dir.path());
        // A cache smaller than the write makes the writer put pages into
        // the file before its commit.
        QVERIFY(writer.exec("PRAGMA cache_size = 10") && writer.exec("BEGIN")
                && writer.exec("CREATE TABLE cut_off (a BLOB)")
                && writer.exec("INSERT INTO cut_off VALUES (zeroblob(400000))"));
        // The differing bytes show that the uncommitted write's pages have reached the file, which
        // is the state a plain copy would catch half-way.
        QVERIFY(fileBytes(dir.path()) != committedBytes);
        const int refused = lib.busyFailures();
        QVERIFY(!lib.backupTo(backup));
        QVERIFY(lib.busyFailures() > refused);
        // A refused backup leaves no partial file behind.
        QVERIFY(!QFile::exists(backup));
        writer.release();
    }
    // The writer never committed, so once it is gone the file is back to its committed bytes with
    // no journal left.
    QCOMPARE(fileBytes(dir.path()), committedBytes);
    QCOMPARE(QDir(dir.path("")).entryList(QDir::Files), QStringList{"project.QELVA"});

    // BEGIN IMMEDIATE holds the write lock, but the insert of 9 is still uncommitted. The backup
    // must succeed and must not contain the row with NAME 9, even though it is committed right
    // after.
    RawDb writer(dir.path());
    QVERIFY(writer.exec("BEGIN IMMEDIATE") && writer.exec("INSERT INTO Data_Line (NAME) VALUES (9)"));
    QVERIFY(lib.backupTo(backup));
    QVERIFY(writer.exec("COMMIT"));
    QCOMPARE(RawDb(backup).contents(), committed);
    QCOMPARE(RawDb(backup).scalar("PRAGMA integrity_check").toString(), QString("ok"));
    // An existing backup is never replaced.
    QVERIFY(!lib.backupTo(backup));
    QCOMPARE(RawDb(backup).contents(), committed);
}

// Forty committed lines, then a header page count shortened to 2. A backup of the damaged file
// must be its exact bytes and must leave the source unchanged.
void tst_LibHORM::backup_ofDamagedFileKeepsItsBytes()
{
    OpenProject p;
    HORM_Collection<Data_Line> lines(p.lib.get());
    for (int l = 1; l <= 40; ++l) {
        Data_Line* line = lines.addNew().value();
        line->setNOTE(QString(200, QChar('a' + l % 26)));
        QVERIFY(line->commit());
    }
    p.lib.reset();
    QVERIFY(shortenPageCount(p.path(), 2));
    const QByteArray damaged = fileBytes(p.path());
    LibHORM lib(nullptr);
    QVERIFY(lib.open(p.path()));
    QVERIFY(lib.isDamaged());
    const QString backup = p.dir.path("project_raw.QELVA");
    QVERIFY(lib.backupTo(backup));
    QCOMPARE(fileBytes(backup), damaged);
    QCOMPARE(fileBytes(p.path()), damaged);
}

// Destroying an opened object logs one "LibHORM::~LibHORM" line and removes its Qt connection. An
// object never opened logs nothing.
void tst_LibHORM::destructor_logsOnlyWhenOpen()
{
    TempProject dir;
    MessageCapture capture;
    QString connection;
    {
        LibHORM lib(nullptr);
        QVERIFY(lib.open(dir.path()));
        connection = lib.connectionName();
    }
    QCOMPARE(capture.count("LibHORM::~LibHORM"), 1);
    QVERIFY(!QSqlDatabase::contains(connection));
    capture.clear();
    {
        LibHORM never(nullptr);
    }
    QCOMPARE(capture.lines(), QStringList());
}

// The integer kinds, bool and char included, map to INTEGER; double and float map to REAL; QString
// maps to TEXT; byte and bit arrays map to BLOB. Other types, such as QDateTime and QStringList,
// map to the word NULL.
void tst_LibHORM::sqlTypeName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("word");
    QTest::newRow("bool") << int(QMetaType::Bool) << "INTEGER";
    QTest::newRow("int") << int(QMetaType::Int) << "INTEGER";
    QTest::newRow("uint") << int(QMetaType::UInt) << "INTEGER";
    QTest::newRow("qlonglong") << int(QMetaType::LongLong) << "INTEGER";
    QTest::newRow("qulonglong") << int(QMetaType::ULongLong) << "INTEGER";
    QTest::newRow("long") << int(QMetaType::Long) << "INTEGER";
    QTest::newRow("short") << int(QMetaType::Short) << "INTEGER";
    QTest::newRow("char") << int(QMetaType::Char) << "INTEGER";
    QTest::newRow("ulong") << int(QMetaType::ULong) << "INTEGER";
    QTest::newRow("ushort") << int(QMetaType::UShort) << "INTEGER";
    QTest::newRow("uchar") << int(QMetaType::UChar) << "INTEGER";
    QTest::newRow("double") << int(QMetaType::Double) << "REAL";
    QTest::newRow("float") << int(QMetaType::Float) << "REAL";
    QTest::newRow("QString") << int(QMetaType::QString) << "TEXT";
    QTest::newRow("QByteArray") << int(QMetaType::QByteArray) << "BLOB";
    QTest::newRow("QBitArray") << int(QMetaType::QBitArray) << "BLOB";
    QTest::newRow("QDateTime") << int(QMetaType::QDateTime) << "NULL";
    QTest::newRow("QStringList") << int(QMetaType::QStringList) << "NULL";
}

void tst_LibHORM::sqlTypeName()
{
    QFETCH(int, type);
    QFETCH(QString, word);
    QCOMPARE(LibHORM::sqlTypeName(type), word);
}

// The table statement puts the ID key first, then each property with its SQL type in declaration
// order; an index on ID follows. Data_Point adds a third statement, an index on its Data_LineID
// column.
void tst_LibHORM::createTableStatements_lineTexts()
{
    QCOMPARE(LibHORM::createTableStatements(Data_Line::staticMetaObject),
             QStringList()
                 << "CREATE TABLE Data_Line (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT , NAME REAL , TYPE INTEGER , "
                    "USE INTEGER , NOTE TEXT , SampleMode INTEGER );"
                 << "CREATE INDEX IDX_Data_Line_ID_ ON Data_Line ( ID );");
    const QStringList point = LibHORM::createTableStatements(Data_Point::staticMetaObject);
    QCOMPARE(point.size(), 3);
    QCOMPARE(point.at(1), QString("CREATE INDEX IDX_Data_Point_ID_ ON Data_Point ( ID );"));
    QCOMPARE(point.at(2), QString("CREATE INDEX IDX_Data_Point_Data_LineID_ ON Data_Point ( Data_LineID );"));
}

void tst_LibHORM::register_newFileCreatesTablesAndIndexes()
{
    // The expected schema is built from the same statements. Word 2 of each statement is the name,
    // for example IDX_Data_Line_ID_ in "CREATE INDEX IDX_Data_Line_ID_ ON …", and the stored text
    // drops the final semicolon. The sqlite_sequence row comes from AUTOINCREMENT. Rows are sorted
    // by name, the order raw.schema() is compared in.
    OpenProject p;
    RawDb raw(p.path());
    QStringList expected;
    const QMetaObject* classes[] = {&Data_Project::staticMetaObject, &Data_Line::staticMetaObject,
                                    &Data_Point::staticMetaObject, &Data_Sample::staticMetaObject,
                                    &Data_WorkSet::staticMetaObject};
    for (const QMetaObject* meta : classes) {
        const QStringList statements = LibHORM::createTableStatements(*meta);
        for (const QString& s : statements) {
            const QString type = s.startsWith("CREATE TABLE") ? "table" : "index";
            const QString name = s.section(' ', 2, 2);
            // SQLite keeps the statement text without the final semicolon.
            expected << type + ' ' + name + ' ' + s.left(s.size() - 1);
        }
    }
    expected << "table sqlite_sequence CREATE TABLE sqlite_sequence(name,seq)";
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        return a.section(' ', 1, 1) < b.section(' ', 1, 1);
    });
    QCOMPARE(raw.schema(), expected);
}

// A new table is found by a failing LIMIT 0 probe, then made inside one BEGIN…COMMIT.
// RegisterObject returns true only when it changed the schema; a second call finds the table
// complete and returns false after the probe alone.
void tst_LibHORM::register_newClassRunsOneTransaction()
{
    TempProject dir;
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    QStringList trace;
    lib.setStatementTrace(&trace);
    QVERIFY(lib.RegisterObject(Data_Point::staticMetaObject));
    const QStringList create = LibHORM::createTableStatements(Data_Point::staticMetaObject);
    QCOMPARE(trace, QStringList() << "select * from Data_Point LIMIT 0"
                                  << "BEGIN" << create << "COMMIT");
    // Twice: the table is found, only the probe runs.
    trace.clear();
    QVERIFY(!lib.RegisterObject(Data_Point::staticMetaObject));
    QCOMPARE(trace, QStringList() << "select * from Data_Point LIMIT 0");
}

// Tables made by an earlier session are complete, so registration runs only the probe and reports
// no change.
void tst_LibHORM::register_existingCompleteTableRunsProbeOnly()
{
    TempProject dir;
    {
        LibHORM lib(nullptr);
        QVERIFY(lib.open(dir.path()));
        registerAll(lib);
    }
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    QStringList trace;
    lib.setStatementTrace(&trace);
    QVERIFY(!lib.RegisterObject(Data_Sample::staticMetaObject));
    QCOMPARE(trace, QStringList() << "select * from Data_Sample LIMIT 0");
}

// The missing properties are added in declaration order by ALTER TABLE inside one transaction. The
// old row keeps its values, with NAME 10 reading as "10.0" since it is REAL, and the new NOTE
// column is NULL.
void tst_LibHORM::register_addsMissingColumnsInOneTransaction()
{
    TempProject dir;
    {
        RawDb raw(dir.path());
        // An older line table: no NOTE, no SampleMode.
        QVERIFY(raw.exec("CREATE TABLE Data_Line (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT , NAME REAL , "
                         "TYPE INTEGER , USE INTEGER );"));
        QVERIFY(raw.exec("INSERT INTO Data_Line (NAME, TYPE, USE) VALUES (10, 2, 1)"));
    }
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    QStringList trace;
    lib.setStatementTrace(&trace);
    QVERIFY(lib.RegisterObject(Data_Line::staticMetaObject));
    QCOMPARE(trace, QStringList() << "select * from Data_Line LIMIT 0"
                                  << "BEGIN"
                                  << "ALTER TABLE Data_Line ADD COLUMN NOTE TEXT"
                                  << "ALTER TABLE Data_Line ADD COLUMN SampleMode INTEGER"
                                  << "COMMIT");
    RawDb raw(dir.path());
    QCOMPARE(raw.tableColumns("Data_Line"), QStringList() << "ID" << "NAME" << "TYPE" << "USE" << "NOTE" << "SampleMode");
    QCOMPARE(raw.scalar("SELECT NAME || ',' || TYPE || ',' || USE FROM Data_Line").toString(), QString("10.0,2,1"));
    QVERIFY(raw.scalar("SELECT NOTE FROM Data_Line").isNull());
}

// Lower-case and mixed-case names count as matches, so only the probe runs and no column is added
// twice.
void tst_LibHORM::register_matchesColumnNamesCaseInsensitively()
{
    TempProject dir;
    {
        RawDb raw(dir.path());
        QVERIFY(raw.exec("CREATE TABLE Data_Line (id INTEGER PRIMARY KEY AUTOINCREMENT, name REAL, type INTEGER, "
                         "use INTEGER, Note TEXT, samplemode INTEGER)"));
    }
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    QStringList trace;
    lib.setStatementTrace(&trace);
    QVERIFY(!lib.RegisterObject(Data_Line::staticMetaObject));
    QCOMPARE(trace.size(), 1);
    RawDb raw(dir.path());
    QCOMPARE(raw.tableColumns("Data_Line").size(), 6);
}

// The existing columns are found by name wherever they stand. Only USE, NOTE and SampleMode are
// added. Loading then reads the second row as NAME 13.5 with key 2, though ID is the table's
// second column.
void tst_LibHORM::register_findsColumnsByNameNotPosition()
{
    TempProject dir;
    {
        RawDb raw(dir.path());
        // An older table whose key is not its first column.
        QVERIFY(raw.exec("CREATE TABLE Data_Line (NAME REAL, ID INTEGER PRIMARY KEY AUTOINCREMENT, TYPE INTEGER)"));
        QVERIFY(raw.exec("INSERT INTO Data_Line (NAME, TYPE) VALUES (12.5, 0)"));
        QVERIFY(raw.exec("INSERT INTO Data_Line (NAME, TYPE) VALUES (13.5, 0)"));
    }
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    QStringList trace;
    lib.setStatementTrace(&trace);
    QVERIFY(lib.RegisterObject(Data_Line::staticMetaObject));
    QCOMPARE(trace, QStringList() << "select * from Data_Line LIMIT 0"
                                  << "BEGIN"
                                  << "ALTER TABLE Data_Line ADD COLUMN USE INTEGER"
                                  << "ALTER TABLE Data_Line ADD COLUMN NOTE TEXT"
                                  << "ALTER TABLE Data_Line ADD COLUMN SampleMode INTEGER"
                                  << "COMMIT");
    lib.setStatementTrace(nullptr);
    HORM_Collection<Data_Line> lines(&lib);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(1).value());
    QCOMPARE(lines.at(1).value()->NAME(), 13.5);
    QCOMPARE(lines.at(1).value()->ID(), 2);
}

// A column the class does not know (Surveyor) and NAME declared TEXT instead of REAL are both left
// untouched. Nothing runs but the probe, and the call returns false.
void tst_LibHORM::register_leavesForeignAndRetypedColumns()
{
    TempProject dir;
    QStringList before;
    {
        RawDb raw(dir.path());
        QVERIFY(raw.exec("CREATE TABLE Data_Line (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT , NAME TEXT , "
                         "TYPE INTEGER , USE INTEGER , NOTE TEXT , SampleMode INTEGER , Surveyor TEXT )"));
        QVERIFY(raw.exec("INSERT INTO Data_Line (NAME, Surveyor) VALUES ('A-1', 'li')"));
        before = raw.schema();
    }
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    QVERIFY(!lib.RegisterObject(Data_Line::staticMetaObject));
    RawDb raw(dir.path());
    QCOMPARE(raw.schema(), before);
    QCOMPARE(raw.scalar("SELECT Surveyor FROM Data_Line").toString(), QString("li"));
}

// The probe on the view succeeds. The first ALTER, for TYPE, fails, so the transaction is rolled
// back and the table is probed again. The schema stays exactly as before.
void tst_LibHORM::register_failingAlterRollsBack()
{
    TempProject dir;
    QStringList before;
    {
        RawDb raw(dir.path());
        // A view can be probed but not altered.
        QVERIFY(raw.exec("CREATE TABLE base (ID INTEGER PRIMARY KEY, NAME REAL)"));
        QVERIFY(raw.exec("CREATE VIEW Data_Line AS SELECT ID, NAME FROM base"));
        QVERIFY(raw.exec("INSERT INTO base (ID, NAME) VALUES (4, 12.5)"));
        before = raw.schema();
    }
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    QStringList trace;
    lib.setStatementTrace(&trace);
    QVERIFY(!lib.RegisterObject(Data_Line::staticMetaObject));
    QCOMPARE(trace, QStringList() << "select * from Data_Line LIMIT 0"
                                  << "BEGIN"
                                  << "ALTER TABLE Data_Line ADD COLUMN TYPE INTEGER"
                                  << "ROLLBACK"
                                  << "select * from Data_Line LIMIT 0");
    RawDb raw(dir.path());
    QCOMPARE(raw.schema(), before);
    // The registry is filled all the same, and the rows read with the
    // columns that could not be added at their defaults.
    QStringList names, types;
    // columns() still answers and absentColumns() names the four columns that could not be added.
    // Loading reads the view's row and fills USE with 1, its default.
    QVERIFY(lib.columns("Data_Line", names, types));
    QCOMPARE(lib.absentColumns("Data_Line"), QStringList() << "TYPE" << "USE" << "NOTE" << "SampleMode");
    lib.setStatementTrace(nullptr);
    HORM_Collection<Data_Line> lines(&lib);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.at(0).value());
    QCOMPARE(lines.at(0).value()->NAME(), 12.5);
    QCOMPARE(lines.at(0).value()->USE(), 1);
}

// The table statement succeeds but the index statement fails on the taken name. The whole
// transaction is rolled back, so no Data_Line object is left, and one log line quotes the failing
// statement.
void tst_LibHORM::register_failingCreateLeavesNothing()
{
    TempProject dir;
    {
        RawDb raw(dir.path());
        // The line table's index name is taken, so its second statement fails.
        QVERIFY(raw.exec("CREATE TABLE other (a INTEGER)"));
        QVERIFY(raw.exec("CREATE INDEX IDX_Data_Line_ID_ ON other ( a )"));
    }
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    MessageCapture capture;
    QVERIFY(!lib.RegisterObject(Data_Line::staticMetaObject));
    QCOMPARE(capture.count("LibHORM::RegisterObject"), 1);
    QVERIFY(capture.lines().first().contains("CREATE INDEX IDX_Data_Line_ID_ ON Data_Line ( ID );"));
    RawDb raw(dir.path());
    QVERIFY(raw.column("SELECT name FROM sqlite_master WHERE tbl_name = 'Data_Line'").isEmpty());
}

// Without an open database, registration and transaction() fail and commit() returns normally.
// columns() still answers for a known class.
void tst_LibHORM::register_withoutConnection()
{
    LibHORM lib(nullptr);
    MessageCapture capture;
    QVERIFY(!lib.RegisterObject(Data_Line::staticMetaObject));
    QVERIFY(!lib.transaction());
    lib.commit();
    QStringList names, types;
    QVERIFY(lib.columns("Data_Line", names, types));
}

namespace {

// Another program that takes the file for writing just as the connection
// starts the statement that checks one table's key: the statement's read
// then meets the lock.
struct KeyCheckLock {
    QByteArray check;   // text of that statement only
    RawDb* other = nullptr;
    bool taken = false;
};

// For SQLITE_TRACE_STMT the last argument is the statement's SQL text. When it first contains the
// key-check text, the other connection takes the write lock. The callback returns 0, the value
// SQLite expects from trace callbacks.
int lockAtKeyCheck(unsigned event, void* context, void*, void* sql)
{
    KeyCheckLock* lock = static_cast<KeyCheckLock*>(context);
    if (event == SQLITE_TRACE_STMT && !lock->taken && QByteArray(static_cast<const char*>(sql)).contains(lock->check))
        lock->taken = lock->other->holdWriteLock();
    return 0;
}

// Qt's SQLite driver hands out its handle as a QVariant typed "sqlite3*". Any other or missing
// handle gives nullptr, which the test's QVERIFY rejects.
sqlite3* handleOf(const LibHORM& lib)
{
    const QVariant handle = lib.database() ? lib.database()->driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

// The lock is met either at the first table's key check, or at a later one after earlier tables'
// checks have passed.
void tst_LibHORM::register_lockDuringTheKeyCheckIsNoDamage_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("the first table's key") << "Data_Project";
    QTest::newRow("a key after others passed") << "Data_Sample";
}

// A lock that another program takes while a table's key is checked (the
// open's integrity check has passed) leaves the file unread, as any lock
// does: the file is not taken for damaged, and once the program is done the
// same session reads and writes it.
void tst_LibHORM::register_lockDuringTheKeyCheckIsNoDamage()
{
    // A first session creates every table. The second session then registers with a 20 ms busy
    // timeout while the trace hook locks the file mid-check. Registration must fail as busy, not
    // as damage, leave the object writable and the bytes unchanged, and succeed on a second try
    // once the lock is released.
    QFETCH(QString, table);
    TempProject dir;
    {
        LibHORM lib(nullptr);
        QVERIFY(lib.open(dir.path()));
        registerAll(lib);
    }
    const QByteArray before = fileBytes(dir.path());
    const QList<const QMetaObject*> schema{&Data_Project::staticMetaObject, &Data_Line::staticMetaObject,
                                           &Data_Point::staticMetaObject, &Data_Sample::staticMetaObject,
                                           &Data_WorkSet::staticMetaObject};
    const QList<const QMetaObject*> spare{&Data_WorkSet::staticMetaObject};

    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    lib.setBusyTimeout(20);
    sqlite3* db = handleOf(lib);
    QVERIFY(db);
    RawDb other(dir.path());
    KeyCheckLock lock;
    lock.check = QString("pragma_table_info('%1')").arg(table).toUtf8();
    lock.other = &other;
    QCOMPARE(sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &lockAtKeyCheck, &lock), SQLITE_OK);
    const int refused = lib.busyFailures();
    const bool registered = lib.registerSchema(schema, spare);
    // A connection reopened read-only has a handle of its own.
    if (handleOf(lib) == db)
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
    other.release();

    QVERIFY(lock.taken);
    QVERIFY(!registered);
    QVERIFY(lib.busyFailures() > refused);
    QVERIFY(!lib.isDamaged());
    QVERIFY(!lib.isReadOnly());
    QCOMPARE(fileBytes(dir.path()), before);

    QVERIFY(lib.registerSchema(schema, spare));
    HORM_Collection<Data_Line> lines(&lib);
    Data_Line* line = lines.addNew().value();
    QVERIFY(line);
    line->setNAME(7);
    QVERIFY(line->commit());
    RawDb raw(dir.path());
    QCOMPARE(raw.column("SELECT NAME FROM Data_Line"), QVariantList{7.0});
}

// columns() lists the properties without the ID key, with their SQL types. references() gives the
// child tables: Data_Line has Data_Point, Data_Point has Data_Sample, and Data_Sample has none. An
// unknown table makes all three queries return false.
void tst_LibHORM::registry_queries()
{
    OpenProject p;
    QStringList names, types;
    QVERIFY(p.lib->columns("Data_Line", names, types));
    QCOMPARE(names, QStringList() << "NAME" << "TYPE" << "USE" << "NOTE" << "SampleMode");
    QCOMPARE(types, QStringList() << "REAL" << "INTEGER" << "INTEGER" << "TEXT" << "INTEGER");
    QString keyName, keyType;
    QVERIFY(p.lib->keyInfo("Data_Sample", keyName, keyType));
    QCOMPARE(keyName, QString("ID"));
    QCOMPARE(keyType, QString("INTEGER"));
    QStringList children;
    QVERIFY(p.lib->references("Data_Line", children));
    QCOMPARE(children, QStringList() << "Data_Point");
    QVERIFY(p.lib->references("Data_Point", children));
    QCOMPARE(children, QStringList() << "Data_Sample");
    QVERIFY(p.lib->references("Data_Sample", children));
    QVERIFY(children.isEmpty());
    QVERIFY(!p.lib->columns("Data_Unknown", names, types));
    QVERIFY(!p.lib->keyInfo("Data_Unknown", keyName, keyType));
    QVERIFY(!p.lib->references("Data_Unknown", children));
}

// Three entity commits inside one transaction reach the file through the single commit(). The
// count is read after the object is closed.
void tst_LibHORM::transaction_commitPersists()
{
    OpenProject p;
    {
        HORM_Collection<Data_Line> lines(p.lib.get());
        p.lib->transaction();
        for (int i = 0; i < 3; ++i) {
            Data_Line* line = lines.addNew().value();
            line->setNAME(i);
            line->commit();
        }
        p.lib->commit();
    }
    p.lib.reset();
    RawDb raw(p.path());
    QCOMPARE(raw.scalar("SELECT COUNT(*) FROM Data_Line").toInt(), 3);
}

// commit() without a transaction still sends COMMIT. When that fails it sends ROLLBACK and logs
// "LibHORM::commit false".
void tst_LibHORM::commit_withoutTransactionLogsAndRollsBack()
{
    OpenProject p;
    QStringList trace;
    p.lib->setStatementTrace(&trace);
    MessageCapture capture;
    p.lib->commit();
    QCOMPARE(trace, QStringList() << "COMMIT" << "ROLLBACK");
    QCOMPARE(capture.lines(), QStringList() << "LibHORM::commit false");
}

// A transaction whose COMMIT fails (another program reads the file) wrote
// nothing: every entity written in it must be written again by the next one.
void tst_LibHORM::commit_failedKeepsEveryWrittenEntityPending()
{
    OpenProject p;
    {
        HORM_Collection<Data_Line> lines(p.lib.get());
        Data_Line* line = lines.addNew().value();
        line->setNAME(1);
        line->commit();
        Data_Point* point = line->REF_Data_Point()->addNew().value();
        point->REF_Data_Sample()->addNew().value()->setDATA_RECV(QByteArray("old"));
    }
    HORM_Collection<Data_Line> lines(p.lib.get());
    Data_Line* line = lines.at(0).value();
    Data_Point* point = line->REF_Data_Point()->at(0).value();
    Data_Sample* sample = point->REF_Data_Sample()->at(0).value();
    const QByteArray before = fileBytes(p.path());

    RawDb reader(p.path());
    QVERIFY(reader.holdReadLock());
    p.lib->setBusyTimeout(20);
    QVERIFY(p.lib->transaction());
    line->setNOTE("edited");
    point->setXCoord(512.5);
    point->setHasZCoord(1);
    sample->setDATA_RECV(QByteArray("new"));
    QVERIFY(line->commit());
    QVERIFY(point->commit());
    QVERIFY(sample->commit());
    QVERIFY(!line->isDirty() && !point->isDirty() && !sample->isDirty());
    MessageCapture capture;
    QVERIFY(!p.lib->commit());
    QCOMPARE(capture.count("LibHORM::commit"), 1);
    QVERIFY(line->isDirty());
    QVERIFY(point->isDirty());
    QVERIFY(sample->isDirty());
    // The unwritten blob is kept when loaded blobs are dropped.
    sample->releaseLazyColumns();
    QCOMPARE(sample->DATA_RECV(), QByteArray("new"));
    reader.release();
    QCOMPARE(fileBytes(p.path()), before);

    // The next save writes all of it.
    p.lib->setBusyTimeout(LibHORM::kBusyTimeoutMs);
    QVERIFY(p.lib->transaction());
    QVERIFY(line->commit() && point->commit() && sample->commit());
    QVERIFY(p.lib->commit());
    RawDb raw(p.path());
    QCOMPARE(raw.scalar("SELECT NOTE FROM Data_Line").toString(), QString("edited"));
    QCOMPARE(raw.scalar("SELECT XCoord FROM Data_Point").toDouble(), 512.5);
    QCOMPARE(raw.scalar("SELECT HasZCoord FROM Data_Point").toInt(), 1);
    QCOMPARE(raw.scalar("SELECT DATA_RECV FROM Data_Sample").toByteArray(), QByteArray("new"));
}

// An entity added inside a transaction already has a stored key. After the failed commit it must
// lose that key and stay dirty. SQLite gives the key to the next new row, so the lost entity can
// neither commit nor take children, and the file holds only the "next" line and no points.
void tst_LibHORM::commit_failedForgetsRowsItInserted()
{
    OpenProject p;
    HORM_Collection<Data_Line> lines(p.lib.get());
    RawDb reader(p.path());
    QVERIFY(reader.holdReadLock());
    p.lib->setBusyTimeout(20);
    QVERIFY(p.lib->transaction());
    Data_Line* lost = lines.addNew().value();
    QVERIFY(lost->hasStoredKey());
    QVERIFY(!p.lib->commit());
    reader.release();
    // SQLite hands the rolled-back key to the next new row: the entity that
    // held it must never name that row.
    QVERIFY(!lost->hasStoredKey());
    QVERIFY(lost->isDirty());
    Data_Line* next = lines.addNew().value();
    next->setNOTE("next");
    QVERIFY(next->commit());
    lost->setNOTE("lost");
    QVERIFY(!lost->commit());
    QVERIFY(lost->REF_Data_Point()->addNew().value() == nullptr);
    RawDb raw(p.path());
    QCOMPARE(raw.column("SELECT NOTE FROM Data_Line"), QVariantList{QString("next")});
    QCOMPARE(raw.scalar("SELECT COUNT(*) FROM Data_Point").toInt(), 0);
}

namespace {

// Holds a read lock on a file from another thread until told to let go.
class LockingReader : public QThread
{
public:
    explicit LockingReader(const QString& path) : m_path(path) {}
    QSemaphore locked;
    QSemaphore letGo;

protected:
    void run() override
    {
        {
            RawDb reader(m_path);
            reader.holdReadLock();
            locked.release();
            letGo.acquire();
            reader.release();
        }
    }

private:
    QString m_path;
};

} // namespace

// The main thread waits on locked, so the transaction starts while the read lock is held. A second
// thread releases letGo after 100 ms. commit() must wait through that under the default busy
// timeout and then succeed.
void tst_LibHORM::commit_waitsForABusyDatabase()
{
    OpenProject p;
    HORM_Collection<Data_Line> lines(p.lib.get());
    Data_Line* line = lines.addNew().value();
    LockingReader reader(p.path());
    reader.start();
    reader.locked.acquire();
    QVERIFY(p.lib->transaction());
    line->setNOTE("after the reader");
    QVERIFY(line->commit());
    // The reader lets go while the COMMIT waits; the busy timeout (seconds)
    // is far longer than that.
    QThread* releaser = QThread::create([&reader] {
        QThread::msleep(100);
        reader.letGo.release();
    });
    releaser->start();
    QVERIFY(p.lib->commit());
    // The releaser is joined before it is deleted, and the reader is joined before its RawDb path
    // is reused below.
    releaser->wait();
    delete releaser;
    reader.wait();
    QVERIFY(!line->isDirty());
    RawDb raw(p.path());
    QCOMPARE(raw.scalar("SELECT NOTE FROM Data_Line").toString(), QString("after the reader"));
}

namespace {

// Another program with the project open in WAL mode, as a second process
// of this test: it commits a line and holds the file open until its input
// ends.
int holdWalAsAnotherProgram(const char* path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path, &db) != SQLITE_OK)
        return 1;
    if (sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                         "INSERT INTO Data_Line (NAME) VALUES (77);",
                     nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return sqlite3_close(db) == SQLITE_OK ? 0 : 3;
}

} // namespace

// The child mode is chosen before any QCoreApplication exists. The second process then only runs
// SQLite and exits with its own code.
int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--hold-wal") == 0)
        return holdWalAsAnotherProgram(argv[2]);
    QCoreApplication app(argc, argv);
    tst_LibHORM test;
    // QTEST_SET_MAIN_SOURCE_PATH records this source's directory for Qt Test's file lookups before
    // the tests run.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_libhorm.moc"
