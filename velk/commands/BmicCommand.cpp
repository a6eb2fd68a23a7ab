#include "velk/commands/BmicCommand.h"

#include "velk/core/DebugLog.h"
#include "velk/core/Utilities.h"
#include "velk/system/BMICDevice.h"
#include "velk/system/ShortWrite.h"

namespace {

constexpr uint32_t kSenseLength = 32;
constexpr unsigned int kRetryDelayMs = 2000;

constexpr uint8_t kCheckCondition = 2;
constexpr uint8_t kNotReady = 2;
constexpr uint8_t kIllegalRequest = 5;
constexpr uint8_t kUnitAttention = 6;
constexpr uint8_t kNotReadyAsc = 0x04;  // logical unit not ready

}  // namespace

BmicCommand::BmicCommand()
    : request{}, cacheStoreDisabled(false), cacheLookupDisabled(false), timeout(0), retryLimit(kDefaultRetryLimit)
{
}

BmicCommand::~BmicCommand() = default;

void BmicCommand::PrepareRequest(BMICDevice&) {}

bool BmicCommand::Execute(BMICDevice& device)
{
    return device.Execute(*this);
}

void BmicCommand::ProcessResponse() {}

bool BmicCommand::ReplyCut() const
{
    return false;
}

bool BmicCommand::MustRepeat(const uint8_t* sense) const
{
    if (request.i32LowLevelStatus != 0 || request.bScsiStatus != kCheckCondition) {
        return false;
    }
    const uint8_t senseKey = sense[2] & 0x0F;
    const uint8_t asc = sense[12];
    return senseKey == kUnitAttention || ((senseKey == kNotReady || senseKey == kIllegalRequest) && asc == kNotReadyAsc);
}

bool BmicCommand::Send(BMICDevice& device)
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

    PrepareRequest(device);
    bool executed = Execute(device);
    for (uint8_t repeats = 0; repeats < retryLimit && MustRepeat(sense); ++repeats) {
        Common::DebugLog("BMIC COMMAND RETRY");
        Common::Sleep(kRetryDelayMs);
        executed = Execute(device);
    }
    ProcessResponse();

    const uint32_t senseLength = request.u32SenseLength;
    request.pSense = ownSense;
    request.u32SenseLength = ownSenseLength;

    // The controller leaves fixed-format sense. A reply cut where it must be
    // whole fails as data sent out and taken short does (both come with a
    // data underrun).
    return JudgeCompletion(request.i32LowLevelStatus, request.wCommandStatus, request.bScsiStatus, executed,
                           Core::SysMod::IsShortWrite(request) || ReplyCut(), [&] {
        if (senseLength > 1) {
            bSenseKey = sense[2] & 0x0F;
            bASC = sense[12];
            bASCQ = sense[13];
        }
    });
}
