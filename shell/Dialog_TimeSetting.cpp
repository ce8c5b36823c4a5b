/*
 * Edits the time window in two text fields. The constructor fills them with the default pair, and
 * the caller may refill them through onTimeSettingChanged. OK reads, floors and checks both fields
 * before it emits the pair and accepts.
 */
#include "shell/Dialog_TimeSetting.h"
#include "ui_Dialog_TimeSetting.h"

#include <QIntValidator>

#include "shell/NumberField.h"

Dialog_TimeSetting::Dialog_TimeSetting(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::Dialog_TimeSetting)
{
    ui->setupUi(this);
    ui->lineEdit->setValidator(new QIntValidator(60, 3000, this));
    ui->lineEdit_2->setValidator(new QIntValidator(1000, 4000000, this));
    ui->lineEdit->setText(QString::number(m_start, 'g', 6));
    ui->lineEdit_2->setText(QString::number(m_end, 'g', 6));
}

Dialog_TimeSetting::~Dialog_TimeSetting()
{
    delete ui;
}

void Dialog_TimeSetting::onTimeSettingChanged(double start, double end, int)
{
    // Only the in-force pair moves here. start() and end() keep the pair last taken by OK, and the
    // third argument is unused.
    m_startInForce = start;
    m_endInForce = end;
    ui->lineEdit->setText(QString::number(start, 'g', 6));
    ui->lineEdit_2->setText(QString::number(end, 'g', 6));
}

void Dialog_TimeSetting::on_pushButton_OK_clicked()
{
    // Text that is no number is refused, not read as 0 and raised to the
    // floor: a window start of 10 us lies inside the turn-off. A refusal
    // leaves the dialog open on the window in force.
    double start = m_startInForce;
    double end = m_endInForce;
    if (!NumberField::read(ui->lineEdit, ui->label->text(), NumberField::AnyNumber, start)
        || !NumberField::read(ui->lineEdit_2, ui->label_2->text(), NumberField::AnyNumber, end))
        return;
    // A value under its floor is raised rather than refused, and the field shows the raised value:
    // start 5 and end 500 are taken as 10 and 1000.
    if (start < 10.0) {
        start = 10.0;
        ui->lineEdit->setText(QStringLiteral("10"));
    }
    if (end < 1000.0) {
        end = 1000.0;
        ui->lineEdit_2->setText(QStringLiteral("1000"));
    }
    // This runs after the floors, so equal values, or a start of 2000 against an end of 1500, are
    // refused.
    if (!(start < end)) {
        NumberField::refuseOrder(ui->lineEdit, ui->label->text(), start, m_startInForce, ui->lineEdit_2,
                                 ui->label_2->text(), end, m_endInForce);
        return;
    }
    m_start = m_startInForce = start;
    m_end = m_endInForce = end;
    emit signal_TimeSettingChanged(m_start, m_end);
    accept();
    close();
}

void Dialog_TimeSetting::on_pushButton_Cancel_clicked()
{
    reject();
    close();
}
