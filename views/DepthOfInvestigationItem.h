#ifndef HW_VIEWS_DEPTHOFINVESTIGATIONITEM_H
#define HW_VIEWS_DEPTHOFINVESTIGATIONITEM_H

#include "views/DepthOfInvestigationLine.h"

#include <QPolygonF>
#include <QVector>

#include <qwt_plot_item.h>

class QwtRasterData;

// The depth of investigation over a section plot's spectrogram: the section
// below the line faded as the section map fades it, and the line drawn
// where it lies within the section. It reads the spectrogram's raster,
// which must outlive it.
class DepthOfInvestigationItem : public QwtPlotItem
{
public:
    DepthOfInvestigationItem(const DepthOfInvestigationLine &line, const QwtRasterData *section,
                             double xMin, double xMax, double levelMin);

    int rtti() const override { return Rtti; }
    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override;

    // Whether the line lies within the section anywhere along it.
    bool liesWithinSection() const;
    // The line as last drawn: runs of canvas pixels.
    const QVector<QPolygonF> &drawnRuns() const { return m_runs; }

    static constexpr int Rtti = QwtPlotItem::Rtti_PlotUserItem + 56;

private:
    // The section holds a value at (x, level).
    bool inside(double x, double level) const;

    DepthOfInvestigationLine m_line;
    const QwtRasterData *m_section;
    double m_xMin;
    double m_xMax;
    double m_levelMin;
    mutable QVector<QPolygonF> m_runs;
};

#endif // HW_VIEWS_DEPTHOFINVESTIGATIONITEM_H
