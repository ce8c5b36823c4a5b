/*
 * Drives the views shown when a tree node is picked: showTreeNode sends a station row to
 * showStationView and anything else to showLineView, and stepDepth refuses a new view while
 * another step is under way. Both views read stations through readLineCurves, which also replaces
 * invParam.topography, then hand copies to prepareLineInversion, which scales every curve to the
 * line current and drops stations the inversion cannot take. The station view shows one curve with
 * its neighbours and inverts the stations around it. The line view runs a point or profile
 * inversion under a progress task, offers ellipse smoothing, and keeps the results, coordinates
 * and curves for the exports and the report. Raw curves go to the graphs, and the prepared ones go
 * only to the inversion.
 */
#include "model/DataModel.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gridding/InterpEllipseSmooth.h"
#include "model/Data_Calc.h"
#include "model/Data_Mathematical_Calc.h"
#include "model/ExportFiles.h"
#include "model/ProgressTask.h"
#include "model/UserPrompt.h"
#include "model/WaitCursor.h"
#include "shell/Dialog_EllipseSmooth.h"
#include "store/Data_Line.h"
#include "store/Data_Point.h"
#include "store/GateStatisticsCache.h"

namespace {

// The smoothing dialog's spin boxes hold radii of 1 to 10000.
constexpr int kMinSmoothRadius = 1;
constexpr int kMaxSmoothRadius = 10000;

// The line-level calls take every curve as measured at this current.
constexpr double kLineInversionCurrent = Data_Mathematical_Calc::kLineCurrent;

// Scales the constraint by instrument kind: 1 halves it, 2 takes 0.8 of it, 3 doubles it, and any
// other kind keeps it. For example, a coefficient of 10 becomes 20 for kind 3. In this file the
// result only goes with the station view's curve; the inversions are given invParam unchanged.
double scaledConstraint(const InvParam& param)
{
    switch (param.instrumentKind) {
    case 1:
        return param.constraintCoefficient * 0.5;
    case 2:
        return param.constraintCoefficient * 0.8;
    case 3:
        return param.constraintCoefficient * 2.0;
    default:
        return param.constraintCoefficient;
    }
}

// An empty grid, or one whose columns all lack values, counts as no result, so the section is
// cleared and no smoothing is offered.
bool hasValues(const QList<DataType_ResultData>& grid)
{
    for (const DataType_ResultData& column : grid) {
        if (!column.value.isEmpty())
            return true;
    }
    return false;
}

} // namespace

// Keeps only stations with a finite elevation of at most 50000, which leaves out the large
// elevation the line data gives a station without one. Each point's position is the station
// number, not a distance. For example, pointNo 7 at z 12.5 gives (7, 12.5), and a station at z
// 100000 is skipped. The input order is kept, and the result is empty when no station has an
// elevation.
QVector<TopoData> DataModel::buildTopography(QVector<GPSCoordinate> coordinates)
{
    QVector<TopoData> topography;
    topography.reserve(coordinates.size());
    for (const GPSCoordinate& c : coordinates) {
        if (!std::isfinite(c.z) || c.z > 50000.0f)
            continue;
        TopoData t;
        t.position = static_cast<double>(c.pointNo);
        t.elevation = static_cast<double>(c.z);
        topography.append(t);
    }
    return topography;
}

