#pragma once

#include <cstdint>

#include "velk/commands/ReplyLengthField.h"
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

    // Passes the command to the device; true when the device call succeeded,
    // the SCSI status is GOOD and the reply was not cut.
    virtual bool Execute(SCSIDevice& device);

    // One send with status bookkeeping: clears the status, gives the request
    // a 32-byte sense buffer and the time-out, runs Execute and decodes the
    // outcome into the status fields; a write taken short, or a reply that
    // Execute failed as cut, fails whatever the statuses.
    bool Send(SCSIDevice& device);

    void SetTimeout(uint32_t seconds) { timeout = seconds; }
    uint32_t GetTimeout() const { return timeout; }
    void SetCacheLookupDisabled(bool disabled) { cacheLookupDisabled = disabled ? 1 : 0; }
    void SetCacheStoreDisabled(bool disabled) { cacheStoreDisabled = disabled ? 1 : 0; }
    bool IsCacheLookupDisabled() const { return cacheLookupDisabled != 0; }
    bool IsCacheStoreDisabled() const { return cacheStoreDisabled != 0; }

    Interface::SysMod::Command::SCSIRequest* GetRequest() { return &request; }
    const Interface::SysMod::Command::SCSIRequest* GetRequest() const { return &request; }

    // Where a reply says how many bytes it holds (ReplyLengthField.h).
    using ReplyLengthField = ::ReplyLengthField;
    static constexpr ReplyLengthField kInquiryLength = ::kInquiryLength;
    static constexpr ReplyLengthField kPageLength = ::kPageLength;

    // The device's Execute tells, on every path (the read cache's too), the
    // data bytes the device moved into the buffer. Answers whether the reply
    // is whole: it is cut when a read moved fewer bytes than it asked for
    // and than its own length field says it holds (or did not move that
    // field), and a cut reply is no reply at all.
    bool RecordDataInMoved(uint32_t moved);
    // The data bytes the last send moved in: only they are the reply.
    uint32_t GetDataInMoved() const { return dataInMoved; }
    // Whether the last send moved in the `width` bytes at `offset` whole.
    bool Moved(uint32_t offset, uint32_t width) const { return offset + width <= dataInMoved; }
    // Declares where the replies of the command's sends say how many bytes
    // they hold, and the allocation length the command block asks for (the
    // data length bounds it too); without it no reply counts as cut.
    void SetReplyLengthField(ReplyLengthField field, uint32_t allocation)
    {
        replyLength = field;
        replyAllocation = allocation;
    }

private:
    void DecodeSense(const uint8_t* sense, uint32_t length);

    Interface::SysMod::Command::SCSIRequest request;
    // The system layer does not keep the reply in its read cache.
    uint8_t cacheStoreDisabled;
    // The system layer always sends the request and keeps no reply.
    uint8_t cacheLookupDisabled;
    uint32_t timeout;
    ReplyLengthField replyLength;
    uint32_t replyAllocation;
    // The data length asked for by the send under way.
    uint32_t dataInAsked;
    uint32_t dataInMoved;
    bool replyCut;
};
