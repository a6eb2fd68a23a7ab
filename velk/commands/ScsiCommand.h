#pragma once

#include <cstdint>

#include "velk/commands/SCSIRequest.h"
#include "velk/commands/SCSIStatus.h"

class SCSIDevice;

// The storage library's unit of SCSI work: one request block, the completion
// status of its last send and two switches for the system layer's read
// cache. Execute hands the command to a SCSI device, whose transport performs
// it and writes the statuses back into the request block.
class ScsiCommand : public SCSIStatus {
public:
    ScsiCommand();
    ~ScsiCommand() override;

    ScsiCommand(const ScsiCommand&) = delete;
    ScsiCommand& operator=(const ScsiCommand&) = delete;

    // Passes the command to the device; true when the device call succeeded
    // and the SCSI status is GOOD.
    virtual bool Execute(SCSIDevice& device);

    // One send with status bookkeeping: clears the status, gives the request
    // a 32-byte sense buffer and the time-out, runs Execute and decodes the
    // outcome into the status fields.
    bool Send(SCSIDevice& device);

    void SetTimeout(uint32_t seconds) { timeout = seconds; }
    uint32_t GetTimeout() const { return timeout; }
    void SetCacheLookupDisabled(bool disabled) { cacheLookupDisabled = disabled ? 1 : 0; }
    void SetCacheStoreDisabled(bool disabled) { cacheStoreDisabled = disabled ? 1 : 0; }
    bool IsCacheLookupDisabled() const { return cacheLookupDisabled != 0; }
    bool IsCacheStoreDisabled() const { return cacheStoreDisabled != 0; }

    Interface::SysMod::Command::SCSIRequest* GetRequest() { return &request; }
    const Interface::SysMod::Command::SCSIRequest* GetRequest() const { return &request; }

private:
    void DecodeSense(const uint8_t* sense, uint32_t length);

    Interface::SysMod::Command::SCSIRequest request;
    // The system layer does not keep the reply in its read cache.
    uint8_t cacheStoreDisabled;
    // The system layer always sends the request and keeps no reply.
    uint8_t cacheLookupDisabled;
    uint32_t timeout;
};
