/*
 * Imports GPS coordinate records into the open project's survey stations. acceptGpsFile rejects
 * the whole file when any record failed to parse, and describes the first bad record to the user.
 * importGpsCoordinates matches the usable records to each line by line number. It interpolates
 * each station's X, Y and elevation along the records' station numbers and commits the stations
 * inside one database transaction. A failed write or a user stop rolls the transaction back and
 * puts the saved in-memory coordinates back on the stations.
 */
#include "model/DataModel.h"

#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/ProgressTask.h"
#include "model/SafeInterpolator.h"
#include "model/UserPrompt.h"
#include "store/Data_Line.h"
#include "store/Data_Point.h"

namespace {

// Line numbers and end stations are compared as the import groups them: in
// single precision, within a thousandth.
constexpr float kTolerance = 0.001f;

// A record is usable only when all five numbers are finite; importGpsCoordinates drops the others
// before matching any lines.
bool finiteRecord(const GPSCoordinate& c)
{
    return std::isfinite(c.lineNo) && std::isfinite(c.pointNo) && std::isfinite(c.x) && std::isfinite(c.y)
           && std::isfinite(c.z);
}

// A station's coordinates as they were before the import touched it.
struct StoredCoordinates {
    // Held through a QPointer, so a station deleted before the restore reads as null and is
    // skipped.
    QPointer<Data_Point> station;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    int has = -1;
};

// Where a record stands: its line of the file and, when its first field
// reads as a line number, the line and station as written.
QString placeOf(const GPSUnreadableRecord& u)
{
    QString place = QStringLiteral("第%1行").arg(u.lineNumber);
    bool lineRead = false;
    // The line and station are added only when the record has at least two fields, the first
    // parses as a number, and the unreadable field is not the line number itself (field 0).
    if (u.fields.size() >= 2)
        u.fields.at(0).toDouble(&lineRead);
    if (lineRead && u.field != 0)
        place += QStringLiteral("（测线%1，点号%2）").arg(u.fields.at(0), u.fields.at(1));
    return place;
}

QString whyUnreadable(const GPSUnreadableRecord& u)
{
    static const char* const names[] = {"测线号", "点号", "X坐标", "Y坐标", "高程"};
    // The offending field is named and quoted only for an index from 0 to 4 that the record
    // actually has; otherwise the reason is given without it.
    const QString field = u.field >= 0 && u.field < 5 && u.field < u.fields.size()
                              ? QString::fromUtf8(names[u.field]) + QStringLiteral("“") + u.fields.at(u.field)
                                    + QStringLiteral("”")
                              : QString();
    switch (u.reason) {
    case GPSUnreadableRecord::DecimalComma:
        return QStringLiteral("用逗号作小数点");
    case GPSUnreadableRecord::NotANumber:
        return QStringLiteral("的%1不是数字").arg(field);
    case GPSUnreadableRecord::NotFinite:
        return QStringLiteral("的%1不是有限数值").arg(field);
    case GPSUnreadableRecord::TooFewFields:
        break;
    }
    // TooFewFields, and any reason not listed in the switch, end here; a record with three fields
    // reports 3.
    return QStringLiteral("只有%1个字段，应有测线号、点号、X、Y、高程五个").arg(u.fields.size());
}

} // namespace

bool DataModel::acceptGpsFile(const QString& path, int readable, const QList<GPSUnreadableRecord>& unreadable)
{
    // One unreadable record rejects the whole file; only the first is described, alongside the
    // count of all of them.
    if (unreadable.isEmpty())
        return true;
    const QString file = QDir::toNativeSeparators(path);
    const GPSUnreadableRecord& first = unreadable.first();
    // A readable count of zero means no line parsed at all, so the message calls the file
    // unreadable instead of counting bad lines.
    QString text = readable == 0
                       ? QStringLiteral("GPS坐标文件 %1 无法读取：没有一行是测线号、点号、X、Y、高程五个数字，未导入任何坐标。")
                             .arg(file)
                       : QStringLiteral("GPS坐标文件 %1 中有%2行无法读取，未导入任何坐标。")
                             .arg(file, QString::number(unreadable.size()));
    // A long line is cut: the place and the field already say what is wrong.
    const QString shown = first.text.size() > 120 ? first.text.left(120) + QStringLiteral("…") : first.text;
    text += QStringLiteral("\n%1%2：\n%3\n").arg(placeOf(first), whyUnreadable(first), shown);
    text += first.reason == GPSUnreadableRecord::DecimalComma
                ? QStringLiteral("该文件用逗号作小数点，请改用小数点“.”后重新导入。")
                : QStringLiteral("请改正后重新导入。");
    UserPrompt::information(text);
    return false;
}

