#pragma once

#include <cstdint>
#include <string>

#include "velk/system/ATARequest.h"

class ATADevice;

// One ATA command for a SATA drive: its request block, the drive's returned
// registers as the last send left them, and the time-out of its sends.
class ATACommand {
public:
    static constexpr uint32_t kReturnedRegisterCount = 11;

    ATACommand();
    virtual ~ATACommand();

    ATACommand(const ATACommand&) = delete;
    ATACommand& operator=(const ATACommand&) = delete;

    // Converts the reply after a successful send; nothing by default.
    virtual void ProcessResponse() {}
    // Hands the command to the device; the transport's result unchanged.
    virtual bool Execute(ATADevice& device);

    // Sends once. The returned registers are copied whatever the outcome, so
    // that a caller can read the status and error of an aborted command. A
    // command that reads data fails when the drive moved less than asked:
    // its data comes in whole sectors and has no length of its own.
    bool Send(ATADevice& device);

    // The device's Execute tells the data bytes the drive moved in.
    void RecordDataInMoved(uint32_t moved) { dataInMoved = moved; }
    // The data bytes the last send moved in.
    uint32_t GetDataInMoved() const { return dataInMoved; }

    // The 11 returned registers as two upper-case hex digits each, separated
    // by single blanks.
    std::string FormatReturnedRegisters() const;

    void SetTimeout(uint32_t seconds) { timeout = seconds; }
    uint32_t GetTimeout() const { return timeout; }
    // Error, count (15:8), count (7:0), LBA bytes, device, status.
    const uint8_t* GetReturnedRegisters() const { return returnedRegisters; }

    Interface::SysMod::Command::ATARequest* GetRequest() { return &request; }
    const Interface::SysMod::Command::ATARequest* GetRequest() const { return &request; }

private:
    uint8_t returnedRegisters[kReturnedRegisterCount];
    Interface::SysMod::Command::ATARequest request;
    uint32_t timeout;  // seconds
    uint32_t dataInMoved;
};

// IDENTIFY DEVICE into an owned 512-byte buffer; the text fields come back
// in reading order.
class ATAIdentify : public ATACommand {
public:
    static constexpr uint32_t kLength = 512;

    ATAIdentify();
    void ProcessResponse() override;
    const uint8_t* GetData() const { return data; }

private:
    uint8_t data[kLength];
};

// READ LOG EXT of `pageCount` pages from `page` of a log into the caller's buffer.
class ATAReadLogExt : public ATACommand {
public:
    ATAReadLogExt(uint8_t logAddress, uint8_t page, uint8_t pageCount, void* buffer, uint16_t length);

    uint8_t GetLogAddress() const { return logAddress; }
    uint8_t GetPage() const { return page; }
    uint8_t GetPageCount() const { return pageCount; }
    void* GetBuffer() const { return buffer; }
    uint16_t GetLength() const { return length; }

private:
    uint8_t logAddress;
    uint8_t page;
    uint8_t pageCount;
    void* buffer;
    uint16_t length;
};

// SANITIZE STATUS EXT: the drive reports its sanitize state in its registers.
class ATAGetSanitizeStatus : public ATACommand {
public:
    ATAGetSanitizeStatus();
};

// SANITIZE STATUS EXT with CLEAR SANITIZE OPERATION FAILED.
class ATAClearFailedSanitize : public ATACommand {
public:
    ATAClearFailedSanitize();
};
