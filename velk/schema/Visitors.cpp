/*
 * Gives each visitor interface's virtual destructor its one out-of-line definition. All of them
 * are defaulted and do nothing, as the interfaces hold no data.
 */
#include "velk/schema/Visitors.h"

namespace Schema {

VisitorModRoot::~VisitorModRoot() = default;
VisitorArrayController::~VisitorArrayController() = default;
VisitorFailedArrayController::~VisitorFailedArrayController() = default;
VisitorExternalArrayController::~VisitorExternalArrayController() = default;
VisitorHostBusAdapter::~VisitorHostBusAdapter() = default;
VisitorStorageVolume::~VisitorStorageVolume() = default;
VisitorDiskExtent::~VisitorDiskExtent() = default;
VisitorPhysicalDrive::~VisitorPhysicalDrive() = default;
VisitorNonKorvexPhysicalDrive::~VisitorNonKorvexPhysicalDrive() = default;
VisitorLogicalDrive::~VisitorLogicalDrive() = default;
VisitorArray::~VisitorArray() = default;
VisitorMirrorGroup::~VisitorMirrorGroup() = default;
VisitorParityGroup::~VisitorParityGroup() = default;
VisitorRemoteVolume::~VisitorRemoteVolume() = default;
VisitorStorageEnclosure::~VisitorStorageEnclosure() = default;
VisitorDriveCage::~VisitorDriveCage() = default;
VisitorSEP::~VisitorSEP() = default;
VisitorExpander::~VisitorExpander() = default;
VisitorPort::~VisitorPort() = default;
VisitorPhy::~VisitorPhy() = default;
VisitorTapeDrive::~VisitorTapeDrive() = default;
VisitorSensor::~VisitorSensor() = default;
// A visitor for a new device class needs its destructor defined here as well. Without it, the
// declared destructor has no definition and any use fails to link.
VisitorTasks::~VisitorTasks() = default;

}  // namespace Schema
