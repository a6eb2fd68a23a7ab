#include "velk/operations/write/DriveArrayController.h"

#include "velk/core/Device.h"
#include "velk/operations/FindArrayControllerBelow.h"
#include "velk/operations/FindParentController.h"

namespace Operations {

Common::shared_ptr<Core::Device> DriveArrayController(const Common::shared_ptr<Core::Device>& drive)
{
    return FindArrayControllerBelow(FindParentController(drive));
}

}  // namespace Operations
