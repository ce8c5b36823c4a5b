/*
 * Tests the store's entity base behavior with Qt Test. Each slot opens a fresh project through
 * OpenProject or TempProject and works with Data_* entities through HORM_Collection and LibHORM.
 * It then checks the SQL they emit, captured through the statement trace, and what the file holds,
 * read through RawDb. The trace list is usually installed just before the call under test and
 * removed with nullptr after it, so trace.last() is that call's statement. Obstacles such as
 * triggers, deletions and locks are placed over a separate RawDb connection, so the library meets
 * them only at its next statement. MessageCapture counts the warnings that failing writes log.
 */
#include <QPointer>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

#include "StoreFixture.h"

using namespace storetest;

// Qt Test runs the private slots in declaration order, and each slot with a _data twin runs once
// per row that twin adds.
class tst_HORM_BaseObject : public QObject
{
    Q_OBJECT

private slots:
    void statementTexts();
    void textRoundTrip_data();
    void textRoundTrip();
    void storedNulTextKeepsRowWritable();
    void realRoundTrip_data();
    void realRoundTrip();
    void blobRoundTrip_data();
    void blobRoundTrip();
    void nonFiniteReals();
    void realColumnHoldingNoNumber_data();
    void realColumnHoldingNoNumber();
    void dirtyTracking();
    void failingUpdateStaysDirtyAndRetries();
    void updateThatChangesNoRowFails_data();
    void updateThatChangesNoRowFails();
    void insertThatAddsNoRowHasNoKey();
    void updateThatReachesSeveralRowsIsUndone();
    void unsetTextIsStoredAsEmptyText_data();
    void unsetTextIsStoredAsEmptyText();
    void columnsTheTableLacksAreNeverWritten();
    void entityWithoutRowNeverTouchesRows();
    void unregisteredClassStoresNothing();
    void lazyColumns_untouchedAreNotWritten();
    void lazyColumns_oneWrittenKeepsTheOthers();
    void lazyColumns_updateLoadsAndKeepsUnsavedValue();
    void lazyColumns_release();
    void update_withoutLazyColumnsRunsNothing();
    void update_ofVanishedRowFails();
    void loadReferences_once();
    void entitiesOutliveTheirLibrary();
};

// A sample row with distinct blobs, made through the store.
static int makeSample(LibHORM* lib, int pointId)
{
    // The collection is filtered on Data_PointID, so the new row carries that point's key. addNew
    // gives an entity that already has its row, and because it belongs to a collection the setters
    // below mark it dirty.
    HORM_Collection<Data_Sample> samples(lib, "Data_PointID", QString::number(pointId));
    Data_Sample* s = samples.addNew().value();
    s->setUSE(1);
    s->setDATA_RECV(QByteArray("recv"));
    s->setDATA_RECV_POS(QByteArray("pos"));
    s->setDATA_RECV_LEN(QByteArray("len"));
    s->setDATA_SEND(QByteArray("send"));
    s->setDATA_SOFF(QByteArray("soff"));
    // This commit sends the blobs as an UPDATE of the row addNew made. The returned ID lets
    // callers find the same row after they reload.
    s->commit();
    return s->ID();
}

void tst_HORM_BaseObject::statementTexts()
{
    OpenProject p;
    Data_Line line(p.lib.get());
    line.setNAME(3);
    line.setUSE(1);
    // The INSERT names every column except ID, in declaration order, and writes an unset NOTE as
    // ''.
    QCOMPARE(line.getSQl_Insert(), QString("INSERT INTO Data_Line ( NAME, TYPE, USE, NOTE, SampleMode ) VALUES ( 3, 0, 1, '', 0 )"));
    // setID supplies the key for the WHERE clause. The UPDATE lists the same columns, in the same
    // order, as the INSERT.
    line.setID(5);
    QCOMPARE(line.getSQL_Commit(), QString("UPDATE Data_Line SET NAME = 3, TYPE = 0, USE = 1, NOTE = '', SampleMode = 0 WHERE ID = 5 "));
    // A quote inside text is doubled, so the literal does not end early at it.
    line.setNOTE("it's");
    QVERIFY(line.getSQl_Insert().endsWith("VALUES ( 3, 0, 1, 'it''s', 0 )"));

    Data_Sample sample(p.lib.get());
    sample.setID(12);
    // Only the five blob columns are selected here, keyed by ID. These are the columns update()
    // loads later.
    QCOMPARE(sample.getSQL_GetOnUse(),
             QString("SELECT DATA_RECV, DATA_RECV_POS, DATA_RECV_LEN, DATA_SEND, DATA_SOFF FROM Data_Sample WHERE ID = 12"));
    // The UPDATE of a sample whose blobs were neither loaded nor set leaves them out.
    QCOMPARE(sample.getSQL_Commit(),
             QString("UPDATE Data_Sample SET StartTime = 0, DeviceType = 0, TYPE = 0, PERIOD = 0, SendFs = 0, "
                     "SampleSendFs = 0, SampleOffFs = 0, RecvFs = 0, USE = 1, NOTE = '', Data_PointID = -1, "
                     "Data_WorkSetID = -1 WHERE ID = 12 "));
    // Unlike the UPDATE above, the INSERT names the blob columns, writing each unset blob as an
    // empty blob literal x''.
    QCOMPARE(sample.getSQl_Insert(),
             QString("INSERT INTO Data_Sample ( StartTime, DeviceType, TYPE, PERIOD, DATA_RECV, DATA_RECV_POS, "
                     "DATA_RECV_LEN, DATA_SEND, DATA_SOFF, SendFs, SampleSendFs, SampleOffFs, RecvFs, USE, NOTE, "
                     "Data_PointID, Data_WorkSetID ) VALUES ( 0, 0, 0, 0, x'', x'', x'', x'', x'', 0, 0, 0, 0, 1, "
                     "'', -1, -1 )"));
}

