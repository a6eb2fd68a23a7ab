// The devices behind a CISS controller from its report-LUNs replies.
#include "velk/system/ControllerDeviceDiscovery.h"

#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/system/CISSReport.h"
#include "velk/system/DeviceBehindController.h"
#include "velk/system/OpenAddress.h"

#include <map>
#include <string>

namespace Core::SysMod {

namespace {

constexpr uint8_t ReportPhysical = 0xC3;
constexpr uint8_t ReportLogical = 0xC2;
constexpr uint8_t ReportSISLogical = 0xC4;
constexpr uint8_t PhysicalFormat = 0x02;  // 24-byte entries
constexpr uint8_t LogicalFormat = 0x01;
// The first eight bytes of each entry are its CISS address, shown as 16 hex digits with no
// separator.
constexpr std::size_t AddressSize = 8;
constexpr std::size_t IdentifierOffset = 8;
constexpr std::size_t IdentifierSize = 16;
constexpr std::size_t DeviceTypeOffset = 16;
constexpr std::size_t DeviceFlagsOffset = 17;
constexpr uint8_t TapeFlag = 0x01;

// Values of the type byte at offset 16 of a physical entry.
enum CISSDeviceType : uint8_t {
    CISSSasDrive = 1,
    CISSSataDrive = 2,
    CISSExpander = 5,
    CISSEnclosureProcessor = 6,
    CISSExternalController = 7,
};

std::string cissAddressText(const uint8_t* address)
{
    return "CISS:" + Common::BytesToHexString(address, AddressSize, "");
}

// The identifier as 32 hex digits; reversed inside each group of four bytes
// for the external array products that report it so.
std::string identifierText(const uint8_t* identifier, bool reversed)
{
    uint8_t bytes[IdentifierSize];
    for (std::size_t i = 0; i < IdentifierSize; ++i) {
        // Example: index 0 takes byte 3, index 1 byte 2, index 3 byte 0, and index 4 byte 7.
        bytes[i] = reversed ? identifier[i - i % 4 + 3 - i % 4] : identifier[i];
    }
    return Common::BytesToHexString(bytes, IdentifierSize, "");
}

struct PhysicalKind {
    const char* text;
    unsigned short code;
};

// The kind of a physical report entry, or none for an entry to skip.
bool classifyPhysical(const uint8_t* entry, PhysicalKind& kind, unsigned short& number)
{
    const uint8_t type = entry[DeviceTypeOffset];
    // An external controller is kept whatever byte 3 holds, and is numbered by byte 0.
    if (type == CISSExternalController) {
        kind = {"EXTERNAL_ARRAY_CONTROLLER", CISSExternalController};
        number = entry[0];
        return true;
    }
    // Any other entry is skipped when the low six bits of byte 3 are set.
    if ((entry[3] & 0x3F) != 0) {
        return false;
    }
    // A byte 7 of 0 gives (0 - 1) * 256 + byte 6 in 16 bits: 65,280 and up.
    number = static_cast<unsigned short>(((entry[7] & 0x3F) - 1) * 256 + entry[6]);
    switch (type) {
    case CISSSasDrive:
    case CISSSataDrive:
        kind = (entry[DeviceFlagsOffset] & TapeFlag) != 0 ? PhysicalKind{"TAPE_DRIVE", KindTapeDrive}
                                                          : PhysicalKind{"PHYSICAL_DRIVE", KindPhysicalDrive};
        break;
    case CISSExpander:
        kind = {"EXPANDER", KindExpander};
        break;
    case CISSEnclosureProcessor:
        kind = {"SEP", KindSEP};
        break;
    default:
        // An unknown type keeps its raw type byte as its code.
        kind = {"UNKNOWN", type};
        break;
    }
    return true;
}

}  // namespace

DiscoveryCount DiscoverCISSPhysicalDevices(const std::string& controllerAddress, DevicesByKind& devicesByKind)
{
    // The output is cleared first, so a failed read leaves it empty.
    devicesByKind.clear();
    DeviceAddress controller;
    ParseDeviceAddress(controllerAddress, controller);
    RequestBuffer report(0);
    std::size_t entries = 0;
    DiscoveryCount found;
    // The read sets found.complete. When the report cannot be read, the result is Incomplete().
    if (!ReadCISSReport(controllerAddress, ReportPhysical, PhysicalFormat, report, entries, found.complete)) {
        return Incomplete();
    }
    for (std::size_t i = 0; i < entries; ++i) {
        // Entries follow the report header at a fixed stride.
        const uint8_t* entry = report.data() + CISSReportHeaderSize + i * CISSReportEntrySize;
        PhysicalKind kind{};
        unsigned short number = 0;
        if (!classifyPhysical(entry, kind, number)) {
            continue;
        }
        DeviceAddress fields = AddressBehind(controller);
        fields[FieldDeviceNumber] = Common::UShortToString(number);
        fields[FieldProtocol] = controller[FieldProtocol];
        fields[FieldProtocolAddress] = cissAddressText(entry);
        fields[FieldKind] = kind.text;
        fields[FieldParentProtocolAddress] = controller[FieldProtocolAddress];
        // Only filed entries are counted; skipped entries add nothing.
        FileDevice(devicesByKind, kind.code, fields);
        ++found.found;
    }
    return found;
}

DiscoveryCount DiscoverCISSLogicalDevices(const std::string& controllerAddress,
                                          Common::list<std::string>& externalDevices,
                                          Common::map<unsigned short, std::string>& logicalDrives)
{
    externalDevices.clear();
    logicalDrives.clear();
    DeviceAddress controller;
    ParseDeviceAddress(controllerAddress, controller);
    // The SIS protocol uses its own logical-report opcode.
    const uint8_t opcode = ProtocolNumber(controller) == ProtocolSIS ? ReportSISLogical : ReportLogical;
    RequestBuffer report(0);
    std::size_t entries = 0;
    bool whole = false;
    if (!ReadCISSReport(controllerAddress, opcode, LogicalFormat, report, entries, whole)) {
        return Incomplete();
    }
    const bool reversed = controller[FieldPciSubsystemIds] == Operations::ReversedIdentifierSubsystem;
    // Ordered here first, so that filing a report in any order costs no
    // walk of the logical drives already filed; a number given twice keeps
    // its last address.
    std::map<unsigned short, std::string> local;
    for (std::size_t i = 0; i < entries; ++i) {
        const uint8_t* entry = report.data() + CISSReportHeaderSize + i * CISSReportEntrySize;
        // Little-endian from bytes 0 and 1. Example: 0x05 then 0x01 gives 261.
        const auto number = static_cast<unsigned short>(entry[0] | entry[1] << 8);
        const bool external = entry[4] == 1;
        DeviceAddress fields = AddressBehind(controller);
        fields[FieldProtocol] = controller[FieldProtocol];
        fields[FieldProtocolAddress] = cissAddressText(entry);
        fields[FieldParentProtocolAddress] = controller[FieldProtocolAddress];
        fields[FieldDeviceNumber] = Common::UShortToString(number);
        // The identifier is reversed only for an external entry on a controller with the
        // reversed-identifier subsystem.
        fields[FieldUniqueId] = identifierText(entry + IdentifierOffset, external && reversed);
        if (external) {
            fields[FieldKind] = "EXTERNAL_LOGICAL_DEVICE";
            // External devices stay in report order, and duplicates are kept.
            externalDevices.push_back(FormatDeviceAddress(fields));
        } else {
            fields[FieldKind] = "LOCAL_LOGICAL_DEVICE";
            local[number] = FormatDeviceAddress(fields);
        }
    }
    for (const auto& [number, address] : local) {
        // Every number in local is unique, so each insert into the cleared map takes effect.
        logicalDrives.insert({number, address});
    }
    // The count covers every entry, external and local, and counts a repeated number each time it
    // appears, while logicalDrives holds one address per number.
    return DiscoveryCount{static_cast<int>(entries), whole};
}

}  // namespace Core::SysMod
