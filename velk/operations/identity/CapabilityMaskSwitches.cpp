/*
 * Defines the process-wide switch bytes and the table that ties each switch to its attribute name,
 * enable and disable values, and published default. Each row stores the address of its switch, so
 * a write made through a row returned by FindCapabilityMaskSwitch changes the value read
 * elsewhere, such as ReadDriveControllerInfoSwitch in the physical-drive read. Lookup is a linear
 * exact-match scan in table order.
 */
#include "velk/operations/identity/CapabilityMaskSwitches.h"

#include "velk/core/AttributeConstants.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

uint8_t ExperimentalSwitch = 0;
uint8_t VmtSwitch = 0;
uint8_t GenericControllerSwitch = 0;
uint8_t OfflineSwitch = 0;
uint8_t TrellumDebugSwitch = 0;
uint8_t TzrScriptingSwitch = 0;
uint8_t TzrScriptingSplitJoinSwitch = 0;
uint8_t AnySepFlashSwitch = 1;
uint8_t ReadDriveControllerInfoSwitch = 0;
uint8_t EncryptionSupportSwitch = 1;
uint8_t BriscaSupportSwitch = 1;
uint8_t FerrowSupportSwitch = 1;
uint8_t SanitizeSupportSwitch = 1;
uint8_t DirectAccessSanitizeSupportSwitch = 1;
uint8_t DevelopmentMockInterfaceSwitch = 0;
uint8_t SsdFerrowDefaultSwitch = 1;

// The key is pasted onto three constant prefixes; for example, VMT yields
// ATTR_NAME_CAPABILITY_MASK_VMT with the _ENABLE and _DISABLE values, and the row stores
// &VmtSwitch.
#define VELK_CAPABILITY_MASK_SWITCH(KEY, state, publishedDefaultEnabled)                                    \
    {ATTR_NAME_CAPABILITY_MASK_##KEY, ATTR_VALUE_CAPABILITY_MASK_##KEY##_ENABLE, ATTR_VALUE_CAPABILITY_MASK_##KEY##_DISABLE, \
     &state, publishedDefaultEnabled}

// The array size must match the row count: extra rows fail to compile, and missing rows would be
// value-initialized with null names and null state pointers.
const std::array<CapabilityMaskSwitch, 16> CapabilityMaskSwitches = {{
    VELK_CAPABILITY_MASK_SWITCH(EXPERIMENTAL, ExperimentalSwitch, false),
    VELK_CAPABILITY_MASK_SWITCH(VMT, VmtSwitch, false),
    VELK_CAPABILITY_MASK_SWITCH(GENERIC_CONTROLLER, GenericControllerSwitch, false),
    VELK_CAPABILITY_MASK_SWITCH(OFFLINE, OfflineSwitch, false),
    VELK_CAPABILITY_MASK_SWITCH(TRELLUM_DEBUG, TrellumDebugSwitch, false),
    VELK_CAPABILITY_MASK_SWITCH(TZR_SCRIPTING, TzrScriptingSwitch, false),
    VELK_CAPABILITY_MASK_SWITCH(TZR_SCRIPTING_SPLITJOIN, TzrScriptingSplitJoinSwitch, false),
    VELK_CAPABILITY_MASK_SWITCH(ANY_SEP_FLASH, AnySepFlashSwitch, false),
    VELK_CAPABILITY_MASK_SWITCH(READ_PDRIVE_CONTROLLER_INFO, ReadDriveControllerInfoSwitch, false),
    VELK_CAPABILITY_MASK_SWITCH(ENCRYPTION_SUPPORT, EncryptionSupportSwitch, true),
    VELK_CAPABILITY_MASK_SWITCH(BRISCA_SUPPORT, BriscaSupportSwitch, true),
    VELK_CAPABILITY_MASK_SWITCH(FERROW_SUPPORT, FerrowSupportSwitch, true),
    VELK_CAPABILITY_MASK_SWITCH(SANITIZE_SUPPORT, SanitizeSupportSwitch, true),
    VELK_CAPABILITY_MASK_SWITCH(DIRECT_ACCESS_SANITIZE_SUPPORT, DirectAccessSanitizeSupportSwitch, true),
    VELK_CAPABILITY_MASK_SWITCH(DEVELOPMENT_MOCK_INTERFACE_SUPPORT, DevelopmentMockInterfaceSwitch, false),
    VELK_CAPABILITY_MASK_SWITCH(SSD_FERROW_DEFAULT, SsdFerrowDefaultSwitch, true),
}};

#undef VELK_CAPABILITY_MASK_SWITCH

// Each comparison builds the row's name into a std::string comparison, so the first of the 16 rows
// with the same text wins; an empty or unknown name returns null.
const CapabilityMaskSwitch* FindCapabilityMaskSwitch(const std::string& attributeName) {
    for (const CapabilityMaskSwitch& entry : CapabilityMaskSwitches) {
        if (attributeName == entry.attributeName) return &entry;
    }
    return nullptr;
}

}  // namespace Operations
