#include <QFile>
#include <QTextStream>
#include <QtConcurrent>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "platform/inversion/InversionMethod.h"
#include "platform/inversion/LayeredEarthResponse.h"
#include "platform/inversion/LayeredInversion.h"
#include "platform/inversion/PreparedSounding.h"
#include "LibraryCurves.h"

// The inversion on curves as the field gives them: late gates in an
// absolute noise, wild gates, real soundings; and its step control when the
// forward evaluations run out.

namespace {

const double kCurrent = InversionMethod::kNominalLineCurrent;
// The default constraint of the first instrument kind (the ribbon's 1.0
// scaled).
const double kConstraint = 2.0;

using invtest::gateTimes;

struct Earth {
    const char* name;
    QVector<double> rho;        // ohm-m, top first
    QVector<double> thickness;  // m
};

const std::vector<Earth>& earths()
{
    static const std::vector<Earth> list{
        {"100/10, h 50", {100, 10}, {50}},
        {"10/100, h 50", {10, 100}, {50}},
        {"100/10/100, h 50, 40", {100, 10, 100}, {50, 40}},
        {"30/300, h 80", {30, 300}, {80}},
        {"500/50/5, h 60, 100", {500, 50, 5}, {60, 100}},
        {"1000/1, h 100", {1000, 1}, {100}},
    };
    return list;
}

struct Model {
    QVector<double> values;
    QVector<double> depths;
    // Of the point call: what it made of each gate, its forward evaluations.
    QVector<InversionMethod::GateUse> use;
    int forwards = 0;
};

Model pointModel(const QVector<double>& curve, const QVector<double>& timesUs, double current = kCurrent,
                 const InversionMethod::Survey& survey = InversionMethod::Survey(),
                 const QVector<double>& standardErrors = QVector<double>())
{
    InversionMethod inv;
    inv.setSurvey(survey);
    Model m;
    inv.pointCompute(curve, timesUs, current, m.values, m.depths, 100.0, kConstraint, standardErrors);
    m.use = inv.lastGateUse();
    m.forwards = inv.lastForwardCount();
    return m;
}

// A line of evenly spaced stations through the line call; forwards, when
// given, receives the call's forward evaluations.
QVector<Model> lineModels(const QVector<QVector<double> >& curves, const QVector<double>& timesUs,
                          const InversionMethod::Survey& survey = InversionMethod::Survey(),
                          const QVector<QVector<double> >& standardErrors = QVector<QVector<double> >(),
                          int* forwards = nullptr)
{
    QVector<GPSCoordinate> coordinates;
    for (int i = 0; i < curves.size(); ++i)
        coordinates << GPSCoordinate{1.0f, float(20 * i), float(20 * i), 0.0f, 100.0f};
    InversionMethod inv;
    inv.setSurvey(survey);
    QVector<Model> models;
    for (const DataType_ThreeResultData& r : inv.shapedProfile_LineCalc(curves, timesUs, coordinates, 100.0,
                                                                        kConstraint, 100.0, standardErrors))
        models << Model{r.value, r.z, {}, 0};
    if (forwards)
        *forwards = inv.lastForwardCount();
    return models;
}

// The model's value at a depth (m below the ground), read between its
// layers' centres (in logarithms of both): two models on different ladders
// then compare as their trends do, not as where their steps happen to fall.
double valueAt(const Model& m, double depth)
{
    const int n = m.values.size();
    if (n == 0 || m.depths.size() != n)
        return std::nan("");
    std::vector<double> centre(n);
    for (int j = 0; j < n; ++j) {
        const double bottom = -m.depths[j];
        const double top = j > 0 ? -m.depths[j - 1] : 0.5 * bottom;
        centre[j] = j + 1 < n ? std::sqrt(top * bottom) : 1.5 * top;
    }
    if (!(depth > centre[0]))
        return m.values[0];
    for (int j = 0; j + 1 < n; ++j) {
        if (depth <= centre[j + 1]) {
            const double f = std::log(depth / centre[j]) / std::log(centre[j + 1] / centre[j]);
            return std::exp(std::log(m.values[j]) + f * (std::log(m.values[j + 1]) - std::log(m.values[j])));
        }
    }
    return m.values.last();
}

// The largest factor between two models from `from` to `to` m.
double largestFactor(const Model& a, const Model& b, double from, double to)
{
    double worst = 1.0;
    for (double d = from; d <= to; d += 5.0) {
        const double r = valueAt(a, d) / valueAt(b, d);
        worst = std::isfinite(r) && r > 0.0 ? std::max(worst, std::max(r, 1.0 / r)) : HUGE_VAL;
    }
    return worst;
}

double rmsRelative(const QVector<double>& a, const QVector<double>& b, const std::vector<bool>& use)
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < a.size(); ++i) {
        if (!use[i])
            continue;
        sum += std::pow(a[i] / b[i] - 1.0, 2);
        ++count;
    }
    return count > 0 ? std::sqrt(sum / count) : 0.0;
}

struct Sounding {
    QString name;
    double side = 0.0;
    QVector<double> times;
    QVector<double> values;
    QVector<double> deviations;
};

