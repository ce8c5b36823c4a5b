#include "platform/inversion/PreparedSounding.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/inversion/GateNoise.h"
#include "platform/inversion/LayeredEarthResponse.h"

namespace {

constexpr double kGamma72 = 3.32335097044784255118;  // Gamma(7/2) = 15 sqrt(pi) / 8

bool positiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// Normalised half-space response in terms of x = mu0 a^2 / (4 rho t): the
// voltage per ampere-turn and unit receiver area is (3 mu0 / (4 a t)) g(x),
// g(x) = P(5/2, x) / x.
double lnG(double x)
{
    return std::log(LayeredEarthResponse::gammaP52(x) / x);
}

// d ln g / d ln x
double dLnG(double x)
{
    const double p = LayeredEarthResponse::gammaP52(x);
    return p > 0.0 ? x * LayeredEarthResponse::gammaP52Derivative(x) / p - 1.0 : 1.5;
}

struct Peak {
    double x;
    double lnG;
};

// The maximum of g: x P'(x) = P(x), found once by bisection in ln x.
const Peak& responsePeak()
{
    static const Peak peak = [] {
        double lo = std::log(0.1);
        double hi = std::log(10.0);
        for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
            const double mid = 0.5 * (lo + hi);
            if (dLnG(std::exp(mid)) > 0.0)
                lo = mid;
            else
                hi = mid;
        }
        const double x = std::exp(0.5 * (lo + hi));
        return Peak{x, lnG(x)};
    }();
    return peak;
}

// Root of ln g(e^s) = lnTarget in [lo, hi], where the function is monotonic;
// safeguarded Newton in s = ln x.
double solveBranch(double lnTarget, double lo, double hi, double start)
{
    const double hLo = lnG(std::exp(lo)) - lnTarget;
    const double hHi = lnG(std::exp(hi)) - lnTarget;
    if (hLo == 0.0)
        return lo;
    if (hHi == 0.0)
        return hi;
    if ((hLo > 0.0) == (hHi > 0.0))
        return std::fabs(hLo) < std::fabs(hHi) ? lo : hi;
    const bool loNegative = hLo < 0.0;
    double s = std::min(std::max(start, lo), hi);
    for (int it = 0; it < 100; ++it) {
        const double x = std::exp(s);
        const double h = lnG(x) - lnTarget;
        if (std::fabs(h) < 1e-14)
            break;
        if ((h < 0.0) == loNegative)
            lo = s;
        else
            hi = s;
        const double d = dLnG(x);
        double next = d != 0.0 ? s - h / d : 0.5 * (lo + hi);
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (std::fabs(next - s) < 1e-14) {
            s = next;
            break;
        }
        s = next;
    }
    return s;
}

// Both roots (ln x) for a normalised target; equal at the peak and above it.
void responseRoots(double target, double& lateLnX, double& earlyLnX)
{
    const Peak& peak = responsePeak();
    const double lnTarget = std::log(target);
    const double lnPeakX = std::log(peak.x);
    if (lnTarget >= peak.lnG) {
        lateLnX = earlyLnX = lnPeakX;
        return;
    }
    // g(x) <= x^(3/2) / Gamma(7/2) bounds the late root from below (this is
    // the late-time formula), g(x) <= 1/x the early root from above.
    const double lnLate0 = (2.0 / 3.0) * (lnTarget + std::log(kGamma72));
    const double lnEarly0 = -lnTarget;
    lateLnX = solveBranch(lnTarget, std::min(lnLate0, lnPeakX), lnPeakX, lnLate0);
    earlyLnX = solveBranch(lnTarget, lnPeakX, std::max(lnEarly0, lnPeakX), lnEarly0);
}

} // namespace

