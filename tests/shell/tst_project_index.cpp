#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <functional>
#include <memory>

#include "model/DataModel.h"
#include "model/UserPrompt.h"
#include "reports/ReportFiles.h"
#include "shell/Dialog_ChangeName.h"
#include "shell/Form_ProjectIndex.h"
#include "store/LibHORM.h"
#include "store/StoreFixture.h"
#include "tools/projectgen/ProjectGenerator.h"

namespace {

// What a context request opened: the menu's entries and their enabling.
struct MenuSeen {
    // Set once the poll finds a QMenu as the active popup; it stays false when none shows up
    // within about 50 polls of 10 ms, roughly half a second.
    bool opened = false;
    // The three lists run in parallel in menu order, so entry i of names, texts and enabled
    // describe the same action; the line menu's last two entries are read as enabled.mid(4).
    QStringList names;
    QStringList texts;
    QList<bool> enabled;
};

} // namespace

// The project tree dock on a generated project: double-clicks, the two
// context menus and what their entries do to the project, the check boxes.
class TestProjectIndex : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, then wraps each test slot between init and cleanup, so every
    // test starts from a fresh copy of the generated project.
    void initTestCase();
    void init();
    void cleanup();

    void formLayout();
    void doubleClickShowsStation();
    void doubleClickCollapsesPreviousLine();
    // Each _data slot adds rows; Qt Test runs the matching slot once per row, with QFETCH reading
    // that row's columns.
    void doubleClickOnSelectedRowDoesNotRename_data();
    void doubleClickOnSelectedRowDoesNotRename();
    void lineEntriesFollowDoubleClicks();
    void contextMenus();
    void noMenuOnSampleRowOrEmptySpace();
    void renumberAndSmoothAndReset();
    void stationExports();
    void lineChartsIntoFolder();
    void modelEntries();
    void modelCalculationSettlesTheShownEditFirst_data();
    void modelCalculationSettlesTheShownEditFirst();
    void modelFileThatDoesNotReadChangesNothing_data();
    void modelFileThatDoesNotReadChangesNothing();
    void reportEntryAsksForDocument();
    void reportNameTyped_data();
    void reportNameTyped();
    void reportOfTheLineRightClicked();
    void checkBoxWritesUse();
    void editorStartsFromStoredNumber_data();
    void editorStartsFromStoredNumber();
    void refusedRenameShowsStoredName_data();
    void refusedRenameShowsStoredName();
    void loadingCollapsesTree();
    void render();

public slots:
    // The desktop's viewer, in place of the real one.
    void openUrl(const QUrl& url) { m_opened << url; }

private:
    // Top-level rows of the model are lines and their children are stations, always in column 0.
    QModelIndex lineIndex(int line) const { return m_model->index(line, 0); }
    QModelIndex stationIndex(int line, int station) const { return m_model->index(station, 0, lineIndex(line)); }
    // Sends the full press, release, double-click and release sequence at the centre of the row.
    void doubleClick(const QModelIndex& index);
    // Sends a context request at index (or at pos when index is invalid);
    // picks the entry named pick, if any, from the menu that opens.
    MenuSeen contextMenu(const QModelIndex& index, const QString& pick = QString(),
                         QPoint pos = QPoint(), const QString& grabTo = QString());
    // Reads one column of the Data_Point row whose line and point NAME match the given numbers;
    // yields an empty array when no row matches.
    QByteArray blob(const QString& column, double line, double station) const;
    // Runs one statement on a connection of its own to the project file and returns the first
    // column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql) const;
    // The USE flag of one station as stored: 1 while its box is checked, 0 once unchecked.
    int stationUse(double line, double station) const;

    // Recreated for each test; reset() deletes the previous directory together with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Restored in cleanup, since init moves the current directory into the per-test folder.
    QString m_startDir;
    // The per-test copy of the project, which is what the model, the form and the raw queries all
    // open.
    QString m_file;
    // Holds the generated project for the whole run; each test copies from it.
    QTemporaryDir m_madeDir;
    // Created in init and deleted in cleanup, as are the library, form and tree pointers below.
    DataModel* m_model = nullptr;
    LibHORM* m_lib = nullptr;
    Form_ProjectIndex* m_form = nullptr;
    QTreeView* m_tree = nullptr;
    // One entry per file question, formatted as "kind|caption|dir|filter", so tests can compare
    // what was asked.
    QStringList m_fileRequests;
    // What the next file question returns; an empty string stands for a cancelled dialog.
    std::function<QString()> m_fileAnswer;
    // Every message the code under test would show, in order.
    QStringList m_messages;
    // Every file URL handed to QDesktopServices::openUrl.
    QList<QUrl> m_opened;
};

void TestProjectIndex::initTestCase()
{
    registerSharedTypes();
    // Kept so cleanup can leave the temporary directory before it is removed.
    m_startDir = QDir::currentPath();
    // Made once and copied for each test: the synthetic survey takes
    // seconds to compute under the sanitizers.
    QVERIFY(m_madeDir.isValid());
    // Two lines of four stations each; formLayout checks exactly those row counts.
    ProjectGenerator::Options o;
    o.lines = 2;
    o.stationsPerLine = 4;
    o.samplesPerStation = 1;
    o.sampleLength = 400;
    QString error;
    // On failure the generator's error text is printed with the failed check.
    QVERIFY2(ProjectGenerator(o).write(m_madeDir.filePath("made.QELVA"), &error), qPrintable(error));
}

