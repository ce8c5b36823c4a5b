/*
 * Turns scattered points into a VTK grid of Delaunay tetrahedra, and resamples such a grid onto a
 * regular image. tetrahedralise first checks that the points spread over a volume. It inserts them
 * into a CGAL triangulation in spatial order, tagging each vertex with its point id, and copies
 * the finite cells out as VTK_TETRA cells. sampleOnGrid sizes the image near a sample budget and
 * sorts tetrahedra into slabs of layers. In parallel by slab, it fills each grid point inside a
 * tetrahedron with a barycentric blend of the corner values and a coverage of 1. It then gives
 * uncovered points beside the hull the mean of their covered neighbours.
 */
#include "views/VolumeMesh.h"

#include "model/PointSpread.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_3.h>
#include <CGAL/Triangulation_data_structure_3.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>

#include <QtConcurrent/QtConcurrentMap>

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkTypeInt32Array.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using KPoint = Kernel::Point_3;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_3<vtkIdType, Kernel>;
using Structure = CGAL::Triangulation_data_structure_3<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, Structure>;

// Points inserted between two looks at the count.
constexpr int kCountEvery = 4096;

KPoint pointAt(vtkPoints* points, vtkIdType i)
{
    double p[3];
    points->GetPoint(i, p);
    return KPoint(p[0], p[1], p[2]);
}

// The cells in arrays of 32-bit ids where they fit: half the memory.
template <class IdArray>
vtkSmartPointer<vtkCellArray> cellsOf(const Delaunay& delaunay)
{
    // Offsets run 0, 4, 8, … since every cell has four corners; the final offset closes the last
    // cell.
    const vtkIdType cells = static_cast<vtkIdType>(delaunay.number_of_finite_cells());
    auto offsets = vtkSmartPointer<IdArray>::New();
    auto connectivity = vtkSmartPointer<IdArray>::New();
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
    return tetrahedra;
}

// Grid points along each axis: about `samples` in all, spaced alike along
// every axis as far as kMinLayers and kMaxLayers let them.
void gridDimensions(const double bounds[6], int samples, int dims[3])
{
    // A reversed or flat axis gets extent 0, and a single layer below.
    double extent[3];
    for (int a = 0; a < 3; ++a)
        extent[a] = std::max(0.0, bounds[2 * a + 1] - bounds[2 * a]);
    const double budget = std::max(1.0, double(samples));
    double volume = 1.0;
    int spanned = 0;
    for (double e : extent) {
        if (e > 0.0) {
            volume *= e;
            ++spanned;
        }
    }
    // The starting step gives equal spacing on every spanned axis: volume over budget, rooted by
    // their number.
    double step = spanned > 0 ? std::pow(volume / budget, 1.0 / spanned) : 1.0;
    // When neither count meets kMinLayers or kMaxLayers, extents 1000 × 1000 × 100 and 2^21
    // samples start at a step near 3.63, giving 277 × 277 × 29 (6% over). One round gives a step
    // near 3.70 and 271 × 271 × 28 (2% under), which stops.
    for (int round = 0; round < 12; ++round) {
        double count = 1.0;
        double freeVolume = 1.0;
        int free = 0;
        for (int a = 0; a < 3; ++a) {
            // Also catches a NaN extent.
            if (!(extent[a] > 0.0)) {
                dims[a] = 1;
                continue;
            }
            // Layers count grid points, not intervals, hence the +1.
            const double n = extent[a] / step + 1.0;
            dims[a] = int(std::clamp(std::round(n), double(VolumeMesh::kMinLayers), double(VolumeMesh::kMaxLayers)));
            count *= dims[a];
            // Only axes not held at a clamp take part in correcting the step.
            if (dims[a] > VolumeMesh::kMinLayers && dims[a] < VolumeMesh::kMaxLayers) {
                freeVolume *= extent[a];
                ++free;
            }
        }
        // Stops within 5% of the budget, when every axis is clamped, or after twelve rounds.
        if (free == 0 || std::fabs(count / budget - 1.0) < 0.05)
            break;
        step *= std::pow(count / budget, 1.0 / free);
    }
}

