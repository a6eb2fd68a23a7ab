// The rows of the two registration lists and of the enable list, in the
// order the library registers and enables them.

#include "velk/operations/RegistrationLists.h"

#include "velk/core/OperationRegistry.h"
#include "velk/operations/OperationConstants.h"

namespace Schema {
class ModRoot;
class Array;
class ArrayController;
class DriveCage;
class Expander;
class LogicalDrive;
class MirrorGroup;
class ParityGroup;
class PhysicalDrive;
class TapeDrive;
class NonKorvexPhysicalDrive;
class Port;
class SEP;
class StorageEnclosure;
class HostBusAdapter;
class StorageVolume;
class RemoteVolume;
}  // namespace Schema

namespace Operations {

namespace {

template <class DeviceClass>
Core::OperationRegistry::OperationList& ListOf() {
    return DeviceOperationRegistry<DeviceClass>::Operations();
}

}  // namespace

const std::vector<RegistrationRow>& FirstRegistrationList() {
    static const std::vector<RegistrationRow> rows = {
        {ATTR_VALUE_TYPE_MOD_ROOT, &ListOf<Schema::ModRoot>, "DiscoverArrayController", true},
        {ATTR_VALUE_TYPE_MOD_ROOT, &ListOf<Schema::ModRoot>, "DiscoverHostBusAdapter", true},
        {ATTR_VALUE_TYPE_MOD_ROOT, &ListOf<Schema::ModRoot>, "WriteAllowedControllerDiscovery", false},
        {ATTR_VALUE_TYPE_MOD_ROOT, &ListOf<Schema::ModRoot>, "WriteBusRescanType", false},
        {ATTR_VALUE_TYPE_MOD_ROOT, &ListOf<Schema::ModRoot>, "WriteSetCapabilityMask", false},
        {ATTR_VALUE_TYPE_MOD_ROOT, &ListOf<Schema::ModRoot>, "WriteCacheSettings", false},
        {ATTR_VALUE_TYPE_ARRAY, &ListOf<Schema::Array>, "ReadArrayInfo", true},
        {ATTR_VALUE_TYPE_ARRAY, &ListOf<Schema::Array>, "DiscoverLogicalDrive", true},
        {ATTR_VALUE_TYPE_ARRAY, &ListOf<Schema::Array>, "AssociationArrayPhysicalDrive", true},
        {ATTR_VALUE_TYPE_ARRAY, &ListOf<Schema::Array>, "WriteDeviceBlink", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "ReadArrayControllerInfo", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "ReadArrayControllerBootableStatus", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverPorts", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverSensors", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverTasks", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverArray", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverStorageEnclosure", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverExpander", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverSEP", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverPhysicalDrive", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverTapeDrive", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverExternalArrayController", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverRemoteVolumes", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "DiscoverStorageVolume", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "AssociationArrayControllerPhysicalDrive", true},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "ReadDeviceLEDInfo", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "ReadBMICCommand", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteCacheSettings", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "ReadSCSICommand", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteSCSICommand", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteDeviceBlink", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteBMICCommand", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteStorageReenumerate", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "RequeryPhysicalDevice", false},
        {ATTR_VALUE_TYPE_DRIVE_CAGE, &ListOf<Schema::DriveCage>, "DiscoverPhysicalDrive", true},
        {ATTR_VALUE_TYPE_DRIVE_CAGE, &ListOf<Schema::DriveCage>, "DiscoverTapeDrive", true},
        {ATTR_VALUE_TYPE_DRIVE_CAGE, &ListOf<Schema::DriveCage>, "WriteDeviceBlink", false},
        {ATTR_VALUE_TYPE_EXPANDER, &ListOf<Schema::Expander>, "DiscoverPhy", false},
        {ATTR_VALUE_TYPE_EXPANDER, &ListOf<Schema::Expander>, "ReadSCSICommand", false},
        {ATTR_VALUE_TYPE_EXPANDER, &ListOf<Schema::Expander>, "WriteSCSICommand", false},
        {ATTR_VALUE_TYPE_EXPANDER, &ListOf<Schema::Expander>, "RequeryPhysicalDevice", false},
        {ATTR_VALUE_TYPE_EXPANDER, &ListOf<Schema::Expander>, "SendSMPCommand", false},
        {ATTR_VALUE_TYPE_LOGICAL_DRIVE, &ListOf<Schema::LogicalDrive>, "ReadLogicalDriveInfo", true},
        {ATTR_VALUE_TYPE_LOGICAL_DRIVE, &ListOf<Schema::LogicalDrive>, "ReadExpandRebuildInfo", true},
        {ATTR_VALUE_TYPE_LOGICAL_DRIVE, &ListOf<Schema::LogicalDrive>, "DiscoverMirrorGroup", true},
        {ATTR_VALUE_TYPE_LOGICAL_DRIVE, &ListOf<Schema::LogicalDrive>, "DiscoverParityGroup", true},
        {ATTR_VALUE_TYPE_LOGICAL_DRIVE, &ListOf<Schema::LogicalDrive>, "ReadSCSICommand", false},
        {ATTR_VALUE_TYPE_LOGICAL_DRIVE, &ListOf<Schema::LogicalDrive>, "WriteSCSICommand", false},
        {ATTR_VALUE_TYPE_LOGICAL_DRIVE, &ListOf<Schema::LogicalDrive>, "WriteDeviceBlink", false},
        {ATTR_VALUE_TYPE_MIRROR_GROUP, &ListOf<Schema::MirrorGroup>, "AssociationMirrorGroupPhysicalDrive", true},
        {ATTR_VALUE_TYPE_PARITY_GROUP, &ListOf<Schema::ParityGroup>, "AssociationParityGroupPhysicalDrive", true},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "ReadPhysicalDriveInfo", true},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "AssociationPhysicalDrivePhysicalDrive", true},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "DiscoverPhy", false},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "ReadExtendedInfo", false},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "WriteDeviceBlink", false},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "ReadSCSICommand", false},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "WriteSCSICommand", false},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "SendATACommand", false},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "RequeryPhysicalDevice", false},
        {ATTR_VALUE_TYPE_TAPE_DRIVE, &ListOf<Schema::TapeDrive>, "ReadSCSICommand", false},
        {ATTR_VALUE_TYPE_TAPE_DRIVE, &ListOf<Schema::TapeDrive>, "WriteSCSICommand", false},
        {ATTR_VALUE_TYPE_TAPE_DRIVE, &ListOf<Schema::TapeDrive>, "RequeryPhysicalDevice", false},
        {ATTR_VALUE_TYPE_TAPE_DRIVE, &ListOf<Schema::TapeDrive>, "DiscoverPhy", false},
        {ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE, &ListOf<Schema::NonKorvexPhysicalDrive>, "ReadExtendedInfo", true},
        {ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE, &ListOf<Schema::NonKorvexPhysicalDrive>, "SendATACommand", false},
        {ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE, &ListOf<Schema::NonKorvexPhysicalDrive>, "ReadSCSICommand", false},
        {ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE, &ListOf<Schema::NonKorvexPhysicalDrive>, "WriteSCSICommand", false},
        {ATTR_VALUE_TYPE_PORT, &ListOf<Schema::Port>, "AssociationPortDevice", true},
        {ATTR_VALUE_TYPE_SEP, &ListOf<Schema::SEP>, "DiscoverPhy", false},
        {ATTR_VALUE_TYPE_SEP, &ListOf<Schema::SEP>, "ReadSCSICommand", false},
        {ATTR_VALUE_TYPE_SEP, &ListOf<Schema::SEP>, "WriteSCSICommand", false},
        {ATTR_VALUE_TYPE_SEP, &ListOf<Schema::SEP>, "RequeryPhysicalDevice", false},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, &ListOf<Schema::StorageEnclosure>, "DiscoverDriveCage", true},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, &ListOf<Schema::StorageEnclosure>, "DiscoverNonKorvexPhysicalDrive", true},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, &ListOf<Schema::StorageEnclosure>, "DiscoverExpander", false},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, &ListOf<Schema::StorageEnclosure>, "DiscoverSEP", false},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, &ListOf<Schema::StorageEnclosure>, "WriteDeviceBlink", false},
        {ATTR_VALUE_TYPE_HBA, &ListOf<Schema::HostBusAdapter>, "DiscoverStorageEnclosure", true},
        {ATTR_VALUE_TYPE_HBA, &ListOf<Schema::HostBusAdapter>, "DiscoverNonKorvexPhysicalDrive", true},
        {ATTR_VALUE_TYPE_HBA, &ListOf<Schema::HostBusAdapter>, "DiscoverStorageVolume", true},
        {ATTR_VALUE_TYPE_STORAGE_VOLUME, &ListOf<Schema::StorageVolume>, "AssociationStorageVolumeDevice", true},
        {ATTR_VALUE_TYPE_STORAGE_VOLUME, &ListOf<Schema::StorageVolume>, "DiscoverDiskExtent", true},
        {ATTR_VALUE_TYPE_REMOTE_VOLUME, &ListOf<Schema::RemoteVolume>, "AssociationRemoteVolumeExternalController", true},
    };
    return rows;
}

