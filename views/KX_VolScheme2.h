#ifndef HW_KX_VOLSCHEME2_H
#define HW_KX_VOLSCHEME2_H

#include "model/SharedTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QVTKOpenGLNativeWidget;
class QWidget;
class vtkActor;
class vtkColorTransferFunction;
class vtkImageData;
class vtkCubeAxesActor;
class vtkGenericOpenGLRenderWindow;
class vtkOrientationMarkerWidget;
class vtkPiecewiseFunction;
class vtkPropAssembly;
class vtkRenderer;
class vtkTransform;
class vtkUnstructuredGrid;
class vtkVolume;

// The three-dimensional inversion result as a volume: the columns' points
// are tetrahedralised and ray-cast, framed by an outline and cube axes
// labelled in the data's own coordinates, with an orientation marker in the
// corner. Filled once by setVolumeData, then only shown. While the view is
// turned or zoomed, a volume whose picture takes longer than a moment is
// drawn from the tetrahedra sampled on a regular grid, a quicker and
// coarser picture; once it rests, the ray-cast picture comes back. The
// header needs no VTK, so that the forms showing the view can include it.
class KX_VolScheme2 : public QObject
{
    Q_OBJECT

public:
    explicit KX_VolScheme2(QObject *parent = nullptr);
    ~KX_VolScheme2() override;

    // Builds and renders the scene. Points whose coordinate or value is not
    // finite are left out, and a column gives at most as many points as it
    // has values. Without points the scene stays empty (no volume, outline
    // or axes). The second list is not read. When the points enclose no
    // volume (one line of stations) the user is told so with
    // flatDataMessage() before anything is built; the frame stays empty.
    // Otherwise, off the GUI thread, which keeps handling events, in three
    // counted stages: the points are tetrahedralised (VolumeMesh; the
    // points inserted are counted), the faces are listed for the ray caster
    // (each tetrahedron counted twice) and its integration table made, and
    // the tetrahedra are sampled on a grid (its layers counted). The call
    // returns when the scene is built.
    void setVolumeData(QList<DataType_ThreeResultData> results, QList<double> second);

    // Whether the points span a volume that is drawn.
    bool spansVolume() const { return m_spansVolume; }
    // The user stopped the volume being built: nothing was built to show.
    bool stopped() const { return m_stopped; }
    static QString flatDataMessage();

    // The view widget, made without a parent; the tab widget that shows it
    // owns it. Deleted with this object only if nobody adopted it.
    QVTKOpenGLNativeWidget *m_vtkWidget = nullptr;
    QWidget *widget() const { return m_widget; }

    // The scene, for whoever needs to look into it.
    vtkRenderer *renderer() const;
    vtkGenericOpenGLRenderWindow *renderWindow() const;
    vtkOrientationMarkerWidget *orientationMarker() const;
    vtkPropAssembly *markerAssembly() const;
    vtkTransform *scalingTransform() const;
    // Null until setVolumeData has built them.
    vtkUnstructuredGrid *grid() const;
    vtkVolume *volume() const;
    vtkActor *outlineActor() const;
    vtkCubeAxesActor *cubeAxes() const;
    vtkColorTransferFunction *colorFunction() const;
    vtkPiecewiseFunction *scalarOpacity() const;
    vtkPiecewiseFunction *gradientOpacity() const;

    // The regular grid of the quicker picture; null until built, and for a
    // volume whose pictures all come at full detail.
    vtkImageData *sampledGrid() const;
    vtkVolume *turningVolume() const;
    // Whether the last picture was the quicker one.
    bool showsTurningPicture() const;
    // How long the last ray-cast picture took (ms), -1 before the first.
    double fullPictureMs() const;

    // A picture that takes no longer than this (ms) stays at full detail
    // while the view is turned.
    static void setFullDetailWithin(double ms);
    static double fullDetailWithin();
    // For comparisons: every picture at full detail, nothing prepared ahead
    // of the first or for a quicker one. Off by default.
    static void setFullDetailOnly(bool only);

    static constexpr int kGridSamples = 1 << 21;
    // After the last move, the time the view waits before it draws at full
    // detail again.
    static constexpr int kSettleMs = 250;

    int pointCount() const { return m_pointCount; }
    double valueMin() const { return m_vmin; }
    double valueMax() const { return m_vmax; }
    // xmax, xmin, ymax, ymin, zmax, zmin; each maximum -1e6 and each
    // minimum 1e6 until points arrive.
    const double *dataExtent() const { return m_extent; }

signals:
    // The building's progress: parts done of a total, per stage.
    void signal_ProgressChanged(int done, int total);

private:
    // The ray-cast picture of a large volume takes a while: the wait cursor
    // is up while it is drawn (always for the first). While the view is
    // turned, the quicker picture stands in when the ray-cast one is slow.
    void pictureStarts();
    void pictureEnds();
    void choosePicture();
    // The view has rested: the ray-cast picture again.
    void settled();

    // The widget's GL context is going (it moves to another window): free
    // what the scene holds in it.
    void releaseGraphics();

    struct Scene;
    std::unique_ptr<Scene> d;
    QPointer<QWidget> m_widget;
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    double m_extent[6] = {-1e6, 1e6, -1e6, 1e6, -1e6, 1e6};
    double m_vmax = -1e7;
    double m_vmin = 1e7;
    int m_pointCount = 0;
    bool m_hasExtent = false;
    bool m_spansVolume = false;
    bool m_stopped = false;
};

#endif