// A tetrahedron's corners, relative to the grid's origin, and the inverse
// of its edge matrix, for barycentric weights.
struct Tetrahedron {
    // Corner 0 relative to the grid's origin, so a grid point's offset from it is its index times
    // spacing minus p0.
    double p0[3];
    double inverse[3][3];
    double values[4];
    // The box of grid indices the tetrahedron can cover, per axis.
    int low[3];
    int high[3];
};

bool prepare(Tetrahedron& t, const double corners[4][3], const double origin[3], const double spacing[3],
             const int dims[3])
{
    // Column v of e is the edge from corner 0 to corner v + 1.
    double e[3][3];
    for (int c = 0; c < 3; ++c) {
        t.p0[c] = corners[0][c] - origin[c];
        for (int v = 0; v < 3; ++v)
            e[c][v] = corners[v + 1][c] - corners[0][c];
    }
    const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1])
                       - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0])
                       + e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    // A flat or non-finite tetrahedron has no inverse and is not sampled.
    if (!std::isfinite(det) || det == 0.0)
        return false;
    // The inverse as adjugate over determinant; it maps an offset from corner 0 to the weights of
    // corners 1 to 3.
    t.inverse[0][0] = (e[1][1] * e[2][2] - e[1][2] * e[2][1]) / det;
    t.inverse[0][1] = (e[0][2] * e[2][1] - e[0][1] * e[2][2]) / det;
    t.inverse[0][2] = (e[0][1] * e[1][2] - e[0][2] * e[1][1]) / det;
    t.inverse[1][0] = (e[1][2] * e[2][0] - e[1][0] * e[2][2]) / det;
    t.inverse[1][1] = (e[0][0] * e[2][2] - e[0][2] * e[2][0]) / det;
    t.inverse[1][2] = (e[0][2] * e[1][0] - e[0][0] * e[1][2]) / det;
    t.inverse[2][0] = (e[1][0] * e[2][1] - e[1][1] * e[2][0]) / det;
    t.inverse[2][1] = (e[0][1] * e[2][0] - e[0][0] * e[2][1]) / det;
    t.inverse[2][2] = (e[0][0] * e[1][1] - e[0][1] * e[1][0]) / det;
    for (int a = 0; a < 3; ++a) {
        double lo = corners[0][a];
        double hi = lo;
        for (int v = 1; v < 4; ++v) {
            lo = std::min(lo, corners[v][a]);
            hi = std::max(hi, corners[v][a]);
        }
        // Grid points on a face count as inside: a little slack each way.
        const double slack = 1e-9 * std::max(1.0, dims[a] - 1.0);
        // Clamped to the grid; a box between two grid points gives low above high, and the loops
        // then run empty.
        t.low[a] = std::max(0, int(std::ceil((lo - origin[a]) / spacing[a] - slack)));
        t.high[a] = std::min(dims[a] - 1, int(std::floor((hi - origin[a]) / spacing[a] + slack)));
    }
    return true;
}

