/*
 * Reads SENSE SUBSYSTEM INFORMATION and SENSE CONTROLLER PARAMETERS from an array controller once
 * its identify succeeds, and turns each fixed-size port record into a published Port child.
 * PublishPorts walks the internal records and then the external ones, numbering ports across both
 * kinds. Each port then passes through PublishPortRecord, optionally PublishPortRateLimit, and
 * PublishManagedCable, which all read the same reply at fixed offsets. Each offset in a kind's
 * table grows with the port's place, so one bounds check on the 32-byte record guards every read
 * from the record itself. Names and cable records are checked on their own through Inside.
 */
#include "velk/operations/discover/DiscoverPorts.h"

#include <bitset>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/HexText.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/Port.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Where one kind of port lies in SENSE SUBSYSTEM INFORMATION.
struct PortKind {
    // These are offsets into the reply, not values. count is the offset of the byte that holds how
    // many ports of the kind the reply lists, and each other offset is where place 0 of that field
    // starts.
    std::size_t count;
    std::size_t shortNames;  // 2 characters, 12 bytes apart
    std::size_t records;     // 32 bytes apart
    std::size_t longNames;   // 8 characters, 8 bytes apart
    char suffix;             // of the name made up from the port's place
    const char* location;
};

// An internal port at place 2 has its record at 708 + 32*2 = 772, its short name at 504 + 12*2 =
// 528 and its long name at 1584 + 8*2 = 1600.
constexpr PortKind kInternal{492, 504, 708, 1584, 'I', ATTR_VALUE_PORT_LOCATION_INTERNAL};
constexpr PortKind kExternal{493, 600, 964, 1648, 'E', ATTR_VALUE_PORT_LOCATION_EXTERNAL};
constexpr std::size_t kShortNameStride = 12;
constexpr std::size_t kShortNameSize = 2;
constexpr std::size_t kLongNameSize = 8;
constexpr std::size_t kRecordSize = 32;

// Port record fields.
constexpr std::size_t kSasAddressSize = 8;
constexpr std::size_t kConnectionNumber = 8;
constexpr std::size_t kPortMode = 9;
constexpr std::size_t kModeSupportBitmap = 10;
constexpr std::size_t kRateLimit = 11;
constexpr uint8_t kCountedModeBits = 0x7F;  // bit 7 is not a mode

// SENSE CONTROLLER PARAMETERS: the pending mode of connection c at 207 + c.
constexpr std::size_t kPendingModes = 207;

// Managed-cable records.
constexpr std::size_t kCables = 1260;
constexpr std::size_t kCableSize = 40;
constexpr std::size_t kCablePartNumber = 4;
constexpr std::size_t kCablePartNumberSize = 16;
constexpr std::size_t kCableRevision = 20;
constexpr std::size_t kCableRevisionSize = 2;
constexpr std::size_t kCableSerial = 22;
constexpr std::size_t kCableSerialSize = 16;
constexpr std::size_t kCableLength = 38;
// These are bit numbers within the 32-bit word that starts each cable record.
constexpr unsigned kCableConnected = 0;
constexpr unsigned kForeignCable = 2;
constexpr unsigned kLinkFaults = 3;
constexpr unsigned kFirmwareCommunicationError = 16;
constexpr unsigned kFirmwareDisabled = 17;

// The controller families whose cables report their state.
bool ManagesCables(const Core::Device& controller)
{
    // The family comes from the controller's attribute text, not from a reply. Any other family,
    // or none, leaves the port with no cable attributes.
    const std::string family = controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    return family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL ||
           family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY ||
           family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE;
}

template <class Record>
bool Inside(const Common::copy_ptr<Record>& reply, std::size_t offset, std::size_t width)
{
    // False when the reply holds no bytes or when the field would end past byte_size. A field
    // ending exactly at the last byte counts as inside.
    return reply.bytes() != nullptr && offset + width <= reply.byte_size();
}

// The trimmed text of a field up to its first NUL; empty when the field
// does not lie wholly inside the reply.
std::string TrimmedField(const DiscoverPorts::SubsystemInformation& reply, std::size_t offset, std::size_t width)
{
    if (!Inside(reply, offset, width)) {
        return std::string();
    }
    return Common::Trim(Common::FieldToString(reinterpret_cast<const char*>(reply.bytes() + offset), width));
}

std::string PortName(const DiscoverPorts::SubsystemInformation& reply, const PortKind& kind, std::size_t place,
                     bool longNames)
{
    // Example: with long names off or empty and an empty two-character name, internal place 0
    // becomes "1I" and external place 2 becomes "3E".
    std::string name;
    if (longNames) {
        name = TrimmedField(reply, kind.longNames + kLongNameSize * place, kLongNameSize);
    }
    if (name.empty()) {
        name = TrimmedField(reply, kind.shortNames + kShortNameStride * place, kShortNameSize);
    }
    if (name.empty()) {
        name = std::to_string(place + 1) + kind.suffix;
    }
    return name;
}

}  // namespace

