/*
 * Publishes identity, port and temperature attributes of a controller from its SENSE SUBSYSTEM
 * INFORMATION reply, reading fixed offsets no further than the first 2048 bytes the buffer holds.
 * Text fields are cut at their first zero byte through TextAt, and the host serial and the
 * world-wide name are skipped when blank. Temperatures are published only for six firmware
 * families, and a reading of 0 counts as absent. One family pair needs a second command, the cache
 * configuration status, before its supercapacitor temperature is published.
 */
#include "velk/operations/controller/SerialNumbersAndPortsPublisher.h"

#include <algorithm>
#include <string>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/operations/identity/PqiDriverName.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using SubsystemInformation = Common::copy_ptr<SenseSubsystemInformationTrait::Record>;

// SENSE SUBSYSTEM INFORMATION, read no further than its 2048 bytes.
constexpr std::size_t kReplySize = 2048;
constexpr std::size_t kHostSerial = 4;
constexpr std::size_t kHostSerialSize = 32;
constexpr std::size_t kWorldWideName = 36;
constexpr std::size_t kWorldWideNameSize = 8;
constexpr std::size_t kControllerSerial = 44;
constexpr std::size_t kControllerSerialSize = 32;
// The cache serial and the three text fields from 1224 on carry no width; TextAt ends each at its
// first zero byte or at byte 2048.
constexpr std::size_t kCacheSerial = 76;
constexpr std::size_t kInternalPorts = 492;
constexpr std::size_t kExternalPorts = 493;
constexpr std::size_t kControllerTemperature = 1220;
constexpr std::size_t kCacheModuleTemperature = 1221;
constexpr std::size_t kSupercapTemperature = 1222;
constexpr std::size_t kHbaFirmwareRevision = 1224;
constexpr std::size_t kHbaOptionRomRevision = 1240;
constexpr std::size_t kDriverVersion = 1712;

// SENSE CONTROLLER CACHE CONFIGURATION STATUS: 1 when the supercapacitor's
// temperature counts.
constexpr std::size_t kSupercapPresent = 256;

// allowEmpty is passed on to the attribute publisher; only the cache serial number sets it.
void Publish(Schema::ArrayController& controller, const std::string& name, const Core::AttributeValue& value,
             bool allowEmpty = false)
{
    Core::AttributePublisher::Publish(controller, Attribute(name, value), allowEmpty);
}

// The bytes of the reply's first 2048 that the buffer holds.
std::size_t ReadableSize(const SubsystemInformation& reply)
{
    // A null buffer counts as empty, so every reader below returns nothing for it.
    return reply.bytes() == nullptr ? 0 : std::min(reply.byte_size(), kReplySize);
}

// The text at `offset` up to its first zero byte, at most `width` bytes and
// never past the reply's 2048 bytes.
std::string TextAt(const SubsystemInformation& reply, std::size_t offset, std::size_t width = kReplySize)
{
    const std::size_t size = ReadableSize(reply);
    // An offset at or past the readable end gives an empty string instead of a read.
    if (offset >= size) return std::string();
    return Common::FieldToString(reinterpret_cast<const char*>(reply.bytes() + offset),
                                 std::min(width, size - offset));
}

// The 32-byte field as it stands; published only when one of its first 31
// characters is neither a blank nor a zero byte.
void PublishHostSerialNumber(Schema::ArrayController& controller, const SubsystemInformation& reply)
{
    // A reply shorter than 36 readable bytes publishes no host serial at all.
    if (kHostSerial + kHostSerialSize > ReadableSize(reply)) return;
    const std::string serial(reinterpret_cast<const char*>(reply.bytes() + kHostSerial), kHostSerialSize);
    // The 32nd byte is left out of the test, so a field that is blank except for its last byte
    // still counts as blank. A non-blank serial is published with all 32 bytes, padding included.
    const bool blank =
        std::all_of(serial.begin(), serial.end() - 1, [](char c) { return c == ' ' || c == '\0'; });
    if (!blank) Publish(controller, ATTR_NAME_HOST_SERIAL_NUMBER, serial);
}

void PublishWorldWideName(Schema::ArrayController& controller, const SubsystemInformation& reply)
{
    if (kWorldWideName + kWorldWideNameSize > ReadableSize(reply)) return;
    const std::string wwn = Common::BytesToHexString(reply.bytes() + kWorldWideName, kWorldWideNameSize, "");
    // A name whose hex text is sixteen '0' characters is taken as absent.
    if (wwn != std::string(2 * kWorldWideNameSize, '0')) Publish(controller, ATTR_NAME_WWN_PORT, wwn);
}

