#ifndef HW_BENCH_BENCHEARTHS_H
#define HW_BENCH_BENCHEARTHS_H

#include <QVector>

#include <vector>

// A layered earth of a benchmark, with the loop it is sounded with.
struct BenchEarth {
    const char* name;
    QVector<double> rho;        // ohm-m, top first
    QVector<double> thickness;  // m
    double radius = 20.0;       // m
};

// Earths that no test and no other benchmark tunes the inversion on, so
// that what the benchmarks count holds beyond the cases it was tuned to:
// conductive and resistive covers, thin conductors and a thin resistor,
// three- and four-layer earths, half-spaces, and two other loops.
inline const std::vector<BenchEarth>& moreEarths()
{
    static const std::vector<BenchEarth> list{
        {"5/100, h 20", {5, 100}, {20}},
        {"2/50, h 40", {2, 50}, {40}},
        {"2000/20, h 150", {2000, 20}, {150}},
        {"500/5, h 40", {500, 5}, {40}},
        {"200/2/200, h 80, 5", {200, 2, 200}, {80, 5}},
        {"500/10/500, h 40, 10", {500, 10, 500}, {40, 10}},
        {"150/3/150, h 50, 10", {150, 3, 150}, {50, 10}},
        {"1000/5/1000, h 120, 15", {1000, 5, 1000}, {120, 15}},
        {"20/500/20, h 40, 20", {20, 500, 20}, {40, 20}},
        {"300/60/15, h 40, 80", {300, 60, 15}, {40, 80}},
        {"50/500/5, h 30, 80", {50, 500, 5}, {30, 80}},
        {"10/100/1, h 20, 100", {10, 100, 1}, {20, 100}},
        {"100/20/1000, h 50, 100", {100, 20, 1000}, {50, 100}},
        {"100/20/200/5, h 30, 50, 100", {100, 20, 200, 5}, {30, 50, 100}},
        {"10/100/10/1000, h 20, 60, 40", {10, 100, 10, 1000}, {20, 60, 40}},
        {"400/40/400/4, h 60, 40, 150", {400, 40, 400, 4}, {60, 40, 150}},
        {"200/100/50/25, h 40, 40, 40", {200, 100, 50, 25}, {40, 40, 40}},
        {"3 half-space", {3}, {}},
        {"1000 half-space", {1000}, {}},
        {"30/300, h 60, 50 m loop", {30, 300}, {60}, 50.0},
        {"50/5, h 15, 10 m loop", {50, 5}, {15}, 10.0},
    };
    return list;
}

#endif // HW_BENCH_BENCHEARTHS_H
