/*
 * Describes a logical drive whose identity is its drive number text under the controller above. It
 * also supplies helpers that turn raw controller replies into published values: a status text, a
 * RAID level text, and block counts that switch to 64-bit fields under controllers that support
 * drives beyond 2 TiB. IsSplitMirrorPartner works only on published attributes, so it finds a pair
 * only once both drives carry their signature and layout attributes. State values accumulate
 * through AddState.
 */
#include "velk/schema/LogicalDrive.h"

#include <iterator>

#include "velk/commands/DriveMap.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/List.h"
#include "velk/operations/FindParentController.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr int kDownward = 2;
// The all-ones value of a 32-bit field, which the code takes as a pointer to the matching 8-byte
// field.
constexpr uint64_t kPointsToWideField = 0xFFFFFFFFu;

// The status texts by code; codes past the table are unknown.
const char* const kStatusTexts[] = {
    ATTR_VALUE_STATUS_OK,
    ATTR_VALUE_STATUS_FAILED,
    ATTR_VALUE_STATUS_NOT_CONFIGURED,
    ATTR_VALUE_STATUS_INTERIM_RECOVERY,
    ATTR_VALUE_STATUS_READY_FOR_RECOVERY,
    ATTR_VALUE_STATUS_RECOVERING,
    ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED,
    ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED,
    ATTR_VALUE_STATUS_HARDWARE_IS_OVERHEATING,
    ATTR_VALUE_STATUS_HARDWARE_HAS_OVERHEATED,
    ATTR_VALUE_STATUS_EXPANDING,
    ATTR_VALUE_STATUS_NOT_YET_AVAILABLE,
    ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION,
    ATTR_VALUE_STATUS_DISABLED_FROM_SCSI_ID_CONFLICT,
    ATTR_VALUE_STATUS_EJECTED,
    ATTR_VALUE_STATUS_ERASE_IN_PROGRESS,
    ATTR_VALUE_STATUS_UNKNOWN,
    ATTR_VALUE_STATUS_UNKNOWN,
    ATTR_VALUE_STATUS_RPI_IN_PROGRESS,
    ATTR_VALUE_STATUS_RPI_QUEUED,
    ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY,
    ATTR_VALUE_STATUS_PLAINTEXT_VOLUME_REJECTED_IN_ENCRYPTING_MODE,
    ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION,
    ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING,
    ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF,
    ATTR_VALUE_STATUS_VOLUME_ENCODE_REQUESTED,
    ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEY_REQUESTED,
    ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER,
};

// A little-endian field of a configuration reply.
uint64_t ConfigurationField(const _LOGICAL_DRIVE_CONFIG& reply, size_t position, size_t width) {
    // Width 4 reads a 32-bit value and width 8 a 64-bit one, starting at the given byte position;
    // the buffer's size is passed along with it.
    return DriveMapLayout::ReadField(reply.bytes, sizeof reply.bytes, position, width);
}

// Both devices carry the attribute and its texts are equal.
bool EqualOnBoth(Core::Device& one, Core::Device& other, const char* name) {
    // A name missing on either side counts as a mismatch, so two drives that both lack it are not
    // equal here.
    return one.HasAttribute(name) && other.HasAttribute(name) &&
           one.GetAttributeText(name) == other.GetAttributeText(name);
}

bool IsStriped(Core::Device& drive) { return drive.GetAttributeText(ATTR_NAME_RAID) == ATTR_VALUE_RAID_0; }

bool IsMirrored(Core::Device& drive) {
    const std::string raid = drive.GetAttributeText(ATTR_NAME_RAID);
    // RAID 10 counts as mirrored, along with RAID 1.
    return raid == ATTR_VALUE_RAID_1 || raid == ATTR_VALUE_RAID_10;
}

// The total blocks of a drive, a mirrored drive's halved under n-way mirroring.
long long ComparableTotal(Core::Device& drive, bool nway) {
    long long total = Common::ParseInt64(drive.GetAttributeText(ATTR_NAME_TOTAL_BLOCKS));
    // A 2000-block RAID 1 drive compares as 1000 blocks, which matches a 1000-block RAID 0
    // partner.
    if (nway && IsMirrored(drive)) total >>= 1;
    return total;
}

