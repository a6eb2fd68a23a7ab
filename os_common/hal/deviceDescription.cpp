/*
 * Builds the human-readable text for device nodes: a one-line display name per device type, a
 * tab-indented block of labelled attribute lines per type, and an indented printout of a whole
 * tree. getDisplayName and typeBlock both switch on the type code read from AttrType, and print
 * joins the two. printNode recurses through children and lists associates by display name only.
 * Every attribute is read live through the storage interface, and escapeNonPrintable turns control
 * bytes in names and printouts into numbers instead of raw bytes.
 */
#include <cstdio>

#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/hal/storageApiInterface.h"

namespace hal {

namespace {

// Bytes reserved per node: driveBlock reserves it for one drive block, and printTree reserves it
// once for each node of the subtree.
constexpr size_t kNodePrintReserve = 1024;

// Formats the value's 32-bit pattern in lower-case hex without a prefix, so -1 gives ffffffff;
// eight digits plus the terminator fit the 16-byte buffer.
std::string lowerHex(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<uint32_t>(value));
    return text;
}

// One labelled output line: the label already carries its tab, its padding and any prefix such as
// 0x, and the newline ends the line.
std::string line(const char* label, const std::string& value)
{
    return std::string(label) + value + "\n";
}

// Uses 0 in place of an empty reading, so two empty counters print as 0/0 rather than a bare
// slash.
std::string orZero(const std::string& value)
{
    return value.empty() ? "0" : value;
}

}  // namespace

void DeviceBase::escapeNonPrintable(std::string& text)
{
    // Builds into a separate string and swaps at the end, so the loop never reads bytes it has
    // already rewritten.
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // White space here is space plus tab, newline, vertical tab, form feed and carriage
        // return; they are kept so that multi-line blocks keep their layout.
        const bool whiteSpace = byte == 0x20 || (byte >= 0x09 && byte <= 0x0D);
        const bool printable = byte >= 0x20 && byte <= 0x7E;
        if (whiteSpace || printable) {
            escaped += c;
        } else {
            // The byte is shown as a signed 8-bit number: 0x01 gives <1>, 0x7F gives <127>, 0xFF
            // gives <-1>. The result holds only printable bytes, so escaping text a second time
            // changes nothing.
            escaped += "<" + std::to_string(static_cast<int>(static_cast<int8_t>(byte))) + ">";
        }
    }
    text.swap(escaped);
}

std::string DeviceBase::driveLocation() const
{
    // Precondition: hwInterface is set; this is reached only from getDisplayName, after its null
    // check.
    const StorageApiInterface& api = *hwInterface;
    const std::string location = getAttribute(api.PhysicalDriveAttrPort) + ":" + getAttribute(api.PhysicalDriveAttrBox) +
                                 ":" + getAttribute(api.PhysicalDriveAttrBay);
    // Port, box and bay give a location such as 1:2:3. When all three read empty, the result is
    // just the two colons, and the serial number names the drive instead.
    return location == "::" ? getAttribute(api.PhysicalDriveAttrSerialNumber) : location;
}

