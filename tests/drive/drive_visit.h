// A physical drive's visit as the physical-drive read begins it: the two
// controllers above the drive and its IDENTIFY PHYSICAL DRIVE reply, read
// through the drive's controller, so that a test can run the read's steps
// one at a time on a simulated drive.
#pragma once

#include "velk/core/DeviceFinder.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/schema/PhysicalDrive.h"

namespace drivetest {

using DriveVisit = Operations::ReadPhysicalDriveInfo::DriveVisit;

inline DriveVisit BeginVisit(Schema::PhysicalDrive& drive)
{
    DriveVisit visit{drive};
    visit.enclosing = Core::FindEnclosingArrayController(drive.GetParent());
    visit.parent = Operations::FindParentController(drive.GetParent());
    visit.identified = Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(visit.enclosing, drive, drive.GetDeviceNumber(),
                                                                       visit.identify)
                           .IsSuccess();
    return visit;
}

}  // namespace drivetest