// Matching encryption settings, asked only of an encrypting controller.
bool EncryptionMatches(Core::Device& drive, Core::Device& other) {
    if (!EqualOnBoth(drive, other, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION)) return false;
    // With encryption off on both sides, the finer settings are not compared.
    if (drive.GetAttributeText(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION) != ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON) {
        return true;
    }
    static const char* const kStates[] = {
        ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT,          ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT,
        ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING,    ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING,
        ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING,
    };
    // Each of these five must be present and equal on both drives.
    for (const char* name : kStates) {
        if (!EqualOnBoth(drive, other, name)) return false;
    }
    const char* volatileKeys = ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE;
    // The volatile-keys flag may be absent on both drives; if it is present on just one,
    // EqualOnBoth below fails.
    if (!drive.HasAttribute(volatileKeys) && !other.HasAttribute(volatileKeys)) return true;
    return EqualOnBoth(drive, other, volatileKeys);
}

}  // namespace

LogicalDrive::LogicalDrive(uint16_t number, const std::string& address)
    : ConcreteSCSIDevice(address), ConcreteLogicalIODevice(address) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    AddAttribute(Attribute(ATTR_NAME_DRIVE_NUMBER, Common::UShortToString(number)));
}

// Every base is copied explicitly, each from the same source.
LogicalDrive::LogicalDrive(const LogicalDrive& other)
    : CloneableInherit(other), BMICForwardDevice(other), ConcreteSCSIDevice(other), ConcreteLogicalIODevice(other),
      DeviceOperationRegistry<LogicalDrive>(other) {}

LogicalDrive::~LogicalDrive() = default;

bool LogicalDrive::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    // Matches on the type attribute text rather than by a cast, so any device published as a
    // logical drive with equal number text counts. A null pointer is rejected first.
    return other && other->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_LOGICAL_DRIVE &&
           other->GetAttributeText(ATTR_NAME_DRIVE_NUMBER) == GetAttributeText(ATTR_NAME_DRIVE_NUMBER);
}

std::string LogicalDrive::BuildUniqueId() {
    return NestedUniqueId(*this, FindControllerAbove(*this), ",LD:", GetAttributeText(ATTR_NAME_DRIVE_NUMBER));
}

Core::OperationReturn LogicalDrive::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorLogicalDrive>(*this, operation);
}

uint16_t LogicalDrive::GetDriveNumber() {
    unsigned short number = 0;
    // number starts at 0 and is handed to StringToUInt16 to be filled from the attribute text.
    Common::StringToUInt16(number, GetAttributeText(ATTR_NAME_DRIVE_NUMBER));
    return number;
}

std::string LogicalDrive::StatusText(const _LOGICAL_DRIVE_STATUS& reply) {
    constexpr size_t kEraseByte = 538;
    constexpr unsigned char kEraseInProgress = 0x80;
    const uint8_t code = reply.bytes[0];
    // Codes 16 and 17 map to unknown, as does every code from 28 upward; code 5, for example,
    // gives the recovering text.
    const std::string text = code < std::size(kStatusTexts) ? kStatusTexts[code] : ATTR_VALUE_STATUS_UNKNOWN;
    // Only an OK code is overridden, so any other status hides the erase bit.
    if (text == ATTR_VALUE_STATUS_OK && (reply.bytes[kEraseByte] & kEraseInProgress) != 0) {
        return ATTR_VALUE_STATUS_ERASE_IN_PROGRESS;
    }
    return text;
}

std::string LogicalDrive::RaidLevelText(uint8_t faultTolerance, uint8_t g, uint16_t w) {
    switch (faultTolerance) {
    case 0:
        return ATTR_VALUE_RAID_0;
    case 1:
        return ATTR_VALUE_RAID_4;
    case 2:
        // For example, fault tolerance 2 with w 1 gives RAID 1, and with w 3 gives RAID 10.
        return w == 1 ? ATTR_VALUE_RAID_1 : ATTR_VALUE_RAID_10;
    case 3:
        return g == 2 ? ATTR_VALUE_RAID_5 : ATTR_VALUE_RAID_50;
    case 4:
        return ATTR_VALUE_RAID_51;
    case 5:
        return g == 2 ? ATTR_VALUE_RAID_6 : ATTR_VALUE_RAID_60;
    case 6:
        // Fault tolerance 6 has no text unless g is 2. Then a w of 2 or less gives the 1TRX text,
        // and anything larger gives the 10TRX text.
        if (g != 2) return std::string();
        return w <= 2 ? ATTR_VALUE_RAID_1TRX : ATTR_VALUE_RAID_10TRX;
    default:
        // Fault tolerance codes 7 and up have no level.
        return std::string();
    }
}

void LogicalDrive::GetBlockCounts(const _LOGICAL_DRIVE_CONFIG& reply, uint64_t& dataOffset,
                                  uint64_t& blocksPerDrive) {
    GetBlockCounts(GetSharedThis(), reply, dataOffset, blocksPerDrive);
}

