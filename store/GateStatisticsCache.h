#ifndef HW_STORE_GATESTATISTICSCACHE_H
#define HW_STORE_GATESTATISTICSCACHE_H

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QVector>

#include "iolib/Drumvelt.h"
#include "store/SampleRecord.h"

// Each station's gates measured on its records before they are stacked and
// folded (Drumvelt's gate statistics: the signed mean and its standard
// error), per time-window scheme. They are computed from the station's
// samples when a calculation first needs them and kept in memory until the
// project is closed or the station is gated again; the project file holds
// none of them. Safe to use from several threads.
class GateStatisticsCache
{
public:
    // Means are signed, the decay's own sign positive (as the gated curve
    // shows it), in the gated curve's units.
    struct Gates {
        QVector<double> times;    // gate centres (us), as the gated curve's
        QVector<double> means;
        QVector<double> errors;   // their standard errors; NaN: unknown
    };

    // The delay a MORSA receiver's times are given less when gated (us).
    static constexpr double kMorsaDelay = 220.0;
    // A mean this many standard errors from zero tells the decay's sign.
    static constexpr double kClearOfNoise = 3.0;
    // A mean this far above its stored value was not folded from it.
    static constexpr double kSameValue = 1e-6;

    // How the loading prepares a station's records: divided by their send
    // current or not, for a MORSA receiver or not. A change drops every
    // station's gates.
    void setPreparation(bool normalise, bool morsa);
    bool morsa() const;

    // The kept gates of a station (by its row key) on a scheme (0 QV18,
    // 1 LOG10, 2 LOG20); false when none are kept.
    bool find(qint64 station, int scheme, Gates* gates) const;
    // Measures the gates from the station's samples in use, as the loading
    // reads them (turn-off time and stacking included), keeps them when the
    // station has a key (>= 0) and returns them. Empty without samples.
    Gates compute(qint64 station, int scheme, const QList<SampleRecord>& samples, const Drumvelt& instrument);
    // What the inversions take of each gate of a station's gated curve
    // (times, response and first-computed response, as unpacked): the
    // signed mean of the gate of the same time, and its error. A gate the
    // user edited (its response differs from the first-computed one) and a
    // MORSA-corrected QV18 gate (morsaQV18) keep their response, with the
    // error; every gate keeps its response, with no error known (NaN), when
    // the station's records no longer give its stored curve.
    static void measure(const Gates& gates, const QVector<double>& times, const QVector<double>& response,
                        const QVector<double>& raw, bool morsaQV18, QVector<double>* values,
                        QVector<double>* errors);

    // Drops a station's gates (it is gated again), or everyone's.
    void forget(qint64 station);
    void clear();

private:
    mutable QMutex m_mutex;
    bool m_normalise = false;
    bool m_morsa = false;
    QHash<QPair<qint64, int>, Gates> m_gates;
};

#endif // HW_STORE_GATESTATISTICSCACHE_H
