#ifndef HW_MODEL_DATA_CALC_H
#define HW_MODEL_DATA_CALC_H

// Stateless numeric routines of the data model: curve preprocessing,
// classification, line statistics and the decay chart of report pictures.
// Data_Calc.cpp and Data_Calc_Classes.cpp need Qt Core/Gui only; the chart
// routine lives in Data_Calc_Charts.cpp (hw_modelcharts, Qt Charts).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QPolygonF>
#include <QVector>

#include "iolib/Drumvelt.h"
#include "iolib/GPSCoordinate.h"
#include "model/SharedTypes.h"
#include "store/SampleCurve.h"

namespace QtCharts {
class QChart;
}

class Data_Calc : public QObject
{
    Q_OBJECT

public:
    explicit Data_Calc(QObject* parent);

    // --- Curve and coordinate preprocessing ---

    // Mean curve of a station's sample records; times are record 0's.
    // No records: the outputs keep what they held.
    void stackCurves(QList<SampleCurve> records, QVector<double>* values,
                     QVector<double>* times);
    // Shift to time zero at turn-off t0, then smooth and scale by 1/11.
    void regroupRecords(QVector<double>* values, QVector<double>* times,
                        double t0);
    // Moves time zero to t0 and puts the times on the 1.6 us grid.
    void shiftTimeZero(QVector<double>* times, QVector<double>* values,
                       double t0);
    QVector<double> smoothCurveVariable(QVector<double> curve);
    // The moving means of smoothCurveVariable on a curve of n samples, as
    // the half-width of each sample's mean (0: the sample as it is). The
    // one sample that a curve of 13 to 102 samples smooths twice is given
    // as a three-point mean.
    static QVector<int> smoothingHalfWidths(int n);
    // Each gate's signed mean and its standard error on a scheme (0 QV18,
    // 1 LOG10, 2 LOG20) from a station's records: each record shifted as
    // regroupRecords shifts their stacked mean (time zero at t0) and taken
    // off the receiver's gain as it is, but neither stacked, smoothed nor
    // folded, so that the gates measure the scatter the smoothing and the
    // fold would hide (Drumvelt's gate statistics). delay is subtracted
    // from the shifted times (a MORSA receiver's). Records are stacked over
    // the length they all share. Outputs are replaced, empty when no record
    // has values or the scheme is unknown.
    void gateStatistics(QList<SampleCurve> records, double t0, double delay, int scheme, Drumvelt& instrument,
                        QVector<double>* times, QVector<double>* means, QVector<double>* errors);
    // The receiver's gain that regroupRecords takes off.
    static constexpr double kReceiverGain = 11.0;
    // Turn-off time in microseconds of a turn-off waveform blob sampled at
    // rate (samples per second); 0.0 when no quiet window exists.
    double findSettledIndex(double rate, QByteArray record);
    // Sideways smoothing of a section, station against station.
    QList<DataType_ResultData> smoothCurves(QVector<DataType_ResultData> sections);
    // Appends the positions of NaN, infinite and subnormal values.
    static void abnormalValueIndices(QVector<double> values, QVector<int>& indices);
    // Orders coordinates by line, first record of each station wins. Line
    // and station numbers are the same when they differ by less than 0.001
    // in single precision: a line is each number that no line before it is
    // the same as (lines in order of first appearance), and gathers every
    // record it is the same as, in file order; of these, a record whose
    // station is the same as one kept before it is dropped. n log n.
    QList<GPSCoordinate> groupByKey(QList<GPSCoordinate> coordinates);
    // Whether a key is the same as key in that sense.
    bool containsKey(QVector<float> keys, float key);

    // --- Classification, statistics and report charts ---

    QList<DataType_ResultData> quantileClasses(QList<DataType_ResultData> data);
    QList<DataType_ResultData> linearClasses(QList<DataType_ResultData> data);
    QVector<EditInfo> editStatistics(QVector<QVector<double>> current,
                                     QVector<QVector<double>> raw,
                                     QVector<double> pointNumbers);
    LineInfo reportValueMap(QVector<double> stations);
    QVector<QVector<double>> transpose(QVector<QVector<double>> m);
    // New chart owned by the caller (needs hw_modelcharts); its axes take
    // in every point in whole decades.
    QtCharts::QChart* makeDecayChart(QVector<double> x, QVector<double> y);
    // Range of a log axis in whole decades that takes in every value such an
    // axis can place (normal, above zero), one decade at least, from 1e-307
    // up to the largest double; the fallback range (brought within those
    // bounds) when there is none.
    static QPair<double, double> decadeRange(const QVector<double>& values, double fallbackLow,
                                             double fallbackHigh);
    bool pointInArea(QPolygonF polygon, QPointF point);
};

#endif // HW_MODEL_DATA_CALC_H
