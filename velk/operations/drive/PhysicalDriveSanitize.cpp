// The physical-drive read's sanitize support and erase state: which
// sanitize methods the drive offers, and how far a running erase has come,
// from the drive itself where the controller cannot tell, else from the
// controller.
#include <algorithm>
#include <cstdint>
#include <string>

#include "velk/commands/Sanitize.h"
#include "velk/core/Device.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// The model text in full: vendor and product fields together.
constexpr std::size_t kModelWidth = 40;
constexpr uint16_t kNoTime = 0xFFFF;

// Drivers through which the controller's sanitize support is not reported.
const char* const kDriversWithoutSanitize[] = {"archba.sys", "aacraid"};

// Interfaces whose drives report a running sanitize themselves.
const char* const kDirectEraseInterfaces[] = {ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_INTERFACE_SATA_SSD,
                                              ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_INTERFACE_SATA};

template <std::size_t N>
bool IsOneOf(const std::string& text, const char* const (&texts)[N])
{
    for (const char* candidate : texts) {
        if (text == candidate) {
            return true;
        }
    }
    return false;
}

// The model field's 40 bytes as they stand, NUL bytes included; only the
// bytes inside the reply.
std::string ModelField(const Common::copy_ptr<unsigned char>& identify)
{
    const std::size_t at = IdentifyPhysicalDriveFields::kVendorId;
    if (identify.bytes() == nullptr || identify.byte_size() <= at) {
        return std::string();
    }
    const std::size_t width = std::min(kModelWidth, identify.byte_size() - at);
    return std::string(reinterpret_cast<const char*>(identify.bytes() + at), width);
}

// An erase's progress as a sanitize reading gives it.
struct EraseProgress {
    std::string status;
    std::string eraseStatus;
    std::string pattern;
    uint16_t percent = 0;
};

// Publishes the progress; the percentage only with the erase status it
// belongs to, so that a reading that failed leaves no percentage behind.
void PublishEraseProgress(Schema::PhysicalDrive& drive, const EraseProgress& progress)
{
    PublishValue(drive, ATTR_NAME_STATUS, Core::AttributeValue(progress.status));
    PublishValue(drive, ATTR_NAME_ERASE_STATUS, Core::AttributeValue(progress.eraseStatus));
    PublishValue(drive, ATTR_NAME_ERASE_PATTERN, Core::AttributeValue(progress.pattern));
    if (!progress.eraseStatus.empty()) {
        PublishValue(drive, ATTR_NAME_ERASE_PERCENT_COMPLETE, Core::AttributeValue(progress.percent));
    }
}

}  // namespace

void ReadPhysicalDriveInfo::PublishSanitizeSupport(DriveVisit& visit, Sanitize& sanitize)
{
    if (!visit.enclosing || IsOneOf(visit.enclosing->GetAttributeText(ATTR_NAME_DRIVER_NAME), kDriversWithoutSanitize)) {
        return;
    }
    Schema::PhysicalDrive& drive = visit.drive;
    if (!sanitize.IsSanitizeSupported()) {
        PublishFlag(drive, ATTR_NAME_SANITIZE_ERASE_SUPPORTED, false);
        return;
    }
    PublishFlag(drive, ATTR_NAME_SANITIZE_WHITELISTED_DRIVE, sanitize.IsWhitelistedDrive(ModelField(visit.identify)));
    PublishFlag(drive, ATTR_NAME_SANITIZE_ERASE_SUPPORTED, true);
    PublishFlag(drive, ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED, sanitize.IsCryptoScrambleSupported());
    PublishFlag(drive, ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED, sanitize.IsBlockEraseSupported());
    PublishFlag(drive, ATTR_NAME_SANITIZE_METHOD_OVERWRITE_SUPPORTED, sanitize.IsOverwriteSupported());
    PublishFlag(drive, ATTR_NAME_SANITIZE_UNRESTRICTED_SUPPORTED, sanitize.IsUnrestrictedSupported());
    const uint16_t time = sanitize.GetEstimatedTime();
    if (time != 0) {
        PublishValue(drive, ATTR_NAME_SANITIZE_ESTIMATED_TIME, Core::AttributeValue(time));
    }
    const uint16_t cryptoTime = sanitize.GetCryptoScrambleEstimatedTime();
    if (cryptoTime != 0 && cryptoTime != kNoTime) {
        PublishValue(drive, ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME, Core::AttributeValue(cryptoTime));
    }
}

void ReadPhysicalDriveInfo::PublishDriveEraseProgress(DriveVisit& visit, Sanitize& sanitize)
{
    if (!visit.enclosing || IsFlagTrue(*visit.enclosing, ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED) ||
        !IsOneOf(visit.drive.GetAttributeText(ATTR_NAME_INTERFACE), kDirectEraseInterfaces) ||
        !sanitize.IsDirectSanitizeAllowed()) {
        return;
    }
    EraseProgress progress;
    sanitize.GetEraseProgress(progress.status, progress.eraseStatus, progress.pattern, progress.percent);
    if (progress.status != ATTR_VALUE_STATUS_ERASE_IN_PROGRESS) {
        return;
    }
    visit.eraseRunning = true;
    PublishFlag(visit.drive, ATTR_NAME_SANITIZE_ERASE_RUNNING, true);
    PublishEraseProgress(visit.drive, progress);
}

void ReadPhysicalDriveInfo::PublishControllerEraseProgress(DriveVisit& visit)
{
    Sanitize sanitize(visit.drive);
    EraseProgress progress;
    sanitize.GetEraseProgressFromController(progress.status, progress.eraseStatus, progress.pattern,
                                            progress.percent);
    PublishEraseProgress(visit.drive, progress);
}

}  // namespace Operations
