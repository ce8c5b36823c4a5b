#include "shell/Dialog_ChangeName.h"

#include "ui_Dialog_ChangeName.h"

#include "shell/NumberField.h"

Dialog_ChangeName::Dialog_ChangeName(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Dialog_ChangeName)
{
    ui->setupUi(this);
    ui->comboBox->addItem(QStringLiteral("点号乘以"));
    ui->comboBox->addItem(QStringLiteral("点号加上"));
    ui->comboBox->setCurrentIndex(0);
}

Dialog_ChangeName::~Dialog_ChangeName()
{
    delete ui;
}

void Dialog_ChangeName::on_pushButton_OK_clicked()
{
    // A value that is no finite number, or a factor of 0, would take every
    // station number of the line with it: it is refused, and the dialog
    // stays open on the value in force.
    const bool multiply = ui->comboBox->currentIndex() == 0;
    double value = m_value;
    if (!NumberField::read(ui->lineEdit, ui->comboBox->currentText(),
                           multiply ? NumberField::NonZero : NumberField::AnyNumber, value))
        return;
    m_multiply = multiply;
    m_value = value;
    emit changeNameRules(m_multiply, m_value);
    close();
}

void Dialog_ChangeName::on_pushButton_2_clicked()
{
    reject();
}
