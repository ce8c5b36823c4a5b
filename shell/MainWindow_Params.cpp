// Parameter entry, processing modes, settings dialogs and the parameter file
// written at exit.

#include "shell/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDockWidget>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QValueAxis>

#include <memory>

#include "model/DataModel.h"
#include "model/ProgressTask.h"
#include "model/UserPrompt.h"
#include "shell/Dialog_Axis.h"
#include "shell/Dialog_ColorMap.h"
#include "shell/Dialog_GridSetting.h"
#include "shell/Dialog_InvAxis.h"
#include "shell/Dialog_TimeSetting.h"
#include "shell/NumberField.h"
#include "views/Form_1DGraph.h"
#include "views/Form_2DGraph.h"
#include "views/KX_VolScheme2.h"

// Each group holds four actions: a heading entry and three choices. Every caller passes the same
// flag for the heading and the first choice, so picking the first choice also checks the heading.
// For example, (true, true, false, false) checks entries 0 and 1 and unchecks 2 and 3.
void MainWindow::checkGroup(QAction* const group[4], bool a, bool b, bool c, bool d)
{
    const bool marks[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        // Each group array starts as all null, and an entry the ribbon did not create stays null;
        // it is skipped rather than dereferenced.
        if (group[i])
            group[i]->setChecked(marks[i]);
    }
}

// Sends the whole record, not just the field that changed, so the controller always holds every
// parameter together.
void MainWindow::sendParameters()
{
    emit signal_curInvsionParamChanged(m_invParam);
}

bool MainWindow::readParameterEdit(QLineEdit* edit, const QString& label, bool positive, double& value)
{
    // The refusal's message takes the focus, which finishes the edit again.
    if (m_refusingEdit)
        return false;
    // The flag is set before the read. A second editingFinished, raised while NumberField's
    // refusal message holds the focus, then returns false at once instead of showing a second
    // message.
    m_refusingEdit = true;
    const bool taken =
        NumberField::read(edit, label, positive ? NumberField::Positive : NumberField::AnyNumber, value);
    // Cleared whether the text was taken or refused, so the next real edit is read.
    m_refusingEdit = false;
    // Only accepted text counts as a change; closeEvent uses this flag to offer saving
    // configure.ini.
    if (taken)
        m_parametersChanged = true;
    return taken;
}

void MainWindow::on_lineEdit1EditingFinished()
{
    // Station numbers accept any number, so the initial -1 can stay. A refused edit leaves both
    // the member and the record as they were and sends nothing.
    if (!readParameterEdit(m_lineEditStart, QStringLiteral("起始点号"), false, m_startStation))
        return;
    m_invParam.startStation = m_startStation;
    sendParameters();
}

void MainWindow::on_lineEdit2EditingFinished()
{
    if (!readParameterEdit(m_lineEditEnd, QStringLiteral("终止点号"), false, m_endStation))
        return;
    m_invParam.endStation = m_endStation;
    sendParameters();
}

void MainWindow::on_lineEditCofEditingFinished()
{
    // Both coefficients accept any number; only the accepted value reaches the record.
    if (!readParameterEdit(m_lineEditCof, QStringLiteral("约束系数"), false, m_constraint))
        return;
    m_invParam.constraintCoefficient = m_constraint;
    sendParameters();
}

void MainWindow::on_lineEditSmoothEditingFinished()
{
    if (!readParameterEdit(m_lineEditSmooth, QStringLiteral("反演系数"), false, m_smooth))
        return;
    m_invParam.inversionCoefficient = m_smooth;
    sendParameters();
}

void MainWindow::on_lineEditResEditingFinished()
{
    // Reference resistivity and depth must be positive, unlike the station and coefficient fields
    // above.
    if (!readParameterEdit(m_lineEditRes, QStringLiteral("基准阻值"), true, m_resistivity))
        return;
    m_invParam.referenceResistivity = m_resistivity;
    sendParameters();
}

void MainWindow::on_lineEditDepthEditingFinished()
{
    if (!readParameterEdit(m_lineEditDepth, QStringLiteral("反演深度"), true, m_depth))
        return;
    m_invParam.inversionDepth = m_depth;
    sendParameters();
}

// Called through the time dialog's signal. It updates the record but neither sends it nor marks
// parameters changed; the command that ran the dialog does that. Once set, the window start
// survives later opens.
void MainWindow::onSignalTimeSettingChanged(double start, double end)
{
    m_invParam.timeWindowStart = start;
    m_invParam.timeWindowEnd = end;
    m_timeWindowSetByUser = true;
}

