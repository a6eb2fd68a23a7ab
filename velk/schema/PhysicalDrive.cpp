/*
 * Models a physical drive below an array controller and turns controller data into attribute
 * texts. The constructor publishes type, device number and, for known codes, drive type.
 * IsSameDevice and Update match and refresh twins by device number, and BuildUniqueId nests that
 * number under the controller found above the parent. ReadIdentifyPhysicalDrive fills a buffer of
 * exactly kIdentifySize bytes, which the static text methods then read through ReadField at fixed
 * offsets. Failure-reason, interface and external-array codes go through LookUp over small tables;
 * link-rate codes go through one switch shared by three value sets.
 */
#include "velk/schema/PhysicalDrive.h"

#include <algorithm>
#include <cstring>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/ReplyFields.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/operations/FindParentController.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Offsets in the identify-physical-drive reply.
constexpr std::size_t kSolidStateWord = 116;
// The byte holding the interface / protocol code; InterfaceText, MediaTypeText and ProtocolText
// all start from it.
constexpr std::size_t kInterfaceCode = 120;
// A flag byte whose 0x20 bit marks solid state even when the word at kSolidStateWord is not 1.
constexpr std::size_t kMediaFlags = 1222;
// A four-byte flag word; SmrSupportText tests its bits 11 to 13.
constexpr std::size_t kShingledFlags = 1932;

// Codes that media type and protocol single out. Codes 3 and 4, the logical SATA and SAS
// interfaces, are not among them, so they get the OTHER media type and protocol.
constexpr uint8_t kCodeSata = 1;
constexpr uint8_t kCodeSas = 2;
constexpr uint8_t kCodeNvme = 9;

// A little-endian field of the reply; bytes past its end read as 0.
uint32_t ReadField(const Common::copy_ptr<unsigned char>& identify, std::size_t offset, std::size_t width) {
    // Callers ask only for widths of 1 or 4 bytes, so the value fits the 32-bit result.
    return static_cast<uint32_t>(ReadLittleEndianField(identify.bytes(), identify.byte_size(), offset, width));
}

bool IsSolidState(const Common::copy_ptr<unsigned char>& identify) {
    // Either test is enough. For example, word 0 with flag byte 0x24 is solid state, because 0x24
    // & 0x20 is nonzero.
    return ReadField(identify, kSolidStateWord, 4) == 1 || (ReadField(identify, kMediaFlags, 1) & 0x20) != 0;
}

// A code without a value returns nullptr, and the constructor then publishes nothing. For example,
// code 8 adds no drive-type attribute, though driveType_ still keeps 8.
const char* DriveTypeValue(int code) {
    switch (code) {
        case 0:
        case 5:
            return ATTR_VALUE_DRIVE_TYPE_DATA;
        case 1:
        case 6:
            return ATTR_VALUE_DRIVE_TYPE_SPARE;
        case 2:
            return ATTR_VALUE_DRIVE_TYPE_UNASSIGNED;
        case 3:
            return ATTR_VALUE_DRIVE_TYPE_HBA_MODE;
        case 4:
            return ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING;
        case 7:
            return ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID;
        default:
            return nullptr;
    }
}

// One row of a code-to-text table searched by LookUp.
struct CodeText {
    uint8_t code;
    const char* text;
};

