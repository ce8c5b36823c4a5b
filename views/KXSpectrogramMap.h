#ifndef HW_VIEWS_KXSPECTROGRAMMAP_H
#define HW_VIEWS_KXSPECTROGRAMMAP_H

#include "model/SharedTypes.h"
#include "views/DepthOfInvestigationLine.h"
#include "views/SectionColourSpan.h"
#include "views/SectionInterpolator.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPolygonF>
#include <QRect>
#include <QVector>

class QLinearColorMap;

// A line's resistivity section as a colour map of true proportions, with
// axes and a colour bar. Rendered into one image in horizontal strips on the
// global thread pool. A paint also saves the map as "contour.png" in the
// current directory for the line reports, unless the file there is the one
// this map last wrote, unchanged, and the picture is still the same.
class KXSpectrogramMap : public QFrame
{
    Q_OBJECT
public:
    explicit KXSpectrogramMap(QWidget *parent = nullptr);
    ~KXSpectrogramMap() override;

    // Takes the section (columns in ascending x) and renders it. The colour
    // map stays owned by the caller and must outlive its use here.
    void setData(const QList<DataType_ResultData> &results, const QVector<TopoData> &topography,
                 QLinearColorMap *colours, double value);
    // New stops for the colour map; re-renders once data are there.
    void setColorMap(QMap<float, QColor> ramp);
    // Forgets the section: the map shows nothing until the next setData.
    void clear();
    // The depth of investigation of the section set next ({station number,
    // elevation} per station; empty for none): drawn as a line where it
    // lies within the section, the section below it faded, and a legend
    // entry for both. Kept until replaced or cleared.
    void setDepthOfInvestigation(const QVector<TopoData> &line);
    const DepthOfInvestigationLine &depthOfInvestigation() const { return m_doi; }
    // The line as drawn: its pixels' runs (image coordinates), one polyline
    // each; empty where it lies below the section everywhere.
    const QVector<QPolygonF> &depthOfInvestigationRuns() const { return m_doiRuns; }
    // Where the legend of the depth of investigation was drawn (null: not).
    QRect depthOfInvestigationLegend() const { return m_doiLegend; }

    double valueAt(double x, double depth) const;

    // Inversion method of the shown line (1 or 2); set by the hosting form.
    int contourMethod = 1;

    const QImage &image() const { return m_image; }
    // The map's pixel rectangle inside the image.
    QRect mapRect() const;
    bool isDataReady() const { return m_dataReady; }
    double xMin() const { return m_xMin; }
    double xMax() const { return m_xMax; }
    double depthMin() const { return m_depthMin; }
    double depthMax() const { return m_depthMax; }
    double valueMin() const { return m_valueMin; }
    double valueMax() const { return m_valueMax; }
    // The values differ by no more than their rounding (a uniform
    // half-space): the map is one colour and the bar one value
    // (SectionColourSpan).
    bool uniformValues() const;
    float scale() const { return m_scale; }
    int leftMargin() const { return m_left; }
    int rightMargin() const { return m_right; }
    int topMargin() const { return m_top; }
    int bottomMargin() const { return m_bottom; }
    int mapWidth() const { return m_mapWidth; }
    int mapHeight() const { return m_mapHeight; }

    // One band of the colour bar, bottom up: the stop's colour, the value it
    // stands for and whether its label is drawn, and where (labels must not
    // overlap).
    struct LegendBand {
        QRect rect;
        QRgb colour = 0;
        QString text;
        bool labelled = false;
        QRect labelBox;
    };
    QVector<LegendBand> colorBarBands() const;

    // The ticks an axis from min to max gets: the table's step where it
    // gives at most kMostTicks ticks, a larger round step beyond; minor
    // ticks halfway, inside the range.
    struct AxisTicks {
        double step = 0.0;
        QVector<double> major;
        QVector<double> minor;
    };
    static constexpr int kMostTicks = 25;
    static AxisTicks axisTicks(double min, double max);

    // Number of strips to render in; 0 (default) uses one per processor
    // thread. Lets the strip split be compared against a single-strip render.
    void setStripCount(int n) { m_stripCount = n; }

    // How often this map has written "contour.png".
    int contourWrites() const { return m_contourWrites; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void prepareData(const QList<DataType_ResultData> &results, const QVector<TopoData> &topography);
    void computeLayout();
    void render();
    void renderStrip(double xMax, double xMin, double depthMax, double depthMin,
                     double valueMax, double valueMin, const QRect &strip, QImage *image) const;
    void drawAxes(QPainter &painter);
    void drawColorBar(QPainter &painter);
    // The line and its legend, over the rendered map.
    void drawDepthOfInvestigation();
    void saveContour();

    float m_scale = 1.0f;
    int m_left = 0, m_right = 0, m_top = 0, m_bottom = 0;
    int m_mapWidth = 0, m_mapHeight = 0;
    QImage m_image;
    SectionInterpolator m_interp;
    double m_xMax = 0.0, m_xMin = 0.0;
    double m_depthMax = 0.0, m_depthMin = 0.0;
    double m_valueMax = 0.0, m_valueMin = 0.0;
    SectionColourSpan m_span;
    DepthOfInvestigationLine m_doi;
    // Elevation of the line under each image column (NaN: none).
    QVector<double> m_doiColumns;
    QVector<QPolygonF> m_doiRuns;
    QRect m_doiLegend;
    QLinearColorMap *m_colours = nullptr;
    double m_value = 0.0;
    int m_majorTick = 5, m_minorTick = 3, m_tickGap = 3;
    bool m_dataReady = false;
    int m_stripCount = 0;

    // The picture as last written, and the file as it was left.
    struct SavedContour {
        QString path;
        QImage image;
        quint64 render = 0;   // the render it came from
        QRect crop;
        qint64 size = -1;
        QDateTime modified;
    };
    quint64 m_renders = 0;
    SavedContour m_saved;
    int m_contourWrites = 0;
};

#endif