// The rows cover quote doubling, text that looks like format arguments (%1) or placeholders,
// SQL-like text, non-Latin script, control characters, empty text, and NUL characters at the
// start, middle and end.
void tst_HORM_BaseObject::textRoundTrip_data()
{
    QTest::addColumn<QString>("note");
    QTest::newRow("quote") << "it's";
    QTest::newRow("only quotes") << "''";
    QTest::newRow("percent digit") << "100%1 done %2";
    QTest::newRow("placeholders") << "[column_value] [id_value] [table_name]";
    QTest::newRow("sql") << "x'00'); DROP TABLE Data_Line; --";
    QTest::newRow("chinese") << QString::fromUtf8("工程 测线");
    QTest::newRow("newline tab") << "a\nb\tc";
    QTest::newRow("empty") << "";
    const QChar nul(0);
    QTest::newRow("nul inside") << QString("ab") + nul + "cd";
    QTest::newRow("nul alone") << QString(nul);
    QTest::newRow("nuls and quotes") << QString(nul) + "it's" + nul + nul + "'";
}

void tst_HORM_BaseObject::textRoundTrip()
{
    QFETCH(QString, note);
    OpenProject p;
    QStringList trace;
    {
        HORM_Collection<Data_Line> lines(p.lib.get());
        Data_Line* line = lines.addNew().value();
        line->setNAME(3);
        line->setUSE(1);
        line->setNOTE(note);
        line->setSampleMode(2);
        // The trace covers only the commit, so trace.last() is this entity's UPDATE and not
        // addNew's INSERT.
        p.lib->setStatementTrace(&trace);
        line->commit();
        p.lib->setStatementTrace(nullptr);
        QVERIFY(!line->isDirty());
    }
    if (note == "it's")
        QVERIFY(trace.last().contains("NOTE = 'it''s'"));
    // A NUL must be spelled char(0) in the statement, and exactly when the note holds one;
    // NUL-free text must never use it.
    QCOMPARE(trace.last().contains("char(0)"), note.contains(QChar(0)));
    // A new collection reads from the file, so the checks below test stored values rather than the
    // first entity's memory.
    HORM_Collection<Data_Line> reloaded(p.lib.get());
    QCOMPARE(reloaded.size(), 1);
    Data_Line* line = reloaded.at(0).value();
    QCOMPARE(line->NOTE(), note);
    QCOMPARE(line->NAME(), 3.0);
    QCOMPARE(line->USE(), 1);
    QCOMPARE(line->SampleMode(), 2);
}

// A note that holds a NUL (written by another program) must not stop the
// row's later edits from being stored, and comes back unchanged.
void tst_HORM_BaseObject::storedNulTextKeepsRowWritable()
{
    OpenProject p;
    {
        RawDb raw(p.path());
        // The NUL is put in with SQL's char(0) over a raw connection, so the entity first meets it
        // on load.
        QVERIFY(raw.exec("INSERT INTO Data_Point (NAME, USE, NOTE, Data_LineID) VALUES (100, 1, 'ab' || char(0) || 'cd', 1)"));
    }
    {
        HORM_Collection<Data_Point> points(p.lib.get(), "Data_LineID", "1");
        Data_Point* point = points.at(0).value();
        QCOMPARE(point->NOTE(), QString("ab") + QChar(0) + "cd");
        point->setUSE(0);
        point->setDATA_RECV_QV18(QByteArray("edit"));
        MessageCapture capture;
        QVERIFY(point->commit());
        // No commit warning means writing NOTE back with its NUL did not make the UPDATE fail.
        QCOMPARE(capture.count("HORM_BaseObject::commit"), 0);
    }
    RawDb raw(p.path());
    // Comparing hex(NOTE) checks the exact stored bytes, the NUL among them, and shows the note
    // was not cut at the NUL.
    QCOMPARE(raw.scalar("SELECT hex(NOTE) FROM Data_Point").toString(), QString("6162006364"));
    QCOMPARE(raw.scalar("SELECT USE FROM Data_Point").toInt(), 0);
    QCOMPARE(raw.scalar("SELECT DATA_RECV_QV18 FROM Data_Point").toByteArray(), QByteArray("edit"));
}

void tst_HORM_BaseObject::realRoundTrip_data()
{
    QTest::addColumn<double>("value");
    // 0.1 and one third have no short exact decimal, while max and 1e-18 reach the ends of the
    // exponent range. Each must come back from its text form unchanged.
    QTest::newRow("tenth") << 0.1;
    QTest::newRow("station") << 105.0;
    QTest::newRow("millis") << 1.6e12;
    QTest::newRow("tiny") << 1e-18;
    QTest::newRow("negative") << -123.456789012345;
    QTest::newRow("third") << 1.0 / 3.0;
    QTest::newRow("max") << std::numeric_limits<double>::max();
}

void tst_HORM_BaseObject::realRoundTrip()
{
    QFETCH(double, value);
    OpenProject p;
    {
        HORM_Collection<Data_Point> points(p.lib.get(), "Data_LineID", "1");
        Data_Point* point = points.addNew().value();
        point->setNAME(value);
        // The same value goes into NAME and XCoord, so both real columns are checked.
        point->setXCoord(value);
        point->commit();
    }
    HORM_Collection<Data_Point> points(p.lib.get(), "Data_LineID", "1");
    QCOMPARE(points.at(0).value()->NAME(), value);
    QCOMPARE(points.at(0).value()->XCoord(), value);
}