// Keys are fractions from 0 to 1 of the value range, kept in ascending order by the map. The
// lowest stop sits just above 0, at 1e-18.
QMap<float, QColor> DataModel::defaultColourRamp()
{
    QMap<float, QColor> ramp;
    ramp.insert(1e-18f, QColor(Qt::white));
    ramp.insert(0.025f, QColor(0, 0, 255));
    ramp.insert(0.05f, QColor(30, 144, 255));
    ramp.insert(0.075f, QColor(70, 130, 180));
    ramp.insert(0.1f, QColor(100, 149, 237));
    ramp.insert(0.125f, QColor(65, 105, 255));
    ramp.insert(0.15f, QColor(0, 255, 255));
    ramp.insert(0.175f, QColor(32, 178, 170));
    ramp.insert(0.2f, QColor(144, 238, 144));
    ramp.insert(0.225f, QColor(0, 255, 0));
    ramp.insert(0.25f, QColor(50, 205, 50));
    ramp.insert(0.275f, QColor(60, 179, 113));
    ramp.insert(0.3f, QColor(0, 128, 0));
    ramp.insert(0.325f, QColor(0, 100, 0));
    ramp.insert(0.35f, QColor(255, 255, 0));
    ramp.insert(0.375f, QColor(255, 215, 0));
    ramp.insert(0.4f, QColor(218, 165, 32));
    ramp.insert(0.425f, QColor(255, 165, 0));
    ramp.insert(0.45f, QColor(255, 140, 0));
    ramp.insert(0.475f, QColor(255, 160, 122));
    ramp.insert(0.5f, QColor(250, 128, 114));
    ramp.insert(0.55f, QColor(240, 128, 128));
    ramp.insert(0.6f, QColor(205, 92, 92));
    ramp.insert(0.7f, QColor(255, 0, 0));
    ramp.insert(0.85f, QColor(162, 42, 42));
    ramp.insert(1.0f, QColor(128, 0, 0));
    return ramp;
}

// Proposes the larger of half the station-number span and half the depth, truncated and then
// clamped to the dialog's 1 to 10000. For example, stations 100 to 700 with depth 200 give
// max(300, 100) = 300. No stations and a depth of 0 give 0, which is raised to 1.
int DataModel::proposedSmoothRadius(const QVector<double>& stations, double depth)
{
    double span = 0.0;
    if (!stations.isEmpty()) {
        const auto range = std::minmax_element(stations.cbegin(), stations.cend());
        span = (*range.second - *range.first) * 0.5;
    }
    double r = std::max(span, depth * 0.5);
    // A span of +infinity maps to the largest radius; -infinity or NaN maps to the smallest.
    if (!std::isfinite(r))
        r = std::isinf(r) && r > 0 ? kMaxSmoothRadius : kMinSmoothRadius;
    r = std::trunc(r);
    // The dialog clamps to its range, so a proposal outside it would look
    // like a change the user made.
    return static_cast<int>(std::clamp(r, double(kMinSmoothRadius), double(kMaxSmoothRadius)));
}

// Strict ordering by position; equal positions compare as equivalent.
bool DataModel::lessByPosition(const TopoData& a, const TopoData& b)
{
    return a.position < b.position;
}

// Orders result columns by their x only.
bool DataModel::lessByPosition(const DataType_ResultData& a, const DataType_ResultData& b)
{
    return a.x < b.x;
}

// Orders coordinates by station number alone; x, y and z play no part.
bool DataModel::lessByStation(const GPSCoordinate& a, const GPSCoordinate& b)
{
    return a.pointNo < b.pointNo;
}

// The shown station is forgotten first, so no later edit can be saved against a curve that is no
// longer in view.
void DataModel::stopView()
{
    forgetShownStation();
    emit signal_FiseSaveButtonEnalbe(false);
    // The 1D view may still show an earlier station: it takes no edits until
    // a station is shown again, which sends the edit switches once more.
    emit signal_EditStateChanged(false, false);
}

// The view is told to clear before the user is told the reason.
void DataModel::clearSection(const QString& reason)
{
    emit signal_SectionCleared();
    UserPrompt::information(reason);
}

// Drops all six results held for the shown line. lineCoordinates and currentLineNumber are left
// alone; the line view's stop clears them itself.
void DataModel::forgetLineResults()
{
    stationResults.clear();
    profileResults.clear();
    sectionResults.clear();
    layerResults.clear();
    resultTopography.clear();
    resultDoiLine.clear();
}

void DataModel::showTreeNode(int line, int station, int sample)
{
    // The step under way works on what is shown now.
    if (stepRunning())
        return;
    // The guard lowers the count again on every return below, including the early ones.
    ++stepDepth;
    const auto leave = qScopeGuard([this]() { --stepDepth; });
    // The rows are stored before anything is checked, so they stay set even when the view ends at
    // once.
    currentLineRow = line;
    currentStationRow = station;
    currentSampleRow = sample;
    // Whatever was shown is replaced; it is remembered again only when a
    // station view gets its curve on screen.
    forgetShownStation();

    Data_Line* lineObject = lineAt(line);
    if (!lineObject) {
        stopView();
        return;
    }
    emit signal_FittingMethodActionReset();

    // References are loaded and the calculator set before the station list is taken and any
    // station is read.
    lineObject->loadReferences();
    lineObject->setDataCalc(calc);
    HORM_Collection<Data_Point>* stations = lineObject->REF_Data_Point();
    const int stationCount = stations ? stations->size() : 0;
    // A row outside the stations, such as -1 for a line node or 5 on a three-station line, shows
    // the whole line.
    if (station >= 0 && station < stationCount)
        showStationView(lineObject, station);
    else
        showLineView(lineObject);
}

