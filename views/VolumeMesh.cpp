#include "views/VolumeMesh.h"

#include "model/PointSpread.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_data_structure_3.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using KPoint = Kernel::Point_3;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_3<vtkIdType, Kernel>;
using Structure = CGAL::Triangulation_data_structure_3<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, Structure>;

KPoint pointAt(vtkPoints* points, vtkIdType i)
{
    double p[3];
    points->GetPoint(i, p);
    return KPoint(p[0], p[1], p[2]);
}

} // namespace

bool VolumeMesh::spansVolume(vtkPoints* points)
{
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
    PointSpread spread;
    double p[3];
    for (vtkIdType i = 0; i < n; ++i) {
        points->GetPoint(i, p);
        spread.add(p[0], p[1], p[2]);
    }
    return spread.spansVolume();
}

vtkSmartPointer<vtkUnstructuredGrid> VolumeMesh::tetrahedralise(vtkPoints* points)
{
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    if (!points)
        return grid;
    grid->SetPoints(points);
    if (!spansVolume(points))
        return grid;

    const vtkIdType n = points->GetNumberOfPoints();
    std::vector<std::pair<KPoint, vtkIdType> > input;
    input.reserve(static_cast<size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        input.emplace_back(pointAt(points, i), i);
    // Inserted in the spatial order CGAL chooses; each vertex keeps the
    // index of its point.
    const Delaunay delaunay(input.begin(), input.end());

    const vtkIdType cells = static_cast<vtkIdType>(delaunay.number_of_finite_cells());
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(cells + 1);
    connectivity->SetNumberOfValues(4 * cells);
    vtkIdType c = 0;
    for (auto cell = delaunay.finite_cells_begin(); cell != delaunay.finite_cells_end(); ++cell, ++c) {
        offsets->SetValue(c, 4 * c);
        // CGAL's cells are positively oriented, as vtkTetra's are.
        for (int v = 0; v < 4; ++v)
            connectivity->SetValue(4 * c + v, cell->vertex(v)->info());
    }
    offsets->SetValue(cells, 4 * cells);
    auto tetrahedra = vtkSmartPointer<vtkCellArray>::New();
    tetrahedra->SetData(offsets, connectivity);
    grid->SetCells(VTK_TETRA, tetrahedra);
    return grid;
}