void TestProjectIndex::init()
{
    // A fresh directory per test, so files exported by one test are never seen by the next.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Exports that write relative to the current directory, such as the station text file
    // stationExports looks for, land in this folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));

    m_file = m_dir->filePath("survey.QELVA");
    // A per-test copy keeps renames, smoothing and USE changes from carrying over between tests.
    QVERIFY(QFile::copy(m_madeDir.filePath("made.QELVA"), m_file));

    m_fileRequests.clear();
    m_messages.clear();
    m_opened.clear();
    // Routes file: URLs opened through QDesktopServices to openUrl on this object, so an opened
    // report is recorded rather than shown.
    QDesktopServices::setUrlHandler("file", this, "openUrl");
    // By default every file question is answered as cancelled.
    m_fileAnswer = [] { return QString(); };
    UserPrompt::setFileAnswerer([this](UserPrompt::FileDialogKind kind, const QString& caption, const QString& dir,
                                       const QString& filter) {
        // For a save-picture question this records a string like the one stationExports expects:
        // kind 1, then caption, start folder and filter.
        m_fileRequests << QStringLiteral("%1|%2|%3|%4").arg(int(kind)).arg(caption, dir, filter);
        return m_fileAnswer();
    });
    // Messages are collected instead of being shown, so no modal box blocks the test.
    UserPrompt::setMessageAnswerer([this](const QString& text) { m_messages << text; });
    // The renumbering dialog doubles the numbers; every other dialog is left.
    UserPrompt::setDialogAnswerer([](QDialog* dialog) {
        // Only the renumbering dialog is filled in: its lineEdit gets "2" and OK is clicked, which
        // is how renumberAndSmoothAndReset gets stations 20 and 60 as 40 and 120.
        if (auto* rename = qobject_cast<Dialog_ChangeName*>(dialog)) {
            rename->findChild<QLineEdit*>("lineEdit")->setText("2");
            QTest::mouseClick(rename->findChild<QPushButton*>("pushButton_OK"), Qt::LeftButton);
        }
        // Every dialog, the renumbering one included after its OK click, reports Rejected to the
        // caller.
        return int(QDialog::Rejected);
    });

    m_model = new DataModel(nullptr);
    m_lib = new LibHORM;
    QVERIFY(m_lib->open(m_file));
    // Set before the project is loaded, together with the form's model and the modelChange
    // connection, so the form sees the load.
    m_model->setFileSuffix("QELVA");
    m_form = new Form_ProjectIndex(nullptr);
    m_form->setModel(m_model);
    // The form rebuilds its state from the model on each modelChange signal.
    connect(m_model, SIGNAL(modelChange()), m_form, SLOT(modelChanged()));
    // Lines and stations appear in the tree only after this load.
    m_model->loadProject(m_lib);
    // The tree is found by object name; every later click and key goes to it or to its viewport.
    m_tree = m_form->findChild<QTreeView*>("treeView");
    QVERIFY(m_tree);
    // The window must be shown and exposed for visualRect and mouse positions to match real
    // geometry; 500 pixels of height leave empty space below the rows.
    m_form->resize(300, 500);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TestProjectIndex::cleanup()
{
    // The form goes first, as it holds the model pointer; the project is closed before its library
    // is deleted.
    delete m_form;
    m_form = nullptr;
    m_model->closeProject();
    delete m_lib;
    m_lib = nullptr;
    delete m_model;
    m_model = nullptr;
    // Cleared so later tests and teardown never call lambdas that captured this object.
    UserPrompt::setFileAnswerer(nullptr);
    UserPrompt::setMessageAnswerer(nullptr);
    UserPrompt::setDialogAnswerer(nullptr);
    // Leaving the temporary directory before reset() removes it.
    QDir::setCurrent(m_startDir);
    m_dir.reset();
}

void TestProjectIndex::doubleClick(const QModelIndex& index)
{
    // scrollTo keeps the row inside the viewport so its visualRect centre is clickable.
    m_tree->scrollTo(index);
    const QPoint at = m_tree->visualRect(index).center();
    // The whole sequence of a double-click; from an unselected row so the
    // first click does not start editing the label.
    m_tree->clearSelection();
    // The press, release, double-click, release order is the event sequence Qt delivers for a real
    // double-click.
    QTest::mousePress(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

MenuSeen TestProjectIndex::contextMenu(const QModelIndex& index, const QString& pick, QPoint pos,
                                       const QString& grabTo)
{
    // A valid index overrides pos with the centre of its row; pos is used as given only for empty
    // space.
    if (index.isValid()) {
        m_tree->scrollTo(index);
        pos = m_tree->visualRect(index).center();
    }
    MenuSeen seen;
    // Polls for the popup while its loop runs; gives up when none opens.
    QTimer poll;
    int tries = 0;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            // After 50 empty polls, about 500 ms, the timer stops and the wait loop below ends
            // with opened still false.
            if (++tries > 50)
                poll.stop();
            return;
        }
        poll.stop();
        seen.opened = true;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            seen.names << action->objectName();
            seen.texts << action->text();
            seen.enabled << action->isEnabled();
            // Every entry is recorded whatever is picked; an entry whose text matches pick is
            // remembered for choosing.
            if (action->text() == pick)
                chosen = action;
        }
        // Used by render to save a picture of the open menu.
        if (!grabTo.isEmpty())
            menu->grab().save(grabTo);
        if (chosen && chosen->isEnabled()) {
            // Choosing by keyboard triggers the action the same way a user's Return does, and the
            // menu closes as it is chosen.
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        }
        // A disabled or missing entry cannot be chosen: the menu just closes.
        if (menu->isVisible())
            menu->close();
    });
    poll.start();
    // The event carries both the viewport-local position and its global counterpart, as a real
    // right-click does.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m_tree->viewport()->mapToGlobal(pos));
    // sendEvent is synchronous: when a menu opens, it returns only after the menu has closed.
    QApplication::sendEvent(m_tree->viewport(), &event);
    // Waits out the no-menu case, in which the poll keeps running until its 50 tries are used.
    while (poll.isActive())
        QTest::qWait(10);
    return seen;
}

