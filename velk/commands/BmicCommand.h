#pragma once

#include <cstdint>

#include "velk/commands/BMICRequest.h"
#include "velk/commands/SCSIStatus.h"

class BMICDevice;

// One controller management (BMIC) command: the request block a controller's
// BMIC device sends, the completion status of its last send, and the two
// switches of the system layer's read cache.
class BmicCommand : public SCSIStatus {
public:
    static constexpr uint8_t kDefaultRetryLimit = 60;

    BmicCommand();
    ~BmicCommand() override;

    BmicCommand(const BmicCommand&) = delete;
    BmicCommand& operator=(const BmicCommand&) = delete;

    // Sends the command, repeating it while the controller answers that it is
    // not ready yet (unit attention, or not ready / illegal request with ASC
    // 0x04), at most the retry limit times with a 2-second wait before each
    // repeat. Leaves the outcome of the last send in the status; true on
    // success or a data underrun or overrun, unless the data moved short is
    // data sent out or a reply that must be whole.
    bool Send(BMICDevice& device);

    // Converts the data's byte order before the first send; nothing by default.
    virtual void PrepareRequest(BMICDevice& device);
    // One send of the request block to the device; true when the transport
    // succeeded and the SCSI status is GOOD.
    virtual bool Execute(BMICDevice& device);
    // Converts the reply's byte order after the last send; nothing by default.
    virtual void ProcessResponse();
    // Whether the last send's reply came back cut where the command needs it
    // whole; a cut reply fails the send. Never, by default.
    virtual bool ReplyCut() const;

    // The system layer does not keep this command's reply.
    void SetCacheStoreDisabled(bool disabled) { cacheStoreDisabled = disabled; }
    bool IsCacheStoreDisabled() const { return cacheStoreDisabled; }
    // The system layer always sends this command and keeps no reply.
    void SetCacheLookupDisabled(bool disabled) { cacheLookupDisabled = disabled; }
    bool IsCacheLookupDisabled() const { return cacheLookupDisabled; }

    void SetTimeout(uint32_t seconds) { timeout = seconds; }
    uint32_t GetTimeout() const { return timeout; }
    // How many times a send may repeat the command while the controller is not ready.
    uint8_t GetRetryLimit() const { return retryLimit; }

    Interface::SysMod::Command::BMICRequest* GetRequest() { return &request; }
    const Interface::SysMod::Command::BMICRequest* GetRequest() const { return &request; }

private:
    bool MustRepeat(const uint8_t* sense) const;

    Interface::SysMod::Command::BMICRequest request;
    bool cacheStoreDisabled;
    bool cacheLookupDisabled;
    uint32_t timeout;  // seconds
    uint8_t retryLimit;
};