template <class Gate>
void PreparedSounding::selectSignal(std::vector<Gate>& gates)
{
    const int n = static_cast<int>(gates.size());
    QVector<double> logTimes(n);
    QVector<double> values(n);
    QVector<double> positiveTimes;
    QVector<double> positiveLogs;
    for (int i = 0; i < n; ++i) {
        logTimes[i] = std::log(gates[i].t);
        values[i] = gates[i].perAmpere;
        if (values[i] > 0.0) {
            positiveTimes << logTimes[i];
            positiveLogs << std::log(values[i]);
        }
    }
    std::vector<bool> known(n);
    for (int i = 0; i < n; ++i)
        known[i] = positiveFinite(gates[i].error);
    // An error measured from a few records is itself uncertain, and one
    // read low would give its gate a weight the gate does not deserve: each
    // is taken at least as large as the median of those around it (the
    // errors change slowly from gate to gate).
    std::vector<double> measured(n);
    for (int i = 0; i < n; ++i)
        measured[i] = gates[i].error;
    std::vector<double> around;
    for (int i = 0; i < n; ++i) {
        if (!known[i])
            continue;
        around.clear();
        for (int k = std::max(0, i - kErrorsAround); k <= std::min(n - 1, i + kErrorsAround); ++k) {
            if (known[k])
                around.push_back(measured[k]);
        }
        std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
        gates[i].error = std::max(measured[i], around[around.size() / 2]);
    }
    // A gate far off its neighbours but not off them by more than its own
    // error is a noisy gate, which its error weighs, not a wild one.
    QVector<bool> wild(n, false);
    auto findWild = [&] {
        QVector<double> ownErrors;
        for (int i = 0; i < n; ++i) {
            if (values[i] > 0.0)
                ownErrors << (known[i] ? gates[i].error / values[i] : 0.0);
        }
        const QVector<bool> positiveWild = GateNoise::wildGates(positiveTimes, positiveLogs, ownErrors);
        for (int i = 0, k = 0; i < n; ++i) {
            if (values[i] > 0.0)
                wild[i] = positiveWild[k++];
        }
    };
    findWild();
    std::vector<bool> clear(n, false);
    int errorOnset = n;
    // The measured errors tell which gates carry signal: those that stand
    // clear of their error, up to where the signal has gone under (from the
    // first gate that does not, the gates that do not outnumber those that
    // do: a late gate standing clear by chance is biased high). Wild gates
    // tell nothing either way. Errors that leave fewer than
    // kFewestSignalGates gates are not believed: the curve decides alone.
    if (std::find(known.begin(), known.end(), true) != known.end()) {
        int clearCount = 0;
        int under = 0;
        for (int i = n - 1; i >= 0; --i) {
            clear[i] = known[i] && values[i] > kClearOfError * gates[i].error;
            if (!known[i] || wild[i])
                continue;
            if (clear[i]) {
                ++clearCount;
            } else if (++under >= clearCount) {
                errorOnset = i;
            }
        }
        int carrying = 0;
        for (int i = 0; i < errorOnset; ++i)
            carrying += clear[i] && !wild[i];
        if (carrying < kFewestSignalGates) {
            std::fill(known.begin(), known.end(), false);
            errorOnset = n;
            findWild();
        }
    }
    // Gates without a measured error: the floor the curve shows.
    GateNoise::Floor floor;
    floor.onset = n;
    if (std::find(known.begin(), known.end(), false) != known.end())
        floor = GateNoise::floorOf(logTimes, values, wild);
    // Before the curve falls into the noise, each gate as it is: a gate of
    // low value there is not left out for it (which would leave the gates
    // kept near the floor biased high).
    auto inNoise = [&](int i) {
        if (i >= errorOnset)
            return true;
        return known[i] ? !clear[i] : i >= floor.onset || !(values[i] > 0.0);
    };
    auto above = [&](int i) { return !inNoise(i) && !wild[i]; };
    // A floor above all but a gate or two is no floor: such a curve is not
    // a decay at all, and its model is the best the search finds.
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += above(i);
    if (count < kFewestSignalGates) {
        floor.level = 0.0;
        floor.onset = n;
    }
    m_floor = kFloorMargin * floor.level;
    std::vector<Gate> signal;
    for (int i = 0; i < n; ++i) {
        if (above(i)) {
            signal.push_back(gates[i]);
            signal.back().error = kFloorMargin * (known[i] ? gates[i].error : floor.level);
        }
        // In the noise, a gate is told as such even where it also lies far
        // off its neighbours.
        m_use[gates[i].index] = above(i)                ? InversionMethod::GateFitted
                                : wild[i] && !inNoise(i) ? InversionMethod::GateWild
                                                         : InversionMethod::GateInNoise;
    }
    m_leftOut = n - static_cast<int>(signal.size());
    gates = std::move(signal);
}

