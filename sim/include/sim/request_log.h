// One structured record per request a simulated device object receives.
// Payloads are kept as length, CRC-32 and their first bytes: a firmware image
// is sent whole and lives in the target that saved it, not here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct Payload {
    static constexpr size_t kKeptBytes = 512;

    uint32_t length = 0;
    uint32_t crc32 = 0;           // zlib's CRC-32 of all `length` bytes
    std::vector<uint8_t> head;    // the first kKeptBytes at most

    static Payload of(std::span<const uint8_t> bytes);
};

struct RequestRecord {
    uint64_t timeMs = 0;   // the machine's clock (GetTickCount64)
    uint32_t thread = 0;   // the calling thread's id
    std::string object;    // the device object's name as opened
    uint32_t controlCode = 0;
    std::string transport;  // "" when no transport took the request
    std::string target;     // "adapter/path:target:lun"; "" when none was addressed
    std::string command;    // "INQUIRY", "WRITE BUFFER", …, or the envelope's own command
    // The device number a controller's management command names (IDENTIFY
    // PHYSICAL DRIVE, PASS-THROUGH SPECIAL INQUIRY, …), when it names a device.
    std::optional<uint16_t> drive;
    std::vector<uint8_t> cdb;
    uint32_t inputLength = 0;     // the call's buffers
    uint32_t outputLength = 0;
    uint32_t transferLength = 0;  // the data length the envelope asked for
    std::optional<uint32_t> timeoutSeconds;         // the envelope's time-out, when it carries one
    std::optional<uint32_t> requestTimeoutSeconds;  // a driver request's own time-out for its device
    Payload dataOut;
    Payload dataIn;
    // Outcome.
    uint32_t systemError = 0;
    std::optional<uint8_t> scsiStatus;
    uint8_t senseKey = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint32_t residual = 0;
    // The bytes the envelope reports moved where a long answer overstated them.
    std::optional<uint32_t> claimed;
    std::string fault;  // the injected fault applied, "" when none
};

// With a log file every record goes there as one JSON line and none is kept;
// without one the last records are kept in memory (kDefaultKept, or as many
// as a test asks for), so a long run never grows the process.
class RequestLog {
public:
    static constexpr size_t kDefaultKept = 1024;

    void record(RequestRecord record);
    // The records kept, oldest first.
    std::vector<RequestRecord> entries() const;
    size_t size() const;
    // The records made since the log was last cleared, kept or not.
    uint64_t recorded() const;
    void clear();
    // Keeps the last `count` records from now on (dropping older ones now).
    void keepLast(size_t count);
    // From now on every record is appended to this host file instead of
    // being kept; "" goes back to keeping them. False when the file cannot
    // be opened.
    bool writeTo(const std::string& hostPath);

private:
    mutable std::mutex mutex_;
    std::deque<RequestRecord> entries_;
    size_t kept_ = kDefaultKept;
    uint64_t recorded_ = 0;
    std::FILE* file_ = nullptr;
};

RequestLog& requestLog();

} // namespace sim
