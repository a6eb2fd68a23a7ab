#pragma once

#include <cstdint>

#include "velk/commands/BMICRequest.h"
#include "velk/commands/SCSIStatus.h"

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
    Interface::SysMod::Command::BMICRequest request;
    bool cacheStoreDisabled;
    bool cacheLookupDisabled;
    uint32_t timeout;  // seconds
    uint8_t retryLimit;
};