// The dialog's fields are loaded from the record before it runs. The result is the dialog's exec
// code, which callers compare with QDialog::Accepted.
int MainWindow::runTimeDialog()
{
    // The fields keep what was last typed, which need not be in force.
    m_timeDialog->onTimeSettingChanged(m_invParam.timeWindowStart, m_invParam.timeWindowEnd, 0);
    return UserPrompt::exec(m_timeDialog);
}

void MainWindow::presetForProjectKind(const QString& suffix)
{
    // A MORSA project sets instrument kind 1 and checks the group's third entry. QELVA sets kind 3
    // and checks the heading and first entry. The window starts at 80 or 150 unless the user set
    // it in this session.
    if (suffix == QLatin1String("MORSA")) {
        m_invParam.instrumentKind = 1;
        checkGroup(m_machine, false, false, true, false);
        if (!m_timeWindowSetByUser)
            m_invParam.timeWindowStart = 80.0;
    } else if (suffix == QLatin1String("QELVA")) {
        m_invParam.instrumentKind = 3;
        checkGroup(m_machine, true, true, false, false);
        if (!m_timeWindowSetByUser)
            m_invParam.timeWindowStart = 150.0;
    } else {
        // Any other suffix changes nothing and sends nothing. Neither branch marks parameters
        // changed, so an open alone never prompts to save configure.ini.
        return;
    }
    // The open's own doing, not a change the user is asked to keep; the
    // controller needs it before the project's first station is shown.
    sendParameters();
}

// --- Instrument ---

void MainWindow::on_actionMachineSeting_triggerd()
{
    // The check marks and kind 3 are set before the dialog runs. On cancel nothing is sent or
    // marked changed, but the record still holds kind 3, which goes out with the next send.
    checkGroup(m_machine, true, true, false, false);
    m_invParam.instrumentKind = 3;
    if (runTimeDialog() == QDialog::Accepted) {
        m_parametersChanged = true;
        sendParameters();
    }
}

void MainWindow::on_actionMachineSeting_triggerd(bool)
{
    on_actionMachineSeting_triggerd();
}

void MainWindow::on_actionMORSA18_triggerd()
{
    // Presets a window of 299 to 4e6 for kind 1. The dialog then starts from these values, and the
    // record is sent and marked changed whether the dialog is accepted or cancelled.
    checkGroup(m_machine, false, false, true, false);
    m_invParam.instrumentKind = 1;
    m_invParam.timeWindowStart = 299.0;
    m_invParam.timeWindowEnd = 4e6;
    // An accepted dialog has replaced the preset through its signal already.
    runTimeDialog();
    m_parametersChanged = true;
    sendParameters();
}

void MainWindow::on_actionMORSA18_triggerd(bool)
{
    on_actionMORSA18_triggerd();
}

void MainWindow::on_actionPLIX18_triggerd()
{
    // Same as above for kind 2, with the window starting at 149.
    checkGroup(m_machine, false, false, false, true);
    m_invParam.timeWindowStart = 149.0;
    m_invParam.timeWindowEnd = 4e6;
    m_invParam.instrumentKind = 2;
    runTimeDialog();
    m_parametersChanged = true;
    sendParameters();
}

void MainWindow::on_actionPLIX18_triggerd(bool)
{
    on_actionPLIX18_triggerd();
}

// --- Channel scheme ---

void MainWindow::on_actionChannelQELVA18_triggerd()
{
    // The channel scheme is only signalled. It is not part of the record, the changed flag or the
    // parameter file.
    m_sampleMode = SAMPLE_QV18;
    checkGroup(m_channel, true, true, false, false);
    emit signal_SampleModeChanged(m_sampleMode);
}

void MainWindow::on_actionChannelQELVA18_triggerd(bool)
{
    on_actionChannelQELVA18_triggerd();
}

void MainWindow::on_actionChannelLOG10_triggerd()
{
    m_sampleMode = SAMPLE_LOG10;
    checkGroup(m_channel, false, false, true, false);
    emit signal_SampleModeChanged(m_sampleMode);
}

void MainWindow::on_actionChannelLOG10_triggerd(bool)
{
    on_actionChannelLOG10_triggerd();
}

void MainWindow::on_actionChannelLOG12_triggerd()
{
    m_sampleMode = SAMPLE_LOG20;
    checkGroup(m_channel, false, false, false, true);
    emit signal_SampleModeChanged(m_sampleMode);
}

