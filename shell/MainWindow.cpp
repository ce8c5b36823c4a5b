/*
 * Builds the main window: the ribbon and dock, the project tree on the left, the one- and
 * two-dimensional graph forms and the dialogs. It then wires the DataModel's signals to the forms
 * and to the window's own controls. The model is the hub: the window forwards parameter changes to
 * it, and it drives what the forms draw, which form is central and which actions are enabled. The
 * forms and dialogs have no Qt parent, so the window deletes them itself, and only one form is
 * central at a time. settleUnsavedEdit and stepUnderWay answer whether an action may go on.
 */
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "model/DataModel.h"
#include "model/ProgressTask.h"
#include "model/UserPrompt.h"
#include "platform/ribbon/RibbonStyle.h"
#include "shell/Dialog_Axis.h"
#include "shell/Dialog_ColorMap.h"
#include "shell/Dialog_GridSetting.h"
#include "shell/Dialog_InvAxis.h"
#include "shell/Dialog_TimeSetting.h"
#include "shell/Form_ProjectIndex.h"
#include "views/Dialog_3DataVisualization.h"
#include "views/Form_1DGraph.h"
#include "views/Form_2DGraph.h"

MainWindow::MainWindow(QWidget* parent)
    : RibbonWindow(parent)
{
    m_invParam = InvParam();
    m_parametersChanged = false;

    // The theme is set only when the application style is the ribbon style; any other style is
    // left as it is.
    if (auto* style = qobject_cast<Qtitan::RibbonStyle*>(QApplication::style()))
        style->setTheme(3);

    m_database = nullptr;
    m_gridDialog = nullptr;

    m_dataModel = new DataModel(this);

    // These dialogs have no parent and are deleted in the destructor. They must exist before
    // connectSignals wires them.
    m_colorMapDialog = new Dialog_ColorMap(nullptr);
    m_axisDialog = new Dialog_Axis(nullptr);
    m_invAxisDialog = new Dialog_InvAxis(nullptr);

    // The name is relative, so the settings file is resolved against the process's working
    // directory.
    m_settings = new QSettings(QStringLiteral("history.ini"), QSettings::IniFormat);

    setWindowTitle(QStringLiteral("QELVA28数据处理软件(260331)--") + organisationCaption());

    // Order matters here. createDockWindows makes the forms and the time dialog that
    // connectSignals then connects, and the status label goes into the bar made by statusBar().
    createBackstage();
    createQuickAccessBar();
    createRibbon();
    statusBar();
    createDockWindows();
    connectSignals();

    m_statusLabel = new QLabel(organisationCaption());
    statusBar()->addWidget(m_statusLabel, 0);

    move(200, 200);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The window takes two thirds of the free screen area and is placed at 200,200. A 1920 by 1040
    // area gives 1280 by 693; with no primary screen, 1024 by 768 gives 682 by 512.
    resize(available.width() * 2 / 3, available.height() * 2 / 3);

    // This matches createDockWindows, which made the one-dimensional form central.
    m_centralIs1D = true;
    m_openCount = 0;
}

MainWindow::~MainWindow()
{
    // The one-dimensional form may be out of the window while the other form
    // is central; it goes here either way. The central widget goes with the
    // base, as a child.
    delete m_form1D;
    m_form1D = nullptr;
    if (!m_centralIs1D)
        m_form2D = nullptr;
    // Deleting a null pointer does nothing, so a central two-dimensional form is left to the base.
    delete m_form2D;
    delete m_dialog3D;
    delete m_axisDialog;
    delete m_invAxisDialog;
    delete m_colorMapDialog;
    delete m_timeDialog;
    delete m_gridDialog;
    delete m_settings;
}

QString MainWindow::organisationCaption()
{
    return QStringLiteral("泰沃利克");
}

QString MainWindow::organisationName()
{
    return QStringLiteral("泰沃利克地球物理仪器有限公司");
}

