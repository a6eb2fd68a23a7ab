#pragma once

#include <cstdint>

#include "velk/commands/NVMERequest.h"

class NVMEDevice;

// One NVMe command: its request block, the time-out of its sends and the
// data bytes its last send moved in.
class NVMECommand {
public:
    NVMECommand() : request{}, timeout(0), transferred(0) {}
    virtual ~NVMECommand() = default;

    NVMECommand(const NVMECommand&) = delete;
    NVMECommand& operator=(const NVMECommand&) = delete;

    // Converts the reply after a successful send; nothing by default.
    virtual void ProcessResponse() {}
    // Hands the command to the device; the transport's result unchanged.
    virtual bool Execute(NVMEDevice& device);

    // Sends once with the command's time-out. A read fills a structure of
    // fixed size that gives no length of its own: one the drive moved short
    // of the length asked for is no reply, and the send fails.
    bool Send(NVMEDevice& device);

    // The data bytes the device reports moved in by the last send; the
    // device sets it, Send clears it first.
    uint32_t& Transferred() { return transferred; }

    void SetTimeout(uint32_t seconds) { timeout = seconds; }
    uint32_t GetTimeout() const { return timeout; }

    Interface::SysMod::Command::NVMERequest* GetRequest() { return &request; }
    const Interface::SysMod::Command::NVMERequest* GetRequest() const { return &request; }

protected:
    // An admin read of `length` bytes into `buffer`, which is filled with
    // 0x55 first so that bytes the drive does not send are recognisable.
    void PrepareAdminRead(uint8_t opcode, uint32_t namespaceId, uint32_t dword10, uint8_t* buffer, uint32_t length);

private:
    Interface::SysMod::Command::NVMERequest request;
    uint32_t timeout;  // seconds
    uint32_t transferred;
};

// IDENTIFY of the controller data structure (4096 bytes).
class NVMEIdentifyController : public NVMECommand {
public:
    static constexpr uint32_t kLength = 4096;

    NVMEIdentifyController();
    const uint8_t* GetData() const { return data; }

private:
    uint8_t data[kLength];
};

// GET LOG PAGE of the SMART / health information log (512 bytes).
class NVMEGetLogPage : public NVMECommand {
public:
    static constexpr uint32_t kLength = 512;

    NVMEGetLogPage();
    const uint8_t* GetData() const { return data; }

private:
    uint8_t data[kLength];
};
