// A field day through the main window, timed step by step, old and new.
//
// Generates a 10 x 100 station project and a project of one 5,000-station
// line (tools/projectgen, with relative noise put on the raw records), and
// GPS logs for the first; then, in the real main window, does what a
// geophysicist does with them: open, a line view by each method, a station
// view, the 3D inversion with its volume, the all-lines export, the line
// report (document and PDF) and the GPS import.
//
// Each step prints its time, the longest time the GUI thread went without
// handling an event (a 2 ms timer notes how late it fires), and the longest
// part of that without a sign of work (wait cursor or progress dialog).
// Every step runs twice on fresh copies of the projects, in one run:
//   old: as the program did it before: long work on the GUI thread
//        (ProgressTask::setRunsInline), the GPS records grouped by the
//        quadratic scan, the 3D inversion run on one line too
//        (DataModel::setSkipsVolumeCheck), the volume tetrahedralised by
//        vtkDelaunay3D (its build timed here; the picture itself is not
//        drawn);
//   new: as the program does it now.
// Dialogs are answered at once; message boxes are clicked away.
//
// Then, on their own:
//   - the volume beside the 3D inversion it shows, for 10 x 100 and (with
//     --big) 50 x 200 stations: the inversion once, then its view, old and
//     new alternately, each run in a process of its own (so that its memory
//     is its own): the volume stage's parts and the longest hold of the
//     GUI thread in it, the first picture when the view is shown, the frames
//     of a drag across it as the mouse gives them, the frame at rest, and
//     the memory. Old: every picture ray-cast, nothing prepared ahead of the
//     first picture nor for a quicker one (KX_VolScheme2::setFullDetailOnly);
//     the old tetrahedra of 10 x 100 are timed in the field day;
//   - the GPS import of 200,000 and 1,000,000 records: reading, grouping
//     (new, and the quadratic scan where it ends within minutes) and
//     writing the stations' coordinates.
//
// Usage: bench_fieldday [--quick] [--no-long] [--big] [--new-only] [--only S] [--noise R]
//                       [--volume-runs N]
//   --quick    only the 10 x 100 flow (no 5,000-station line, no volume or
//              GPS sections)
//   --no-long  leaves out the 5,000-station line
//   --big      adds the 50 x 200 survey to the volume section
//   --new-only leaves out the old road (its columns then repeat the new)
//   --only S   one section: flow, gps or volume
//   --noise R  relative noise on the raw records (default 0.03)
//   --volume-runs N  runs of each road's view (default 3; medians shown)
// Run it on a display (Xvfb) for the volume's pictures.

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkDelaunay3D.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "iolib/Drumvelt.h"
#include "model/DataModel.h"
#include "model/Data_Calc.h"
#include "model/Data_Mathematical_Calc.h"
#include "model/ProgressTask.h"
#include "model/UserPrompt.h"
#include "model/WaitCursor.h"
#include "shell/Dialog_EllipseSmooth.h"
#include "shell/MainWindow.h"
#include "store/LibHORM.h"
#include "tools/projectgen/ProjectGenerator.h"
#include "views/KX_VolScheme2.h"
#include "views/VolumeMesh.h"

