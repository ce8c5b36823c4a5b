#ifndef HW_DIALOG_TIMESETTING_H
#define HW_DIALOG_TIMESETTING_H

#include <QDialog>

namespace Ui {
class Dialog_TimeSetting;
}

// Asks for the start and end of the time window. "确定" sends the pair (after
// raising too small values to their floors) and accepts. A field that holds
// no number, or a start not below the end, is refused with a message naming
// the field; the dialog stays open on the window in force.
class Dialog_TimeSetting : public QDialog
{
    Q_OBJECT

public:
    explicit Dialog_TimeSetting(QWidget* parent = nullptr);
    ~Dialog_TimeSetting() override;

    // The values last taken by "确定" (150 and 4e6 before the first).
    double start() const { return m_start; }
    double end() const { return m_end; }

signals:
    void signal_TimeSettingChanged(double start, double end);

public slots:
    // Puts the window in force into the fields.
    void onTimeSettingChanged(double start, double end, int);

private slots:
    void on_pushButton_OK_clicked();
    void on_pushButton_Cancel_clicked();

private:
    Ui::Dialog_TimeSetting* ui;
    double m_start = 150.0;
    double m_end = 4e6;
    // The window in force, as last put into the fields by the caller or
    // taken by "确定": what a refused field shows again.
    double m_startInForce = 150.0;
    double m_endInForce = 4e6;
};

#endif