void DataModel::showStationView(Data_Line* line, int stationRow)
{
    HORM_Collection<Data_Point>* stations = line->REF_Data_Point();
    const int stationCount = stations->size();
    Data_Point* station = stationAt(line, stationRow);
    // Stations of TYPE 1 are never shown; the view stops as it does for a missing station.
    if (!station || station->TYPE() == 1) {
        stopView();
        return;
    }

    const QString title = QStringLiteral("%1线 %2点").arg(line->NAME()).arg(station->NAME());
    // The station is inverted at its measured current: one read in part
    // would give another model.
    double offTime = 0.0;
    double sendCurrent = 0.0;
    // The database's busy-failure count from before the read goes to tellSamplesUnread together
    // with the title.
    const int refusedBefore = database ? database->busyFailures() : 0;
    if (!station->sampleMeans(offTime, sendCurrent)) {
        tellSamplesUnread(refusedBefore, title, QStringLiteral("未显示该测点"));
        stopView();
        return;
    }
    const double tmin = invParam.timeWindowStart;
    const double tmax = invParam.timeWindowEnd;

    // The first and the last station have no neighbour on one side: an
    // earlier station's curve must not stand in for it.
    previousResponse.clear();
    nextResponse.clear();
    // Fills the stationResponse, stationTimes and stationRaw members for the window tmin to tmax;
    // an empty response ends the view.
    if (!station->unpackWindow(scheme, stationResponse, stationTimes, stationRaw, tmin, tmax)
        || stationResponse.isEmpty()) {
        stopView();
        return;
    }
    // Only the neighbours' responses are kept; their times and raw values land in scratch vectors
    // that both neighbours share.
    QVector<double> neighbourTimes, neighbourRaw;
    if (Data_Point* previous = stationRow > 0 ? stationAt(line, stationRow - 1) : nullptr)
        previous->unpackWindow(scheme, previousResponse, neighbourTimes, neighbourRaw, tmin, tmax);
    if (Data_Point* next = stationRow < stationCount - 1 ? stationAt(line, stationRow + 1) : nullptr)
        next->unpackWindow(scheme, nextResponse, neighbourTimes, neighbourRaw, tmin, tmax);

    // The curve is inverted with its gates as measured on the station's
    // records, read above.
    GateStatisticsCache* statistics = statisticsCache();
    GateStatisticsCache::Gates gates;
    // Statistics are looked up by station ID and scheme, and on a miss they are computed from the
    // station's own sample records. value(0) gives an empty record list when none were read.
    if (!statistics->find(station->ID(), scheme, &gates))
        gates = statistics->compute(station->ID(), scheme, Data_Point::readSampleRecords({station}).value(0), io);
    QVector<double> measuredValues, measuredErrors;
    // The morsa preparation applies only to the SAMPLE_QV18 scheme.
    GateStatisticsCache::measure(gates, stationTimes, stationResponse, stationRaw,
                                 statistics->morsa() && scheme == SAMPLE_QV18, &measuredValues, &measuredErrors);

    emit signal_CentralWidgetChanged(true);
    // Sent with the curve, this scaled constraint is for display only.
    const double constraint = scaledConstraint(invParam);
    emitShownReferenceCurve();
    emit signal_StationErrorsChanged(measuredValues, measuredErrors);
    emit signal_StationChanged(title, stationResponse, stationTimes, sendCurrent,
                               invParam.referenceResistivity, constraint);
    // The curve is on screen now: an edit of it may be saved back.
    rememberShownStation(currentLineRow, stationRow, scheme, tmin, tmax, stationTimes);

    QVector<QVector<double> > curves;
    QVector<double> times;
    QVector<double> numbers;
    QVector<GPSCoordinate> coordinates;
    // The neighbours have their own currents: every curve is brought to the
    // line current, so the shown station gets the model of the line view.
    QVector<double> currents;
    MeasuredCurves measured;
    // Reads the stations from ten before to ten after the shown one, needing at least one. On
    // failure the station's curve stays on screen, but no section and no edit switches are sent.
    if (!readLineCurves(line, stationRow - 10, stationRow + 10, 1, curves, times, numbers, coordinates,
                        currents, &measured))
        return;

    // The copies feed the inversion, while the unscaled curves, numbers and measured values go to
    // the graphs and error signals below.
    QVector<QVector<double> > inversionCurves = curves;
    QVector<double> inversionNumbers = numbers;
    QVector<GPSCoordinate> inversionCoordinates = coordinates;
    MeasuredCurves inversionMeasured = measured;
    prepareLineInversion(currents, times, inversionCurves, inversionNumbers, inversionCoordinates,
                         &inversionMeasured);
    QList<DataType_ResultData> results;
    // The current passed is the line current, because prepareLineInversion has already scaled
    // every curve to it.
    mathCalc->pointInversion(inversionMeasured.values, times, inversionNumbers, kLineInversionCurrent, results,
                             invParam, inversionMeasured.errors);
    const QVector<TopoData> doiLine = mathCalc->depthOfInvestigationLine();
    // The grid stands on the topography that readLineCurves just set from these stations.
    QList<DataType_ResultData> grid = ModelFiles::buildSectionGrid(
        results, invParam.inversionDepth, invParam.referenceResistivity,
        invParam.inversionCoefficient, gridPattern, gridValue, invParam.topography);

    const QMap<float, QColor> ramp = chosenRamp;
    emit signal_FiseSaveButtonEnalbe(false);
    emit signal_MenuEnable(1);
    // A station numbered nowhere along the line has no place to mark in it.
    if (numbers.size() > kSectionMinStations && Data_Point::isUsableNumber(station->NAME())) {
        emit signal_ContourMethod(1);
        emit signal_LineCurrentsChanged(currents);
        emit signal_LineErrorsChanged(measured.values, measured.errors);
        emit signal_LineSectionGraphChanged(curves, times, numbers, station->NAME());
        emit signal_DepthOfInvestigationChanged(doiLine);
        emit signal_ISOGraphChanged(invParam, grid, invParam.topography, invParam.inversionDepth,
                                    ramp, true);
    }
    // Sent last, after the curve is remembered, so an edit can be saved back to it.
    emit signal_EditStateChanged(pointMove, lineMove);
}