namespace {

// How long the GUI thread went without handling events: a timer of a few
// milliseconds that remembers the longest gap between its ticks. Beside it
// a thread notes how long the GUI thread went without ticking while no
// wait cursor was up (the progress dialogs come with one): the longest
// hold without a sign of work.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    ~StallMeter() override { stopWatching(); }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_lastTick = 0;
        m_unsignalled = 0;
        m_timer.start();
        m_watching = true;
        m_watcher = std::thread([this] { watch(); });
    }
    // Milliseconds of the longest gap since start.
    double stop()
    {
        tick();
        m_timer.stop();
        stopWatching();
        return m_longest / 1e6;
    }
    double unsignalledMs() const { return m_unsignalled / 1e6; }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        m_lastTick = now;
    }
    void watch()
    {
        qint64 since = -1;
        while (m_watching) {
            const qint64 now = m_clock.nsecsElapsed();
            const bool held = now - m_lastTick.load() > 10000000;
            if (held && !WaitCursor::anyShown()) {
                if (since < 0)
                    since = std::max(m_lastTick.load(), now - 1000000);
                m_unsignalled = std::max(m_unsignalled.load(), now - since);
            } else {
                since = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void stopWatching()
    {
        m_watching = false;
        if (m_watcher.joinable())
            m_watcher.join();
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    std::atomic<qint64> m_lastTick{0};
    std::atomic<qint64> m_unsignalled{0};
    std::atomic<bool> m_watching{false};
    std::thread m_watcher;
};

struct Step {
    QString name;
    double ms = 0.0;
    double stallMs = 0.0;
    double unsignalledMs = 0.0;
    QString note;
};

double msSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

QAction* action(MainWindow& w, const QString& text)
{
    for (QAction* a : w.findChildren<QAction*>()) {
        if (a->text() == text)
            return a;
    }
    std::fprintf(stderr, "no action %s\n", qPrintable(text));
    std::exit(2);
}

bool writeProject(const QString& path, int lines, int stations, double noise)
{
    ProjectGenerator::Options o;
    o.lines = lines;
    o.stationsPerLine = stations;
    o.samplesPerStation = 3;
    o.sampleLength = 2000;
    // Relative noise on every raw record, as a crew's records carry it;
    // gating then averages it down at late gates.
    o.relativeNoise = std::max(0.0, noise);
    o.noiseSeed = 7;
    ProjectGenerator gen(o);
    QString error;
    if (!gen.write(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

// A log kept once a second along every line of a generated project: the
// records spread evenly over each line's stations, a centimetre apart at
// most, so that several fall on one station number.
bool writeGpsLog(const QString& path, int records, int lines, int stations)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&f);
    out << "line point x y z\n";
    const ProjectGenerator::Options o;
    const int perLine = records / lines;
    const double span = (stations - 1) * o.stationSpacing;
    for (int l = 0; l < lines; ++l) {
        const double line = o.firstLine + l * o.lineStep;
        for (int k = 0; k < perLine; ++k) {
            const double station = o.firstStation + std::round(span * k / (perLine - 1) * 100.0) / 100.0;
            out << line << ' ' << station << ' ' << QString::number(o.originX + station, 'f', 3) << ' '
                << QString::number(o.originY + l * o.lineSpacing, 'f', 3) << ' '
                << QString::number(o.elevation + 5.0 * std::sin(station / 300.0), 'f', 3) << '\n';
        }
    }
    return true;
}

// The grouping as it was: every record against every key and every station
// kept so far.
QList<GPSCoordinate> quadraticGrouping(const QList<GPSCoordinate>& coordinates)
{
    Data_Calc calc(nullptr);
    QVector<float> lines;
    for (const GPSCoordinate& c : coordinates) {
        if (!calc.containsKey(lines, c.lineNo))
            lines.append(c.lineNo);
    }
    QList<GPSCoordinate> out;
    for (float line : lines) {
        QVector<float> stations;
        for (const GPSCoordinate& c : coordinates) {
            const float diff = line - c.lineNo;
            if (!(std::fabs(diff) < 0.001))
                continue;
            if (calc.containsKey(stations, c.pointNo))
                continue;
            stations.append(c.pointNo);
            out.append(c);
        }
    }
    return out;
}

// What the import did besides writing, as it was: for every station of
// every line its x, y and z each interpolated through the line's records,
// the interpolation prepared afresh for each (the project's lines and
// stations as the generator numbers them).
void oldInterpolation(const QList<GPSCoordinate>& records, int lines, int stations)
{
    const ProjectGenerator::Options o;
    double sink = 0.0;
    for (int l = 0; l < lines; ++l) {
        const float line = float(o.firstLine + l * o.lineStep);
        QList<GPSCoordinate> own;
        for (const GPSCoordinate& c : records) {
            const float diff = line - c.lineNo;
            if (std::fabs(diff) < 0.001f)
                own.append(c);
        }
        std::stable_sort(own.begin(), own.end(),
                         [](const GPSCoordinate& a, const GPSCoordinate& b) { return a.pointNo < b.pointNo; });
        QVector<double> at, xs, ys, zs;
        for (const GPSCoordinate& c : own) {
            at.append(c.pointNo);
            xs.append(c.x);
            ys.append(c.y);
            zs.append(c.z);
        }
        for (int s = 0; s < stations; ++s) {
            const double name = o.firstStation + s * o.stationSpacing;
            for (const QVector<double>* v : {&xs, &ys, &zs})
                sink += Data_Mathematical_Calc::linearInterpolate(at.constData(), v->constData(), at.size(), name);
        }
    }
    if (!std::isfinite(sink))
        std::printf("(interpolation gave no number)\n");
}

// The volume as it was tetrahedralised: vtkDelaunay3D with its defaults.
vtkIdType delaunay3D(vtkPoints* points)
{
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(points);
    auto delaunay = vtkSmartPointer<vtkDelaunay3D>::New();
    delaunay->SetInputData(cloud);
    delaunay->Update();
    return delaunay->GetOutput()->GetNumberOfCells();
}

// The points of a 3D result as the volume view takes them.
vtkSmartPointer<vtkPoints> volumePoints(const QList<DataType_ThreeResultData>& results)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const DataType_ThreeResultData& r : results) {
        const int n = std::min(r.z.size(), r.value.size());
        for (int j = 0; j < n; ++j) {
            if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z[j]) && std::isfinite(r.value[j]))
                points->InsertNextPoint(r.x, r.y, r.z[j]);
        }
    }
    return points;
}

