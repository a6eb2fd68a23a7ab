// SCSI values shared by the transports, the targets and the fault table: a
// command as a target receives it, its outcome, and sense data as a value
// that is encoded (fixed or descriptor format) only where it leaves a target.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim::scsi {

enum Status : uint8_t {
    kGood = 0x00,
    kCheckCondition = 0x02,
    kBusy = 0x08,
    kTaskSetFull = 0x28,
};

enum SenseKey : uint8_t {
    kNoSense = 0x0,
    kRecoveredError = 0x1,
    kNotReady = 0x2,
    kMediumError = 0x3,
    kHardwareError = 0x4,
    kIllegalRequest = 0x5,
    kUnitAttention = 0x6,
    kAbortedCommand = 0xB,
};

// Where in the CDB (or the parameter list) an invalid field lies.
struct FieldPointer {
    bool inCdb = true;
    uint16_t byte = 0;
    std::optional<uint8_t> bit;  // the field's highest bit, when given

    bool operator==(const FieldPointer&) const = default;
};

struct Sense {
    uint8_t key = kNoSense;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    std::optional<uint32_t> information;
    std::optional<FieldPointer> field;
    // The progress indication of an operation in progress (0 to 65535), in
    // the sense-key specific field in place of a field pointer.
    std::optional<uint16_t> progress;
    // The ATA registers an ATA PASS-THROUGH command leaves, as bytes 2 to 13
    // of the ATA Status Return descriptor: extend, error, count (15:8),
    // count (7:0), LBA (31:24), (7:0), (39:32), (15:8), (47:40), (23:16),
    // device, status.
    std::optional<std::array<uint8_t, 12>> ataReturn{};

    bool operator==(const Sense&) const = default;
};

enum class SenseFormat { Fixed, Descriptor };

// Sense data in the given format: 18 bytes fixed, or a descriptor header
// followed by the information and sense-key specific descriptors it needs.
std::vector<uint8_t> encodeSense(const Sense& sense, SenseFormat format);

// A command as it reaches a logical unit.
struct Command {
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> dataOut;
    // The transfer length of a data-in request, where the transport tells it
    // (for commands whose CDB carries no allocation length).
    std::optional<size_t> dataInLength;
    // The logical units present at the addressed target (for REPORT LUNS).
    std::vector<uint16_t> luns;
};

struct Result {
    uint8_t status = kGood;
    Sense sense;  // meaningful with CHECK CONDITION
    SenseFormat senseFormat = SenseFormat::Fixed;
    std::vector<uint8_t> dataIn;  // already cut to the allocation length
};

Result checkCondition(const Sense& sense, SenseFormat format = SenseFormat::Fixed);

} // namespace sim::scsi
