#include "velk/commands/ScsiCommand.h"

#include <cstring>

#include "velk/system/SCSIDevice.h"

namespace {

constexpr uint32_t kSenseLength = 32;

}  // namespace

ScsiCommand::ScsiCommand() : request{}, cacheStoreDisabled(0), cacheLookupDisabled(0), timeout(0) {}

ScsiCommand::~ScsiCommand() = default;

bool ScsiCommand::Execute(SCSIDevice& device)
{
    return device.Execute(*this) && request.bScsiStatus == 0;
}

bool ScsiCommand::Send(SCSIDevice& device)
{
    bDeviceReached = true;
    i32LowLevelStatus = 0;
    wCommandStatus = 0;
    bScsiStatus = 0;
    bSenseKey = 0;
    bASC = 0;
    bASCQ = 0;
    std::memset(bSenseKeySpecific, 0, sizeof bSenseKeySpecific);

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

    if (request.i32LowLevelStatus != 0) {
        i32LowLevelStatus = request.i32LowLevelStatus;
        bDeviceReached = false;
        return false;
    }
    if (request.wCommandStatus == 0 && request.bScsiStatus == 0) {
        return executed;
    }
    wCommandStatus = request.wCommandStatus;
    bScsiStatus = request.bScsiStatus;
    DecodeSense(sense, senseLength);
    return wCommandStatus == 2 || wCommandStatus == 3;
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