// Returns the smallest finite value above ModelFiles::kNoValueLimit, and falls back to
// ModelFiles::minValue when none qualifies. For example, the values {NaN, 3.2, 7} give 3.2.
float DataModel::sectionMinimum(const QList<DataType_ResultData>& grid)
{
    double smallest = std::numeric_limits<double>::infinity();
    for (const DataType_ResultData& column : grid) {
        for (double v : column.value) {
            if (std::isfinite(v) && v > ModelFiles::kNoValueLimit)
                smallest = std::min(smallest, v);
        }
    }
    return std::isfinite(smallest) ? float(smallest) : ModelFiles::minValue(grid);
}

// Scales curves, and measured values and errors when given, to the line current, then keeps only
// the stations invertibleStations returns. Those indices must be valid for numbers. For example,
// five stations with keep {0, 2, 4} leave each row of curves, the numbers and the coordinates with
// those three stations. A missing curve entry becomes 0.0, and a missing measured entry becomes
// NaN.
void DataModel::prepareLineInversion(const QVector<double>& currents, const QVector<double>& times,
                                     QVector<QVector<double> >& curves, QVector<double>& numbers,
                                     QVector<GPSCoordinate>& coordinates, MeasuredCurves* measured)
{
    Data_Mathematical_Calc::scaleToLineCurrent(curves, currents);
    if (measured) {
        Data_Mathematical_Calc::scaleToLineCurrent(measured->values, currents);
        Data_Mathematical_Calc::scaleToLineCurrent(measured->errors, currents);
    }

    const QVector<int> keep = Data_Mathematical_Calc::invertibleStations(curves, times);
    // With every station kept, nothing is filtered, but the scaling above has already been
    // applied.
    if (keep.size() == numbers.size())
        return;
    if (measured) {
        // The same stations as the curves keep.
        auto keepColumns = [&keep](QVector<QVector<double> >& matrix) {
            for (QVector<double>& row : matrix) {
                QVector<double> kept;
                kept.reserve(keep.size());
                for (int j : keep)
                    kept.append(j < row.size() ? row[j] : std::numeric_limits<double>::quiet_NaN());
                row = kept;
            }
            // With no station kept, the matrix is emptied rather than left as rows of nothing.
            if (keep.isEmpty())
                matrix.clear();
        };
        keepColumns(measured->values);
        keepColumns(measured->errors);
    }
    QVector<QVector<double> > keptCurves(curves.size());
    QVector<double> keptNumbers;
    QVector<GPSCoordinate> keptCoordinates;
    for (int j : keep) {
        for (int g = 0; g < curves.size(); ++g)
            keptCurves[g].append(j < curves[g].size() ? curves[g][j] : 0.0);
        keptNumbers.append(numbers[j]);
        // Coordinates are taken only where they exist, so they can end up fewer than the numbers.
        if (j < coordinates.size())
            keptCoordinates.append(coordinates[j]);
    }
    // As with the measured values, no station kept leaves the curves empty, not a set of empty
    // rows.
    if (keep.isEmpty())
        keptCurves.clear();
    curves = keptCurves;
    numbers = keptNumbers;
    coordinates = keptCoordinates;
}