void answerDialogs(QString* nextFile)
{
    UserPrompt::setFileAnswerer([nextFile](UserPrompt::FileDialogKind, const QString&, const QString&,
                                           const QString&) { return *nextFile; });
    UserPrompt::setMessageAnswerer([](const QString&) {});
    UserPrompt::setTitledMessageAnswerer([](const QString&, const QString&) {});
    UserPrompt::setDialogAnswerer([](QDialog* dialog) {
        if (qobject_cast<Dialog_EllipseSmooth*>(dialog))
            return int(QDialog::Rejected);
        // The section's gridding panel: the user presses its start button.
        if (dialog->metaObject()->indexOfSlot("on_pushButton_Start_clicked()") >= 0) {
            QTimer::singleShot(0, dialog, SLOT(on_pushButton_Start_clicked()));
            return dialog->exec();
        }
        return int(QDialog::Accepted);
    });
}

class FieldDay
{
public:
    explicit FieldDay(MainWindow& w)
        : m_window(w)
    {
        m_model = w.findChild<DataModel*>();
        answerDialogs(&m_nextFile);
        // Message boxes shown without the prompts are clicked away.
        QObject::connect(&m_clicker, &QTimer::timeout, [] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box && box->isVisible() && !box->buttons().isEmpty())
                    box->buttons().first()->click();
            }
        });
        m_clicker.start(20);
    }

    Step run(const QString& name, const std::function<void()>& f)
    {
        QApplication::processEvents();
        Step s;
        s.name = name;
        QElapsedTimer t;
        m_meter.start();
        t.start();
        f();
        s.ms = msSince(t);
        s.stallMs = m_meter.stop();
        s.unsignalledMs = m_meter.unsignalledMs();
        return s;
    }

    DataModel* model() const { return m_model; }
    void open(const QString& path)
    {
        m_nextFile = path;
        action(m_window, QStringLiteral("打开"))->trigger();
    }
    void close() { action(m_window, QStringLiteral("关闭"))->trigger(); }
    void method(int m)
    {
        action(m_window, m == 1 ? QStringLiteral("瞬态弛豫反演方法") : QStringLiteral("二维瞬态弛豫反演"))->trigger();
    }
    void lineView(int row) { m_model->showTreeNode(row, -1, -1); }
    void stationView(int line, int station) { m_model->showTreeNode(line, station, -1); }
    void threeD()
    {
        QAction* a = action(m_window, QStringLiteral("三维反演"));
        a->setEnabled(true);
        a->trigger();
        // The view draws its first picture when its tab is painted.
        QApplication::processEvents();
    }
    // The old road: the inversion on the GUI thread, then vtkDelaunay3D.
    void threeDOld()
    {
        QList<double> lineNumbers;
        const QList<DataType_ThreeResultData> results = m_model->calcTransRelax3D(lineNumbers);
        if (lineNumbers.isEmpty())
            return;
        const vtkSmartPointer<vtkPoints> points = volumePoints(results);
        // On points in one plane it does not end (not within hours).
        if (!VolumeMesh::spansVolume(points)) {
            m_note = QStringLiteral("+ vtkDelaunay3D on one plane, not run: does not end");
            return;
        }
        QElapsedTimer t;
        t.start();
        delaunay3D(points);
        m_note = QStringLiteral("of which vtkDelaunay3D %1 ms").arg(msSince(t), 0, 'f', 0);
    }
    QString takeNote()
    {
        const QString note = m_note;
        m_note.clear();
        return note;
    }
    void exportAll(const QString& folder)
    {
        m_nextFile = folder;
        action(m_window, QStringLiteral("所有线反演结果导出"))->trigger();
    }
    void report(const QString& path) { m_model->exportReport(path, -1); }
    void importGps(const QString& path)
    {
        m_nextFile = path;
        QAction* a = action(m_window, QStringLiteral("导入"));
        a->setEnabled(true);
        a->trigger();
    }
    // The old road: read, group by the scan, interpolate each station
    // afresh and write, all on the GUI thread.
    void importGpsOld(const QString& path)
    {
        Drumvelt reader;
        const QList<GPSCoordinate> grouped = quadraticGrouping(reader.ReadGPSCoordinateFile(path));
        oldInterpolation(grouped, 10, 100);
        m_model->on_signal_GPSFileImported(grouped);
    }

