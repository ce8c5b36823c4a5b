/*
 * Builds the Bunyk ray caster's view-independent face list for a grid made only of tetrahedra.
 * prepare checks the mapper's input and hands any other grid to the base class's own list
 * building. For a tetrahedral grid, listFaces groups every face by its smallest corner with a
 * counting sort. It then finds each face's first appearance in parallel over ranges of corners,
 * and makes one shared Triangle node per distinct face, linked into TriangleList bucket by bucket.
 * prepare then stores the input and stamps the saved time, the fields the base class keeps beside
 * its list. listedFaces and facesOfTetrahedra read the result back.
 */
#include "views/PreparedRayCastFunction.h"

#include <QtConcurrent/QtConcurrentMap>

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkObjectFactory.h>
#include <vtkUnstructuredGrid.h>
#include <vtkUnstructuredGridVolumeRayCastMapper.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>

vtkStandardNewMacro(PreparedRayCastFunction);

namespace {

// The toolkit keeps a face in the list of its smallest corner modulo this
// number and links the lists, last first: the order of the faces it casts
// rays through, kept here.
constexpr vtkIdType kToolkitLists = 100000;
// Tetrahedra counted locally between two adds to the shared counter, so the atomic is touched
// rarely.
constexpr int kCountEvery = 65536;

// Face j of a tetrahedron (the one without corner j), smallest corner first.
void faceOf(const vtkIdType* corners, int j, vtkIdType face[3])
{
    // The three corners other than corner j, then three compare-swaps sort them: corners {7, 3, 9,
    // 5} with j = 2 give {7, 3, 5}, then {3, 7, 5}, then {3, 5, 7}.
    int n = 0;
    for (int c = 0; c < 4; ++c) {
        if (c != j)
            face[n++] = corners[c];
    }
    if (face[0] > face[1])
        std::swap(face[0], face[1]);
    if (face[1] > face[2])
        std::swap(face[1], face[2]);
    if (face[0] > face[1])
        std::swap(face[0], face[1]);
}

bool onlyTetrahedra(vtkUnstructuredGrid* grid)
{
    // A grid without cells counts as tetrahedra only.
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        if (grid->GetCellType(c) != VTK_TETRA)
            return false;
    }
    return true;
}

} // namespace

void PreparedRayCastFunction::clearFaces()
{
    // Frees every node and leaves TriangleList null; TetraTriangles is left as it is, and
    // listFaces overwrites all its entries afterwards.
    while (TriangleList) {
        Triangle* next = TriangleList->Next;
        delete TriangleList;
        TriangleList = next;
    }
}

void PreparedRayCastFunction::prepareAsTheToolkit(vtkUnstructuredGridVolumeRayCastMapper* mapper)
{
    if (!mapper || !mapper->GetInput())
        return;
    // The base class reaches the input through Mapper, so it is set only for this call and cleared
    // again.
    Mapper = mapper;
    UpdateTriangleList();
    Mapper = nullptr;
}

void PreparedRayCastFunction::prepare(vtkUnstructuredGridVolumeRayCastMapper* mapper, std::atomic<int>* done)
{
    vtkUnstructuredGrid* grid = mapper ? vtkUnstructuredGrid::SafeDownCast(mapper->GetInput()) : nullptr;
    const vtkIdType cells = grid ? grid->GetNumberOfCells() : 0;
    vtkCellArray* cellArray = grid ? grid->GetCells() : nullptr;
    // Face numbers are kept as 32-bit ints, so four faces per cell must stay below the int32
    // maximum; otherwise, or for a grid holding other cells, the base class lists the faces.
    if (!grid || !cellArray || !onlyTetrahedra(grid) || 4 * cells >= std::numeric_limits<std::int32_t>::max()) {
        prepareAsTheToolkit(mapper);
        if (done)
            done->fetch_add(int(std::min<vtkIdType>(2 * cells, std::numeric_limits<int>::max())));
        return;
    }
    // Tetrahedra only: each cell's four corners follow the last's.
    if (cellArray->IsStorage64Bit())
        listFaces(cellArray->GetConnectivityArray64()->GetPointer(0), cells, grid->GetNumberOfPoints(), done);
    else
        listFaces(cellArray->GetConnectivityArray32()->GetPointer(0), cells, grid->GetNumberOfPoints(), done);
    // Stored only after a successful listFaces.
    SavedTriangleListInput = grid;
    SavedTriangleListMTime.Modified();
}