QByteArray TestProjectIndex::blob(const QString& column, double line, double station) const
{
    return scalar(QStringLiteral("SELECT p.%1 FROM Data_Point p JOIN Data_Line l ON p.Data_LineID = l.ID "
                                 "WHERE l.NAME = %2 AND p.NAME = %3")
                      .arg(column)
                      .arg(line)
                      .arg(station))
        .toByteArray();
}

QVariant TestProjectIndex::scalar(const QString& sql) const
{
    QVariant value;
    {
        // The inner scope destroys the query and database handle before removeDatabase, which Qt
        // requires for a connection name to be released cleanly.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "index-scalar");
        db.setDatabaseName(m_file);
        if (db.open()) {
            QSqlQuery q(db);
            // Also used for UPDATE statements, whose empty result is simply ignored.
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("index-scalar");
    return value;
}

int TestProjectIndex::stationUse(double line, double station) const
{
    // Reads USE as bytes and converts it, giving 0 when no row matched.
    return blob("USE", line, station).toInt();
}

void TestProjectIndex::formLayout()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Form"));
    QCOMPARE(m_form->contextMenuPolicy(), Qt::CustomContextMenu);
    auto* tabs = m_form->findChild<QTabWidget*>("tabWidget");
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("工程索引"));
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tab_ProjectIndex"));
    // The tree shows the DataModel itself, so row indexes here are model indexes.
    QCOMPARE(m_tree->model(), static_cast<QAbstractItemModel*>(m_model));
    QCOMPARE(m_tree->contextMenuPolicy(), Qt::CustomContextMenu);
    // Off, so a double-click on a line row leaves the form to decide what happens.
    QVERIFY(!m_tree->expandsOnDoubleClick());
    // Editing starts only on a click on a selected row or the edit key, never on a double-click.
    QCOMPARE(m_tree->editTriggers(),
             QAbstractItemView::EditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed));
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->rowCount(lineIndex(0)), 4);
}

void TestProjectIndex::doubleClickShowsStation()
{
    // The signature is written out in full for the old-style SIGNAL macro, which matches by
    // string.
    QSignalSpy station(m_model, SIGNAL(signal_StationChanged(QString,QVector<double>,QVector<double>,double,double,double)));
    m_tree->expand(lineIndex(1));
    doubleClick(stationIndex(1, 2));
    QCOMPARE(station.count(), 1);
    QCOMPARE(station.at(0).at(0).toString(), QStringLiteral("110线 40点"));
    QVERIFY(!station.at(0).at(1).value<QVector<double> >().isEmpty());
    // The double-clicked line row itself neither folds nor unfolds.
    doubleClick(lineIndex(0));
    QVERIFY(!m_tree->isExpanded(lineIndex(0)));
    m_tree->expand(lineIndex(0));
    doubleClick(lineIndex(0));
    QVERIFY(m_tree->isExpanded(lineIndex(0)));
}

void TestProjectIndex::doubleClickCollapsesPreviousLine()
{
    m_tree->expand(lineIndex(0));
    m_tree->expand(lineIndex(1));
    // Two stations of the same line keep both lines open.
    doubleClick(stationIndex(0, 0));
    doubleClick(stationIndex(0, 3));
    QVERIFY(m_tree->isExpanded(lineIndex(0)));
    QVERIFY(m_tree->isExpanded(lineIndex(1)));
    // A station on another line collapses the line shown before and keeps its own open.
    doubleClick(stationIndex(1, 1));
    QVERIFY(!m_tree->isExpanded(lineIndex(0)));
    QVERIFY(m_tree->isExpanded(lineIndex(1)));
}

void TestProjectIndex::doubleClickOnSelectedRowDoesNotRename_data()
{
    QTest::addColumn<int>("stationRow");   // -1: the line row
    QTest::newRow("line") << -1;
    QTest::newRow("station") << 2;
}

