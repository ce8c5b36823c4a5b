#ifndef HW_VIEWS_VOLUMEMESH_H
#define HW_VIEWS_VOLUMEMESH_H

#include <vtkSmartPointer.h>

#include <atomic>

class vtkDataArray;
class vtkImageData;
class vtkPoints;
class vtkUnstructuredGrid;

// The tetrahedra of the volume view: the Delaunay tetrahedralisation of its
// points (CGAL, with exact predicates, so that points in exact rows and
// columns, as a survey's are, cost no more than any others). Its cells fill
// the points' convex hull. Also the volume sampled on a regular grid, for a
// picture quick enough to turn. Needs no display.
class VolumeMesh
{
public:
    // Whether the points enclose a volume worth drawing (PointSpread): not
    // one level, nor one line of stations however its track wanders.
    static bool spansVolume(vtkPoints* points);

    // A grid over the points (all of them, in their order, so that values
    // given per point stay with their points) whose cells are the
    // tetrahedra (VTK_TETRA, oriented as vtkTetra takes them). Of points
    // that coincide one is a corner, the others are in no cell. Points
    // that enclose no volume give no cells. Counts the points inserted in
    // inserted, when given, from the thread it runs on.
    static vtkSmartPointer<vtkUnstructuredGrid> tetrahedralise(vtkPoints* points,
                                                               std::atomic<int>* inserted = nullptr);

    // The tetrahedra's point values sampled on a regular grid of about
    // `samples` points over their bounds, at least kMinLayers along each
    // axis. Two components per grid point: the value interpolated linearly
    // in the tetrahedron that holds it and 1; outside every tetrahedron 0
    // beside the mean value of its neighbours inside (or 0), so that
    // interpolating across the hull's faces blends like values. The grid's
    // layers (along z) are sampled in parallel and counted in layersDone,
    // when given, as they end. Null without cells.
    static vtkSmartPointer<vtkImageData> sampleOnGrid(vtkUnstructuredGrid* tetrahedra, vtkDataArray* values,
                                                      int samples, std::atomic<int>* layersDone = nullptr);
    // The number of layers sampleOnGrid makes for these tetrahedra.
    static int gridLayers(vtkUnstructuredGrid* tetrahedra, int samples);

    static constexpr int kMinLayers = 32;
    static constexpr int kMaxLayers = 512;
};

#endif // HW_VIEWS_VOLUMEMESH_H