GateStatisticsCache* DataModel::statisticsCache()
{
    // The preparation is set again on each call, so it follows the current normalisation setting
    // and file suffix. The cache belongs to this object.
    gateStatistics.setPreparation(normaliseByCurrent, fileSuffix == QLatin1String("MORSA"));
    return &gateStatistics;
}

// Reads stations first to last through getLineData. Gate statistics and measured values and errors
// are read only when measured is given. A failed read tells the user and returns false. Damaged
// stations are reported even when no curves, no times or too few stations then make the call
// return false without a message. Only a successful call replaces invParam.topography.
bool DataModel::readLineCurves(Data_Line* line, int first, int last, int minStations,
                               QVector<QVector<double> >& curves, QVector<double>& times,
                               QVector<double>& numbers, QVector<GPSCoordinate>& coordinates,
                               QVector<double>& currents, MeasuredCurves* measured)
{
    // A long line's stations take seconds to read.
    const WaitCursor busy;
    QVector<double> offTimes;
    QVector<double> damaged;
    const int refusedBefore = database ? database->busyFailures() : 0;
    if (!line->getLineData(invParam, &curves, &times, &numbers, &offTimes, &coordinates, true, scheme,
                           first, last, &currents, &damaged, measured ? statisticsCache() : nullptr,
                           measured ? &measured->values : nullptr, measured ? &measured->errors : nullptr)) {
        tellSamplesUnread(refusedBefore, QStringLiteral("测线 %1").arg(line->NAME()),
                          QStringLiteral("未显示或计算该测线的任何结果"));
        return false;
    }
    tellDamagedStations(line->NAME(), damaged, QStringLiteral("未参与显示和计算"));
    if (curves.isEmpty() || times.isEmpty() || numbers.size() < minStations)
        return false;
    invParam.topography = coordinates.isEmpty() ? QVector<TopoData>() : buildTopography(coordinates);
    return true;
}

