#include "model/DataModel.h"

#include <QScopeGuard>

#include <cmath>

#include "model/Data_Calc_3D.h"
#include "model/Data_Mathematical_Calc.h"
#include "model/ProgressTask.h"
#include "model/UserPrompt.h"
#include "store/Data_Line.h"
#include "store/Data_Point.h"

namespace {

// Elevations above this are the no-elevation marker (100000).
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

} // namespace

QList<DataType_ThreeResultData> DataModel::calcTransRelax3D(QList<double>& lineNumbers)
{
    lineNumbers.clear();
    if (stepRunning())
        return {};
    ++stepDepth;
    const auto leave = qScopeGuard([this]() { --stepDepth; });
    const int lineCount = lines ? lines->size() : 0;
    if (lineCount < 2)
        UserPrompt::information(QStringLiteral("未形成面积性测量"));

    const double depth = invParam.inversionDepth;
    if (!std::isfinite(depth) || depth < 0.0)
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

        // Without any real elevation the library puts every column at 0, so
        // the levels start there rather than at the marker.
        Data_Calc_3D calc3D(nullptr);
        double top = 0.0;
        double bottom = 0.0;
        if (anyRealElevation(allCoordinates)) {
            top = calc3D.maxZ(allCoordinates);
            bottom = calc3D.minZ(allCoordinates);
        }
        bottom -= depth;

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
