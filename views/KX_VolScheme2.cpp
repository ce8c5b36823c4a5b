#include "views/KX_VolScheme2.h"
#include "views/CubeAxesActor.h"
#include "views/KX_VolWidget.h"
#include "views/VolumeMesh.h"

#include "model/AxisRange.h"
#include "model/ProgressTask.h"
#include "model/WaitCursor.h"
#include "model/UserPrompt.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkAxesActor.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkCommand.h>
#include <vtkCubeAxesActor.h>
#include <vtkDoubleArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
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
#include <memory>

namespace {

vtkSmartPointer<vtkUnstructuredGridVolumeRayCastMapper> volumeMapper(vtkUnstructuredGrid *grid,
                                                                     vtkUnstructuredGridVolumeRayIntegrator *integrator)
{
    vtkSmartPointer<vtkUnstructuredGridVolumeRayCastMapper> mapper =
        vtkSmartPointer<vtkUnstructuredGridVolumeRayCastMapper>::New();
    mapper->SetInputData(grid);
    mapper->SetBlendModeToComposite();
    mapper->SetRayIntegrator(integrator);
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
    vtkSmartPointer<vtkVolume> volume;
    vtkSmartPointer<vtkActor> outline;
    vtkSmartPointer<vtkColorTransferFunction> color;
    vtkSmartPointer<vtkPiecewiseFunction> scalarOpacity;
    vtkSmartPointer<vtkPiecewiseFunction> gradientOpacity;

    unsigned long pictureStartTag = 0;
    unsigned long pictureEndTag = 0;
    bool firstPicturePending = false;
    std::unique_ptr<WaitCursor> busy;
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

        // A large survey's tetrahedra take seconds: they are made away from
        // the window, which keeps answering.
        ProgressTask building(QStringLiteral("正在生成三维体..."));
        building.run([this, points, values]() {
            if (m_spansVolume) {
                d->grid = VolumeMesh::tetrahedralise(points);
            } else {
                d->grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
                d->grid->SetPoints(points);
            }
            // The grid holds the points in their order, so each value stays
            // with its point.
            d->grid->GetPointData()->SetScalars(values);
            d->volume->SetMapper(volumeMapper(d->grid, d->integrator));
            d->integrator->Initialize(d->volume, values);
        });
        if (building.cancelled()) {
            m_stopped = true;
            return;
        }
        d->firstPicturePending = true;
        d->renderer->AddVolume(d->volume);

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
    if (d->firstPicturePending && !d->busy)
        d->busy = std::make_unique<WaitCursor>();
}

void KX_VolScheme2::pictureEnds()
{
    if (!d->busy)
        return;
    d->busy.reset();
    d->firstPicturePending = false;
}

QString KX_VolScheme2::flatDataMessage()
{
    return QStringLiteral("测点不构成立体，三维展示至少需要两条测线！");
}

void KX_VolScheme2::releaseGraphics()
{
    d->renderWindow->ReleaseGraphicsResources(d->renderWindow);
    // The ray caster keeps a shader of the old context that the release
    // above does not reach; a new mapper builds everything afresh in the
    // next context, at its first render.
    if (d->volume && d->grid)
        d->volume->SetMapper(volumeMapper(d->grid, d->integrator));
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
