#include "platform/inversion/LayeredInversion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/inversion/LayeredEarthResponse.h"

namespace {

// The range of the trade-off mu, run through in steps of a third of a
// decade; the least keeps the system solvable whatever the constraint.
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
// Halvings of a step, and the share of its predicted gain below which a
// shorter one is tried as well.
constexpr int kShrinks = 3;
constexpr double kUsefulGain = 0.25;
// How near the smallest predicted misfit a model must come while the goal
// is out of reach.
constexpr double kNearest = 0.02;
// How far above the target a smoothing step may leave the misfit, and the
// largest change of ln rho of a step that ends the iteration once fitted.
constexpr double kTargetSlack = 1.02;
constexpr double kConverged = 0.03;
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

// Cholesky factorisation in place (lower triangle, row-major n x n); false
// when the matrix is not positive definite.
bool factorise(std::vector<double>& a, int n)
{
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        if (!(d > 0.0) || !std::isfinite(d))
            return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            double v = a[i * n + j];
            for (int k = 0; k < j; ++k)
                v -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = v / d;
        }
    }
    return true;
}

void solve(const std::vector<double>& l, int n, std::vector<double>& x)
{
    for (int i = 0; i < n; ++i) {
        double v = x[i];
        for (int k = 0; k < i; ++k)
            v -= l[i * n + k] * x[k];
        x[i] = v / l[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double v = x[i];
        for (int k = i + 1; k < n; ++k)
            v -= l[k * n + i] * x[k];
        x[i] = v / l[i * n + i];
    }
}

} // namespace

LayeredInversion::LayeredInversion(const QVector<double>& boundaries, double reference, double constraint)
    : m_boundaries(boundaries)
    , m_reference(std::log(reference))
{
    m_thickness.resize(std::max(0, boundaries.size() - 1));
    for (int i = 0; i < m_thickness.size(); ++i)
        m_thickness[i] = boundaries[i] - (i > 0 ? boundaries[i - 1] : 0.0);
    const double c = std::isfinite(constraint) && constraint > 0.0 ? constraint / kOccamConstraint : 0.0;
    m_target = kTargetChi * std::pow(std::max(1.0, c), kTargetGrowth);
    m_scale = std::pow(std::min(1.0, c), kTradeOffGrowth);
}

