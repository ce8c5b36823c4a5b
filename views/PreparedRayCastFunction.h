#ifndef HW_VIEWS_PREPAREDRAYCASTFUNCTION_H
#define HW_VIEWS_PREPAREDRAYCASTFUNCTION_H

#include <vtkUnstructuredGridBunykRayCastFunction.h>

#include <array>
#include <atomic>
#include <vector>

class vtkUnstructuredGridVolumeRayCastMapper;

// The ray caster's own function for tetrahedra, whose list of faces (what
// does not depend on the view) is made ahead of the first picture, away from
// the GUI thread, counted, and in a fraction of the toolkit's time: it
// searched each face among a hundredth of a million short lists, seconds
// for a large survey. The list is the one the toolkit makes, node for node
// and in its order, so that the pictures are the toolkit's.
class PreparedRayCastFunction : public vtkUnstructuredGridBunykRayCastFunction
{
public:
    static PreparedRayCastFunction* New();
    vtkTypeMacro(PreparedRayCastFunction, vtkUnstructuredGridBunykRayCastFunction)

    // Lists the faces of the mapper's input (tetrahedra only), which
    // nothing may change afterwards. Counts the tetrahedra done in done,
    // when given. On any thread while nothing renders with the mapper.
    void prepare(vtkUnstructuredGridVolumeRayCastMapper* mapper, std::atomic<int>* done = nullptr);
    // Lists them as the toolkit does, for comparisons.
    void prepareAsTheToolkit(vtkUnstructuredGridVolumeRayCastMapper* mapper);

    // The faces as listed, in order: their corners and the one or two
    // tetrahedra they bound (-1 for none); and for each tetrahedron's four
    // faces the position of the face in that list.
    struct ListedFace {
        std::array<vtkIdType, 3> corners;
        std::array<vtkIdType, 2> tetrahedra;
    };
    std::vector<ListedFace> listedFaces() const;
    std::vector<vtkIdType> facesOfTetrahedra() const;

protected:
    PreparedRayCastFunction() = default;
    ~PreparedRayCastFunction() override = default;

private:
    PreparedRayCastFunction(const PreparedRayCastFunction&) = delete;
    void operator=(const PreparedRayCastFunction&) = delete;

    void clearFaces();
    // corners: four per tetrahedron.
    template <class Id>
    void listFaces(const Id* corners, vtkIdType cells, vtkIdType points, std::atomic<int>* done);
};

#endif // HW_VIEWS_PREPAREDRAYCASTFUNCTION_H
