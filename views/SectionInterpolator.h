#ifndef HW_VIEWS_SECTIONINTERPOLATOR_H
#define HW_VIEWS_SECTIONINTERPOLATOR_H

#include "model/SafeInterpolator.h"
#include "model/SharedTypes.h"

#include <QList>
#include <QVector>

// Value of a resistivity section at any (x, vertical) point, from the station
// columns: a shape-keeping (Steffen) cubic spline down each column, which
// stays between the values of the two levels around a point; linear blending
// between the two columns that bracket x, a sloped edge where only one of
// them reaches the level, a floor at the no-value level + 1, and a clip by
// the topography.
//
// The vertical coordinate grows upwards (a column's first entry is its top).
// Once prepared the object is read-only; valueAt() keeps no look-up cache and
// may be called from several threads at once.
class SectionInterpolator
{
public:
    // What a section covers: its stations, its levels (the columns' real
    // cells, from the deepest to the highest) and its values. The map and
    // the plots draw this one extent. All 0 without a column.
    struct Extent {
        double xMin = 0.0, xMax = 0.0;
        double levelMin = 0.0, levelMax = 0.0;
        double valueMin = 0.0, valueMax = 0.0;
    };

    SectionInterpolator();

    // Columns in ascending x; their blank cells are left out. Columns that
    // cannot carry a spline (empty, lengths differing, non-finite entries,
    // levels not strictly falling) should be filtered out with
    // usableColumns() first; any that remain are still skipped here so that
    // evaluation never meets them.
    void setColumns(const QList<DataType_ResultData> &columns);
    // Elevation over position. Empty: no topography clip at all.
    void setTopography(const QVector<TopoData> &topography);
    void setNoValueLevel(double level) { m_noValue = level; }

    double noValueLevel() const { return m_noValue; }
    const QList<DataType_ResultData> &columns() const { return m_columns; }
    const Extent &extent() const { return m_extent; }
    bool hasTopography() const { return m_topo.isValid(); }
    double topographyMinX() const { return m_topoMin; }
    double topographyMaxX() const { return m_topoMax; }
    // Elevation of the topography at x (NaN without topography).
    double topographyAt(double x) const;

    // Bracketing, blending and edge rule, without the topography clip.
    double interpolate(double x, double depth) const;
    // interpolate() followed by the topography clip (1e-18 outside it).
    double valueAt(double x, double depth) const;

    // The columns that a section can be drawn from: drops columns that are
    // empty, of unequal lengths, hold non-finite numbers, or whose levels do
    // not strictly fall; and every column sharing its x with such a column.
    static QList<DataType_ResultData> usableColumns(const QList<DataType_ResultData> &columns);

    // True when interpolate() found a value, false for the no-value level.
    bool hasValue(double v) const { return v >= m_noValue + 1.0; }

    static constexpr double kAboveGround = 1e-18;
    // Cells at or below this are blank (above the ground): left out of the
    // columns.
    static constexpr double kAboveGroundLimit = 1e-17;

private:
    QList<DataType_ResultData> m_columns;
    QVector<SafeInterpolator> m_splines;
    Extent m_extent;
    double m_noValue = 0.0;
    SafeInterpolator m_topo;
    double m_topoMin = 0.0;
    double m_topoMax = 0.0;
};

#endif
