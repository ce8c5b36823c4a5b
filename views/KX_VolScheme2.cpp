#include "views/KX_VolScheme2.h"
#include "views/CubeAxesActor.h"
#include "views/KX_VolWidget.h"
#include "views/PreparedRayCastFunction.h"
#include "views/VolumeMesh.h"

#include "model/AxisRange.h"
#include "model/Data_Calc_3D.h"
#include "model/ProgressTask.h"
#include "model/WaitCursor.h"
#include "model/UserPrompt.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkAxesActor.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkCommand.h>
#include <vtkCubeAxesActor.h>
#include <vtkDoubleArray.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkOutlineFilter.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTextProperty.h>
#include <vtkTransform.h>
#include <vtkUnstructuredGrid.h>
#include <vtkUnstructuredGridPreIntegration.h>
#include <vtkUnstructuredGridVolumeRayCastMapper.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// A render asked for at this update rate or above is one of a turn or a
// zoom (the interactor asks for 15 while the mouse moves, 0.0001 at rest).
constexpr double kTurningRate = 1.0;
// A ray-cast picture that took this long (ms) gets the wait cursor next time.
constexpr double kSlowPictureMs = 300.0;

double &fullDetailBound()
{
    static double ms = 100.0;
    return ms;
}

bool &fullDetailOnly()
{
    static bool only = false;
    return only;
}

vtkSmartPointer<vtkUnstructuredGridVolumeRayCastMapper> volumeMapper(vtkUnstructuredGrid *grid,
                                                                     vtkUnstructuredGridVolumeRayIntegrator *integrator,
                                                                     vtkUnstructuredGridVolumeRayCastFunction *rayCast)
{
    vtkSmartPointer<vtkUnstructuredGridVolumeRayCastMapper> mapper =
        vtkSmartPointer<vtkUnstructuredGridVolumeRayCastMapper>::New();
    mapper->SetInputData(grid);
    mapper->SetBlendModeToComposite();
    mapper->SetRayIntegrator(integrator);
    if (rayCast)
        mapper->SetRayCastFunction(rayCast);
    return mapper;
}

vtkSmartPointer<vtkVolumeMapper> turningMapper(vtkImageData *image)
{
    // Rays through a regular grid, cast by the graphics pipeline: the
    // picture of a large survey in a few tens of milliseconds, under
    // software rendering too.
    auto mapper = vtkSmartPointer<vtkGPUVolumeRayCastMapper>::New();
    mapper->SetInputData(image);
    mapper->SetBlendModeToComposite();
    return mapper;
}

} // namespace

struct KX_VolScheme2::Scene {
    vtkSmartPointer<vtkCubeAxesActor> cubeAxes;
    vtkSmartPointer<vtkRenderer> renderer;
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> renderWindow;
    vtkSmartPointer<vtkTransform> transform;
    vtkSmartPointer<vtkPropAssembly> assembly;
    vtkSmartPointer<vtkOrientationMarkerWidget> marker;

    vtkSmartPointer<vtkUnstructuredGrid> grid;
    vtkSmartPointer<vtkUnstructuredGridPreIntegration> integrator;
    vtkSmartPointer<PreparedRayCastFunction> rayCast;
    vtkSmartPointer<vtkVolume> volume;
    // The quicker picture: the grid's values coloured as the volume's, its
    // coverage of the hull (0 outside, 1 inside) as the volume's opacity.
    vtkSmartPointer<vtkImageData> image;
    vtkSmartPointer<vtkVolume> turning;
    vtkSmartPointer<vtkActor> outline;
    vtkSmartPointer<vtkColorTransferFunction> color;
    vtkSmartPointer<vtkPiecewiseFunction> scalarOpacity;
    vtkSmartPointer<vtkPiecewiseFunction> gradientOpacity;

    unsigned long pictureStartTag = 0;
    unsigned long pictureEndTag = 0;
    bool firstPicturePending = false;
    std::unique_ptr<WaitCursor> busy;
    QElapsedTimer pictureClock;
    bool drawingFull = true;
    bool turningShown = false;
    double fullMs = -1.0;
    QTimer settle;
};

