// The readable dump of a flash script.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "velk/commands/ReplyFields.h"
#include "velk/operations/write/Pyrel.h"
#include "velk/operations/write/PyrelLayout.h"

using namespace PyrelLayout;

namespace {

constexpr std::size_t kRowBytes = 16;
constexpr uint8_t kScsiTag = 0x53;
constexpr uint8_t kCtrlTag = 0x43;
constexpr const char* kTruncated = "<TRUNCATED>";
// Where the records of a buffer that starts with its status record lie.
constexpr std::size_t kHeaderlessRequest = kStatusSize;
constexpr std::size_t kHeaderlessFixedSize = kStatusSize + kRequestSize;

bool Inside(std::size_t offset, std::size_t length, std::size_t size)
{
    return offset <= size && length <= size - offset;
}

std::string Hex(uint64_t value, int width)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", width, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

std::string Pyrel::HexDump(const uint8_t* data, std::size_t length)
{
    if (data == nullptr || length == 0) {
        return std::string();
    }
    const std::size_t rows = (length + kRowBytes - 1) / kRowBytes;
    const int width = static_cast<int>(Hex(kRowBytes * (rows - 1), 1).size());
    std::string text = "0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 | " + std::string(width, ' ') +
                       " | 0123456789ABCDEF\n";
    text += "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | " + std::string(width, '-') + " | ----------------\n";
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t start = row * kRowBytes;
        const std::size_t count = std::min(kRowBytes, length - start);
        text.append((kRowBytes - count) * 3, ' ');
        for (std::size_t i = count; i-- > 0;) {
            text += Hex(data[start + i], 2) + " ";
        }
        text += "| " + Hex(start, width) + " | ";
        for (std::size_t i = 0; i < count; ++i) {
            const uint8_t byte = data[start + i];
            text += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
        }
        text.append(kRowBytes - count, ' ');
        text += "\n";
    }
    return text;
}

std::string Pyrel::DumpScriptBuffer(const uint8_t* buffer, std::size_t size)
{
    if (buffer == nullptr) {
        size = 0;
    }
    const bool headed = size >= 4 && ReadLittleEndianField(buffer, size, kHeaderSignature, 4) == kSignature;
    const std::size_t status = headed ? kStatusOffset : 0;
    const std::size_t request = headed ? kRequestOffset : kHeaderlessRequest;
    const std::size_t fixedSize = headed ? kFixedSize : kHeaderlessFixedSize;

    std::string text = "Pyrel Header:\n";
    if (!headed) {
        text += "N/A\n";
    } else if (!Inside(0, kHeaderSize, size)) {
        return text + kTruncated;
    } else {
        text += HexDump(buffer, kHeaderSize);
    }
    text += "\nPyrel Status:\n";
    if (!Inside(status, kStatusSize, size)) {
        return text + kTruncated;
    }
    text += HexDump(buffer + status, kStatusSize);
    text += "\nPyrel Request:\n";
    if (!Inside(request, kRequestSize, size)) {
        return text + kTruncated;
    }
    text += HexDump(buffer + request, kRequestSize);

    if (size <= fixedSize) {
        return text;
    }
    int64_t budget = static_cast<int64_t>(size - fixedSize);
    text += "\nPyrel Instructions:\n";
    const uint64_t count = ReadLittleEndianField(buffer, size, request + kRequestInstructionCount, 4);
    const uint64_t recordSize = ReadLittleEndianField(buffer, size, request + kRequestInstructionSize, 4);
    const uint64_t first = request + ReadLittleEndianField(buffer, size, request + kRequestFixedSize, 4);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = first + i * recordSize;
        if (budget < static_cast<int64_t>(recordSize) || at > size || size - at < kInstructionSize) {
            text += kTruncated;
            break;
        }
        const uint8_t tag = buffer[at];
        if (tag != kCtrlTag && tag != kScsiTag) {
            if (recordSize == 0) {
                break;  // every further record is this one
            }
            continue;
        }
        text += std::string(tag == kCtrlTag ? "CTRL" : "SCSI") + " Instruction (" + std::to_string(i + 1) + "/" +
                std::to_string(count) + "):\n" + HexDump(buffer + at, kInstructionSize);
        budget -= static_cast<int64_t>(kInstructionSize);
    }
    return text;
}

std::string Pyrel::Dump() const
{
    return DumpScriptBuffer(GetScriptData(), GetScriptSize());
}