void TestProjectIndex::doubleClickOnSelectedRowDoesNotRename()
{
    QFETCH(int, stationRow);
    m_tree->expand(lineIndex(0));
    // A stationRow of -1 selects the line row itself.
    const QModelIndex row = stationRow < 0 ? lineIndex(0) : stationIndex(0, stationRow);
    const QString label = row.data().toString();
    // Making the row current also selects it, so the double-click's first click lands on a
    // selected row.
    m_tree->setCurrentIndex(row);
    QVERIFY(m_tree->selectionModel()->isSelected(row));
    // One emission shows the double-click was handled exactly once.
    QSignalSpy shown(m_model, SIGNAL(signal_FittingMethodActionReset()));
    auto editorOpen = [this] {
        // The delegate's editor is a QLineEdit child of the viewport; a visible one means renaming
        // has started.
        for (QLineEdit* editor : m_tree->viewport()->findChildren<QLineEdit*>()) {
            if (editor->isVisible())
                return true;
        }
        return false;
    };

    // The dialogs a line brings up run the event loop as they would for
    // the user, long enough for a rename that a click put off.
    UserPrompt::setDialogAnswerer([](QDialog*) {
        QTest::qWait(QApplication::doubleClickInterval() * 2);
        return int(QDialog::Rejected);
    });

    // The whole double-click, its first click landing on the selected row.
    const QPoint at = m_tree->visualRect(row).center();
    QTest::mousePress(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(shown.count(), 1);
    // A click's rename starts once the double-click interval has passed.
    QTest::qWait(QApplication::doubleClickInterval() * 2);
    QVERIFY(!editorOpen());
    // Typing then goes nowhere near the row's number.
    QTest::keyClicks(m_tree, "7");
    QTest::keyClick(m_tree, Qt::Key_Return);
    QCOMPARE(row.data().toString(), label);
    QCOMPARE(scalar("SELECT COUNT(*) FROM Data_Line WHERE NAME = 7").toInt(), 0);
    QCOMPARE(scalar("SELECT COUNT(*) FROM Data_Point WHERE NAME = 7").toInt(), 0);

    // The edit key still renames, and so does a click on the selected row.
    m_tree->setCurrentIndex(row);
    // F2 is the EditKeyPressed trigger.
    QTest::keyClick(m_tree, Qt::Key_F2);
    QTRY_VERIFY(editorOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!editorOpen());
    // A single click on a selected row is the SelectedClicked trigger.
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_VERIFY(editorOpen());
}

void TestProjectIndex::lineEntriesFollowDoubleClicks()
{
    auto lineOnlyEnabled = [this] {
        const MenuSeen seen = contextMenu(lineIndex(0));
        // The last two entries of the line menu are the model entry and the report entry.
        return seen.enabled.mid(4);
    };
    // Both stay disabled until a line has been double-clicked.
    QCOMPARE(lineOnlyEnabled(), (QList<bool>{false, false}));
    QSignalSpy section(m_model, SIGNAL(signal_2DLineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>)));
    doubleClick(lineIndex(0));
    QCOMPARE(section.count(), 1);
    QCOMPARE(lineOnlyEnabled(), (QList<bool>{true, true}));
    m_tree->expand(lineIndex(0));
    doubleClick(stationIndex(0, 1));
    // A station double-click disables them again.
    QCOMPARE(lineOnlyEnabled(), (QList<bool>{false, false}));
}

void TestProjectIndex::contextMenus()
{
    m_tree->expand(lineIndex(0));
    const MenuSeen station = contextMenu(stationIndex(0, 1));
    QVERIFY(station.opened);
    // Object names and texts are checked in menu order.
    QCOMPARE(station.names, (QStringList{"ActionClear", "ExportRawData", "ActionExportChart"}));
    QCOMPARE(station.texts, (QStringList{"重置该点数据", "导出采样数据", "导出衰减曲线图"}));
    QCOMPARE(station.enabled, (QList<bool>{true, true, true}));

    const MenuSeen line = contextMenu(lineIndex(1));
    QVERIFY(line.opened);
    QCOMPARE(line.names, (QStringList{"ActionModelCal", "ActionChangeName", "ActionLineSmooth",
                                      "ActionExportAllChart", "ActionModerler", "ActionExportReport"}));
    QCOMPARE(line.texts, (QStringList{"导入层状模型反演", "批量修改点号", "批量平滑数据", "批量导出曲线图", "导入模型",
                                      "导出数据处理报告"}));
    // The model and report entries start disabled; the other four are always available.
    QCOMPARE(line.enabled, (QList<bool>{true, true, true, true, false, false}));
}

void TestProjectIndex::noMenuOnSampleRowOrEmptySpace()
{
    // Below the last row there is no line to work on.
    const QPoint below(10, m_tree->viewport()->height() - 5);
    QVERIFY(!m_tree->indexAt(below).isValid());
    QVERIFY(!contextMenu(QModelIndex(), QString(), below).opened);

    // A third level (samples) gets no menu and leaves the line entries as
    // they are when double-clicked.
    QStandardItemModel samples;
    auto* line = new QStandardItem("1");
    auto* station = new QStandardItem("10");
    station->appendRow(new QStandardItem("sample"));
    line->appendRow(station);
    samples.appendRow(line);
    // The form drops the DataModel before the tree is given the standard model.
    m_form->setModel(nullptr);
    m_tree->setModel(&samples);
    m_tree->expandAll();
    const QModelIndex sample = samples.index(0, 0, samples.index(0, 0, samples.index(0, 0)));
    QVERIFY(!contextMenu(sample).opened);
    doubleClick(sample);
    // The sample double-click has not enabled the line entries.
    QVERIFY(contextMenu(samples.index(0, 0)).enabled.mid(4) == (QList<bool>{false, false}));
    doubleClick(samples.index(0, 0));
    // After the line double-click, a sample double-click leaves the entries enabled.
    doubleClick(sample);
    QVERIFY(contextMenu(samples.index(0, 0)).enabled.mid(4) == (QList<bool>{true, true}));
    // The tree lets go of the local model before it is destroyed at the end of the scope.
    m_tree->setModel(nullptr);
}

void TestProjectIndex::renumberAndSmoothAndReset()
{
    m_tree->expand(lineIndex(0));
    contextMenu(lineIndex(0), QStringLiteral("批量修改点号"));
    // Stations 0, 20, 40, 60 of line 100 doubled, in the tree and the file.
    QCOMPARE(stationIndex(0, 1).data().toDouble(), 40.0);
    QCOMPARE(stationIndex(0, 3).data().toDouble(), 120.0);
    QCOMPARE(stationIndex(1, 1).data().toDouble(), 20.0);
    QVERIFY(!blob("ID", 100, 120).isEmpty());

    // Read under the new station numbers, 40 and 80, before smoothing.
    const QByteArray first = blob("DATA_RECV_QV18", 100, 40);
    const QByteArray second = blob("DATA_RECV_QV18", 100, 80);
    QVERIFY(!first.isEmpty());
    contextMenu(lineIndex(0), QStringLiteral("批量平滑数据"));
    // Smoothing rewrote the processed data of every station on the line.
    QVERIFY(blob("DATA_RECV_QV18", 100, 40) != first);
    QVERIFY(blob("DATA_RECV_QV18", 100, 80) != second);

    contextMenu(stationIndex(0, 1), QStringLiteral("重置该点数据"));
    // A reset copies the raw column back over the processed one for that station only; station 80
    // keeps its smoothed data.
    QCOMPARE(blob("DATA_RECV_QV18", 100, 40), blob("DATA_RECV_QV18RAW", 100, 40));
    QVERIFY(blob("DATA_RECV_QV18", 100, 80) != second);
}