void DataModel::showLineView(Data_Line* line)
{
    HORM_Collection<Data_Point>* stations = line->REF_Data_Point();
    // Fewer than two stations in the line stop the view before anything is read.
    if (!stations || stations->size() < 2) {
        stopView();
        return;
    }

    QVector<QVector<double> > curves;
    QVector<double> times;
    QVector<double> numbers;
    QVector<GPSCoordinate> coordinates;
    QVector<double> currents;
    MeasuredCurves measured;
    // A section needs two stations; one usable station is no line.
    if (!readLineCurves(line, 0, stations->size() - 1, 2, curves, times, numbers, coordinates, currents,
                        &measured)) {
        stopView();
        return;
    }
    // The report line starts with the topography this read has just set.
    startReportLine(currentLineRow, invParam.topography);
    emit signal_CentralWidgetChanged(false);

    QVector<QVector<double> > inversionCurves = curves;
    QVector<double> inversionNumbers = numbers;
    QVector<GPSCoordinate> inversionCoordinates = coordinates;
    // Unlike the station view, measured is prepared in place, since only the inversion uses it
    // here.
    prepareLineInversion(currents, times, inversionCurves, inversionNumbers, inversionCoordinates, &measured);

    // Method 1 inverts point by point and method 2 inverts the whole profile. Any other value runs
    // no inversion and clears the held results.
    const int method = transRelaxMethod;
    if (method == 1 || method == 2) {
        QList<DataType_ResultData> pointResults;
        QList<DataType_ThreeResultData> columns;
        QList<DataType_ResultData> grid;
        QVector<TopoData> doiLine;
        float largest = 0.0f;
        float smallest = 0.0f;
        // A long line takes a while: its stations are counted as their
        // inversions end. The progress ends with the inversion, before any
        // dialog of the view.
        const InvParam param = invParam;
        const QString lineName = ExportFiles::number(line->NAME());
        const quint64 project = serial;
        bool stopped = false;
        auto invert = [&](const std::function<void()>& work) {
            // Method 2 counts each station once per pass; if kLateralSweeps were 2, 30 stations
            // would give 90 steps.
            const int steps = method == 1 ? inversionNumbers.size()
                                          : inversionNumbers.size() * (1 + InversionMethod::kLateralSweeps);
            const std::unique_ptr<ProgressTask> progress =
                startProgress(QStringLiteral("正在反演测线 %1 的 %2 个测点...")
                                  .arg(lineName)
                                  .arg(inversionNumbers.size()),
                              steps);
            // The counting object lives through the run, so the library's per-station count and
            // the cancel flag reach this progress.
            const Data_Mathematical_Calc::StationCounting counting(mathCalc, &progress->counter(),
                                                                   progress->cancelFlag());
            progress->run([&]() {
                work();
                // Stations the library set aside count as done too.
                if (!progress->cancelled())
                    progress->counter() = steps;
            });
            stopped = progress->cancelled();
        };
        // A view stopped by the user shows nothing of the line, and nothing
        // of it is held for the exports or the report.
        auto stop = [&]() {
            forgetLineResults();
            lineCoordinates.clear();
            currentLineNumber = std::numeric_limits<double>::quiet_NaN();
            forgetReportLine();
            stopView();
            emit signal_SectionCleared();
            emit signal_FileExportButtonEnable(false);
            UserPrompt::information(QStringLiteral("已停止测线 %1 的反演，未显示该测线的断面。").arg(lineName));
        };
        // A project closed meanwhile took the line with it; a stopped view
        // ends here too.
        auto ended = [&]() {
            // A closed project returns at once without stop, so nothing of the old line is cleared
            // or announced.
            if (serial != project)
                return true;
            if (stopped)
                stop();
            return stopped;
        };
        if (method == 1) {
            invert([&]() {
                mathCalc->pointInversion(measured.values, times, inversionNumbers, kLineInversionCurrent,
                                         pointResults, param, measured.errors);
                grid = ModelFiles::buildSectionGrid(pointResults, param.inversionDepth,
                                                    param.referenceResistivity, param.inversionCoefficient,
                                                    gridPattern, gridValue, param.topography);
                doiLine = mathCalc->depthOfInvestigationLine();
            });
            if (ended())
                return;
            // For point results, the range is taken after smoothing, from the grid as it will be
            // drawn.
            ellipseSmooth(grid, numbers);
            largest = ModelFiles::maxValue(grid);
            smallest = sectionMinimum(grid);
        } else {
            // The measured section and the mesh are sent before inverting; stop clears the section
            // if the user then stops.
            emit signal_2DLineSectionGraphChanged(curves, times, numbers);
            emit signal_Mesh(numbers, invParam);
            invert([&]() {
                columns = mathCalc->profileInversion(measured.values, times, inversionCoordinates, param, 100.0,
                                                     measured.errors);
                grid = ModelFiles::buildSectionGrid2(columns, param.inversionCoefficient, param.topography,
                                                     param.inversionDepth);
                doiLine = mathCalc->depthOfInvestigationLine();
            });
            if (ended())
                return;
            // The range is that of the unsmoothed profile.
            largest = ModelFiles::maxValue(grid);
            smallest = sectionMinimum(grid);
            ellipseSmooth(grid, numbers);
        }

        // The four lists and the ground they stand on are the shown line's,
        // together; the list of the other method holds nothing of it.
        stationResults = pointResults;
        profileResults = columns;
        sectionResults = grid;
        // Point results are split into quantile classes, and profile grids into linear classes.
        layerResults = method == 1 ? calc->quantileClasses(pointResults) : calc->linearClasses(grid);
        resultTopography = invParam.topography;
        resultDoiLine = doiLine;

        const QMap<float, QColor> ramp = chosenRamp;
        // The results above stay held even when the section is cleared for too few stations or no
        // values.
        if (numbers.size() <= kSectionMinStations) {
            clearSection(QStringLiteral("该测线可用测点不足%1个，无法绘制断面图").arg(kSectionMinStations + 1));
        } else if (!hasValues(grid)) {
            clearSection(QStringLiteral("该测线反演未得到结果，无法绘制断面图"));
        } else {
            emit signal_StaticResistivity(smallest, largest);
            emit signal_ContourMethod(method);
            if (method == 1)
                emit signal_2DLineSectionGraphChanged(curves, times, numbers);
            emit signal_DepthOfInvestigationChanged(doiLine);
            emit signal_2DISOGraphChanged(grid, invParam.topography, invParam.inversionDepth, ramp,
                                          method, true);
            emit signal_2DPointData(grid, invParam.topography, ramp, invParam.inversionDepth);
            // The section goes to the report only when channelsDrawable accepts the curves.
            if (channelsDrawable(curves))
                keepReportSection(grid, invParam.topography, invParam.inversionDepth, method, doiLine);
        }
    } else {
        // Not inverted: no results belong to this line.
        stationResults.clear();
        profileResults.clear();
        sectionResults.clear();
        layerResults.clear();
        resultTopography.clear();
        resultDoiLine.clear();
    }

    // Reached for every method, including the one that runs no inversion.
    currentLineNumber = line->NAME();
    // The exports pair these with the results, station for station.
    lineCoordinates = inversionCoordinates;
    // The report gets the curves, times and station numbers as read, before prepareLineInversion.
    reportTimes = times;
    reportCurves = curves;
    reportDistances = numbers;
    emit signal_MenuEnable(2);
    emit signal_FiseSaveButtonEnalbe(false);
    emit signal_FileExportButtonEnable(true);
}

