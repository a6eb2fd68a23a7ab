// Creators of the operation classes, by class name: one row for every class
// of the library's catalogue.

#include "velk/operations/OperationCreatorTable.h"

#include <cstring>

#include "velk/operations/discover/DiscoverArray.h"
#include "velk/operations/discover/DiscoverArrayController.h"
#include "velk/operations/discover/DiscoverDiskExtent.h"
#include "velk/operations/discover/DiscoverDriveCage.h"
#include "velk/operations/discover/DiscoverExpander.h"
#include "velk/operations/discover/DiscoverExternalArrayController.h"
#include "velk/operations/discover/DiscoverHostBusAdapter.h"
#include "velk/operations/discover/DiscoverLogicalDrive.h"
#include "velk/operations/discover/DiscoverMirrorGroup.h"
#include "velk/operations/discover/DiscoverNonKorvexPhysicalDrive.h"
#include "velk/operations/discover/DiscoverParityGroup.h"
#include "velk/operations/discover/DiscoverPhy.h"
#include "velk/operations/discover/DiscoverPhysicalDrive.h"
#include "velk/operations/discover/DiscoverPorts.h"
#include "velk/operations/discover/DiscoverRemoteVolumes.h"
#include "velk/operations/discover/DiscoverSEP.h"
#include "velk/operations/discover/DiscoverSensors.h"
#include "velk/operations/discover/DiscoverStorageEnclosure.h"
#include "velk/operations/discover/DiscoverStorageVolume.h"
#include "velk/operations/discover/DiscoverTapeDrive.h"
#include "velk/operations/discover/DiscoverTasks.h"
#include "velk/operations/drive/ReadArrayControllerBootableStatus.h"
#include "velk/operations/controller/ReadArrayControllerInfo.h"
#include "velk/operations/controller/ReadArrayInfo.h"
#include "velk/operations/drive/ReadExpandRebuildInfo.h"
#include "velk/operations/drive/ReadExtendedInfo.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/operations/write/SendATACommand.h"
#include "velk/operations/write/SendSMPCommand.h"
#include "velk/operations/write/SenseDeferredUpdate.h"
#include "velk/operations/drive/AssociationArrayControllerPhysicalDrive.h"
#include "velk/operations/drive/AssociationArrayPhysicalDrive.h"
#include "velk/operations/drive/AssociationMirrorGroupPhysicalDrive.h"
#include "velk/operations/drive/AssociationParityGroupPhysicalDrive.h"
#include "velk/operations/drive/AssociationPhysicalDrivePhysicalDrive.h"
#include "velk/operations/drive/AssociationPortDevice.h"
#include "velk/operations/drive/AssociationRemoteVolumeExternalController.h"
#include "velk/operations/drive/AssociationStorageVolumeDevice.h"
#include "velk/operations/write/PhysicalDriveWriteDeferredUpdate.h"
#include "velk/operations/write/ReadBMICCommand.h"
#include "velk/operations/drive/ReadDeviceLEDInfo.h"
#include "velk/operations/write/ReadNVRAM.h"
#include "velk/operations/write/ReadSCSICommand.h"
#include "velk/operations/drive/RequeryPhysicalDevice.h"
#include "velk/operations/controller/WriteAllowedControllerDiscovery.h"
#include "velk/operations/write/WriteBMICCommand.h"
#include "velk/operations/write/WriteBackgroundActivity.h"
#include "velk/operations/write/WriteBusRescanType.h"
#include "velk/operations/write/WriteCacheSettings.h"
#include "velk/operations/write/WriteDeviceBlink.h"
#include "velk/operations/write/WriteFlashArrayControllerFirmware.h"
#include "velk/operations/write/WriteFlashBackplanePIC.h"
#include "velk/operations/write/WriteFlashDriveDrayle.h"
#include "velk/operations/write/WriteFlashFBWC.h"
#include "velk/operations/write/WriteFlashNVRAM.h"
#include "velk/operations/write/WriteFlashPhysicalDrive.h"
#include "velk/operations/write/WriteFlashSEPFirmware.h"
#include "velk/operations/write/WriteFlashSESFirmware.h"
#include "velk/operations/write/WriteFlashTapeDrive.h"
#include "velk/operations/write/WriteResetSEP.h"
#include "velk/operations/write/WriteSCSICommand.h"
#include "velk/operations/write/WriteSetCapabilityMask.h"
#include "velk/operations/write/WriteSoftResetArrayController.h"
#include "velk/operations/write/WriteStorageReenumerate.h"
#include "velk/operations/write/WriteToggleActiveRomImage.h"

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
    {"DiscoverArray", &MakeCreator<Operations::DiscoverArray>},
    {"DiscoverArrayController", &MakeCreator<Operations::DiscoverArrayController>},
    {"DiscoverDiskExtent", &MakeCreator<Operations::DiscoverDiskExtent>},
    {"DiscoverDriveCage", &MakeCreator<Operations::DiscoverDriveCage>},
    {"DiscoverExpander", &MakeCreator<Operations::DiscoverExpander>},
    {"DiscoverExternalArrayController", &MakeCreator<Operations::DiscoverExternalArrayController>},
    {"DiscoverHostBusAdapter", &MakeCreator<Operations::DiscoverHostBusAdapter>},
    {"DiscoverLogicalDrive", &MakeCreator<Operations::DiscoverLogicalDrive>},
    {"DiscoverMirrorGroup", &MakeCreator<Operations::DiscoverMirrorGroup>},
    {"DiscoverNonKorvexPhysicalDrive", &MakeCreator<Operations::DiscoverNonKorvexPhysicalDrive>},
    {"DiscoverParityGroup", &MakeCreator<Operations::DiscoverParityGroup>},
    {"DiscoverPhy", &MakeCreator<Operations::DiscoverPhy>},
    {"DiscoverPhysicalDrive", &MakeCreator<Operations::DiscoverPhysicalDrive>},
    {"DiscoverPorts", &MakeCreator<Operations::DiscoverPorts>},
    {"DiscoverRemoteVolumes", &MakeCreator<Operations::DiscoverRemoteVolumes>},
    {"DiscoverSEP", &MakeCreator<Operations::DiscoverSEP>},
    {"DiscoverSensors", &MakeCreator<Operations::DiscoverSensors>},
    {"DiscoverStorageEnclosure", &MakeCreator<Operations::DiscoverStorageEnclosure>},
    {"DiscoverStorageVolume", &MakeCreator<Operations::DiscoverStorageVolume>},
    {"DiscoverTapeDrive", &MakeCreator<Operations::DiscoverTapeDrive>},
    {"DiscoverTasks", &MakeCreator<Operations::DiscoverTasks>},
    {"ReadArrayControllerBootableStatus", &MakeCreator<Operations::ReadArrayControllerBootableStatus>},
    {"ReadArrayControllerInfo", &MakeCreator<Operations::ReadArrayControllerInfo>},
    {"ReadArrayInfo", &MakeCreator<Operations::ReadArrayInfo>},
    {"ReadExpandRebuildInfo", &MakeCreator<Operations::ReadExpandRebuildInfo>},
    {"ReadExtendedInfo", &MakeCreator<Operations::ReadExtendedInfo>},
    {"ReadLogicalDriveInfo", &MakeCreator<Operations::ReadLogicalDriveInfo>},
    {"ReadPhysicalDriveInfo", &MakeCreator<Operations::ReadPhysicalDriveInfo>},
    {"SendATACommand", &MakeCreator<Operations::SendATACommand>},
    {"SendSMPCommand", &MakeCreator<Operations::SendSMPCommand>},
    {"SenseDeferredUpdate", &MakeCreator<Operations::SenseDeferredUpdate>},
    {"AssociationArrayControllerPhysicalDrive", &MakeCreator<Operations::AssociationArrayControllerPhysicalDrive>},
    {"AssociationArrayPhysicalDrive", &MakeCreator<Operations::AssociationArrayPhysicalDrive>},
    {"AssociationMirrorGroupPhysicalDrive", &MakeCreator<Operations::AssociationMirrorGroupPhysicalDrive>},
    {"AssociationParityGroupPhysicalDrive", &MakeCreator<Operations::AssociationParityGroupPhysicalDrive>},
    {"AssociationPhysicalDrivePhysicalDrive", &MakeCreator<Operations::AssociationPhysicalDrivePhysicalDrive>},
    {"AssociationPortDevice", &MakeCreator<Operations::AssociationPortDevice>},
    {"AssociationRemoteVolumeExternalController", &MakeCreator<Operations::AssociationRemoteVolumeExternalController>},
    {"AssociationStorageVolumeDevice", &MakeCreator<Operations::AssociationStorageVolumeDevice>},
    {"PhysicalDriveWriteDeferredUpdate", &MakeCreator<Operations::PhysicalDriveWriteDeferredUpdate>},
    {"ReadBMICCommand", &MakeCreator<Operations::ReadBMICCommand>},
    {"ReadDeviceLEDInfo", &MakeCreator<Operations::ReadDeviceLEDInfo>},
    {"ReadNVRAM", &MakeCreator<Operations::ReadNVRAM>},
    {"ReadSCSICommand", &MakeCreator<Operations::ReadSCSICommand>},
    {"RequeryPhysicalDevice", &MakeCreator<Operations::RequeryPhysicalDevice>},
    {"WriteAllowedControllerDiscovery", &MakeCreator<Operations::WriteAllowedControllerDiscovery>},
    {"WriteBMICCommand", &MakeCreator<Operations::WriteBMICCommand>},
    {"WriteBackgroundActivity", &MakeCreator<Operations::WriteBackgroundActivity>},
    {"WriteBusRescanType", &MakeCreator<Operations::WriteBusRescanType>},
    {"WriteCacheSettings", &MakeCreator<Operations::WriteCacheSettings>},
    {"WriteDeviceBlink", &MakeCreator<Operations::WriteDeviceBlink>},
    {"WriteFlashArrayControllerFirmware", &MakeCreator<Operations::WriteFlashArrayControllerFirmware>},
    {"WriteFlashBackplanePIC", &MakeCreator<Operations::WriteFlashBackplanePIC>},
    {"WriteFlashDriveDrayle", &MakeCreator<Operations::WriteFlashDriveDrayle>},
    {"WriteFlashFBWC", &MakeCreator<Operations::WriteFlashFBWC>},
    {"WriteFlashNVRAM", &MakeCreator<Operations::WriteFlashNVRAM>},
    {"WriteFlashPhysicalDrive", &MakeCreator<Operations::WriteFlashPhysicalDrive>},
    {"WriteFlashSEPFirmware", &MakeCreator<Operations::WriteFlashSEPFirmware>},
    {"WriteFlashSESFirmware", &MakeCreator<Operations::WriteFlashSESFirmware>},
    {"WriteFlashTapeDrive", &MakeCreator<Operations::WriteFlashTapeDrive>},
    {"WriteResetSEP", &MakeCreator<Operations::WriteResetSEP>},
    {"WriteSCSICommand", &MakeCreator<Operations::WriteSCSICommand>},
    {"WriteSetCapabilityMask", &MakeCreator<Operations::WriteSetCapabilityMask>},
    {"WriteSoftResetArrayController", &MakeCreator<Operations::WriteSoftResetArrayController>},
    {"WriteStorageReenumerate", &MakeCreator<Operations::WriteStorageReenumerate>},
    {"WriteToggleActiveRomImage", &MakeCreator<Operations::WriteToggleActiveRomImage>},
};

}  // namespace

Common::shared_ptr<DeviceOperationCreatorBase> FindOperationCreator(const std::string& className) {
    for (const CreatorRow& row : kCreators) {
        if (className == row.className && row.make != nullptr) return row.make();
    }
    return Common::shared_ptr<DeviceOperationCreatorBase>();
}

}  // namespace Operations
