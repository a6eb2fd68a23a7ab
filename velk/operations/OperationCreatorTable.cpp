// Creators of the operation classes, by class name. A class joins the table
// as soon as its header exists at velk/operations/<area>/<Class>.h (area:
// discover, controller, drive or write); until then its row has no creator
// and the registration skips it.

#include "velk/operations/OperationCreatorTable.h"

#include <cstring>

#if __has_include("velk/operations/discover/DiscoverArray.h")
#include "velk/operations/discover/DiscoverArray.h"
#define VELK_CREATOR_DiscoverArray &MakeCreator<Operations::DiscoverArray>
#else
#define VELK_CREATOR_DiscoverArray nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverArrayController.h")
#include "velk/operations/discover/DiscoverArrayController.h"
#define VELK_CREATOR_DiscoverArrayController &MakeCreator<Operations::DiscoverArrayController>
#else
#define VELK_CREATOR_DiscoverArrayController nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverDiskExtent.h")
#include "velk/operations/discover/DiscoverDiskExtent.h"
#define VELK_CREATOR_DiscoverDiskExtent &MakeCreator<Operations::DiscoverDiskExtent>
#else
#define VELK_CREATOR_DiscoverDiskExtent nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverDriveCage.h")
#include "velk/operations/discover/DiscoverDriveCage.h"
#define VELK_CREATOR_DiscoverDriveCage &MakeCreator<Operations::DiscoverDriveCage>
#else
#define VELK_CREATOR_DiscoverDriveCage nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverExpander.h")
#include "velk/operations/discover/DiscoverExpander.h"
#define VELK_CREATOR_DiscoverExpander &MakeCreator<Operations::DiscoverExpander>
#else
#define VELK_CREATOR_DiscoverExpander nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverExternalArrayController.h")
#include "velk/operations/discover/DiscoverExternalArrayController.h"
#define VELK_CREATOR_DiscoverExternalArrayController &MakeCreator<Operations::DiscoverExternalArrayController>
#else
#define VELK_CREATOR_DiscoverExternalArrayController nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverHostBusAdapter.h")
#include "velk/operations/discover/DiscoverHostBusAdapter.h"
#define VELK_CREATOR_DiscoverHostBusAdapter &MakeCreator<Operations::DiscoverHostBusAdapter>
#else
#define VELK_CREATOR_DiscoverHostBusAdapter nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverLogicalDrive.h")
#include "velk/operations/discover/DiscoverLogicalDrive.h"
#define VELK_CREATOR_DiscoverLogicalDrive &MakeCreator<Operations::DiscoverLogicalDrive>
#else
#define VELK_CREATOR_DiscoverLogicalDrive nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverMirrorGroup.h")
#include "velk/operations/discover/DiscoverMirrorGroup.h"
#define VELK_CREATOR_DiscoverMirrorGroup &MakeCreator<Operations::DiscoverMirrorGroup>
#else
#define VELK_CREATOR_DiscoverMirrorGroup nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverNonKorvexPhysicalDrive.h")
#include "velk/operations/discover/DiscoverNonKorvexPhysicalDrive.h"
#define VELK_CREATOR_DiscoverNonKorvexPhysicalDrive &MakeCreator<Operations::DiscoverNonKorvexPhysicalDrive>
#else
#define VELK_CREATOR_DiscoverNonKorvexPhysicalDrive nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverParityGroup.h")
#include "velk/operations/discover/DiscoverParityGroup.h"
#define VELK_CREATOR_DiscoverParityGroup &MakeCreator<Operations::DiscoverParityGroup>
#else
#define VELK_CREATOR_DiscoverParityGroup nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverPhy.h")
#include "velk/operations/discover/DiscoverPhy.h"
#define VELK_CREATOR_DiscoverPhy &MakeCreator<Operations::DiscoverPhy>
#else
#define VELK_CREATOR_DiscoverPhy nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverPhysicalDrive.h")
#include "velk/operations/discover/DiscoverPhysicalDrive.h"
#define VELK_CREATOR_DiscoverPhysicalDrive &MakeCreator<Operations::DiscoverPhysicalDrive>
#else
#define VELK_CREATOR_DiscoverPhysicalDrive nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverPorts.h")
#include "velk/operations/discover/DiscoverPorts.h"
#define VELK_CREATOR_DiscoverPorts &MakeCreator<Operations::DiscoverPorts>
#else
#define VELK_CREATOR_DiscoverPorts nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverRemoteVolumes.h")
#include "velk/operations/discover/DiscoverRemoteVolumes.h"
#define VELK_CREATOR_DiscoverRemoteVolumes &MakeCreator<Operations::DiscoverRemoteVolumes>
#else
#define VELK_CREATOR_DiscoverRemoteVolumes nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverSEP.h")
#include "velk/operations/discover/DiscoverSEP.h"
#define VELK_CREATOR_DiscoverSEP &MakeCreator<Operations::DiscoverSEP>
#else
#define VELK_CREATOR_DiscoverSEP nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverSensors.h")
#include "velk/operations/discover/DiscoverSensors.h"
#define VELK_CREATOR_DiscoverSensors &MakeCreator<Operations::DiscoverSensors>
#else
#define VELK_CREATOR_DiscoverSensors nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverStorageEnclosure.h")
#include "velk/operations/discover/DiscoverStorageEnclosure.h"
#define VELK_CREATOR_DiscoverStorageEnclosure &MakeCreator<Operations::DiscoverStorageEnclosure>
#else
#define VELK_CREATOR_DiscoverStorageEnclosure nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverStorageVolume.h")
#include "velk/operations/discover/DiscoverStorageVolume.h"
#define VELK_CREATOR_DiscoverStorageVolume &MakeCreator<Operations::DiscoverStorageVolume>
#else
#define VELK_CREATOR_DiscoverStorageVolume nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverTapeDrive.h")
#include "velk/operations/discover/DiscoverTapeDrive.h"
#define VELK_CREATOR_DiscoverTapeDrive &MakeCreator<Operations::DiscoverTapeDrive>
#else
#define VELK_CREATOR_DiscoverTapeDrive nullptr
#endif
#if __has_include("velk/operations/discover/DiscoverTasks.h")
#include "velk/operations/discover/DiscoverTasks.h"
#define VELK_CREATOR_DiscoverTasks &MakeCreator<Operations::DiscoverTasks>
#else
#define VELK_CREATOR_DiscoverTasks nullptr
#endif
#if __has_include("velk/operations/drive/ReadArrayControllerBootableStatus.h")
#include "velk/operations/drive/ReadArrayControllerBootableStatus.h"
#define VELK_CREATOR_ReadArrayControllerBootableStatus &MakeCreator<Operations::ReadArrayControllerBootableStatus>
#else
#define VELK_CREATOR_ReadArrayControllerBootableStatus nullptr
#endif
#if __has_include("velk/operations/controller/ReadArrayControllerInfo.h")
#include "velk/operations/controller/ReadArrayControllerInfo.h"
#define VELK_CREATOR_ReadArrayControllerInfo &MakeCreator<Operations::ReadArrayControllerInfo>
#else
#define VELK_CREATOR_ReadArrayControllerInfo nullptr
#endif
#if __has_include("velk/operations/controller/ReadArrayInfo.h")
#include "velk/operations/controller/ReadArrayInfo.h"
#define VELK_CREATOR_ReadArrayInfo &MakeCreator<Operations::ReadArrayInfo>
#else
#define VELK_CREATOR_ReadArrayInfo nullptr
#endif
#if __has_include("velk/operations/drive/ReadExpandRebuildInfo.h")
#include "velk/operations/drive/ReadExpandRebuildInfo.h"
#define VELK_CREATOR_ReadExpandRebuildInfo &MakeCreator<Operations::ReadExpandRebuildInfo>
#else
#define VELK_CREATOR_ReadExpandRebuildInfo nullptr
#endif
#if __has_include("velk/operations/drive/ReadExtendedInfo.h")
#include "velk/operations/drive/ReadExtendedInfo.h"
#define VELK_CREATOR_ReadExtendedInfo &MakeCreator<Operations::ReadExtendedInfo>
#else
#define VELK_CREATOR_ReadExtendedInfo nullptr
#endif
#if __has_include("velk/operations/drive/ReadLogicalDriveInfo.h")
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#define VELK_CREATOR_ReadLogicalDriveInfo &MakeCreator<Operations::ReadLogicalDriveInfo>
#else
#define VELK_CREATOR_ReadLogicalDriveInfo nullptr
#endif
#if __has_include("velk/operations/drive/ReadPhysicalDriveInfo.h")
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#define VELK_CREATOR_ReadPhysicalDriveInfo &MakeCreator<Operations::ReadPhysicalDriveInfo>
#else
#define VELK_CREATOR_ReadPhysicalDriveInfo nullptr
#endif
#if __has_include("velk/operations/write/SendATACommand.h")
#include "velk/operations/write/SendATACommand.h"
#define VELK_CREATOR_SendATACommand &MakeCreator<Operations::SendATACommand>
#else
#define VELK_CREATOR_SendATACommand nullptr
#endif
#if __has_include("velk/operations/write/SendSMPCommand.h")
#include "velk/operations/write/SendSMPCommand.h"
#define VELK_CREATOR_SendSMPCommand &MakeCreator<Operations::SendSMPCommand>
#else
#define VELK_CREATOR_SendSMPCommand nullptr
#endif
#if __has_include("velk/operations/write/SenseDeferredUpdate.h")
#include "velk/operations/write/SenseDeferredUpdate.h"
#define VELK_CREATOR_SenseDeferredUpdate &MakeCreator<Operations::SenseDeferredUpdate>
#else
#define VELK_CREATOR_SenseDeferredUpdate nullptr
#endif
#if __has_include("velk/operations/drive/AssociationArrayControllerPhysicalDrive.h")
#include "velk/operations/drive/AssociationArrayControllerPhysicalDrive.h"
#define VELK_CREATOR_AssociationArrayControllerPhysicalDrive &MakeCreator<Operations::AssociationArrayControllerPhysicalDrive>
#else
#define VELK_CREATOR_AssociationArrayControllerPhysicalDrive nullptr
#endif
#if __has_include("velk/operations/drive/AssociationArrayPhysicalDrive.h")
#include "velk/operations/drive/AssociationArrayPhysicalDrive.h"
#define VELK_CREATOR_AssociationArrayPhysicalDrive &MakeCreator<Operations::AssociationArrayPhysicalDrive>
#else
#define VELK_CREATOR_AssociationArrayPhysicalDrive nullptr
#endif
#if __has_include("velk/operations/drive/AssociationMirrorGroupPhysicalDrive.h")
#include "velk/operations/drive/AssociationMirrorGroupPhysicalDrive.h"
#define VELK_CREATOR_AssociationMirrorGroupPhysicalDrive &MakeCreator<Operations::AssociationMirrorGroupPhysicalDrive>
#else
#define VELK_CREATOR_AssociationMirrorGroupPhysicalDrive nullptr
#endif
#if __has_include("velk/operations/drive/AssociationParityGroupPhysicalDrive.h")
#include "velk/operations/drive/AssociationParityGroupPhysicalDrive.h"
#define VELK_CREATOR_AssociationParityGroupPhysicalDrive &MakeCreator<Operations::AssociationParityGroupPhysicalDrive>
#else
#define VELK_CREATOR_AssociationParityGroupPhysicalDrive nullptr
#endif
#if __has_include("velk/operations/drive/AssociationPhysicalDrivePhysicalDrive.h")
#include "velk/operations/drive/AssociationPhysicalDrivePhysicalDrive.h"
#define VELK_CREATOR_AssociationPhysicalDrivePhysicalDrive &MakeCreator<Operations::AssociationPhysicalDrivePhysicalDrive>
#else
#define VELK_CREATOR_AssociationPhysicalDrivePhysicalDrive nullptr
#endif
#if __has_include("velk/operations/drive/AssociationPortDevice.h")
#include "velk/operations/drive/AssociationPortDevice.h"
#define VELK_CREATOR_AssociationPortDevice &MakeCreator<Operations::AssociationPortDevice>
#else
#define VELK_CREATOR_AssociationPortDevice nullptr
#endif
#if __has_include("velk/operations/drive/AssociationRemoteVolumeExternalController.h")
#include "velk/operations/drive/AssociationRemoteVolumeExternalController.h"
#define VELK_CREATOR_AssociationRemoteVolumeExternalController &MakeCreator<Operations::AssociationRemoteVolumeExternalController>
#else
#define VELK_CREATOR_AssociationRemoteVolumeExternalController nullptr
#endif
#if __has_include("velk/operations/drive/AssociationStorageVolumeDevice.h")
#include "velk/operations/drive/AssociationStorageVolumeDevice.h"
#define VELK_CREATOR_AssociationStorageVolumeDevice &MakeCreator<Operations::AssociationStorageVolumeDevice>
#else
#define VELK_CREATOR_AssociationStorageVolumeDevice nullptr
#endif
#if __has_include("velk/operations/write/PhysicalDriveWriteDeferredUpdate.h")
#include "velk/operations/write/PhysicalDriveWriteDeferredUpdate.h"
#define VELK_CREATOR_PhysicalDriveWriteDeferredUpdate &MakeCreator<Operations::PhysicalDriveWriteDeferredUpdate>
#else
#define VELK_CREATOR_PhysicalDriveWriteDeferredUpdate nullptr
#endif
#if __has_include("velk/operations/write/ReadBMICCommand.h")
#include "velk/operations/write/ReadBMICCommand.h"
#define VELK_CREATOR_ReadBMICCommand &MakeCreator<Operations::ReadBMICCommand>
#else
#define VELK_CREATOR_ReadBMICCommand nullptr
#endif
#if __has_include("velk/operations/drive/ReadDeviceLEDInfo.h")
#include "velk/operations/drive/ReadDeviceLEDInfo.h"
#define VELK_CREATOR_ReadDeviceLEDInfo &MakeCreator<Operations::ReadDeviceLEDInfo>
#else
#define VELK_CREATOR_ReadDeviceLEDInfo nullptr
#endif
#if __has_include("velk/operations/write/ReadNVRAM.h")
#include "velk/operations/write/ReadNVRAM.h"
#define VELK_CREATOR_ReadNVRAM &MakeCreator<Operations::ReadNVRAM>
#else
#define VELK_CREATOR_ReadNVRAM nullptr
#endif
#if __has_include("velk/operations/write/ReadSCSICommand.h")
#include "velk/operations/write/ReadSCSICommand.h"
#define VELK_CREATOR_ReadSCSICommand &MakeCreator<Operations::ReadSCSICommand>
#else
#define VELK_CREATOR_ReadSCSICommand nullptr
#endif
#if __has_include("velk/operations/drive/RequeryPhysicalDevice.h")
#include "velk/operations/drive/RequeryPhysicalDevice.h"
#define VELK_CREATOR_RequeryPhysicalDevice &MakeCreator<Operations::RequeryPhysicalDevice>
#else
#define VELK_CREATOR_RequeryPhysicalDevice nullptr
#endif
#if __has_include("velk/operations/controller/WriteAllowedControllerDiscovery.h")
#include "velk/operations/controller/WriteAllowedControllerDiscovery.h"
#define VELK_CREATOR_WriteAllowedControllerDiscovery &MakeCreator<Operations::WriteAllowedControllerDiscovery>
#else
#define VELK_CREATOR_WriteAllowedControllerDiscovery nullptr
#endif
#if __has_include("velk/operations/write/WriteBMICCommand.h")
#include "velk/operations/write/WriteBMICCommand.h"
#define VELK_CREATOR_WriteBMICCommand &MakeCreator<Operations::WriteBMICCommand>
#else
#define VELK_CREATOR_WriteBMICCommand nullptr
#endif
#if __has_include("velk/operations/write/WriteBackgroundActivity.h")
#include "velk/operations/write/WriteBackgroundActivity.h"
#define VELK_CREATOR_WriteBackgroundActivity &MakeCreator<Operations::WriteBackgroundActivity>
#else
#define VELK_CREATOR_WriteBackgroundActivity nullptr
#endif
#if __has_include("velk/operations/write/WriteBusRescanType.h")
#include "velk/operations/write/WriteBusRescanType.h"
#define VELK_CREATOR_WriteBusRescanType &MakeCreator<Operations::WriteBusRescanType>
#else
#define VELK_CREATOR_WriteBusRescanType nullptr
#endif
#if __has_include("velk/operations/write/WriteCacheSettings.h")
#include "velk/operations/write/WriteCacheSettings.h"
#define VELK_CREATOR_WriteCacheSettings &MakeCreator<Operations::WriteCacheSettings>
#else
#define VELK_CREATOR_WriteCacheSettings nullptr
#endif
#if __has_include("velk/operations/write/WriteDeviceBlink.h")
#include "velk/operations/write/WriteDeviceBlink.h"
#define VELK_CREATOR_WriteDeviceBlink &MakeCreator<Operations::WriteDeviceBlink>
#else
#define VELK_CREATOR_WriteDeviceBlink nullptr
#endif
#if __has_include("velk/operations/write/WriteFlashArrayControllerFirmware.h")
#include "velk/operations/write/WriteFlashArrayControllerFirmware.h"
#define VELK_CREATOR_WriteFlashArrayControllerFirmware &MakeCreator<Operations::WriteFlashArrayControllerFirmware>
#else
#define VELK_CREATOR_WriteFlashArrayControllerFirmware nullptr
#endif
#if __has_include("velk/operations/write/WriteFlashBackplanePIC.h")
#include "velk/operations/write/WriteFlashBackplanePIC.h"
#define VELK_CREATOR_WriteFlashBackplanePIC &MakeCreator<Operations::WriteFlashBackplanePIC>
#else
#define VELK_CREATOR_WriteFlashBackplanePIC nullptr
#endif
#if __has_include("velk/operations/write/WriteFlashDriveDrayle.h")
#include "velk/operations/write/WriteFlashDriveDrayle.h"
#define VELK_CREATOR_WriteFlashDriveDrayle &MakeCreator<Operations::WriteFlashDriveDrayle>
#else
#define VELK_CREATOR_WriteFlashDriveDrayle nullptr
#endif
#if __has_include("velk/operations/write/WriteFlashFBWC.h")
#include "velk/operations/write/WriteFlashFBWC.h"
#define VELK_CREATOR_WriteFlashFBWC &MakeCreator<Operations::WriteFlashFBWC>
#else
#define VELK_CREATOR_WriteFlashFBWC nullptr
#endif
#if __has_include("velk/operations/write/WriteFlashNVRAM.h")
#include "velk/operations/write/WriteFlashNVRAM.h"
#define VELK_CREATOR_WriteFlashNVRAM &MakeCreator<Operations::WriteFlashNVRAM>
#else
#define VELK_CREATOR_WriteFlashNVRAM nullptr
#endif
#if __has_include("velk/operations/write/WriteFlashPhysicalDrive.h")
#include "velk/operations/write/WriteFlashPhysicalDrive.h"
#define VELK_CREATOR_WriteFlashPhysicalDrive &MakeCreator<Operations::WriteFlashPhysicalDrive>
#else
#define VELK_CREATOR_WriteFlashPhysicalDrive nullptr
#endif
#if __has_include("velk/operations/write/WriteFlashSEPFirmware.h")
#include "velk/operations/write/WriteFlashSEPFirmware.h"
#define VELK_CREATOR_WriteFlashSEPFirmware &MakeCreator<Operations::WriteFlashSEPFirmware>
#else
#define VELK_CREATOR_WriteFlashSEPFirmware nullptr
#endif
#if __has_include("velk/operations/write/WriteFlashSESFirmware.h")
#include "velk/operations/write/WriteFlashSESFirmware.h"
#define VELK_CREATOR_WriteFlashSESFirmware &MakeCreator<Operations::WriteFlashSESFirmware>
#else
#define VELK_CREATOR_WriteFlashSESFirmware nullptr
#endif
#if __has_include("velk/operations/write/WriteFlashTapeDrive.h")
#include "velk/operations/write/WriteFlashTapeDrive.h"
#define VELK_CREATOR_WriteFlashTapeDrive &MakeCreator<Operations::WriteFlashTapeDrive>
#else
#define VELK_CREATOR_WriteFlashTapeDrive nullptr
#endif
#if __has_include("velk/operations/write/WriteResetSEP.h")
#include "velk/operations/write/WriteResetSEP.h"
#define VELK_CREATOR_WriteResetSEP &MakeCreator<Operations::WriteResetSEP>
#else
#define VELK_CREATOR_WriteResetSEP nullptr
#endif
#if __has_include("velk/operations/write/WriteSCSICommand.h")
#include "velk/operations/write/WriteSCSICommand.h"
#define VELK_CREATOR_WriteSCSICommand &MakeCreator<Operations::WriteSCSICommand>
#else
#define VELK_CREATOR_WriteSCSICommand nullptr
#endif
#if __has_include("velk/operations/write/WriteSetCapabilityMask.h")
#include "velk/operations/write/WriteSetCapabilityMask.h"
#define VELK_CREATOR_WriteSetCapabilityMask &MakeCreator<Operations::WriteSetCapabilityMask>
#else
#define VELK_CREATOR_WriteSetCapabilityMask nullptr
#endif
#if __has_include("velk/operations/write/WriteSoftResetArrayController.h")
#include "velk/operations/write/WriteSoftResetArrayController.h"
#define VELK_CREATOR_WriteSoftResetArrayController &MakeCreator<Operations::WriteSoftResetArrayController>
#else
#define VELK_CREATOR_WriteSoftResetArrayController nullptr
#endif
#if __has_include("velk/operations/write/WriteStorageReenumerate.h")
#include "velk/operations/write/WriteStorageReenumerate.h"
#define VELK_CREATOR_WriteStorageReenumerate &MakeCreator<Operations::WriteStorageReenumerate>
#else
#define VELK_CREATOR_WriteStorageReenumerate nullptr
#endif
#if __has_include("velk/operations/write/WriteToggleActiveRomImage.h")
#include "velk/operations/write/WriteToggleActiveRomImage.h"
#define VELK_CREATOR_WriteToggleActiveRomImage &MakeCreator<Operations::WriteToggleActiveRomImage>
#else
#define VELK_CREATOR_WriteToggleActiveRomImage nullptr
#endif