KX_VolScheme2::KX_VolScheme2(QObject *parent)
    : QObject(parent)
    , d(new Scene)
{
    d->assembly = vtkSmartPointer<vtkPropAssembly>::New();
    d->transform = vtkSmartPointer<vtkTransform>::New();
    d->transform->PostMultiply();
    d->transform->Scale(m_scale[0], m_scale[1], m_scale[2]);

    auto *widget = new KX_VolWidget;
    m_vtkWidget = widget;
    m_widget = m_vtkWidget;
    connect(widget, &KX_VolWidget::contextAboutToBeLost, this, &KX_VolScheme2::releaseGraphics);
    d->renderWindow = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    d->renderer = vtkSmartPointer<vtkRenderer>::New();

    d->renderer->SetBackground(1.0, 1.0, 1.0);
    d->renderer->SetBackground2(0.529, 0.8078, 0.92157);
    d->renderer->GradientBackgroundOn();

    d->renderWindow->AddRenderer(d->renderer);
    d->pictureStartTag = d->renderWindow->AddObserver(vtkCommand::StartEvent, this, &KX_VolScheme2::pictureStarts);
    d->pictureEndTag = d->renderWindow->AddObserver(vtkCommand::EndEvent, this, &KX_VolScheme2::pictureEnds);
    // The widget installs its own interactor on the window.
    m_vtkWidget->setRenderWindow(d->renderWindow);

    vtkSmartPointer<vtkAxesActor> axes = vtkSmartPointer<vtkAxesActor>::New();
    axes->SetPosition(0.0, 0.0, 0.0);
    axes->SetTotalLength(2.0, 2.0, 2.0);
    axes->SetShaftType(1);
    axes->SetCylinderRadius(0.02);
    d->assembly->AddPart(axes);

    d->marker = vtkSmartPointer<vtkOrientationMarkerWidget>::New();
    d->marker->SetOutlineColor(0.0, 0.0, 0.0);
    d->marker->SetOrientationMarker(d->assembly);
    d->marker->SetInteractor(d->renderWindow->GetInteractor());
    d->marker->SetEnabled(1);
    d->marker->EnabledOn();

    d->settle.setSingleShot(true);
    d->settle.setInterval(kSettleMs);
    connect(&d->settle, &QTimer::timeout, this, &KX_VolScheme2::settled);
}

KX_VolScheme2::~KX_VolScheme2()
{
    // The widget, and with it the window, may outlive the scheme.
    d->renderWindow->RemoveObserver(d->pictureStartTag);
    d->renderWindow->RemoveObserver(d->pictureEndTag);
    // The marker takes its renderer out of the window while both still live.
    if (d->marker)
        d->marker->SetEnabled(0);
    if (m_widget && !m_widget->parent())
        delete m_widget.data();
}

