/*
 * Decides whether a text is a name some transport logs its requests under. numberAfter parses the
 * numeric tail of names built for requests a table does not list. isCommandName asks each
 * transport's own name test in turn and accepts the text as soon as one of them does.
 */
#include "command_names.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "../scsi/operation_names.h"
#include "aacapi.h"
#include "ata_pass_through_direct.h"
#include "bus_rescan.h"
#include "ciss_pass_through.h"
#include "csmi.h"
#include "csmi_pass_through.h"
#include "disk_request.h"
#include "nvme_mini.h"
#include "storage_query.h"
#include "vendor_csmi.h"

namespace sim {

std::optional<uint32_t> numberAfter(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    std::string_view digits = std::string_view(name).substr(prefix.size());
    // Only a literal "0x" right after the prefix selects hexadecimal, so "CSMI 1A" is read as
    // decimal and fails on the letter.
    const bool hex = digits.substr(0, 2) == "0x";
    digits.remove_prefix(hex ? 2 : 0);
    const auto isDigit = [&](char c) {
        return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
    };
    // An empty tail, one longer than 8 hex or 10 decimal digits, or any other character such as a
    // sign or a space gives none, so stoull only ever sees plain digits.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u) || !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(std::string(digits), nullptr, hex ? 16 : 10);
    // Ten decimal digits can still pass 32 bits, e.g. 4294967296, so the width is checked again
    // after parsing.
    if (value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

bool isCommandName(const std::string& name) {
    return scsi::isOperationName(name) || AtaPassThroughDirect::isCommandName(name) || isNvmeCommandName(name) ||
           csmi::isSmpFunctionName(name) || isAacapiCommandName(name) || isCsmiCommandName(name) ||
           isVendorCsmiCommandName(name) || StorageQuery::isCommandName(name) || isCissDriverCommandName(name) ||
           name == BusRescan::kCommand || isDiskRequestName(name) || name == kDeferredUpdateSleep ||
           name == kDeferredUpdateReset;
}

} // namespace sim