void DataModel::importGpsCoordinates(const QList<GPSCoordinate>& records)
{
    // While a step is already running, the import returns without a prompt.
    if (stepRunning())
        return;
    if (!isProjectOpen()) {
        UserPrompt::information(QStringLiteral("没有打开的工程，未导入GPS坐标！"));
        return;
    }
    QList<GPSCoordinate> usable;
    for (const GPSCoordinate& c : records) {
        if (finiteRecord(c))
            usable.append(c);
    }
    if (usable.isEmpty()) {
        UserPrompt::information(QStringLiteral("GPS坐标文件为空或无法读取，未导入！"));
        return;
    }

    const QString file = QDir::toNativeSeparators(database->path());
    // A damaged project or one with table triggers is open read-only, so nothing is written.
    if (database->isDamaged()) {
        UserPrompt::information(QStringLiteral("工程文件%1已损坏，以只读方式打开，未导入GPS坐标！").arg(file));
        return;
    }
    if (database->hasTriggers()) {
        UserPrompt::information(QStringLiteral("工程文件%1的数据表带有触发器，以只读方式打开，未导入GPS坐标！").arg(file));
        return;
    }

    // The checks are told after the transaction, not while it holds the file.
    QStringList notices;
    QStringList storedLines;
    QStringList refusedLines;
    int stationsStored = 0;
    bool written = true;
    QVector<StoredCoordinates> touched;
    // Raised for the whole import and lowered by the scope guard on every return below.
    ++stepDepth;
    const auto leave = qScopeGuard([this]() { --stepDepth; });
    // A long log's lines take a moment each; told line by line.
    std::unique_ptr<ProgressTask> progress =
        startProgress(QStringLiteral("正在写入测点坐标..."), lines->size());
    const int lineCount = lines->size();
    // If no transaction could be started, each station commit stands on its own; the rollback, the
    // restore and the "file unchanged" stop message all depend on began.
    const bool began = database->transaction();
    // Stopped by the user: nothing of the import is kept.
    bool stopped = false;
    for (int i = 0; i < lineCount; ++i) {
        // Progress counts lines, not stations, and cancellation is checked only between lines.
        progress->setDone(i);
        progress->keepResponsive();
        if (progress->cancelled()) {
            stopped = true;
            break;
        }
        Data_Line* line = lineAt(i);
        if (!line)
            continue;
        const double lineNo = line->NAME();
        HORM_Collection<Data_Point>* stations = line->REF_Data_Point();
        if (!stations || stations->size() == 0)
            continue;
        // The bounds start beyond any real station number; a line whose stations are all null
        // keeps them, passes both range checks and writes nothing.
        double smin = 1e11;
        double smax = -1e11;
        // A station that a damaged page kept from loading is null.
        for (int s = 0; s < stations->size(); ++s) {
            const Data_Point* station = stations->at(s).value();
            if (!station)
                continue;
            smin = std::min(smin, station->NAME());
            smax = std::max(smax, station->NAME());
        }

        QList<GPSCoordinate> own;
        for (const GPSCoordinate& c : usable) {
            const float diff = float(lineNo) - c.lineNo;
            if (std::fabs(diff) < kTolerance)
                own.append(c);
        }
        // The sort is stable, so records that lessByStation ranks equal keep their order from the
        // file.
        std::stable_sort(own.begin(), own.end(),
                         [](const GPSCoordinate& a, const GPSCoordinate& b) { return DataModel::lessByStation(a, b); });
        QVector<double> at, xs, ys, zs;
        float gmin = 1e11f;
        float gmax = -1e11f;
        for (const GPSCoordinate& c : own) {
            at.append(c.pointNo);
            xs.append(c.x);
            ys.append(c.y);
            zs.append(c.z);
            gmin = std::min(gmin, c.pointNo);
            gmax = std::max(gmax, c.pointNo);
        }

        const QString label = QString::number(lineNo, 'g', 6);
        // Stations are only interpolated inside the records' range. With stations 100 to 200 and
        // records for 95 to 190, smin passes, but smax minus gmax is 10, so the line is refused. A
        // line with no records keeps gmin at 1e11 and is refused here.
        if (float(smin) - gmin < -kTolerance) {
            notices << label + QStringLiteral("号线最小点号无坐标，未导入！");
            refusedLines << label + QStringLiteral("号线");
            continue;
        }
        if (float(smax) - gmax > kTolerance) {
            notices << label + QStringLiteral("号线最大点号无坐标，未导入!");
            refusedLines << label + QStringLiteral("号线");
            continue;
        }

        // Prepared once for all stations of the line: a log holds many
        // records per station.
        const SafeInterpolator alongX(at, xs, SafeInterpolator::Linear);
        const SafeInterpolator alongY(at, ys, SafeInterpolator::Linear);
        const SafeInterpolator alongZ(at, zs, SafeInterpolator::Linear);
        int stationsWritten = 0;
        // The loop stops at the first failed commit. Old values are saved before a station is
        // changed, so even the failing station is restored.
        for (int s = 0; s < stations->size() && written; ++s) {
            Data_Point* station = stations->at(s).value();
            if (!station)
                continue;
            touched.append({station, station->XCoord(), station->YCoord(), station->ZCoord(), station->HasZCoord()});
            const double name = station->NAME();
            station->setXCoord(float(alongX.value(name)));
            station->setYCoord(float(alongY.value(name)));
            station->setZCoord(float(alongZ.value(name)));
            // Marked as having elevation because an interpolated Z was just set.
            station->setHasZCoord(1);
            written = station->commit();
            stationsWritten += written ? 1 : 0;
        }
        // A failed station commit ends the whole import, not just this line, so that the
        // transaction is rolled back.
        if (!written)
            break;
        if (stationsWritten > 0)
            storedLines << label + QStringLiteral("号线");
        stationsStored += stationsWritten;
    }
    if (!written || stopped) {
        if (began)
            database->rollback();
    } else if (began) {
        // A failed transaction commit also clears written, which sends the import into the restore
        // and the failure message below.
        written = database->commit();
    }
    if (!stopped)
        progress->setDone(lineCount);
    // The progress task is closed before the restore and before any prompt is shown.
    progress.reset();
    // Nothing reached the file: the stations show what the file holds.
    if ((!written || stopped) && began) {
        for (const StoredCoordinates& c : touched) {
            if (!c.station)
                continue;
            c.station->setXCoord(c.x);
            c.station->setYCoord(c.y);
            c.station->setZCoord(c.z);
            c.station->setHasZCoord(c.has);
        }
    }

    if (stopped) {
        // Without a transaction, commits made before the stop stay in the file, so the message
        // names the lines already written.
        UserPrompt::information(began || storedLines.isEmpty()
                                    ? QStringLiteral("已停止导入GPS坐标，工程文件%1未作任何改动！").arg(file)
                                      : QStringLiteral("已停止导入GPS坐标，已为%1写入坐标，其余测线未导入！")
                                            .arg(storedLines.join(QStringLiteral("、"))));
        return;
    }
    // Range notices come first, then one message for the outcome.
    for (const QString& notice : notices)
        UserPrompt::information(notice);
    // A write failure outranks everything else; refused lines turn an otherwise successful import
    // into a partial report.
    if (!written)
        UserPrompt::information(QStringLiteral("GPS坐标未能写入工程文件%1，未导入！").arg(file));
    else if (storedLines.isEmpty())
        UserPrompt::information(QStringLiteral("未导入任何GPS坐标！"));
    else if (refusedLines.isEmpty())
        UserPrompt::information(QStringLiteral("导入GPS坐标成功!已为%1共%2个测点写入坐标。")
                                    .arg(storedLines.join(QStringLiteral("、")))
                                    .arg(stationsStored));
    else
        // Not a plain success when some lines kept their old coordinates.
        UserPrompt::information(QStringLiteral("已导入%1的GPS坐标；%2未导入！")
                                    .arg(storedLines.join(QStringLiteral("、")),
                                         refusedLines.join(QStringLiteral("、"))));
}