void TestProjectIndex::stationExports()
{
    m_tree->expand(lineIndex(1));
    contextMenu(stationIndex(1, 2), QStringLiteral("导出采样数据"));
    const QStringList written = QDir(m_dir->path()).entryList(QStringList() << "110Line 40Station*.txt", QDir::Files);
    // On failure the message lists every file the directory does hold.
    QVERIFY2(!written.isEmpty(), qPrintable(QDir(m_dir->path()).entryList().join(",")));

    // A cancelled save dialog writes nothing.
    contextMenu(stationIndex(1, 2), QStringLiteral("导出衰减曲线图"));
    // One picture question, kind 1, starting at "/"; its empty answer means nothing is saved.
    QCOMPARE(m_fileRequests, QStringList{"1|导出图片|/|图片(*.png *.jpg)"});
    const QString chart = m_dir->filePath("chart.png");
    QVERIFY(!QFile::exists(chart));
    // Answering with a path makes the next export write a readable image there.
    m_fileAnswer = [chart] { return chart; };
    contextMenu(stationIndex(1, 2), QStringLiteral("导出衰减曲线图"));
    QVERIFY(QFile::exists(chart));
    QImage image(chart);
    QVERIFY(!image.isNull());
}

void TestProjectIndex::lineChartsIntoFolder()
{
    contextMenu(lineIndex(1), QStringLiteral("批量导出曲线图"));
    // Kind 2 is the folder question, starting at the current directory, which is the test's own.
    QCOMPARE(m_fileRequests, QStringList{"2|保存文件夹|" + QDir::currentPath() + "|"});
    // The cancelled folder question wrote no chart.
    QVERIFY(QDir(m_dir->path()).entryList(QStringList() << "*.png").isEmpty());

    const QString folder = m_dir->filePath("charts");
    QVERIFY(QDir().mkpath(folder));
    m_fileAnswer = [folder] { return folder; };
    contextMenu(lineIndex(1), QStringLiteral("批量导出曲线图"));
    QStringList charts = QDir(folder).entryList(QStringList() << "*.png", QDir::Files, QDir::Name);
    // One chart per station, named line-station and sorted by name: 110-0, 110-20, 110-40, 110-60.
    QCOMPARE(charts, (QStringList{"110-0.png", "110-20.png", "110-40.png", "110-60.png"}));
}

void TestProjectIndex::modelEntries()
{
    // "导入模型" waits for a double-clicked line; then it sends a model file.
    QSignalSpy modeler(m_model, SIGNAL(signal_Modelerinput(LayerModeler,QList<DataType_ResultData>)));
    // The model entry is enabled only after this double-click on a line.
    doubleClick(lineIndex(0));
    // HW_MODEL_DATA_DIR is a string-literal macro joined to the file name at compile time.
    m_fileAnswer = [] { return QStringLiteral(HW_MODEL_DATA_DIR "/model_good.txt"); };
    contextMenu(lineIndex(0), QStringLiteral("导入模型"));
    // Kind 0 with an empty start folder and a text-file filter.
    QCOMPARE(m_fileRequests.last(), QStringLiteral("0|导入模型||模型数据 (*.txt)"));
    QCOMPARE(modeler.count(), 1);
    // The model's name comes from the file that was read.
    QCOMPARE(modeler.at(0).at(0).value<LayerModeler>().name, QStringLiteral("二层模型 A, test: 1"));

    // A double-clicked station disables it and the report again; a model
    // calculation file chosen through "导入层状模型反演" enables the report.
    m_tree->expand(lineIndex(0));
    doubleClick(stationIndex(0, 0));
    m_fileAnswer = [] { return QString(); };
    // With the question cancelled, nothing is calculated and both entries stay off.
    contextMenu(lineIndex(0), QStringLiteral("导入层状模型反演"));
    QCOMPARE(contextMenu(lineIndex(0)).enabled.mid(4), (QList<bool>{false, false}));

    QSignalSpy resistivity(m_model, SIGNAL(signal_StaticResistivity(float,float)));
    m_fileAnswer = [] { return QStringLiteral(HW_MODEL_DATA_DIR "/modelcalc_example.txt"); };
    contextMenu(lineIndex(0), QStringLiteral("导入层状模型反演"));
    // A readable calculation file inverts the line and emits the resistivity signal at least once.
    QVERIFY(resistivity.count() >= 1);
    // The report entry is enabled by the calculation; the model entry needs a line double-click.
    QCOMPARE(contextMenu(lineIndex(0)).enabled.mid(4), (QList<bool>{false, true}));
    // The line's section is shown in place of the station: the tree says so.
    QCOMPARE(m_tree->currentIndex(), lineIndex(0));
}

void TestProjectIndex::modelCalculationSettlesTheShownEditFirst_data()
{
    QTest::addColumn<bool>("fileChosen");
    // settled is what the installed guard returns when asked.
    QTest::addColumn<bool>("settled");   // what the guard answers
    QTest::newRow("settled") << true << true;
    QTest::newRow("kept, as the user cancelled") << true << false;
    // With no file chosen, the guard must not be asked at all.
    QTest::newRow("no file chosen") << false << true;
}

