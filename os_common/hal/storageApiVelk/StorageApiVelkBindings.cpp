#include "os_common/hal/storageApiVelk/StorageApiVelkBindings.h"

#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "velk/schema/SchemaAttributes.h"

namespace hal {

namespace {

// A row of the tables: the class scope names the library device class whose
// vocabulary the constant belongs to; it only appears in a failure's details.
#define BINDING(scope, symbol, constant, value, check)                                                         \
    IdentifierBinding { &StorageApiInterface::symbol, #symbol, constant, "Interface::StorageMod::" #scope "::" #constant, \
                        value, check }
#define NAME(scope, symbol, constant) BINDING(scope, symbol, constant, false, true)
#define VALUE(scope, symbol, constant) BINDING(scope, symbol, constant, true, true)
#define VALUE_UNCHECKED(scope, symbol, constant) BINDING(scope, symbol, constant, true, false)

const std::vector<IdentifierBinding> kBindings = {
    // The name of the attribute that carries a device's type.
    IdentifierBinding{&StorageApiInterface::AttrType, "AttrType", ATTR_NAME_TYPE, "ATTR_NAME_TYPE", true, true},
    // Controllers (Interface::StorageMod::ArrayController).
    VALUE(ArrayController, CtrlAttrNameType, ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    NAME(ArrayController, CtrlAttrMarketName, ATTR_NAME_MARKETING_NAME),
    NAME(ArrayController, CtrlAttrSlot, ATTR_NAME_SLOT),
    NAME(ArrayController, CtrlAttrName, ATTR_NAME_CONTROLLER_NAME),
    NAME(ArrayController, CtrlAttrFirmware, ATTR_NAME_FIRMWARE_VERSION),
    NAME(ArrayController, CtrlAttrCPLDRevision, ATTR_NAME_CPLD_REVISION),
    NAME(ArrayController, CtrlAttrFirmwareFamily, ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY),
    VALUE(ArrayController, CtrlAttrFirmwareFamilyValueToskary, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY),
    NAME(ArrayController, CtrlAttrFirmwareBuild, ATTR_NAME_FIRMWARE_BUILD),
    NAME(ArrayController, CtrlAttrDriverName, ATTR_NAME_DRIVER_NAME),
    NAME(ArrayController, CtrlAttrDriverVersion, ATTR_NAME_DRIVER_VERSION),
    NAME(ArrayController, CtrlAttrSerialNumber, ATTR_NAME_CONTROLLER_SERIAL_NUMBER),
    NAME(ArrayController, CtrlAttrStatus, ATTR_NAME_STATUS),
    VALUE_UNCHECKED(ArrayController, CtrlAttrStatusValueOk, ATTR_VALUE_STATUS_OK),
    NAME(ArrayController, CtrlAttrState, ATTR_NAME_CONTROLLER_STATE),
    VALUE(ArrayController, CtrlAttrStateValueCacheProblem, ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM),
    VALUE(ArrayController, CtrlAttrStateValueUnsupportedZMRMode, ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_ZMR_MODE),
    VALUE(ArrayController, CtrlAttrStateValueCommunicationError, ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR),
    VALUE(ArrayController, CtrlAttrStateValueNotRecognized, ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_RECOGNIZED),
    NAME(ArrayController, CtrlCacheAttrStatus, ATTR_NAME_CACHE_STATUS),
    VALUE_UNCHECKED(ArrayController, CtrlCacheAttrStatusValueOk, ATTR_VALUE_CACHE_STATUS_OK),
    NAME(ArrayController, CtrlCacheAttrState, ATTR_NAME_CACHE_STATE),
    NAME(ArrayController, CtrlAttrControllerMode, ATTR_NAME_CONTROLLER_MODE),
    VALUE(ArrayController, CtrlAttrControllerModeValueQj, ATTR_VALUE_CONTROLLER_MODE_KORVEX),
    VALUE(ArrayController, CtrlAttrControllerModeValueHba, ATTR_VALUE_CONTROLLER_MODE_HBA),
    VALUE(ArrayController, CtrlAttrControllerModeValueMixed, ATTR_VALUE_CONTROLLER_MODE_MIXED),
    VALUE(ArrayController, CtrlAttrControllerModeValueUnknown, ATTR_VALUE_CONTROLLER_MODE_UNKNOWN),
    NAME(ArrayController, CtrlAttrPendingControllerMode, ATTR_NAME_PENDING_CONTROLLER_MODE),
    VALUE(ArrayController, CtrlAttrPendingControllerModeValueQj, ATTR_VALUE_PENDING_CONTROLLER_MODE_KORVEX),
    VALUE(ArrayController, CtrlAttrPendingControllerModeValueHba, ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA),
    VALUE(ArrayController, CtrlAttrPendingControllerModeValueUnknown, ATTR_VALUE_PENDING_CONTROLLER_MODE_UNKNOWN),
    NAME(ArrayController, CtrlAttrZmrMode, ATTR_NAME_CONTROLLER_ZMR_MODE),
    VALUE(ArrayController, CtrlAttrZmrModeValueTrue, ATTR_VALUE_CONTROLLER_ZMR_MODE_TRUE),
    VALUE(ArrayController, CtrlAttrZmrModeValueFalse, ATTR_VALUE_CONTROLLER_ZMR_MODE_FALSE),
    NAME(ArrayController, CtrlAttrPciBus, ATTR_NAME_PCI_BUS),
    NAME(ArrayController, CtrlAttrPciDomain, ATTR_NAME_PCI_DOMAIN),
    NAME(ArrayController, CtrlAttrPciFunction, ATTR_NAME_PCI_FUNCTION),
    NAME(ArrayController, CtrlAttrPciDevice, ATTR_NAME_PCI_DEVICE),
    NAME(ArrayController, CtrlAttrPciDeviceID, ATTR_NAME_DEVICE_ID_HEX),
    NAME(ArrayController, CtrlAttrSubSystemIdHex, ATTR_NAME_SUBSYSTEM_ID_HEX),
    NAME(ArrayController, CtrlAttrZoningEnabled, ATTR_NAME_ZONING_ENABLED),
    VALUE(ArrayController, CtrlAttrZoningEnabledTrue, ATTR_VALUE_ZONING_ENABLED_TRUE),
    VALUE(ArrayController, CtrlAttrZoningEnabledFalse, ATTR_VALUE_ZONING_ENABLED_FALSE),

    // Drives outside the RAID controller line (Interface::StorageMod::NonKorvexPhysicalDrive).
    VALUE(NonKorvexPhysicalDrive, NonKorvexDriveAttrNameType, ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE),

    // Host bus adapters (Interface::StorageMod::HostBusAdapter).
    VALUE(HostBusAdapter, HbaAttrNameType, ATTR_VALUE_TYPE_HBA),
    NAME(HostBusAdapter, HbaAttrName, ATTR_NAME_HBA_NAME),
    NAME(HostBusAdapter, HbaAttrAdapterType, ATTR_NAME_ADAPTER_TYPE),
    VALUE(ArrayController, HbaAttrAdapterTypeValueKorvex, ATTR_VALUE_ADAPTER_TYPE_KORVEX),
    VALUE(HostBusAdapter, HbaAttrAdapterTypeValueCsmi, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA),
    VALUE(HostBusAdapter, HbaAttrAdapterTypeValueGeneric, ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA),
    VALUE(HostBusAdapter, HbaAttrAdapterTypeValueNVMe, ATTR_VALUE_ADAPTER_TYPE_NVME),
    NAME(HostBusAdapter, HbaAttrMarketName, ATTR_NAME_MARKETING_NAME),
    NAME(HostBusAdapter, HbaAttrSlot, ATTR_NAME_SLOT),
    NAME(HostBusAdapter, HbaAttrStatus, ATTR_NAME_STATUS),
    VALUE_UNCHECKED(HostBusAdapter, HbaAttrStatusValueOk, ATTR_VALUE_STATUS_OK),
    NAME(HostBusAdapter, HbaAttrPciBus, ATTR_NAME_PCI_BUS),
    NAME(HostBusAdapter, HbaAttrPciDomain, ATTR_NAME_PCI_DOMAIN),
    NAME(HostBusAdapter, HbaAttrPciFunction, ATTR_NAME_PCI_FUNCTION),
    NAME(HostBusAdapter, HbaAttrPciDevice, ATTR_NAME_PCI_DEVICE),
    NAME(HostBusAdapter, HbaAttrPciDeviceID, ATTR_NAME_DEVICE_ID_HEX),
    NAME(HostBusAdapter, HbaAttrSubsystemID, ATTR_NAME_SUBSYSTEM_ID),

    // Ports (Interface::StorageMod::Port).
    VALUE(Port, PortAttrNameType, ATTR_VALUE_TYPE_PORT),
    NAME(Port, PortAttrID, ATTR_NAME_PORT_ID),
    NAME(Port, PortAttrName, ATTR_NAME_PORT_NAME),
    NAME(Port, PortAttrMode, ATTR_NAME_PORT_MODE),
    VALUE(Port, PortAttrModeValueKorvex, ATTR_VALUE_PORT_MODE_KORVEX),
    VALUE(Port, PortAttrModeValueHba, ATTR_VALUE_PORT_MODE_HBA),
    VALUE(Port, PortAttrModeValueMixed, ATTR_VALUE_PORT_MODE_MIXED),
    VALUE(Port, PortAttrModeValueUnknown, ATTR_VALUE_PORT_MODE_UNKNOWN),
    NAME(Port, PortAttrPendingMode, ATTR_NAME_PENDING_PORT_MODE),
    VALUE(Port, PortAttrPendingModeValueKorvex, ATTR_VALUE_PENDING_PORT_MODE_KORVEX),
    VALUE(Port, PortAttrPendingModeValueHba, ATTR_VALUE_PENDING_PORT_MODE_HBA),
    VALUE(Port, PortAttrPendingModeValueMixed, ATTR_VALUE_PENDING_PORT_MODE_MIXED),
    VALUE(Port, PortAttrPendingModeValueUnknown, ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN),

    // Drive cages (Interface::StorageMod::DriveCage).
    VALUE(DriveCage, DriveCageAttrNameType, ATTR_VALUE_TYPE_DRIVE_CAGE),
    NAME(DriveCage, DriveCageAttrBus, ATTR_NAME_BUS),
    NAME(DriveCage, DriveCageAttrPort, ATTR_NAME_PORT),
    NAME(DriveCage, DriveCageAttrProduct, ATTR_NAME_PRODUCT_ID),
    NAME(DriveCage, DriveCageAttrVendor, ATTR_NAME_VENDOR_ID),
    NAME(DriveCage, DriveCageAttrFirmware, ATTR_NAME_FIRMWARE_REVISION),
    NAME(DriveCage, DriveCageAttrBays, ATTR_NAME_DRIVE_BAYS),
    NAME(DriveCage, DriveCageAttrStatus, ATTR_NAME_STATUS),
    VALUE_UNCHECKED(DriveCage, DriveCageAttrStatusValueOk, ATTR_VALUE_STATUS_OK),

    // Expanders (Interface::StorageMod::Expander).
    VALUE(Expander, ExpanderAttrNameType, ATTR_VALUE_TYPE_EXPANDER),
    NAME(Expander, ExpanderAttrPort, ATTR_NAME_PORT),
    NAME(Expander, ExpanderAttrBox, ATTR_NAME_BOX),
    NAME(Expander, ExpanderAttrVendor, ATTR_NAME_VENDOR_ID),
    NAME(Expander, ExpanderAttrFirmware, ATTR_NAME_FIRMWARE_REVISION),
    NAME(Expander, ExpanderAttrStatus, ATTR_NAME_STATUS),
    VALUE_UNCHECKED(Expander, ExpanderAttrStatusValueOk, ATTR_VALUE_STATUS_OK),

    // Storage enclosures (Interface::StorageMod::StorageEnclosure).
    VALUE(StorageEnclosure, EnclosureAttrNameType, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE),
    NAME(StorageEnclosure, EnclosureAttrMarketName, ATTR_NAME_MARKETING_NAME),
    NAME(StorageEnclosure, EnclosureAttrBox, ATTR_NAME_BOX),
    NAME(StorageEnclosure, EnclosureAttrPort, ATTR_NAME_PORT),
    NAME(StorageEnclosure, EnclosureAttrProduct, ATTR_NAME_PRODUCT_ID),
    NAME(StorageEnclosure, EnclosureAttrVendor, ATTR_NAME_VENDOR_ID),
    NAME(StorageEnclosure, EnclosureAttrFirmware, ATTR_NAME_FIRMWARE_REVISION),
    NAME(StorageEnclosure, EnclosureAttrSerialNumber, ATTR_NAME_SERIAL_NUMBER),
    NAME(StorageEnclosure, EnclosureAttrLocation, ATTR_NAME_LOCATION),
    NAME(StorageEnclosure, EnclosureAttrStatus, ATTR_NAME_STATUS),
    VALUE_UNCHECKED(StorageEnclosure, EnclosureAttrStatusValueOk, ATTR_VALUE_STATUS_OK),
    NAME(StorageEnclosure, EnclosureAttrFanStatus, ATTR_NAME_FAN_STATUS),
    NAME(StorageEnclosure, EnclosureAttrPSUStatus, ATTR_NAME_POWER_SUPPLY_STATUS),
    NAME(StorageEnclosure, EnclosureAttrTempStatus, ATTR_NAME_TEMPERATURE_STATUS),

    // Enclosure processors (Interface::StorageMod::SEP).
    VALUE(SEP, SEPAttrNameType, ATTR_VALUE_TYPE_SEP),
    NAME(SEP, SEPAttrMarketName, ATTR_NAME_MARKETING_NAME),
    NAME(SEP, SEPAttrBox, ATTR_NAME_BOX),
    NAME(SEP, SEPAttrPort, ATTR_NAME_PORT),
    NAME(SEP, SEPAttrNumber, ATTR_NAME_DEVICE_NUMBER),
    NAME(SEP, SEPAttrType, ATTR_NAME_SEP_TYPE),
    NAME(SEP, SEPAttrProduct, ATTR_NAME_PRODUCT_ID),
    NAME(SEP, SEPAttrVendor, ATTR_NAME_VENDOR_ID),
    NAME(SEP, SEPAttrFirmware, ATTR_NAME_FIRMWARE_REVISION),
    NAME(SEP, SEPAttrWWID, ATTR_NAME_WWID),
    NAME(SEP, SEPAttrStatus, ATTR_NAME_STATUS),
    VALUE_UNCHECKED(SEP, SEPAttrStatusValueOk, ATTR_VALUE_STATUS_OK),

    // Arrays (Interface::StorageMod::Array).
    VALUE(Array, ArrayAttrNameType, ATTR_VALUE_TYPE_ARRAY),
    NAME(Array, ArrayAttrName, ATTR_NAME_ARRAY_LABEL),
    NAME(Array, ArrayAttrNumber, ATTR_NAME_ARRAY_NUMBER),
    NAME(Array, ArrayAttrInterface, ATTR_NAME_INTERFACE),
    NAME(Array, ArrayAttrType, ATTR_VALUE_TYPE_ARRAY),
    NAME(Array, ArrayAttrStatus, ATTR_NAME_STATUS),
    VALUE_UNCHECKED(Array, ArrayAttrStatusValueOk, ATTR_VALUE_STATUS_OK),

    // Logical drives (Interface::StorageMod::LogicalDrive).
    VALUE(LogicalDrive, LunAttrNameType, ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    NAME(LogicalDrive, LunAttrNumber, ATTR_NAME_DRIVE_NUMBER),
    NAME(LogicalDrive, LunAttrName, ATTR_NAME_LOGICAL_DRIVE_NAME),
    NAME(LogicalDrive, LunAttrRaid, ATTR_NAME_RAID),
    NAME(LogicalDrive, LunAttrType, ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    NAME(LogicalDrive, LunAttrStatus, ATTR_NAME_STATUS),
    VALUE_UNCHECKED(LogicalDrive, LunAttrStatusValueOk, ATTR_VALUE_STATUS_OK),
    NAME(LogicalDrive, LunAttrState, ATTR_NAME_STATE),
    NAME(LogicalDrive, LunAttrParityGroups, ATTR_NAME_PARITY_GROUP_COUNT),
    NAME(LogicalDrive, LunAttrStripeSize, ATTR_NAME_STRIPE_SIZE),
    NAME(LogicalDrive, LunAttrUniqueID, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER),

    // Physical drives (Interface::StorageMod::PhysicalDrive).
    VALUE(PhysicalDrive, PhysicalDriveAttrNameType, ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    NAME(PhysicalDrive, PhysicalDriveAttrDeviceNumber, ATTR_NAME_DEVICE_NUMBER),
    NAME(PhysicalDrive, PhysicalDriveAttrSerialNumber, ATTR_NAME_SERIAL_NUMBER),
    NAME(PhysicalDrive, PhysicalDriveAttrModel, ATTR_NAME_DRIVE_MODEL),
    NAME(PhysicalDrive, PhysicalDriveAttrFirmware, ATTR_NAME_FIRMWARE_REVISION),
    NAME(PhysicalDrive, PhysicalDriveAttrPort, ATTR_NAME_PORT),
    NAME(PhysicalDrive, PhysicalDriveAttrBox, ATTR_NAME_BOX),
    NAME(PhysicalDrive, PhysicalDriveAttrBay, ATTR_NAME_BAY),
    NAME(PhysicalDrive, PhysicalDriveAttrWWID, ATTR_NAME_WWID),
    NAME(PhysicalDrive, PhysicalDriveAttrInterface, ATTR_NAME_INTERFACE),
    VALUE(PhysicalDrive, PhysicalDriveAttrInterfaceValueSAS, ATTR_VALUE_INTERFACE_SAS),
    VALUE(PhysicalDrive, PhysicalDriveAttrInterfaceValueSSSAS, ATTR_VALUE_INTERFACE_SAS_SSD),
    VALUE(PhysicalDrive, PhysicalDriveAttrInterfaceValueSATA, ATTR_VALUE_INTERFACE_SATA),
    VALUE(PhysicalDrive, PhysicalDriveAttrInterfaceValueSSSATA, ATTR_VALUE_INTERFACE_SATA_SSD),
    VALUE(PhysicalDrive, PhysicalDriveAttrInterfaceValueNVME, ATTR_VALUE_INTERFACE_NVME),
    NAME(PhysicalDrive, PhysicalDriveAttrStatus, ATTR_NAME_STATUS),
    VALUE_UNCHECKED(PhysicalDrive, PhysicalDriveAttrStatusValueOk, ATTR_VALUE_STATUS_OK),
    VALUE(PhysicalDrive, PhysicalDriveAttrStatusValuePredictiveFailure, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE),
    NAME(PhysicalDrive, PhysicalDriveAttrType, ATTR_NAME_DRIVE_TYPE),
    VALUE(PhysicalDrive, PhysicalDriveAttrTypeValueData, ATTR_VALUE_DRIVE_TYPE_DATA),
    VALUE(PhysicalDrive, PhysicalDriveAttrTypeValueSpare, ATTR_VALUE_DRIVE_TYPE_SPARE),
    VALUE(PhysicalDrive, PhysicalDriveAttrTypeValueHba, ATTR_VALUE_DRIVE_TYPE_HBA_MODE),
    VALUE(PhysicalDrive, PhysicalDriveAttrTypeValueUnassigned, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED),
    VALUE(PhysicalDrive, PhysicalDriveAttrTypeValuePendingHba, ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING),

    // Mirror groups (Interface::StorageMod::MirrorGroup).
    VALUE(MirrorGroup, MirrorGroupAttrNameType, ATTR_VALUE_TYPE_MIRROR_GROUP),
    NAME(MirrorGroup, MirrorGroupAttrType, ATTR_VALUE_TYPE_MIRROR_GROUP),
    NAME(MirrorGroup, MirrorGroupAttrNumber, ATTR_NAME_MIRROR_GROUP_NUMBER),

    // Parity groups (Interface::StorageMod::ParityGroup).
    VALUE(ParityGroup, ParityGroupAttrNameType, ATTR_VALUE_TYPE_PARITY_GROUP),
    NAME(ParityGroup, ParityGroupAttrType, ATTR_VALUE_TYPE_PARITY_GROUP),
    NAME(ParityGroup, ParityGroupAttrNumber, ATTR_NAME_PARITY_GROUP_NUMBER),};

#undef VALUE_UNCHECKED
#undef VALUE
#undef NAME
#undef BINDING

void refuse(const char* emptySide)
{
    throw StorageApiVelk::FailedInitializeLibraryException(__FILE__, __LINE__)
        << "Empty value for attribute " << (std::string("std::string(") + emptySide + ")");
}

} // namespace

const std::vector<IdentifierBinding>& identifierBindings()
{
    return kBindings;
}

void checkIdentifierBinding(const IdentifierBinding& binding, const std::string& identifierText)
{
    if (binding.checkConstant && binding.libraryText[0] == '\0') {
        refuse(binding.constantName);
    }
    if (identifierText.empty()) {
        refuse(binding.symbol);
    }
}

} // namespace hal