private:
    MainWindow& m_window;
    DataModel* m_model = nullptr;
    QString m_nextFile;
    StallMeter m_meter;
    QTimer m_clicker;
    QString m_note;
};

struct Paths {
    QString dir;
    QString survey;
    QString longLine;
    QString gps;
};

// One pass of the field day on fresh copies of the projects.
std::vector<Step> fieldDay(MainWindow& w, const Paths& p, bool old, bool withLong, int gpsRecords)
{
    ProgressTask::setRunsInline(old);
    DataModel::setSkipsVolumeCheck(old);
    const QString tag = old ? QStringLiteral("old") : QStringLiteral("new");
    const QString survey = p.dir + QStringLiteral("/survey-%1.QELVA").arg(tag);
    const QString longLine = p.dir + QStringLiteral("/longline-%1.QELVA").arg(tag);
    QFile::copy(p.survey, survey);
    if (withLong)
        QFile::copy(p.longLine, longLine);
    const QString out = p.dir + QStringLiteral("/export-") + tag;
    QDir(p.dir).mkpath(out);

    FieldDay day(w);
    std::vector<Step> steps;
    auto step = [&](const QString& name, const std::function<void()>& f) {
        steps.push_back(day.run(name, f));
        steps.back().note = day.takeNote();
        std::fprintf(stderr, "  %s %-40s %9.0f ms   stall %8.0f ms   bare %8.0f ms\n", qPrintable(tag),
                     qPrintable(name), steps.back().ms, steps.back().stallMs, steps.back().unsignalledMs);
    };
    step(QStringLiteral("10x100: open"), [&] { day.open(survey); });
    day.method(1);
    step(QStringLiteral("10x100: line view, method 1"), [&] { day.lineView(0); });
    day.method(2);
    step(QStringLiteral("10x100: line view, method 2"), [&] { day.lineView(1); });
    day.method(1);
    step(QStringLiteral("10x100: station view"), [&] { day.stationView(2, 50); });
    step(QStringLiteral("10x100: 3D inversion and volume"), [&] { old ? day.threeDOld() : day.threeD(); });
    day.method(1);
    step(QStringLiteral("10x100: all-lines export"), [&] { day.exportAll(out); });
    day.lineView(0);
    step(QStringLiteral("10x100: report (document)"), [&] { day.report(out + QStringLiteral("/r.docx")); });
    step(QStringLiteral("10x100: report (PDF)"), [&] { day.report(out + QStringLiteral("/r.pdf")); });
    step(QStringLiteral("10x100: GPS import, %1 records").arg(gpsRecords),
         [&] { old ? day.importGpsOld(p.gps) : day.importGps(p.gps); });
    day.close();

    if (withLong) {
        step(QStringLiteral("5000: open"), [&] { day.open(longLine); });
        day.method(1);
        step(QStringLiteral("5000: line view, method 1"), [&] { day.lineView(0); });
        day.method(2);
        step(QStringLiteral("5000: line view, method 2"), [&] { day.lineView(0); });
        step(QStringLiteral("5000: 3D inversion (one line)"), [&] { old ? day.threeDOld() : day.threeD(); });
        day.close();
    }
    ProgressTask::setRunsInline(false);
    DataModel::setSkipsVolumeCheck(false);
    return steps;
}