// The codes have gaps: 44 to 47, 57 to 63, 67 to 0x7F and anything above 0x83 have no row, so they
// map to UNKNOWN.
const CodeText kFailureReasons[] = {
    {0, ATTR_VALUE_LAST_FAILURE_REASON_NO_FAILURE},
    {1, ATTR_VALUE_LAST_FAILURE_REASON_INIT_REPLACEMENT_TOO_SMALL},
    {2, ATTR_VALUE_LAST_FAILURE_REASON_ERROR_ERASING_RIS},
    {3, ATTR_VALUE_LAST_FAILURE_REASON_ERROR_SAVING_RIS},
    {4, ATTR_VALUE_LAST_FAILURE_REASON_FAIL_DRIVE_COMMAND},
    {5, ATTR_VALUE_LAST_FAILURE_REASON_MARK_BAD_FAILED},
    {6, ATTR_VALUE_LAST_FAILURE_REASON_MARK_BAD_FAILED_IN_FINISH_REMAP},
    {7, ATTR_VALUE_LAST_FAILURE_REASON_TIMEOUT},
    {8, ATTR_VALUE_LAST_FAILURE_REASON_AUTOSENSE_FAILED},
    {9, ATTR_VALUE_LAST_FAILURE_REASON_MEDIUM_ERROR_1},
    {10, ATTR_VALUE_LAST_FAILURE_REASON_MEDIUM_ERROR_2},
    {11, ATTR_VALUE_LAST_FAILURE_REASON_NOT_READY_BAD_SENSE},
    {12, ATTR_VALUE_LAST_FAILURE_REASON_NOT_READY},
    {13, ATTR_VALUE_LAST_FAILURE_REASON_HARDWARE_ERROR},
    {14, ATTR_VALUE_LAST_FAILURE_REASON_ABORTED_COMMAND},
    {15, ATTR_VALUE_LAST_FAILURE_REASON_WRITE_PROTECTED},
    {16, ATTR_VALUE_LAST_FAILURE_REASON_SPIN_UP_FAILURE_IN_RECOVER},
    {17, ATTR_VALUE_LAST_FAILURE_REASON_REBUILD_WRITE_ERROR},
    {18, ATTR_VALUE_LAST_FAILURE_REASON_HOT_PLUG_REPLACEMENT_TOO_SMALL},
    {19, ATTR_VALUE_LAST_FAILURE_REASON_BUS_RESET_RECOVERY_ABORTED},
    {20, ATTR_VALUE_LAST_FAILURE_REASON_HOT_REMOVED},
    {21, ATTR_VALUE_LAST_FAILURE_REASON_INIT_REQUEST_SENSE_FAILED},
    {22, ATTR_VALUE_LAST_FAILURE_REASON_INIT_START_UNIT_FAILED},
    {23, ATTR_VALUE_LAST_FAILURE_REASON_INQUIRY_FAILED},
    {24, ATTR_VALUE_LAST_FAILURE_REASON_NON_DISK_DEVICE},
    {25, ATTR_VALUE_LAST_FAILURE_REASON_READ_CAPACITY_FAILED},
    {26, ATTR_VALUE_LAST_FAILURE_REASON_INVALID_BLOCK_SIZE},
    {27, ATTR_VALUE_LAST_FAILURE_REASON_HOT_PLUG_REQUEST_SENSE_FAILED},
    {28, ATTR_VALUE_LAST_FAILURE_REASON_HOT_PLUG_START_UNIT_FAILED},
    {29, ATTR_VALUE_LAST_FAILURE_REASON_WRITE_ERROR_AFTER_REMAP},
    {30, ATTR_VALUE_LAST_FAILURE_REASON_INIT_RESET_RECOVERY_ABORTED},
    {31, ATTR_VALUE_LAST_FAILURE_REASON_DEFERRED_WRITE_ERROR},
    {32, ATTR_VALUE_LAST_FAILURE_REASON_MISSING_IN_SAVE_RIS},
    {33, ATTR_VALUE_LAST_FAILURE_REASON_WRONG_REPLACE},
    {34, ATTR_VALUE_LAST_FAILURE_REASON_GDP_VPD_INQUIRY_FAILED},
    {35, ATTR_VALUE_LAST_FAILURE_REASON_GDP_MODE_SENSE_FAILED},
    {36, ATTR_VALUE_LAST_FAILURE_REASON_DRIVE_NOT_IN_48BIT_MODE},
    {37, ATTR_VALUE_LAST_FAILURE_REASON_HOT_PLUG_DRIVE_TYPE_MIX},
    {38, ATTR_VALUE_LAST_FAILURE_REASON_INIT_DRIVE_TYPE_MIX},
    {39, ATTR_VALUE_LAST_FAILURE_REASON_PROTOCOL_ADAPTER_FAILED},
    {40, ATTR_VALUE_LAST_FAILURE_REASON_FAULTY_ID_BAY_EMPTY},
    {41, ATTR_VALUE_LAST_FAILURE_REASON_FAULTY_ID_BAY_OCCUPIED},
    {42, ATTR_VALUE_LAST_FAILURE_REASON_FAULTY_ID_INVALID_BAY},
    {43, ATTR_VALUE_LAST_FAILURE_REASON_WRITE_RETRIES_FAILED},
    {48, ATTR_VALUE_LAST_FAILURE_REASON_INVALID_TARGET_TSH},
    {49, ATTR_VALUE_LAST_FAILURE_REASON_CHIM_HUNG_BUS},
    {50, ATTR_VALUE_LAST_FAILURE_REASON_HOT_PLUG_DOMAIN_VALIDATION_FAILED},
    {51, ATTR_VALUE_LAST_FAILURE_REASON_INIT_DOMAIN_VALIDATION_FAILED},
    {52, ATTR_VALUE_LAST_FAILURE_REASON_INIT_HOT_PLUG_PROBE_FAILED},
    {53, ATTR_VALUE_LAST_FAILURE_REASON_CHIM_SCAN_FAILED},
    {54, ATTR_VALUE_LAST_FAILURE_REASON_QUEUE_FULL_ON_ZERO},
    {55, ATTR_VALUE_LAST_FAILURE_REASON_SMART_ERROR_REPORTED},
    {56, ATTR_VALUE_LAST_FAILURE_REASON_PHY_RESET_FAILED},
    {64, ATTR_VALUE_LAST_FAILURE_REASON_ONLY_ONE_CTLR_CAN_SEE_DRIVE},
    {65, ATTR_VALUE_LAST_FAILURE_REASON_KC_VOLUME_FAILED},
    {66, ATTR_VALUE_LAST_FAILURE_REASON_UNEXPECTED_REPLACEMENT},
    {0x80, ATTR_VALUE_LAST_FAILURE_REASON_OFFLINE_ERASE},
    {0x81, ATTR_VALUE_LAST_FAILURE_REASON_OFFLINE_TOO_SMALL},
    {0x82, ATTR_VALUE_LAST_FAILURE_REASON_OFFLINE_DRIVE_TYPE_MIX},
    {0x83, ATTR_VALUE_LAST_FAILURE_REASON_OFFLINE_ERASE_COMPLETE},
};

