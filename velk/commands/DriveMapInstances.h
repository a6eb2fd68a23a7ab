#pragma once

// The drive maps and per-drive arrays the library reads, each a template of
// DriveMapTemplates.h fixed to one reply record and its positions there. A
// name gives the reply and the position of the map's first field (its legacy
// field, or its direct field where it has none); what the bits and values
// mean is the business of the operations that read them.

#include "velk/commands/ControllerRecords.h"
#include "velk/commands/DriveMapTemplates.h"
#include "velk/commands/LogicalDriveTraits.h"
#include "velk/core/CopyPtr.h"

namespace DriveMaps {

using IdentifyControllerReply = Common::copy_ptr<_IDENTIFY_CONTROLLER>;
using LogicalDriveConfigReply = Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>;
using LogicalDriveStatusReply = Common::copy_ptr<_LOGICAL_DRIVE_STATUS>;
using BusParametersReply = Common::copy_ptr<_SENSE_BUS_PARAMETERS>;
using CacheConfigStatusReply = Common::copy_ptr<_CACHE_CONFIG_STATUS>;
using MaintenanceReply = Common::copy_ptr<_MAINTENANCE_OPERATION>;
using SurfaceStatusReply = Common::copy_ptr<_SURFACE_STATUS>;
using EraseStateReply = Common::copy_ptr<_ERASE_STATE>;

// IDENTIFY CONTROLLER.
using IdentifyControllerMap18 = PhysicalDriveDriveMapTemplate3<IdentifyControllerReply, 18, 4, 54, 16, 162, 2>;
using IdentifyControllerMap22 = PhysicalDriveDriveMapTemplate3<IdentifyControllerReply, 22, 4, 70, 16, 164, 2>;
using IdentifyControllerMap31 = PhysicalDriveDriveMapTemplate3<IdentifyControllerReply, 31, 4, 86, 16, 166, 2>;

// SENSE LOGICAL DRIVE CONFIGURATION.
using LogicalDriveConfigMap46 = PhysicalDriveDriveMapTemplate3<LogicalDriveConfigReply, 46, 4, 98, 16, 250, 2>;
using LogicalDriveConfigMap52 = PhysicalDriveDriveMapTemplate3<LogicalDriveConfigReply, 52, 4, 114, 16, 252, 2>;

// SENSE LOGICAL DRIVE STATUS.
using LogicalDriveStatusMap1 = PhysicalDriveDriveMapTemplate3<LogicalDriveStatusReply, 1, 4, 539, 16, 1004, 2>;
using LogicalDriveStatusMap490 = PhysicalDriveDriveMapTemplate3<LogicalDriveStatusReply, 490, 4, 811, 16, 1006, 2>;
using LogicalDriveStatusMap494 = PhysicalDriveDriveMapTemplate3<LogicalDriveStatusReply, 494, 4, 827, 16, 1008, 2>;
using LogicalDriveStatusBytes1016 = PhysicalDriveByteArrayTemplate1<LogicalDriveStatusReply, 1016, 2>;
using LogicalDriveStatusBytesOrWords499 =
    PhysicalDriveByteByteWordArrayTemplate3<LogicalDriveStatusReply, 499, 32, 843, 128, 1012, 2>;

// SENSE BUS PARAMETERS.
using BusParametersMap200 = PhysicalDriveDriveMapTemplate3<BusParametersReply, 200, 4, 232, 16, 407, 2>;

// SENSE CONTROLLER CACHE CONFIGURATION STATUS.
using CacheConfigStatusLogicalDriveMap0 = LogicalDriveDriveMapTemplate2<CacheConfigStatusReply, 0, 4, 9, 2>;

// SENSE MAINTENANCE.
using MaintenanceBytes8 = PhysicalDriveByteArrayTemplate2<MaintenanceReply, 8, 256, 264, 2>;

// SENSE SURFACE STATUS.
using SurfaceStatusBytes1442 = LogicalDriveByteArrayTemplate1<SurfaceStatusReply, 1442, 4>;
using SurfaceStatusBytesOrWords1230 = LogicalDriveByteWordArrayTemplate2<SurfaceStatusReply, 1230, 32, 1394, 4>;
using SurfaceStatusDWords270 = LogicalDriveDWordArrayTemplate2<SurfaceStatusReply, 270, 128, 1398, 4>;
using SurfaceStatusDWords398 = LogicalDriveDWordArrayTemplate2<SurfaceStatusReply, 398, 128, 1402, 4>;
using SurfaceStatusDWords590 = LogicalDriveDWordArrayTemplate2<SurfaceStatusReply, 590, 128, 1410, 4>;

// SENSE DRIVE ERASE PROGRESS.
using EraseStateLogicalDriveWords4 = LogicalDriveWordArrayTemplate1<EraseStateReply, 4, 4>;
using EraseStatePhysicalDriveWords0 = PhysicalDriveWordArrayTemplate1<EraseStateReply, 0, 4>;

}  // namespace DriveMaps
