#ifndef HW_TEST_SECTIONFIXTURE_H
#define HW_TEST_SECTIONFIXTURE_H

#include "model/ModelFiles.h"
#include "model/SharedTypes.h"

#include <QList>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>

// A synthetic line: 21 stations 20 m apart on rolling ground, a conductive
// layer that dips along the line in a resistive host.
namespace sectionfixture {

inline double ground(double x) { return 20.0 * std::sin(x / 80.0); }

inline QList<DataType_ResultData> stations()
{
    QList<DataType_ResultData> out;
    for (int i = 0; i <= 20; ++i) {
        DataType_ResultData r;
        r.x = 20.0 * i;
        const double top = ground(r.x);
        const double layer = -60.0 + 25.0 * std::sin(r.x / 110.0);
        for (int k = 0; k <= 30; ++k) {
            const double level = top - 5.0 * k;
            const double d = (level - layer) / 18.0;
            r.depth.append(level);
            r.value.append(220.0 - 170.0 * std::exp(-d * d) + 0.15 * r.x);
        }
        out.append(r);
    }
    return out;
}

inline QVector<TopoData> topography()
{
    QVector<TopoData> t;
    for (int i = 0; i <= 20; ++i)
        t.append(TopoData{20.0 * i, ground(20.0 * i)});
    return t;
}

inline QList<DataType_ResultData> section()
{
    return ModelFiles::buildSectionGrid(stations(), 150.0, 100.0, 0.3, 0, 5.0);
}

inline QMap<float, QColor> ramp()
{
    return {{1e-18f, QColor(255, 255, 255)}, {0.05f, QColor(0, 0, 255)},
            {0.2f, QColor(0, 255, 255)},     {0.4f, QColor(0, 255, 0)},
            {0.6f, QColor(255, 255, 0)},     {0.8f, QColor(255, 128, 0)},
            {1.0f, QColor(255, 0, 0)}};
}

// Three columns of a resistive cover over a conductor, as a smoothed
// section holds them; the middle station's ground cell (70.26 at 1195.021)
// stands 2 cm above a row of another value (82.04 at 1195.000).
inline QList<DataType_ResultData> groundCellColumns()
{
    auto column = [](double x, QVector<double> depth, QVector<double> value) {
        DataType_ResultData c;
        c.x = x;
        c.depth = depth;
        c.value = value;
        return c;
    };
    const QVector<double> below{1190, 1185, 1180, 1175, 1170, 1165, 1160, 1155};
    return {column(560, QVector<double>{1197.653, 1195} + below,
                   {69.79, 80.58, 81.74, 81.33, 81.23, 80.74, 78.0, 60.0, 30.0, 15.0}),
            column(580, QVector<double>{1195.021, 1195} + below,
                   {70.26, 82.04, 85.60, 85.54, 84.70, 83.0, 79.0, 61.0, 30.0, 15.0}),
            column(600, QVector<double>{1193.8} + below, {75.0, 82.0, 83.0, 82.5, 81.0, 78.0, 60.0, 31.0, 14.0})};
}

inline QVector<TopoData> groundCellTopography()
{
    return {TopoData{560, 1197.653}, TopoData{580, 1195.021}, TopoData{600, 1193.8}};
}

// Walks down a column of the section every centimetre and returns where the
// curve value(x, level) first leaves the range of the two cells about the
// level (empty when it never does). Blank values (above the ground) are
// passed over; checked counts the levels compared.
template <typename Value>
QString curveOutsideItsCells(const DataType_ResultData &column, Value value, int *checked)
{
    *checked = 0;
    for (int i = 0; i + 1 < column.depth.size(); ++i) {
        const double lo = std::min(column.value[i], column.value[i + 1]);
        const double hi = std::max(column.value[i], column.value[i + 1]);
        for (double z = column.depth[i]; z >= column.depth[i + 1]; z -= 0.01) {
            const double v = value(column.x, z);
            if (v <= ModelFiles::kNoValueLimit)
                continue;
            ++*checked;
            if (!(v >= lo - 1e-9 && v <= hi + 1e-9))
                return QString("x %1, level %2: %3 outside %4..%5").arg(column.x).arg(z).arg(v).arg(lo).arg(hi);
        }
    }
    return QString();
}

} // namespace sectionfixture

#endif