void tst_HORM_BaseObject::blobRoundTrip_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::newRow("empty") << QByteArray();
    // The explicit length of 4 keeps the leading NUL from cutting the literal short.
    QTest::newRow("nul and quote") << QByteArray("\x00'\x27\xff", 4);
    // These are question marks that a prepared statement could take as bind placeholders.
    QTest::newRow("question marks") << QByteArray("?'?", 3);
    // 200,000 random bytes from a fixed seed of 7, so every run gets the same data. The loop fills
    // every byte that Qt::Uninitialized left unset.
    QByteArray big(200000, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (char& c : big)
        c = char(rng.bounded(256));
    QTest::newRow("random 200k") << big;
}

void tst_HORM_BaseObject::blobRoundTrip()
{
    QFETCH(QByteArray, blob);
    OpenProject p;
    QStringList trace;
    {
        HORM_Collection<Data_Point> points(p.lib.get(), "Data_LineID", "1");
        Data_Point* point = points.addNew().value();
        point->setDATA_RECV_QV18(blob);
        p.lib->setStatementTrace(&trace);
        point->commit();
        p.lib->setStatementTrace(nullptr);
    }
    if (blob.isEmpty())
        QVERIFY(trace.last().contains("DATA_RECV_QV18 = x''"));
    HORM_Collection<Data_Point> points(p.lib.get(), "Data_LineID", "1");
    const QByteArray back = points.at(0).value()->DATA_RECV_QV18();
    // The size is checked before the bytes, so a truncated read shows up as a size mismatch.
    QCOMPARE(back.size(), blob.size());
    QVERIFY(back == blob);

    // Written by an INSERT too, beside text holding question marks: the
    // file holds a blob (never NULL, never text) of the same bytes.
    {
        // This entity stands outside any collection, and db_new runs the INSERT itself. A positive
        // ID afterwards shows the row was added.
        Data_Point fresh(p.lib.get());
        fresh.setNOTE(QStringLiteral("? '?' ?"));
        fresh.setDATA_RECV_QV18(blob);
        fresh.db_new();
        QVERIFY(fresh.ID() > 0);
    }
    QSqlQuery q(*p.lib->database());
    // typeof must be blob for both rows: row 1, written by the UPDATE above, and row 2, written by
    // this INSERT.
    QVERIFY(q.exec("SELECT typeof(DATA_RECV_QV18), DATA_RECV_QV18, NOTE FROM Data_Point ORDER BY ID"));
    int rows = 0;
    while (q.next()) {
        ++rows;
        QCOMPARE(q.value(0).toString(), QStringLiteral("blob"));
        QVERIFY(q.value(1).toByteArray() == blob);
        // Only row 2 was given the question-mark note.
        if (rows == 2)
            QCOMPARE(q.value(2).toString(), QStringLiteral("? '?' ?"));
    }
    QCOMPARE(rows, 2);
}

void tst_HORM_BaseObject::nonFiniteReals()
{
    OpenProject p;
    const double inf = std::numeric_limits<double>::infinity();
    {
        HORM_Collection<Data_Point> points(p.lib.get(), "Data_LineID", "1");
        Data_Point* point = points.addNew().value();
        point->setNAME(7);
        point->setXCoord(std::nan(""));
        point->setYCoord(inf);
        point->setZCoord(-inf);
        // NaN is written as NULL and the infinities as 9e999 and -9e999, decimal literals too
        // large for a double that SQLite reads as plus or minus infinity.
        QVERIFY(point->getSQL_Commit().contains("XCoord = NULL, YCoord = 9e999, ZCoord = -9e999"));
        point->commit();
        QVERIFY(!point->isDirty());

        Data_Point fresh(p.lib.get());
        fresh.setXCoord(std::nan(""));
        // The INSERT also writes NaN as NULL. The values that follow it in the checked tail are
        // this fresh entity's defaults.
        QVERIFY(fresh.getSQl_Insert().contains(", NULL, 0, 0, -1, 0 )"));
    }
    {
        RawDb raw(p.path());
        QVERIFY(raw.scalar("SELECT XCoord FROM Data_Point").isNull());
    }
    HORM_Collection<Data_Point> points(p.lib.get(), "Data_LineID", "1");
    Data_Point* point = points.at(0).value();
    QCOMPARE(point->NAME(), 7.0);
    QCOMPARE(point->XCoord(), 0.0);  // NULL loads as the default
    QCOMPARE(point->YCoord(), inf);
    QCOMPARE(point->ZCoord(), -inf);
}

void tst_HORM_BaseObject::realColumnHoldingNoNumber_data()
{
    QTest::addColumn<QString>("stored");   // an SQL literal
    // A NaN in this column means NaN is expected. The test checks it with isnan, because NaN never
    // compares equal.
    QTest::addColumn<double>("read");      // NaN stands for NaN
    QTest::newRow("word") << "'abc'" << qQNaN();
    QTest::newRow("nan spelled out") << "'nan'" << qQNaN();
    // Text that spells infinity reads as infinity, not as NaN.
    QTest::newRow("inf spelled out") << "'inf'" << std::numeric_limits<double>::infinity();
    QTest::newRow("empty text") << "''" << qQNaN();
    QTest::newRow("bytes") << "x'00ff'" << qQNaN();
}