void MainWindow::on_actionChannelLOG12_triggerd(bool)
{
    on_actionChannelLOG12_triggerd();
}

// --- Reference curve ---

void MainWindow::on_actionShowLine_triggerd()
{
    // The reference curve choice is only signalled and checked on the ribbon; nothing here stores
    // it beyond m_showLine.
    m_showLine = SHOWLINE_RAW;
    checkGroup(m_showLineActions, true, true, false, false);
    emit signal_ShowLineChanged(m_showLine);
}

void MainWindow::on_actionShowLine_triggerd(bool)
{
    on_actionShowLine_triggerd();
}

void MainWindow::on_actionShowFrontLine_triggerd()
{
    m_showLine = SHOWLINE_PREVIOUS;
    checkGroup(m_showLineActions, false, false, true, false);
    emit signal_ShowLineChanged(m_showLine);
}

void MainWindow::on_actionShowFrontLine_triggerd(bool)
{
    on_actionShowFrontLine_triggerd();
}

void MainWindow::on_actionShowBehindLine_triggerd()
{
    m_showLine = SHOWLINE_NEXT;
    checkGroup(m_showLineActions, false, false, false, true);
    emit signal_ShowLineChanged(m_showLine);
}

void MainWindow::on_actionShowBehindLine_triggerd(bool)
{
    on_actionShowBehindLine_triggerd();
}

// --- Fitting method ---

void MainWindow::on_actionLineFit_triggerd()
{
    // The signal carries the fitting index: 0 for default, 1 for Gauss, 2 for the power fit.
    checkGroup(m_fit, true, true, false, false);
    emit signal_FittingMethodChanged(0);
}

void MainWindow::on_actionLineFit_triggerd(bool)
{
    on_actionLineFit_triggerd();
}

void MainWindow::on_actionGaussFit_triggerd()
{
    checkGroup(m_fit, false, false, true, false);
    emit signal_FittingMethodChanged(1);
}

void MainWindow::on_actionGaussFit_triggerd(bool)
{
    on_actionGaussFit_triggerd();
}

void MainWindow::on_actionExpFit_triggerd()
{
    checkGroup(m_fit, false, false, false, true);
    emit signal_FittingMethodChanged(2);
}

void MainWindow::on_actionExpFit_triggerd(bool)
{
    on_actionExpFit_triggerd();
}

// --- Inversion method ---

void MainWindow::on_actionTransRelax_triggerd()
{
    // m_inversionMethod selects the method line in saveParameterConfig; methods 1 and 2 each write
    // their own name there.
    m_inversionMethod = 1;
    checkGroup(m_method, true, true, false, false);
    m_parametersChanged = true;
    emit signal_TransRelaxInversionMethodChanged(1);
}

void MainWindow::on_actionTransRelax_triggerd(bool)
{
    on_actionTransRelax_triggerd();
}

void MainWindow::on_actionTransRelax2D_triggerd()
{
    m_inversionMethod = 2;
    checkGroup(m_method, false, false, true, false);
    m_parametersChanged = true;
    emit signal_TransRelaxInversionMethodChanged(2);
}

void MainWindow::on_actionTransRelax2D_triggerd(bool)
{
    on_actionTransRelax2D_triggerd();
}

void MainWindow::on_actionTransRelax3D_triggerd()
{
    // The entry is unchecked before anything else, even when a step refuses the command, so the 3D
    // action never stays checked.
    if (m_method[3])
        m_method[3]->setChecked(false);
    if (stepUnderWay())
        return;
    // Method 3 writes no method line in saveParameterConfig.
    m_inversionMethod = 3;
    // The serial taken before the long calculation is compared afterwards to tell whether the
    // project was replaced meanwhile.
    const quint64 project = m_dataModel->projectSerial();
    QList<double> lineNumbers;
    const QList<DataType_ThreeResultData> results = m_dataModel->calcTransRelax3D(lineNumbers);
    // Empty line numbers mean nothing was calculated; no volume is built.
    if (lineNumbers.isEmpty() || !m_form2D)
        return;
    // The unique_ptr deletes the volume on each early return; only release() below stops it from
    // doing so.
    auto volume = std::make_unique<KX_VolScheme2>(nullptr);
    volume->setVolumeData(results, lineNumbers);
    // The volume build was stopped by the user, so the partial volume is freed and not shown.
    if (volume->stopped()) {
        UserPrompt::information(QStringLiteral("已停止生成三维体，未生成三维展示。"));
        return;
    }
    // A volume of a project closed or replaced meanwhile is not shown under
    // another's title.
    if (m_dataModel->projectSerial() != project || !m_dataModel->isProjectOpen())
        return;
    m_form2D->addViewTab(volume.release());
}