LayeredInversion::Result LayeredInversion::invert(const LayeredEarthResponse& forward, const Sounding& s,
                                                  const QVector<double>& start,
                                                  const std::vector<Neighbour>& neighbours,
                                                  int maxIterations) const
{
    const int n = m_boundaries.size();
    const int gates = s.logData.size();
    Result result;
    result.model = start;
    for (double& m : result.model)
        m = std::min(kHighest, std::max(kLowest, std::isfinite(m) ? m : m_reference));

    // The pull towards the reference below the reach of the data.
    QVector<double> pull(n, 0.0);
    if (s.reach > 0.0) {
        for (int i = 0; i < n; ++i) {
            const double top = i > 0 ? m_boundaries[i - 1] : 0.5 * m_boundaries[0];
            const double centre = i + 1 < n ? std::sqrt(top * m_boundaries[i]) : m_boundaries[i];
            const double below = std::log(centre / s.reach);
            pull[i] = below > 0.0 ? kReferenceWeight * below * below : 0.0;
        }
    }
    // Weight of the difference between layers i and i + 1.
    QVector<double> rough(std::max(0, n - 1), 1.0);
    for (int i = 0; i + 1 < n; ++i) {
        if (pull[i + 1] > 0.0)
            rough[i] = kRoughnessBelowReach;
    }
    double neighbourWeight = 0.0;
    QVector<double> neighbourSum(n, 0.0);
    for (const Neighbour& nb : neighbours) {
        if (nb.model.size() != n || !(nb.weight > 0.0))
            continue;
        neighbourWeight += nb.weight;
        for (int i = 0; i < n; ++i)
            neighbourSum[i] += nb.weight * nb.model[i];
    }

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

    QVector<double> model = result.model;
    int stalls = 0;
    std::vector<double> h(n * n);
    std::vector<double> g(n);
    std::vector<double> a(n * n);
    std::vector<double> x(n);
    // Solves the linearised problem at mu into x; false when it cannot.
    auto solveAt = [&](double mu) {
        for (int k = 0; k < n; ++k) {
            for (int l = 0; l <= k; ++l)
                a[k * n + l] = h[k * n + l];
            // mu (R'R + neighbours) + S
            const double diagonal = (k > 0 ? rough[k - 1] : 0.0) + (k + 1 < n ? rough[k] : 0.0) + neighbourWeight;
            // The pull grows with mu, so that it outweighs the roughness
            // below the reach at every mu.
            a[k * n + k] += mu * diagonal + (1.0 + mu) * pull[k];
            if (k > 0)
                a[k * n + k - 1] -= mu * rough[k - 1];
            x[k] = g[k] + mu * neighbourSum[k] + (1.0 + mu) * pull[k] * m_reference;
        }
        if (!factorise(a, n))
            return false;
        solve(a, n, x);
        return true;
    };
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        // H = J'W'WJ, g = J'W'W (r + J m)
        std::fill(h.begin(), h.end(), 0.0);
        std::fill(g.begin(), g.end(), 0.0);
        for (int j = 0; j < gates; ++j) {
            const double w = 1.0 / (s.error[j] * s.error[j]);
            const double* row = &current.jacobian[j * n];
            double jm = 0.0;
            for (int k = 0; k < n; ++k)
                jm += row[k] * model[k];
            const double rhs = w * (s.logData[j] - current.logResponse[j] + jm);
            for (int k = 0; k < n; ++k) {
                g[k] += row[k] * rhs;
                const double wk = w * row[k];
                for (int l = 0; l <= k; ++l)
                    h[k * n + l] += wk * row[l];
            }
        }
        // Occam's choice: the largest mu whose predicted misfit meets the
        // goal; while none does, the largest that comes within kNearest of
        // the smallest predicted misfit (the last bit of fit costs the most
        // roughness, and noise a little above the errors would otherwise
        // take the roughest model). A coarse sweep down from the ceiling
        // brackets it, bisection in ln mu finds it.
        auto predictedChi = [&](double mu) {
            if (!solveAt(mu))
                return std::numeric_limits<double>::infinity();
            double sum = 0.0;
            for (int j = 0; j < gates; ++j) {
                const double* row = &current.jacobian[j * n];
                double change = 0.0;
                for (int k = 0; k < n; ++k)
                    change += row[k] * (x[k] - model[k]);
                const double r = (s.logData[j] - current.logResponse[j] - change) / s.error[j];
                sum += r * r;
            }
            return std::sqrt(sum / std::max(1, gates));
        };
        const double goal = std::max(m_target, current.chi / 3.0);
        std::vector<std::pair<double, double> > tried;  // mu, predicted chi
        double smallestChi = std::numeric_limits<double>::infinity();
        for (double mu = kCeiling; mu >= kLeastMu * 0.999; mu /= kMuStep) {
            const double chi = predictedChi(mu);
            tried.emplace_back(mu, chi);
            smallestChi = std::min(smallestChi, chi);
            if (chi <= goal)
                break;
        }
        if (!std::isfinite(smallestChi))
            break;
        const double threshold = smallestChi <= goal ? goal : (1.0 + kNearest) * smallestChi;
        size_t found = 0;
        while (!(tried[found].second <= threshold))
            ++found;
        double occam = tried[found].first;
        if (found > 0) {
            double fails = tried[found - 1].first;
            for (int k = 0; k < kRefinements; ++k) {
                const double mid = std::sqrt(occam * fails);
                if (predictedChi(mid) <= threshold)
                    occam = mid;
                else
                    fails = mid;
            }
        }
        const double mu = std::max(kLeastMu, m_scale * occam);
        const double predicted = predictedChi(mu);
        if (!std::isfinite(predicted))
            break;
        QVector<double> step(n);
        double largest = 0.0;
        for (int k = 0; k < n; ++k) {
            step[k] = x[k] - model[k];
            largest = std::max(largest, std::fabs(step[k]));
        }
        double share = 1.0;
        if (largest > kMaxStep) {
            for (double& v : step)
                v *= kMaxStep / largest;
            share = kMaxStep / largest;
            largest = kMaxStep;
        }
        // The misfit the model can be held to: the target, or while that is
        // out of reach what the search found within reach. Within it a step
        // may smooth the model or draw it towards its neighbours.
        const double level = std::max(m_target, std::min(threshold, (1.0 + kNearest) * smallestChi));
        // Shorter steps are tried while the last one was refused, or while
        // it gained less than kUsefulGain of what the linearised problem
        // predicts for it (it reached past where that holds) and a shorter
        // one gains more.
        bool accepted = false;
        const bool fitted = current.chi <= level * kTargetSlack;
        const double before = current.chi;
        QVector<double> best;
        Evaluation bestEvaluation;
        double bestLargest = 0.0;
        for (int shrink = 0; shrink <= kShrinks; ++shrink) {
            QVector<double> trial(n);
            for (int k = 0; k < n; ++k)
                trial[k] = std::min(kHighest, std::max(kLowest, model[k] + step[k]));
            Evaluation e = evaluate(forward, m_thickness, s, trial, result.forwards);
            const bool acceptable = e.ok && (e.chi < before || (fitted && e.chi <= level * kTargetSlack));
            if (acceptable && (!accepted || e.chi < bestEvaluation.chi)) {
                accepted = true;
                best = trial;
                bestEvaluation = std::move(e);
                bestLargest = largest;
                if (fitted || before - bestEvaluation.chi >= kUsefulGain * share * (before - predicted))
                    break;
            } else if (accepted) {
                break;
            }
            for (double& v : step)
                v *= 0.5;
            largest *= 0.5;
            share *= 0.5;
        }
        if (accepted) {
            model = best;
            current = std::move(bestEvaluation);
            largest = bestLargest;
            stalls = current.chi > m_target && current.chi > 0.99 * before ? stalls + 1 : 0;
        }
        if (!accepted || stalls >= 2)
            break;
        if (current.chi <= level * kTargetSlack && largest < kConverged)
            break;
    }

    result.model = model;
    result.chi = current.chi;
    result.finite = true;
    double sum = 0.0;
    for (int j = 0; j < gates; ++j) {
        const double rel = std::exp(current.logResponse[j] - s.logData[j]) - 1.0;
        sum += rel * rel;
    }
    result.rmsRelative = gates > 0 ? std::sqrt(sum / gates) : 0.0;
    return result;
}
