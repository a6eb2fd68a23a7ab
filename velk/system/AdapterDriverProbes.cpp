/*
 * Asks an adapter's driver, through CSMI probes sent on one opened node, for its name and version,
 * the controller status and, if that status is "OK", its configuration. The answers are written
 * into the adapter's address fields. Every probe reuses the same reply buffer and request context,
 * so each reply is read before the next probe is sent. A reply counts only if answered accepts it.
 * The payload helpers read at offsets counted past MiniportHeaderSize. A CISS controller is read
 * through the vendor configuration form, and every other type through the standard form.
 */
#include "velk/system/AdapterDriverProbes.h"

#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/system/CSMITransport.h"
#include "velk/system/DriverPassSuffix.h"
#include "velk/system/MiniportProperty.h"
#include "velk/system/MiniportRequest.h"
#include "velk/system/NodeHandle.h"

#include "platform/storage_query.h"

#include <algorithm>

namespace Core::SysMod {

namespace {

using namespace Interface::SysMod::Discovery;

// Reply offsets, counted from the payload.
constexpr std::size_t DriverNameOffset = 0;
constexpr std::size_t DriverRevisionOffset = 162;  // major, minor, build, release (16 bits each)
constexpr std::size_t StatusOffset = 0;
constexpr std::size_t FailureCodeOffset = 8;
constexpr std::size_t SlotOffset = 16;
constexpr std::size_t BusOffset = 20;
constexpr std::size_t DeviceOffset = 21;
constexpr std::size_t FunctionOffset = 22;
constexpr std::size_t SegmentValidOffset = 24;
constexpr std::size_t SegmentOffset = 26;
constexpr std::size_t SerialOffset = 52;
constexpr std::size_t FirmwareRevisionOffset = 134;
constexpr std::size_t BiosRevisionOffset = 142;
constexpr std::size_t TextFieldSize = 81;

// A serial number equal to this text is stored as empty.
const char* const EmptySerial = "0000000000";

// A probe that reached the driver, that the driver carried out and whose
// reply came whole (MiniportReplyWhole): a reply cut short names and
// versions nothing, as one that failed.
bool answered(bool sent, const RequestBuffer& reply, const RequestContext& context)
{
    return sent && MiniportReplyWhole(reply, context.bytesReturned) && reply.get32(MiniportReturnCodeOffset) == 0;
}

uint16_t payload16(const RequestBuffer& reply, std::size_t offset)
{
    return reply.get16(MiniportHeaderSize + offset);
}

uint8_t payload8(const RequestBuffer& reply, std::size_t offset)
{
    return reply[MiniportHeaderSize + offset];
}

// A text of the payload: up to its first NUL, its field's end or the reply's end.
std::string payloadText(const RequestBuffer& reply, std::size_t offset)
{
    const std::size_t start = MiniportHeaderSize + offset;
    // A start beyond the reply gives an empty text. The min below keeps the read inside both the
    // field and the reply.
    if (start >= reply.size()) {
        return std::string();
    }
    return Common::FieldToString(reinterpret_cast<const char*>(reply.data() + start),
                                 std::min(TextFieldSize, reply.size() - start));
}

// Four 16-bit numbers from the offset, in decimal, with the three separators between them.
std::string revisionText(const RequestBuffer& reply, std::size_t offset, const char* first, const char* second,
                         const char* third)
{
    // Example: the numbers 2, 10, 0 and 5 with ".", "-" and "." give "2.10-0.5".
    return Common::UShortToString(payload16(reply, offset)) + first + Common::UShortToString(payload16(reply, offset + 2)) +
           second + Common::UShortToString(payload16(reply, offset + 4)) + third +
           Common::UShortToString(payload16(reply, offset + 6));
}

std::string statusText(const RequestBuffer& reply)
{
    switch (reply.get32(MiniportHeaderSize + StatusOffset)) {
    case 1:
        return "OK";
    case 2: {
        const uint16_t code = payload16(reply, FailureCodeOffset);
        // Only the last four of the hex digits are kept. Example: code 0x1A gives "FAILED:001A".
        return code == 0 ? "FAILED" : "FAILED:" + Common::DWordToHexString(code).substr(4);
    }
    case 3:
        return "OFFLINE";
    case 4:
        return "POWEROFF";
    default:
        return "UNKNOWN";
    }
}

std::string pciFunctionText(const RequestBuffer& reply)
{
    return Common::ByteToHexString(payload8(reply, BusOffset)) + Common::ByteToHexString(payload8(reply, DeviceOffset)) +
           Common::ByteToHexString(payload8(reply, FunctionOffset));
}

// The maker's configuration form of a CISS controller.
void readVendorConfiguration(const RequestBuffer& reply, DeviceAddress& fields)
{
    if (fields[FieldDriverService] == "XQSA3") {
        fields[FieldLocation] = "S:" + Common::UShortToString(payload16(reply, SlotOffset));
    }
    const std::string serial = payloadText(reply, SerialOffset);
    fields[FieldSerialNumber] = serial == EmptySerial ? std::string() : serial;
    // The segment is used only when its valid word is nonzero; otherwise it is 0, which prints as
    // "0000".
    const uint16_t segment = payload16(reply, SegmentValidOffset) != 0 ? payload16(reply, SegmentOffset) : 0;
    // Four hex digits of segment, then bus, device and function at two digits each. Example:
    // segment 0 with bus 0x05 and device and function 0 gives "0000050000".
    fields[FieldPciLocation] = Common::DWordToHexString(segment).substr(4) + pciFunctionText(reply);
}

// The standard configuration form.
void readConfiguration(const RequestBuffer& reply, EnStorageAdapterType type, DeviceAddress& fields)
{
    fields[FieldSerialNumber] = payloadText(reply, SerialOffset);
    // The standard form carries no segment, so the segment part is "FFFF".
    fields[FieldPciLocation] = "FFFF" + pciFunctionText(reply);
    // Only a CSMI host bus adapter gets firmware and BIOS revisions from this form.
    if (type == StorageAdapterCSMIHBA) {
        fields[FieldFirmwareRevision] = revisionText(reply, FirmwareRevisionOffset, ".", "-", ".");
        fields[FieldBiosRevision] = revisionText(reply, BiosRevisionOffset, ".", "-", ".");
    }
}

}  // namespace

bool ProbeAdapterDriver(DeviceAddress& fields, EnStorageAdapterType type)
{
    // Without the miniport property nothing is probed, and the result counts as success.
    if (!HasMiniportProperty(fields, StorageMiniportProperty)) {
        return true;
    }
    NodeHandle node;
    OpenNode(fields, false, node);
    RequestContext context(type == StorageAdapterCISS);
    RequestBuffer reply(0);

    const bool driverAnswered = answered(ProbeCSMIDriverInfo(context, node, reply), reply, context);
    if (driverAnswered) {
        fields[FieldDriverName] = payloadText(reply, DriverNameOffset);
        fields[FieldDriverVersion] = revisionText(reply, DriverRevisionOffset, ".", ".", ".");
    }
    // The status stays "UNKNOWN" unless the status probe below answers.
    fields[FieldStatus] = "UNKNOWN";
    // The suffix is applied even when the driver probe failed, to whatever the name and version
    // fields already held.
    fields[FieldDriverVersion] = AddDriverPassSuffix(fields[FieldDriverName], fields[FieldDriverVersion]);

    const bool statusAnswered = answered(ProbeCSMIControllerStatus(context, node, reply), reply, context);
    if (statusAnswered) {
        fields[FieldStatus] = statusText(reply);
    }
    // Any status other than "OK" ends here without configuration. The result is true only if both
    // probes answered.
    if (fields[FieldStatus] != "OK") {
        return driverAnswered && statusAnswered;
    }
    if (type == StorageAdapterCISS) {
        // A failed configuration probe returns false, even though the driver and status fields
        // have already been written.
        if (!answered(ProbeCSMIVendorControllerConfig(context, node, reply), reply, context)) {
            return false;
        }
        readVendorConfiguration(reply, fields);
    } else {
        if (!answered(ProbeCSMIControllerConfig(context, node, reply), reply, context)) {
            return false;
        }
        readConfiguration(reply, type, fields);
    }
    // With an "OK" status and a configuration read, the result rests only on the driver probe.
    return driverAnswered;
}

}  // namespace Core::SysMod
