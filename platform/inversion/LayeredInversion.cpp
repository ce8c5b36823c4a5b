#include "platform/inversion/LayeredInversion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>

#include <mutex>

#include "platform/inversion/DepthOfInvestigation.h"
#include "platform/inversion/LayeredEarthResponse.h"

namespace {

// The range of the trade-off mu, run through in steps of a third of a
// decade, and the bisections that refine it; the least keeps the system
// solvable whatever the constraint.
constexpr double kLeastMu = 0.25;
constexpr double kCeiling = 1e5;
constexpr double kMuStep = 2.154434690031884;  // 10^(1/3)
constexpr int kRefinements = 6;
// Largest change of a layer's ln rho in one step.
constexpr double kMaxStep = 2.5;
// Weight of the pull towards the reference resistivity per squared
// natural-log depth below the reach.
constexpr double kReferenceWeight = 4.0;
// Roughness between two layers below the reach, against that above it:
// there the reference, not the layers above, decides.
constexpr double kRoughnessBelowReach = 0.1;
// How near the smallest predicted misfit a model must come while the goal
// is out of reach.
constexpr double kNearest = 0.02;
// While the misfit is far above its level, each step aims at the present
// misfit over kApproach: a gentler approach costs a forward evaluation more
// on most curves, a steeper one leaves models that no longer grow smoother
// step by step with the constraint.
constexpr double kApproach = 4.0;
// How far above its level the misfit may lie for the model to count as
// fitted, from where Occam's trade-off is held; below the pivot more, as
// the continuation's own steps close the rest at no extra cost, where
// reaching the level first costs a forward evaluation more on many curves.
constexpr double kTargetSlack = 1.1;
constexpr double kTargetSlackBelowPivot = 1.3;
// Below the pivot, on a curve that can be fitted well inside its errors
// (the least misfit within reach below kNearlyExact of the level), each
// step of the approach aims at kAim of its goal: there the linearised
// problem promises more than a step delivers, and the continuation that
// follows takes the model further anyway, so that a step falling short
// would cost a forward evaluation more.
constexpr double kNearlyExact = 0.5;
constexpr double kAim = 0.7;
// Step control: a step is taken when the objective falls by at least
// kAccept of what the linearised problem predicts for it, at most kRetries
// tries in a row. A station's own inversion halves a refused step along
// its direction, and starts the next step at the share the last one was
// taken at, twice it when that one gained kGoodGain of its prediction or
// more: where the linearised problem holds for part of a step only, it
// seldom holds for the whole of the next, and trying the whole first would
// cost a forward evaluation each time. The step that begins a continuation
// to a trade-off more than kLongJump times smaller starts at half its
// length, as the whole of it reaches past where the linearised problem
// holds. Drawn towards its neighbours, a station's model (already fitted
// to its data) moves along directions its data say little about, where
// half a step may reach as far past as the whole: there a refused step is
// damped (a share of each unknown's own diagonal, from kFirstDamping,
// growing by kDampingGrowth with each refusal, eased after a step that
// gains as predicted, ending below kLeastDamping), which shortens it most
// where the data say least.
constexpr double kAccept = 0.1;
constexpr double kGoodGain = 0.5;
constexpr int kRetries = 4;
constexpr double kLongJump = 4.0;
constexpr double kFirstDamping = 0.1;
constexpr double kLeastDamping = 1e-3;
constexpr double kDampingGrowth = 4.0;
// The iteration ends once the step the linearised problem asks for would
// gain less than kProgress of the objective (progressNeeded), or twice
// running a step gained less; kProgressWellInside once the misfit lies
// within kWellInside of the errors, where a further step changes no more
// than the model's roughness a little; and never less than kNegligible per
// gate, which no misfit or model a geophysicist could see would show.
constexpr double kProgress = 1e-2;
constexpr double kProgressWellInside = 5e-2;
constexpr double kWellInside = 0.5;
constexpr double kNegligible = 1e-4;

struct Evaluation {
    bool ok = false;
    QVector<double> logResponse;  // ln|dBz/dt|
    QVector<double> jacobian;     // gates x layers, d ln|dBz/dt| / d ln rho
    double chi = std::numeric_limits<double>::infinity();
};

double chiOf(const QVector<double>& logData, const QVector<double>& error, const QVector<double>& logResponse)
{
    double sum = 0.0;
    for (int j = 0; j < logData.size(); ++j) {
        const double r = (logData[j] - logResponse[j]) / error[j];
        sum += r * r;
    }
    return logData.isEmpty() ? 0.0 : std::sqrt(sum / logData.size());
}

Evaluation evaluate(const LayeredEarthResponse& forward, const QVector<double>& thickness,
                    const LayeredInversion::Sounding& s, const QVector<double>& model, int& forwards)
{
    Evaluation e;
    const int n = model.size();
    const int gates = s.logData.size();
    QVector<double> rho(n);
    for (int i = 0; i < n; ++i)
        rho[i] = std::exp(model[i]);
    QVector<double> values(gates);
    e.jacobian.resize(gates * n);
    ++forwards;
    if (!forward.evaluate(rho.constData(), thickness.constData(), n, values.data(), e.jacobian.data()))
        return e;
    e.logResponse.resize(gates);
    for (int j = 0; j < gates; ++j) {
        if (!(values[j] < 0.0) || !std::isfinite(values[j]))
            return e;
        e.logResponse[j] = std::log(-values[j]);
    }
    for (double d : e.jacobian) {
        if (!std::isfinite(d))
            return e;
    }
    e.ok = true;
    e.chi = chiOf(s.logData, s.error, e.logResponse);
    return e;
}

// RMS of exp(logResponse - logData) - 1, the model's curve over the data
// less one, worked in logarithms so that it stays finite however far the
// two lie apart: a misfit beyond the range of a double reads as the largest
// double.
double relativeMisfit(const QVector<double>& logData, const QVector<double>& logResponse)
{
    const int gates = logData.size();
    if (gates == 0)
        return 0.0;
    // ln |e^d - 1| for each gate's difference d.
    std::vector<double> logs(gates);
    double largest = -std::numeric_limits<double>::infinity();
    for (int j = 0; j < gates; ++j) {
        const double d = logResponse[j] - logData[j];
        logs[j] = d > 0.0 ? d + std::log1p(-std::exp(-d)) : std::log(-std::expm1(d));
        largest = std::max(largest, logs[j]);
    }
    if (!(largest > -std::numeric_limits<double>::infinity()))
        return 0.0;
    double sum = 0.0;
    for (double l : logs)
        sum += std::exp(2.0 * (l - largest));
    const double logRms = largest + 0.5 * std::log(sum / gates);
    return logRms < std::log(std::numeric_limits<double>::max()) ? std::exp(logRms)
                                                                 : std::numeric_limits<double>::max();
}

// What keeps a station's model smooth: the roughness down the ladder and
// the pull towards the neighbours' models, both weighed by the trade-off
// mu, and the pull towards the reference below the data's reach, weighed
// by 1 + mu so that it outweighs the roughness there at every mu.
struct Regularisation {
    std::vector<double> rough;  // weight of (m[i + 1] - m[i])^2
    std::vector<double> pull;   // weight of (m[i] - reference)^2
    double reference = 0.0;
    std::vector<LayeredInversion::Neighbour> neighbours;
    double neighbourWeight = 0.0;      // sum of their weights
    std::vector<double> neighbourSum;  // sum of weight x model
};

double roughnessOf(const Regularisation& r, const QVector<double>& m)
{
    double sum = 0.0;
    for (size_t i = 0; i < r.rough.size(); ++i)
        sum += r.rough[i] * (m[i + 1] - m[i]) * (m[i + 1] - m[i]);
    for (const LayeredInversion::Neighbour& nb : r.neighbours) {
        for (int i = 0; i < m.size(); ++i)
            sum += nb.weight * (m[i] - nb.model[i]) * (m[i] - nb.model[i]);
    }
    return sum;
}

double pullOf(const Regularisation& r, const QVector<double>& m)
{
    double sum = 0.0;
    for (int i = 0; i < m.size(); ++i)
        sum += r.pull[i] * (m[i] - r.reference) * (m[i] - r.reference);
    return sum;
}

// The objective at trade-off mu: the squared misfit (chi^2 per gate times
// the gates), the roughness and the pull.
double objective(const Regularisation& r, const QVector<double>& m, double chi, int gates, double mu)
{
    return chi * chi * gates + mu * roughnessOf(r, m) + (1.0 + mu) * pullOf(r, m);
}

// The least gain worth a step: a share of the smaller of the objective's
// two parts, the misfit's and the model's, so that neither part, small
// beside the other, is left unsettled; the misfit's counted at least as the
// data fitted to their errors, since a curve fitted far inside them gains
// nothing a geophysicist could see from the last bits of its misfit.
double progressNeeded(const Regularisation& r, const QVector<double>& m, double chi, int gates, double mu)
{
    const double misfit = std::max(chi * chi, 1.0) * gates;
    const double model = mu * roughnessOf(r, m) + (1.0 + mu) * pullOf(r, m);
    const double share = chi < kWellInside ? kProgressWellInside : kProgress;
    return std::max(kNegligible * gates, share * std::min(misfit, model));
}

// The problem linearised about a model: H = J'W'WJ (lower triangle) and
// g = J'W'W (r + J m), W the gates' weights 1 / error.
struct Linearised {
    const LayeredInversion::Sounding* sounding = nullptr;
    const Regularisation* regularisation = nullptr;
    const Evaluation* at = nullptr;
    const QVector<double>* model = nullptr;
    int n = 0;
    int gates = 0;
    std::vector<double> h;
    std::vector<double> g;
    std::vector<double> a;  // the system's factor, scratch
};

void linearise(Linearised& lin, const LayeredInversion::Sounding& s, const Regularisation& r, const Evaluation& at,
               const QVector<double>& model)
{
    lin.sounding = &s;
    lin.regularisation = &r;
    lin.at = &at;
    lin.model = &model;
    lin.n = model.size();
    lin.gates = s.logData.size();
    const int n = lin.n;
    lin.h.assign(n * n, 0.0);
    lin.g.assign(n, 0.0);
    lin.a.resize(n * n);
    for (int j = 0; j < lin.gates; ++j) {
        const double w = 1.0 / (s.error[j] * s.error[j]);
        const double* row = &at.jacobian[j * n];
        double jm = 0.0;
        for (int k = 0; k < n; ++k)
            jm += row[k] * model[k];
        const double rhs = w * (s.logData[j] - at.logResponse[j] + jm);
        for (int k = 0; k < n; ++k) {
            lin.g[k] += row[k] * rhs;
            const double wk = w * row[k];
            for (int l = 0; l <= k; ++l)
                lin.h[k * n + l] += wk * row[l];
        }
    }
}

// The model that minimises the linearised objective at trade-off mu, with
// damping times each unknown's own diagonal added as a pull towards the
// present model (a shorter step, turned towards the steepest descent);
// false when the system cannot be solved.
bool solveAt(Linearised& lin, double mu, QVector<double>& x, double damping = 0.0)
{
    const int n = lin.n;
    const Regularisation& r = *lin.regularisation;
    std::vector<double>& a = lin.a;
    x.resize(n);
    for (int k = 0; k < n; ++k) {
        for (int l = 0; l <= k; ++l)
            a[k * n + l] = lin.h[k * n + l];
        const double diagonal = (k > 0 ? r.rough[k - 1] : 0.0) + (k + 1 < n ? r.rough[k] : 0.0) + r.neighbourWeight;
        a[k * n + k] += mu * diagonal + (1.0 + mu) * r.pull[k];
        if (k > 0)
            a[k * n + k - 1] -= mu * r.rough[k - 1];
        x[k] = lin.g[k] + mu * r.neighbourSum[k] + (1.0 + mu) * r.pull[k] * r.reference;
    }
    if (damping > 0.0) {
        for (int k = 0; k < n; ++k) {
            const double d = damping * a[k * n + k];
            a[k * n + k] += d;
            x[k] += d * (*lin.model)[k];
        }
    }
    // GSL reports a matrix that is not positive definite by its status
    // (the library's error handler is off).
    gsl_matrix_view factor = gsl_matrix_view_array(a.data(), n, n);
    if (gsl_linalg_cholesky_decomp1(&factor.matrix) != GSL_SUCCESS)
        return false;
    gsl_vector_view solution = gsl_vector_view_array(x.data(), n);
    if (gsl_linalg_cholesky_svx(&factor.matrix, &solution.vector) != GSL_SUCCESS)
        return false;
    for (double value : x) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// Sum of the squared weighted residuals the linearised problem predicts
// for model x.
double predictedSquares(const Linearised& lin, const QVector<double>& x)
{
    const LayeredInversion::Sounding& s = *lin.sounding;
    double sum = 0.0;
    for (int j = 0; j < lin.gates; ++j) {
        const double* row = &lin.at->jacobian[j * lin.n];
        double change = 0.0;
        for (int k = 0; k < lin.n; ++k)
            change += row[k] * (x[k] - (*lin.model)[k]);
        const double r = (s.logData[j] - lin.at->logResponse[j] - change) / s.error[j];
        sum += r * r;
    }
    return sum;
}

double predictedChi(Linearised& lin, double mu)
{
    QVector<double> x;
    if (!solveAt(lin, mu, x))
        return std::numeric_limits<double>::infinity();
    return std::sqrt(predictedSquares(lin, x) / std::max(1, lin.gates));
}

struct TradeOff {
    bool ok = false;
    double mu = kLeastMu;  // Occam's
    double level = 0.0;    // the misfit the model can be held to
    double smallest = 0.0; // the least misfit within reach
};

// The largest mu whose predicted misfit meets the goal. A coarse sweep
// down the steps brackets it, from the step at the hint (the last choice,
// from which the next seldom lies far) where there is one, else from the
// ceiling; bisection in ln mu finds it.
double largestMuMeeting(Linearised& lin, double goal, double hint)
{
    static const std::vector<double> sweep = [] {
        std::vector<double> mus;
        for (double mu = kCeiling; mu > kLeastMu; mu /= kMuStep)
            mus.push_back(mu);
        return mus;
    }();
    const int steps = static_cast<int>(sweep.size());
    int k = 0;
    if (hint > 0.0) {
        while (k + 1 < steps && sweep[k + 1] >= hint)
            ++k;
        while (k > 0 && predictedChi(lin, sweep[k - 1]) <= goal)
            --k;
    }
    while (k < steps && !(predictedChi(lin, sweep[k]) <= goal))
        ++k;
    double fails = k > 0 ? sweep[k - 1] : 0.0;
    double mu = k < steps ? sweep[k] : kLeastMu;
    if (fails > 0.0) {
        for (int r = 0; r < kRefinements; ++r) {
            const double mid = std::sqrt(mu * fails);
            if (predictedChi(lin, mid) <= goal)
                mu = mid;
            else
                fails = mid;
        }
    }
    return mu;
}

// The goal of a step: the target, or while that is out of reach a little
// above the smallest misfit within reach (the last bit of fit costs the
// most roughness, and a noise a little above the errors would otherwise
// take the roughest model); far above it, a share of the present misfit
// (kApproach), so that the first steps stay smooth. The goal moves
// smoothly with the target, so that the model does too. aim below 1 aims
// short of it (kAim), never below what is within reach.
double goalOf(const TradeOff& t, double chi, double aim = 1.0)
{
    return std::max(std::max(aim * t.level, (1.0 + kNearest) * t.smallest), aim * chi / kApproach);
}

// Occam's choice: the largest mu whose predicted misfit meets the goal.
TradeOff chooseTradeOff(Linearised& lin, double chi, double target, double hint)
{
    TradeOff t;
    const double smallest = predictedChi(lin, kLeastMu);
    if (!std::isfinite(smallest))
        return t;
    t.ok = true;
    t.smallest = smallest;
    t.level = std::max(target, (1.0 + kNearest) * smallest);
    t.mu = largestMuMeeting(lin, goalOf(t, chi), hint);
    return t;
}

struct Step {
    bool taken = false;
    QVector<double> model;
    Evaluation evaluation;
    double before = 0.0;  // the objective at the present model
    double after = 0.0;   // at the new one
    double share = 0.0;   // of the linearised problem's step it was tried at
    double gain = 0.0;    // of what the linearised problem predicted for it
};

// The objective the linearised problem predicts for model x.
double predictedObjective(const Linearised& lin, const QVector<double>& x, double mu)
{
    const Regularisation& r = *lin.regularisation;
    return predictedSquares(lin, x) + mu * roughnessOf(r, x) + (1.0 + mu) * pullOf(r, x);
}

// A step towards the linearised problem's model at trade-off mu, starting
// at the given share of it. None when that would gain less than
// progressNeeded (converged). Otherwise the step is shortened (see the step
// control above) while the objective falls by less than kAccept of what
// the linearised problem predicts for it (the step reached past where that
// holds), and taken once it does; when none does so well, the best of
// those that lowered the objective at all is taken. None when none lowers
// it or the forwards run out. damping is carried from step to step.
Step takeStep(Linearised& lin, const LayeredEarthResponse& forward, const QVector<double>& thickness, double mu,
              double share, double& damping, int& forwards, int maxForwards)
{
    const LayeredInversion::Sounding& s = *lin.sounding;
    const Regularisation& r = *lin.regularisation;
    const QVector<double>& model = *lin.model;
    const int n = lin.n;
    const bool halving = r.neighbours.empty();
    Step best;
    best.before = objective(r, model, lin.at->chi, lin.gates, mu);
    best.after = best.before;
    QVector<double> x;
    if (!solveAt(lin, mu, x)
        || best.before - predictedObjective(lin, x, mu) < progressNeeded(r, model, lin.at->chi, lin.gates, mu)) {
        return best;
    }
    for (int attempt = 0; attempt <= kRetries && forwards < maxForwards; ++attempt) {
        if (!halving && damping > 0.0 && !solveAt(lin, mu, x, damping)) {
            damping *= kDampingGrowth;
            continue;
        }
        double largest = 0.0;
        for (int k = 0; k < n; ++k)
            largest = std::max(largest, std::fabs(x[k] - model[k]));
        const double length = largest * share > kMaxStep ? kMaxStep / largest : share;
        QVector<double> trial(n);
        for (int k = 0; k < n; ++k)
            trial[k] = std::min(LayeredInversion::kHighest,
                                std::max(LayeredInversion::kLowest, model[k] + length * (x[k] - model[k])));
        // What the linearised problem expects of the step as taken (clipped
        // and kept within the bounds of ln rho).
        const double expected = best.before - predictedObjective(lin, trial, mu);
        if (!(expected > 0.0))
            break;
        Evaluation e = evaluate(forward, thickness, s, trial, forwards);
        const double after = e.ok ? objective(r, trial, e.chi, lin.gates, mu) : std::numeric_limits<double>::infinity();
        const double gain = (best.before - after) / expected;
        if (after < best.after) {
            best.taken = true;
            best.share = share;
            best.gain = gain;
            best.model = trial;
            best.evaluation = std::move(e);
            best.after = after;
        }
        if (gain >= kAccept) {
            // Eased the more, the closer the gain came to the prediction.
            damping *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * gain - 1.0, 3));
            if (damping < kLeastDamping)
                damping = 0.0;
            return best;
        }
        if (halving)
            share *= 0.5;
        else
            damping = damping > 0.0 ? damping * kDampingGrowth : kFirstDamping;
    }
    return best;
}