namespace Operations {

namespace {

template <class Operation>
Common::shared_ptr<DeviceOperationCreatorBase> MakeCreator() {
    return Common::shared_ptr<DeviceOperationCreatorBase>(new DeviceOperationCreator<Operation>());
}

struct CreatorRow {
    const char* className;
    Common::shared_ptr<DeviceOperationCreatorBase> (*make)();
};

const CreatorRow kCreators[] = {
    {"DiscoverArray", VELK_CREATOR_DiscoverArray},
    {"DiscoverArrayController", VELK_CREATOR_DiscoverArrayController},
    {"DiscoverDiskExtent", VELK_CREATOR_DiscoverDiskExtent},
    {"DiscoverDriveCage", VELK_CREATOR_DiscoverDriveCage},
    {"DiscoverExpander", VELK_CREATOR_DiscoverExpander},
    {"DiscoverExternalArrayController", VELK_CREATOR_DiscoverExternalArrayController},
    {"DiscoverHostBusAdapter", VELK_CREATOR_DiscoverHostBusAdapter},
    {"DiscoverLogicalDrive", VELK_CREATOR_DiscoverLogicalDrive},
    {"DiscoverMirrorGroup", VELK_CREATOR_DiscoverMirrorGroup},
    {"DiscoverNonKorvexPhysicalDrive", VELK_CREATOR_DiscoverNonKorvexPhysicalDrive},
    {"DiscoverParityGroup", VELK_CREATOR_DiscoverParityGroup},
    {"DiscoverPhy", VELK_CREATOR_DiscoverPhy},
    {"DiscoverPhysicalDrive", VELK_CREATOR_DiscoverPhysicalDrive},
    {"DiscoverPorts", VELK_CREATOR_DiscoverPorts},
    {"DiscoverRemoteVolumes", VELK_CREATOR_DiscoverRemoteVolumes},
    {"DiscoverSEP", VELK_CREATOR_DiscoverSEP},
    {"DiscoverSensors", VELK_CREATOR_DiscoverSensors},
    {"DiscoverStorageEnclosure", VELK_CREATOR_DiscoverStorageEnclosure},
    {"DiscoverStorageVolume", VELK_CREATOR_DiscoverStorageVolume},
    {"DiscoverTapeDrive", VELK_CREATOR_DiscoverTapeDrive},
    {"DiscoverTasks", VELK_CREATOR_DiscoverTasks},
    {"ReadArrayControllerBootableStatus", VELK_CREATOR_ReadArrayControllerBootableStatus},
    {"ReadArrayControllerInfo", VELK_CREATOR_ReadArrayControllerInfo},
    {"ReadArrayInfo", VELK_CREATOR_ReadArrayInfo},
    {"ReadExpandRebuildInfo", VELK_CREATOR_ReadExpandRebuildInfo},
    {"ReadExtendedInfo", VELK_CREATOR_ReadExtendedInfo},
    {"ReadLogicalDriveInfo", VELK_CREATOR_ReadLogicalDriveInfo},
    {"ReadPhysicalDriveInfo", VELK_CREATOR_ReadPhysicalDriveInfo},
    {"SendATACommand", VELK_CREATOR_SendATACommand},
    {"SendSMPCommand", VELK_CREATOR_SendSMPCommand},
    {"SenseDeferredUpdate", VELK_CREATOR_SenseDeferredUpdate},
    {"AssociationArrayControllerPhysicalDrive", VELK_CREATOR_AssociationArrayControllerPhysicalDrive},
    {"AssociationArrayPhysicalDrive", VELK_CREATOR_AssociationArrayPhysicalDrive},
    {"AssociationMirrorGroupPhysicalDrive", VELK_CREATOR_AssociationMirrorGroupPhysicalDrive},
    {"AssociationParityGroupPhysicalDrive", VELK_CREATOR_AssociationParityGroupPhysicalDrive},
    {"AssociationPhysicalDrivePhysicalDrive", VELK_CREATOR_AssociationPhysicalDrivePhysicalDrive},
    {"AssociationPortDevice", VELK_CREATOR_AssociationPortDevice},
    {"AssociationRemoteVolumeExternalController", VELK_CREATOR_AssociationRemoteVolumeExternalController},
    {"AssociationStorageVolumeDevice", VELK_CREATOR_AssociationStorageVolumeDevice},
    {"PhysicalDriveWriteDeferredUpdate", VELK_CREATOR_PhysicalDriveWriteDeferredUpdate},
    {"ReadBMICCommand", VELK_CREATOR_ReadBMICCommand},
    {"ReadDeviceLEDInfo", VELK_CREATOR_ReadDeviceLEDInfo},
    {"ReadNVRAM", VELK_CREATOR_ReadNVRAM},
    {"ReadSCSICommand", VELK_CREATOR_ReadSCSICommand},
    {"RequeryPhysicalDevice", VELK_CREATOR_RequeryPhysicalDevice},
    {"WriteAllowedControllerDiscovery", VELK_CREATOR_WriteAllowedControllerDiscovery},
    {"WriteBMICCommand", VELK_CREATOR_WriteBMICCommand},
    {"WriteBackgroundActivity", VELK_CREATOR_WriteBackgroundActivity},
    {"WriteBusRescanType", VELK_CREATOR_WriteBusRescanType},
    {"WriteCacheSettings", VELK_CREATOR_WriteCacheSettings},
    {"WriteDeviceBlink", VELK_CREATOR_WriteDeviceBlink},
    {"WriteFlashArrayControllerFirmware", VELK_CREATOR_WriteFlashArrayControllerFirmware},
    {"WriteFlashBackplanePIC", VELK_CREATOR_WriteFlashBackplanePIC},
    {"WriteFlashDriveDrayle", VELK_CREATOR_WriteFlashDriveDrayle},
    {"WriteFlashFBWC", VELK_CREATOR_WriteFlashFBWC},
    {"WriteFlashNVRAM", VELK_CREATOR_WriteFlashNVRAM},
    {"WriteFlashPhysicalDrive", VELK_CREATOR_WriteFlashPhysicalDrive},
    {"WriteFlashSEPFirmware", VELK_CREATOR_WriteFlashSEPFirmware},
    {"WriteFlashSESFirmware", VELK_CREATOR_WriteFlashSESFirmware},
    {"WriteFlashTapeDrive", VELK_CREATOR_WriteFlashTapeDrive},
    {"WriteResetSEP", VELK_CREATOR_WriteResetSEP},
    {"WriteSCSICommand", VELK_CREATOR_WriteSCSICommand},
    {"WriteSetCapabilityMask", VELK_CREATOR_WriteSetCapabilityMask},
    {"WriteSoftResetArrayController", VELK_CREATOR_WriteSoftResetArrayController},
    {"WriteStorageReenumerate", VELK_CREATOR_WriteStorageReenumerate},
    {"WriteToggleActiveRomImage", VELK_CREATOR_WriteToggleActiveRomImage},
};

}  // namespace

Common::shared_ptr<DeviceOperationCreatorBase> FindOperationCreator(const std::string& className) {
    for (const CreatorRow& row : kCreators) {
        if (className == row.className && row.make != nullptr) return row.make();
    }
    return Common::shared_ptr<DeviceOperationCreatorBase>();
}

}  // namespace Operations
