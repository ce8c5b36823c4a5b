/*
 * Builds every text, table row, font and chart picture of the line report as plain values and
 * paints nothing itself, so a writer only has to place them. Numbers go through QString::arg or
 * QString::number with fixed formats. The chart helpers build a decay chart, give it a title and
 * render it in an unshown view.
 */
#include "reports/ReportContent.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include "model/Data_Calc.h"

QString ReportContent::title(double line)
{
    return QStringLiteral("测线 %1 数据处理报告").arg(line);
}

QString ReportContent::workloadHeading() { return QStringLiteral("1. 测线工作量"); }
QString ReportContent::parametersHeading() { return QStringLiteral("2. 测线反演参数"); }
QString ReportContent::elevationHeading() { return QStringLiteral("3. 测点高程值"); }
QString ReportContent::detailsHeading() { return QStringLiteral("4. 测点数据处理详情"); }
QString ReportContent::resultsHeading() { return QStringLiteral("5. 测线成果"); }
QString ReportContent::elevationCaption() { return QStringLiteral("高程数据统计表"); }
QString ReportContent::editCaption() { return QStringLiteral("数据编辑统计表"); }

QString ReportContent::methodText(int selector)
{
    return selector == 1 ? QStringLiteral("瞬态弛豫反演方法") : QStringLiteral("二维瞬态弛豫反演");
}

QString ReportContent::gridText(int selector, GridPattern pattern, double spacing)
{
    if (selector != 1)
        return QStringLiteral("不生成网格");
    // Only selector 1 reaches this line. Any pattern other than GRID_FIXED is worded as the
    // progressive grid, with spacing as its step length.
    return pattern == GRID_FIXED ? QStringLiteral("固定网格 网格间距 %1").arg(spacing)
                                 : QStringLiteral("递进网格 递进长度 %1").arg(spacing);
}

QStringList ReportContent::workloadLines(const LineInfo& info)
{
    return {QStringLiteral("起始点号：%1").arg(info.firstStation),
            QStringLiteral("终止点号：%1").arg(info.lastStation),
            QStringLiteral("测点数量：%1 个").arg(info.stationCount),
            QStringLiteral("点距：%1 m").arg(info.stationSpacing)};
}

QStringList ReportContent::parameterLines(const InvParam& param, const QString& methodText,
                                          const QString& gridText)
{
    return {QStringLiteral("约束系数：%1").arg(param.constraintCoefficient),
            QStringLiteral("基准阻值：%1").arg(param.referenceResistivity),
            QStringLiteral("反演系数：%1").arg(param.inversionCoefficient),
            QStringLiteral("反演深度：%1").arg(param.inversionDepth),
            QStringLiteral("反演方法：") + methodText,
            QStringLiteral("网格设置：") + gridText};
}

QStringList ReportContent::elevationHeader()
{
    return {QStringLiteral("点号"), QStringLiteral("高程"), QStringLiteral("点号"), QStringLiteral("高程")};
}

QVector<QStringList> ReportContent::elevationRows(const QVector<TopoData>& topography)
{
    QVector<QStringList> rows;
    // Entries are paired: five entries give three rows, the third holding the fifth entry and two
    // empty cells, so every row has four cells.
    for (int k = 0; k < topography.size(); k += 2) {
        QStringList row;
        for (int j = k; j < k + 2; ++j) {
            if (j < topography.size()) {
                // The 'g' format with 6 significant digits shows 1234.567 as 1234.57.
                row << QString::number(topography.at(j).position, 'g', 6)
                    << QString::number(topography.at(j).elevation, 'g', 6);
            } else {
                row << QString() << QString();
            }
        }
        rows.append(row);
    }
    return rows;
}

QStringList ReportContent::editHeader()
{
    return {QStringLiteral("点号"), QStringLiteral("数据道编辑 %"), QStringLiteral("数据变化率 %(平均)")};
}

QVector<QStringList> ReportContent::editRows(const QVector<EditInfo>& edits)
{
    QVector<QStringList> rows;
    rows.reserve(edits.size());
    for (const EditInfo& e : edits) {
        // Percentages get two decimals, so 7.5 shows as 7.50; the station number uses 6
        // significant digits.
        rows.append({QString::number(e.pointNumber, 'g', 6), QString::number(e.editedPercent, 'f', 2),
                     QString::number(e.meanChangePercent, 'f', 2)});
    }
    return rows;
}

QStringList ReportContent::fontFamilies()
{
    return {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};
}

QFont ReportContent::font(int pointSize, int weight)
{
    const QStringList families = fontFamilies();
    // The first family is the primary one; setFamilies lists all three, so the later ones are
    // tried for glyphs the first one lacks.
    QFont font(families.first(), pointSize, weight);
    font.setFamilies(families);
    return font;
}

QFont ReportContent::chartTitleFont()
{
    return font(24, QFont::Bold);
}

QString ReportContent::chartTitle(double line, double station)
{
    return QStringLiteral("%1线 %2点").arg(line).arg(station);
}

QtCharts::QChart* ReportContent::decayChart(const QVector<double>& gateTimes, const QVector<double>& curve,
                                            double line, double station)
{
    Data_Calc calc(nullptr);
    // The chart returned here belongs to the caller and is only titled before being handed back.
    QtCharts::QChart* chart = calc.makeDecayChart(gateTimes, curve);
    chart->setTitleFont(chartTitleFont());
    chart->setTitle(chartTitle(line, station));
    return chart;
}

QSize ReportContent::chartPictureSize(qreal dpi)
{
    // The size scales against 96 dpi, and the picture grows by half of the scale's excess.
    // Example: 144 dpi gives s = 1.5 and a size of 1250 x 1500; 96 dpi or below gives 1000 x 1200.
    const double s = dpi / 96.0;
    if (s > 1.0)
        return QSize(static_cast<int>((s - 1.0) * 1000.0 * 0.5 + 1000.0),
                     static_cast<int>((s - 1.0) * 1200.0 * 0.5 + 1200.0));
    return QSize(1000, 1200);
}

QSize ReportContent::chartPictureSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, 96 dpi is assumed, which gives the base size.
    return chartPictureSize(screen ? screen->logicalDotsPerInch() : 96.0);
}

QPixmap ReportContent::chartPicture(QtCharts::QChart* chart, const QSize& size)
{
    // The view owns the chart from here on and takes it along.
    QtCharts::QChartView view(chart);
    view.resize(size);
    // The style sheet gives the grabbed picture a white background.
    view.setStyleSheet(QStringLiteral("background-color: white;"));
    // A size of -1 x -1 grabs the whole widget.
    return view.grab(QRect(QPoint(0, 0), QSize(-1, -1)));
}
