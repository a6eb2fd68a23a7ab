#include "log_sense.h"

#include "bytes.h"
#include "sense_codes.h"

namespace sim::scsi {
namespace {

constexpr uint8_t kSupportedPages = 0x00;
constexpr uint8_t kInformationalExceptions = 0x2F;
constexpr uint8_t kWear = 0x36;
// Parameter control byte: binary values, no list (FORMAT AND LINKING 11b).
constexpr uint8_t kBinaryParameter = 0x03;

struct Parameter {
    uint16_t code;
    std::vector<uint8_t> value;
};

std::vector<Parameter> informationalExceptions(const LogPages& pages) {
    // General parameter: ASC, ASCQ, most recent temperature, vendor bytes.
    std::vector<uint8_t> general(8, 0);
    general[0] = pages.exceptionAsc;
    general[1] = pages.exceptionAscq;
    general[2] = pages.temperature;
    std::vector<uint8_t> cycles(4, 0);
    putBigEndian(cycles, 0, pages.powerCycles, 4);
    return {{0x0000, general}, {0x0004, cycles}};
}

// One parameter whose value puts the record's fields at page bytes 18, 21,
// 26, 28, 36 and 44.
std::vector<Parameter> wear(const WearLog& w) {
    std::vector<uint8_t> record(252, 0);
    constexpr size_t kValue = 8;  // page byte of the value's first byte
    putBigEndian(record, 18 - kValue, w.powerOnHours, 2);
    putBigEndian(record, 21 - kValue, w.spareBlocks, 2);
    putBigEndian(record, 26 - kValue, w.utilization, 2);
    putBigEndian(record, 28 - kValue, w.full ? 0xFFFF : 0, 2);
    putBigEndian(record, 36 - kValue, w.hostBytesWritten, 8);
    putBigEndian(record, 44 - kValue, w.mediaBytesWritten, 8);
    return {{0x0000, record}};
}

// The page's parameters from the parameter pointer on; a pointer past the
// last parameter is refused.
Result page(uint8_t code, const std::vector<Parameter>& parameters, uint16_t pointer) {
    if (parameters.empty() || pointer > parameters.back().code) {
        return checkCondition(sense::invalidFieldInCdb(5));
    }
    Result result;
    std::vector<uint8_t>& out = result.dataIn;
    out.assign(4, 0);
    out[0] = code;
    for (const Parameter& p : parameters) {
        if (p.code < pointer) {
            continue;
        }
        const size_t at = out.size();
        out.resize(at + 4, 0);
        putBigEndian(out, at, p.code, 2);
        out[at + 2] = kBinaryParameter;
        out[at + 3] = static_cast<uint8_t>(p.value.size());
        out.insert(out.end(), p.value.begin(), p.value.end());
    }
    putBigEndian(out, 2, out.size() - 4, 2);
    return result;
}

} // namespace

// Byte 2: page control (bits 7-6), page code; byte 3 the subpage; bytes 5-6
// the parameter pointer. Every page control reports the same values.
Result logSense(const Command& command, const LogPages& pages) {
    const uint8_t code = command.cdb[2] & 0x3F;
    const auto pointer = static_cast<uint16_t>(getBigEndian(command.cdb, 5, 2));
    if (command.cdb[3] != 0) {
        return checkCondition(sense::invalidFieldInCdb(3));
    }
    switch (code) {
    case kSupportedPages: {
        if (pointer != 0) {
            return checkCondition(sense::invalidFieldInCdb(5));
        }
        Result result;
        result.dataIn = {kSupportedPages, 0, 0, 0, kSupportedPages, kInformationalExceptions};
        if (pages.wear) {
            result.dataIn.push_back(kWear);
        }
        putBigEndian(result.dataIn, 2, result.dataIn.size() - 4, 2);
        return result;
    }
    case kInformationalExceptions:
        return page(code, informationalExceptions(pages), pointer);
    case kWear:
        if (pages.wear) {
            return page(code, wear(*pages.wear), pointer);
        }
        [[fallthrough]];
    default:
        return checkCondition(sense::invalidFieldInCdb(2));
    }
}

} // namespace sim::scsi
