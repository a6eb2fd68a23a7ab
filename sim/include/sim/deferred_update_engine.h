// A RAID controller's deferred-update engine: it keeps, per drive, one
// flash script in the DDFF format that the controller's write command
// delivers in 32768-byte chunks, answers the script's read-back and its
// status block, and plays the script's instructions against the drive, at
// once for an immediate script marked pending, otherwise at the machine's
// reboot.
//
// DDFF, all numbers little-endian: a 48-byte header (signature "rBlC",
// the offsets and sizes of the other parts and a CRC-32 of each, the
// header's own over its bytes 12 to 47), a 44-byte status record at 48, a
// 112-byte request record at 92 followed by 40-byte instruction records
// (SCSI commands tagged 'S', the engine's own commands tagged 'C'), then
// the data area that the instructions' data offsets count from.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/device_state.h"
#include "sim/scsi.h"
#include "sim/scsi_logical_unit.h"

namespace sim {

// Why a script or a chunk of one was refused.
enum class DeferredUpdateRefusal {
    TooShort,       // shorter than header, status and request records
    Signature,      // not "rBlC"
    HeaderLayout,   // header size, status offset or size, request offset
    HeaderCrc,
    StatusCrc,
    StatusLayout,   // the status record's own size
    RequestSize,    // past the buffer, or not the request record and its instruction table
    RequestCrc,
    RequestLayout,  // the request record's own size, instruction offset or record size
    DataOffset,     // not right after the instruction table
    DataSize,       // the data area reaches past the buffer
    DataCrc,
    Instruction,    // an unknown tag or command, a bad CDB length, data outside the data area
    ChunkSize,      // a chunk not of 32768 bytes
    ChunkNumber,    // a chunk count of 0, a number of 0 or above the count
    ChunkOrder,     // not the chunk that the assembly waits for
};

// "signature", "header CRC", … as the refusal's text.
const char* describe(DeferredUpdateRefusal refusal);

// One decoded instruction record.
struct DeferredUpdateInstruction {
    static constexpr uint8_t kScsiTag = 0x53;
    static constexpr uint8_t kControllerTag = 0x43;
    static constexpr uint8_t kSleep = 1;           // controller command: sleep, 16-bit milliseconds
    static constexpr uint8_t kBusDeviceReset = 2;  // controller command: reset the drive
    // A failure of an instruction with this flag does not end the play.
    static constexpr uint16_t kMayFail = 0x0001;

    uint8_t tag = 0;
    uint8_t timeout = 0;
    uint16_t flags = 0;
    uint32_t parameterFlags = 0;  // SCSI only
    uint32_t dataOffset = 0;      // in the data area
    uint32_t dataLength = 0;
    uint16_t repeatCount = 0;     // repeats of a failed command
    uint16_t repeatDelay = 0;     // milliseconds before each repeat
    uint8_t senseKey = 0, asc = 0, ascq = 0;  // SCSI only
    std::vector<uint8_t> cdb;     // SCSI: the CDB's own bytes (6 to 16)
    uint8_t command = 0;          // controller: kSleep or kBusDeviceReset
    std::vector<uint8_t> parameters;  // controller: the bytes after the command byte
};

// A script that passed every check.
struct DeferredUpdateScript {
    static constexpr size_t kStatusOffset = 48;
    static constexpr size_t kStatusSize = 44;
    static constexpr size_t kRequestOffset = 92;
    static constexpr size_t kRequestSize = 112;
    static constexpr uint32_t kImmediate = 0x10;  // request flag

    std::vector<uint8_t> bytes;  // from the header to the data area's end
    uint32_t requestFlags = 0;
    std::vector<DeferredUpdateInstruction> instructions;
    size_t dataOffset = 0;

    bool immediate() const { return (requestFlags & kImmediate) != 0; }
    std::span<const uint8_t> status() const { return std::span(bytes).subspan(kStatusOffset, kStatusSize); }
    std::span<const uint8_t> request() const { return std::span(bytes).subspan(kRequestOffset, kRequestSize); }
    std::span<const uint8_t> data() const { return std::span(bytes).subspan(dataOffset); }
};

// The checks of a whole script buffer, which may run on past the script
// (a script assembled from chunks ends in zero padding).
struct DeferredUpdateCheck {
    std::optional<DeferredUpdateScript> script;
    std::optional<DeferredUpdateRefusal> refusal;