// Returns true only when the grid is replaced. It is asked only for a section the view would draw.
bool DataModel::ellipseSmooth(QList<DataType_ResultData>& grid, const QVector<double>& stations)
{
    // A line the view will not draw is not worth asking about.
    if (!hasValues(grid) || stations.size() <= kSectionMinStations)
        return false;
    const int r = proposedSmoothRadius(stations, invParam.inversionDepth);
    // Made once, with the first proposal as its radii; later calls show the same dialog again.
    if (!smoothDialog) {
        // Owned for the controller's life; the dialog has no parent.
        smoothDialog = new Dialog_EllipseSmooth(r, r, 0, nullptr);
    }
    if (UserPrompt::exec(smoothDialog) != QDialog::Accepted)
        return false;
    // Radii equal to the current proposal skip smoothing whatever the angle. For example, with a
    // proposal of 300, keeping 300 and 300 leaves the grid alone, while 300 and 150 smooths it.
    const int radius1 = smoothDialog->radius1();
    const int radius2 = smoothDialog->radius2();
    const float angle = smoothDialog->angle();
    // The proposal unchanged means no smoothing; any other ellipse smooths,
    // upright ones (angle 0) included.
    if (radius1 == r && radius2 == r)
        return false;
    // The smoothed columns replace the grid in place.
    InterpEllipseSmooth smoother(grid, radius1, radius2, angle, nullptr);
    grid = smoother.columns();
    return true;
}
