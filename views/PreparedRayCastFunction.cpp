#include "views/PreparedRayCastFunction.h"

#include <vtkObjectFactory.h>
#include <vtkUnstructuredGridVolumeRayCastMapper.h>

vtkStandardNewMacro(PreparedRayCastFunction);

void PreparedRayCastFunction::prepare(vtkUnstructuredGridVolumeRayCastMapper* mapper)
{
    if (!mapper || !mapper->GetInput())
        return;
    // The list is kept for as long as the input stays as it is; the first
    // picture then only looks at the view.
    Mapper = mapper;
    UpdateTriangleList();
    Mapper = nullptr;
}