// The real soundings beside the tests: SOUNDING name side, then per gate
// time (us), value (V/A) and its standard deviation.
QVector<Sounding> readFieldSoundings()
{
    QVector<Sounding> list;
    QFile file(QStringLiteral(HW_TEST_DATA_DIR "/field_soundings.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return list;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString text = in.readLine();
        if (text.startsWith('#'))
            continue;
        const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
        if (parts.size() == 3 && parts[0] == "SOUNDING") {
            list.append(Sounding{parts[1], parts[2].toDouble(), {}, {}, {}});
        } else if (parts.size() == 3 && !list.isEmpty()) {
            list.last().times << parts[0].toDouble();
            list.last().values << parts[1].toDouble();
            list.last().deviations << parts[2].toDouble();
        }
    }
    return list;
}

// How a row's curves and their standard errors are made.
enum ErrorCase {
    ExactValues,        // the values exact, the errors those of the floor below
    FloorInRecords,     // 2 % and a floor met at gate 30, drawn; the errors as the records tell them
    FromThreeRecords,   // the same, each error as three records estimate it
    Spike,              // 3 %, one gate three times too large, its error as small as the rest's
    NoisyGate,          // as FloorInRecords, one gate of 15 % noise 2.5 times its error off
};

} // namespace

Q_DECLARE_METATYPE(ErrorCase)

class TestInversionNoise : public QObject
{
    Q_OBJECT

private slots:
    void standardErrorsWeighTheGates_data();
    void standardErrorsWeighTheGates();
    void errorsSpendNoMoreForwards_data();
    void errorsSpendNoMoreForwards();
    void unknownErrorsLeaveTheCurveAlone_data();
    void unknownErrorsLeaveTheCurveAlone();
    void noiseFloorIsLeftOut_data();
    void noiseFloorIsLeftOut();
    void aSpikeInTheNoiseMovesNoModel_data();
    void aSpikeInTheNoiseMovesNoModel();
    void aZeroGateInALineHasNoValue_data();
    void aZeroGateInALineHasNoValue();
    void wildGatesAreNotFitted_data();
    void wildGatesAreNotFitted();
    void theBestModelIsKeptWhenTheForwardsRunOut_data();
    void theBestModelIsKeptWhenTheForwardsRunOut();
    void fieldSoundings_data();
    void fieldSoundings();
    void fieldSoundingsWithTheirDeviations_data();
    void fieldSoundingsWithTheirDeviations();
    void gateUseTellsWhatWasFitted();
};

void TestInversionNoise::standardErrorsWeighTheGates_data()
{
    QTest::addColumn<ErrorCase>("kind");
    QTest::addColumn<bool>("line");
    const struct {
        const char* name;
        ErrorCase kind;
    } kinds[] = {
        {"exact values, errors of a floor", ExactValues},
        {"a floor in the records' statistics", FloorInRecords},
        {"a floor, errors from three records", FromThreeRecords},
        {"a spike", Spike},
        {"a noisy gate", NoisyGate},
    };
    for (const auto& k : kinds) {
        QTest::newRow(qPrintable(QString("%1, point call").arg(k.name))) << k.kind << false;
        QTest::newRow(qPrintable(QString("%1, line call").arg(k.name))) << k.kind << true;
    }
}