void LogicalDrive::GetBlockCounts(Common::shared_ptr<Core::Device> device, const _LOGICAL_DRIVE_CONFIG& reply,
                                  uint64_t& dataOffset, uint64_t& blocksPerDrive) {
    const uint64_t offset32 = ConfigurationField(reply, 66, 4);
    const uint64_t blocks32 = ConfigurationField(reply, 78, 4);
    // The 32-bit values, read from bytes 66 and 78, are the result whenever the wide fields are
    // not consulted.
    dataOffset = offset32;
    blocksPerDrive = blocks32;

    Common::shared_ptr<Core::Device> above = Operations::FindParentController(device);
    if (!above) return;  // a drive detached from its controller keeps the 32-bit counts
    Core::DeviceFinder finder(above);
    finder.AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    // The device found must carry the array-controller type. Without such a device, or without its
    // 2 TiB flag set to true, the 32-bit values stand.
    Common::shared_ptr<Core::Device> controller = finder.Find(kDownward);
    if (!controller || controller->GetAttributeText(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED) !=
                           ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE) {
        return;
    }
    // Each field is widened on its own. With blocks32 at 0xFFFFFFFF and offset32 at 2048, only the
    // block count is read from byte 242, and the offset stays 2048.
    if (offset32 == kPointsToWideField) dataOffset = ConfigurationField(reply, 234, 8);
    if (blocks32 == kPointsToWideField) blocksPerDrive = ConfigurationField(reply, 242, 8);
}

void LogicalDrive::AddState(const std::string& text) {
    Common::list<Core::AttributeValue> states;
    // Prior values are kept in order and the new one goes at the end; a repeated text is appended
    // again.
    if (HasAttribute(ATTR_NAME_STATE)) states = GetAttribute(ATTR_NAME_STATE).ToList();
    states.push_back(Core::AttributeValue(text));
    // The whole list is written back under the state name.
    AddAttribute(Attribute(ATTR_NAME_STATE, Core::AttributeValue(states)));
}

bool LogicalDrive::IsSplitMirrorPartner(Common::shared_ptr<Core::Device> controller, LogicalDrive& other) {
    // A drive is never its own partner, so two drives with an equal number are rejected.
    if (GetDriveNumber() == other.GetDriveNumber()) return false;
    // Each drive's other-signature must equal the partner's signature, checked in both directions;
    // a missing signature on either side fails the check.
    if (!HasAttribute(ATTR_NAME_SIGNATURE_OTHER) || !other.HasAttribute(ATTR_NAME_SIGNATURE) ||
        GetAttributeText(ATTR_NAME_SIGNATURE_OTHER) != other.GetAttributeText(ATTR_NAME_SIGNATURE)) {
        return false;
    }
    if (!HasAttribute(ATTR_NAME_SIGNATURE) || !other.HasAttribute(ATTR_NAME_SIGNATURE_OTHER) ||
        GetAttributeText(ATTR_NAME_SIGNATURE) != other.GetAttributeText(ATTR_NAME_SIGNATURE_OTHER)) {
        return false;
    }

    // A null controller turns off both n-way mirroring and the encryption check.
    const bool nway = controller && controller->GetAttributeText(ATTR_NAME_NWAY_MIRRORING_ENABLED) ==
                                        ATTR_VALUE_NWAY_MIRRORING_ENABLED_TRUE;
    // Without n-way mirroring, only two RAID 0 halves fit. With it, a RAID 0 half may also pair
    // with a RAID 1 or RAID 10 half, whose halved total is then compared.
    const bool levelsFit = (IsStriped(*this) && IsStriped(other)) ||
                           (nway && IsStriped(*this) && IsMirrored(other)) ||
                           (nway && IsMirrored(*this) && IsStriped(other));
    if (!levelsFit) return false;
    if (ComparableTotal(*this, nway) != ComparableTotal(other, nway)) return false;

    // Stripe size, sectors, accelerator setting and data offset must all be present and equal on
    // both drives.
    static const char* const kLayout[] = {ATTR_NAME_STRIPE_SIZE, ATTR_NAME_SECTORS, ATTR_NAME_ARRAY_ACCELERATOR,
                                          ATTR_NAME_DATA_OFFSET};
    for (const char* name : kLayout) {
        if (!EqualOnBoth(*this, other, name)) return false;
    }

    const bool encrypting =
        controller && controller->GetAttributeText(ATTR_NAME_ENCRYPTION_ENABLED) == ATTR_VALUE_ENCRYPTION_ENABLED_TRUE;
    // Encryption settings matter only when the controller reports encryption as enabled.
    return !encrypting || EncryptionMatches(*this, other);
}

}  // namespace Schema
