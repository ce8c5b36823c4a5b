#include "model/DataModel.h"

#include <QScopeGuard>

#include <cmath>
#include <limits>

#include "model/Data_Calc_3D.h"
#include "model/Data_Mathematical_Calc.h"
#include "model/PointSpread.h"
#include "model/ProgressTask.h"
#include "model/UserPrompt.h"
#include "store/Data_Line.h"
#include "store/Data_Point.h"

namespace {

bool& skipsVolumeCheck()
{
    static bool skips = false;
    return skips;
}

// The line data's elevation of a station without one, and the bound above
// which an elevation is taken for that marker.
constexpr float kNoElevation = 100000.0f;
constexpr float kNoElevationAbove = 50000.0f;

bool anyRealElevation(const QVector<QVector<GPSCoordinate> >& coordinates)
{
    for (const QVector<GPSCoordinate>& line : coordinates) {
        for (const GPSCoordinate& c : line) {
            if (std::isfinite(c.z) && c.z <= kNoElevationAbove)
                return true;
        }
    }
    return false;
}

// The elevations the results are resampled between: the stations' highest
// and lowest less the depth. Without any real elevation the library puts
// every column at 0, so the levels start there rather than at the marker.
void levelRange(const QVector<QVector<GPSCoordinate> >& coordinates, double depth, double& top, double& bottom)
{
    top = 0.0;
    bottom = 0.0;
    if (anyRealElevation(coordinates)) {
        const Data_Calc_3D calc3D(nullptr);
        top = calc3D.maxZ(coordinates);
        bottom = calc3D.minZ(coordinates);
    }
    bottom -= depth;
}

// Whether the columns the inversion would stand at these stations, on the
// levels it would be resampled to, span a volume the view can show.
bool columnsSpanVolume(const QVector<QVector<GPSCoordinate> >& coordinates, double depth)
{
    double top = 0.0;
    double bottom = 0.0;
    levelRange(coordinates, depth, top, bottom);
    DataType_ThreeResultData column;
    column.z = {top};
    column.value = {0.0};
    QVector<double> levels = Data_Calc_3D(nullptr).depthLevelMeans(column, top, bottom, 5.0).z;
    // Evenly spaced levels spread alike whether all or a few hundred of them
    // are counted.
    const int kept = 256;
    if (levels.size() > kept) {
        QVector<double> some;
        for (int k = 0; k < kept; ++k)
            some.append(levels.at(int(qint64(k) * (levels.size() - 1) / (kept - 1))));
        levels = some;
    }
    PointSpread spread;
    for (const QVector<GPSCoordinate>& line : coordinates) {
        for (const GPSCoordinate& c : line) {
            for (double z : levels)
                spread.add(c.x, c.y, z);
        }
    }
    return spread.spansVolume();
}

// The stations of the lines in use as the line data will place them, told
// before anything is read: those in use with a finite number, at their
// surveyed coordinates in single precision, else at their line and station
// numbers (where the library puts a station without coordinates).
QVector<QVector<GPSCoordinate> > plannedStations(const QList<Data_Line*>& lines)
{
    const double largest = double(std::numeric_limits<float>::max());
    auto single = [largest](double v) { return std::fabs(v) <= largest; };
    QVector<QVector<GPSCoordinate> > planned;
    for (Data_Line* line : lines) {
        line->loadReferences();
        HORM_Collection<Data_Point>* points = line->REF_Data_Point();
        const int count = points ? points->size() : 0;
        QVector<GPSCoordinate> places;
        for (int i = 0; i < count; ++i) {
            const Data_Point* point = points->at(i).value();
            if (!point || point->USE() == 0 || point->TYPE() == 1 || !std::isfinite(point->NAME()))
                continue;
            GPSCoordinate c;
            if (point->HasZCoord() > 0) {
                if (!single(point->XCoord()) || !single(point->YCoord()) || !single(point->ZCoord()))
                    continue;
                c.x = float(point->XCoord());
                c.y = float(point->YCoord());
                c.z = float(point->ZCoord());
            } else {
                if (!single(line->NAME()) || !single(point->NAME()))
                    continue;
                c.x = float(line->NAME());
                c.y = float(point->NAME());
                c.z = kNoElevation;
            }
            places.append(c);
        }
        if (!places.isEmpty())
            planned.append(places);
    }
    return planned;
}

} // namespace

void DataModel::setSkipsVolumeCheck(bool skips)
{
    skipsVolumeCheck() = skips;
}