// "导入层状模型反演" replaces the station view with the line's section, as a
// double-click on the line does: the same guard is asked first, and once a
// model file was chosen; a guard that keeps the station stops it.
void TestProjectIndex::modelCalculationSettlesTheShownEditFirst()
{
    QFETCH(bool, fileChosen);
    QFETCH(bool, settled);
    m_tree->expand(lineIndex(0));
    // A station view must be showing for the guard to have something to settle.
    doubleClick(stationIndex(0, 1));
    int asked = 0;
    // The guard counts how often it is asked and returns the row's answer.
    m_form->setShowGuard([&] {
        ++asked;
        return settled;
    });
    QSignalSpy central(m_model, SIGNAL(signal_CentralWidgetChanged(bool)));
    m_fileAnswer = [fileChosen] {
        return fileChosen ? QStringLiteral(HW_MODEL_DATA_DIR "/modelcalc_example.txt") : QString();
    };
    contextMenu(lineIndex(0), QStringLiteral("导入层状模型反演"));
    // Asked once only after a file was chosen, e.g. "no file chosen" expects 0 asks.
    QCOMPARE(asked, fileChosen ? 1 : 0);
    const bool calculated = fileChosen && settled;
    // Row "kept, as the user cancelled": asked once, settled false, so no central-widget change.
    QCOMPARE(central.count(), calculated ? 1 : 0);
}

void TestProjectIndex::modelFileThatDoesNotReadChangesNothing_data()
{
    QTest::addColumn<QString>("entry");
    // A null text means no file is written, so the chosen path does not exist.
    QTest::addColumn<QString>("text");   // written as the model file; null: no file
    // told is the reason expected in the message after the file path.
    QTest::addColumn<QString>("told");

    const QString calc = QStringLiteral("导入层状模型反演");
    const QString layered = QStringLiteral("导入模型");
    QTest::newRow("model calculation, block ends early")
        << calc << "Model\nfloor 4\n100 -10\n200 -10\n"
        << "第1块（第2行起）缺少4个角点中的第3个，文件在第4行后结束";
    QTest::newRow("model calculation, missing file") << calc << QString() << "文件不存在";
    QTest::newRow("model calculation, prose")
        << calc << "The conductor lies below station 400,\nabout 50 m down.\n"
        << "文件中没有以floor或section开头的模型块";
    QTest::newRow("layered model, region ends early")
        << layered
        << "Short\nextent 0 200 -100 0\nregions count = 1\nregion 1\ncolour 255 0 0\npoints n = 4\np 0 1 2\np 1 3 4\n"
        << "文件在第8行后结束，缺少第1个区域4个点中的第3个";
    QTest::newRow("layered model, missing file") << layered << QString() << "文件不存在";
    QTest::newRow("layered model, prose")
        << layered << "A model\nthe conductor below 400\n"
        << "第2行（文件头的范围行）只有4个字段，应至少有5个";
}

// A model file that does not read whole is refused with what is wrong and
// where: the line is not inverted again, the section and what 导出 writes
// of it stay as they were, and no model tab is opened.
void TestProjectIndex::modelFileThatDoesNotReadChangesNothing()
{
    QFETCH(QString, entry);
    QFETCH(QString, text);
    QFETCH(QString, told);
    const QString model = m_dir->filePath("model.txt");
    // An empty but non-null text would still create an empty file.
    if (!text.isNull()) {
        QFile f(model);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    doubleClick(lineIndex(0));
    const QString before = m_dir->filePath("before.2d.dat");
    // The baseline export of the shown 2D results.
    m_model->export2DResults(before);
    QVERIFY(QFile::exists(before));

    QSignalSpy central(m_model, SIGNAL(signal_CentralWidgetChanged(bool)));
    QSignalSpy inverted(m_model, SIGNAL(signal_StaticResistivity(float,float)));
    QSignalSpy section(m_model, SIGNAL(signal_2DISOGraphChanged(QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,int,bool)));
    QSignalSpy modeler(m_model, SIGNAL(signal_Modelerinput(LayerModeler,QList<DataType_ResultData>)));
    m_messages.clear();
    // Every file question now answers with model.txt, written or not.
    m_fileAnswer = [model] { return model; };
    // On the other line: a re-inversion would put its section in place.
    contextMenu(lineIndex(1), entry);

    // Exactly one message, built from the native form of the path and the reason for the row.
    QCOMPARE(m_messages, QStringList{QStringLiteral("未导入模型文件 %1：%2。").arg(QDir::toNativeSeparators(model), told)});
    QCOMPARE(central.count(), 0);
    QCOMPARE(inverted.count(), 0);
    QCOMPARE(section.count(), 0);
    QCOMPARE(modeler.count(), 0);
    const QString after = m_dir->filePath("after.2d.dat");
    // A byte-for-byte equal export shows the shown section was left untouched.
    m_model->export2DResults(after);
    QFile a(before);
    QFile b(after);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());
    // The tree still points at the line shown before.
    QCOMPARE(m_tree->currentIndex(), lineIndex(0));
}

void TestProjectIndex::reportEntryAsksForDocument()
{
    doubleClick(lineIndex(0));
    // Drops the questions asked before, so only the report's question is compared.
    m_fileRequests.clear();
    // A suffix that names no document kind writes nothing and asks nothing more.
    const QString path = m_dir->filePath("report.txt");
    m_fileAnswer = [path] { return path; };
    contextMenu(lineIndex(0), QStringLiteral("导出数据处理报告"));
    // Only the kinds of report that are written are offered, in one question.
    QCOMPARE(m_fileRequests, QStringList{"1|导出文档||Word 文档(*.docx);;PDF 文档(*.pdf)"});
    // A .txt answer writes nothing.
    QVERIFY(!QFile::exists(path));
}