// A real column that holds no number reads as not-a-number (or the number
// its text spells), never as the field's default; writing the row back
// leaves the column as it is, until its field is set.
void tst_HORM_BaseObject::realColumnHoldingNoNumber()
{
    QFETCH(QString, stored);
    QFETCH(double, read);
    OpenProject p;
    {
        RawDb raw(p.path());
        // NAME and XCoord get the same literal, so the read of both real columns and the later
        // write-back can be compared.
        QVERIFY(raw.exec("INSERT INTO Data_Point (ID, NAME, XCoord, USE, Data_LineID) VALUES (5, " + stored + ", "
                         + stored + ", 1, 1)"));
    }
    HORM_Collection<Data_Point> points(p.lib.get(), "Data_LineID", "1");
    Data_Point* point = points.at(0).value();
    QVERIFY(point);
    // A row holding such values still loads writable.
    QVERIFY(!point->isReadOnly());
    if (std::isnan(read)) {
        QVERIFY(std::isnan(point->NAME()));
        QVERIFY(std::isnan(point->XCoord()));
    } else {
        QCOMPARE(point->NAME(), read);
    }

    // quote() gives the stored value's literal form, which serves as the reference. The write-back
    // must leave it identical in both columns.
    const QString quoted = RawDb(p.path()).scalar("SELECT quote(" + stored + ")").toString();
    // Only USE changes here. NAME and XCoord were never set, so the UPDATE must keep their stored
    // values as they are.
    point->setUSE(0);
    QVERIFY(point->commit());
    QCOMPARE(RawDb(p.path()).scalar("SELECT quote(NAME) || quote(XCoord) || USE FROM Data_Point").toString(),
             quoted + quoted + "0");
    // Once NAME is set it is written as a number, while XCoord, still unset, keeps its stored
    // value.
    point->setNAME(12.5);
    QVERIFY(point->commit());
    QCOMPARE(RawDb(p.path()).scalar("SELECT quote(NAME) || quote(XCoord) FROM Data_Point").toString(),
             "12.5" + quoted);
}

void tst_HORM_BaseObject::dirtyTracking()
{
    OpenProject p;
    {
        HORM_Collection<Data_Line> lines(p.lib.get());
        // An entity from addNew already has its row written, so it starts clean.
        QVERIFY(!lines.addNew().value()->isDirty());
    }
    HORM_Collection<Data_Line> lines(p.lib.get());
    Data_Line* line = lines.at(0).value();
    QVERIFY(!line->isDirty());
    // Setting a field to the value it already holds does not make the entity dirty.
    line->setID(line->ID());
    QVERIFY(!line->isDirty());

    QStringList trace;
    p.lib->setStatementTrace(&trace);
    // A commit of a clean entity runs no statement at all.
    line->commit();
    QVERIFY(trace.isEmpty());

    line->setUSE(0);
    QVERIFY(line->isDirty());
    line->commit();
    QCOMPARE(trace.size(), 1);
    QVERIFY(trace.first().startsWith("UPDATE Data_Line SET"));
    QVERIFY(!line->isDirty());
    // After a successful commit the entity is clean again, so this third commit adds nothing to
    // the trace.
    line->commit();
    QCOMPARE(trace.size(), 1);

    // An entity outside any collection never becomes dirty.
    Data_Line loose(p.lib.get());
    loose.setNAME(1);
    QVERIFY(!loose.isDirty());
}