void printFlow(const std::vector<Step>& old, const std::vector<Step>& now)
{
    std::printf("\nField day, ms: each step's time, the longest time the GUI thread went without handling\n"
                "events (stall), and the longest of that without a wait cursor or progress dialog (bare)\n");
    std::printf("%-40s %9s %9s %9s | %9s %9s %9s\n", "step", "old", "stall", "bare", "new", "stall", "bare");
    for (size_t i = 0; i < now.size(); ++i) {
        const Step& o = old.at(i);
        const Step& n = now.at(i);
        std::printf("%-40s %9.0f %9.0f %9.0f | %9.0f %9.0f %9.0f\n", qPrintable(n.name), o.ms, o.stallMs,
                    o.unsignalledMs, n.ms, n.stallMs, n.unsignalledMs);
    }
    for (const Step& o : old) {
        if (!o.note.isEmpty())
            std::printf("old %s: %s\n", qPrintable(o.name), qPrintable(o.note));
    }
}

// Resident and peak memory of this process (kB), from /proc.
long memoryKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

bool saveResults(const QString& path, const QList<DataType_ThreeResultData>& results, const QList<double>& lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&f);
    out << qint32(results.size());
    for (const DataType_ThreeResultData& r : results)
        out << r.x << r.y << r.z << r.value;
    out << lines;
    return out.status() == QDataStream::Ok;
}

bool loadResults(const QString& path, QList<DataType_ThreeResultData>& results, QList<double>& lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&f);
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        DataType_ThreeResultData r;
        in >> r.x >> r.y >> r.z >> r.value;
        results.append(r);
    }
    in >> lines;
    return in.status() == QDataStream::Ok;
}