template <class Id>
void PreparedRayCastFunction::listFaces(const Id* corners, vtkIdType cells, vtkIdType points, std::atomic<int>* done)
{
    clearFaces();
    // The face table is reallocated only when the number of cells changes; otherwise it is reused
    // and every entry rewritten below.
    if (TetraTriangles && cells != TetraTrianglesSize) {
        delete[] TetraTriangles;
        TetraTriangles = nullptr;
    }
    if (!TetraTriangles) {
        TetraTriangles = new Triangle*[size_t(4 * cells)];
        TetraTrianglesSize = cells;
    }
    int uncounted = 0;
    // Called once per tetrahedron in each of the two passes below, so every tetrahedron is counted
    // twice in all.
    auto count = [&]() {
        if (done && ++uncounted == kCountEvery) {
            done->fetch_add(uncounted);
            uncounted = 0;
        }
    };
    // Face f belongs to tetrahedron f / 4 and leaves out its corner f % 4: face 13 is tetrahedron
    // 3 without its corner 1.
    auto faceAt = [corners](vtkIdType f, vtkIdType face[3]) {
        const Id* c = corners + 4 * (f / 4);
        const vtkIdType four[4] = {vtkIdType(c[0]), vtkIdType(c[1]), vtkIdType(c[2]), vtkIdType(c[3])};
        faceOf(four, int(f % 4), face);
    };

    // Every face (4 per tetrahedron, numbered 4 t + j) by its smallest
    // corner, in the order of their numbers.
    std::vector<std::int32_t> first(size_t(points) + 1, 0);
    // Counts each smallest corner one slot to the right, so the prefix sums give each bucket's
    // start: counts 2, 0, 3 for corners 0, 1, 2 give first = 0, 2, 2, 5.
    for (vtkIdType f = 0; f < 4 * cells; ++f) {
        vtkIdType face[3];
        faceAt(f, face);
        ++first[size_t(face[0]) + 1];
    }
    for (size_t p = 1; p < first.size(); ++p)
        first[p] += first[p - 1];
    std::vector<std::int32_t> byCorner(size_t(4 * cells));
    {
        // Write cursors per bucket; since f rises, each bucket holds its faces in ascending
        // number, which the first-appearance search relies on.
        std::vector<std::int32_t> next(first.begin(), first.end() - 1);
        for (vtkIdType f = 0; f < 4 * cells; ++f) {
            vtkIdType face[3];
            faceAt(f, face);
            byCorner[size_t(next[size_t(face[0])]++)] = std::int32_t(f);
            if (f % 4 == 3)
                count();
        }
    }

    // Each face's first appearance: the same corners among those of its
    // smallest corner that come before it.
    std::vector<std::int32_t> firstSeen(size_t(4 * cells));
    {
        // Corners apart from each other, in parallel.
        const int chunks = 64;
        std::vector<int> chunk(chunks);
        std::iota(chunk.begin(), chunk.end(), 0);
        QtConcurrent::blockingMap(chunk, [&](int c) {
            struct Seen {
                vtkIdType b;
                vtkIdType c;
                std::int32_t face;
            };
            std::vector<Seen> seen;
            // Splits the corners evenly; with fewer points than chunks, some ranges are empty.
            const vtkIdType from = points * c / chunks;
            const vtkIdType to = points * (c + 1) / chunks;
            for (vtkIdType p = from; p < to; ++p) {
                seen.clear();
                // Each face is compared with the distinct faces already met in its bucket; a match
                // names that earlier face, no match makes the face its own first.
                for (std::int32_t k = first[size_t(p)]; k < first[size_t(p) + 1]; ++k) {
                    const std::int32_t f = byCorner[size_t(k)];
                    vtkIdType face[3];
                    faceAt(f, face);
                    std::int32_t found = f;
                    for (const Seen& s : seen) {
                        if (s.b == face[1] && s.c == face[2]) {
                            found = s.face;
                            break;
                        }
                    }
                    firstSeen[size_t(f)] = found;
                    if (found == f)
                        seen.push_back({face[1], face[2], f});
                }
            }
        });
    }
    // The sort buffers are freed before the nodes are allocated.
    std::vector<std::int32_t>().swap(byCorner);
    std::vector<std::int32_t>().swap(first);

    // The faces made in the order of their first appearance, each later
    // appearance naming its tetrahedron as the second (the last one, should
    // a face bound three), the lists linked as the toolkit links them.
    std::vector<Triangle*> lists(size_t(std::min(points, kToolkitLists)), nullptr);
    for (vtkIdType f = 0; f < 4 * cells; ++f) {
        const std::int32_t seenFirst = firstSeen[size_t(f)];
        // A repeat shares the first node; a third appearance would overwrite the second
        // tetrahedron.
        if (seenFirst != f) {
            Triangle* shared = TetraTriangles[seenFirst];
            shared->ReferredByTetra[1] = f / 4;
            TetraTriangles[f] = shared;
        } else {
            // New nodes are pushed onto their bucket's head, so each bucket runs in reverse order
            // of first appearance.
            auto* made = new Triangle;
            faceAt(f, made->PointIndex);
            made->ReferredByTetra[0] = f / 4;
            made->ReferredByTetra[1] = -1;
            Triangle*& list = lists[size_t(made->PointIndex[0] % kToolkitLists)];
            made->Next = list;
            list = made;
            TetraTriangles[f] = made;
        }
        if (f % 4 == 3)
            count();
    }
    // Each bucket is spliced in front of what is already linked, in ascending bucket order, so the
    // final list starts with the last non-empty bucket.
    for (Triangle* list : lists) {
        if (!list)
            continue;
        Triangle* last = list;
        while (last->Next)
            last = last->Next;
        last->Next = TriangleList;
        TriangleList = list;
    }
    // Adds what is left below kCountEvery, so the counts sum to twice the tetrahedra.
    if (done)
        done->fetch_add(uncounted);
}

std::vector<PreparedRayCastFunction::ListedFace> PreparedRayCastFunction::listedFaces() const
{
    // In list order, the order the ray caster walks.
    std::vector<ListedFace> faces;
    for (const Triangle* t = TriangleList; t; t = t->Next)
        faces.push_back({{t->PointIndex[0], t->PointIndex[1], t->PointIndex[2]},
                         {t->ReferredByTetra[0], t->ReferredByTetra[1]}});
    return faces;
}

std::vector<vtkIdType> PreparedRayCastFunction::facesOfTetrahedra() const
{
    // Node to list position; a face-table entry whose node is not in the list gives -1, and no
    // table gives an empty result.
    std::unordered_map<const Triangle*, vtkIdType> position;
    vtkIdType k = 0;
    for (const Triangle* t = TriangleList; t; t = t->Next)
        position[t] = k++;
    std::vector<vtkIdType> faces;
    for (vtkIdType f = 0; TetraTriangles && f < 4 * TetraTrianglesSize; ++f) {
        const auto at = position.find(TetraTriangles[f]);
        faces.push_back(at == position.end() ? -1 : at->second);
    }
    return faces;
}