std::string DeviceBase::getDisplayName() const
{
    // Without an interface no attribute can be read, so the name is empty rather than an
    // exception.
    if (hwInterface == nullptr) {
        return {};
    }
    const StorageApiInterface& api = *hwInterface;
    auto a = [this](const std::string& identifier) { return getAttribute(identifier); };
    std::string name;
    const int32_t type = getDeviceType();
    // Each case builds its name from that type's own attributes; an unrecognised code falls to
    // default and shows the raw AttrType reading in angle brackets.
    switch (type) {
    case DeviceTypeExpander:
        name = "Expander " + a(api.ExpanderAttrPort) + ":" + a(api.ExpanderAttrBox);
        break;
    case DeviceTypeSep:
        name = "SEP " + a(api.SEPAttrProduct) + " (Port " + a(api.SEPAttrPort) + " : Box " + a(api.SEPAttrBox) + ")";
        break;
    case DeviceTypeEnclosure:
        name = "Enclosure " + a(api.EnclosureAttrProduct);
        break;
    case DeviceTypePhysicalDrive:
    case DeviceTypeNonKorvexDrive:
        name = "Drive " + driveLocation();
        break;
    case DeviceTypePhysicalDrive4kn:
        name = "4k Blocksize Drive " + driveLocation();
        break;
    case DeviceTypeDriveCage:
        name = "Drive Cage " + a(api.DriveCageAttrBus) + " Attached to Port " + a(api.DriveCageAttrPort);
        break;
    case DeviceTypeGenericHba:
    case DeviceTypeCsmiHba:
    case DeviceTypeNvmeHba: {
        // The three adapter kinds share one name layout and differ only in this prefix.
        const char* kind = type == DeviceTypeGenericHba ? "Generic HBA "
                           : type == DeviceTypeCsmiHba  ? "CSMI HBA "
                                                        : "NVME HBA ";
        name = kind + a(api.HbaAttrMarketName) + " in Slot " + a(api.HbaAttrSlot);
        break;
    }
    case DeviceTypeArrayController:
        name = a(api.CtrlAttrMarketName) + " in Slot " + a(api.CtrlAttrSlot);
        break;
    case DeviceTypeArray:
        name = "Array " + a(api.ArrayAttrName);
        break;
    case DeviceTypeLogicalDrive:
        name = "LUN " + a(api.LunAttrNumber) + " (" + a(api.LunAttrName) + ")";
        break;
    case DeviceTypeMirrorGroup:
        name = "Mirror Group " + a(api.MirrorGroupAttrNumber);
        break;
    case DeviceTypeParityGroup:
        name = "Parity Group " + a(api.ParityGroupAttrNumber);
        break;
    case DeviceTypePort:
        name = "Port " + a(api.PortAttrName);
        break;
    default:
        name = "<" + a(api.AttrType) + ">";
        break;
    }
    // Appends the serving host's name in parentheses. The host != this test stops a controller or
    // adapter, which is its own host, from recursing into its own name without end.
    if (host != nullptr && host != this) {
        name += " (" + host->getDisplayName() + ")";
    }
    // Escaping after the host suffix is appended covers both names at once.
    escapeNonPrintable(name);
    return name;
}

std::string DeviceBase::driveBlock() const
{
    // Precondition: hwInterface is set; typeBlock, its only caller, dereferences it as well.
    const StorageApiInterface& api = *hwInterface;
    auto a = [this](const std::string& identifier) { return getAttribute(identifier); };
    std::string block;
    block.reserve(kNodePrintReserve);
    block += line("\tID:               ", id);
    block += line("\tWWID:             ", a(api.PhysicalDriveAttrWWID));
    block += line("\tModel:            ", a(api.PhysicalDriveAttrModel));
    block += line("\tType:             ", a(api.PhysicalDriveAttrInterface));
    block += line("\tDrive Type:       ", a(api.PhysicalDriveAttrType));
    block += line("\tFirmware:         ", a(api.PhysicalDriveAttrFirmware));
    // An empty deferred-firmware reading means nothing is pending and prints as N/A.
    const std::string pending = a(api.PhysicalDriveAttrDeferredFirmware);
    block += line("\tPending Firmware: ", pending.empty() ? "N/A" : pending);
    const std::string vendor = a(api.PhysicalDriveAttrVendor);
    // A vendor reading equal to PhysicalDriveAttrVendorValueXQ is printed as XQ; any other reading
    // prints as read.
    block += line("\tVendor:           ", vendor == api.PhysicalDriveAttrVendorValueXQ ? "XQ" : vendor);
    block += line("\tImmediate:        ", a(api.PhysicalDriveAttrImmediate));
    block += line("\tFFWDL/TFWDL:      ",
                  orZero(a(api.PhysicalDriveAttrFFWDL)) + "/" + orZero(a(api.PhysicalDriveAttrTFWDL)));
    block += line("\tSPC Revision:     ", a(api.PhysicalDriveAttrSPCRev));
    block += line("\tActivateUcode:    ", a(api.PhysicalDriveAttrActivateUcode));
    block += line("\tPOA Support:      ", a(api.PhysicalDriveAttrPOA_SUP));
    block += line("\tHRA Support:      ", a(api.PhysicalDriveAttrHRA_SUP));
    block += line("\tDeviceBufSize:    ", a(api.PhysicalDriveAttrDevBufSize));
    // The mode fields are read as decimal integers and shown in hex, so a reading of 26 prints as
    // 0x1a and a non-numeric one as 0x0.
    block += line("\tFastWrBufModes:   0x", lowerHex(getAttributeAsInt(api.PhysicalDriveAttrFastWrBufModes)));
    block += line("\tSuppWrBufModes:   0x", lowerHex(getAttributeAsInt(api.PhysicalDriveAttrSuppWrBufModes)));
    block += line("\tSerial Number:    ", a(api.PhysicalDriveAttrSerialNumber));
    block += line("\tStatus:           ", a(api.PhysicalDriveAttrStatus));
    // The two host lines need a host that has its own interface; otherwise both print UNKNOWN
    // instead of reading through null.
    const bool knownHost = host != nullptr && host->getInterface() != nullptr;
    block += line("\tController:       ", knownHost ? host->getDisplayName() : "UNKNOWN");
    block += line("\tCtrl Immediate:   ", knownHost ? host->getAttribute(api.CtrlAttrImmediate) : "UNKNOWN");
    return block;
}

