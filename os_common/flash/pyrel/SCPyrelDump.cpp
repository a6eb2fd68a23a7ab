/*
 * Prints a DDFF buffer as tables, one per record: a title with an underline, then one line per
 * field giving its offset in the whole buffer, its offset and width in the record, its name and
 * its value. The field tables describe each record struct, and printFields walks them over the
 * record's bytes. dump visits the header, status, request and each instruction in buffer order,
 * tests before each one that the record fits in the bytes given, and stops with a notice at the
 * first that does not. PyrelDump gathers all printed text into one string.
 */
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "os_common/flash/pyrel/DdffRecords.h"
#include "os_common/flash/pyrel/SCPyrel.h"

namespace Ostrel {

namespace {

// Both name the place in the notices that end a dump.
constexpr const char* kSourceFile = "..\\os_common\\flash\\pyrel\\scPyrelDump";
constexpr const char* kFunction = "Ostrel::SCPyrel::dump";
// Widths of the name and value columns in field lines.
constexpr int kNameColumns = 21;
constexpr int kValueColumns = 32;

// One field of a record: its name, offset and width in the record, and
// whether it is fixed-width text.
struct Field {
    const char* name;
    uint32_t offset;
    uint32_t width;
    bool text;
};

// The name comes from the member's spelling and the offset and width from offsetof and sizeof, so
// the tables follow the struct layout. A field is text when its element type is char, as for a
// char array such as sOldRomVersion, while dw fields print as hex.
#define OSTREL_DDFF_FIELD(Record, member)                                                                         \
    Field                                                                                                          \
    {                                                                                                              \
        #member, static_cast<uint32_t>(offsetof(Record, member)), static_cast<uint32_t>(sizeof(Record::member)),   \
            std::is_same_v<std::remove_extent_t<decltype(Record::member)>, char>                                   \
    }

// Fields print in the order listed here.
const Field kHeaderFields[] = {
    OSTREL_DDFF_FIELD(DDFF_HEADER, dwSignature),    OSTREL_DDFF_FIELD(DDFF_HEADER, dwHeaderSize),
    OSTREL_DDFF_FIELD(DDFF_HEADER, dwCRC),          OSTREL_DDFF_FIELD(DDFF_HEADER, dwStatusOffset),
    OSTREL_DDFF_FIELD(DDFF_HEADER, dwStatusSize),   OSTREL_DDFF_FIELD(DDFF_HEADER, dwStatusCRC),
    OSTREL_DDFF_FIELD(DDFF_HEADER, dwRequestOffset), OSTREL_DDFF_FIELD(DDFF_HEADER, dwRequestSize),
    OSTREL_DDFF_FIELD(DDFF_HEADER, dwRequestCRC),   OSTREL_DDFF_FIELD(DDFF_HEADER, dwDataOffset),
    OSTREL_DDFF_FIELD(DDFF_HEADER, dwDataSize),     OSTREL_DDFF_FIELD(DDFF_HEADER, dwDataCRC),
};

const Field kStatusFields[] = {
    OSTREL_DDFF_FIELD(DDFF_STATUS, dwFixedSize),    OSTREL_DDFF_FIELD(DDFF_STATUS, dwGlobalStatus),
    OSTREL_DDFF_FIELD(DDFF_STATUS, dwStatus),       OSTREL_DDFF_FIELD(DDFF_STATUS, dwRequestDate),
    OSTREL_DDFF_FIELD(DDFF_STATUS, dwRequestTime),  OSTREL_DDFF_FIELD(DDFF_STATUS, dwUpdateDate),
    OSTREL_DDFF_FIELD(DDFF_STATUS, dwUpdateTime),   OSTREL_DDFF_FIELD(DDFF_STATUS, sOldRomVersion),
    OSTREL_DDFF_FIELD(DDFF_STATUS, dwInstructionOffset), OSTREL_DDFF_FIELD(DDFF_STATUS, bScsiTargetId),
    OSTREL_DDFF_FIELD(DDFF_STATUS, bScsiBus),       OSTREL_DDFF_FIELD(DDFF_STATUS, bScsiLun),
    OSTREL_DDFF_FIELD(DDFF_STATUS, reserved),       OSTREL_DDFF_FIELD(DDFF_STATUS, bCamStatus),
    OSTREL_DDFF_FIELD(DDFF_STATUS, bSenseKey),      OSTREL_DDFF_FIELD(DDFF_STATUS, bASC),
    OSTREL_DDFF_FIELD(DDFF_STATUS, bASCQ),
};

const Field kRequestFields[] = {
    OSTREL_DDFF_FIELD(DDFF_REQUEST, dwFixedSize),          OSTREL_DDFF_FIELD(DDFF_REQUEST, dwFlags),
    OSTREL_DDFF_FIELD(DDFF_REQUEST, sComponentName),       OSTREL_DDFF_FIELD(DDFF_REQUEST, sComponentVersion),
    OSTREL_DDFF_FIELD(DDFF_REQUEST, sComponentROMVersion), OSTREL_DDFF_FIELD(DDFF_REQUEST, sMinimumEngineVersion),
    OSTREL_DDFF_FIELD(DDFF_REQUEST, sDeviceVendorId),      OSTREL_DDFF_FIELD(DDFF_REQUEST, sDeviceProductId),
    OSTREL_DDFF_FIELD(DDFF_REQUEST, sDeviceFWRevision),    OSTREL_DDFF_FIELD(DDFF_REQUEST, sDeviceSerialNumber),
    OSTREL_DDFF_FIELD(DDFF_REQUEST, dwInstructionOff),     OSTREL_DDFF_FIELD(DDFF_REQUEST, dwInstructionCount),
    OSTREL_DDFF_FIELD(DDFF_REQUEST, dwInstructionSize),
};

// The SCSI record's fields before its CDB, which is printed apart.
const Field kScsiFields[] = {
    OSTREL_DDFF_FIELD(DDFF_SCSI_INST, bTag),         OSTREL_DDFF_FIELD(DDFF_SCSI_INST, bTimeout),
    OSTREL_DDFF_FIELD(DDFF_SCSI_INST, wFlags),       OSTREL_DDFF_FIELD(DDFF_SCSI_INST, dwSCSIParameterFlags),
    OSTREL_DDFF_FIELD(DDFF_SCSI_INST, dwDataOffset), OSTREL_DDFF_FIELD(DDFF_SCSI_INST, dwDataLength),
    OSTREL_DDFF_FIELD(DDFF_SCSI_INST, wRepeatCount), OSTREL_DDFF_FIELD(DDFF_SCSI_INST, wRepeatDelay),
    OSTREL_DDFF_FIELD(DDFF_SCSI_INST, bKey),         OSTREL_DDFF_FIELD(DDFF_SCSI_INST, bASC),
    OSTREL_DDFF_FIELD(DDFF_SCSI_INST, bASCQ),        OSTREL_DDFF_FIELD(DDFF_SCSI_INST, bCDBLength),
};

const Field kCtrlFields[] = {
    OSTREL_DDFF_FIELD(DDFF_CTRL_INST, bTag),           OSTREL_DDFF_FIELD(DDFF_CTRL_INST, bTimeout),
    OSTREL_DDFF_FIELD(DDFF_CTRL_INST, wFlags),         OSTREL_DDFF_FIELD(DDFF_CTRL_INST, dwReserved004),
    OSTREL_DDFF_FIELD(DDFF_CTRL_INST, dwDataOffset),   OSTREL_DDFF_FIELD(DDFF_CTRL_INST, dwDataLength),
    OSTREL_DDFF_FIELD(DDFF_CTRL_INST, wRepeatCount),   OSTREL_DDFF_FIELD(DDFF_CTRL_INST, wRepeatDelay),
    OSTREL_DDFF_FIELD(DDFF_CTRL_INST, bReserved020),   OSTREL_DDFF_FIELD(DDFF_CTRL_INST, bCommandLength),
    OSTREL_DDFF_FIELD(DDFF_CTRL_INST, bCommand),       OSTREL_DDFF_FIELD(DDFF_CTRL_INST, bParameters),
};

#undef OSTREL_DDFF_FIELD

// memcpy reads four bytes at any alignment, in host byte order.
uint32_t readWord(const uint8_t* bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A line that tells why the dump stops, marked with where it was printed.
void printNotice(PrintInterface& printer, int line, const std::string& text)
{
    printer.printf("\n%04d:%s:%s %s\n", line, kSourceFile, kFunction, text.c_str());
}

// A text field up to its first zero byte; any other field as hexadecimal
// bytes from the last to the first.
std::string fieldValue(const uint8_t* bytes, uint32_t width, bool text)
{
    if (text) {
        const char* characters = reinterpret_cast<const char*>(bytes);
        // e.g. a width of 8 holding AB, a zero byte and anything after it gives AB; text with no
        // zero byte keeps all 8 characters.
        return std::string(characters, std::find(characters, characters + width, '\0'));
    }
    std::string value;
    char digits[3];
    // Bytes 78 56 34 12 print as 12345678, the value that a little-endian word holds.
    for (uint32_t i = width; i > 0; --i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i - 1]);
        value += digits;
    }
    return value;
}

// record: the record's bytes; at: its offset in the whole buffer.
void printField(PrintInterface& printer, const uint8_t* record, uint32_t at, const Field& field)
{
    // Columns: offset in the whole buffer, offset in the record, width, then the padded name and
    // the padded value.
    printer.printf(" %03X %02X %02X  %-*s  %-*s\n", at + field.offset, field.offset, field.width, kNameColumns,
                   field.name, kValueColumns, fieldValue(record + field.offset, field.width, field.text).c_str());
}

template <size_t N>
void printFields(PrintInterface& printer, const uint8_t* record, uint32_t at, const Field (&fields)[N])
{
    for (const Field& field : fields) {
        printField(printer, record, at, field);
    }
}

// The title line and its underline, as long as the title's text.
void printTitle(PrintInterface& printer, const std::string& title)
{
    const int printed = printer.printf("\n GlO LO Sz  %s\n", title.c_str());
    // The first format puts 14 characters around the title (the newline, the headings, two spaces
    // and the closing newline), so printed - 14 is the title's length; e.g. DDFF_HEADER gives 11
    // equals signs. The max keeps at least one.
    printer.printf(" %s %s %s  %s\n", "===", "==", "==", std::string(std::max(printed - 14, 1), '=').c_str());
}

void printScsiInstruction(PrintInterface& printer, const uint8_t* record, uint32_t at)
{
    printFields(printer, record, at, kScsiFields);
    const uint32_t cdbWidth = sizeof(DDFF_SCSI_INST::bCDB);
    const uint32_t cdbOffset = offsetof(DDFF_SCSI_INST, bCDB);
    const uint32_t cdbLength = record[offsetof(DDFF_SCSI_INST, bCDBLength)];
    // A length past the CDB's room shows the whole CDB and nothing after it.
    const uint32_t shown = std::min(cdbLength, cdbWidth);
    // e.g. a length of 6 prints bytes 0 to 5 as bCDB and the rest of the room as bCDB+; a length
    // equal to the room prints an empty bCDB+.
    printField(printer, record, at, Field{"bCDB", cdbOffset, shown, false});
    if (cdbLength <= cdbWidth) {
        printField(printer, record, at, Field{"bCDB+", cdbOffset + shown, cdbWidth - shown, false});
    }
}

} // namespace