const std::vector<RegistrationRow>& SecondRegistrationList() {
    static const std::vector<RegistrationRow> rows = {
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteFlashArrayControllerFirmware", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteFlashNVRAM", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "ReadNVRAM", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteFlashFBWC", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteFlashSEPFirmware", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteToggleActiveRomImage", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteSoftResetArrayController", false},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, &ListOf<Schema::ArrayController>, "WriteBackgroundActivity", false},
        {ATTR_VALUE_TYPE_HBA, &ListOf<Schema::HostBusAdapter>, "WriteFlashSEPFirmware", false},
        {ATTR_VALUE_TYPE_SEP, &ListOf<Schema::SEP>, "WriteFlashSEPFirmware", false},
        {ATTR_VALUE_TYPE_SEP, &ListOf<Schema::SEP>, "WriteFlashSESFirmware", false},
        {ATTR_VALUE_TYPE_SEP, &ListOf<Schema::SEP>, "WriteResetSEP", false},
        {ATTR_VALUE_TYPE_SEP, &ListOf<Schema::SEP>, "WriteBackgroundActivity", false},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "WriteFlashDriveDrayle", false},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "WriteFlashPhysicalDrive", false},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "SenseDeferredUpdate", false},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, &ListOf<Schema::PhysicalDrive>, "PhysicalDriveWriteDeferredUpdate", false},
        {ATTR_VALUE_TYPE_TAPE_DRIVE, &ListOf<Schema::TapeDrive>, "WriteFlashTapeDrive", false},
        {ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE, &ListOf<Schema::NonKorvexPhysicalDrive>, "WriteBackgroundActivity", false},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, &ListOf<Schema::StorageEnclosure>, "WriteFlashBackplanePIC", false},
    };
    return rows;
}

