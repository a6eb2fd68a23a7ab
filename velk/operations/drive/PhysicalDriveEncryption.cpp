// The physical-drive read's security facts from the identify reply: whether
// the drive and its carrier passed the controller's authentication, and, on
// a controller with encryption enabled, the drive's encryption and key state.
#include <cstdint>

#include "velk/core/Conversions.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr std::size_t kDriveAuthentication = 1862;
constexpr std::size_t kCarrierAuthentication = 1863;  // 0: no authenticating carrier
constexpr std::size_t kCarrierApplicationVersion = 1864;
constexpr std::size_t kCarrierBootloaderVersion = 1865;
constexpr std::size_t kKeyFlags = 1867;
constexpr std::size_t kKeyName = 1868;
constexpr std::size_t kKeyNameWidth = 64;
constexpr std::size_t kCapabilityFlags = 1932;
constexpr unsigned kEncryptedBit = 1;
constexpr std::size_t kEncryptionFlags = 1938;
constexpr unsigned kVolatileKeysBit = 3;
constexpr unsigned kVolatileKeysBackedUpBit = 4;

const char* DriveAuthenticationText(uint8_t result)
{
    switch (result) {
    case 0:
        return ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT0;
    case 1:
        return ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT1;
    case 0x80:
        return ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_OK;
    default:
        return ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL;
    }
}

const char* CarrierAuthenticationText(uint8_t result)
{
    switch (result) {
    case 1:
        return ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK;
    case 2:
        return ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NO_COMMUNICATION;
    default:
        return ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL;
    }
}

// The key problems an encrypted drive reports, by their bit of the key flags.
struct KeyProblem {
    unsigned bit;
    const char* name;
};
constexpr KeyProblem kKeyProblems[] = {
    {2, ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY},
    {4, ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_KEY_SAVE_PENDING},
    {5, ATTR_NAME_ENCRYPTION_UNABLE_TO_DECRYPT_KEK},
    {6, ATTR_NAME_ENCRYPTION_KEK_NOT_FOUND},
    {7, ATTR_NAME_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_VORN_CONNECTION_ISSUE},
};

// What a pass removes before it reports the key state again.
constexpr const char* kKeyStateAttributes[] = {
    ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_NEEDS_KEY,
    ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_KEY,
    ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY,
    ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_NVRAM_KEY,
    ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_KEY_SAVE_PENDING,
    ATTR_NAME_ENCRYPTION_UNABLE_TO_DECRYPT_KEK,
    ATTR_NAME_ENCRYPTION_KEK_NOT_FOUND,
    ATTR_NAME_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_VORN_CONNECTION_ISSUE,
};

}  // namespace

void ReadPhysicalDriveInfo::PublishAuthenticationStatus(DriveVisit& visit)
{
    Schema::PhysicalDrive& drive = visit.drive;
    const uint8_t carrier = ReplyByte(visit.identify, kCarrierAuthentication);
    if (carrier == 0) {
        PublishValue(drive, ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                     ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NOT_APPLICABLE_OK);
        PublishValue(drive, ATTR_NAME_DRIVE_AUTHENTICATION_STATUS,
                     ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_NOT_APPLICABLE_OK);
    } else {
        PublishValue(drive, ATTR_NAME_DRIVE_AUTHENTICATION_STATUS,
                     DriveAuthenticationText(ReplyByte(visit.identify, kDriveAuthentication)));
        PublishValue(drive, ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, CarrierAuthenticationText(carrier));
    }
    PublishValue(drive, ATTR_NAME_CARRIER_APPLICATION_VERSION,
                 Common::ByteToString(ReplyByte(visit.identify, kCarrierApplicationVersion)));
    PublishValue(drive, ATTR_NAME_CARRIER_BOOTLOADER_VERSION,
                 Common::ByteToString(ReplyByte(visit.identify, kCarrierBootloaderVersion)));
}

void ReadPhysicalDriveInfo::PublishEncryptionState(DriveVisit& visit)
{
    Schema::PhysicalDrive& drive = visit.drive;
    for (const char* name : kKeyStateAttributes) drive.RemoveAttribute(name);

    const bool encrypted = Bit(ReplyWord(visit.identify, kCapabilityFlags), kEncryptedBit);
    const uint8_t keyFlags = ReplyByte(visit.identify, kKeyFlags);
    if (encrypted) {
        for (const KeyProblem& problem : kKeyProblems) {
            if (Bit(keyFlags, problem.bit)) PublishFlag(drive, problem.name, true);
        }
    }
    PublishFlag(drive, ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE, encrypted);
    if (encrypted) {
        PublishValue(drive, ATTR_NAME_ENCRYPTION_DRIVE_KEY_NAME,
                     Common::Trim(ReplyText(visit.identify, kKeyName, kKeyNameWidth)));
    }
    const uint16_t encryptionFlags = ReplyShort(visit.identify, kEncryptionFlags);
    PublishFlag(drive, ATTR_NAME_ENCRYPTION_DATA_KEYS_VOLATILE, Bit(encryptionFlags, kVolatileKeysBit));
    PublishFlag(drive, ATTR_NAME_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP, Bit(encryptionFlags, kVolatileKeysBackedUpBit));
}

}  // namespace Operations
