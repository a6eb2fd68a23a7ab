/*
 * Declares one abstract visitor interface per schema device class, each with a virtual destructor
 * and a single pure visit for that class returning an OperationReturn. The interfaces are
 * unrelated to one another, so an operation picks the device classes it supports simply by which
 * ones it derives from.
 */
#pragma once
// One visitor interface per schema device class. An operation derives from the
// visitor of every device class it runs on; a device's AcceptOperation casts
// the operation to its own class's visitor and calls visit.

#include "velk/core/OperationReturn.h"

namespace Schema {

// Forward declarations suffice because each visit takes its device by reference, so this header
// includes no device header.
class ModRoot;
class ArrayController;
class FailedArrayController;
class ExternalArrayController;
class HostBusAdapter;
class StorageVolume;
class DiskExtent;
class PhysicalDrive;
class NonKorvexPhysicalDrive;
class LogicalDrive;
class Array;
class MirrorGroup;
class ParityGroup;
class RemoteVolume;
class StorageEnclosure;
class DriveCage;
class SEP;
class Expander;
class Port;
class Phy;
class TapeDrive;
class Sensor;
class Tasks;

// The destructor is virtual so an operation can be deleted through any of its visitor bases; its
// body is in Visitors.cpp.
class VisitorModRoot {
public:
    virtual ~VisitorModRoot();
    // Pure, so an operation deriving from this visitor must implement visit for this class or stay
    // abstract.
    virtual Core::OperationReturn visit(ModRoot& device) = 0;
};

class VisitorArrayController {
public:
    virtual ~VisitorArrayController();
    virtual Core::OperationReturn visit(ArrayController& device) = 0;
};

class VisitorFailedArrayController {
public:
    virtual ~VisitorFailedArrayController();
    virtual Core::OperationReturn visit(FailedArrayController& device) = 0;
};

class VisitorExternalArrayController {
public:
    virtual ~VisitorExternalArrayController();
    virtual Core::OperationReturn visit(ExternalArrayController& device) = 0;
};

class VisitorHostBusAdapter {
public:
    virtual ~VisitorHostBusAdapter();
    virtual Core::OperationReturn visit(HostBusAdapter& device) = 0;
};

// Every interface has this shape. A new device class needs a forward declaration, an interface
// here and a destructor in Visitors.cpp.
class VisitorStorageVolume {
public:
    virtual ~VisitorStorageVolume();
    virtual Core::OperationReturn visit(StorageVolume& device) = 0;
};

class VisitorDiskExtent {
public:
    virtual ~VisitorDiskExtent();
    virtual Core::OperationReturn visit(DiskExtent& device) = 0;
};

class VisitorPhysicalDrive {
public:
    virtual ~VisitorPhysicalDrive();
    virtual Core::OperationReturn visit(PhysicalDrive& device) = 0;
};

class VisitorNonKorvexPhysicalDrive {
public:
    virtual ~VisitorNonKorvexPhysicalDrive();
    virtual Core::OperationReturn visit(NonKorvexPhysicalDrive& device) = 0;
};

class VisitorLogicalDrive {
public:
    virtual ~VisitorLogicalDrive();
    virtual Core::OperationReturn visit(LogicalDrive& device) = 0;
};

class VisitorArray {
public:
    virtual ~VisitorArray();
    virtual Core::OperationReturn visit(Array& device) = 0;
};

class VisitorMirrorGroup {
public:
    virtual ~VisitorMirrorGroup();
    virtual Core::OperationReturn visit(MirrorGroup& device) = 0;
};

class VisitorParityGroup {
public:
    virtual ~VisitorParityGroup();
    virtual Core::OperationReturn visit(ParityGroup& device) = 0;
};

class VisitorRemoteVolume {
public:
    virtual ~VisitorRemoteVolume();
    virtual Core::OperationReturn visit(RemoteVolume& device) = 0;
};

class VisitorStorageEnclosure {
public:
    virtual ~VisitorStorageEnclosure();
    virtual Core::OperationReturn visit(StorageEnclosure& device) = 0;
};

class VisitorDriveCage {
public:
    virtual ~VisitorDriveCage();
    virtual Core::OperationReturn visit(DriveCage& device) = 0;
};

class VisitorSEP {
public:
    virtual ~VisitorSEP();
    virtual Core::OperationReturn visit(SEP& device) = 0;
};

class VisitorExpander {
public:
    virtual ~VisitorExpander();
    virtual Core::OperationReturn visit(Expander& device) = 0;
};

// Port's AcceptOperation passes this interface as the template argument of DispatchToVisitor. Each
// shown device class does the same with its own interface.
class VisitorPort {
public:
    virtual ~VisitorPort();
    virtual Core::OperationReturn visit(Port& device) = 0;
};

class VisitorPhy {
public:
    virtual ~VisitorPhy();
    virtual Core::OperationReturn visit(Phy& device) = 0;
};

class VisitorTapeDrive {
public:
    virtual ~VisitorTapeDrive();
    virtual Core::OperationReturn visit(TapeDrive& device) = 0;
};

class VisitorSensor {
public:
    virtual ~VisitorSensor();
    virtual Core::OperationReturn visit(Sensor& device) = 0;
};

// Tasks dispatches to this interface from its AcceptOperation.
class VisitorTasks {
public:
    virtual ~VisitorTasks();
    virtual Core::OperationReturn visit(Tasks& device) = 0;
};

}  // namespace Schema
