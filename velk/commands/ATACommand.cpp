/*
 * Builds ATA commands on a request block: each subclass constructor sets the task file, transfer
 * direction and buffer. Send then resets the returned registers and the moved-data count and
 * executes the command through the device. It runs ProcessResponse only on success, and copies the
 * returned registers back whether or not the command succeeded.
 */
#include "velk/commands/ATACommand.h"

#include <cstring>
#include <utility>

#include "velk/core/HexText.h"
#include "velk/system/ATADevice.h"

namespace {

constexpr uint8_t kIdentifyDevice = 0xEC;
constexpr uint8_t kReadLogExt = 0x2F;
constexpr uint8_t kSanitizeDevice = 0xB4;
constexpr uint32_t kDataIn = 0;
constexpr uint32_t kNoData = 5;

// The byte ranges of IDENTIFY DEVICE data that hold text: serial number,
// firmware revision, model number and world wide name.
constexpr std::pair<uint32_t, uint32_t> kTextFields[] = {{20, 40}, {46, 54}, {54, 94}, {216, 224}};

}  // namespace

ATACommand::ATACommand() : returnedRegisters{}, request{}, timeout(0), dataInMoved(0) {}

ATACommand::~ATACommand() = default;

bool ATACommand::Execute(ATADevice& device)
{
    return device.Execute(*this);
}

bool ATACommand::Send(ATADevice& device)
{
    std::memset(returnedRegisters, 0, sizeof returnedRegisters);
    request.u32Timeout = timeout;
    // A device that tells nothing moved nothing.
    dataInMoved = 0;
    const uint32_t asked = request.u32DataLength;
    // A data-in command succeeds only if the device moved at least the asked length. For example,
    // 256 bytes moved of 512 asked gives false and skips ProcessResponse.
    const bool executed = Execute(device) && (request.u32Direction != kDataIn || dataInMoved >= asked);
    if (executed) {
        ProcessResponse();
    }
    // The registers are copied after a failure too, so callers can format them for a failed
    // command.
    std::memcpy(returnedRegisters, request.returnedRegisters, sizeof returnedRegisters);
    return executed;
}

std::string ATACommand::FormatReturnedRegisters() const
{
    return Common::BytesToHexString(returnedRegisters, kReturnedRegisterCount, " ");
}

ATAIdentify::ATAIdentify() : data{}
{
    auto* r = GetRequest();
    r->u32Direction = kDataIn;
    r->currentTaskFile.bCommand = kIdentifyDevice;
    r->pData = data;
    r->u32DataLength = kLength;
}

void ATAIdentify::ProcessResponse()
{
    for (const auto& [from, to] : kTextFields) {
        // IDENTIFY text is stored two characters per word with the bytes swapped. Range {20,40}
        // swaps ten pairs, 20/21 through 38/39. The i + 1 < to test stops short of an odd end.
        for (uint32_t i = from; i + 1 < to; i += 2) {
            std::swap(data[i], data[i + 1]);
        }
    }
}

ATAReadLogExt::ATAReadLogExt(uint8_t logAddress, uint8_t page, uint8_t pageCount, void* buffer, uint16_t length)
    : logAddress(logAddress), page(page), pageCount(pageCount), buffer(buffer), length(length)
{
    auto* r = GetRequest();
    r->u32Direction = kDataIn;
    r->currentTaskFile.bCommand = kReadLogExt;
    r->currentTaskFile.bLbaLow = logAddress;
    r->currentTaskFile.bLbaMid = page;
    r->currentTaskFile.bCount = pageCount;
    r->pData = buffer;
    r->u32DataLength = length;
}

ATAGetSanitizeStatus::ATAGetSanitizeStatus()
{
    auto* r = GetRequest();
    r->u32Direction = kNoData;
    r->currentTaskFile.bCommand = kSanitizeDevice;
}

ATAClearFailedSanitize::ATAClearFailedSanitize()
{
    auto* r = GetRequest();
    r->u32Direction = kNoData;
    r->currentTaskFile.bCommand = kSanitizeDevice;
    // The only difference from ATAGetSanitizeStatus is a count of 1.
    r->currentTaskFile.bCount = 1;
}