// Code 9 has no row here, so an NVMe drive's interface text is INTERFACE_UNKNOWN even though
// ProtocolText names it NVMe.
const CodeText kInterfaces[] = {
    {0, ATTR_VALUE_INTERFACE_PARALLEL},     {1, ATTR_VALUE_INTERFACE_SATA},
    {2, ATTR_VALUE_INTERFACE_SAS},          {3, ATTR_VALUE_INTERFACE_SATA_LOGICAL},
    {4, ATTR_VALUE_INTERFACE_SAS_LOGICAL},  {5, ATTR_VALUE_INTERFACE_EXPANDER},
    {6, ATTR_VALUE_INTERFACE_SEP},          {7, ATTR_VALUE_INTERFACE_CONTROLLER},
    {8, ATTR_VALUE_INTERFACE_SMP},          {255, ATTR_VALUE_INTERFACE_PHY_NOT_CONNECTED},
};

// Codes 8 and above have no row and give ZMX_SUPPORT_UNKNOWN.
const CodeText kZmxSupport[] = {
    {0, ATTR_VALUE_ZMX_SUPPORT_DRIVE_SUPPORTED},
    {1, ATTR_VALUE_ZMX_SUPPORT_SINGLE_PORTED_DRIVE_NOT_SUPPORTED},
    {2, ATTR_VALUE_ZMX_SUPPORT_SATA_DRIVE_NOT_SUPPORTED},
    {3, ATTR_VALUE_ZMX_SUPPORT_SMALLER_CAPACITY_DRIVE_NOT_SUPPORTED},
    {4, ATTR_VALUE_ZMX_SUPPORT_UNRECOGNIZED_DRIVE},
    {5, ATTR_VALUE_ZMX_SUPPORT_UNSUPPORTED_CONFIGURATION_DATA_ON_DRIVE},
    {6, ATTR_VALUE_ZMX_SUPPORT_UNSUPPORTED_BLOCK_SIZE},
    {7, ATTR_VALUE_ZMX_SUPPORT_UNSUPPORTED_SMR_DRIVE},
};

