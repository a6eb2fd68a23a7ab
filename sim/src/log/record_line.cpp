/*
 * Turns a request record into one compact JSON object whose keys keep insertion order, with byte
 * fields as lowercase hex and payloads as length, hex CRC and head; the optional fields appear
 * only when set.
 */
#include "record_line.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace sim {
namespace {

// Two digits per byte, high nibble first: {0x0A, 0xFF} becomes "0aff", and an empty span gives an
// empty string.
std::string hex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

nlohmann::ordered_json payload(const Payload& p) {
    // "0x" plus eight digits plus the terminator fills exactly 11 characters.
    char crc[11];
    std::snprintf(crc, sizeof crc, "0x%08x", p.crc32);
    return {{"length", p.length}, {"crc32", crc}, {"head", hex(p.head)}};
}

} // namespace

std::string recordLine(const RequestRecord& r) {
    nlohmann::ordered_json line = {
        {"timeMs", r.timeMs},
        {"thread", r.thread},
        {"object", r.object},
        {"controlCode", r.controlCode},
        {"transport", r.transport},
        {"target", r.target},
        {"command", r.command},
        {"cdb", hex(r.cdb)},
        {"inputLength", r.inputLength},
        {"outputLength", r.outputLength},
        {"transferLength", r.transferLength},
        {"dataOut", payload(r.dataOut)},
        {"dataIn", payload(r.dataIn)},
        {"systemError", r.systemError},
        {"residual", r.residual},
        {"fault", r.fault},
    };
    if (r.drive) {
        line["drive"] = *r.drive;
    }
    if (r.timeoutSeconds) {
        line["timeoutSeconds"] = *r.timeoutSeconds;
    }
    if (r.requestTimeoutSeconds) {
        line["requestTimeoutSeconds"] = *r.requestTimeoutSeconds;
    }
    if (r.claimed) {
        line["claimed"] = *r.claimed;
    }
    // The sense triple is written only alongside a SCSI status, and then always, even when its
    // values are zero.
    if (r.scsiStatus) {
        line["scsiStatus"] = *r.scsiStatus;
        line["sense"] = {{"key", r.senseKey}, {"asc", r.asc}, {"ascq", r.ascq}};
    }
    // No indent keeps the object on one line; invalid UTF-8 in a string is replaced instead of
    // throwing, so an odd object name cannot stop the record.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace sim