// Given each gate's standard error, a gate that does not stand clear of it
// (twice it) is not fitted, nor any after the signal has gone under; the
// others are fitted to their errors with a 3 % relative part (within 1.25
// times, RMS); a wild gate is still set aside, while a gate off its
// neighbours by no more than its own error is weighed by it. The models
// keep within three times the earth's range above 300 m, and two in three
// within x1.5 at 20-80 m of the model of the noise-free gates that would
// stand clear of their noise (a resistive cover's model there moves with
// the weight of its deepest gates).
void TestInversionNoise::standardErrorsWeighTheGates()
{
    QFETCH(ErrorCase, kind);
    QFETCH(bool, line);
    const QVector<double> times = gateTimes();
    const int draws = 3;
    // The spike, or the noisy gate.
    const int odd = kind == Spike ? 20 : 12;
    QStringList wrong;
    QStringList far;
    int models = 0;
    for (int e : {0, 2, 5}) {
        const Earth& earth = earths()[e];
        const QVector<double> exact = invtest::libraryCurve(earth.rho, earth.thickness, times);
        const double floor = exact[30];
        QVector<double> noise(exact.size());
        QVector<double> clearTimes;
        QVector<double> clearValues;
        for (int i = 0; i < exact.size(); ++i) {
            noise[i] = kind == Spike ? 0.03 * exact[i]
                                     : std::hypot((kind == NoisyGate && i == odd ? 0.15 : 0.02) * exact[i], floor);
            if (exact[i] > 2.0 * noise[i] && !(kind == Spike && i == odd)) {
                clearTimes << times[i];
                clearValues << exact[i];
            }
        }
        QVector<QVector<double> > curves;
        QVector<QVector<double> > errors;
        for (int d = 0; d < draws; ++d) {
            std::mt19937 random(unsigned(4000 + 10 * e + d));
            std::normal_distribution<double> normal(0.0, 1.0);
            std::chi_squared_distribution<double> twoDegrees(2.0);
            QVector<double> curve = exact;
            QVector<double> error = noise;
            for (int i = 0; i < exact.size(); ++i) {
                const double relative = normal(random);
                const double absolute = normal(random);
                if (kind == Spike)
                    curve[i] = exact[i] * (1.0 + 0.03 * relative) * (i == odd ? 3.0 : 1.0);
                else if (kind == NoisyGate && i == odd)
                    curve[i] = exact[i] + 2.5 * noise[i];
                else if (kind != ExactValues)
                    curve[i] = exact[i] * (1.0 + 0.02 * relative) + floor * absolute;
                if (kind == FromThreeRecords)
                    error[i] *= std::sqrt(twoDegrees(random) / 2.0);
                if (line)
                    curve[i] = std::fabs(curve[i]);
            }
            curves << curve;
            errors << error;
        }
        QVector<Model> found;
        Model reference;
        if (line) {
            found = lineModels(curves, times, InversionMethod::Survey(), errors);
            reference = lineModels({clearValues}, clearTimes).value(0);
        } else {
            for (int d = 0; d < draws; ++d)
                found << pointModel(curves[d], times, kCurrent, InversionMethod::Survey(), errors[d]);
            reference = pointModel(clearValues, clearTimes);
        }
        const double low = *std::min_element(earth.rho.begin(), earth.rho.end()) / 3.0;
        const double high = *std::max_element(earth.rho.begin(), earth.rho.end()) * 3.0;
        for (int d = 0; d < draws; ++d) {
            const QString name = QString("%1, draw %2").arg(earth.name).arg(d);
            const Model& m = found.value(d);
            ++models;
            if (m.values.isEmpty()) {
                wrong << name + ": no model";
                continue;
            }
            const double factor = largestFactor(m, reference, 20.0, 80.0);
            if (factor > 1.5)
                far << QString("%1: x%2 at 20-80 m").arg(name).arg(factor);
            for (int j = 0; j < m.values.size() && (j == 0 || -m.depths[j - 1] < 300.0); ++j) {
                if (!(m.values[j] >= low && m.values[j] <= high)) {
                    wrong << QString("%1: %2 ohm-m above %3 m").arg(name).arg(m.values[j]).arg(-m.depths[j]);
                    break;
                }
            }
            // The fit to the noise over the gates fitted (in the line call,
            // those of clear signal).
            const QVector<double> response = invtest::modelCurve(m.values, m.depths, times);
            double squares = 0.0;
            int fitted = 0;
            for (int i = 0; i < times.size(); ++i) {
                const double v = curves[d][i];
                const bool spike = kind == Spike && i == odd;
                const bool used = line ? exact[i] > 4.0 * noise[i] && !spike
                                       : m.use.value(i) == InversionMethod::GateFitted;
                if (!line && used && !(v > 2.0 * errors[d][i]))
                    wrong << QString("%1: gate %2 fitted at %3 standard errors").arg(name).arg(i).arg(v / errors[d][i]);
                if (!line && !used && !spike && exact[i] > 5.0 * noise[i])
                    wrong << QString("%1: gate %2 of %3 standard errors not fitted").arg(name).arg(i).arg(exact[i] / noise[i]);
                if (!line && spike && m.use.value(i) != InversionMethod::GateWild)
                    wrong << QString("%1: the spike not set aside").arg(name);
                if (used) {
                    squares += std::pow((response[i] - v) / std::hypot(noise[i], 0.03 * v), 2);
                    ++fitted;
                }
            }
            const double chi = std::sqrt(squares / std::max(1, fitted));
            if (!(chi <= 1.25))
                wrong << QString("%1: fitted to %2 times the noise").arg(name).arg(chi);
        }
    }
    if (far.size() > models / 3)
        wrong << "off the noise-free model: " + far.join(", ");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
}

void TestInversionNoise::errorsSpendNoMoreForwards_data()
{
    QTest::addColumn<double>("constraint");
    // Each instrument kind's default (the ribbon's 1.0 scaled), and 1.
    for (double c : {0.5, 0.8, 1.0, 2.0})
        QTest::newRow(qPrintable(QString("constraint %1").arg(c))) << c;
}

