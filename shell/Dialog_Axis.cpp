#include "shell/Dialog_Axis.h"
#include "ui_Dialog_Axis.h"

#include "shell/NumberField.h"

Dialog_Axis::Dialog_Axis(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Dialog_Axis)
{
    ui->setupUi(this);
    // The stored limits start as the fields show them.
    m_xMin = ui->lineEdit_xMin->text().toDouble();
    m_xMax = ui->lineEdit_xMax->text().toDouble();
    m_yMin = ui->lineEdit_yMin->text().toDouble();
    m_yMax = ui->lineEdit_yMax->text().toDouble();
}

Dialog_Axis::~Dialog_Axis()
{
    delete ui;
}

void Dialog_Axis::on_pushButton_OK_clicked()
{
    // Both axes are logarithmic: nothing is taken unless all four limits
    // can be, each above 0 and within the doubles, each axis the right way
    // up. A refusal leaves the dialog open on the limits in force.
    double xMin = m_xMin;
    double xMax = m_xMax;
    double yMax = m_yMax;
    double yMin = m_yMin;
    if (!NumberField::read(ui->lineEdit_xMin, ui->label->text(), NumberField::LogAxisLimit, xMin)
        || !NumberField::read(ui->lineEdit_xMax, ui->label_2->text(), NumberField::LogAxisLimit, xMax)
        || !NumberField::read(ui->lineEdit_yMax, ui->label_4->text(), NumberField::LogAxisLimit, yMax)
        || !NumberField::read(ui->lineEdit_yMin, ui->label_3->text(), NumberField::LogAxisLimit, yMin))
        return;
    if (!(xMin < xMax)) {
        NumberField::refuseOrder(ui->lineEdit_xMin, ui->label->text(), xMin, m_xMin, ui->lineEdit_xMax,
                                 ui->label_2->text(), xMax, m_xMax);
        return;
    }
    if (!(yMin < yMax)) {
        NumberField::refuseOrder(ui->lineEdit_yMin, ui->label_3->text(), yMin, m_yMin, ui->lineEdit_yMax,
                                 ui->label_4->text(), yMax, m_yMax);
        return;
    }
    m_xMin = xMin;
    m_xMax = xMax;
    m_yMax = yMax;
    m_yMin = yMin;
    emit signalChartAxisScaleChanged(m_xMax, m_xMin, m_yMax, m_yMin);
    close();
}

void Dialog_Axis::on_pushButton_Cancle_clicked()
{
    close();
}