// Returns the labelled lines for one type code, each line tab-indented and newline-terminated; an
// unknown code gives an empty block. Precondition: hwInterface is set.
std::string DeviceBase::typeBlock(int32_t type) const
{
    const StorageApiInterface& api = *hwInterface;
    auto a = [this](const std::string& identifier) { return getAttribute(identifier); };
    switch (type) {
    case DeviceTypeExpander:
        return line("\tID:            ", id) + line("\tBox:           ", a(api.ExpanderAttrBox)) +
               line("\tPort:          ", a(api.ExpanderAttrPort)) +
               line("\tVendor:        ", a(api.ExpanderAttrVendor)) +
               line("\tFirmware:      ", a(api.ExpanderAttrFirmware)) +
               line("\tStatus:        ", a(api.ExpanderAttrStatus));
    case DeviceTypeSep:
        return line("\tID:       ", id) + line("\tBox:      ", a(api.SEPAttrBox)) +
               line("\tPort:     ", a(api.SEPAttrPort)) + line("\tDevice:   ", a(api.SEPAttrNumber)) +
               line("\tModel:    ", a(api.SEPAttrMarketName)) + line("\tType:     ", a(api.SEPAttrType)) +
               line("\tProduct:  ", a(api.SEPAttrProduct)) + line("\tVendor:   ", a(api.SEPAttrVendor)) +
               line("\tFirmware: ", a(api.SEPAttrFirmware)) + line("\tWWID:     ", a(api.SEPAttrWWID)) +
               line("\tStatus:   ", a(api.SEPAttrStatus));
    case DeviceTypeEnclosure:
        return line("\tID:            ", id) + line("\tBox:           ", a(api.EnclosureAttrBox)) +
               line("\tPort:          ", a(api.EnclosureAttrPort)) +
               line("\tModel:         ", a(api.EnclosureAttrMarketName)) +
               line("\tProduct:       ", a(api.EnclosureAttrProduct)) +
               line("\tVendor:        ", a(api.EnclosureAttrVendor)) +
               line("\tFirmware:      ", a(api.EnclosureAttrFirmware)) +
               line("\tSerial Number: ", a(api.EnclosureAttrSerialNumber)) +
               line("\tLocation:      ", a(api.EnclosureAttrLocation)) +
               line("\tStatus:        ", a(api.EnclosureAttrStatus)) +
               line("\tFan Status:    ", a(api.EnclosureAttrFanStatus)) +
               line("\tPSU Status:    ", a(api.EnclosureAttrPSUStatus)) +
               line("\tTemp Status:   ", a(api.EnclosureAttrTempStatus));
    case DeviceTypePhysicalDrive:
    case DeviceTypePhysicalDrive4kn:
    case DeviceTypeNonKorvexDrive:
        return driveBlock();
    case DeviceTypeDriveCage:
        return line("\tID:       ", id) + line("\tProduct:  ", a(api.DriveCageAttrProduct)) +
               line("\tVendor:   ", a(api.DriveCageAttrVendor)) +
               line("\tFirmware: ", a(api.DriveCageAttrFirmware)) + line("\tBays:     ", a(api.DriveCageAttrBays)) +
               line("\tStatus:   ", a(api.DriveCageAttrStatus));
    case DeviceTypeGenericHba:
    case DeviceTypeCsmiHba:
    case DeviceTypeNvmeHba: {
        // A non-empty build is joined with a dot, so firmware 1.2 and build 34 print as 1.2.34.
        const std::string build = a(api.CtrlAttrFirmwareBuild);
        return line("\tName:     ", a(api.HbaAttrName)) + line("\tID:       ", id) +
               line("\tFirmware: ", a(api.CtrlAttrFirmware) + (build.empty() ? "" : "." + build)) +
               line("\tStatus:   ", a(api.HbaAttrStatus));
    }
    case DeviceTypeArrayController: {
        // For controllers the firmware comes from getFirmwareVersion and a build is joined with b,
        // giving 1.2b34 for the same readings.
        const std::string build = a(api.CtrlAttrFirmwareBuild);
        // The status text may span several lines; turning each newline into newline-tab keeps its
        // continuation lines inside the block's indent.
        return line("\tID:                 ", id) +
               line("\tFirmware:           ", getFirmwareVersion() + (build.empty() ? "" : "b" + build)) +
               line("\tCPLD Revision:           ", a(api.CtrlAttrCPLDRevision)) +
               line("\tImmediate:               ", a(api.CtrlAttrImmediate)) +
               line("\tController Mode:         ", a(api.CtrlAttrControllerMode)) +
               line("\tPending Controller Mode: ", a(api.CtrlAttrPendingControllerMode)) +
               line("\tFlash Direct:            ", a(api.CtrlAttrFlashDirect)) +
               line("\tZMR:                     ", a(api.CtrlAttrZmrMode)) +
               line("\tDriver:                  ", a(api.CtrlAttrDriverName) + " v" + a(api.CtrlAttrDriverVersion)) +
               line("\tSerial Number:           ", a(api.CtrlAttrSerialNumber)) +
               line("\tSubsystem ID:            ", a(api.CtrlAttrSubSystemIdHex)) +
               line("\tStatus:                  ", replaceAll(getControllerStatusText(), "\n", "\n\t"));
    }
    case DeviceTypeArray:
        return line("\tID:        ", id) + line("\tNumber:    ", a(api.ArrayAttrNumber)) +
               line("\tInterface: ", a(api.ArrayAttrInterface)) + line("\tType:      ", a(api.ArrayAttrType)) +
               line("\tStatus:    ", a(api.ArrayAttrStatus));
    case DeviceTypeLogicalDrive:
        return line("\tID:            ", id) + line("\tRAID:          ", a(api.LunAttrRaid)) +
               line("\tType:          ", a(api.LunAttrType)) + line("\tStatus:        ", a(api.LunAttrStatus)) +
               line("\tState:         ", a(api.LunAttrState)) +
               line("\tParity Groups: ", a(api.LunAttrParityGroups)) +
               line("\tStripe Size:   ", a(api.LunAttrStripeSize)) +
               line("\tUnique ID:     ", a(api.LunAttrUniqueID));
    case DeviceTypeMirrorGroup:
        return line("\tID:   ", id) + line("\tType: ", a(api.MirrorGroupAttrType));
    case DeviceTypeParityGroup:
        return line("\tID:   ", id) + line("\tType: ", a(api.ParityGroupAttrType));
    case DeviceTypePort:
        return line("\tID:            ", id) + line("\tName:          ", a(api.PortAttrName)) +
               line("\tBMIC ID:       ", a(api.PortAttrID)) + line("\tMode:          ", a(api.PortAttrMode)) +
               line("\tPending Mode:  ", a(api.PortAttrPendingMode));
    default:
        return {};
    }
}

