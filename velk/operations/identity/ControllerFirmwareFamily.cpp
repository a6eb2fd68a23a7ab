#include "velk/operations/identity/ControllerFirmwareFamily.h"

#include "velk/core/AttributeConstants.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/operations/identity/ControllerNameLookup.h"
#include "velk/operations/identity/ControllerNameMaps.h"

namespace Operations {

namespace {

constexpr uint32_t ArchbaAdapterType = 2;

// The first identity-table row with the name code; null when none has it.
const ControllerIdentityRecord* findRow(const std::string& nameCode)
{
    for (const ControllerIdentityRecord* row = ControllerIdentityTable; row->vendorId != 0; ++row) {
        if (row->nameCode == nameCode) {
            return row;
        }
    }
    return nullptr;
}

}  // namespace

std::string GetControllerFirmwareFamily(const std::string& nameCode)
{
    LookupControllerName(std::string(), std::string());
    std::string family = ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN;
    if (FindStaticControllerFirmwareFamily(nameCode, family)) {
        return family;
    }
    const ControllerNameMap& families = FirmwareFamilyByName();
    const auto found = families.find(nameCode);
    if (found != families.end()) {
        return found->second;
    }
    if (nameCode == ATTR_VALUE_CONTROLLER_NAME_GENERIC_SULVANE) {
        return ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE;
    }
    return family;
}

bool FindStaticControllerFirmwareFamily(const std::string& nameCode, std::string& family)
{
    if (nameCode.empty()) {
        return false;
    }
    const ControllerIdentityRecord* row = findRow(nameCode);
    if (row == nullptr) {
        return false;
    }
    family = row->firmwareFamily;
    return true;
}

std::string GetControllerOemId(const std::string& nameCode)
{
    if (const ControllerIdentityRecord* row = findRow(nameCode)) {
        return row->oemId;
    }
    const ControllerNameMap& oemIds = OemIdByName();
    const auto found = oemIds.find(nameCode);
    if (found != oemIds.end()) {
        return found->second;
    }
    return ATTR_VALUE_CONTROLLER_OEM_ID_PMC;
}

bool IsBadDriverBinding(const std::string& nameCode, const uint32_t* adapterType)
{
    return GetControllerFirmwareFamily(nameCode) == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE &&
           adapterType != nullptr && *adapterType == ArchbaAdapterType;
}

}  // namespace Operations