void KX_VolScheme2::setVolumeData(QList<DataType_ThreeResultData> results, QList<double> second)
{
    Q_UNUSED(second)

    vtkSmartPointer<vtkPoints> points = vtkSmartPointer<vtkPoints>::New();
    vtkSmartPointer<vtkDoubleArray> values = vtkSmartPointer<vtkDoubleArray>::New();
    values->SetNumberOfComponents(1);
    double vmax = -1e7;
    double vmin = 1e7;

    for (const DataType_ThreeResultData &r : qAsConst(results)) {
        if (!std::isfinite(r.x) || !std::isfinite(r.y))
            continue;
        const int n = std::min(r.z.size(), r.value.size());
        for (int j = 0; j < n; ++j) {
            const double z = r.z[j];
            const double v = r.value[j];
            // One bad point would spoil the tetrahedralisation and the range.
            if (!std::isfinite(z) || !std::isfinite(v))
                continue;
            // The seeds only stand for "nothing yet": data beyond them (values
            // above 1e7, northings above 1e6) must still set the range.
            if (points->GetNumberOfPoints() == 0)
                vmax = vmin = v;
            if (!m_hasExtent) {
                m_extent[0] = m_extent[1] = r.x;
                m_extent[2] = m_extent[3] = r.y;
                m_extent[4] = m_extent[5] = z;
                m_hasExtent = true;
            }
            points->InsertNextPoint(r.x, r.y, z);
            values->InsertNextValue(v);
            vmax = std::max(vmax, v);
            vmin = std::min(vmin, v);
            m_extent[0] = std::max(m_extent[0], r.x);
            m_extent[1] = std::min(m_extent[1], r.x);
            m_extent[2] = std::max(m_extent[2], r.y);
            m_extent[3] = std::min(m_extent[3], r.y);
            m_extent[4] = std::max(m_extent[4], z);
            m_extent[5] = std::min(m_extent[5], z);
        }
    }
    m_vmax = vmax;
    m_vmin = vmin;
    m_pointCount = static_cast<int>(points->GetNumberOfPoints());

    // Points in one plane enclose nothing to ray-cast: the user learns it
    // before anything is built.
    m_spansVolume = VolumeMesh::spansVolume(points);
    if (!m_spansVolume)
        UserPrompt::information(flatDataMessage());

    if (m_pointCount > 0) {
        d->scalarOpacity = vtkSmartPointer<vtkPiecewiseFunction>::New();
        d->scalarOpacity->AddPoint(vmin, 0.3);
        d->scalarOpacity->AddPoint(vmax, 0.3);

        d->color = vtkSmartPointer<vtkColorTransferFunction>::New();
        d->color->AddRGBPoint(vmin, 0.0, 0.0, 1.0);
        d->color->AddRGBPoint(0.75 * vmin + 0.25 * vmax, 0.0, 1.0, 1.0);
        d->color->AddRGBPoint(0.5 * vmin + 0.5 * vmax, 0.0, 1.0, 0.0);
        d->color->AddRGBPoint(0.25 * vmin + 0.75 * vmax, 1.0, 1.0, 0.0);
        d->color->AddRGBPoint(vmax, 1.0, 0.0, 0.0);

        d->gradientOpacity = vtkSmartPointer<vtkPiecewiseFunction>::New();
        d->gradientOpacity->AddPoint(vmin, 0.3);
        d->gradientOpacity->AddPoint(vmax, 0.5);

        vtkSmartPointer<vtkVolumeProperty> property = vtkSmartPointer<vtkVolumeProperty>::New();
        property->SetColor(0, d->color);
        property->SetScalarOpacity(0, d->scalarOpacity);
        property->SetGradientOpacity(0, d->gradientOpacity);
        property->SetInterpolationTypeToLinear();
        property->ShadeOff(0);
        d->volume = vtkSmartPointer<vtkVolume>::New();
        d->volume->SetProperty(property);
        // The ray caster's own choice for point values, its table made here
        // rather than in the first picture.
        d->integrator = vtkSmartPointer<vtkUnstructuredGridPreIntegration>::New();
        const bool prepared = !fullDetailOnly();
        if (prepared)
            d->rayCast = vtkSmartPointer<PreparedRayCastFunction>::New();

        // A large survey's tetrahedra take seconds: they are made away from
        // the window, which keeps answering, and counted.
        ProgressTask building(QStringLiteral("正在生成三维体..."), m_pointCount);
        connect(&building, &ProgressTask::progressChanged, this, &KX_VolScheme2::signal_ProgressChanged);
        std::atomic<int> &done = building.counter();
        building.run([this, points, values, &done]() {
            if (m_spansVolume) {
                d->grid = VolumeMesh::tetrahedralise(points, &done);
            } else {
                d->grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
                d->grid->SetPoints(points);
            }
            // The grid holds the points in their order, so each value stays
            // with its point.
            d->grid->GetPointData()->SetScalars(values);
        });
        if (building.cancelled()) {
            m_stopped = true;
            return;
        }
        // Then what the pictures need of them, ahead of the first: the
        // faces listed for the ray caster and its integration table; then
        // the grid of the quicker picture.
        const vtkIdType cells = d->grid->GetNumberOfCells();
        const bool sampled = prepared && cells > 0;
        building.restart(QStringLiteral("正在准备三维体的显示..."),
                         int(std::min<vtkIdType>(prepared ? 2 * cells + 1 : 1, std::numeric_limits<int>::max())));
        building.run([this, values, &done]() {
            const vtkSmartPointer<vtkUnstructuredGridVolumeRayCastMapper> mapper =
                volumeMapper(d->grid, d->integrator, d->rayCast);
            d->volume->SetMapper(mapper);
            if (d->rayCast)
                d->rayCast->prepare(mapper, &done);
            d->integrator->Initialize(d->volume, values);
            ++done;
        });
        if (building.cancelled()) {
            m_stopped = true;
            return;
        }
        if (sampled) {
            building.restart(QStringLiteral("正在准备转动时的显示..."), VolumeMesh::gridLayers(d->grid, kGridSamples));
            building.run([this, values, &done]() {
                d->image = VolumeMesh::sampleOnGrid(d->grid, values, kGridSamples, &done);
            });
            if (building.cancelled()) {
                m_stopped = true;
                return;
            }
        }
        d->firstPicturePending = true;
        d->renderer->AddVolume(d->volume);
        if (d->image) {
            vtkSmartPointer<vtkPiecewiseFunction> coverage = vtkSmartPointer<vtkPiecewiseFunction>::New();
            coverage->AddPoint(0.0, 0.0);
            coverage->AddPoint(1.0, 0.3);
            vtkSmartPointer<vtkVolumeProperty> turningProperty = vtkSmartPointer<vtkVolumeProperty>::New();
            turningProperty->IndependentComponentsOff();
            turningProperty->SetColor(d->color);
            turningProperty->SetScalarOpacity(coverage);
            turningProperty->SetInterpolationTypeToLinear();
            turningProperty->ShadeOff();
            d->turning = vtkSmartPointer<vtkVolume>::New();
            d->turning->SetMapper(turningMapper(d->image));
            d->turning->SetProperty(turningProperty);
            d->turning->VisibilityOff();
            d->renderer->AddVolume(d->turning);
        }

        vtkSmartPointer<vtkOutlineFilter> outline = vtkSmartPointer<vtkOutlineFilter>::New();
        outline->SetInputData(d->grid);
        vtkSmartPointer<vtkPolyDataMapper> outlineMapper =
            vtkSmartPointer<vtkPolyDataMapper>::New();
        outlineMapper->SetInputConnection(outline->GetOutputPort(0));
        d->outline = vtkSmartPointer<vtkActor>::New();
        d->outline->SetMapper(outlineMapper);
        d->outline->GetProperty()->SetColor(0.0, 0.0, 0.0);
        d->outline->SetUserTransform(d->transform);
        d->renderer->AddActor(d->outline);

        d->cubeAxes = vtkSmartPointer<CubeAxesActor>::New();
        d->cubeAxes->SetBounds(d->outline->GetBounds());
        d->cubeAxes->SetCamera(d->renderer->GetActiveCamera());
        // The toolkit counts its ticks from these: nothing infinite or
        // reversed may reach it, whatever the data held.
        const QPair<double, double> xRange = AxisRange::finite(m_extent[1], m_extent[0]);
        const QPair<double, double> yRange = AxisRange::finite(m_extent[3], m_extent[2]);
        const QPair<double, double> zRange = AxisRange::finite(m_extent[5], m_extent[4]);
        d->cubeAxes->SetXAxisRange(xRange.first, xRange.second);
        d->cubeAxes->SetYAxisRange(yRange.first, yRange.second);
        d->cubeAxes->SetZAxisRange(zRange.first, zRange.second);
        d->cubeAxes->GetXAxesLinesProperty()->SetLineWidth(1.5);
        d->cubeAxes->GetYAxesLinesProperty()->SetLineWidth(1.5);
        d->cubeAxes->GetZAxesLinesProperty()->SetLineWidth(1.5);
        d->cubeAxes->GetXAxesLinesProperty()->SetColor(1.0, 0.0, 0.0);
        d->cubeAxes->GetYAxesLinesProperty()->SetColor(0.0, 1.0, 0.0);
        d->cubeAxes->GetZAxesLinesProperty()->SetColor(0.0, 0.0, 1.0);
        d->cubeAxes->GetXAxesGridlinesProperty()->SetColor(1.0, 0.0, 0.0);
        d->cubeAxes->GetYAxesGridlinesProperty()->SetColor(0.0, 1.0, 0.0);
        d->cubeAxes->GetZAxesGridlinesProperty()->SetColor(0.0, 0.0, 1.0);
        d->cubeAxes->DrawXGridlinesOn();
        d->cubeAxes->DrawYGridlinesOn();
        d->cubeAxes->DrawZGridlinesOn();
        d->cubeAxes->XAxisMinorTickVisibilityOff();
        d->cubeAxes->YAxisMinorTickVisibilityOff();
        d->cubeAxes->ZAxisMinorTickVisibilityOff();
        d->cubeAxes->DrawXInnerGridlinesOn();
        d->cubeAxes->DrawYInnerGridlinesOn();
        d->cubeAxes->DrawZInnerGridlinesOn();
        d->cubeAxes->SetGridLineLocation(vtkCubeAxesActor::VTK_GRID_LINES_FURTHEST);
        d->cubeAxes->SetFlyMode(vtkCubeAxesActor::VTK_FLY_OUTER_EDGES);
        // The toolkit's white text would vanish on the light background.
        for (int axis = 0; axis < 3; ++axis) {
            d->cubeAxes->GetTitleTextProperty(axis)->SetColor(0.0, 0.0, 0.0);
            d->cubeAxes->GetLabelTextProperty(axis)->SetColor(0.0, 0.0, 0.0);
        }
        d->cubeAxes->SetScreenSize(6.0);
        d->cubeAxes->SetLabelOffset(5.0);
        d->renderer->AddActor(d->cubeAxes);
    }

    d->renderer->ResetCamera();
    m_vtkWidget->update();
    // A no-op until the widget has a GL context of its own.
    d->renderWindow->Render();
    // Once more: the axes lay their labels out on the first picture.
    d->renderWindow->Render();
}

