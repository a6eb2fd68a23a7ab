#pragma once
// Reads a physical drive behind a RAID controller into its attributes at
// every re-enumeration (top-down pass). One IDENTIFY PHYSICAL DRIVE through
// the enclosing controller, then the steps below in a fixed order: later
// steps read what earlier ones published, and the drive's status comes
// last. The result always succeeds; what failed shows on the drive.

#include <cstdint>
#include <string>

#include "velk/core/CopyPtr.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/Visitors.h"

class Sanitize;

namespace Operations {

class ReadPhysicalDriveInfo : public Schema::VisitorPhysicalDrive, public Core::DeviceOperation {
public:
    ReadPhysicalDriveInfo();
    ~ReadPhysicalDriveInfo() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    std::string GetName() const override;
    int GetKind() const override;

    // What one visit works with: the drive, the two controllers above it
    // (either may be null), the identify reply (2560 bytes, zero-filled when
    // the command failed) and the visit's own findings.
    struct DriveVisit {
        explicit DriveVisit(Schema::PhysicalDrive& visited) : drive(visited) {}

        Schema::PhysicalDrive& drive;
        // The nearest array controller (or failed one) above the drive.
        Common::shared_ptr<Core::Device> enclosing;
        // The nearest array controller, else host bus adapter, else failed
        // array controller above the drive.
        Common::shared_ptr<Core::Device> parent;
        Common::copy_ptr<unsigned char> identify;
        bool identified = false;
        bool largeDrives = false;
        uint64_t blockCount = 0;
        std::string interfaceText;
        std::string smrText;
        bool eraseRunning = false;
    };

    // Interface, protocol, media type and shingled recording; keeps the
    // interface and shingled-recording texts on the visit.
    static void PublishInterfaceAttributes(DriveVisit& visit);
    // The download modes of WRITE BUFFER the drive accepts.
    static void PublishWriteBufferModes(DriveVisit& visit);

    static void PublishDriveUniqueId(DriveVisit& visit);
    // Sizes, model, serial number, firmware and the minimum-good-firmware
    // verdict (after a successful identify only).
    static void PublishIdentity(DriveVisit& visit);
    static void PublishUnsupportedConfigMember(DriveVisit& visit);
    static void PublishRapidParityInitialization(DriveVisit& visit);
    static void PublishCreatingControllerInfo(DriveVisit& visit);
    static void PublishBootTarget(DriveVisit& visit);

    static void PublishPortMode(DriveVisit& visit);
    static void PublishLocation(DriveVisit& visit);
    static void PublishMultiDomainPaths(DriveVisit& visit);
    static void PublishMultiDomainStatus(DriveVisit& visit);

    static void PublishSanitizeSupport(DriveVisit& visit, Sanitize& sanitize);
    static void PublishDriveEraseProgress(DriveVisit& visit, Sanitize& sanitize);
    static void PublishControllerEraseProgress(DriveVisit& visit);

    static void PublishGasGauge(DriveVisit& visit);
    static void PublishTemperatures(DriveVisit& visit);

    static void PublishAuthenticationStatus(DriveVisit& visit);
    static void PublishEncryptionState(DriveVisit& visit);

    static void PublishDriveExposure(DriveVisit& visit);
    static void PublishMnpStatistics(DriveVisit& visit);

    // The drive's status from the identify reply and the erase steps.
    static void DeriveDriveStatus(DriveVisit& visit);
};

}  // namespace Operations