PreparedSounding::PreparedSounding(const QVector<double>& curve, const QVector<double>& timesUs, double current,
                                   const InversionMethod::Survey& survey, const QVector<double>& standardErrors)
{
    if (!positiveFinite(current) || !positiveFinite(survey.loopRadius) || !positiveFinite(survey.transmitterTurns)
        || !positiveFinite(survey.receiverArea)) {
        return;
    }
    struct Gate {
        double t;
        double perAmpere;
        int index;
        double error;  // per ampere; unknown when not finite and > 0
    };
    std::vector<Gate> gates;
    const int n = std::min(curve.size(), timesUs.size());
    m_use.fill(InversionMethod::GateUnusable, curve.size());
    const double scale = current * survey.transmitterTurns * survey.receiverArea;
    for (int i = 0; i < n; ++i) {
        const double t = timesUs[i] * 1e-6;
        const double v = curve[i] / scale;
        const double error = i < standardErrors.size() ? standardErrors[i] / scale : 0.0;
        if (positiveFinite(t) && std::isfinite(v))
            gates.push_back({t, v, i, error});
    }
    std::stable_sort(gates.begin(), gates.end(), [](const Gate& l, const Gate& r) { return l.t < r.t; });
    selectSignal(gates);
    const int m = static_cast<int>(gates.size());
    if (m < 2)
        return;

    const double a = survey.loopRadius;
    m_timesS.resize(m);
    m_logData.resize(m);
    m_absoluteNoise.resize(m);
    m_apparentLnRho.resize(m);
    m_gateDepth.resize(m);
    m_logTimes.resize(m);
    double previousLnRho = 0.0;
    for (int i = m - 1; i >= 0; --i) {
        const double t = gates[i].t;
        m_timesS[i] = t;
        m_logTimes[i] = std::log(t);
        m_logData[i] = std::log(gates[i].perAmpere);
        m_absoluteNoise[i] = gates[i].error;
        const double target = gates[i].perAmpere / (3.0 * InversionMethod::kMu0 / (4.0 * a * t));
        const double lnScale = std::log(InversionMethod::kMu0 * a * a / (4.0 * t));  // ln rho = lnScale - ln x
        double lateLnX = 0.0;
        double earlyLnX = 0.0;
        responseRoots(target, lateLnX, earlyLnX);
        double lnX = lateLnX;
        if (i < m - 1) {
            const double previousLnX = lnScale - previousLnRho;
            if (std::fabs(earlyLnX - previousLnX) < std::fabs(lateLnX - previousLnX))
                lnX = earlyLnX;
        }
        previousLnRho = lnScale - lnX;
        m_apparentLnRho[i] = previousLnRho;
        m_gateDepth[i] = 0.5 * std::sqrt(2.0 * t * std::exp(previousLnRho) / InversionMethod::kMu0);
    }
    m_shallowest = *std::min_element(m_gateDepth.cbegin(), m_gateDepth.cend());
    m_deepest = *std::max_element(m_gateDepth.cbegin(), m_gateDepth.cend());
    m_usable = positiveFinite(m_shallowest) && positiveFinite(m_deepest);
}

QVector<double> PreparedSounding::ladderFor(double shallowest, double deepest)
{
    const double top = std::max(1.0, 0.5 * shallowest);
    const double reach = std::max(8.0 * top, InversionMethod::kReachBelowData * deepest);
    const double span = std::log(reach / top);
    const int count = std::min(InversionMethod::kLadderMaxLayers - 4,
                               std::max(InversionMethod::kLadderMinLayers,
                                        static_cast<int>(std::lround(span / std::log(InversionMethod::kLadderGrowth))) + 1));
    QVector<double> ladder(count);
    for (int i = 0; i < count; ++i)
        ladder[i] = top * std::exp(span * i / (count - 1));
    const double bottom = InversionMethod::kLadderBelowData / InversionMethod::kReachBelowData * reach;
    while (ladder.last() < bottom && ladder.size() < InversionMethod::kLadderMaxLayers)
        ladder.append(ladder.last() * InversionMethod::kLadderGrowthBelowReach);
    return ladder;
}

QVector<double> PreparedSounding::startModel(const QVector<double>& ladder) const
{
    std::vector<std::pair<double, double> > points;
    for (int i = 0; i < m_gateDepth.size(); ++i)
        points.emplace_back(std::log(m_gateDepth[i]), m_apparentLnRho[i]);
    std::sort(points.begin(), points.end());
    QVector<double> model(ladder.size());
    for (int j = 0; j < ladder.size(); ++j) {
        const double top = j > 0 ? ladder[j - 1] : 0.5 * ladder[0];
        const double z = std::log(j + 1 < ladder.size() ? std::sqrt(top * ladder[j]) : ladder[j]);
        if (z <= points.front().first) {
            model[j] = points.front().second;
        } else if (z >= points.back().first) {
            model[j] = points.back().second;
        } else {
            size_t k = 0;
            while (k + 1 < points.size() && points[k + 1].first < z)
                ++k;
            const double span = points[k + 1].first - points[k].first;
            const double f = span > 0.0 ? (z - points[k].first) / span : 0.0;
            model[j] = points[k].second + f * (points[k + 1].second - points[k].second);
        }
    }
    return model;
}