// One road's volume, in a process of its own so that its memory is its own:
// the view built as the 3D command builds it (before it is shown), its first
// picture when it is shown, a drag across it as the mouse gives it, and the
// picture at rest. Prints "figure <name> <value>" lines.
int volumeChild(const QString& road, const QString& resultsPath)
{
    KX_VolScheme2::setFullDetailOnly(road == QLatin1String("old"));
    UserPrompt::setMessageAnswerer([](const QString&) {});
    QList<DataType_ThreeResultData> results;
    QList<double> lines;
    if (!loadResults(resultsPath, results, lines))
        return 1;
    auto figure = [](const char* name, double value) { std::printf("figure %s %.3f\n", name, value); };
    figure("rss_before_kb", memoryKb("VmRSS:"));

    auto* view = new KX_VolScheme2(nullptr);
    QElapsedTimer t;
    QVector<double> stageEnds;
    int stageTotal = -1;
    QObject::connect(view, &KX_VolScheme2::signal_ProgressChanged, [&](int, int total) {
        if (total != stageTotal) {
            if (stageTotal >= 0)
                stageEnds.append(msSince(t));
            stageTotal = total;
        }
    });
    StallMeter meter;
    meter.start();
    t.start();
    view->setVolumeData(results, lines);
    const double built = msSince(t);
    figure("stage_hold_ms", meter.stop());
    figure("stage_bare_ms", meter.unsignalledMs());
    // The stages: the tetrahedra, the faces listed for the ray caster (with
    // its integration table), the grid of the quicker picture.
    stageEnds.append(built);
    figure("tetrahedra_ms", stageEnds.value(0));
    figure("faces_ms", stageEnds.size() > 1 ? stageEnds.value(1) - stageEnds.value(0) : 0.0);
    figure("grid_ms", stageEnds.size() > 2 ? stageEnds.value(2) - stageEnds.value(1) : 0.0);
    figure("built_ms", built);
    figure("cells", view->grid() ? double(view->grid()->GetNumberOfCells()) : 0.0);
    figure("points", view->pointCount());

    QWidget* widget = view->widget();
    widget->resize(1200, 800);
    t.restart();
    widget->show();
    while (view->fullPictureMs() < 0.0 && t.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    figure("first_picture_ms", msSince(t));
    figure("rss_shown_kb", memoryKb("VmRSS:"));

    // A drag to the right, as the mouse gives it: each move turns the view
    // and draws it.
    const QPoint centre = widget->rect().center();
    auto send = [widget](QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    std::vector<double> moves;
    for (int i = 1; i <= 24; ++i) {
        QElapsedTimer move;
        move.start();
        send(QEvent::MouseMove, centre + QPoint(12 * i, 4 * i), Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
        moves.push_back(msSince(move));
    }
    send(QEvent::MouseButtonRelease, centre + QPoint(12 * 24, 4 * 24), Qt::LeftButton, Qt::NoButton);
    std::sort(moves.begin(), moves.end());
    figure("turning_ms", moves[moves.size() / 2]);
    figure("turning_worst_ms", moves.back());
    figure("turning_picture", view->showsTurningPicture() ? 1.0 : 0.0);

    // At rest: the picture drawn once the view has rested, then twice more.
    t.restart();
    while (view->showsTurningPicture() && t.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<double> rests{view->fullPictureMs()};
    for (int i = 0; i < 2; ++i) {
        view->renderWindow()->Render();
        rests.push_back(view->fullPictureMs());
    }
    std::sort(rests.begin(), rests.end());
    figure("rest_ms", rests[1]);
    figure("rss_end_kb", memoryKb("VmRSS:"));
    figure("hwm_kb", memoryKb("VmHWM:"));
    std::fflush(stdout);
    // The process ends here: nothing is freed on the way out.
    std::_Exit(0);
}

// The volume beside the inversion it shows: the inversion once, then the
// view of its result old and new, alternately, each in a fresh process.
void volumeSection(const QString& dir, int lines, int stations, double noise, bool withReference, int runs)
{
    const QString path = dir + QStringLiteral("/volume-%1x%2.QELVA").arg(lines).arg(stations);
    QElapsedTimer t;
    t.start();
    if (!writeProject(path, lines, stations, noise))
        return;
    const double generated = msSince(t);

    auto* database = new LibHORM(nullptr);
    database->open(path);
    DataModel model;
    model.setFileSuffix(QStringLiteral("QELVA"));
    t.restart();
    model.loadProject(database);
    const double opened = msSince(t);

    QList<double> lineNumbers;
    t.restart();
    const QList<DataType_ThreeResultData> results = model.calcTransRelax3D(lineNumbers);
    const double inversion = msSince(t);
    model.closeProject();
    delete database;
    const QString resultsPath = dir + QStringLiteral("/volume-%1x%2.results").arg(lines).arg(stations);
    if (!saveResults(resultsPath, results, lineNumbers))
        return;

    double reference = -1.0;
    if (withReference) {
        const vtkSmartPointer<vtkPoints> points = volumePoints(results);
        QElapsedTimer r;
        r.start();
        delaunay3D(points);
        reference = msSince(r);
    }

    QMap<QString, QMap<QString, std::vector<double> > > figures;
    for (int run = 0; run < runs; ++run) {
        for (const QString& road : {QStringLiteral("old"), QStringLiteral("new")}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--volume-child"), road, resultsPath});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) {
                std::printf("  (the %s view did not finish)\n", qPrintable(road));
                continue;
            }
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 3 && parts[0] == "figure")
                    figures[road][QString::fromLatin1(parts[1])].push_back(parts[2].toDouble());
            }
        }
    }
    auto median = [&figures](const QString& road, const char* name) {
        std::vector<double> v = figures[road][QString::fromLatin1(name)];
        if (v.empty())
            return -1.0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    };

    std::printf("\nVolume, %d x %d stations (project made in %.0f ms, opened in %.0f ms)\n", lines, stations,
                generated, opened);
    std::printf("  points %.0f, tetrahedra %.0f\n", median(QStringLiteral("new"), "points"),
                median(QStringLiteral("new"), "cells"));
    std::printf("  3D inversion %.0f ms\n", inversion);
    if (reference >= 0.0)
        std::printf("  tetrahedra by vtkDelaunay3D (before CGAL) %.0f ms, %.1f x the inversion\n", reference,
                    reference / inversion);
    std::printf("  The view, old (every picture ray-cast, nothing prepared ahead) and new, medians of %d runs\n"
                "  each, alternated, each in a process of its own, window 1200 x 800:\n",
                runs);
    std::printf("  %-44s %12s %12s\n", "", "old", "new");
    auto row = [&](const char* label, const char* name, const char* unit, double scale = 1.0) {
        std::printf("  %-44s %9.0f %-2s %9.0f %-2s\n", label, median(QStringLiteral("old"), name) * scale, unit,
                    median(QStringLiteral("new"), name) * scale, unit);
    };
    row("volume stage: tetrahedra", "tetrahedra_ms", "ms");
    row("volume stage: faces for the ray caster", "faces_ms", "ms");
    row("volume stage: grid of the quicker picture", "grid_ms", "ms");
    row("volume stage in all", "built_ms", "ms");
    row("  longest GUI-thread hold in it", "stage_hold_ms", "ms");
    row("first picture (when the tab is shown)", "first_picture_ms", "ms");
    row("frame while turning (median of a drag)", "turning_ms", "ms");
    row("  slowest frame of the drag", "turning_worst_ms", "ms");
    row("frame at rest", "rest_ms", "ms");
    row("memory before the view (RSS)", "rss_before_kb", "MB", 1.0 / 1024.0);
    row("memory after the drag (RSS)", "rss_end_kb", "MB", 1.0 / 1024.0);
    row("peak memory (VmHWM)", "hwm_kb", "MB", 1.0 / 1024.0);
    const double oldTurn = median(QStringLiteral("old"), "turning_ms");
    const double newTurn = median(QStringLiteral("new"), "turning_ms");
    if (oldTurn > 0.0 && newTurn > 0.0)
        std::printf("  frames per second while turning: old %.2f, new %.1f\n", 1000.0 / oldTurn, 1000.0 / newTurn);
}

// The GPS import on its own, through the controller.
void gpsSection(const QString& dir, const QString& project, int records, bool withOld)
{
    const QString gps = dir + QStringLiteral("/gps-%1.dat").arg(records);
    writeGpsLog(gps, records, 10, 100);
    const QString copy = dir + QStringLiteral("/gps-%1.QELVA").arg(records);
    QFile::copy(project, copy);
    auto* database = new LibHORM(nullptr);
    database->open(copy);
    DataModel model;
    model.setFileSuffix(QStringLiteral("QELVA"));
    model.loadProject(database);

    Drumvelt reader;
    QElapsedTimer t;
    t.start();
    const QList<GPSCoordinate> read = reader.ReadGPSCoordinateFile(gps);
    const double reading = msSince(t);
    Data_Calc calc(nullptr);
    t.restart();
    const QList<GPSCoordinate> grouped = calc.groupByKey(read);
    const double grouping = msSince(t);
    double old = -1.0;
    if (withOld) {
        t.restart();
        const QList<GPSCoordinate> scanned = quadraticGrouping(read);
        old = msSince(t);
        if (scanned.size() != grouped.size())
            std::printf("  the two groupings differ!\n");
    }
    t.restart();
    oldInterpolation(grouped, 10, 100);
    const double oldInterpolating = msSince(t);
    t.restart();
    model.on_signal_GPSFileImported(grouped);
    const double importing = msSince(t);

    std::printf("\nGPS import, %d records (%d kept after grouping)\n", records, int(grouped.size()));
    std::printf("  reading                %10.0f ms\n", reading);
    std::printf("  grouping               %10.0f ms\n", grouping);
    if (old >= 0.0)
        std::printf("  grouping, old scan     %10.0f ms   %.0f x\n", old, old / std::max(grouping, 0.001));
    else
        std::printf("  grouping, old scan     (not run: quadratic, minutes to hours)\n");
    std::printf("  stations written       %10.0f ms   (old: + %.0f ms interpolating each station afresh)\n",
                importing, oldInterpolating);
    std::printf("  in all                 %10.0f ms\n", reading + grouping + importing);
    if (old >= 0.0)
        std::printf("  in all, old            %10.0f ms\n", reading + old + oldInterpolating + importing);
    model.closeProject();
    delete database;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int childAt = args.indexOf(QStringLiteral("--volume-child"));
    if (childAt >= 0 && childAt + 2 < args.size())
        return volumeChild(args.at(childAt + 1), args.at(childAt + 2));
    const bool quick = args.contains(QStringLiteral("--quick"));
    const bool withLong = !quick && !args.contains(QStringLiteral("--no-long"));
    const bool big = args.contains(QStringLiteral("--big"));
    const bool newOnly = args.contains(QStringLiteral("--new-only"));
    const int onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt >= 0 && onlyAt + 1 < args.size() ? args.at(onlyAt + 1) : QString();
    auto section = [&only](const char* name) { return only.isEmpty() || only == QLatin1String(name); };
    double noise = 0.03;
    const int noiseAt = args.indexOf(QStringLiteral("--noise"));
    if (noiseAt >= 0 && noiseAt + 1 < args.size())
        noise = args.at(noiseAt + 1).toDouble();
    const int gpsRecords = 1000000;
    int volumeRuns = 3;
    const int runsAt = args.indexOf(QStringLiteral("--volume-runs"));
    if (runsAt >= 0 && runsAt + 1 < args.size())
        volumeRuns = std::max(1, args.at(runsAt + 1).toInt());

    QTemporaryDir tmp;
    Paths p;
    p.dir = tmp.path();
    QDir::setCurrent(p.dir);
    p.survey = p.dir + QStringLiteral("/survey.QELVA");
    p.longLine = p.dir + QStringLiteral("/longline.QELVA");
    p.gps = p.dir + QStringLiteral("/gps.dat");

    QElapsedTimer gen;
    gen.start();
    if (!writeProject(p.survey, 10, 100, noise) || (withLong && !writeProject(p.longLine, 1, 5000, noise))
        || !writeGpsLog(p.gps, gpsRecords, 10, 100))
        return 1;
    std::printf("projects (noise %g) and GPS log written in %.1f s\n", noise, gen.elapsed() / 1000.0);

    std::vector<Step> oldSteps;
    std::vector<Step> newSteps;
    if (!newOnly && section("flow")) {
        MainWindow w(nullptr);
        w.resize(1400, 900);
        w.show();
        oldSteps = fieldDay(w, p, true, withLong, gpsRecords);
    }
    if (section("flow")) {
        MainWindow w(nullptr);
        w.resize(1400, 900);
        w.show();
        newSteps = fieldDay(w, p, false, withLong, gpsRecords);
        if (newOnly)
            oldSteps = newSteps;
        printFlow(oldSteps, newSteps);
    }
    std::fflush(stdout);
    if (quick)
        return 0;

    QString unused;
    answerDialogs(&unused);
    if (section("gps")) {
        gpsSection(p.dir, p.survey, 200000, true);
        gpsSection(p.dir, p.survey, 1000000, false);
    }
    if (section("volume")) {
        // The old tetrahedra of 10 x 100 are timed in the field day.
        volumeSection(p.dir, 10, 100, noise, !section("flow") && !newOnly, volumeRuns);
        if (big)
            volumeSection(p.dir, 50, 200, noise, false, volumeRuns);
    }
    return 0;
}
