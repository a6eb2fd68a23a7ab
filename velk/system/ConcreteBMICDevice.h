#pragma once

#include <cstdint>
#include <string>

#include "velk/core/Map.h"
#include "velk/core/ProcessMutex.h"
#include "velk/system/BMICDevice.h"

// The BMIC side of an array controller: sends through the cached controller
// path with the controller's address, and remembers per opcode the reply
// size the controller reported. Every device below the controller reaches
// it by forwarding, so they all share its sizes and limits; flash tasks on
// several threads may reach one controller, so the sizes are kept under a lock.
class ConcreteBMICDevice : public BMICDevice {
public:
    ConcreteBMICDevice(const std::string& address, uint16_t maxLogicalDrives, uint16_t maxPhysicalDrives);
    // A copy keeps the sizes learnt so far, taken under the original's lock.
    ConcreteBMICDevice(const ConcreteBMICDevice& other);

    uint16_t GetMaxLogicalDrives() override;
    uint16_t GetMaxPhysicalDrives() override;
    // True when the request was delivered and its SCSI status is 0; the
    // command status and sense stay in the request for the command.
    bool Execute(BmicCommand& command) override;
    // An opcode never asked about is entered with size 0.
    uint32_t GetTransferSize(uint8_t opcode) override;
    void SetTransferSize(uint8_t opcode, uint32_t size) override;

private:
    Common::map<unsigned char, unsigned int> CopyTransferSizes() const;

    std::string address_;
    uint16_t maxLogicalDrives_;
    uint16_t maxPhysicalDrives_;
    mutable Common::Synchronization::ProcessMutex transferSizesMutex_;
    Common::map<unsigned char, unsigned int> transferSizes_;
};