void MainWindow::createDockWindows()
{
    // The dock holds the project tree in a plain widget with a vertical layout.
    m_leftDock = new QDockWidget(this);
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("dockWidgetContents"));
    auto* layout = new QVBoxLayout(contents);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);

    m_projectIndex = new Form_ProjectIndex(contents);
    layout->addWidget(m_projectIndex);
    m_projectIndex->setAutoFillBackground(true);
    m_projectIndex->setModel(m_dataModel);
    // The tree's double-clicks and the model inversion first ask here whether an unsaved curve
    // edit may be left behind.
    m_projectIndex->setShowGuard([this] { return settleUnsavedEdit(); });
    connect(m_dataModel, SIGNAL(modelChange()), m_projectIndex, SLOT(modelChanged()));

    m_leftDock->setWidget(contents);
    addDockWidget(Qt::LeftDockWidgetArea, m_leftDock);

    m_form1D = new Form_1DGraph(nullptr);
    // Any widget already central is taken out first, because setCentralWidget deletes the one it
    // replaces.
    takeCentralWidget();
    setCentralWidget(m_form1D);
    m_form2D = new Form_2DGraph(nullptr);
    m_dialog3D = new Dialog_3DataVisualization(nullptr);
    m_timeDialog = new Dialog_TimeSetting(nullptr);

    connect(m_projectIndex, &Form_ProjectIndex::signal_SavePic, this, &MainWindow::on_signalSavePic);
    connect(m_timeDialog, SIGNAL(signal_TimeSettingChanged(double,double)), this,
            SLOT(onSignalTimeSettingChanged(double,double)));
}