// The same curves, given their standard errors, cost no more forward
// evaluations all together than read from the curves alone: exact curves,
// 3 % noise, 2 % and a floor met at gate 30, and 5 % and a floor met at
// gate 38 whose errors three records estimate, over six earths.
void TestInversionNoise::errorsSpendNoMoreForwards()
{
    QFETCH(double, constraint);
    const QVector<double> times = gateTimes();
    struct Case {
        QVector<double> curve;
        QVector<double> errors;
    };
    QVector<Case> cases;
    for (size_t e = 0; e < earths().size(); ++e) {
        const Earth& earth = earths()[e];
        const QVector<double> exact = invtest::libraryCurve(earth.rho, earth.thickness, times);
        const struct {
            double relative;
            int meets;  // the floor's gate, -1 for none
            bool threeRecords;
        } kinds[] = {{0.0, 30, false}, {0.03, -1, false}, {0.02, 30, false}, {0.05, 38, true}};
        for (const auto& k : kinds) {
            std::mt19937 random(unsigned(6000 + 10 * e + k.meets));
            std::normal_distribution<double> normal(0.0, 1.0);
            std::chi_squared_distribution<double> twoDegrees(2.0);
            const double floor = k.meets >= 0 ? exact[k.meets] : 0.0;
            Case c{exact, {}};
            for (int i = 0; i < exact.size(); ++i) {
                const double relative = normal(random);
                c.curve[i] = exact[i] * (1.0 + k.relative * relative) + (k.relative > 0.0 ? floor * normal(random) : 0.0);
                c.errors << std::hypot(std::max(k.relative, 1e-3) * exact[i], floor)
                                * (k.threeRecords ? std::sqrt(twoDegrees(random) / 2.0) : 1.0);
            }
            cases << c;
        }
    }
    const std::function<QPair<int, int>(const Case&)> spend = [&](const Case& c) {
        InversionMethod inv;
        QVector<double> values;
        QVector<double> depths;
        inv.pointCompute(c.curve, times, kCurrent, values, depths, 100.0, constraint);
        const int alone = inv.lastForwardCount();
        inv.pointCompute(c.curve, times, kCurrent, values, depths, 100.0, constraint, c.errors);
        return qMakePair(alone, inv.lastForwardCount());
    };
    int alone = 0;
    int withErrors = 0;
    for (const QPair<int, int>& f : QtConcurrent::blockingMapped<QVector<QPair<int, int> > >(cases, spend)) {
        alone += f.first;
        withErrors += f.second;
    }
    QVERIFY2(withErrors <= alone, qPrintable(QString("%1 forward evaluations with the errors, %2 from the curves alone")
                                                 .arg(withErrors)
                                                 .arg(alone)));
}

void TestInversionNoise::unknownErrorsLeaveTheCurveAlone_data()
{
    QTest::addColumn<QVector<double> >("errors");  // repeated over the gates
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("none") << QVector<double>();
    QTest::newRow("zero, negative, not finite") << QVector<double>{0.0, -1e-6, nan, inf};
    QTest::newRow("above every value") << QVector<double>{1.0};
}

// Errors that are unknown for every gate, or that no gate stands clear of,
// leave the curve to tell its own noise: the model is the curve's alone.
void TestInversionNoise::unknownErrorsLeaveTheCurveAlone()
{
    QFETCH(QVector<double>, errors);
    const QVector<double> times = gateTimes();
    const Earth& earth = earths()[0];
    const QVector<double> exact = invtest::libraryCurve(earth.rho, earth.thickness, times);
    std::mt19937 random(91u);
    std::normal_distribution<double> normal(0.0, 1.0);
    QVector<double> curve = exact;
    for (double& v : curve)
        v = v * (1.0 + 0.02 * normal(random)) + exact[30] * normal(random);
    QVector<double> given;
    for (int i = 0; !errors.isEmpty() && i < curve.size(); ++i)
        given << errors[i % errors.size()];
    const Model alone = pointModel(curve, times);
    const Model withErrors = pointModel(curve, times, kCurrent, InversionMethod::Survey(), given);
    QCOMPARE(withErrors.values, alone.values);
    QCOMPARE(withErrors.use, alone.use);
    for (double& v : curve)
        v = std::fabs(v);
    const QVector<Model> lineAlone = lineModels({curve, curve}, times);
    const QVector<Model> lineWithErrors = lineModels({curve, curve}, times, InversionMethod::Survey(), {given});
    QCOMPARE(lineWithErrors.size(), 2);
    QCOMPARE(lineWithErrors[0].values, lineAlone[0].values);
    QCOMPARE(lineWithErrors[1].values, lineAlone[1].values);
}

void TestInversionNoise::noiseFloorIsLeftOut_data()
{
    QTest::addColumn<bool>("line");
    QTest::newRow("as measured, through the point call") << false;
    QTest::newRow("in absolute values, through the line call") << true;
}