void TestProjectIndex::reportNameTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<QString>("written");
    // ".pdf": the PDF report is written under the name typed, with no second
    // question, and no document "report.pdf.docx" is made.
    QTest::newRow("pdf") << "report.pdf" << QStringList({"导出文档"}) << "report.pdf";
    // ".doc": the document written is of the 2007 format and named so.
    QTest::newRow("doc") << "report.doc" << QStringList({"导出文档"}) << "report.doc.docx";
}

void TestProjectIndex::reportNameTyped()
{
    QFETCH(QString, name);
    QFETCH(QStringList, dialogs);
    QFETCH(QString, written);
    // The document dialog itself, with a name typed.
    doubleClick(lineIndex(0));
    // With no answerer installed, the real file dialog is shown.
    UserPrompt::setFileAnswerer(nullptr);
    // Qt's own dialog, whatever the desktop offers.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    const QString typed = m_dir->filePath(name);
    QStringList shown;
    QTimer answer;
    // Polls every 20 ms for the active modal dialog, since the report code blocks in it.
    connect(&answer, &QTimer::timeout, this, [&]() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Records each new dialog title once, even when the same dialog is seen on several polls.
        if (shown.isEmpty() || shown.last() != dialog->windowTitle())
            shown << dialog->windowTitle();
        // Until it closes; the PDF writer's own dialog is cancelled.
        if (dialog->windowTitle() == QStringLiteral("导出文档")) {
            // Typed, as the user does (selectFile may lose a name the
            // dialog's folder listing has not caught up with).
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (!name) {
                // Recording this makes the comparison of titles fail with a clear reason.
                shown << "no name field";
                dialog->reject();
                return;
            }
            name->setText(typed);
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
    });
    answer.start(20);
    contextMenu(lineIndex(0), QStringLiteral("导出数据处理报告"));
    // Stopped and the attribute reset before any check can return early from the slot.
    answer.stop();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    QCOMPARE(shown, dialogs);
    const QString file = m_dir->filePath(written);
    // Only the file named is made.
    if (file != typed)
        QVERIFY(!QFile::exists(typed));
    if (file != typed + ".docx")
        QVERIFY(!QFile::exists(typed + ".docx"));
    QVERIFY(QFile::exists(file));
    if (written.endsWith(".pdf")) {
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A PDF file starts with the "%PDF-" signature, and the PDF is opened through openUrl.
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
        QCOMPARE(m_opened, QList<QUrl>({QUrl::fromLocalFile(file)}));
    } else {
        // A .docx is a zip archive whose main part is word/document.xml.
        QVERIFY(reporttest::docxEntries(file).contains("word/document.xml"));
        QCOMPARE(m_messages, QStringList({"导出完成"}));
    }
}

void TestProjectIndex::reportOfTheLineRightClicked()
{
    // Line 100 shown, the report command chosen on line 110: the report is
    // line 110's, which is shown for it.
    doubleClick(lineIndex(0));
    const QString path = m_dir->filePath("right.docx");
    m_fileAnswer = [path] { return path; };
    QCOMPARE(m_tree->currentIndex(), lineIndex(0));
    contextMenu(lineIndex(1), QStringLiteral("导出数据处理报告"));
    QCOMPARE(m_messages, QStringList({"导出完成"}));
    const QString title = QStringLiteral("测线 %1 数据处理报告").arg(lineIndex(1).data().toString());
    // On failure the start of the document's text is printed.
    QVERIFY2(reporttest::docxText(path).contains(title), qPrintable(reporttest::docxText(path).left(80)));
    // The tree selects the line now shown, not the one shown before.
    QCOMPARE(m_tree->currentIndex(), lineIndex(1));
    QCOMPARE(m_tree->selectionModel()->selectedRows(), QModelIndexList({lineIndex(1)}));
}

