/*
 * Maps a CDB to a display name. Management reads and writes (opcodes 0x26 and 0x27, at least ten
 * bytes) are named by their byte-6 code. Listed commands are named by opcode and, where listed, by
 * service action. Anything else is shown as hex. isOperationName accepts exactly the names that
 * mapping can produce.
 */
#include "operation_names.h"

#include <cstdio>
#include <optional>

namespace sim::scsi {
namespace {

struct Name {
    uint8_t opcode;
    std::optional<uint8_t> serviceAction;
    const char* name;
};

// Searched in order, and the first match wins. A row with a service action matches only when the
// low five bits of byte 1 equal it.
const Name kNames[] = {
    {0x00, std::nullopt, "TEST UNIT READY"},
    {0x02, std::nullopt, "CONTROLLER RESCAN"},
    {0x03, std::nullopt, "REQUEST SENSE"},
    {0x12, std::nullopt, "INQUIRY"},
    {0x1B, std::nullopt, "START STOP UNIT"},
    {0x1C, std::nullopt, "RECEIVE DIAGNOSTIC RESULTS"},
    {0x25, std::nullopt, "READ CAPACITY(10)"},
    {0x28, std::nullopt, "READ(10)"},
    {0x3B, std::nullopt, "WRITE BUFFER"},
    {0x3C, std::nullopt, "READ BUFFER"},
    {0x48, std::nullopt, "SANITIZE"},
    {0x4D, std::nullopt, "LOG SENSE"},
    {0x5A, std::nullopt, "MODE SENSE(10)"},
    {0x85, std::nullopt, "ATA PASS-THROUGH(16)"},
    {0x88, std::nullopt, "READ(16)"},
    {0x8A, std::nullopt, "WRITE(16)"},
    {0x9E, 0x10, "READ CAPACITY(16)"},
    {0xA0, std::nullopt, "REPORT LUNS"},
    {0xA3, 0x0C, "REPORT SUPPORTED OPERATION CODES"},
    {0xC2, std::nullopt, "REPORT LOGICAL LUNS"},
    {0xC3, std::nullopt, "REPORT PHYSICAL LUNS"},
};

} // namespace

std::string operationName(const std::vector<uint8_t>& cdb) {
    if (cdb.empty()) {
        return "";
    }
    // A controller's management command is known by the opcode in byte 6.
    if ((cdb[0] == 0x26 || cdb[0] == 0x27) && cdb.size() >= 10) {
        char text[16];
        // For example, byte 6 0x11 on opcode 0x26 gives "BMIC READ 0x11". The longest text, "BMIC
        // WRITE 0xFF", needs all 16 bytes with the terminator.
        std::snprintf(text, sizeof text, "BMIC %s 0x%02X", cdb[0] == 0x26 ? "READ" : "WRITE", cdb[6]);
        return text;
    }
    for (const Name& n : kNames) {
        if (n.opcode == cdb[0] && (!n.serviceAction || (cdb.size() > 1 && (cdb[1] & 0x1F) == *n.serviceAction))) {
            return n.name;
        }
    }
    char text[5];
    // For example, opcode 0x7F gives "0x7F"; five bytes hold four characters and the terminator.
    std::snprintf(text, sizeof text, "0x%02X", cdb[0]);
    return text;
}

bool isOperationName(const std::string& name) {
    for (const Name& n : kNames) {
        if (name == n.name) {
            return true;
        }
    }
    // Tries every one-byte CDB and every management code. One-byte CDBs never match service-action
    // rows, but the table loop above already covers those names.
    for (unsigned b = 0; b < 256; ++b) {
        const auto v = static_cast<uint8_t>(b);
        if (name == operationName({v}) || name == operationName({0x26, 0, 0, 0, 0, 0, v, 0, 0, 0}) ||
            name == operationName({0x27, 0, 0, 0, 0, 0, v, 0, 0, 0})) {
            return true;
        }
    }
    return false;
}

} // namespace sim::scsi
