#ifndef DRUMVELT_H
#define DRUMVELT_H

#include "iolib/DrumveltExport.h"
#include "iolib/GPSCoordinate.h"
#include "iolib/GPSUnreadableRecord.h"

#include <QList>
#include <QString>
#include <QVector>

// The instrument's time-scale tables (gate centre times in microseconds),
// the gate averaging of sampled decays on three of them, and the GPS file
// reader. The program holds objects of this class by value, so the member
// list (five QVector<double>, nothing virtual) is binary interface: do not
// add data members or virtual functions.
class DRUMVELT_EXPORT Drumvelt
{
public:
    Drumvelt();
    Drumvelt(const Drumvelt &other);
    Drumvelt &operator=(const Drumvelt &other);
    // A moved-from object keeps five empty tables.
    Drumvelt(Drumvelt &&other) noexcept;
    Drumvelt &operator=(Drumvelt &&other) noexcept;
    ~Drumvelt();

    // Each replaces *times by the centres of the gates that received samples
    // and *values by their means. Only samples at or after 10 us count.
    void QVLOG10TimeWindow(QVector<double> *times, QVector<double> *values); // 30 per decade
    void QVLOG20TimeWindow(QVector<double> *times, QVector<double> *values); // 20 per decade
    void QELVA18TimeWindow(QVector<double> *times, QVector<double> *values); // 18-channel

    // The same gates measured on a station's records before they are
    // stacked: *times (the sample times, shared by every record) is replaced
    // by the centres of the gates that received samples; *means gets, per
    // gate, the mean over the records of each record's gate mean, signed;
    // *errors the standard error of that mean (NaN where it cannot be told).
    // smoothing gives per sample the half-width h of the moving mean that
    // the gates average (sample i is the mean of the samples i-h .. i+h; a
    // missing entry is 0): the records themselves are given before it. The
    // records are sampled at a constant rate, each at least as long as the
    // samples it is averaged over.
    // The error pools the scatter between the records' gate means with the
    // white scatter of the samples around the gate, each by its degrees of
    // freedom. The white scatter is read before the moving mean (from the
    // samples' scatter about the records' mean, or with one record from
    // third differences of neighbouring samples), outliers clipped, through
    // a shape of a constant and a relative part fitted along the record,
    // and carried through the moving mean and the gate's average, so that
    // the correlation the moving mean makes between neighbours does not make
    // it look smaller. Where the records scatter clearly more than white
    // noise would over the neighbouring gates, their scatter is taken.
    void QVLOG10GateStatistics(QVector<double> *times, const QVector<QVector<double>> &records,
                               const QVector<int> &smoothing, QVector<double> *means, QVector<double> *errors);
    void QVLOG20GateStatistics(QVector<double> *times, const QVector<QVector<double>> &records,
                               const QVector<int> &smoothing, QVector<double> *means, QVector<double> *errors);
    void QELVA18GateStatistics(QVector<double> *times, const QVector<QVector<double>> &records,
                               const QVector<int> &smoothing, QVector<double> *means, QVector<double> *errors);

    // Header line skipped; empty list when the file is missing or unreadable.
    // A record is taken only when its first five fields are finite numbers
    // as written; any other non-blank line is left out, never read as 0.
    QList<GPSCoordinate> ReadGPSCoordinateFile(QString path);
    // The same records; every non-blank line after the header that gives
    // none is appended to *unreadable (when given), in file order.
    QList<GPSCoordinate> ReadGPSCoordinateFileChecked(QString path,
                                                      QList<GPSUnreadableRecord> *unreadable);

private:
    friend class TestDrumvelt;   // the unit test checks the tables directly

    QVector<double> getCurrentTimeScale(double min, double max, QVector<double> table);

    QVector<double> timeScaleMixed;
    QVector<double> timeScaleQELVA18;
    QVector<double> timeScale10;
    QVector<double> timeScale20;
    QVector<double> timeScale30;
};

#endif