template <std::size_t N>
std::string LookUp(const CodeText (&table)[N], uint8_t code, const char* otherwise) {
    // A linear scan in which the first matching row wins. The tables are small, and each code
    // appears in at most one row.
    for (const CodeText& row : table) {
        if (row.code == code) return row.text;
    }
    // For example, failure code 44 finds no row and returns the UNKNOWN text passed in.
    return otherwise;
}

// The link-rate codes, one value table per attribute; the last entry is the
// value of every other code.
struct LinkRateTexts {
    const char* phyDisabled;
    const char* negotiationFailed;
    const char* spinUpHold;
    const char* rate1_5;
    const char* rate3_0;
    const char* rate6_0;
    const char* rate12_0;
    const char* unknown;
};

std::string LinkRateText(const LinkRateTexts& texts, uint8_t code) {
    // Only codes 1 to 3 and 8 to 11 have their own text. For example, codes 0, 4 to 7 and 12 and
    // up all give texts.unknown.
    switch (code) {
        case 1:
            return texts.phyDisabled;
        case 2:
            return texts.negotiationFailed;
        case 3:
            return texts.spinUpHold;
        case 8:
            return texts.rate1_5;
        case 9:
            return texts.rate3_0;
        case 10:
            return texts.rate6_0;
        case 11:
            return texts.rate12_0;
        default:
            return texts.unknown;
    }
}

}  // namespace

// The cast keeps the low 16 bits of deviceNumber, and that stored value is what identity and the
// published number use.
PhysicalDrive::PhysicalDrive(const std::string& address, int deviceNumber, int driveType)
    : ConcreteSCSIDevice(address),
      ConcreteATADevice(address),
      deviceNumber_(static_cast<uint16_t>(deviceNumber)),
      driveType_(driveType) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    // The number is published as text because BuildUniqueId appends this attribute, not the field.
    AddAttribute(Attribute(ATTR_NAME_DEVICE_NUMBER, Common::UShortToString(deviceNumber_)));
    if (const char* type = DriveTypeValue(driveType)) AddAttribute(Attribute(ATTR_NAME_DRIVE_TYPE, type));
}

// Each base is copied explicitly, followed by both fields, because the class has several bases.
PhysicalDrive::PhysicalDrive(const PhysicalDrive& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      ConcreteSCSIDevice(other),
      ConcreteATADevice(other),
      DeviceOperationRegistry<PhysicalDrive>(other),
      deviceNumber_(other.deviceNumber_),
      driveType_(other.driveType_) {}

PhysicalDrive::~PhysicalDrive() = default;

bool PhysicalDrive::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const PhysicalDrive* drive = dynamic_cast<const PhysicalDrive*>(other.get());
    // The drive type is not compared, so a drive whose type code changes is still the same device;
    // Update then takes the new code.
    return drive != nullptr && drive->deviceNumber_ == deviceNumber_;
}

void PhysicalDrive::Update(Common::shared_ptr<Core::Device> twin) {
    ClearAttributes();
    // A twin that is not a PhysicalDrive only clears the attributes. The device number is kept,
    // since IsSameDevice already matched on it.
    if (const PhysicalDrive* drive = dynamic_cast<const PhysicalDrive*>(twin.get())) driveType_ = drive->driveType_;
}