void MainWindow::connectSignals()
{
    // These are string-based connections: a signature that matches no declared signal or slot
    // fails only at run time, with a warning, and that link is then absent.
    connect(this, SIGNAL(signal_curInvsionParamChanged(InvParam)), m_dataModel,
            SLOT(on_signal_curInvsionParamChanged(InvParam)));
    connect(this, SIGNAL(signal_SampleModeChanged(TEMSampleMODES)), m_dataModel,
            SLOT(on_signal_SampleModeChanged(TEMSampleMODES)));
    connect(this, SIGNAL(signal_ShowLineChanged(QSHOWLINE)), m_dataModel, SLOT(on_signalShowLineChanged(QSHOWLINE)));
    connect(this, SIGNAL(signal_TransRelaxInversionMethodChanged(int)), m_dataModel,
            SLOT(on_signal_TransRelaxInversionMethodChanged(int)));
    connect(this, SIGNAL(signal_UseableCheckBoxStateChanged(bool)), m_dataModel,
            SLOT(on_signal_UseableCheckBoxStateChanged(bool)));
    connect(m_dataModel, SIGNAL(signal_SurveyChanged(double,double,double)), m_form1D,
            SLOT(on_signalSurveyChanged(double,double,double)));
    connect(m_dataModel, SIGNAL(signal_StationErrorsChanged(QVector<double>,QVector<double>)), m_form1D,
            SLOT(on_signalStationErrorsChanged(QVector<double>,QVector<double>)));
    connect(m_dataModel, SIGNAL(signal_StationChanged(QString,QVector<double>,QVector<double>,double,double,double)),
            m_form1D, SLOT(on_signalStationChanged(QString,QVector<double>,QVector<double>,double,double,double)));
    connect(this, SIGNAL(signal_EditCheckBoxStateChanged(bool,bool)), m_dataModel,
            SLOT(on_signalEditCheckBoxStateChanged(bool,bool)));
    connect(m_dataModel, SIGNAL(signal_EditStateChanged(bool,bool)), m_form1D,
            SLOT(on_signalEditCheckBoxStateChanged(bool,bool)));
    connect(m_dataModel, SIGNAL(signal_DataModelShowLineChanged(QVector<double>,QVector<double>)), m_form1D,
            SLOT(on_signalShowLineChanged(QVector<double>,QVector<double>)));
    connect(m_dataModel, SIGNAL(signal_LineCurrentsChanged(QVector<double>)), m_form1D,
            SLOT(on_signalLineCurrentsChanged(QVector<double>)));
    connect(m_dataModel, SIGNAL(signal_LineErrorsChanged(QVector<QVector<double> >,QVector<QVector<double> >)), m_form1D,
            SLOT(on_signalLineErrorsChanged(QVector<QVector<double> >,QVector<QVector<double> >)));
    connect(m_dataModel,
            SIGNAL(signal_LineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>,double)),
            m_form1D,
            SLOT(on_signalLineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>,double)));
    connect(m_dataModel,
            SIGNAL(signal_ISOGraphChanged(InvParam,QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,bool)),
            m_form1D,
            SLOT(on_signalISOGraphChanged(InvParam,QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,bool)));
    connect(m_dataModel, SIGNAL(signal_GridSettingsChanged(GridPattern,double)), m_form1D,
            SLOT(on_signalCurrentGridSettingsChanged(GridPattern,double)));
    connect(this, SIGNAL(signal_FileSaved()), m_form1D, SLOT(on_signalFileSaved()));
    // Saving goes in a loop: signal_FileSaved reaches the form, its signal_FileSavedtoDB goes to
    // the model, and the model's signal_EditedCurveStored returns to the form.
    connect(m_form1D, SIGNAL(signal_FileSavedtoDB(QVector<double>,QVector<double>)), m_dataModel,
            SLOT(on_signal_FileSavedToDB(QVector<double>,QVector<double>)));
    connect(m_dataModel, SIGNAL(signal_EditedCurveStored()), m_form1D, SLOT(on_signalEditedCurveStored()));
    connect(this, SIGNAL(signal_FittingMethodChanged(int)), m_form1D, SLOT(on_signalFittingMethodChanged(int)));
    // The model decides which form is central; the window only swaps them.
    connect(m_dataModel, SIGNAL(signal_CentralWidgetChanged(bool)), this, SLOT(on_signal_CentralWidgetChanged(bool)));
    connect(m_dataModel,
            SIGNAL(signal_2DLineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>)),
            m_form2D,
            SLOT(on_signal2DLineSectionGraphChanged(QVector<QVector<double> >,QVector<double>,QVector<double>)));
    connect(m_dataModel,
            SIGNAL(signal_2DISOGraphChanged(QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,int,bool)),
            m_form2D,
            SLOT(on_signal2DISOGraphChanged(QList<DataType_ResultData>&,QVector<TopoData>,double,QMap<float,QColor>,int,bool)));
    connect(m_dataModel,
            SIGNAL(signal_2DPointData(QList<DataType_ResultData>&,QVector<TopoData>,QMap<float,QColor>,double)),
            m_form2D, SLOT(setData(QList<DataType_ResultData>&,QVector<TopoData>,QMap<float,QColor>,double)));
    connect(m_dataModel, SIGNAL(signal_Mesh(QVector<double>,InvParam)), m_form2D,
            SLOT(on_signalMesh(QVector<double>,InvParam)));
    connect(m_dataModel, SIGNAL(signal_SectionCleared()), m_form2D, SLOT(on_signalSectionCleared()));
    // The depth-of-investigation line goes to both forms, whichever one is central.
    connect(m_dataModel, SIGNAL(signal_DepthOfInvestigationChanged(QVector<TopoData>)), m_form1D,
            SLOT(on_signalDepthOfInvestigationChanged(QVector<TopoData>)));
    connect(m_dataModel, SIGNAL(signal_DepthOfInvestigationChanged(QVector<TopoData>)), m_form2D,
            SLOT(on_signalDepthOfInvestigationChanged(QVector<TopoData>)));
    connect(m_dataModel, SIGNAL(signal_Modelerinput(LayerModeler,QList<DataType_ResultData>)), m_form2D,
            SLOT(on_signal2DModelerInput(LayerModeler,QList<DataType_ResultData>)));
    connect(this, SIGNAL(signal_GPSFileImported(QList<GPSCoordinate>)), m_dataModel,
            SLOT(on_signal_GPSFileImported(QList<GPSCoordinate>)));
    connect(m_dataModel, SIGNAL(signal_FittingMethodActionReset()), this, SLOT(on_signal_FittingMethodActionReset()));
    // Both the one-dimensional form and the model switch the save actions.
    connect(m_form1D, SIGNAL(signal_FiseSaveButtonEnalbe(bool)), this, SLOT(on_signal_FiseSaveButtonEnalbe(bool)));
    connect(m_dataModel, SIGNAL(signal_FiseSaveButtonEnalbe(bool)), this, SLOT(on_signal_FiseSaveButtonEnalbe(bool)));
    connect(m_dataModel, SIGNAL(signal_FileExportButtonEnable(bool)), this,
            SLOT(on_signal_FileExportButtonEnable(bool)));
    connect(m_dataModel, SIGNAL(signal_MenuEnable(int)), this, SLOT(onSignal_MenuEnable(int)));
    // The model's resistivity range reaches the color-map dialog, whose chosen ramp goes to both
    // forms and back to the model.
    connect(m_dataModel, SIGNAL(signal_StaticResistivity(float,float)), m_colorMapDialog,
            SLOT(onStaticResistivity(float,float)));
    connect(m_colorMapDialog, SIGNAL(signal_ColorMapChanged(QMap<float,QColor>)), m_form2D,
            SLOT(on_signalColorMapChanged(QMap<float,QColor>)));
    // The chosen ramp holds for every section shown after it too.
    m_colorMapDialog->setRamp(m_dataModel->sectionRamp());
    connect(m_colorMapDialog, SIGNAL(signal_ColorMapChanged(QMap<float,QColor>)), m_form1D,
            SLOT(on_signalColorMapChanged(QMap<float,QColor>)));
    connect(m_colorMapDialog, SIGNAL(signal_ColorMapChanged(QMap<float,QColor>)), m_dataModel,
            SLOT(setSectionRamp(QMap<float,QColor>)));
    connect(m_axisDialog, SIGNAL(signalChartAxisScaleChanged(double,double,double,double)), m_form1D,
            SLOT(on_signalChartAxisScaleChanged(double,double,double,double)));
    // The contour method goes to both forms, each through its own slot.
    connect(m_dataModel, SIGNAL(signal_ContourMethod(int)), m_form1D, SLOT(on_signalContourMethod1D(int)));
    connect(m_dataModel, SIGNAL(signal_ContourMethod(int)), m_form2D, SLOT(on_signalContourMethod2D(int)));
    // The report's section picture is drawn by the section map, for print.
    QPointer<Form_2DGraph> form2D = m_form2D;
    m_dataModel->setSectionRenderer([form2D](const QList<DataType_ResultData>& grid,
                                             const QVector<TopoData>& topography, double depth, int method,
                                             const QVector<TopoData>& doiLine) {
        return form2D ? form2D->sectionPicture(grid, topography, depth, method, doiLine) : QImage();
    });
}