bool IsPqiDriver(const std::string& driverName)
{
    // Both spellings of the driver name count.
    return driverName == PqiDriverNameUpper || driverName == PqiDriverNameLower;
}

void PublishTemperatures(Schema::ArrayController& controller, const std::string& family,
                         const SubsystemInformation& reply)
{
    const bool brevinoOrGratchel = family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO ||
                                   family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL;
    const bool toskaryOrSulvane = family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY ||
                                  family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE;
    const bool quindorOrPelvane = family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR ||
                                  family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE;
    // Other families publish no temperature.
    if (!brevinoOrGratchel && !toskaryOrSulvane && !quindorOrPelvane) return;

    if (const uint8_t temperature = ReplyByte(reply, kControllerTemperature); temperature != 0) {
        Publish(controller, ATTR_NAME_CONTROLLER_TEMPERATURE, temperature);
    }
    // This pair reports only the controller temperature.
    if (quindorOrPelvane) return;
    if (const uint8_t temperature = ReplyByte(reply, kCacheModuleTemperature); temperature != 0) {
        Publish(controller, ATTR_NAME_CACHE_MODULE_TEMPERATURE, temperature);
    }
    const uint8_t supercap = ReplyByte(reply, kSupercapTemperature);
    // A zero supercapacitor reading ends here, so the status command below is sent only for a
    // nonzero reading.
    if (supercap == 0) return;
    if (toskaryOrSulvane) {
        // These families carry a supercapacitor only where the cache
        // configuration says so.
        Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
        SenseControllerCommand<SenseControllerCacheConfigStatusTrait> status;
        // A failed send, a failed status or a byte other than exactly 1 drops the supercapacitor
        // temperature.
        if (!SendCommandAndPublishStatus(status, controller, scratch) || !scratch.IsSuccess() ||
            ReplyByte(status.GetBuffer(), kSupercapPresent) != 1) {
            return;
        }
    }
    Publish(controller, ATTR_NAME_SUPERCAP_TEMPERATURE, supercap);
}

}  // namespace

void PublishSerialNumbersAndPorts(Core::DeviceOperation& /*operation*/, Schema::ArrayController& controller,
                                  const SubsystemInformation& subsystemInformation)
{
    PublishWorldWideName(controller, subsystemInformation);
    PublishHostSerialNumber(controller, subsystemInformation);
    // Read once and shared by the family check below and PublishTemperatures.
    const std::string family = controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    Publish(controller, ATTR_NAME_CONTROLLER_SERIAL_NUMBER,
            TextAt(subsystemInformation, kControllerSerial, kControllerSerialSize));
    // Trimmed and published even when empty, unlike the other serials.
    Publish(controller, ATTR_NAME_CONTROLLER_CACHE_SERIAL_NUMBER,
            Common::Trim(TextAt(subsystemInformation, kCacheSerial)), true);
    // Only this family, not the other member of its temperature pair, gets the HBA revisions, and
    // they are added with AddAttribute rather than through Publish.
    if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR) {
        controller.AddAttribute(
            Attribute(ATTR_NAME_QUINDOR_HBA_FIRMWARE_REV, TextAt(subsystemInformation, kHbaFirmwareRevision)));
        controller.AddAttribute(
            Attribute(ATTR_NAME_QUINDOR_HBA_MODE_OPTION_ROM_REV, TextAt(subsystemInformation, kHbaOptionRomRevision)));
    }
    const std::string driverVersion = TextAt(subsystemInformation, kDriverVersion);
    // Published only when the driver name already on the controller is a PQI name and the version
    // text is nonempty.
    if (IsPqiDriver(controller.GetAttributeText(ATTR_NAME_DRIVER_NAME)) && !driverVersion.empty()) {
        Publish(controller, ATTR_NAME_DRIVER_VERSION, driverVersion);
    }
    const uint8_t internal = ReplyByte(subsystemInformation, kInternalPorts);
    const uint8_t external = ReplyByte(subsystemInformation, kExternalPorts);
    Publish(controller, ATTR_NAME_PORTS_INTERNAL, Common::ByteToString(internal));
    Publish(controller, ATTR_NAME_PORTS_EXTERNAL, Common::ByteToString(external));
    // The cast keeps the total in one byte, so 200 internal and 100 external ports give 44.
    Publish(controller, ATTR_NAME_PORTS, Common::ByteToString(static_cast<unsigned char>(internal + external)));
    PublishTemperatures(controller, family, subsystemInformation);
}

}  // namespace Operations