const std::vector<EnablePair>& EnableList() {
    static const std::vector<EnablePair> pairs = {
        {ATTR_VALUE_TYPE_MOD_ROOT, OPERATION_DISCOVER_ARRAY_CONTROLLERS},
        {ATTR_VALUE_TYPE_MOD_ROOT, OPERATION_DISCOVER_HOST_BUS_ADAPTERS},
        {ATTR_VALUE_TYPE_MOD_ROOT, OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_READ_ARRAY_CONTROLLER_INFO},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_DISCOVER_STORAGE_ENCLOSURES},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_DISCOVER_ARRAYS},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_DISCOVER_EXPANDERS},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_DISCOVER_PHYSICAL_DRIVES},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_DISCOVER_PORTS},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_READ_BMIC_COMMAND},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_WRITE_BMIC_COMMAND},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_WRITE_FLASH_SEP_FIRMWARE},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_WRITE_SCSI_COMMAND},
        {ATTR_VALUE_TYPE_HBA, OPERATION_DISCOVER_STORAGE_ENCLOSURES},
        {ATTR_VALUE_TYPE_HBA, OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES},
        {ATTR_VALUE_TYPE_HBA, OPERATION_WRITE_FLASH_SEP_FIRMWARE},
        {ATTR_VALUE_TYPE_PORT, OPERATION_ASSOCIATION_PORT_DEVICE},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, OPERATION_DISCOVER_SEPS},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, OPERATION_DISCOVER_EXPANDERS},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, OPERATION_DISCOVER_DRIVE_CAGES},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES},
        {ATTR_VALUE_TYPE_DRIVE_CAGE, OPERATION_DISCOVER_PHYSICAL_DRIVES},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, OPERATION_READ_PHYSICAL_DRIVE_INFO},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, OPERATION_READ_SCSI_COMMAND},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, OPERATION_WRITE_SCSI_COMMAND},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, OPERATION_SEND_ATA_COMMAND},
        {ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE, OPERATION_WRITE_SCSI_COMMAND},
        {ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE, OPERATION_SEND_ATA_COMMAND},
        {ATTR_VALUE_TYPE_ARRAY, OPERATION_READ_ARRAY_INFO},
        {ATTR_VALUE_TYPE_ARRAY, OPERATION_DISCOVER_LOGICAL_DRIVES},
        {ATTR_VALUE_TYPE_ARRAY, OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE},
        {ATTR_VALUE_TYPE_LOGICAL_DRIVE, OPERATION_READ_LOGICAL_DRIVE_INFO},
        {ATTR_VALUE_TYPE_LOGICAL_DRIVE, OPERATION_READ_EXPAND_REBUILD_INFO},
    };
    return pairs;
}

}  // namespace Operations
