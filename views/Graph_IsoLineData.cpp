#include "views/Graph_IsoLineData.h"

Graph_IsoLineData::Graph_IsoLineData()
    : QObject(nullptr)
{
}

Graph_IsoLineData::~Graph_IsoLineData() = default;

void Graph_IsoLineData::prepareColumns(QList<DataType_ResultData> &columns,
                                       QVector<TopoData> topography, double depth)
{
    m_depth = depth;
    m_interp.setColumns(columns);
    const QList<DataType_ResultData> &kept = m_interp.columns();

    m_hasData = !kept.isEmpty();
    if (!m_hasData) {
        setInterval(Qt::XAxis, QwtInterval());
        setInterval(Qt::YAxis, QwtInterval());
        setInterval(Qt::ZAxis, QwtInterval());
        m_interp.setTopography(QVector<TopoData>());
        return;
    }

    const SectionInterpolator::Extent &e = m_interp.extent();
    setInterval(Qt::XAxis, QwtInterval(e.xMin, e.xMax));
    // Kept upside down (top first); Qwt then treats the vertical extent as
    // open, and value() blanks everything outside the ground.
    setInterval(Qt::YAxis, QwtInterval(e.levelMax, e.levelMin));
    // The colours span the real values (blank cells are not in the
    // columns); the floor (no-value level + 1) is the smallest of them.
    setInterval(Qt::ZAxis, QwtInterval(e.valueMin, e.valueMax));
    m_interp.setNoValueLevel(e.valueMin - 1.0);

    if (topography.isEmpty()) {
        for (const DataType_ResultData &c : kept)
            topography.append(TopoData{c.x, 0.0});
    }
    m_interp.setTopography(topography);
}

double Graph_IsoLineData::value(double x, double y) const
{
    if (!m_hasData)
        return SectionInterpolator::kAboveGround;
    const double v = m_interp.interpolate(x, y);
    // Where no column reaches nothing is known: blank, as above the ground.
    if (!m_interp.hasValue(v))
        return SectionInterpolator::kAboveGround;
    if (m_interp.hasTopography()) {
        if (x > m_interp.topographyMaxX() || x < m_interp.topographyMinX())
            return SectionInterpolator::kAboveGround;
        const double ground = m_interp.topographyAt(x);
        if (y > ground || y < ground - m_depth)
            return SectionInterpolator::kAboveGround;
    }
    return v;
}
