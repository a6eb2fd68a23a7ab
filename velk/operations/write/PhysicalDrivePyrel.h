#pragma once
// The flash script of a physical drive's deferred update: the drive's model,
// revision and serial number as its identity, the engine version its
// interface needs, and after the downloads the drive's reset and restart.
// For WRITE BUFFER mode 5 or 7 an SPC-4 drive gets a bus device reset by the
// ACTIVATE MICROCODE field of its extended INQUIRY page: none when the
// download activates the microcode itself (1, and always for SATA drives),
// the reset alone when a hard reset does (2), else a 10-second sleep first.
// Then always a 2-second sleep, START STOP UNIT and TEST UNIT READY.

#include <string>

#include "velk/operations/write/PhysicalDriveWriteDeferredUpdate.h"
#include "velk/operations/write/Pyrel.h"

namespace Operations {

class PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrel : public Pyrel {
protected:
    void AddInstructions(const uint8_t* imageData, uint32_t imageSize, uint32_t mode, bool flag,
                         uint32_t chunkSize) override;
    std::string GetDeviceIdentity() const override;
    std::string GetFirmwareRevision() const override;
    std::string GetSerialNumber() const override;
    std::string GetFormatVersion() const override;

private:
    // The reset instructions the drive's activation needs.
    void AddResetInstructions(uint32_t mode);
};

}  // namespace Operations