    bool accepted() const { return script.has_value(); }
};
DeferredUpdateCheck checkDeferredUpdateScript(std::span<const uint8_t> buffer);

// What a chunk of the write command carries in its selector: the drive
// number's low byte in bits 31-24 (its high byte in the index-high byte),
// the chunk count in bits 23-16 and the chunk's number, from 1, in 15-8.
struct DeferredUpdateChunk {
    uint16_t drive = 0;
    uint8_t count = 0;
    uint8_t number = 0;

    static DeferredUpdateChunk fromSelector(uint32_t selector, uint8_t indexHigh);
};

// The drive a script is played against.
class DeferredUpdateDrive {
public:
    virtual ~DeferredUpdateDrive() = default;
    // As the request log and the fault table know it.
    virtual std::string name() const = 0;
    virtual scsi::Result execute(const scsi::Command& command) = 0;
    virtual void busDeviceReset() = 0;
};

// A simulated logical unit as the drive of a play.
class LogicalUnitDrive final : public DeferredUpdateDrive {
public:
    explicit LogicalUnitDrive(std::shared_ptr<scsi::LogicalUnit> unit) : unit_(std::move(unit)) {}
    std::string name() const override { return unit_->name(); }
    scsi::Result execute(const scsi::Command& command) override { return unit_->execute(command); }
    void busDeviceReset() override { unit_->reset(); }

private:
    std::shared_ptr<scsi::LogicalUnit> unit_;
};

struct DeferredUpdateKey {
    std::string controller;  // the controller's name
    uint16_t drive = 0;      // the drive's number behind it

    auto operator<=>(const DeferredUpdateKey&) const = default;
};

// How a play went.
struct DeferredUpdatePlay {
    DeferredUpdateKey key;
    bool completed = false;  // every instruction ran or was allowed to fail
    // The instruction (index in the script) that ended the play; none when
    // it completed or no drive answered at all.
    std::optional<size_t> failedInstruction;
    bool driveMissing = false;
};

class DeferredUpdateEngine {
public:
    static constexpr size_t kChunkSize = 32768;
    static constexpr size_t kStatusSenseSize = 156;
    static constexpr uint32_t kPending = 2;

    // Finds the drive of a key when a script is played; null when there is none.
    using DriveLookup = std::function<std::shared_ptr<DeferredUpdateDrive>(const DeferredUpdateKey&)>;
    explicit DeferredUpdateEngine(DriveLookup drives);

    // One chunk of the write command (0x36). Chunk 1 starts a new assembly;
    // the others must follow it in order with the same count. The last one
    // checks the script: kept, it replaces the drive's script and clears its
    // status word. A refused chunk drops the assembly; the kept script stays.
    std::optional<DeferredUpdateRefusal> writeChunk(const DeferredUpdateKey& key, uint8_t count, uint8_t number,
                                                    std::span<const uint8_t> chunk);
    // The read-back (0x26): `length` bytes of the kept script from its
    // start, zeros past its end or when none is kept.
    std::vector<uint8_t> read(const DeferredUpdateKey& key, size_t length) const;
    // The status word (0x37). Pending (2) on a kept immediate script plays it
    // at once; the play's outcome then.
    std::optional<DeferredUpdatePlay> setStatus(const DeferredUpdateKey& key, uint32_t status);
    // The status block (0x27): the kept script's status record, its status
    // word the one last set (else its own), then its request record; zeros
    // when none is kept.
    std::vector<uint8_t> senseStatus(const DeferredUpdateKey& key) const;
    // The machine restarts: every kept script marked pending is played, in
    // key order.
    std::vector<DeferredUpdatePlay> reboot();

    // The scripts kept for the controller's drives, with their status words,
    // as they last between runs (an assembly under way does not); restoring
    // replaces them.
    std::vector<KeptScript> kept(const std::string& controller) const;
    void restore(const std::string& controller, const std::vector<KeptScript>& scripts);

private:
    struct Assembly {
        std::vector<uint8_t> bytes;  // the chunks received so far
        uint8_t count = 0;
        uint8_t received = 0;
    };
    struct Drive {
        Assembly assembly;
        std::optional<DeferredUpdateScript> script;
        std::optional<uint32_t> status;
    };
    DeferredUpdatePlay play(const DeferredUpdateKey& key, const DeferredUpdateScript& script);

    DriveLookup drives_;
    mutable std::mutex mutex_;
    std::map<DeferredUpdateKey, Drive> state_;
};

} // namespace sim
