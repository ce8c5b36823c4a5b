#ifndef HW_LAYEREDINVERSION_H
#define HW_LAYEREDINVERSION_H

// Regularised inversion of one central-loop sounding for the log
// resistivities of a fixed ladder of layers (Occam's method: Constable,
// Parker and Constable 1987).
//
// The data are ln|dBz/dt| per ampere at the usable gates, each with a
// relative error; the misfit chi is the RMS of the log residuals over
// those errors. The model minimises
//   |W (d - f(m))|^2 + mu (|R m|^2 + L(m)) + (1 + mu) S(m)
// (R: first differences down the ladder; L: the pull towards neighbouring
// stations' models, when given; S: the pull towards the reference
// resistivity of the layers below the data's reach). Each Gauss-Newton
// step solves the linearised problem for the new model directly; Occam's
// search takes the largest mu whose predicted misfit meets the target
// (while it is out of reach, the largest that comes within a little of the
// smallest predicted misfit): the smoothest model, and the closest to the
// neighbours, that fits the data to the target. That mu is chosen afresh at
// each step until the model fits, and then held. A step that lowers the
// objective by less than a share of what the linearised problem predicts
// is damped (Levenberg-Marquardt) and tried again, not given up; the
// iteration ends when the next step would gain little, after a bounded
// number of forward evaluations at most.
//
// The constraint coefficient c keeps its meaning over its whole range. At
// kOccamConstraint the target is chi = 1: the data fitted to their errors.
// Above it the target grows as (c / kOccamConstraint)^kTargetGrowth, so a
// larger coefficient gives a smoother model that fits less closely. Below
// it the target stays at 1, and once the model fits, the mu the search
// settled on is scaled by (c / kOccamConstraint)^kTradeOffGrowth, down to
// the least mu the search tries: a rougher model that fits at least as
// closely.

#include <QVector>

#include <limits>
#include <vector>

#include "platform/inversion/InversionMethodExport.h"

class LayeredEarthResponse;

class INVERSIONMETHOD_EXPORT LayeredInversion
{
public:
    struct Sounding {
        QVector<double> logData;   // ln|dBz/dt| per ampere, one per gate of the forward
        QVector<double> error;     // relative error of each gate
        double reach = 0.0;        // depth (m) below which the data say nothing
    };
    struct Neighbour {
        QVector<double> model;     // its ln rho on the same ladder
        double weight = 0.0;       // relative to the vertical roughness
    };
    struct Result {
        QVector<double> model;     // ln rho per layer
        double chi = 0.0;          // normalised RMS misfit of the model
        double rmsRelative = 0.0;  // RMS of (model response / data - 1), finite
        int forwards = 0;          // forward evaluations spent
        bool finite = false;       // whether the model's response was finite
        // Depth (m) below which the data say little of the model, from its
        // last evaluation (DepthOfInvestigation); NaN without a model.
        double depthOfInvestigation = std::numeric_limits<double>::quiet_NaN();
    };

    // boundaries: the lower boundary (m, positive, increasing) of each
    // layer; the last layer continues as the basement.
    LayeredInversion(const QVector<double>& boundaries, double reference, double constraint);

    int layers() const { return m_boundaries.size(); }
    const QVector<double>& boundaries() const { return m_boundaries; }

    // forward gives the response at the sounding's gates. start is ln rho
    // per layer. At most maxForwards forward evaluations.
    Result invert(const LayeredEarthResponse& forward, const Sounding& sounding, const QVector<double>& start,
                  const std::vector<Neighbour>& neighbours, int maxForwards) const;

    static constexpr double kTargetChi = 1.0;
    // The constraint at which the data are fitted to their errors, and how
    // the target misfit grows above it and the trade-off falls below it. The
    // ribbon's default (1.0, scaled to 0.5 to 2 by the instrument kind) lies
    // below it: a little rougher than the smoothest model that fits, and a
    // fit at or a little inside the errors, whose estimate may run high.
    static constexpr double kOccamConstraint = 4.0;
    static constexpr double kTargetGrowth = 0.3;
    static constexpr double kTradeOffGrowth = 1.5;
    // Bounds of ln rho that every model keeps (0.01 to 1e6 ohm-m).
    static constexpr double kLowest = -4.605170185988091;
    static constexpr double kHighest = 13.815510557964274;

private:
    QVector<double> m_boundaries;
    QVector<double> m_thickness;
    double m_reference;
    double m_target;  // chi that the smoothest model may leave
    double m_scale;   // of the trade-off the search settles on
};

#endif
