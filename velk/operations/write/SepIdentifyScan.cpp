#include "velk/operations/write/SepIdentifyScan.h"

#include <string>
#include <vector>

#include "velk/core/Device.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/system/BMICDevice.h"
#include "velk/system/CommandCache.h"
#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace Operations {

bool IdentifySep(const Common::shared_ptr<Core::Device>& controller, uint16_t number, SepIdentifyFields& fields)
{
    auto* bmic = dynamic_cast<BMICDevice*>(controller.get());
    Common::copy_ptr<unsigned char> reply;
    const bool identified =
        bmic != nullptr && Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(controller, *bmic, number, reply).IsSuccess();
    fields = ReadSepIdentifyFields(reply);
    return identified;
}

bool FindSepAfresh(const Common::shared_ptr<Core::Device>& controller,
                   const std::function<bool(const SepIdentifyFields&)>& matches)
{
    const auto* scsi = dynamic_cast<const ConcreteSCSIDevice*>(controller.get());
    if (scsi == nullptr) {
        return false;
    }
    Core::SysMod::InvalidateDeviceCache(scsi->GetDeviceAddress());
    Core::SysMod::PhysicalDeviceAddressMap addresses(*scsi);
    const std::vector<std::string> processors(addresses.begin(Core::SysMod::KindSEP),
                                              addresses.end(Core::SysMod::KindSEP));
    for (const std::string& address : processors) {
        SepIdentifyFields fields;
        if (!IdentifySep(controller, Core::SysMod::GetDeviceNumber(address), fields)) {
            return false;
        }
        if (matches(fields)) {
            return true;
        }
    }
    return false;
}

}  // namespace Operations