// 2 % relative noise and an absolute floor that the curve meets at gate 30,
// five draws of six earths: the models keep within three times the earth's
// range above 300 m (no conductor or resistor made of the noise; one in
// thirty may dip a little below it deep under a conductor, where the noise
// of the last gates it keeps can lead it), and agree within x1.5 at 20-80 m
// with the model of the same draw's gates above twice the floor as often
// as such a model agrees with that of the gates above three times the
// floor (two thirds of them: a resistive cover's model there moves with
// the trade-off its deepest gates set).
void TestInversionNoise::noiseFloorIsLeftOut()
{
    QFETCH(bool, line);
    const QVector<double> times = gateTimes();
    const int draws = 5;
    QStringList wrong;
    int close = 0;
    int inRange = 0;
    for (size_t e = 0; e < earths().size(); ++e) {
        const Earth& earth = earths()[e];
        const QVector<double> exact = invtest::libraryCurve(earth.rho, earth.thickness, times);
        const double floor = exact[30];
        QVector<QVector<double> > curves;
        QVector<Model> references;
        for (int d = 0; d < draws; ++d) {
            std::mt19937 random(unsigned(1000 + 10 * e + d));
            std::normal_distribution<double> normal(0.0, 1.0);
            QVector<double> curve = exact;
            QVector<double> aboveTimes;
            QVector<double> above;
            for (int i = 0; i < curve.size(); ++i) {
                const double relative = normal(random);
                curve[i] = curve[i] * (1.0 + 0.02 * relative) + floor * normal(random);
                if (exact[i] > 2.0 * floor) {
                    aboveTimes << times[i];
                    above << std::fabs(curve[i]);
                }
                if (line)
                    curve[i] = std::fabs(curve[i]);
            }
            curves << curve;
            references << pointModel(above, aboveTimes);
        }
        QVector<Model> models;
        if (line) {
            models = lineModels(curves, times);
        } else {
            for (const QVector<double>& curve : curves)
                models << pointModel(curve, times);
        }
        const double low = *std::min_element(earth.rho.begin(), earth.rho.end()) / 3.0;
        const double high = *std::max_element(earth.rho.begin(), earth.rho.end()) * 3.0;
        for (int d = 0; d < draws; ++d) {
            const Model& m = models[d];
            if (m.values.isEmpty()) {
                wrong << QString("%1, draw %2: no model").arg(earth.name).arg(d);
                continue;
            }
            const double factor = largestFactor(m, references[d], 20.0, 80.0);
            close += factor <= 1.5;
            bool inside = true;
            for (int j = 0; j < m.values.size() && (j == 0 || -m.depths[j - 1] < 300.0); ++j) {
                if (!(m.values[j] >= low && m.values[j] <= high)) {
                    wrong << QString("%1, draw %2: %3 ohm-m above %4 m").arg(earth.name).arg(d).arg(m.values[j]).arg(-m.depths[j]);
                    inside = false;
                    break;
                }
            }
            inRange += inside;
        }
    }
    const int models = draws * int(earths().size());
    const QString figures = QString("%1 of %2 within the range, %3 close at 20-80 m; %4")
                                .arg(inRange)
                                .arg(models)
                                .arg(close)
                                .arg(wrong.join("; "));
    QVERIFY2(inRange >= models - 1, qPrintable(figures));
    QVERIFY2(close >= 2 * models / 3, qPrintable(figures));
}

void TestInversionNoise::aSpikeInTheNoiseMovesNoModel_data()
{
    QTest::addColumn<double>("floors");
    QTest::addColumn<bool>("line");
    for (double floors : {10.0, 100.0, 1000.0}) {
        QTest::newRow(qPrintable(QString("%1 floors, point call").arg(floors))) << floors << false;
        QTest::newRow(qPrintable(QString("%1 floors, line call").arg(floors))) << floors << true;
    }
}

// One late gate far off in the noise floor (gate 40 of a curve in 2 %
// noise and a floor met at gate 30, 100 over 10 ohm-m) moves no model by
// more than x1.5 at 20-300 m, nor the deepest gate fitted by more than one,
// through the point call; along a line, where only the middle one of five
// stations has it, no station's model by more than x1.25.
void TestInversionNoise::aSpikeInTheNoiseMovesNoModel()
{
    QFETCH(double, floors);
    QFETCH(bool, line);
    const QVector<double> times = gateTimes();
    const Earth& earth = earths()[0];
    const QVector<double> exact = invtest::libraryCurve(earth.rho, earth.thickness, times);
    const double floor = exact[30];
    const int draws = 5;
    QVector<QVector<double> > curves;
    for (int d = 0; d < draws; ++d) {
        std::mt19937 random(unsigned(1000 + d));
        std::normal_distribution<double> normal(0.0, 1.0);
        QVector<double> curve = exact;
        for (double& v : curve) {
            const double relative = normal(random);
            v = v * (1.0 + 0.02 * relative) + floor * normal(random);
            if (line)
                v = std::fabs(v);
        }
        curves << curve;
    }
    QVector<Model> before;
    QVector<Model> after;
    if (line) {
        before = lineModels(curves, times);
        curves[2][40] = floors * floor;
        after = lineModels(curves, times);
    } else {
        for (QVector<double>& curve : curves) {
            before << pointModel(curve, times);
            curve[40] = floors * floor;
            after << pointModel(curve, times);
        }
    }
    auto deepestFitted = [](const Model& m) {
        int deepest = -1;
        for (int i = 0; i < m.use.size(); ++i) {
            if (m.use[i] == InversionMethod::GateFitted)
                deepest = i;
        }
        return deepest;
    };
    QStringList moved;
    for (int d = 0; d < draws; ++d) {
        // The gate's own noise is gone with it: a noise-made model may move
        // a little.
        const double factor = largestFactor(after.value(d), before.value(d), 20.0, 300.0);
        if (!(factor <= (line ? 1.25 : 1.5)))
            moved << QString("%1 %2: x%3").arg(line ? "station" : "draw").arg(d).arg(factor);
        if (!line && std::abs(deepestFitted(after[d]) - deepestFitted(before[d])) > 1)
            moved << QString("draw %1: the deepest gate fitted %2, without the spike %3")
                         .arg(d)
                         .arg(deepestFitted(after[d]))
                         .arg(deepestFitted(before[d]));
    }
    QVERIFY2(moved.isEmpty(), qPrintable(moved.join(", ")));
}

void TestInversionNoise::aZeroGateInALineHasNoValue_data()
{
    QTest::addColumn<QVector<int> >("gates");
    QTest::newRow("two late gates") << QVector<int>{38, 40};
    QTest::newRow("three late gates") << QVector<int>{36, 39, 42};
}