DiscoverPorts::DiscoverPorts() = default;

DiscoverPorts::~DiscoverPorts() = default;

std::string DiscoverPorts::GetName() const
{
    return OPERATION_DISCOVER_PORTS;
}

Core::OperationReturn DiscoverPorts::visit(Schema::ArrayController& controller)
{
    // The controller is both the device that receives the ports and the BMIC side the commands go
    // through.
    return PublishPorts(controller, controller, controller.GetDeviceAddress());
}

Core::OperationReturn DiscoverPorts::PublishPorts(Core::Device& controller, BMICDevice& bmic,
                                                  const std::string& address)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SenseControllerCommand<IdentifyControllerTrait> identify;
    SendCommandAndPublishStatus(identify, bmic, result);
    if (!result.IsSuccess()) {
        return result;
    }
    const bool mixedMode = controller.IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    const bool longNames = controller.IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    const bool rateLimits = controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED);

    SenseControllerCommand<SenseSubsystemInformationTrait> subsystem;
    SenseControllerCommand<SenseControllerParametersTrait> parameters;
    // The || short-circuits, so parameters is not sent when subsystem fails. Either failure
    // returns the still-successful result with no ports published.
    if (!subsystem.Send(bmic) || !parameters.Send(bmic)) {
        return result;
    }
    const SubsystemInformation& reply = subsystem.GetBuffer();

    // External ports are numbered after every internal port the reply
    // counts, published or not.
    uint16_t firstId = 0;
    // Example: 4 internal and 2 external ports get ids 0-3 and 4-5.
    for (const PortKind* kind : {&kInternal, &kExternal}) {
        const uint8_t count = ReplyByte(reply, kind->count);
        for (std::size_t place = 0; place < count; ++place) {
            const std::size_t record = kind->records + kRecordSize * place;
            if (!Inside(reply, record, kRecordSize)) {
                // Records lie at rising offsets, so once one runs past the reply every later place
                // of this kind does too.
                break;
            }
            const uint16_t id = static_cast<uint16_t>(firstId + place);
            Common::shared_ptr<Core::Device> port(new Schema::Port(address, id));
            PublishInitialAttribute(*port, ATTR_NAME_PORT_ID, Common::UShortToString(id));
            PublishInitialAttribute(*port, ATTR_NAME_PORT_NAME, PortName(reply, *kind, place, longNames));
            PublishInitialAttribute(*port, ATTR_NAME_PORT_LOCATION, kind->location);
            if (rateLimits) {
                PublishPortRateLimit(*port, reply, record);
            }
            // The parameters buffer is passed along only so that mixed-mode ports can look up
            // their pending mode.
            PublishPortRecord(*port, reply, record, mixedMode, parameters.GetBuffer(), id);
            PublishManagedCable(controller, *port, reply, place);
            PublishChild(controller, port);
        }
        // Only the value set after the internal pass is used. The value set after the external
        // pass is never read.
        firstId = count;
    }
    return result;
}

void DiscoverPorts::PublishPortRecord(Core::Device& port, const SubsystemInformation& reply, std::size_t record,
                                      bool mixedMode, const ControllerParameters& parameters, uint16_t portId)
{
    // The record's first 8 bytes become hex text with no separator. The caller has already checked
    // that the whole record lies inside the reply.
    PublishInitialAttribute(port, ATTR_NAME_SAS_ADDRESS, Common::BytesToHexString(reply.bytes() + record, kSasAddressSize, ""));
    if (!mixedMode) {
        // Without mixed modes, the published connection number is the port's own id, not the
        // record's connection byte.
        PublishInitialAttribute(port, ATTR_NAME_PORT_CONNECTION_NUMBER, Common::UShortToString(portId));
        return;
    }
    const uint8_t connection = ReplyByte(reply, record + kConnectionNumber);
    const uint8_t mode = ReplyByte(reply, record + kPortMode);
    // The pending mode is indexed by the record's connection byte, not by port id. For example,
    // connection 3 reads parameters byte 210.
    const uint8_t pending = ReplyByte(parameters, kPendingModes + connection);
    const uint8_t supported = ReplyByte(reply, record + kModeSupportBitmap);
    const std::string current = GetPortModeValue(mode);
    PublishInitialAttribute(port, ATTR_NAME_PORT_CONNECTION_NUMBER, Common::ByteToString(connection));
    PublishInitialAttribute(port, ATTR_NAME_PORT_MODE, current);
    PublishInitialAttribute(port, ATTR_NAME_PENDING_PORT_MODE, GetPendingPortModeValue(pending));
    PublishInitialAttribute(port, ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, Common::ByteToString(supported));
    // Only bits 0 to 6 are counted. Supported 0x83 counts two modes, giving FALSE. 0x80 counts
    // none, so it is reported as TRUE, the same as a single bit.
    PublishInitialAttribute(port, ATTR_NAME_PORT_HAS_ONE_MODE,
            std::bitset<8>(supported & kCountedModeBits).count() > 1 ? ATTR_VALUE_PORT_HAS_ONE_MODE_FALSE
                                                                     : ATTR_VALUE_PORT_HAS_ONE_MODE_TRUE);
    // The two columns name the same modes in the same order.
    PublishInitialAttribute(port, ATTR_NAME_PORT_MODE_CHANGED,
            current != GetPortModeValue(pending) ? ATTR_VALUE_PORT_MODE_CHANGED_TRUE
                                                 : ATTR_VALUE_PORT_MODE_CHANGED_FALSE);
}

