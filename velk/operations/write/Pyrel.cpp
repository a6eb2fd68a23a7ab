#include "velk/operations/write/Pyrel.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>

#include "platform/clock.h"
#include "velk/core/Device.h"
#include "velk/core/Library.h"
#include "velk/operations/write/LeadingDecimalNumber.h"
#include "velk/operations/write/PyrelInstructions.h"
#include "velk/operations/write/PyrelLayout.h"

using namespace PyrelLayout;

namespace {

constexpr uint32_t kStatusPending = 1;
// Request flags.
constexpr uint32_t kSameRevision = 0x04;
constexpr uint32_t kCurrentIsNewer = 0x02;
constexpr uint32_t kImmediate = 0x10;

constexpr std::size_t kVendorIdWidth = 8;
constexpr std::size_t kProductIdWidth = 16;
constexpr std::size_t kSerialAlignment = 16;
constexpr std::size_t kSerialWidth = 20;
constexpr std::size_t kShortFieldWidth = 4;
constexpr std::size_t kComponentNameWidth = 32;

uint32_t Crc(const uint8_t* bytes, std::size_t length)
{
    return static_cast<uint32_t>(::crc32_z(0, bytes, length));
}

// The field filled with blanks, then the text's first characters over them.
void PutBlankPadded(uint8_t* field, std::size_t width, const std::string& text)
{
    std::fill_n(field, width, ' ');
    std::copy_n(text.begin(), std::min(width, text.size()), field);
}

// The text's leading decimal number, white space before it skipped; 0 when
// there is none.
float LeadingNumber(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    return start == std::string::npos ? 0.0f : Operations::LeadingDecimalNumber(text.substr(start));
}

bool IsActivatingMode(uint32_t mode)
{
    return mode == 13 || mode == 14;
}

}  // namespace

Pyrel::Pyrel() : nextDataOffset(0), firstChunkOffset(0) {}

bool Pyrel::TakesWholeImage(uint32_t mode)
{
    return mode == 5 || mode == 10;
}

Pyrel::~Pyrel()
{
    Reset();
}

void Pyrel::Reset()
{
    script.clear();
    script.shrink_to_fit();
    instructions.clear();
    nextDataOffset = 0;
    firstChunkOffset = 0;
}

const uint8_t* Pyrel::GetScriptData() const
{
    return script.empty() ? nullptr : script.data();
}

std::size_t Pyrel::GetScriptSize() const
{
    return script.size();
}

void Pyrel::AddInstruction(std::unique_ptr<InstructionInterface> instruction)
{
    instructions.push_back(std::move(instruction));
}

const Common::shared_ptr<Core::Device>& Pyrel::GetDevice() const
{
    return device;
}

std::string Pyrel::ReadDeviceAttribute(const std::string& name) const
{
    return device && device->HasAttribute(name) ? device->GetAttributeText(name) : std::string();
}

uint8_t* Pyrel::At(std::size_t offset)
{
    return script.data() + offset;
}

void Pyrel::Build(Common::shared_ptr<Core::Device> target, const uint8_t* imageData, uint32_t imageSize,
                  uint32_t mode, bool flag, uint32_t chunkSize)
{
    Reset();
    script.assign(kFixedSize, 0);
    device = target;
    WriteHeader();
    WriteStatus();
    WriteRequest(flag);
    AddInstructions(imageData, imageSize, mode, flag, chunkSize);

    const uint32_t dataSize = ReadLittleEndian(kHeaderDataSize);
    script.resize(kFixedSize + instructions.size() * kInstructionSize + dataSize, 0);
    uint32_t requestSize = kRequestSize;
    uint32_t count = 0;
    for (const std::unique_ptr<InstructionInterface>& instruction : instructions) {
        if (const uint8_t* record = instruction->Serialize()) {
            std::copy_n(record, instruction->GetRecordSize(), At(kFixedSize + count * kInstructionSize));
        }
        requestSize += kInstructionSize;
        ++count;
    }
    PutLittleEndian(At(kRequestOffset + kRequestInstructionCount), count, 4);
    PutLittleEndian(At(kHeaderRequestSize), requestSize, 4);

    uint32_t dataOffset = 0;
    if (imageData != nullptr && imageSize != 0) {
        dataOffset = static_cast<uint32_t>(kRequestOffset) + requestSize;
        // Only what the data area holds: instructions that describe less
        // than the image leave the rest out.
        const std::size_t start = std::size_t{dataOffset} + firstChunkOffset;
        const std::size_t room = start < script.size() ? script.size() - start : 0;
        std::copy_n(imageData, std::min<std::size_t>(imageSize, room),
                    script.begin() + static_cast<std::ptrdiff_t>(std::min(start, script.size())));
    }
    PutLittleEndian(At(kHeaderDataOffset), dataOffset, 4);

    PutLittleEndian(At(kHeaderStatusCrc), Crc(At(kStatusOffset), kStatusSize), 4);
    PutLittleEndian(At(kHeaderRequestCrc), Crc(At(kRequestOffset), requestSize), 4);
    PutLittleEndian(At(kHeaderDataCrc), Crc(At(dataOffset), dataSize), 4);
    PutLittleEndian(At(kHeaderCrc), Crc(At(kHeaderStatusOffset), kHeaderSize - kHeaderStatusOffset), 4);
}

uint32_t Pyrel::ReadLittleEndian(std::size_t offset) const
{
    uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8 | script[offset + i];
    }
    return value;
}