void tst_HORM_BaseObject::failingUpdateStaysDirtyAndRetries()
{
    OpenProject p;
    HORM_Collection<Data_Line> lines(p.lib.get());
    Data_Line* line = lines.addNew().value();
    {
        RawDb raw(p.path());
        // The trigger aborts every UPDATE of Data_Line, so the commit below fails inside SQLite.
        QVERIFY(raw.exec("CREATE TRIGGER no_update BEFORE UPDATE ON Data_Line BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    }
    line->setNAME(9);
    QStringList trace;
    p.lib->setStatementTrace(&trace);
    MessageCapture capture;
    line->commit();
    QCOMPARE(capture.count("HORM_BaseObject::commit"), 1);
    // The entity stays dirty, so the change is kept for a later attempt and not lost.
    QVERIFY(line->isDirty());
    line->commit();
    // The retry sends the identical statement, which shows the pending values were kept unchanged.
    QCOMPARE(trace.size(), 2);
    QCOMPARE(trace.at(0), trace.at(1));
}

void tst_HORM_BaseObject::updateThatChangesNoRowFails_data()
{
    QTest::addColumn<QString>("obstacle");
    // rowKept says whether the row is still in the file after the obstacle. A deleted row and a
    // RAISE(IGNORE) trigger each let the UPDATE run without error while changing no row.
    QTest::addColumn<bool>("rowKept");
    QTest::newRow("row deleted behind the entity") << "DELETE FROM Data_Line" << false;
    QTest::newRow("trigger skips the row")
        << "CREATE TRIGGER skip BEFORE UPDATE ON Data_Line BEGIN SELECT RAISE(IGNORE); END" << true;
}

// An UPDATE that SQLite runs without error but that changes no row stored
// nothing: the write fails and stays pending, in a transaction as well.
void tst_HORM_BaseObject::updateThatChangesNoRowFails()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, rowKept);
    OpenProject p;
    HORM_Collection<Data_Line> lines(p.lib.get());
    Data_Line* line = lines.addNew().value();
    line->setNAME(3);
    QVERIFY(line->commit());
    {
        RawDb raw(p.path());
        QVERIFY(raw.exec(obstacle));
    }
    line->setNAME(9);
    MessageCapture capture;
    // Zero changed rows counts as failure, even though SQLite reports no error.
    QVERIFY(!line->commit());
    QVERIFY(line->isDirty());
    // The warning names the table.
    QCOMPARE(capture.count("HORM_BaseObject::commit \"Data_Line\""), 1);

    // Inside an open transaction the zero-row UPDATE is still reported at once. The transaction
    // itself commits, since nothing else in it failed.
    p.lib->transaction();
    QVERIFY(!line->commit());
    QVERIFY(p.lib->commit());
    QVERIFY(line->isDirty());

    RawDb raw(p.path());
    QCOMPARE(raw.scalar("SELECT COUNT(*) FROM Data_Line").toInt(), rowKept ? 1 : 0);
    if (rowKept) {
        QCOMPARE(raw.scalar("SELECT NAME FROM Data_Line").toDouble(), 3.0);
        // Once the file takes it, the pending write goes through.
        QVERIFY(raw.exec("DROP TRIGGER skip"));
        // With the trigger gone, the same pending UPDATE now changes the row and the entity turns
        // clean.
        QVERIFY(line->commit());
        QVERIFY(!line->isDirty());
        QCOMPARE(raw.scalar("SELECT NAME FROM Data_Line").toDouble(), 9.0);
    }
}

// An INSERT that a trigger skips stored nothing: the entity gets no key,
// so none of its later writes can reach the row inserted before it.
void tst_HORM_BaseObject::insertThatAddsNoRowHasNoKey()
{
    OpenProject p;
    HORM_Collection<Data_Line> lines(p.lib.get());
    Data_Line* first = lines.addNew().value();
    first->setNAME(3);
    QVERIFY(first->commit());
    {
        RawDb raw(p.path());
        // The trigger silently skips every INSERT into Data_Line, so the next addNew stores
        // nothing.
        QVERIFY(raw.exec("CREATE TRIGGER skip BEFORE INSERT ON Data_Line BEGIN SELECT RAISE(IGNORE); END"));
    }
    MessageCapture capture;
    Data_Line* second = lines.addNew().value();
    QVERIFY(second);
    // -1 is the no-row key. The entity did not take the rowid of the row inserted earlier.
    QCOMPARE(second->ID(), qint64(-1));
    QCOMPARE(capture.count("HORM_BaseObject::db_new \"Data_Line\""), 1);
    second->setNAME(9);
    // The commit is refused. The file check below shows the first row's NAME is still 3.
    QVERIFY(!second->commit());

    RawDb raw(p.path());
    QCOMPARE(raw.scalar("SELECT COUNT(*) FROM Data_Line").toInt(), 1);
    QCOMPARE(raw.scalar("SELECT NAME FROM Data_Line").toDouble(), 3.0);
}

// Rows that share a key (a table rebuilt without its primary key): the
// UPDATE of one of them fails, and the transaction that holds it cannot
// commit, so neither the other row nor any write beside it is changed.
void tst_HORM_BaseObject::updateThatReachesSeveralRowsIsUndone()
{
    TempProject dir;
    {
        RawDb raw(dir.path());
        // This table has no primary key, so two rows may share ID 1.
        QVERIFY(raw.exec("CREATE TABLE Data_Line (ID INTEGER, NAME REAL, TYPE INTEGER, USE INTEGER, NOTE TEXT, "
                         "SampleMode INTEGER)"));
        // ID 1 is given to NAME 100 and NAME 110, and ID 2 to NAME 120.
        QVERIFY(raw.exec("INSERT INTO Data_Line (ID, NAME) VALUES (1, 100), (1, 110), (2, 120)"));
    }
    // A byte snapshot of the file, to show that the failed transaction leaves nothing on disk.
    const QByteArray before = fileBytes(dir.path());
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    lib.RegisterObject(Data_Line::staticMetaObject);
    HORM_Collection<Data_Line> lines(&lib);
    // Ordered by NAME, at(0) is the ID 1 row with NAME 100, and at(2) is the only ID 2 row.
    lines.setOrderBy("NAME");
    Data_Line* first = lines.at(0).value();
    Data_Line* other = lines.at(2).value();
    QVERIFY(first && other);

    QVERIFY(lib.transaction());
    other->setNAME(130);
    // This UPDATE reaches exactly one row, so it succeeds inside the transaction.
    QVERIFY(other->commit());
    first->setNAME(777);
    MessageCapture capture;
    // WHERE ID = 1 would reach two rows, so the write is refused and stays pending.
    QVERIFY(!first->commit());
    QVERIFY(first->isDirty());
    // One failed write keeps the transaction from committing, and LibHORM::commit warns once.
    QVERIFY(!lib.commit());
    QCOMPARE(capture.count("LibHORM::commit"), 1);
    // Other's write, made in the same transaction, is undone too, so other is dirty again.
    QVERIFY(other->isDirty());
    QCOMPARE(fileBytes(dir.path()), before);

    // The next transaction is not held to the failed one.
    QVERIFY(lib.transaction());
    // The retry runs in a new transaction, and only other's pending write is in it.
    QVERIFY(other->commit());
    QVERIFY(lib.commit());
    RawDb raw(dir.path());
    // Only the ID 2 row took the new NAME. Both ID 1 rows keep their values, listed here in
    // insertion order by rowid.
    QCOMPARE(raw.column("SELECT NAME FROM Data_Line ORDER BY rowid"), (QVariantList{100.0, 110.0, 130.0}));
}

void tst_HORM_BaseObject::unsetTextIsStoredAsEmptyText_data()
{
    QTest::addColumn<QString>("table");
    // One row for each entity class.
    for (const char* table : {"Data_Project", "Data_Line", "Data_Point", "Data_Sample", "Data_WorkSet"})
        QTest::newRow(table) << QString(table);
}

template <class T>
static void writeUnsetTexts(LibHORM* lib, const QStringList& texts)
{
    HORM_Collection<T> rows(lib);
    T* fresh = rows.addNew().value();
    // The INSERT from addNew writes every text column while the texts are unset.
    QVERIFY(fresh && fresh->ID() > 0);
    // Loaded from NULL (a column added by migration), then written again.
    RawDb(lib->path()).exec(QString("INSERT INTO %1 (ID) VALUES (100)").arg(T::staticMetaObject.className()));
    // Reloading ordered by ID puts the raw row at index 1, after the row addNew made; the check
    // below confirms this.
    rows.loadTable(QString(), "ID");
    T* old = rows.at(1).value();
    QVERIFY(old && old->ID() == 100);
    for (const QString& text : texts)
        old->setProperty(text.toLatin1().constData(), QString());
    QVERIFY(old->commit());
}

// Text never set reaches the file as '', on INSERT and on UPDATE, for every
// text column of every class.
void tst_HORM_BaseObject::unsetTextIsStoredAsEmptyText()
{
    QFETCH(QString, table);
    OpenProject p;
    QStringList names, types, texts;
    // columns() fills the table's column names and declared types, and only those typed TEXT are
    // kept.
    QVERIFY(p.lib->columns(table, names, types));
    for (int i = 0; i < names.size(); ++i) {
        if (types.at(i) == "TEXT")
            texts << names.at(i);
    }
    // Every class must have at least one text column, or the test would check nothing.
    QVERIFY(!texts.isEmpty());
    if (table == "Data_Project")
        writeUnsetTexts<Data_Project>(p.lib.get(), texts);
    else if (table == "Data_Line")
        writeUnsetTexts<Data_Line>(p.lib.get(), texts);
    else if (table == "Data_Point")
        writeUnsetTexts<Data_Point>(p.lib.get(), texts);
    else if (table == "Data_Sample")
        writeUnsetTexts<Data_Sample>(p.lib.get(), texts);
    else
        writeUnsetTexts<Data_WorkSet>(p.lib.get(), texts);
    RawDb raw(p.path());
    for (const QString& text : texts) {
        const QString sql = QString("SELECT typeof(%1) || ':' || quote(%1) FROM %2 ORDER BY ID").arg(text, table);
        const QVariantList stored = raw.column(sql);
        // Both rows, the one INSERTed and the one UPDATEd from NULL, must hold text '' in each
        // text column, never NULL.
        QCOMPARE(stored, (QVariantList{"text:''", "text:''"}));
    }
}

// Columns an older file lacks and the migration could not add (the file was
// locked): the rows read with the fields' defaults, the statements never
// name those columns, and a change to one of them is refused, not dropped.
void tst_HORM_BaseObject::columnsTheTableLacksAreNeverWritten()
{
    TempProject dir;
    {
        RawDb raw(dir.path());
        // The old schema lacks SampleMode.
        QVERIFY(raw.exec("CREATE TABLE Data_Line (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT , NAME REAL , "
                         "TYPE INTEGER , USE INTEGER , NOTE TEXT )"));
        QVERIFY(raw.exec("INSERT INTO Data_Line (ID, NAME, TYPE, USE, NOTE) VALUES (1, 5, 2, 1, 'old')"));
    }
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    // A short busy timeout makes the migration give up quickly against the lock below instead of
    // waiting.
    lib.setBusyTimeout(20);
    {
        RawDb lock(dir.path());
        // A read lock held by another connection blocks the column being added, so registration
        // returns false.
        QVERIFY(lock.holdReadLock());
        QVERIFY(!lib.RegisterObject(Data_Line::staticMetaObject));
    }
    // The library records SampleMode as absent from this table.
    QCOMPARE(lib.absentColumns("Data_Line"), QStringList("SampleMode"));
    QStringList trace;
    lib.setStatementTrace(&trace);
    HORM_Collection<Data_Line> lines(&lib);
    // The SELECT stands in NULL AS SampleMode, so loaded rows keep the class's full column layout.
    QCOMPARE(trace.last(), QString("SELECT ID, NAME, TYPE, USE, NOTE, NULL AS SampleMode FROM Data_Line   "));
    QCOMPARE(lines.size(), 1);
    Data_Line* line = lines.at(0).value();
    QVERIFY(line);
    QCOMPARE(line->NAME(), 5.0);
    QCOMPARE(line->NOTE(), QString("old"));
    // The NULL loads as the field's default, 0.
    QCOMPARE(line->SampleMode(), 0);

    line->setUSE(0);
    QVERIFY(line->commit());
    // The UPDATE leaves out the absent column.
    QCOMPARE(trace.last(), QString("UPDATE Data_Line SET NAME = 5, TYPE = 2, USE = 0, NOTE = 'old' WHERE ID = 1 "));
    Data_Line* added = lines.addNew().value();
    QVERIFY(added && added->ID() == 2);
    // The INSERT leaves it out as well, and the new row gets the next key, 2.
    QVERIFY(trace.contains("INSERT INTO Data_Line ( NAME, TYPE, USE, NOTE ) VALUES ( 0, 0, 1, '' )"));

    trace.clear();
    MessageCapture capture;
    line->setSampleMode(2);
    // A change to the absent field is refused without running any statement, and the entity stays
    // dirty so the change is not silently dropped.
    QVERIFY(!line->commit());
    QVERIFY(line->isDirty());
    QVERIFY(trace.isEmpty());
    QCOMPARE(capture.count("HORM_BaseObject::commit \"Data_Line\""), 1);

    RawDb raw(dir.path());
    // The schema is unchanged, and the USE written earlier is still stored.
    QCOMPARE(raw.tableColumns("Data_Line"), QStringList() << "ID" << "NAME" << "TYPE" << "USE" << "NOTE");
    QCOMPARE(raw.scalar("SELECT USE FROM Data_Line WHERE ID = 1").toInt(), 0);
}

void tst_HORM_BaseObject::entityWithoutRowNeverTouchesRows()
{
    OpenProject p;
    HORM_Collection<Data_Line> lines(p.lib.get());
    Data_Line* existing = lines.addNew().value();
    existing->setNAME(1);
    existing->commit();
    {
        RawDb raw(p.path());
        // The trigger aborts every INSERT into Data_Line.
        QVERIFY(raw.exec("CREATE TRIGGER no_insert BEFORE INSERT ON Data_Line BEGIN SELECT RAISE(ABORT, 'full'); END"));
    }
    MessageCapture capture;
    // addNew still returns an entity and adds it to the collection, but with the no-row key -1 and
    // one db_new warning.
    Data_Line* failed = lines.addNew().value();
    QVERIFY(failed);
    QCOMPARE(capture.count("HORM_BaseObject::db_new"), 1);
    QCOMPARE(failed->ID(), -1);
    QCOMPARE(lines.size(), 2);

    failed->setNAME(2);
    // It belongs to a collection, so setting a field still marks it dirty.
    QVERIFY(failed->isDirty());
    QStringList trace;
    p.lib->setStatementTrace(&trace);
    // Neither commit nor update may run an UPDATE or SELECT for an entity with no row.
    failed->commit();
    failed->update();
    for (const QString& s : trace)
        QVERIFY2(!s.startsWith("UPDATE") && !s.startsWith("SELECT"), qPrintable(s));

    RawDb raw(p.path());
    QCOMPARE(raw.scalar("SELECT COUNT(*) FROM Data_Line").toInt(), 1);
    QCOMPARE(raw.scalar("SELECT NAME FROM Data_Line").toDouble(), 1.0);

    Data_Line fresh(p.lib.get());
    // A loose entity also starts with the no-row key.
    QCOMPARE(fresh.ID(), -1);
}

void tst_HORM_BaseObject::unregisteredClassStoresNothing()
{
    TempProject dir;
    LibHORM lib(nullptr);
    QVERIFY(lib.open(dir.path()));
    QStringList trace;
    lib.setStatementTrace(&trace);
    MessageCapture capture;
    // Data_WorkSet was never registered with this library.
    Data_WorkSet set(&lib);
    set.db_new();
    // The INSERT cannot be built, so a single warning is logged, no statement runs, and the ID
    // stays -1.
    QCOMPARE(capture.lines(), QStringList() << "HORM_BaseObject::getSQl_Insert GetObject_Column false");
    QVERIFY(trace.isEmpty());
    QCOMPARE(set.ID(), -1);
}

void tst_HORM_BaseObject::lazyColumns_untouchedAreNotWritten()
{
    OpenProject p;
    const int id = makeSample(p.lib.get(), 4);
    HORM_Collection<Data_Sample> samples(p.lib.get(), "Data_PointID", "4");
    Data_Sample* s = samples.at(0).value();
    QCOMPARE(s->ID(), id);
    // Blob columns are not read when the row loads, so DATA_RECV is empty although the file holds
    // data.
    QVERIFY(s->DATA_RECV().isEmpty());
    QVERIFY(!s->lazyColumnsLive());
    s->setNOTE("checked");
    // With no blob live, the UPDATE leaves out every DATA_ column, so the empty blobs in memory
    // cannot overwrite the stored ones.
    QVERIFY(!s->getSQL_Commit().contains("DATA_"));
    s->commit();
    RawDb raw(p.path());
    QCOMPARE(raw.scalar("SELECT DATA_RECV FROM Data_Sample").toByteArray(), QByteArray("recv"));
    QCOMPARE(raw.scalar("SELECT DATA_SOFF FROM Data_Sample").toByteArray(), QByteArray("soff"));
    QCOMPARE(raw.scalar("SELECT NOTE FROM Data_Sample").toString(), QString("checked"));
}

void tst_HORM_BaseObject::lazyColumns_oneWrittenKeepsTheOthers()
{
    OpenProject p;
    makeSample(p.lib.get(), 4);
    HORM_Collection<Data_Sample> samples(p.lib.get(), "Data_PointID", "4");
    Data_Sample* s = samples.at(0).value();
    s->setDATA_RECV(QByteArray("edited"));
    QVERIFY(s->lazyColumnsLive());
    // Setting one blob makes only that blob live.
    QCOMPARE(s->liveLazyColumns(), QStringList() << "DATA_RECV");
    const QString sql = s->getSQL_Commit();
    // The edited blob is written as a hex blob literal, and the blobs that were never loaded stay
    // out of the statement.
    QVERIFY(sql.contains("DATA_RECV = x'656469746564'"));
    QVERIFY(!sql.contains("DATA_SEND"));
    s->commit();
    RawDb raw(p.path());
    QCOMPARE(raw.scalar("SELECT DATA_RECV FROM Data_Sample").toByteArray(), QByteArray("edited"));
    QCOMPARE(raw.scalar("SELECT DATA_RECV_POS FROM Data_Sample").toByteArray(), QByteArray("pos"));
    QCOMPARE(raw.scalar("SELECT DATA_RECV_LEN FROM Data_Sample").toByteArray(), QByteArray("len"));
    QCOMPARE(raw.scalar("SELECT DATA_SEND FROM Data_Sample").toByteArray(), QByteArray("send"));
    QCOMPARE(raw.scalar("SELECT DATA_SOFF FROM Data_Sample").toByteArray(), QByteArray("soff"));
}

void tst_HORM_BaseObject::lazyColumns_updateLoadsAndKeepsUnsavedValue()
{
    OpenProject p;
    makeSample(p.lib.get(), 4);
    HORM_Collection<Data_Sample> samples(p.lib.get(), "Data_PointID", "4");
    Data_Sample* s = samples.at(0).value();
    s->setDATA_SEND(QByteArray("unsaved"));
    QStringList trace;
    p.lib->setStatementTrace(&trace);
    // update() fetches the blob columns with a single SELECT, the same statement getSQL_GetOnUse
    // builds.
    s->update();
    QCOMPARE(trace.size(), 1);
    QCOMPARE(trace.first(), QString("SELECT DATA_RECV, DATA_RECV_POS, DATA_RECV_LEN, DATA_SEND, DATA_SOFF FROM Data_Sample WHERE ID = %1").arg(s->ID()));
    QCOMPARE(s->DATA_RECV(), QByteArray("recv"));
    QCOMPARE(s->DATA_RECV_POS(), QByteArray("pos"));
    QCOMPARE(s->DATA_SOFF(), QByteArray("soff"));
    // The load does not overwrite the unsaved DATA_SEND, and the entity stays dirty.
    QCOMPARE(s->DATA_SEND(), QByteArray("unsaved"));
    QVERIFY(s->isDirty());
    // After the load all five blobs are live, so the next UPDATE writes all of them.
    QCOMPARE(s->liveLazyColumns().size(), 5);
    s->commit();
    RawDb raw(p.path());
    QCOMPARE(raw.scalar("SELECT DATA_SEND FROM Data_Sample").toByteArray(), QByteArray("unsaved"));
    QCOMPARE(raw.scalar("SELECT DATA_RECV FROM Data_Sample").toByteArray(), QByteArray("recv"));
}

void tst_HORM_BaseObject::lazyColumns_release()
{
    OpenProject p;
    makeSample(p.lib.get(), 4);
    HORM_Collection<Data_Sample> samples(p.lib.get(), "Data_PointID", "4");
    Data_Sample* s = samples.at(0).value();
    s->update();
    s->setDATA_SOFF(QByteArray("new soff"));
    // Blobs that were loaded but not changed are dropped, while the changed DATA_SOFF stays live.
    s->releaseLazyColumns();
    QVERIFY(s->DATA_RECV().isEmpty());
    QVERIFY(s->DATA_SEND().isEmpty());
    QCOMPARE(s->DATA_SOFF(), QByteArray("new soff"));
    QCOMPARE(s->liveLazyColumns(), QStringList() << "DATA_SOFF");
    // This commit writes only DATA_SOFF. The dropped blobs keep their stored values.
    s->commit();
    {
        RawDb raw(p.path());
        QCOMPARE(raw.scalar("SELECT DATA_RECV FROM Data_Sample").toByteArray(), QByteArray("recv"));
        QCOMPARE(raw.scalar("SELECT DATA_SEND FROM Data_Sample").toByteArray(), QByteArray("send"));
        QCOMPARE(raw.scalar("SELECT DATA_SOFF FROM Data_Sample").toByteArray(), QByteArray("new soff"));
    }
    // Committed values may be dropped too; update() brings them back.
    s->releaseLazyColumns();
    QVERIFY(s->DATA_SOFF().isEmpty());
    QVERIFY(!s->lazyColumnsLive());
    // Dropping blobs does not mark the entity dirty.
    QVERIFY(!s->isDirty());
    s->update();
    QCOMPARE(s->DATA_RECV(), QByteArray("recv"));
    QCOMPARE(s->DATA_SOFF(), QByteArray("new soff"));
}

void tst_HORM_BaseObject::update_withoutLazyColumnsRunsNothing()
{
    OpenProject p;
    HORM_Collection<Data_Line> lines(p.lib.get());
    Data_Line* line = lines.addNew().value();
    QStringList trace;
    p.lib->setStatementTrace(&trace);
    // Data_Line has no lazy columns, so update() runs no statement.
    line->update();
    QVERIFY(trace.isEmpty());
    QVERIFY(!line->isDirty());
}

// A row deleted behind the entity has no blobs to load: update() says so
// rather than leave them empty as if they were.
void tst_HORM_BaseObject::update_ofVanishedRowFails()
{
    OpenProject p;
    makeSample(p.lib.get(), 4);
    makeSample(p.lib.get(), 4);
    HORM_Collection<Data_Sample> samples(p.lib.get(), "Data_PointID", "4");
    Data_Sample* kept = samples.at(0).value();
    Data_Sample* gone = samples.at(1).value();
    QVERIFY(kept && gone);
    {
        RawDb raw(p.path());
        QVERIFY(raw.exec(QString("DELETE FROM Data_Sample WHERE ID = %1").arg(gone->ID())));
    }
    // The kept row still loads its blobs.
    QVERIFY(kept->update());
    QCOMPARE(kept->DATA_RECV(), QByteArray("recv"));
    // The deleted row's load reports failure, and its blobs stay empty.
    QVERIFY(!gone->update());
    QVERIFY(gone->DATA_RECV().isEmpty());
}

void tst_HORM_BaseObject::loadReferences_once()
{
    OpenProject p;
    HORM_Collection<Data_Line> lines(p.lib.get());
    Data_Line* line = lines.addNew().value();
    // addNew already built the (empty) station collection.
    QVERIFY(line->referencesLoaded());
    HORM_Collection<Data_Point>* points = line->REF_Data_Point();
    QVERIFY(points);
    QStringList trace;
    p.lib->setStatementTrace(&trace);
    // A second loadReferences runs no statement and keeps the same collection pointer.
    line->loadReferences();
    QCOMPARE(line->REF_Data_Point(), points);
    QVERIFY(trace.isEmpty());
}

void tst_HORM_BaseObject::entitiesOutliveTheirLibrary()
{
    OpenProject p;
    makeSample(p.lib.get(), 4);
    // The collection lives on the heap, so it can outlive the library destroyed below.
    auto* samples = new HORM_Collection<Data_Sample>(p.lib.get(), "Data_PointID", "4");
    Data_Sample* s = samples->at(0).value();
    MessageCapture capture;
    // Destroys the library. Every call after this has no library to run against.
    p.lib.reset();
    s->setNOTE("late");
    s->commit();
    s->update();
    s->db_new();
    // A reload with no library gives an empty collection, yet addNew still returns an entity.
    samples->loadTable(QString(), QString());
    QCOMPARE(samples->size(), 0);
    QVERIFY(samples->addNew().value());
    delete samples;
    // No message may report a connection still in use, such as the warning Qt SQL gives when a
    // connection is removed while queries still hold it.
    for (const QString& line : capture.lines())
        QVERIFY2(!line.contains("still in use"), qPrintable(line));
}

// Builds a main with no GUI for this test class. The moc include supplies the meta-object for the
// Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(tst_HORM_BaseObject)
#include "tst_hormbaseobject.moc"