void KX_VolScheme2::pictureStarts()
{
    choosePicture();
    d->pictureClock.start();
    const bool slow = d->firstPicturePending || d->fullMs >= kSlowPictureMs;
    if (d->drawingFull && slow && !d->busy)
        d->busy = std::make_unique<WaitCursor>();
}

void KX_VolScheme2::pictureEnds()
{
    if (d->drawingFull && d->volume && d->volume->GetMapper()) {
        d->fullMs = d->pictureClock.nsecsElapsed() / 1e6;
        d->firstPicturePending = false;
    }
    d->busy.reset();
}

void KX_VolScheme2::choosePicture()
{
    bool turning = false;
    if (d->turning && d->fullMs > fullDetailWithin()) {
        if (d->renderWindow->GetDesiredUpdateRate() >= kTurningRate) {
            turning = true;
            d->settle.start();
        } else {
            // The end of a turn, or one step of the wheel of several: the
            // full picture waits until the view has rested.
            turning = d->settle.isActive();
        }
    }
    if (d->volume)
        d->volume->SetVisibility(!turning);
    if (d->turning)
        d->turning->SetVisibility(turning);
    d->drawingFull = !turning;
    d->turningShown = turning;
}

void KX_VolScheme2::settled()
{
    // The mouse is still held: the release draws the full picture.
    if (!d->turningShown || d->renderWindow->GetDesiredUpdateRate() >= kTurningRate)
        return;
    if (m_vtkWidget)
        m_vtkWidget->renderWindow()->Render();
}

