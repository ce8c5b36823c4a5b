#ifndef HW_VIEWS_DEPTHOFINVESTIGATIONLINE_H
#define HW_VIEWS_DEPTHOFINVESTIGATIONLINE_H

#include "model/SharedTypes.h"

#include <QString>
#include <QVector>
#include <QtGui/qrgb.h>

// A line's depth of investigation as every section view draws it: the
// elevations below which the stations' data say little, joined along the
// line, and the section below them faded: its colours kept, their weight
// lowered towards the white of the page, so that what was measured and
// what was not are told apart at a glance.
class DepthOfInvestigationLine
{
public:
    DepthOfInvestigationLine() = default;
    // {station number, elevation} per station; points that are not finite
    // are left out, the rest taken in order of position (the last of equal
    // positions kept).
    explicit DepthOfInvestigationLine(const QVector<TopoData> &points);

    bool isEmpty() const { return m_points.isEmpty(); }
    const QVector<TopoData> &points() const { return m_points; }
    // Elevation of the line at x: linear between its stations, the nearer
    // end's beyond them; NaN without a point.
    double elevationAt(double x) const;
    // The point (x, level) lies below the line.
    bool isBelow(double x, double level) const { return level < elevationAt(x); }

    // A colour of the section below the line.
    static QRgb faded(QRgb colour);
    // The share of each colour kept below the line; the rest is white.
    static constexpr double kWeight = 0.4;
    // The legend's entries: the line, and what the fading means (the
    // latter also in lines for a narrow legend).
    static QString lineText();
    static QString fadeText();
    static QString fadeTextInLines();

private:
    QVector<TopoData> m_points;
};

#endif // HW_VIEWS_DEPTHOFINVESTIGATIONLINE_H
