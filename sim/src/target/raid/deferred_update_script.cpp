// The checks a DDFF script passes before the controller keeps it, and the
// decoding of its instruction records.
#include <zlib.h>

#include "sim/deferred_update_engine.h"

namespace sim {
namespace {

using Refusal = DeferredUpdateRefusal;
using Instruction = DeferredUpdateInstruction;

constexpr uint32_t kSignature = 0x436C4272;  // "rBlC"
constexpr size_t kHeaderSize = 48;
constexpr size_t kFixedEnd = DeferredUpdateScript::kRequestOffset + DeferredUpdateScript::kRequestSize;
constexpr size_t kInstructionSize = 40;

uint32_t le(std::span<const uint8_t> bytes, size_t offset, size_t width = 4) {
    uint32_t value = 0;
    for (size_t i = width; i-- > 0;) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

uint32_t crc(std::span<const uint8_t> bytes, size_t offset, size_t length) {
    return static_cast<uint32_t>(::crc32_z(::crc32_z(0, nullptr, 0), bytes.data() + offset, length));
}

// Header fields.
enum : size_t {
    kHeaderSizeField = 4,
    kHeaderCrc = 8,
    kStatusOffsetField = 12,
    kStatusSizeField = 16,
    kStatusCrc = 20,
    kRequestOffsetField = 24,
    kRequestSizeField = 28,
    kRequestCrc = 32,
    kDataOffsetField = 36,
    kDataSizeField = 40,
    kDataCrc = 44,
};

// Request record fields, from the record's start.
enum : size_t {
    kRequestFlags = 4,
    kInstructionOffset = 100,
    kInstructionCount = 104,
    kInstructionSizeField = 108,
};

std::optional<Instruction> decode(std::span<const uint8_t> record, size_t dataSize) {
    Instruction i;
    i.tag = record[0];
    i.timeout = record[1];
    i.flags = static_cast<uint16_t>(le(record, 2, 2));
    i.dataOffset = le(record, 8);
    i.dataLength = le(record, 12);
    i.repeatCount = static_cast<uint16_t>(le(record, 16, 2));
    i.repeatDelay = static_cast<uint16_t>(le(record, 18, 2));
    if (uint64_t{i.dataOffset} + i.dataLength > dataSize) {
        return std::nullopt;
    }
    const uint8_t length = record[23];
    if (i.tag == Instruction::kScsiTag) {
        if (length < 6 || length > 16) {
            return std::nullopt;
        }
        i.parameterFlags = le(record, 4);
        i.senseKey = record[20];
        i.asc = record[21];
        i.ascq = record[22];
        i.cdb.assign(record.begin() + 24, record.begin() + 24 + length);
        return i;
    }
    if (i.tag != Instruction::kControllerTag) {
        return std::nullopt;
    }
    i.command = record[24];
    // The command byte and its parameters: a sleep takes its 16-bit time, a reset nothing.
    const uint8_t expected = i.command == Instruction::kSleep ? 3 : i.command == Instruction::kBusDeviceReset ? 1 : 0;
    if (expected == 0 || length != expected) {
        return std::nullopt;
    }
    i.parameters.assign(record.begin() + 25, record.begin() + 24 + length);
    return i;
}

} // namespace

const char* describe(DeferredUpdateRefusal refusal) {
    switch (refusal) {
    case Refusal::TooShort: return "shorter than its fixed records";
    case Refusal::Signature: return "signature";
    case Refusal::HeaderLayout: return "header layout";
    case Refusal::HeaderCrc: return "header CRC";
    case Refusal::StatusCrc: return "status CRC";
    case Refusal::StatusLayout: return "status layout";
    case Refusal::RequestSize: return "request size";
    case Refusal::RequestCrc: return "request CRC";
    case Refusal::RequestLayout: return "request layout";
    case Refusal::DataOffset: return "data offset";
    case Refusal::DataSize: return "data size";
    case Refusal::DataCrc: return "data CRC";
    case Refusal::Instruction: return "instruction";
    case Refusal::ChunkSize: return "chunk size";
    case Refusal::ChunkNumber: return "chunk number";
    case Refusal::ChunkOrder: return "chunk order";
    }
    return "";
}

DeferredUpdateCheck checkDeferredUpdateScript(std::span<const uint8_t> b) {
    DeferredUpdateCheck check;
    const auto refuse = [&check](Refusal refusal) {
        check.refusal = refusal;
        return check;
    };
    constexpr size_t kStatus = DeferredUpdateScript::kStatusOffset;
    constexpr size_t kRequest = DeferredUpdateScript::kRequestOffset;
    if (b.size() < kFixedEnd) {
        return refuse(Refusal::TooShort);
    }
    if (le(b, 0) != kSignature) {
        return refuse(Refusal::Signature);
    }
    if (le(b, kHeaderSizeField) != kHeaderSize || le(b, kStatusOffsetField) != kStatus ||
        le(b, kStatusSizeField) != DeferredUpdateScript::kStatusSize || le(b, kRequestOffsetField) != kRequest) {
        return refuse(Refusal::HeaderLayout);
    }
    if (le(b, kHeaderCrc) != crc(b, kStatusOffsetField, kHeaderSize - kStatusOffsetField)) {
        return refuse(Refusal::HeaderCrc);
    }
    if (le(b, kStatusCrc) != crc(b, kStatus, DeferredUpdateScript::kStatusSize)) {
        return refuse(Refusal::StatusCrc);
    }
    if (le(b, kStatus) != DeferredUpdateScript::kStatusSize) {
        return refuse(Refusal::StatusLayout);
    }
    const uint64_t requestSize = le(b, kRequestSizeField);
    if (requestSize < DeferredUpdateScript::kRequestSize || kRequest + requestSize > b.size()) {
        return refuse(Refusal::RequestSize);
    }
    if (le(b, kRequestCrc) != crc(b, kRequest, requestSize)) {
        return refuse(Refusal::RequestCrc);
    }
    if (le(b, kRequest) != DeferredUpdateScript::kRequestSize ||
        le(b, kRequest + kInstructionOffset) != DeferredUpdateScript::kRequestSize ||
        le(b, kRequest + kInstructionSizeField) != kInstructionSize) {
        return refuse(Refusal::RequestLayout);
    }
    const uint64_t count = le(b, kRequest + kInstructionCount);
    if (requestSize != DeferredUpdateScript::kRequestSize + kInstructionSize * count) {
        return refuse(Refusal::RequestSize);
    }
    // A script without an image may leave its data offset at 0; its
    // (empty) data area then still starts right after the instruction table.
    const uint64_t dataSize = le(b, kDataSizeField);
    const uint64_t writtenOffset = le(b, kDataOffsetField);
    const uint64_t dataOffset = kRequest + requestSize;
    if (writtenOffset != dataOffset && (writtenOffset != 0 || dataSize != 0)) {
        return refuse(Refusal::DataOffset);
    }
    if (dataOffset + dataSize > b.size()) {
        return refuse(Refusal::DataSize);
    }
    if (le(b, kDataCrc) != crc(b, dataOffset, dataSize)) {
        return refuse(Refusal::DataCrc);
    }
    DeferredUpdateScript script;
    for (size_t i = 0; i < count; ++i) {
        std::optional<Instruction> instruction = decode(b.subspan(kFixedEnd + kInstructionSize * i, kInstructionSize), dataSize);
        if (!instruction) {
            return refuse(Refusal::Instruction);
        }
        script.instructions.push_back(std::move(*instruction));
    }
    script.bytes.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(dataOffset + dataSize));
    script.requestFlags = le(b, kRequest + kRequestFlags);
    script.dataOffset = dataOffset;
    check.script = std::move(script);
    return check;
}

DeferredUpdateChunk DeferredUpdateChunk::fromSelector(uint32_t selector, uint8_t indexHigh) {
    return {static_cast<uint16_t>(indexHigh << 8 | selector >> 24), static_cast<uint8_t>(selector >> 16),
            static_cast<uint8_t>(selector >> 8)};
}

} // namespace sim