std::string PhysicalDrive::BuildUniqueId() {
    Common::shared_ptr<Core::Device> parent = GetParent();
    // The parent may be an intermediate node; FindParentController searches up from it for the
    // controller.
    Common::shared_ptr<Core::Device> controller =
        parent ? Operations::FindParentController(parent) : Common::shared_ptr<Core::Device>();
    // With no parent or no controller above, the last stored unique id is returned.
    if (!controller) return GetAttributeText(ATTR_NAME_UNIQUE_ID);
    // For example, controller id C and device number text 5 give C,PD:5.
    return controller->GetUniqueId() + ",PD:" + GetAttributeText(ATTR_NAME_DEVICE_NUMBER);
}

Core::OperationReturn PhysicalDrive::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorPhysicalDrive>(*this, operation);
}

// The controller handle is only held for the call.
Core::OperationReturn PhysicalDrive::ReadIdentifyPhysicalDrive(Common::shared_ptr<Core::Device>, BMICDevice& bmic,
                                                               uint16_t deviceNumber,
                                                               Common::copy_ptr<unsigned char>& identify) {
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> command(deviceNumber);
    // The result starts as success, and sending the command may replace it with the send's status.
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SendCommandAndPublishStatus(command, bmic, result);
    // Whatever buffer the caller passed is replaced by a zero-filled one of kIdentifySize bytes
    // before the reply is examined.
    identify = Common::copy_ptr<unsigned char>::ZeroFilled(kIdentifySize);
    if (!command.ReplyCut()) {
        const Common::copy_ptr<_IDENTIFY_PHYSICAL_DRIVE>& reply = command.GetBuffer();
        // Copying the smaller of the two sizes never writes past 2560 bytes, and a shorter reply
        // leaves the tail at zero.
        std::memcpy(identify.bytes(), reply.bytes(), std::min(reply.byte_size(), kIdentifySize));
    }
    return result;
}

std::string InterfaceCodeText(uint8_t code) { return LookUp(kInterfaces, code, ATTR_VALUE_INTERFACE_UNKNOWN); }

std::string PhysicalDrive::InterfaceText(Common::copy_ptr<unsigned char> identify) {
    const uint8_t code = static_cast<uint8_t>(ReadField(identify, kInterfaceCode, 1));
    // The text starts from the plain interface code and is changed only for solid-state SATA or
    // SAS.
    std::string text = InterfaceCodeText(code);
    if (!IsSolidState(identify)) return text;
    // For example, code 3 (SATA logical) with solid state becomes SATA SSD, and code 4 with solid
    // state becomes SAS SSD. Other codes keep their text.
    if (text == ATTR_VALUE_INTERFACE_SATA || text == ATTR_VALUE_INTERFACE_SATA_LOGICAL) {
        return ATTR_VALUE_INTERFACE_SATA_SSD;
    }
    if (text == ATTR_VALUE_INTERFACE_SAS || text == ATTR_VALUE_INTERFACE_SAS_LOGICAL) {
        return ATTR_VALUE_INTERFACE_SAS_SSD;
    }
    return text;
}

std::string PhysicalDrive::MediaTypeText(Common::copy_ptr<unsigned char> identify) {
    const uint8_t code = static_cast<uint8_t>(ReadField(identify, kInterfaceCode, 1));
    // Only SATA and SAS consult the solid-state tests. NVMe is always SSD, and every other code,
    // including the logical interfaces, is OTHER.
    if (code == kCodeSata || code == kCodeSas) {
        return IsSolidState(identify) ? ATTR_VALUE_MEDIA_TYPE_SSD : ATTR_VALUE_MEDIA_TYPE_HDD;
    }
    return code == kCodeNvme ? ATTR_VALUE_MEDIA_TYPE_SSD : ATTR_VALUE_MEDIA_TYPE_OTHER;
}

