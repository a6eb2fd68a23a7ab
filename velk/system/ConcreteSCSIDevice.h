#pragma once

#include <string>

#include "velk/system/SCSIDevice.h"

// The SCSI side of a device: every request goes out with the device's
// address, SCSI reads through the read cache of its adapter.
class ConcreteSCSIDevice : public SCSIDevice {
public:
    explicit ConcreteSCSIDevice(const std::string& address);

    // True when the request was delivered and its SCSI status is 0; tells
    // the command the data bytes the device moved.
    bool Execute(ScsiCommand& command) override;
    bool Query() override;
    bool RescanBus() override;
    // An expander reached through an AACAPI adapter.
    bool SupportsSMP() override;
    // The transport's result; the SMP command judges the low-level status.
    bool ExecuteSMP(SMPCommand& command) override;
    bool SendAACAPIRequest(int request) override;

    // The address the device was discovered with.
    const std::string& GetDeviceAddress() const { return address_; }

private:
    std::string address_;
};
