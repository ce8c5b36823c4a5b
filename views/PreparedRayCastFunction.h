#ifndef HW_VIEWS_PREPAREDRAYCASTFUNCTION_H
#define HW_VIEWS_PREPAREDRAYCASTFUNCTION_H

#include <vtkUnstructuredGridBunykRayCastFunction.h>

class vtkUnstructuredGridVolumeRayCastMapper;

// The ray caster's own function for tetrahedra, whose faces (the part that
// does not depend on the view, seconds for a large survey) can be listed
// ahead of the first picture and away from the GUI thread. The pictures are
// the toolkit's.
class PreparedRayCastFunction : public vtkUnstructuredGridBunykRayCastFunction
{
public:
    static PreparedRayCastFunction* New();
    vtkTypeMacro(PreparedRayCastFunction, vtkUnstructuredGridBunykRayCastFunction)

    // Lists the faces of the mapper's input, which nothing may change
    // afterwards. On any thread while nothing renders with the mapper.
    void prepare(vtkUnstructuredGridVolumeRayCastMapper* mapper);

protected:
    PreparedRayCastFunction() = default;
    ~PreparedRayCastFunction() override = default;

private:
    PreparedRayCastFunction(const PreparedRayCastFunction&) = delete;
    void operator=(const PreparedRayCastFunction&) = delete;
};

#endif // HW_VIEWS_PREPAREDRAYCASTFUNCTION_H