// In the line calls (absolute values) a gate of 0 has no value, as a curve
// shorter than the line's is filled up: the line is inverted as if those
// gates were missing, not as if the curve had fallen into a noise there.
void TestInversionNoise::aZeroGateInALineHasNoValue()
{
    QFETCH(QVector<int>, gates);
    const QVector<double> times = gateTimes();
    QVector<QVector<double> > zeros;
    for (int s = 0; s < 3; ++s) {
        std::mt19937 random(unsigned(300 + s));
        std::normal_distribution<double> normal(0.0, 1.0);
        QVector<double> curve = invtest::libraryCurve({100, 10}, {50}, times);
        for (double& v : curve)
            v *= 1.0 + 0.03 * normal(random);
        zeros << curve;
    }
    QVector<QVector<double> > missing = zeros;
    for (int i : gates) {
        zeros[1][i] = 0.0;
        missing[1][i] = std::numeric_limits<double>::quiet_NaN();
    }
    const QVector<Model> withZeros = lineModels(zeros, times);
    const QVector<Model> withoutThem = lineModels(missing, times);
    QCOMPARE(withZeros.size(), 3);
    for (int s = 0; s < 3; ++s)
        QCOMPARE(withZeros[s].values, withoutThem[s].values);
    QVector<QVector<QVector<double> > > lines{zeros};
    QVector<QVector<QVector<double> > > linesMissing{missing};
    InversionMethod inv;
    const auto threeD = inv.Three_Dimensional_Calc(lines, {times}, {}, 100.0, kConstraint, 100.0);
    const auto threeDMissing = inv.Three_Dimensional_Calc(linesMissing, {times}, {}, 100.0, kConstraint, 100.0);
    QCOMPARE(threeD.size(), 3);
    for (int s = 0; s < 3; ++s)
        QCOMPARE(threeD[s].value, threeDMissing[s].value);
}

void TestInversionNoise::wildGatesAreNotFitted_data()
{
    QTest::addColumn<QVector<int> >("gates");
    QTest::addColumn<double>("factor");
    QTest::newRow("the first gate times 3") << QVector<int>{0} << 3.0;
    QTest::newRow("the first gate times 0.3") << QVector<int>{0} << 0.3;
    QTest::newRow("the first gate near zero") << QVector<int>{0} << 1e-4;
    QTest::newRow("the last gate times 3") << QVector<int>{43} << 3.0;
    QTest::newRow("the last gate times 0.3") << QVector<int>{43} << 0.3;
    QTest::newRow("the last gate near zero") << QVector<int>{43} << 1e-4;
    QTest::newRow("a middle gate times 3") << QVector<int>{20} << 3.0;
    QTest::newRow("a middle gate times 0.3") << QVector<int>{20} << 0.3;
    QTest::newRow("a middle gate near zero") << QVector<int>{20} << 1e-4;
    QTest::newRow("a burst of three times 3") << QVector<int>{20, 21, 22} << 3.0;
    QTest::newRow("a burst of three times 0.3") << QVector<int>{20, 21, 22} << 0.3;
    QTest::newRow("the first three gates times 3") << QVector<int>{0, 1, 2} << 3.0;
    QTest::newRow("three late gates times 3") << QVector<int>{39, 40, 41} << 3.0;
    QTest::newRow("the last three gates times 0.3") << QVector<int>{41, 42, 43} << 0.3;
}

// A wild gate, or a burst of them, is not fitted: the other gates of a 3 %
// curve are fitted within 1.25 times their noise (or the 3 % floor).
void TestInversionNoise::wildGatesAreNotFitted()
{
    QFETCH(QVector<int>, gates);
    QFETCH(double, factor);
    const QVector<double> times = gateTimes();
    struct Case {
        int earth;
        unsigned seed;
    };
    QVector<Case> cases;
    for (int e : {0, 2, 5}) {
        for (unsigned d = 0; d < 3; ++d)
            cases.append({e, 2000u + 10u * unsigned(e) + d});
    }
    const std::function<QString(const Case&)> check = [&](const Case& c) {
        const Earth& earth = earths()[c.earth];
        const QVector<double> exact = invtest::libraryCurve(earth.rho, earth.thickness, times);
        std::mt19937 random(c.seed);
        std::normal_distribution<double> normal(0.0, 1.0);
        QVector<double> curve = exact;
        for (double& v : curve)
            v *= 1.0 + 0.03 * normal(random);
        for (int g : gates)
            curve[g] *= factor;
        const Model m = pointModel(curve, times);
        if (m.values.isEmpty())
            return QString("%1, seed %2: no model").arg(earth.name).arg(c.seed);
        std::vector<bool> others(curve.size(), true);
        for (int g : gates)
            others[g] = false;
        const double noise = std::max(0.03, rmsRelative(curve, exact, others));
        const double fit = rmsRelative(invtest::modelCurve(m.values, m.depths, times), curve, others);
        if (fit <= 1.25 * noise)
            return QString();
        return QString("%1, seed %2: the other gates fitted to %3 % with %4 % noise")
            .arg(earth.name)
            .arg(c.seed)
            .arg(100.0 * fit)
            .arg(100.0 * noise);
    };
    QStringList worse = QtConcurrent::blockingMapped<QStringList>(cases, check);
    worse.removeAll(QString());
    QVERIFY2(worse.isEmpty(), qPrintable(worse.join("; ")));
}