// Samples the layers [first, last] of the grid inside one tetrahedron.
void sampleLayers(const Tetrahedron& t, int first, int last, const double spacing[3], const int dims[3], float* out)
{
    constexpr double tolerance = 1e-9;
    // Limited to the caller's layers, so two slabs never write the same grid point.
    const int k0 = std::max(first, t.low[2]);
    const int k1 = std::min(last, t.high[2]);
    for (int k = k0; k <= k1; ++k) {
        const double qz = k * spacing[2] - t.p0[2];
        for (int j = t.low[1]; j <= t.high[1]; ++j) {
            const double qy = j * spacing[1] - t.p0[1];
            for (int i = t.low[0]; i <= t.high[0]; ++i) {
                const double qx = i * spacing[0] - t.p0[0];
                const double l1 = t.inverse[0][0] * qx + t.inverse[0][1] * qy + t.inverse[0][2] * qz;
                const double l2 = t.inverse[1][0] * qx + t.inverse[1][1] * qy + t.inverse[1][2] * qz;
                const double l3 = t.inverse[2][0] * qx + t.inverse[2][1] * qy + t.inverse[2][2] * qz;
                // The weights sum to one; a point is inside when none of them is below -tolerance.
                const double l0 = 1.0 - l1 - l2 - l3;
                if (l0 < -tolerance || l1 < -tolerance || l2 < -tolerance || l3 < -tolerance)
                    continue;
                // Two floats per grid point, with x varying fastest: the value, then a coverage of
                // 1.
                float* cell = out + 2 * ((vtkIdType(k) * dims[1] + j) * dims[0] + i);
                // A point on a shared face is written by both tetrahedra; the linear blend there
                // depends only on the face's three corners, so both write the same value up to
                // rounding.
                cell[0] = float(l0 * t.values[0] + l1 * t.values[1] + l2 * t.values[2] + l3 * t.values[3]);
                cell[1] = 1.0f;
            }
        }
    }
}

// The corners and values of a tetrahedron; false for a cell of another kind.
bool cornersOf(vtkCellArray* cells, vtkIdType c, vtkIdList* ids, vtkPoints* points, vtkDataArray* values,
               double corners[4][3], double cornerValues[4])
{
    cells->GetCellAtId(c, ids);
    // Any cell without exactly four ids is not a tetrahedron.
    if (ids->GetNumberOfIds() != 4)
        return false;
    for (int v = 0; v < 4; ++v) {
        points->GetPoint(ids->GetId(v), corners[v]);
        // Only the first component of the values is sampled.
        cornerValues[v] = values->GetComponent(ids->GetId(v), 0);
    }
    return true;
}

// Outside the hull, a grid point beside points inside takes their mean.
void fillBesideHull(int k, const int dims[3], float* out)
{
    for (int j = 0; j < dims[1]; ++j) {
        for (int i = 0; i < dims[0]; ++i) {
            float* cell = out + 2 * ((vtkIdType(k) * dims[1] + j) * dims[0] + i);
            // Covered points keep their value; only uncovered ones are filled.
            if (cell[1] > 0.0f)
                continue;
            double sum = 0.0;
            int count = 0;
            for (int dk = -1; dk <= 1; ++dk) {
                const int kk = k + dk;
                if (kk < 0 || kk >= dims[2])
                    continue;
                for (int dj = -1; dj <= 1; ++dj) {
                    const int jj = j + dj;
                    if (jj < 0 || jj >= dims[1])
                        continue;
                    for (int di = -1; di <= 1; ++di) {
                        const int ii = i + di;
                        if (ii < 0 || ii >= dims[0])
                            continue;
                        const float* n = out + 2 * ((vtkIdType(kk) * dims[1] + jj) * dims[0] + ii);
                        // Only covered neighbours count; filled points keep coverage 0, so they
                        // never feed another fill and the order of filling does not matter.
                        if (n[1] > 0.0f) {
                            sum += n[0];
                            ++count;
                        }
                    }
                }
            }
            // A point with no covered neighbour stays 0.
            if (count > 0)
                cell[0] = float(sum / count);
        }
    }
}

} // namespace

bool VolumeMesh::spansVolume(vtkPoints* points)
{
    // No points object counts as no points.
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
    PointSpread spread;
    double p[3];
    for (vtkIdType i = 0; i < n; ++i) {
        points->GetPoint(i, p);
        spread.add(p[0], p[1], p[2]);
    }
    return spread.spansVolume();
}