void Pyrel::WriteHeader()
{
    PutLittleEndian(At(kHeaderSignature), kSignature, 4);
    PutLittleEndian(At(kHeaderSizeField), kHeaderSize, 4);
    PutLittleEndian(At(kHeaderStatusOffset), kStatusOffset, 4);
    PutLittleEndian(At(kHeaderStatusSize), kStatusSize, 4);
    PutLittleEndian(At(kHeaderRequestOffset), kRequestOffset, 4);
    PutLittleEndian(At(kHeaderRequestSize), kRequestSize, 4);
}

void Pyrel::WriteStatus()
{
    uint8_t* status = At(kStatusOffset);
    PutLittleEndian(status + kStatusFixedSize, kStatusSize, 4);
    std::tm local{};
    if (plat::localtime(plat::now_time_t(), &local)) {
        const uint32_t date = static_cast<uint32_t>((local.tm_year + 1900) * 65536 + (local.tm_mon + 1) * 256 +
                                                    local.tm_mday);
        const uint32_t time = static_cast<uint32_t>(local.tm_hour * 65536 + local.tm_min * 256 + local.tm_sec);
        PutLittleEndian(status + kStatusRequestDate, date, 4);
        PutLittleEndian(status + kStatusRequestTime, time, 4);
    }
    PutLittleEndian(status + kStatusWord, kStatusPending, 4);
    const std::string revision = GetFirmwareRevision();
    std::copy_n(revision.begin(), std::min(kShortFieldWidth, revision.size()), status + kStatusOldRomVersion);
}

void Pyrel::WriteRequest(bool flag)
{
    uint8_t* request = At(kRequestOffset);
    PutLittleEndian(request + kRequestFixedSize, kRequestSize, 4);

    const std::string current = GetFirmwareRevision();
    const std::string component = GetComponentVersion();
    uint32_t requestFlags = 0;
    if (current == component) {
        requestFlags |= kSameRevision;
    } else {
        const float currentNumber = LeadingNumber(current);
        const float componentNumber = LeadingNumber(component);
        const bool newer = currentNumber > 0 && componentNumber > 0 ? currentNumber > componentNumber
                                                                    : component < current;
        if (newer) {
            requestFlags |= kCurrentIsNewer;
        }
    }
    if (flag) {
        requestFlags |= kImmediate;
    }
    PutLittleEndian(request + kRequestFlags, requestFlags, 4);

    PutBlankPadded(request + kRequestComponentName, kComponentNameWidth, GetCreator());
    PutBlankPadded(request + kRequestComponentVersion, kShortFieldWidth, component);
    PutBlankPadded(request + kRequestComponentRomVersion, kShortFieldWidth, component);
    PutBlankPadded(request + kRequestMinimumEngineVersion, kShortFieldWidth, GetFormatVersion());
    const std::string identity = GetDeviceIdentity();
    PutBlankPadded(request + kRequestVendorId, kVendorIdWidth, identity.substr(0, kVendorIdWidth));
    if (identity.size() > kVendorIdWidth) {
        PutBlankPadded(request + kRequestProductId, kProductIdWidth, identity.substr(kVendorIdWidth));
    }
    PutBlankPadded(request + kRequestFirmwareRevision, kShortFieldWidth, current);
    std::string serial = GetSerialNumber();
    if (serial.size() < kSerialAlignment) {
        serial.insert(0, kSerialAlignment - serial.size(), ' ');
    }
    std::copy_n(serial.begin(), std::min(kSerialWidth, serial.size()), request + kRequestSerialNumber);
    PutLittleEndian(request + kRequestInstructionOffset, kRequestSize, 4);
    PutLittleEndian(request + kRequestInstructionSize, kInstructionSize, 4);
}

void Pyrel::AddInstructions(const uint8_t*, uint32_t imageSize, uint32_t mode, bool flag, uint32_t chunkSize)
{
    AddInstruction(std::make_unique<RequestSenseInstruction>());
    nextDataOffset = 0;  // REQUEST SENSE carries no data
    firstChunkOffset = nextDataOffset;
    if (chunkSize == 0) {
        chunkSize = kDefaultChunkSize;
    }
    for (uint32_t covered = 0; covered < imageSize;) {
        const uint32_t length = std::min(TakesWholeImage(mode) ? imageSize : chunkSize, imageSize - covered);
        AddInstruction(std::make_unique<WriteBufferInstruction>(static_cast<uint8_t>(mode), covered, length,
                                                                nextDataOffset));
        nextDataOffset += length;
        covered += length;
    }
    if (IsActivatingMode(mode)) {
        AddInstruction(std::make_unique<WriteBufferInstruction>(flag));
    }
    PutLittleEndian(At(kHeaderDataSize), nextDataOffset, 4);
}

std::string Pyrel::GetDeviceIdentity() const
{
    return std::string();
}

std::string Pyrel::GetFirmwareRevision() const
{
    return std::string();
}

std::string Pyrel::GetSerialNumber() const
{
    return std::string();
}

std::string Pyrel::GetFormatVersion() const
{
    return std::string();
}

std::string Pyrel::GetComponentVersion() const
{
    return GetFirmwareRevision();
}

std::string Pyrel::GetCreator() const
{
    return "RAVIDIR " + std::to_string(Core::GetLibraryVersionMajor()) + "." +
           std::to_string(Core::GetLibraryVersionMinor()) + "." + std::to_string(Core::GetLibraryVersionRevision()) +
           "." + std::to_string(Core::GetLibraryVersionBuild());
}