void TestInversionNoise::theBestModelIsKeptWhenTheForwardsRunOut_data()
{
    QTest::addColumn<double>("startRho");
    QTest::addColumn<bool>("neighbour");
    QTest::addColumn<double>("constraint");
    QTest::newRow("from 1 ohm-m") << 1.0 << false << 2.0;
    QTest::newRow("from 10000 ohm-m") << 10000.0 << false << 0.5;
    QTest::newRow("from 3 ohm-m, below the pivot") << 3.0 << false << 0.5;
    QTest::newRow("from 1 ohm-m, drawn to a neighbour of 1000 ohm-m") << 1.0 << true << 4.0;
}

// However the forward evaluations run out, the model returned is the best
// found so far: from far starts, one evaluation more never leaves a misfit
// larger by more than 1 % while the misfit is still far (chi above 2).
void TestInversionNoise::theBestModelIsKeptWhenTheForwardsRunOut()
{
    QFETCH(double, startRho);
    QFETCH(bool, neighbour);
    QFETCH(double, constraint);
    const QVector<double> times = gateTimes();
    std::mt19937 random(5);
    std::normal_distribution<double> normal(0.0, 1.0);
    QVector<double> curve = invtest::libraryCurve({100, 10, 100}, {50, 40}, times);
    for (double& v : curve)
        v *= 1.0 + 0.03 * normal(random);
    const PreparedSounding prepared(curve, times, kCurrent, InversionMethod::Survey());
    QVERIFY(prepared.isUsable());
    const QVector<double> ladder = PreparedSounding::ladderFor(prepared.shallowest(), prepared.deepest());
    LayeredInversion::Sounding sounding;
    sounding.logData = prepared.logData();
    sounding.error = QVector<double>(prepared.logData().size(), 0.03);
    sounding.reach = prepared.reach();
    const LayeredInversion inversion(ladder, 100.0, constraint);
    const LayeredEarthResponse forward(prepared.timesSeconds(), InversionMethod::kLoopRadius);
    const QVector<double> start(ladder.size(), std::log(startRho));
    std::vector<LayeredInversion::Neighbour> neighbours;
    if (neighbour)
        neighbours.push_back({QVector<double>(ladder.size(), std::log(1000.0)), 1.0});
    QVector<int> budgets;
    for (int k = 1; k <= 16; ++k)
        budgets << k;
    const std::function<double(const int&)> chiWith = [&](const int& budget) {
        return inversion.invert(forward, sounding, start, neighbours, budget).chi;
    };
    const QVector<double> chi = QtConcurrent::blockingMapped<QVector<double> >(budgets, chiWith);
    QStringList figures;
    for (double c : chi)
        figures << QString::number(c, 'g', 4);
    for (int k = 1; k < chi.size(); ++k) {
        if (chi[k - 1] > 2.0)
            QVERIFY2(chi[k] <= 1.01 * chi[k - 1], qPrintable(QString("chi by budget: %1").arg(figures.join(", "))));
    }
}

void TestInversionNoise::fieldSoundings_data()
{
    QTest::addColumn<int>("sounding");
    QTest::addColumn<bool>("line");
    const QVector<Sounding> soundings = readFieldSoundings();
    QVERIFY(soundings.size() == 2);
    for (int s = 0; s < soundings.size(); ++s) {
        QTest::newRow(qPrintable(soundings[s].name + ", as measured, through the point call")) << s << false;
        QTest::newRow(qPrintable(soundings[s].name + ", in absolute values, through the line call")) << s << true;
    }
}

// Two real soundings (single-loop, taken as a central loop of the loop's
// area), one with its late gates in the noise (one below zero, one near
// it): each gives a finite model, and its model from all gates agrees
// within x2 at 20-80 m with its model from the gates above twice their
// recorded deviation.
void TestInversionNoise::fieldSoundings()
{
    QFETCH(int, sounding);
    QFETCH(bool, line);
    const Sounding s = readFieldSoundings().at(sounding);
    const InversionMethod::Survey survey = InversionMethod::Survey::fromCoils(s.side, s.side, 1.0, s.side * s.side);
    QVector<double> aboveTimes;
    QVector<double> above;
    for (int i = 0; i < s.values.size(); ++i) {
        if (s.values[i] > 2.0 * s.deviations[i]) {
            aboveTimes << s.times[i];
            above << s.values[i];
        }
    }
    Model all;
    Model reference;
    if (line) {
        // The line calls take volts at their nominal current.
        auto asLine = [](const QVector<double>& v) {
            QVector<double> scaled;
            for (double x : v)
                scaled << std::fabs(x) * kCurrent;
            return QVector<QVector<double> >{scaled};
        };
        all = lineModels(asLine(s.values), s.times, survey).value(0);
        reference = lineModels(asLine(above), aboveTimes, survey).value(0);
    } else {
        all = pointModel(s.values, s.times, 1.0, survey);
        reference = pointModel(above, aboveTimes, 1.0, survey);
    }
    QVERIFY(!all.values.isEmpty() && all.values.size() == all.depths.size());
    for (double v : all.values)
        QVERIFY(std::isfinite(v) && v > 0.0);
    QStringList figures;
    for (double d : {20.0, 40.0, 80.0, 150.0})
        figures << QString("%1 | %2 ohm-m at %3 m").arg(valueAt(all, d)).arg(valueAt(reference, d)).arg(d);
    QVERIFY2(largestFactor(all, reference, 20.0, 80.0) <= 2.0, qPrintable(figures.join("; ")));
}