// The regularisation of a station's model on the ladder.
Regularisation regularisationFor(const QVector<double>& boundaries, double reach, double reference,
                                 const std::vector<LayeredInversion::Neighbour>& neighbours)
{
    const int n = boundaries.size();
    Regularisation r;
    r.reference = reference;
    // The pull towards the reference below the reach of the data.
    r.pull.assign(n, 0.0);
    if (reach > 0.0) {
        for (int i = 0; i < n; ++i) {
            const double top = i > 0 ? boundaries[i - 1] : 0.5 * boundaries[0];
            const double centre = i + 1 < n ? std::sqrt(top * boundaries[i]) : boundaries[i];
            const double below = std::log(centre / reach);
            r.pull[i] = below > 0.0 ? kReferenceWeight * below * below : 0.0;
        }
    }
    // Weight of the difference between layers i and i + 1.
    r.rough.assign(std::max(0, n - 1), 1.0);
    for (int i = 0; i + 1 < n; ++i) {
        if (r.pull[i + 1] > 0.0)
            r.rough[i] = kRoughnessBelowReach;
    }
    r.neighbourSum.assign(n, 0.0);
    for (const LayeredInversion::Neighbour& nb : neighbours) {
        if (nb.model.size() != n || !(nb.weight > 0.0))
            continue;
        r.neighbours.push_back(nb);
        r.neighbourWeight += nb.weight;
        for (int i = 0; i < n; ++i)
            r.neighbourSum[i] += nb.weight * nb.model[i];
    }
    return r;
}

} // namespace