// A buffer that begins with the signature begins with the header; any other
// buffer is taken to begin with the status record, its first-column offsets
// counted as if the header stood before it. Only the size bytes at buffer are
// read: the first record that does not fit prints its truncation notice and
// ends the dump. The data area is not printed.
void SCPyrel::dump(const uint8_t* buffer, int32_t size, PrintInterface& printer)
{
    // A null buffer or a size of zero or less prints a notice and nothing else.
    if (buffer == nullptr || size <= 0) {
        printNotice(printer, __LINE__, "No resident buffer to dump");
        return;
    }
    // Signed 64-bit counts compare with the unsigned record sizes without wrapping, even when a
    // record claims more bytes than remain.
    const int64_t available = size;
    int64_t remaining = available;
    uint32_t statusAt = 0;
    uint32_t base = ddffStatusOffset;
    // Four bytes are needed before the signature can be read; without them the buffer is taken to
    // start with the status record.
    if (available >= 4 && readWord(buffer) == ddffSignature) {
        // The header must fit both as a struct and by its own dwHeaderSize.
        if (available < ddffHeaderSize || readWord(buffer + offsetof(DDFF_HEADER, dwHeaderSize)) > available) {
            printNotice(printer, __LINE__, "Truncated DDFF_HEADER");
            return;
        }
        base = 0;
        printTitle(printer, "DDFF_HEADER");
        printFields(printer, buffer, 0, kHeaderFields);
        remaining -= ddffHeaderSize;
        // With the header printed, its bytes are counted off and the status record follows it.
        statusAt = ddffHeaderSize;
    }

    const uint8_t* status = buffer + statusAt;
    // The same test for the status record, using its dwFixedSize.
    if (remaining < ddffStatusSize || readWord(status + offsetof(DDFF_STATUS, dwFixedSize)) > remaining) {
        printNotice(printer, __LINE__, "Truncated DDFF_STATUS");
        return;
    }
    printTitle(printer, "DDFF_STATUS");
    printFields(printer, status, base + statusAt, kStatusFields);

    const uint32_t requestAt = statusAt + ddffStatusSize;
    const uint8_t* requestBytes = buffer + requestAt;
    const int64_t afterStatus = remaining - ddffStatusSize;
    // Only the bytes after the header and status count for the request.
    if (afterStatus < ddffRequestFixedSize ||
        readWord(requestBytes + offsetof(DDFF_REQUEST, dwFixedSize)) > afterStatus) {
        printNotice(printer, __LINE__, "Truncated DDFF_REQUEST");
        return;
    }
    printTitle(printer, "DDFF_REQUEST");
    printFields(printer, requestBytes, base + requestAt, kRequestFields);

    DDFF_REQUEST request;
    // Copied into a struct so that its fields are read aligned.
    std::memcpy(&request, requestBytes, sizeof request);
    int64_t left = afterStatus - ddffRequestFixedSize;
    // No bytes after the fixed request part end the dump with no notice, whatever the instruction
    // count says.
    if (left <= 0) {
        return;
    }
    const int count = static_cast<int>(request.dwInstructionCount);
    for (uint32_t i = 0; i < request.dwInstructionCount; ++i) {
        // Positions come from the request's own dwFixedSize and dwInstructionSize; e.g.
        // instruction 3 (i = 2) starts at requestAt + dwFixedSize + 2 * dwInstructionSize.
        const uint64_t at = uint64_t{requestAt} + request.dwFixedSize + uint64_t{request.dwInstructionSize} * i;
        // Stops when the count promises a record that the bytes left or the end of the buffer
        // cannot hold.
        if (left < int64_t{request.dwInstructionSize} || at + ddffInstructionSize > uint64_t(available)) {
            printNotice(printer, __LINE__, "Missing or truncated DDFF instruction");
            return;
        }
        const uint8_t* record = buffer + at;
        const uint32_t recordAt = base + static_cast<uint32_t>(at);
        const int number = static_cast<int>(i) + 1;
        // The record's first byte is read as its tag and decides which layout is printed.
        if (record[0] == ddffCtrlTag) {
            printTitle(printer, "DDFF_CTRL_INST (" + std::to_string(number) + " of " + std::to_string(count) + ")");
            printFields(printer, record, recordAt, kCtrlFields);
        } else if (record[0] == ddffScsiTag) {
            printTitle(printer, "DDFF_SCSI_INST (" + std::to_string(number) + " of " + std::to_string(count) + ")");
            printScsiInstruction(printer, record, recordAt);
        } else {
            char tag[3];
            std::snprintf(tag, sizeof tag, "%02X", record[0]);
            printNotice(printer, __LINE__, std::string("Unrecognized instruction opcode ") + tag);
            return;
        }
        left -= ddffInstructionSize;
    }
}

int SCPyrel::PyrelDump::write(const char* text)
{
    // A null text adds nothing and returns -1.
    if (text == nullptr) {
        return -1;
    }
    const size_t length = std::strlen(text);
    collected.append(text, length);
    return static_cast<int>(length);
}

std::string SCPyrel::PyrelDump::text() const
{
    // Returns a copy, so later writes do not change it.
    return collected;
}

} // namespace Ostrel