void MainWindow::on_actionTransRelax3D_triggerd(bool)
{
    on_actionTransRelax3D_triggerd();
}

// --- Edit modes ---

void MainWindow::on_pointMoveCheckStateChanged(int)
{
    // The two boxes are kept opposite: checking one unchecks the other, and unchecking one checks
    // the other. The signal therefore always carries exactly one true flag.
    if (m_pointMoveBox->isChecked()) {
        m_pointMove = 1;
        m_lineMove = 0;
        m_lineMoveBox->setChecked(false);
    } else {
        m_pointMove = 0;
        m_lineMove = 1;
        m_lineMoveBox->setChecked(true);
    }
    emit signal_EditCheckBoxStateChanged(m_pointMove != 0, m_lineMove != 0);
}

void MainWindow::on_lineMoveCheckStateChanged(int)
{
    if (m_lineMoveBox->isChecked()) {
        m_lineMove = 1;
        m_pointMove = 0;
        m_pointMoveBox->setChecked(false);
    } else {
        m_lineMove = 0;
        m_pointMove = 1;
        m_pointMoveBox->setChecked(true);
    }
    emit signal_EditCheckBoxStateChanged(m_pointMove != 0, m_lineMove != 0);
}

void MainWindow::on_pointUsedCheckStateChanged(int state)
{
    // Only a fully checked box counts as used; a partial state gives 0.
    m_pointUsed = state == Qt::Checked ? 1 : 0;
    emit signal_UseableCheckBoxStateChanged(m_pointUsed != 0);
}

void MainWindow::hideStatusBar(int state)
{
    // The status bar shows only for Qt::Checked.
    statusBar()->setVisible(state == Qt::Checked);
}

// --- Dialogs and views ---

void MainWindow::on_actionaExit_triggerd()
{
    // Goes through closeEvent, so a running step, an unsaved edit and changed parameters are all
    // handled there.
    close();
}

void MainWindow::on_actionaExit_triggerd(bool)
{
    on_actionaExit_triggerd();
}

void MainWindow::on_actionAxisSetting_triggerd()
{
    UserPrompt::exec(m_axisDialog);
}

void MainWindow::on_actionAxisSetting_triggerd(bool)
{
    on_actionAxisSetting_triggerd();
}

void MainWindow::on_actionAxis2Setting_triggerd()
{
    // The dialog shows what the chart shows; only a run that changes the
    // ranges leaves other values in it.
    m_invAxisDialog->setValues(m_form1D->depthAxis()->min(), m_form1D->resistivityAxis()->max(),
                               m_form1D->resistivityAxis()->min(), m_form1D->axis2UsesDefaults());
    // Applied only on accept. The getters are passed in the same order setValues received them:
    // depth minimum, resistivity maximum, resistivity minimum.
    if (UserPrompt::exec(m_invAxisDialog) == QDialog::Accepted) {
        m_form1D->setAxis2Range(m_invAxisDialog->yMin(), m_invAxisDialog->xMax(), m_invAxisDialog->xMin(),
                                m_invAxisDialog->useDefaults());
    }
}

void MainWindow::on_actionAxis2Setting_triggerd(bool)
{
    on_actionAxis2Setting_triggerd();
}

void MainWindow::on_actionColorMap_triggerd()
{
    UserPrompt::exec(m_colorMapDialog);
}

void MainWindow::on_actionColorMap_triggerd(bool)
{
    on_actionColorMap_triggerd();
}

void MainWindow::on_actionGridSeting_triggerd()
{
    // Created on first use and connected only then, so repeated runs keep one connection to the
    // controller.
    if (!m_gridDialog) {
        m_gridDialog = new Dialog_GridSetting(nullptr);
        connect(m_gridDialog, SIGNAL(currentGridSettings(GridPattern,double)), m_dataModel,
                SLOT(on_signal_currentGridSettingsChanged(GridPattern,double)));
    }
    UserPrompt::exec(m_gridDialog);
}

void MainWindow::on_actionGridSeting_triggerd(bool)
{
    on_actionGridSeting_triggerd();
}

void MainWindow::on_actionFittoWnd_triggerd()
{
    // Does nothing while no 2D form exists.
    if (m_form2D)
        m_form2D->fitToWindow();
}