LayeredInversion::LayeredInversion(const QVector<double>& boundaries, double reference, double constraint)
    : m_boundaries(boundaries)
    , m_reference(std::log(reference))
{
    // GSL's own handler would end the process on a matrix that is not
    // positive definite, which a damped step answers instead.
    static std::once_flag once;
    std::call_once(once, [] { gsl_set_error_handler_off(); });
    m_thickness.resize(std::max(0, boundaries.size() - 1));
    for (int i = 0; i < m_thickness.size(); ++i)
        m_thickness[i] = boundaries[i] - (i > 0 ? boundaries[i - 1] : 0.0);
    const double c = std::isfinite(constraint) && constraint > 0.0 ? constraint / kOccamConstraint : 0.0;
    m_target = kTargetChi * std::pow(std::max(1.0, c), kTargetGrowth);
    m_scale = std::pow(std::min(1.0, c), kTradeOffGrowth);
}

LayeredInversion::Result LayeredInversion::invert(const LayeredEarthResponse& forward, const Sounding& s,
                                                  const QVector<double>& start,
                                                  const std::vector<Neighbour>& neighbours, int maxForwards) const
{
    const int n = m_boundaries.size();
    Result result;
    result.model = start;
    for (double& m : result.model)
        m = std::min(kHighest, std::max(kLowest, std::isfinite(m) ? m : m_reference));
    const Regularisation r = regularisationFor(m_boundaries, s.reach, m_reference, neighbours);

    Evaluation current = evaluate(forward, m_thickness, s, result.model, result.forwards);
    if (!current.ok) {
        // A start the forward cannot take: the reference half-space.
        QVector<double> flat(n, m_reference);
        current = evaluate(forward, m_thickness, s, flat, result.forwards);
        if (current.ok)
            result.model = flat;
    }
    if (!current.ok)
        return result;

    // Occam's trade-off is chosen afresh at each step until the model fits
    // to its level; from there on it stays, scaled below the pivot: a
    // continuation from Occam's model at a fixed objective, which the steps
    // then settle, not a rough step while the misfit is still far above its
    // level nor a trade-off that swings from step to step.
    QVector<double> model = result.model;
    Linearised lin;
    double damping = 0.0;
    double occam = kLeastMu;
    double hint = 0.0;  // the last choice at the whole goal
    bool fitted = false;
    int slow = 0;
    double reach = 1.0;  // the share the next step starts at
    while (result.forwards < maxForwards) {
        linearise(lin, s, r, current, model);
        double share = reach;
        if (!fitted) {
            const TradeOff t = chooseTradeOff(lin, current.chi, m_target, hint);
            if (!t.ok)
                break;
            occam = hint = t.mu;
            fitted = current.chi <= t.level * (m_scale < 1.0 ? kTargetSlackBelowPivot : kTargetSlack);
            if (!fitted && m_scale < 1.0 && t.smallest < kNearlyExact * t.level)
                occam = largestMuMeeting(lin, goalOf(t, current.chi, kAim), t.mu);
            // The jump as the trade-off takes it, bounded below: constraints
            // whose trade-offs both end at the least take the same steps.
            if (fitted && std::max(kLeastMu, m_scale * occam) * kLongJump < occam)
                share = 0.5;
        }
        const double mu = fitted ? std::max(kLeastMu, m_scale * occam) : occam;
        Step step = takeStep(lin, forward, m_thickness, mu, share, damping, result.forwards, maxForwards);
        if (!step.taken)
            break;
        if (r.neighbours.empty())
            reach = std::min(1.0, step.gain >= kGoodGain ? 2.0 * step.share : step.share);
        model = std::move(step.model);
        current = std::move(step.evaluation);
        slow = step.before - step.after < progressNeeded(r, model, current.chi, lin.gates, mu) ? slow + 1 : 0;
        if (slow >= 2)
            break;
    }

    result.model = model;
    result.chi = current.chi;
    result.finite = true;
    result.rmsRelative = relativeMisfit(s.logData, current.logResponse);
    result.depthOfInvestigation = DepthOfInvestigation::of(m_boundaries, current.jacobian, s.error);
    return result;
}
