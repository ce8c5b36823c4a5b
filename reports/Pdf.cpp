/*
 * Paints the line report page by page into an in-memory PDF, and puts it in the chosen file only
 * once the document is complete. exportReport opens the file and the writer, stores the inputs
 * through ReportInputs, and then calls the section writers in report order on one painter. Each
 * section shares the cursor Y and the page box W, H and L, and starts new pages through ensureRoom
 * or startPage. A cancel during the chart pass sets stopped, which skips the last section and
 * drops the document. closeWriter runs last and either commits the buffer to the file or cancels
 * the save file.
 */
#include "reports/Pdf.h"

#include <QDesktopServices>
#include <QDir>
#include <QSaveFile>
#include <QMarginsF>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QtCharts/QChart>

#include <cmath>

#include "model/Data_Calc.h"
#include "model/ExportFiles.h"
#include "model/ProgressTask.h"
#include "model/UserPrompt.h"
#include "reports/ReportContent.h"

namespace {

// Heights in device pixels at the writer's 300 dpi: a line of text, a table cell, and a row of
// station charts.
constexpr int kTextHeight = 100;
constexpr int kCellHeight = 150;
constexpr int kChartHeight = 1200;

} // namespace

Pdf::Pdf(QObject* parent)
    : QObject(parent),
      titleFont(ReportContent::font(24)),
      headingFont(ReportContent::font(16, 87)),
      bodyFont(ReportContent::font(12)),
      smallFont(ReportContent::font(10))
{
}

Pdf::~Pdf()
{
    // Drops anything not yet committed. With no export running, writer and file are null, so
    // deleting them does nothing and only the buffer is cleared.
    closeWriter(false);
}

void Pdf::exportReport(double line, LineInfo info, QVector<EditInfo> edits, InvParam param,
                       GridPattern pattern, double spacing, QVector<QVector<double> > curves,
                       QVector<double> times, QVector<double> stations, QImage section, QString filePath)
{
    path = filePath;
    // Fails before anything else is set up when the path is empty or the file cannot be opened for
    // writing.
    if (!openWriter()) {
        // An empty path: the dialog was cancelled.
        if (!path.isEmpty())
            UserPrompt::critical(QStringLiteral("提示"), ExportFiles::failedText(path));
        return;
    }

    setReportInputs(line, info, edits, param, pattern, spacing, curves, times, stations, section);

    bool painted = false;
    // Reset on each export, because a previous run may have been cancelled.
    stopped = false;
    {
        // The painter is scoped so that it ends its painting before closeWriter deletes the writer
        // below.
        QPainter painter(writer);
        painted = painter.isActive();
        if (painted) {
            // The viewport is the printable area inside the 30 pt margins, in device pixels. L is
            // set to the same 5% of H as the top, so the left inset follows the page height, not
            // its width.
            W = painter.viewport().width();
            H = painter.viewport().height();
            L = Y = topOfPage();
            writeTitle(&painter);
            writeWorkload(&painter);
            writeInversionParameters(&painter);
            writeElevationTable(&painter);
            writePointDetails(&painter);
            // A cancel inside writePointDetails leaves the rest of the report unpainted.
            if (!stopped)
                writeLineResults(&painter);
        }
    }
    if (stopped) {
        closeWriter(false);
        UserPrompt::information(QStringLiteral("提示"), QStringLiteral("已停止导出报告，未写入文件 %1。")
                                                          .arg(QDir::toNativeSeparators(path)));
        return;
    }
    // A painter that could not begin wrote no page: no document either.
    if (!closeWriter(painted)) {
        UserPrompt::critical(QStringLiteral("提示"), ExportFiles::failedText(path));
        return;
    }

    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("导出结束"),
                    QMessageBox::NoButton, nullptr);
    // The notice accepts itself after 500 ms. The box is the timer's context, so the timed call is
    // dropped if the box is gone first.
    QTimer::singleShot(500, &box, SLOT(accept()));
    box.exec();

    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QtCharts::QChart* Pdf::createDecayChart(QVector<double> curve)
{
    // A parentless Data_Calc is used only to build the chart; the chart itself goes to the caller.
    Data_Calc calc(nullptr);
    return calc.makeDecayChart(gateTimes, curve);
}