vtkSmartPointer<vtkUnstructuredGrid> VolumeMesh::tetrahedralise(vtkPoints* points, std::atomic<int>* inserted)
{
    // A grid is always returned; without a volume it holds the points but no cells.
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    if (!points)
        return grid;
    grid->SetPoints(points);
    if (!spansVolume(points))
        return grid;

    const vtkIdType n = points->GetNumberOfPoints();
    std::vector<KPoint> input;
    input.reserve(static_cast<size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        input.push_back(pointAt(points, i));
    // Inserted in a spatial order, each next to the last, as CGAL inserts a
    // range; one by one, so that they can be counted.
    std::vector<size_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), size_t(0));
    using SortTraits = CGAL::Spatial_sort_traits_adapter_3<Kernel, CGAL::Pointer_property_map<KPoint>::type>;
    CGAL::spatial_sort(order.begin(), order.end(), SortTraits(CGAL::make_property_map(input)));
    Delaunay delaunay;
    Delaunay::Vertex_handle hint;
    int uncounted = 0;
    for (size_t i : order) {
        const size_t before = delaunay.number_of_vertices();
        // Each search starts from the vertex inserted last, which lies close by in the spatial
        // order.
        hint = delaunay.insert(input[i], hint);
        // A point that coincides with one inserted before adds no vertex.
        if (delaunay.number_of_vertices() != before)
            hint->info() = vtkIdType(i);
        if (inserted && ++uncounted == kCountEvery) {
            inserted->fetch_add(uncounted);
            uncounted = 0;
        }
    }
    if (inserted)
        inserted->fetch_add(uncounted);
    // A triangulation of fewer than three dimensions has no tetrahedra to copy.
    if (delaunay.dimension() < 3)
        return grid;
    // The CGAL copy of the points is freed before the cell arrays are allocated.
    std::vector<KPoint>().swap(input);

    const size_t ids = 4 * delaunay.number_of_finite_cells();
    // 32-bit arrays when four ids per finite cell stay below the int32 maximum.
    if (ids < size_t(std::numeric_limits<vtkTypeInt32>::max()))
        grid->SetCells(VTK_TETRA, cellsOf<vtkTypeInt32Array>(delaunay));
    else
        grid->SetCells(VTK_TETRA, cellsOf<vtkIdTypeArray>(delaunay));
    return grid;
}

int VolumeMesh::gridLayers(vtkUnstructuredGrid* tetrahedra, int samples)
{
    // Uses the same bounds and gridDimensions as sampleOnGrid, so it gives ahead of time the
    // number of layers that sampleOnGrid adds to layersDone.
    if (!tetrahedra || tetrahedra->GetNumberOfCells() == 0)
        return 0;
    double bounds[6];
    tetrahedra->GetBounds(bounds);
    int dims[3];
    gridDimensions(bounds, samples, dims);
    return dims[2];
}