void TestProjectIndex::checkBoxWritesUse()
{
    m_tree->expand(lineIndex(0));
    QCOMPARE(stationUse(100, 20), 1);
    m_tree->setCurrentIndex(stationIndex(0, 1));
    // Space toggles the check box of the current row, and each toggle is written to USE.
    QTest::keyClick(m_tree, Qt::Key_Space);
    QCOMPARE(stationIndex(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(stationUse(100, 20), 0);
    QTest::keyClick(m_tree, Qt::Key_Space);
    QCOMPARE(stationUse(100, 20), 1);
}

void TestProjectIndex::editorStartsFromStoredNumber_data()
{
    QTest::addColumn<int>("stationRow");   // -1: the line row
    QTest::addColumn<QString>("typed");    // empty: left as opened
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("stored");
    QTest::newRow("line left as opened") << -1 << QString() << "12.125" << 12.125;
    // Left as opened, the station keeps 20.25 in the file even though its label reads 20.3.
    QTest::newRow("station left as opened") << 1 << QString() << "20.3" << 20.25;
    QTest::newRow("line renamed") << -1 << "12.5" << "12.5" << 12.5;
    // Typing the label itself stores 20.3.
    QTest::newRow("station renamed to its label") << 1 << "20.3" << "20.3" << 20.3;
}

void TestProjectIndex::editorStartsFromStoredNumber()
{
    QFETCH(int, stationRow);
    QFETCH(QString, typed);
    QFETCH(QString, label);
    QFETCH(double, stored);
    // Numbers finer than the labels show: line 12.125, station 20.25.
    m_model->closeProject();
    scalar("UPDATE Data_Line SET NAME = 12.125 WHERE NAME = 100");
    scalar("UPDATE Data_Point SET NAME = 20.25 WHERE NAME = 20 AND Data_LineID = "
           "(SELECT ID FROM Data_Line WHERE NAME = 12.125)");
    m_model->loadProject(m_lib);
    const QString table = stationRow < 0 ? "Data_Line" : "Data_Point";
    // The row's ID is read now, so the stored name can be found after the rename.
    const qint64 id = stationRow < 0 ? scalar("SELECT ID FROM Data_Line WHERE NAME = 12.125").toLongLong()
                                     : scalar("SELECT ID FROM Data_Point WHERE NAME = 20.25").toLongLong();

    m_tree->expand(lineIndex(0));
    const QModelIndex row = stationRow < 0 ? lineIndex(0) : stationIndex(0, stationRow);
    m_tree->setCurrentIndex(row);
    // edit() opens the delegate's editor and gives it focus.
    m_tree->edit(row);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // A plain text field with every digit, not a spin box that rounds.
    QVERIFY(!qobject_cast<QAbstractSpinBox*>(editor->parentWidget()));
    // The editor starts from the stored number with all its digits, not from the label.
    QCOMPARE(editor->text(), stationRow < 0 ? QStringLiteral("12.125") : QStringLiteral("20.25"));
    if (!typed.isEmpty()) {
        editor->selectAll();
        QTest::keyClicks(editor, typed);
    }
    QPointer<QLineEdit> open(editor);
    // QPointer becomes null when the delegate deletes the editor after committing.
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes from the event loop.
    QTRY_VERIFY(!open);

    // The stored number compares exactly, e.g. 20.25 for "station left as opened".
    QCOMPARE(scalar(QString("SELECT NAME FROM %1 WHERE ID = %2").arg(table).arg(id)).toDouble(), stored);
    QCOMPARE(row.data().toString(), label);
}

void TestProjectIndex::refusedRenameShowsStoredName_data()
{
    QTest::addColumn<int>("stationRow");   // -1: the line row
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("locked");
    QTest::newRow("line to text") << -1 << "abc" << false;
    QTest::newRow("station to text") << 1 << "abc" << false;
    // With the file locked, even a valid number cannot be written.
    QTest::newRow("line, file locked") << -1 << "7" << true;
    QTest::newRow("station, file locked") << 1 << "7" << true;
}

void TestProjectIndex::refusedRenameShowsStoredName()
{
    QFETCH(int, stationRow);
    QFETCH(QString, typed);
    QFETCH(bool, locked);
    m_tree->expand(lineIndex(0));
    const QModelIndex row = stationRow < 0 ? lineIndex(0) : stationIndex(0, stationRow);
    const QString label = row.data().toString();
    m_tree->setCurrentIndex(row);
    // A 20 ms busy timeout makes the locked write fail quickly.
    m_lib->setBusyTimeout(20);
    {
        // A second raw connection; holding a read lock blocks the rename write while lock is in
        // scope.
        storetest::RawDb lock(m_file);
        if (locked)
            QVERIFY(lock.holdReadLock());
        // A click on the selected row opens its editor.
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, m_tree->visualRect(row).center());
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QPointer<QLineEdit> open(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!open);
        // A refused rename shows the stored label again.
        QCOMPARE(row.data().toString(), label);
    }
    // A locked file is reported once; text that is no number is refused with no message.
    QCOMPARE(m_messages.size(), locked ? 1 : 0);
    m_messages.clear();
    // Restores the library's own timeout before the next write.
    m_lib->setBusyTimeout(LibHORM::kBusyTimeoutMs);

    // Unchecking the row writes it again, with the stored number.
    QTest::keyClick(m_tree, Qt::Key_Space);
    QCOMPARE(row.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(m_messages.isEmpty());
    // Line rows keep USE in Data_Line, station rows in Data_Point.
    QCOMPARE(stationRow < 0 ? scalar("SELECT USE FROM Data_Line WHERE NAME = 100").toInt() : stationUse(100, 20), 0);
    // No line or point named 7 was written by either attempt.
    QCOMPARE(scalar("SELECT COUNT(*) FROM Data_Line WHERE NAME = 7").toInt(), 0);
    QCOMPARE(scalar("SELECT COUNT(*) FROM Data_Point WHERE NAME = 7").toInt(), 0);
    QCOMPARE(row.data().toString(), label);
}

void TestProjectIndex::loadingCollapsesTree()
{
    m_tree->expandAll();
    QVERIFY(m_tree->isExpanded(lineIndex(1)));
    // A second library on the same file; the model moves to it before the old one is deleted.
    LibHORM* again = new LibHORM;
    QVERIFY(again->open(m_file));
    m_model->loadProject(again);
    delete m_lib;
    m_lib = again;
    // A new load leaves every line collapsed.
    QVERIFY(!m_tree->isExpanded(lineIndex(0)));
    QVERIFY(!m_tree->isExpanded(lineIndex(1)));
}

void TestProjectIndex::render()
{
    m_tree->expand(lineIndex(0));
    // A selected station shows up in the saved picture of the form.
    m_tree->setCurrentIndex(stationIndex(0, 2));
    QVERIFY(m_form->grab().save("/tmp/hw_projectindex.png"));
    // An empty pick opens each menu, saves its picture and closes it without choosing an entry.
    contextMenu(lineIndex(1), QString(), QPoint(), "/tmp/hw_projectindex_linemenu.png");
    contextMenu(stationIndex(0, 1), QString(), QPoint(), "/tmp/hw_projectindex_stationmenu.png");
}

// QTEST_MAIN creates the application object and runs every private slot as a test.
QTEST_MAIN(TestProjectIndex)
#include "tst_project_index.moc"
