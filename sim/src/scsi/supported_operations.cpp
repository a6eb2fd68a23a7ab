/*
 * Answers REPORT SUPPORTED OPERATION CODES for one command named in the CDB, using the
 * dispatcher's command rows. Only reporting options 1 and 2 are accepted. The named opcode and
 * service action are looked up, checked against the option and filtered by the caller's supports
 * predicate. A supported command returns its CDB length and usage mask.
 */
#include "supported_operations.h"

#include "bytes.h"
#include "sense_codes.h"

namespace sim::scsi {
namespace {

constexpr uint8_t kSupportNotSupported = 1;
constexpr uint8_t kSupportStandard = 3;

// The first row of `opcode`, and the one of its service action when the
// opcode has them.
const CommandRow* findRow(std::span<const CommandRow> rows, uint8_t opcode, uint8_t serviceAction,
                          bool* hasServiceActions) {
    *hasServiceActions = false;
    for (const CommandRow& row : rows) {
        if (row.opcode != opcode) {
            continue;
        }
        // A row without a service action matches at once. Rows with one set the flag even when
        // none matches, so option 2 can be told apart from a misuse.
        if (!row.serviceAction) {
            return &row;
        }
        *hasServiceActions = true;
        if (*row.serviceAction == serviceAction) {
            return &row;
        }
    }
    return nullptr;
}

Result oneCommand(std::span<const CommandRow> rows, const Command& command, const SupportsOperation& supports) {
    const uint8_t options = command.cdb[2] & 0x07;
    const uint8_t opcode = command.cdb[3];
    const auto serviceAction = static_cast<uint16_t>(getBigEndian(command.cdb, 4, 2));
    bool hasServiceActions = false;
    const CommandRow* row = findRow(rows, opcode, static_cast<uint8_t>(serviceAction & 0x1F), &hasServiceActions);
    const bool wantsServiceAction = options == 2;
    // Option 1 names a command without service actions, option 2 one with
    // them: asking the other way round is an invalid field.
    if (row != nullptr && (wantsServiceAction ? !row->serviceAction && !hasServiceActions
                                              : row->serviceAction.has_value())) {
        // Option 2 naming an opcode with no service-action rows, or option 1 matching a
        // service-action row.
        return checkCondition(sense::invalidFieldInCdb(2));
    }
    // A service action above 0x1F cannot fit byte 1, so it is reported unsupported even if its low
    // bits matched.
    if (row != nullptr && wantsServiceAction && serviceAction > 0x1F) {
        row = nullptr;
    }
    Result result;
    if (row == nullptr || !supports(opcode, static_cast<uint8_t>(serviceAction))) {
        result.dataIn = {0, kSupportNotSupported, 0, 0};
        return result;
    }
    // A four-byte header with support 3 and the CDB size, then the usage bits: the opcode, then
    // the row's mask.
    result.dataIn.assign(4 + row->length, 0);
    result.dataIn[1] = kSupportStandard;
    putBigEndian(result.dataIn, 2, row->length, 2);
    result.dataIn[4] = opcode;
    for (uint8_t i = 1; i < row->length; ++i) {
        result.dataIn[4 + i] = row->mask[i];
    }
    if (wantsServiceAction) {
        // The asked service action goes into the low five bits of usage byte 1.
        result.dataIn[5] = static_cast<uint8_t>((result.dataIn[5] & 0xE0) | (serviceAction & 0x1F));
    }
    return result;
}

} // namespace

Result reportSupportedOperationCodes(std::span<const CommandRow> rows, const Command& command,
                                     const SupportsOperation& supports) {
    const uint8_t options = command.cdb[2] & 0x07;
    // Any other reporting option is refused at byte 2 bit 2.
    if (options != 1 && options != 2) {
        return checkCondition(sense::invalidFieldInCdb(2, 2));
    }
    return oneCommand(rows, command, supports);
}

} // namespace sim::scsi