QString KX_VolScheme2::flatDataMessage()
{
    return Data_Calc_3D::flatSurveyMessage();
}

void KX_VolScheme2::releaseGraphics()
{
    d->renderWindow->ReleaseGraphicsResources(d->renderWindow);
    // The ray casters keep a shader of the old context that the release
    // above does not reach; new mappers build it afresh in the next
    // context, at their first render (the listed faces are kept).
    if (d->volume && d->grid)
        d->volume->SetMapper(volumeMapper(d->grid, d->integrator, d->rayCast));
    if (d->turning && d->image)
        d->turning->SetMapper(turningMapper(d->image));
}

vtkRenderer *KX_VolScheme2::renderer() const { return d->renderer; }
vtkGenericOpenGLRenderWindow *KX_VolScheme2::renderWindow() const { return d->renderWindow; }
vtkOrientationMarkerWidget *KX_VolScheme2::orientationMarker() const { return d->marker; }
vtkPropAssembly *KX_VolScheme2::markerAssembly() const { return d->assembly; }
vtkTransform *KX_VolScheme2::scalingTransform() const { return d->transform; }
vtkUnstructuredGrid *KX_VolScheme2::grid() const { return d->grid; }
vtkVolume *KX_VolScheme2::volume() const { return d->volume; }
vtkActor *KX_VolScheme2::outlineActor() const { return d->outline; }
vtkCubeAxesActor *KX_VolScheme2::cubeAxes() const { return d->cubeAxes; }
vtkColorTransferFunction *KX_VolScheme2::colorFunction() const { return d->color; }
vtkPiecewiseFunction *KX_VolScheme2::scalarOpacity() const { return d->scalarOpacity; }
vtkPiecewiseFunction *KX_VolScheme2::gradientOpacity() const { return d->gradientOpacity; }
vtkImageData *KX_VolScheme2::sampledGrid() const { return d->image; }
vtkVolume *KX_VolScheme2::turningVolume() const { return d->turning; }
bool KX_VolScheme2::showsTurningPicture() const { return d->turningShown; }
double KX_VolScheme2::fullPictureMs() const { return d->fullMs; }

void KX_VolScheme2::setFullDetailWithin(double ms)
{
    fullDetailBound() = ms;
}

double KX_VolScheme2::fullDetailWithin()
{
    return fullDetailBound();
}

void KX_VolScheme2::setFullDetailOnly(bool only)
{
    fullDetailOnly() = only;
}