void MainWindow::on_actionFittoWnd_triggerd(bool)
{
    on_actionFittoWnd_triggerd();
}

void MainWindow::on_actionShowLeftDock_triggerd()
{
    // The dock follows the action's check state, which has already toggled when this runs.
    if (m_actionShowLeftDock->isChecked())
        m_leftDock->show();
    else
        m_leftDock->close();
}

void MainWindow::on_actionShowLeftDock_triggerd(bool)
{
    on_actionShowLeftDock_triggerd();
}

// --- Exit ---

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The step's work and its dialog would outlive the window: it is asked
    // to stop, and the window closes once it has.
    if (m_dataModel->stepRunning() || ProgressTask::anyRunning()) {
        // The close is refused, every progress task is asked to stop, and a 100 ms timer polls
        // until no step or task runs.
        event->ignore();
        ProgressTask::cancelAll();
        // The timer is made once; a repeated close request restarts the same timer.
        if (!m_closeWhenStepEnds) {
            m_closeWhenStepEnds = new QTimer(this);
            m_closeWhenStepEnds->setInterval(100);
            connect(m_closeWhenStepEnds, &QTimer::timeout, this, [this]() {
                if (m_dataModel->stepRunning() || ProgressTask::anyRunning())
                    return;
                // Stopped before close() so the poll does not close twice. close() re-enters
                // closeEvent, which now goes on to the unsaved-edit question.
                m_closeWhenStepEnds->stop();
                close();
            });
        }
        m_closeWhenStepEnds->start();
        return;
    }
    // Cancel, or a save that failed, keeps the window open with its edit.
    if (!settleUnsavedEdit()) {
        event->ignore();
        return;
    }
    // Set only by accepted parameter edits, instrument commands and the 1D/2D method commands.
    if (m_parametersChanged) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("参数配置文件"), QStringLiteral("是否保存参数配置"),
                        QMessageBox::Yes | QMessageBox::No);
        if (UserPrompt::exec(&box) == QMessageBox::Yes) {
            // Without a project ever opened the file goes to the working folder.
            QString folder = QFileInfo(m_settings->value(QStringLiteral("historypath")).toString()).path();
            // With no history path the folder comes out empty and becomes ".", the working folder.
            if (folder.isEmpty())
                folder = QStringLiteral(".");
            saveParameterConfig(folder + QStringLiteral("/configure.ini"));
        }
    }
    RibbonWindow::closeEvent(event);
}

void MainWindow::saveParameterConfig(QString path)
{
    // A file cut short would hold parameters that were never in force.
    const auto tellNotWritten = [&path]() {
        UserPrompt::critical(QStringLiteral("参数配置文件"),
                             QStringLiteral("无法写入参数配置文件 %1。").arg(QDir::toNativeSeparators(path)));
    };
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit. Any failure
    // leaves an existing configure.ini as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        tellNotWritten();
        return;
    }
    QTextStream out(&file);
    // Labels are Chinese, so the stream is set to UTF-8 explicitly.
    out.setCodec("UTF-8");
    out << QStringLiteral("约束系数: ") << m_invParam.constraintCoefficient << "\n";
    out << QStringLiteral("反演系数: ") << m_invParam.inversionCoefficient << "\n";
    out << QStringLiteral("最低高程: ") << m_invParam.inversionDepth << "\n";
    // Only methods 1 and 2 write a method line; method 3 leaves it out.
    if (m_inversionMethod == 1)
        out << QStringLiteral("反演方法: ") << QStringLiteral("瞬态弛豫反演") << "\n";
    else if (m_inversionMethod == 2)
        out << QStringLiteral("反演方法: ") << QStringLiteral("二维瞬态弛豫反演") << "\n";
    out << QStringLiteral("基准电阻率: ") << m_invParam.referenceResistivity << "\n";
    out << QStringLiteral("起始时间: ") << m_invParam.timeWindowStart << "\n";
    out << QStringLiteral("结束时间: ") << m_invParam.timeWindowEnd << "\n";
    out << QStringLiteral("起始里程: ") << m_invParam.startStation << "\n";
    out << QStringLiteral("结束里程: ") << m_invParam.endStation << "\n";
    out.flush();
    // With || a bad stream status skips commit(), and QSaveFile then discards the temporary file,
    // so the target is never half-written.
    if (out.status() != QTextStream::Ok || !file.commit())
        tellNotWritten();
}
