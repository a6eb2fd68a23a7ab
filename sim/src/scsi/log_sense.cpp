#include "log_sense.h"

#include <algorithm>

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

// The record parameter (0000h, value from page byte 8 to 259), then vendor
// parameters 0001h on, of up to 255 bytes each, up to the page's length.
std::vector<Parameter> wear(const WearLog& w) {
    constexpr size_t kHeader = 4;
    constexpr size_t kValue = 8;  // page byte of the record's first value byte
    constexpr size_t kRecordPage = 260;
    constexpr size_t kLargestValue = 255;
    const std::vector<uint8_t> page = wearRecord(w, kRecordPage);
    std::vector<Parameter> parameters{{0x0000, std::vector<uint8_t>(page.begin() + kValue, page.end())}};
    size_t left = w.pageLength > kRecordPage ? w.pageLength - kRecordPage : 0;
    for (uint16_t code = 1; left >= kHeader; ++code) {
        // Split so that no parameter is left shorter than its header.
        const size_t count = (left + kHeader + kLargestValue - 1) / (kHeader + kLargestValue);
        const size_t size = left / count - kHeader;
        parameters.push_back({code, std::vector<uint8_t>(size, static_cast<uint8_t>(code))});
        left -= kHeader + size;
    }
    return parameters;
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

bool listed(const LogPages& pages, uint8_t code) {
    return std::find(pages.listed->begin(), pages.listed->end(), code) != pages.listed->end();
}

} // namespace

std::vector<uint8_t> wearRecord(const WearLog& w, size_t length) {
    std::vector<uint8_t> record(length, 0);
    putBigEndian(record, 18, w.powerOnHours, 2);
    putBigEndian(record, 21, w.spareBlocks, 2);
    putBigEndian(record, 26, w.utilization, 2);
    putBigEndian(record, 28, w.full ? 0xFFFF : 0, 2);
    putBigEndian(record, 36, w.hostBytesWritten, 8);
    putBigEndian(record, 44, w.mediaBytesWritten, 8);
    return record;
}

// Byte 2: page control (bits 7-6), page code; byte 3 the subpage; bytes 5-6
// the parameter pointer. Every page control reports the same values. Only
// the pages page 0x00 lists are answered.
Result logSense(const Command& command, const LogPages& given, const std::map<uint8_t, std::vector<uint8_t>>& raw) {
    const uint8_t code = command.cdb[2] & 0x3F;
    const auto pointer = static_cast<uint16_t>(getBigEndian(command.cdb, 5, 2));
    if (command.cdb[3] != 0) {
        return checkCondition(sense::invalidFieldInCdb(3));
    }
    if (const auto rawPage = raw.find(code); rawPage != raw.end()) {
        Result result;
        result.dataIn = rawPage->second;
        return result;
    }
    LogPages pages = given;
    if (!pages.listed) {
        pages.listed = {kSupportedPages, kInformationalExceptions};
        if (pages.wear) {
            pages.listed->push_back(kWear);
        }
    }
    for (const auto& entry : raw) {
        if (!listed(pages, entry.first)) {
            pages.listed->insert(std::upper_bound(pages.listed->begin(), pages.listed->end(), entry.first),
                                 entry.first);
        }
    }
    if (code != kSupportedPages && !listed(pages, code)) {
        return checkCondition(sense::invalidFieldInCdb(2));
    }
    switch (code) {
    case kSupportedPages: {
        if (pointer != 0) {
            return checkCondition(sense::invalidFieldInCdb(5));
        }
        Result result;
        result.dataIn = {kSupportedPages, 0, 0, 0};
        result.dataIn.insert(result.dataIn.end(), pages.listed->begin(), pages.listed->end());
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
    default: {
        // A listed page whose values the disk does not keep: no parameters.
        if (pointer != 0) {
            return checkCondition(sense::invalidFieldInCdb(5));
        }
        Result result;
        result.dataIn = {code, 0, 0, 0};
        return result;
    }
    }
}

} // namespace sim::scsi