std::string PhysicalDrive::ProtocolText(Common::copy_ptr<unsigned char> identify) {
    // The raw code alone decides the protocol; no solid-state test is made.
    switch (ReadField(identify, kInterfaceCode, 1)) {
        case kCodeSata:
            return ATTR_VALUE_PROTOCOL_SATA;
        case kCodeSas:
            return ATTR_VALUE_PROTOCOL_SAS;
        case kCodeNvme:
            return ATTR_VALUE_PROTOCOL_NVME;
        default:
            return ATTR_VALUE_PROTOCOL_OTHER;
    }
}

std::string PhysicalDrive::SmrSupportText(Common::copy_ptr<unsigned char> identify) {
    // The bits are tested in the order 11, 12, 13, and the first set bit wins. For example, flags
    // with bits 11 and 13 both set give HA.
    const uint32_t flags = ReadField(identify, kShingledFlags, 4);
    if (flags & (1u << 11)) return ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HA;
    if (flags & (1u << 12)) return ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM;
    if (flags & (1u << 13)) return ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_DM;
    return ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE;
}

std::string PhysicalDrive::LastFailureReasonText(uint8_t code) {
    // Codes without a table row give ATTR_VALUE_LAST_FAILURE_REASON_UNKNOWN.
    return LookUp(kFailureReasons, code, ATTR_VALUE_LAST_FAILURE_REASON_UNKNOWN);
}

std::string PhysicalDrive::ZmxSupportText(uint8_t code) {
    // Codes 0 to 7 have values; any other code gives ATTR_VALUE_ZMX_SUPPORT_UNKNOWN.
    return LookUp(kZmxSupport, code, ATTR_VALUE_ZMX_SUPPORT_UNKNOWN);
}

std::string MaximumLinkRateText(uint8_t code) {
    // The value set is built once, on the first call, and shared by later calls.
    static const LinkRateTexts texts = {
        ATTR_VALUE_MAXIMUM_LINK_RATE_PHY_DISABLED, ATTR_VALUE_MAXIMUM_LINK_RATE_NEGOTIATION_FAILED,
        ATTR_VALUE_MAXIMUM_LINK_RATE_SATA_SPIN_UP_HOLD, ATTR_VALUE_MAXIMUM_LINK_RATE_1_5_GBPS,
        ATTR_VALUE_MAXIMUM_LINK_RATE_3_0_GBPS, ATTR_VALUE_MAXIMUM_LINK_RATE_6_0_GBPS,
        ATTR_VALUE_MAXIMUM_LINK_RATE_12_0_GBPS, ATTR_VALUE_MAXIMUM_LINK_RATE_UNKNOWN,
    };
    return LinkRateText(texts, code);
}

std::string NegotiatedLinkRateText(uint8_t code) {
    // Same codes as the maximum link rate, with the negotiated-rate value set.
    static const LinkRateTexts texts = {
        ATTR_VALUE_NEGOTIATED_LINK_RATE_PHY_DISABLED, ATTR_VALUE_NEGOTIATED_LINK_RATE_NEGOTIATION_FAILED,
        ATTR_VALUE_NEGOTIATED_LINK_RATE_SATA_SPIN_UP_HOLD, ATTR_VALUE_NEGOTIATED_LINK_RATE_1_5_GBPS,
        ATTR_VALUE_NEGOTIATED_LINK_RATE_3_0_GBPS, ATTR_VALUE_NEGOTIATED_LINK_RATE_6_0_GBPS,
        ATTR_VALUE_NEGOTIATED_LINK_RATE_12_0_GBPS, ATTR_VALUE_NEGOTIATED_LINK_RATE_UNKNOWN,
    };
    return LinkRateText(texts, code);
}

std::string NegotiatedPhysicalLinkRateText(uint8_t code) {
    // Same codes again, with the negotiated-physical-rate value set.
    static const LinkRateTexts texts = {
        ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_PHY_DISABLED,
        ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_NEGOTIATION_FAILED,
        ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_SATA_SPIN_UP_HOLD,
        ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_1_5_GBPS,
        ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_3_0_GBPS,
        ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_6_0_GBPS,
        ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_12_0_GBPS,
        ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_UNKNOWN,
    };
    return LinkRateText(texts, code);
}

}  // namespace Schema