void TestInversionNoise::fieldSoundingsWithTheirDeviations_data()
{
    fieldSoundings_data();
}

// The same soundings with their recorded deviations as the gates' standard
// errors (the library adds its relative part, as a layered model seldom
// fits such deviations): a finite model; no gate fitted that does not
// stand twice its deviation clear, nor any after two such in a row (the
// signal has gone under); and the model from all gates within x1.5 at
// 20-150 m of the model from the gates above twice their deviation.
void TestInversionNoise::fieldSoundingsWithTheirDeviations()
{
    QFETCH(int, sounding);
    QFETCH(bool, line);
    const Sounding s = readFieldSoundings().at(sounding);
    const InversionMethod::Survey survey = InversionMethod::Survey::fromCoils(s.side, s.side, 1.0, s.side * s.side);
    Sounding above{s.name, s.side, {}, {}, {}};
    for (int i = 0; i < s.values.size(); ++i) {
        if (s.values[i] > 2.0 * s.deviations[i]) {
            above.times << s.times[i];
            above.values << s.values[i];
            above.deviations << s.deviations[i];
        }
    }
    Model all;
    Model reference;
    if (line) {
        // The line calls take volts at their nominal current, and their
        // errors scaled with them.
        auto asLine = [](const QVector<double>& v) {
            QVector<double> scaled;
            for (double x : v)
                scaled << std::fabs(x) * kCurrent;
            return QVector<QVector<double> >{scaled};
        };
        all = lineModels(asLine(s.values), s.times, survey, asLine(s.deviations)).value(0);
        reference = lineModels(asLine(above.values), above.times, survey, asLine(above.deviations)).value(0);
    } else {
        all = pointModel(s.values, s.times, 1.0, survey, s.deviations);
        reference = pointModel(above.values, above.times, 1.0, survey, above.deviations);
        QCOMPARE(all.use.size(), s.values.size());
        bool gone = false;
        for (int i = 0; i < s.values.size(); ++i) {
            const bool clear = s.values[i] > 2.0 * s.deviations[i];
            const bool fitted = all.use[i] == InversionMethod::GateFitted;
            QVERIFY2(!fitted || (clear && !gone),
                     qPrintable(QString("gate %1 (%2 us) fitted at %3 deviations")
                                    .arg(i)
                                    .arg(s.times[i])
                                    .arg(s.values[i] / s.deviations[i])));
            gone = gone || (!clear && i + 1 < s.values.size() && !(s.values[i + 1] > 2.0 * s.deviations[i + 1]));
        }
    }
    QVERIFY(!all.values.isEmpty() && all.values.size() == all.depths.size());
    for (double v : all.values)
        QVERIFY(std::isfinite(v) && v > 0.0);
    QStringList figures;
    for (double d : {20.0, 40.0, 80.0, 150.0})
        figures << QString("%1 | %2 ohm-m at %3 m").arg(valueAt(all, d)).arg(valueAt(reference, d)).arg(d);
    QVERIFY2(largestFactor(all, reference, 20.0, 150.0) <= 1.5, qPrintable(figures.join("; ")));
}

QTEST_GUILESS_MAIN(TestInversionNoise)
#include "tst_inversionnoise.moc"

// A curve with an unusable gate, a spike and late gates in a floor: the
// call tells each gate's use in the order given, and fits none of the
// gates it left out.
void TestInversionNoise::gateUseTellsWhatWasFitted()
{
    const QVector<double> times = gateTimes();
    const Earth& earth = earths()[0];
    const QVector<double> exact = invtest::libraryCurve(earth.rho, earth.thickness, times);
    const double floor = exact[30];
    std::mt19937 random(77u);
    std::normal_distribution<double> normal(0.0, 1.0);
    QVector<double> curve = exact;
    for (double& v : curve)
        v = v * (1.0 + 0.02 * normal(random)) + floor * normal(random);
    curve[3] = std::numeric_limits<double>::quiet_NaN();
    curve[12] *= 8.0;

    InversionMethod inv;
    QVector<double> values;
    QVector<double> depths;
    inv.pointCompute(curve, times, kCurrent, values, depths, 100.0, kConstraint);
    QVERIFY(!values.isEmpty());
    const QVector<InversionMethod::GateUse> use = inv.lastGateUse();
    QCOMPARE(use.size(), curve.size());
    QCOMPARE(use[3], InversionMethod::GateUnusable);
    QCOMPARE(use[12], InversionMethod::GateWild);
    QCOMPARE(use[0], InversionMethod::GateFitted);
    QCOMPARE(use.last(), InversionMethod::GateInNoise);
    for (int i = 0; i < use.size(); ++i) {
        if (exact[i] < floor)
            QVERIFY2(use[i] != InversionMethod::GateFitted, qPrintable(QString("gate %1").arg(i)));
    }

    // No model, no account of the gates.
    inv.pointCompute({1.0}, {100.0}, kCurrent, values, depths, 100.0, kConstraint);
    QVERIFY(inv.lastGateUse().isEmpty());
}