bool Pdf::openWriter()
{
    // The name was chosen in the report's own dialog: it is not asked again.
    if (path.isEmpty())
        return false;
    // Opened now, so that a file that cannot be written ends the export
    // before anything is painted; replaced only by a complete document.
    file = new QSaveFile(path);
    if (!file->open(QIODevice::WriteOnly)) {
        delete file;
        file = nullptr;
        return false;
    }
    // The buffer is emptied and reopened on each export, so no bytes of an earlier document remain
    // in it.
    document.setData(QByteArray());
    document.open(QIODevice::WriteOnly);
    writer = new QPdfWriter(&document);
    // At 300 dpi, every coordinate and height in this class is a device pixel at that resolution.
    writer->setResolution(300);
    writer->setPageSize(QPageSize(QPageSize::A4));
    writer->setPageMargins(QMarginsF(30, 30, 30, 30), QPageLayout::Point);
    return true;
}

bool Pdf::closeWriter(bool keep)
{
    // Deleting the writer finishes the PDF into the buffer, so it must come before the buffer's
    // data is read below.
    delete writer;
    writer = nullptr;
    document.close();
    bool saved = false;
    if (file && file->isOpen()) {
        // When keeping, the whole buffer goes to commitWhole in one call; otherwise cancelWriting
        // leaves the target file as it was. saved stays false when no file was open.
        if (keep)
            saved = ExportFiles::commitWhole(*file, document.data());
        else
            file->cancelWriting();
    }
    delete file;
    file = nullptr;
    document.setData(QByteArray());
    return saved;
}

int Pdf::topOfPage() const
{
    // Example: with H = 3000, the top of each page is at 150.
    return static_cast<int>(0.05 * H);
}

void Pdf::startPage()
{
    writer->newPage();
    Y = topOfPage();
}

void Pdf::ensureRoom(int h)
{
    // Content stops 8% of H above the bottom. Example: H = 3000 gives a limit of 2760; at Y =
    // 2700, a 150-high cell would end at 2850, so a new page starts and Y becomes 150.
    if (Y + h > H - static_cast<int>(0.08 * H))
        startPage();
}

void Pdf::writeHeading(QPainter* painter, const QString& text)
{
    painter->setFont(headingFont);
    painter->drawText(QRect(L, Y, W, kTextHeight), Qt::AlignLeft, text);
    Y += 100;
}

void Pdf::writeBodyLine(QPainter* painter, const QString& text)
{
    painter->setFont(bodyFont);
    // Body lines are indented 115 pixels past the left inset, and like headings they advance by
    // the full text height.
    painter->drawText(QRect(L + 115, Y, W, kTextHeight), Qt::AlignLeft, text);
    Y += 100;
}

void Pdf::writeCaption(QPainter* painter, const QString& text)
{
    painter->setFont(smallFont);
    // Captions are centred across the whole width starting from x = 0, and they advance only 78,
    // less than their 100-high box.
    painter->drawText(QRect(0, Y, W, kTextHeight), Qt::AlignHCenter | Qt::AlignVCenter, text);
    Y += 78;
}