std::string DeviceBase::print() const
{
    const int32_t type = getDeviceType();
    std::string text = getDisplayName();
    // Unknown devices print the name alone; every other type gets its type block on the following
    // lines.
    if (type != DeviceTypeUnknown) {
        text += "\n" + typeBlock(type);
    }
    // The whole text is escaped again because typeBlock's attribute values are not escaped on
    // their own; the already escaped name is unchanged by this.
    escapeNonPrintable(text);
    return text;
}

void DeviceBase::printNode(std::string& output, std::string& indent) const
{
    // Every embedded newline is followed by the current indent, so a multi-line printout stays
    // aligned under its first line.
    const std::string breakWithIndent = "\n" + indent;
    output += indent;
    // trimRight drops trailing white space such as the block's last newline, so the single newline
    // added below ends the entry without a blank line.
    output += replaceAll(trimRight(print()), "\n", breakWithIndent);
    output += "\n";
    // Associates are listed by display name only and are not descended into.
    if (!associates.empty()) {
        output += indent + "===== ASSOCIATES =====\n";
        for (const DeviceBase* associate : associates) {
            output += indent;
            output += replaceAll(trimRight(associate->getDisplayName()), "\n", breakWithIndent);
            output += "\n";
        }
        output += indent + "=== END ASSOCIATES ===\n";
    }
    // The indent is shared by reference: one tab is pushed for the children and popped after them,
    // so siblings print at the same depth and the caller gets its indent back unchanged.
    indent += '\t';
    for (const DeviceBase* child : children) {
        child->printNode(output, indent);
    }
    indent.pop_back();
}

void DeviceBase::printTree(std::string& output) const
{
    // The output is replaced, not appended to, and room for countSubtree nodes at
    // kNodePrintReserve bytes each is reserved up front.
    output.clear();
    output.reserve(static_cast<size_t>(countSubtree()) * kNodePrintReserve);
    std::string indent;
    printNode(output, indent);
}

} // namespace hal