bool MainWindow::stepUnderWay()
{
    // A running model step or any running progress task counts as under way. The caller is told to
    // stop, and the user gets a five-second status message and a beep.
    if (!m_dataModel->stepRunning() && !ProgressTask::anyRunning())
        return false;
    statusBar()->showMessage(QStringLiteral("正在计算，请等待其结束或取消后再操作。"), 5000);
    QApplication::beep();
    return true;
}

bool MainWindow::settleUnsavedEdit()
{
    // True means the caller may change what is shown: there is no form, or no unsaved edit.
    if (!m_form1D || !m_form1D->hasUnsavedEdit())
        return true;
    // An edit of a station that is no longer shown cannot be saved: asking
    // would only lead to a refusal that keeps the project from closing.
    if (!m_dataModel->showsEditableStation()) {
        m_form1D->forgetUnsavedEdit();
        return true;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("保存曲线"),
                    QStringLiteral("当前测点的曲线已修改，尚未保存。是否保存？"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    // Save lets the caller go on only if saving cleared the edit, so a failed save stops it.
    // Discard drops the edit. Cancel, or closing the box, answers false.
    switch (UserPrompt::exec(&box)) {
    case QMessageBox::Save:
        // Saving runs the same handler as the save action.
        on_actionFileSave_triggerd();
        return !m_form1D->hasUnsavedEdit();
    case QMessageBox::Discard:
        m_form1D->forgetUnsavedEdit();
        return true;
    default:
        return false;
    }
}

void MainWindow::on_signal_CentralWidgetChanged(bool oneDimensional)
{
    // Asking for the form that is already central does nothing.
    if (oneDimensional == m_centralIs1D)
        return;
    QWidget* next = oneDimensional ? static_cast<QWidget*>(m_form1D) : static_cast<QWidget*>(m_form2D);
    // The current form is taken out first, because setCentralWidget deletes the widget it
    // replaces; this keeps the outgoing form alive for the next swap and for the destructor.
    takeCentralWidget();
    setCentralWidget(next);
    m_centralIs1D = oneDimensional;
}

void MainWindow::on_signal_FiseSaveButtonEnalbe(bool enable)
{
    // The ribbon's and the quick access bar's save actions are switched together.
    if (m_actionSave)
        m_actionSave->setEnabled(enable);
    if (m_qaSave)
        m_qaSave->setEnabled(enable);
}

void MainWindow::on_signal_FileExportButtonEnable(bool enable)
{
    if (m_actionExport)
        m_actionExport->setEnabled(enable);
}

void MainWindow::onSignal_MenuEnable(int mode)
{
    // Mode 1 enables every fitting action and disables the fourth method entry and the color-map
    // action; any other mode does the reverse.
    const bool fitting = mode == 1;
    for (QAction* a : m_fit) {
        if (a)
            a->setEnabled(fitting);
    }
    if (m_method[3])
        m_method[3]->setEnabled(!fitting);
    if (m_actionColorMap)
        m_actionColorMap->setEnabled(!fitting);
}

void MainWindow::on_signal_FittingMethodActionReset()
{
    // Unchecks every fitting action without changing whether it is enabled.
    for (QAction* a : m_fit) {
        if (a)
            a->setChecked(false);
    }
}

void MainWindow::on_signalSavePic()
{
    // The picture is written as contour.png in the working directory.
    m_form2D->savePicture(QDir::currentPath() + QStringLiteral("/contour.png"));
}