void Pdf::writeTable(QPainter* painter, const QStringList& header, const QVector<QStringList>& rows, int cw)
{
    // This 2-pixel black pen draws every cell border of the table.
    painter->setPen(QPen(QBrush(Qt::black, Qt::SolidPattern), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setFont(bodyFont);
    QVector<QStringList> all;
    all.reserve(rows.size() + 1);
    all.append(header);
    all += rows;
    for (const QStringList& row : all) {
        int x = L;
        for (const QString& text : row) {
            // The check runs for each cell, but only a row's first cell can start a new page.
            // After that cell, Y is at the page top, so the rest of the row fits on the same page
            // and a row is never split.
            ensureRoom(kCellHeight);
            const QRect cell(x, Y, cw, kCellHeight);
            painter->drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter, text);
            painter->drawRects(&cell, 1);
            x += cw;
        }
        // A row without cells still advances Y by one cell height.
        Y += kCellHeight;
    }
}

void Pdf::writeTitle(QPainter* painter)
{
    painter->setFont(titleFont);
    painter->drawText(QRect(0, Y, W, kTextHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                      ReportContent::title(lineNumber));
    Y += 150;
}

void Pdf::writeWorkload(QPainter* painter)
{
    writeHeading(painter, ReportContent::workloadHeading());
    for (const QString& text : ReportContent::workloadLines(lineInfo))
        writeBodyLine(painter, text);
}

void Pdf::writeInversionParameters(QPainter* painter)
{
    writeHeading(painter, ReportContent::parametersHeading());
    for (const QString& text : ReportContent::parameterLines(invParam, methodText, gridText))
        writeBodyLine(painter, text);
}

void Pdf::writeElevationTable(QPainter* painter)
{
    writeHeading(painter, ReportContent::elevationHeading());
    writeCaption(painter, ReportContent::elevationCaption());
    // Four equal columns across the text width; for example, W = 2400 and L = 150 give 525 each.
    writeTable(painter, ReportContent::elevationHeader(), ReportContent::elevationRows(invParam.topography),
               (W - 2 * L) / 4);
}

void Pdf::writePointDetails(QPainter* painter)
{
    // The station charts always begin on a new page.
    startPage();
    writeHeading(painter, ReportContent::detailsHeading());

    const int n = stationNumbers.size();
    const int half = (W - 2 * L) / 2;
    // A chart a station: a long line's take seconds, drawn on this thread.
    ProgressTask progress(QStringLiteral("正在生成报告..."), n);
    // Charts are placed two per row. Progress and cancellation are checked once per pair, before
    // the pair is drawn, so a cancel takes effect between rows.
    for (int k = 0; k < n; k += 2) {
        progress.setDone(k);
        progress.keepResponsive();
        if (progress.cancelled()) {
            stopped = true;
            return;
        }
        int x = L;
        for (int j = k; j < k + 2 && j < n; ++j) {
            ensureRoom(kChartHeight);
            // QVector::value gives an empty curve when there are fewer curves than stations.
            QtCharts::QChart* chart = createDecayChart(stationCurves.value(j));
            chart->setTitleFont(ReportContent::chartTitleFont());
            chart->setTitle(ReportContent::chartTitle(lineNumber, stationNumbers.at(j)));
            // chartPicture takes the chart over, so nothing here deletes it. Each picture is
            // half+100 wide, and the second column starts half+70 to the right of the first.
            painter->drawPixmap(x, Y, ReportContent::chartPicture(chart, QSize(half + 100, kChartHeight)));
            x += 70 + half;
        }
        Y += kChartHeight;
    }

    writeCaption(painter, ReportContent::editCaption());
    // Three equal columns across the text width, one row per edit entry.
    writeTable(painter, ReportContent::editHeader(), ReportContent::editRows(editInfos), (W - 2 * L) / 3);
}

void Pdf::writeLineResults(QPainter* painter)
{
    startPage();
    writeHeading(painter, ReportContent::resultsHeading());

    // The text width, or less where that would run past the page, in the
    // picture's own proportions; embedded whole, so it prints sharp.
    if (!sectionPicture.isNull()) {
        // The room runs from Y down to the same bottom limit that ensureRoom uses. Example: a 2000
        // x 1000 picture in a 2700 x 2400 room becomes 2700 x 1350 at the left inset; a 1000 x
        // 2000 picture becomes 1200 x 2400, shifted 750 to the right to centre it.
        const QSizeF room(W - 2 * L, H - static_cast<int>(0.08 * H) - Y);
        const QSizeF size = QSizeF(sectionPicture.size()).scaled(room, Qt::KeepAspectRatio);
        painter->drawImage(QRectF(QPointF(L + (room.width() - size.width()) / 2.0, Y), size), sectionPicture);
    }
}