void DiscoverPorts::PublishPortRateLimit(Core::Device& port, const SubsystemInformation& reply, std::size_t record)
{
    PublishInitialAttribute(port, ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT, PortPhyRateLimitText(ReplyByte(reply, record + kRateLimit)));
}

std::string DiscoverPorts::PortPhyRateLimitText(uint8_t code)
{
    // Only codes 8 to 12 map to a rate. Zero or any other code yields the disable text.
    switch (code) {
    case 8:
        return ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_1GB;
    case 9:
        return ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_3GB;
    case 10:
        return ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_6GB;
    case 11:
        return ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_12GB;
    case 12:
        return ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_24GB;
    default:
        return ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_DISABLE;
    }
}

void DiscoverPorts::PublishManagedCable(const Core::Device& controller, Core::Device& port,
                                        const SubsystemInformation& reply, std::size_t k)
{
    // Cable record k starts at 1260 + 40*k, where k is the port's place within its own kind. Place
    // 1 reads bytes 1300 to 1339.
    const std::size_t at = kCables + kCableSize * k;
    if (!ManagesCables(controller) || !Inside(reply, at, kCableSize)) {
        return;
    }
    const uint32_t flags = ReplyWord(reply, at);
    if (!Bit(flags, kCableConnected)) {
        // An unconnected cable gets only this attribute. The flags, length and text fields are
        // skipped.
        PublishInitialAttribute(port, ATTR_NAME_MANAGED_CABLE_CONNECTED, ATTR_VALUE_MANAGED_CABLE_CONNECTED_FALSE);
        return;
    }
    PublishInitialAttribute(port, ATTR_NAME_MANAGED_CABLE_CONNECTED, ATTR_VALUE_MANAGED_CABLE_CONNECTED_TRUE);
    const struct {
        unsigned bit;
        const char* name;
        const char* value;
    } marks[] = {
        {kForeignCable, ATTR_NAME_MANAGED_CABLE_NON_XQ_CABLE_CONNECTED,
         ATTR_VALUE_MANAGED_CABLE_NON_XQ_CABLE_CONNECTED_TRUE},
        {kLinkFaults, ATTR_NAME_MANAGED_CABLE_HAS_LINK_FAULTS, ATTR_VALUE_MANAGED_CABLE_HAS_LINK_FAULTS_TRUE},
        {kFirmwareCommunicationError, ATTR_NAME_MANAGED_CABLE_FW_COMMUNICATION_ERROR,
         ATTR_VALUE_MANAGED_CABLE_FW_COMMUNICATION_ERROR_TRUE},
        {kFirmwareDisabled, ATTR_NAME_MANAGED_CABLE_FW_DISABLED, ATTR_VALUE_MANAGED_CABLE_FW_DISABLED_TRUE},
    };
    // Only set flags are published. A clear flag leaves its attribute absent rather than false.
    for (const auto& mark : marks) {
        if (Bit(flags, mark.bit)) {
            PublishInitialAttribute(port, mark.name, mark.value);
        }
    }
    PublishInitialAttribute(port, ATTR_NAME_MANAGED_CABLE_LENGTH, Common::UShortToString(ReplyShort(reply, at + kCableLength)));
    // Every text field ends at or before byte 40 of the record, so the cable bounds check above
    // already covers them.
    PublishInitialAttribute(port, ATTR_NAME_MANAGED_CABLE_SERIALNO, TrimmedField(reply, at + kCableSerial, kCableSerialSize));
    PublishInitialAttribute(port, ATTR_NAME_MANAGED_CABLE_REVISION, TrimmedField(reply, at + kCableRevision, kCableRevisionSize));
    PublishInitialAttribute(port, ATTR_NAME_MANAGED_CABLE_PARTNO, TrimmedField(reply, at + kCablePartNumber, kCablePartNumberSize));
}

}  // namespace Operations