QList<DataType_ThreeResultData> DataModel::calcTransRelax3D(QList<double>& lineNumbers)
{
    lineNumbers.clear();
    if (stepRunning())
        return {};
    ++stepDepth;
    const auto leave = qScopeGuard([this]() { --stepDepth; });
    const int lineCount = lines ? lines->size() : 0;
    const double depth = invParam.inversionDepth;
    const bool depthUsable = std::isfinite(depth) && depth >= 0.0;

    // A volume that cannot be shown is told at once, and nothing is read or
    // inverted for it.
    if (depthUsable && !skipsVolumeCheck()) {
        QList<Data_Line*> inUse;
        for (int row = 0; row < lineCount; ++row) {
            Data_Line* line = lineAt(row);
            if (line && line->USE() != 0)
                inUse.append(line);
        }
        const QVector<QVector<GPSCoordinate> > planned = plannedStations(inUse);
        if (!planned.isEmpty() && !columnsSpanVolume(planned, depth)) {
            UserPrompt::information(Data_Calc_3D::flatSurveyMessage());
            return {};
        }
    }
    if (lineCount < 2)
        UserPrompt::information(QStringLiteral("未形成面积性测量"));
    if (!depthUsable)
        return {};

    std::unique_ptr<ProgressTask> progress = startProgress(QStringLiteral("正在读取测线数据..."), lineCount);
    // Stopped by the user: no volume, and the user told so.
    auto stop = [&]() {
        progress.reset();
        lineNumbers.clear();
        UserPrompt::information(QStringLiteral("已停止三维反演，未生成三维展示。"));
        return QList<DataType_ThreeResultData>();
    };
    QVector<QVector<QVector<double> > > allCurves;
    QVector<QVector<double> > allTimes;
    QVector<QVector<GPSCoordinate> > allCoordinates;
    QVector<QVector<QVector<double> > > allValues;
    QVector<QVector<QVector<double> > > allErrors;
    int stationCount = 0;
    for (int row = 0; row < lineCount; ++row) {
        progress->setDone(row);
        progress->keepResponsive();
        if (progress->cancelled())
            return stop();
        Data_Line* line = lineAt(row);
        if (!line || line->USE() == 0)
            continue;
        line->loadReferences();
        HORM_Collection<Data_Point>* points = line->REF_Data_Point();
        const int count = points ? points->size() : 0;

        QVector<QVector<double> > curves;
        QVector<double> times;
        QVector<double> stations;
        QVector<GPSCoordinate> coordinates;
        QVector<double> currents;
        MeasuredCurves measured;
        if (!readLineCurves(line, 0, count - 1, 1, curves, times, stations, coordinates, currents, &measured))
            return {};
        prepareLineInversion(currents, times, curves, stations, coordinates, &measured);
        if (stations.isEmpty())
            continue;

        allCurves.append(curves);
        allValues.append(measured.values);
        allErrors.append(measured.errors);
        allTimes.append(times);
        allCoordinates.append(coordinates);
        lineNumbers.append(line->NAME());
        stationCount += stations.size();
        emit signal_CentralWidgetChanged(false);
    }
    if (allCurves.isEmpty())
        return {};
    // Stations left out in the reading can leave one line of them.
    if (!skipsVolumeCheck() && !columnsSpanVolume(allCoordinates, depth)) {
        progress.reset();
        lineNumbers.clear();
        UserPrompt::information(Data_Calc_3D::flatSurveyMessage());
        return {};
    }

    // The stations are counted as their inversions end, in every pass.
    if (progress->cancelled())
        return stop();
    const int inversions = stationCount * (1 + InversionMethod::kLateralSweeps);
    progress->restart(QStringLiteral("正在三维反演 %1 条测线的 %2 个测点...").arg(allCurves.size()).arg(stationCount),
                      inversions);
    const InvParam param = invParam;
    QList<DataType_ThreeResultData> result;
    const Data_Mathematical_Calc::StationCounting counting(mathCalc, &progress->counter(), progress->cancelFlag());
    progress->run([&]() {
        const QList<DataType_ThreeResultData> columns = mathCalc->threeDimensionalInversion(
            allValues, allTimes, allCoordinates, param.referenceResistivity, param, 100.0, allErrors);
        if (progress->cancelled() || columns.isEmpty())
            return;
        // Stations the library set aside count as done too.
        progress->counter() = inversions;

        Data_Calc_3D calc3D(nullptr);
        double top = 0.0;
        double bottom = 0.0;
        levelRange(allCoordinates, depth, top, bottom);

        // A column left without levels has nothing to show.
        QList<DataType_ThreeResultData> levelled;
        levelled.reserve(columns.size());
        for (const DataType_ThreeResultData& column : columns) {
            const DataType_ThreeResultData resampled = calc3D.depthLevelMeans(column, top, bottom, 5.0);
            if (!resampled.z.isEmpty())
                levelled.append(resampled);
        }
        if (!levelled.isEmpty())
            result = calc3D.cosineWeights(levelled, param.inversionCoefficient);
    });
    if (progress->cancelled())
        return stop();
    return result;
}
