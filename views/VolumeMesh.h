#ifndef HW_VIEWS_VOLUMEMESH_H
#define HW_VIEWS_VOLUMEMESH_H

#include <vtkSmartPointer.h>

class vtkPoints;
class vtkUnstructuredGrid;

// The tetrahedra of the volume view: the Delaunay tetrahedralisation of its
// points (CGAL, with exact predicates, so that points in exact rows and
// columns, as a survey's are, cost no more than any others). Its cells fill
// the points' convex hull. Needs no display.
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
    // that enclose no volume give no cells.
    static vtkSmartPointer<vtkUnstructuredGrid> tetrahedralise(vtkPoints* points);
};

#endif // HW_VIEWS_VOLUMEMESH_H