vtkSmartPointer<vtkImageData> VolumeMesh::sampleOnGrid(vtkUnstructuredGrid* tetrahedra, vtkDataArray* values,
                                                       int samples, std::atomic<int>* layersDone)
{
    const vtkIdType cells = tetrahedra ? tetrahedra->GetNumberOfCells() : 0;
    // Null without cells, without values, or with fewer value tuples than points.
    if (cells == 0 || !values || values->GetNumberOfTuples() < tetrahedra->GetNumberOfPoints())
        return nullptr;
    double bounds[6];
    tetrahedra->GetBounds(bounds);
    int dims[3];
    gridDimensions(bounds, samples, dims);
    // The image starts at the grid's minimum corner; a single-layer axis gets spacing 1.
    const double origin[3] = {bounds[0], bounds[2], bounds[4]};
    double spacing[3];
    for (int a = 0; a < 3; ++a)
        spacing[a] = dims[a] > 1 ? (bounds[2 * a + 1] - bounds[2 * a]) / (dims[a] - 1) : 1.0;

    // Per slab of layers, the tetrahedra that reach into it; each is looked
    // at afresh by the slabs it reaches, which keeps the memory small.
    const int slabs = std::min(dims[2], 64);
    std::vector<std::vector<vtkIdType> > inSlab(static_cast<size_t>(slabs));
    // 100 layers in 64 slabs put layer 99 in slab 99 × 64 / 100 = 63.
    auto slabOf = [&](int k) { return int(qint64(k) * slabs / dims[2]); };
    vtkPoints* points = tetrahedra->GetPoints();
    vtkCellArray* cellArray = tetrahedra->GetCells();
    {
        vtkNew<vtkIdList> ids;
        for (vtkIdType c = 0; c < cells; ++c) {
            double corners[4][3];
            double cornerValues[4];
            if (!cornersOf(cellArray, c, ids, points, values, corners, cornerValues))
                continue;
            double lo = corners[0][2];
            double hi = lo;
            for (int v = 1; v < 4; ++v) {
                lo = std::min(lo, corners[v][2]);
                hi = std::max(hi, corners[v][2]);
            }
            // The same slack and rounding as prepare, so a tetrahedron lands in the slabs of the
            // layers it actually samples.
            const double slack = 1e-9 * std::max(1.0, dims[2] - 1.0);
            const int low = std::max(0, int(std::ceil((lo - origin[2]) / spacing[2] - slack)));
            const int high = std::min(dims[2] - 1, int(std::floor((hi - origin[2]) / spacing[2] + slack)));
            // A tetrahedron lying between two layers covers no grid point.
            if (low > high)
                continue;
            // A tetrahedron spanning several slabs is listed in each one, and each samples only
            // its own layers.
            for (int slab = slabOf(low); slab <= slabOf(high); ++slab)
                inSlab[size_t(slab)].push_back(c);
        }
    }

    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(dims);
    image->SetOrigin(origin[0], origin[1], origin[2]);
    image->SetSpacing(spacing);
    auto sampled = vtkSmartPointer<vtkFloatArray>::New();
    sampled->SetName("value and coverage");
    sampled->SetNumberOfComponents(2);
    sampled->SetNumberOfTuples(vtkIdType(dims[0]) * dims[1] * dims[2]);
    float* out = sampled->GetPointer(0);
    // All zeros: coverage 0 marks a point as not inside any tetrahedron.
    std::fill(out, out + 2 * sampled->GetNumberOfTuples(), 0.0f);

    std::vector<int> slabIndex(static_cast<size_t>(slabs));
    std::iota(slabIndex.begin(), slabIndex.end(), 0);
    // Finds the first layer whose slab is s by moving from an estimate: with 100 layers and 64
    // slabs, slab 1 starts at layer 2 and slab 2 at layer 4.
    auto firstLayer = [&](int s) {
        int k = int(qint64(s) * dims[2] / slabs);
        while (k > 0 && slabOf(k - 1) == s)
            --k;
        while (slabOf(k) < s)
            ++k;
        return k;
    };
    // Each slab writes only its own layers, so the tasks never write the same values.
    QtConcurrent::blockingMap(slabIndex, [&](int s) {
        const int first = firstLayer(s);
        const int last = s + 1 < slabs ? firstLayer(s + 1) - 1 : dims[2] - 1;
        vtkNew<vtkIdList> ids;
        for (vtkIdType c : inSlab[size_t(s)]) {
            double corners[4][3];
            Tetrahedron t;
            if (cornersOf(cellArray, c, ids, points, values, corners, t.values)
                && prepare(t, corners, origin, spacing, dims))
                sampleLayers(t, first, last, spacing, dims, out);
        }
        // Each slab's list is freed as soon as it has been sampled.
        std::vector<vtkIdType>().swap(inSlab[size_t(s)]);
    });
    // Only points inside are read, only points outside written: the layers
    // go in parallel.
    std::vector<int> layers(static_cast<size_t>(dims[2]));
    std::iota(layers.begin(), layers.end(), 0);
    // Runs only after every slab is sampled, since fills read coverage from neighbouring layers.
    QtConcurrent::blockingMap(layers, [&](int k) {
        fillBesideHull(k, dims, out);
        if (layersDone)
            layersDone->fetch_add(1);
    });
    // The two-component array becomes the image's scalars.
    image->GetPointData()->SetScalars(sampled);
    return image;
}
