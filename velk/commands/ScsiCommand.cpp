#include "velk/commands/ScsiCommand.h"

#include <algorithm>

#include "velk/system/SCSIDevice.h"
#include "velk/system/ShortWrite.h"

namespace {

constexpr uint32_t kSenseLength = 32;
constexpr uint32_t kDataIn = 0;

}  // namespace

ScsiCommand::ScsiCommand()
    : request{}, cacheStoreDisabled(0), cacheLookupDisabled(0), timeout(0), replyLength{}, replyAllocation(0),
      dataInAsked(0), dataInMoved(0), replyCut(false) {}

ScsiCommand::~ScsiCommand() = default;

bool ScsiCommand::Execute(SCSIDevice& device)
{
    // A device that tells nothing moved nothing.
    dataInAsked = request.u32Direction != kDataIn ? 0
                  : replyLength.width != 0 ? std::min(request.u32DataLength, replyAllocation)
                                           : request.u32DataLength;
    dataInMoved = 0;
    replyCut = false;
    return device.Execute(*this) && request.bScsiStatus == 0 && !Core::SysMod::IsShortWrite(request) && !replyCut;
}

bool ScsiCommand::RecordDataInMoved(uint32_t moved)
{
    dataInMoved = std::min(moved, dataInAsked);
    replyCut = ReplyCut(replyLength, static_cast<const uint8_t*>(request.pData), dataInAsked, dataInMoved);
    return !replyCut;
}

bool ScsiCommand::Send(SCSIDevice& device)
{
    ClearStatus();

    // The sense buffer lives only for this send; the request gets its own
    // sense fields back afterwards so that it never points at a dead buffer.
    uint8_t sense[kSenseLength] = {};
    uint8_t* const ownSense = request.pSense;
    const uint32_t ownSenseLength = request.u32SenseLength;
    request.pSense = sense;
    request.u32SenseLength = kSenseLength;
    request.u32Timeout = timeout;

    const bool executed = Execute(device);
    const uint32_t senseLength = request.u32SenseLength < kSenseLength ? request.u32SenseLength : kSenseLength;
    request.pSense = ownSense;
    request.u32SenseLength = ownSenseLength;

    // A reply Execute failed as cut fails the send whatever the statuses (a
    // reply served again at another length comes with a data overrun).
    const bool cut = replyCut && !executed;
    return JudgeCompletion(request.i32LowLevelStatus, request.wCommandStatus, request.bScsiStatus, executed,
                           Core::SysMod::IsShortWrite(request) || cut, [&] { DecodeSense(sense, senseLength); });
}

void ScsiCommand::DecodeSense(const uint8_t* sense, uint32_t length)
{
    if (length < 2) {
        return;
    }
    switch (sense[0] & 0x7F) {
    case 0x70:
    case 0x71:  // fixed format
        bSenseKey = sense[2] & 0x0F;
        bASC = sense[12];
        bASCQ = sense[13];
        bSenseKeySpecific[0] = sense[15];
        bSenseKeySpecific[1] = sense[16];
        bSenseKeySpecific[2] = sense[17];
        break;
    case 0x72:
    case 0x73:  // descriptor format
        bSenseKey = sense[1] & 0x0F;
        bASC = sense[2];
        bASCQ = sense[3];
        if (sense[7] != 0 && sense[8] == 0x02 && sense[9] == 0x06) {
            bSenseKeySpecific[0] = sense[12];
            bSenseKeySpecific[1] = sense[13];
            bSenseKeySpecific[2] = sense[14];
        }
        break;
    default:
        break;
    }
}
