// A drive's and its carrier's authentication results and the drive's
// encryption and key state as its controller's identify reply gives them.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "reported_drive_machine.h"

namespace {

using drivetest::DriveVisit;
using drivetest::ReportedDisk;
using Operations::ReadPhysicalDriveInfo;
using Texts = std::map<std::string, std::string>;

// One table row: a label that SCOPED_TRACE shows on failure, the JSON report given to ReportedDisk
// for the drive at the row's index, and the texts expected under each checked attribute name.
struct Case {
    const char* what;
    const char* report;
    Texts expected;  // an empty text: not published
};

class AuthenticationAndEncryption : public drivetest::ReportedDrives {
protected:
    // Runs the step for row i against drive i, so row order must match the order in which the
    // disks were loaded. Each row's expected map is compared whole, so a name that should be
    // missing must still be listed with an empty text.
    template <std::size_t N>
    void ExpectStep(const Case (&cases)[N], void (*step)(DriveVisit&), const std::vector<std::string>& names)
    {
        // The loop index serves as both the row and the drive number. Reordering a table without
        // reloading the disks in the same order would check each row against another drive's
        // report.
        for (unsigned i = 0; i < N; ++i) {
            SCOPED_TRACE(cases[i].what);
            EXPECT_EQ(AfterStep(i, step, names), cases[i].expected);
        }
    }
};

// By these rows, carrier versions are published even when the carrier does not authenticate, and a
// version the report leaves out reads "0". With no carrierAuthentication, both statuses are
// not-applicable-OK, even though the drive's 128 yields OK in the second row. The fourth row omits
// driveAuthentication and expects the result-0 failure. In the fifth row, 129 and 3 both fall
// through to plain failure.
const Case kAuthentication[] = {
    {"no authenticating carrier: the drive's result is not looked at",
     R"({"driveAuthentication":128,"carrierApplicationVersion":3,"carrierBootloaderVersion":7})",
     {{ATTR_NAME_DRIVE_AUTHENTICATION_STATUS, ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_NOT_APPLICABLE_OK},
      {ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NOT_APPLICABLE_OK},
      {ATTR_NAME_CARRIER_APPLICATION_VERSION, "3"},
      {ATTR_NAME_CARRIER_BOOTLOADER_VERSION, "7"}}},
    {"both passed", R"({"driveAuthentication":128,"carrierAuthentication":1,"carrierApplicationVersion":12})",
     {{ATTR_NAME_DRIVE_AUTHENTICATION_STATUS, ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_OK},
      {ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK},
      {ATTR_NAME_CARRIER_APPLICATION_VERSION, "12"},
      {ATTR_NAME_CARRIER_BOOTLOADER_VERSION, "0"}}},
    {"failure result 1 in a good carrier", R"({"driveAuthentication":1,"carrierAuthentication":1})",
     {{ATTR_NAME_DRIVE_AUTHENTICATION_STATUS, ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT1},
      {ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK},
      {ATTR_NAME_CARRIER_APPLICATION_VERSION, "0"},
      {ATTR_NAME_CARRIER_BOOTLOADER_VERSION, "0"}}},
    {"failure result 0, a carrier that does not answer", R"({"carrierAuthentication":2})",
     {{ATTR_NAME_DRIVE_AUTHENTICATION_STATUS, ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT0},
      {ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NO_COMMUNICATION},
      {ATTR_NAME_CARRIER_APPLICATION_VERSION, "0"},
      {ATTR_NAME_CARRIER_BOOTLOADER_VERSION, "0"}}},
    {"other codes are failures", R"({"driveAuthentication":129,"carrierAuthentication":3})",
     {{ATTR_NAME_DRIVE_AUTHENTICATION_STATUS, ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL},
      {ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL},
      {ATTR_NAME_CARRIER_APPLICATION_VERSION, "0"},
      {ATTR_NAME_CARRIER_BOOTLOADER_VERSION, "0"}}},
};

// One disk per row is built in table order, with no logical drives. Only the four authentication
// and carrier names are compared after the step.
TEST_F(AuthenticationAndEncryption, AuthenticationResults)
{
    std::vector<std::string> disks;
    for (unsigned i = 0; i < std::size(kAuthentication); ++i) disks.push_back(ReportedDisk(i, kAuthentication[i].report));
    Load(disks, {});
    ExpectStep(kAuthentication, &ReadPhysicalDriveInfo::PublishAuthenticationStatus,
               {ATTR_NAME_DRIVE_AUTHENTICATION_STATUS, ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                ATTR_NAME_CARRIER_APPLICATION_VERSION, ATTR_NAME_CARRIER_BOOTLOADER_VERSION});
}

// The five key-problem flags. EncryptionTexts expects each of them to be absent unless a row names
// it.
const std::vector<std::string> kKeyProblems = {
    ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY,
    ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_KEY_SAVE_PENDING,
    ATTR_NAME_ENCRYPTION_UNABLE_TO_DECRYPT_KEK,
    ATTR_NAME_ENCRYPTION_KEK_NOT_FOUND,
    ATTR_NAME_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_VORN_CONNECTION_ISSUE,
};

// The key problems of the case (the others absent), then the drive's own
// encryption attributes.
Texts EncryptionTexts(const std::vector<std::string>& problems, const char* encrypted, const char* keyName,
                      const char* volatileKeys, const char* backedUp)
{
    // The blanks must be written before the row's problems. Reversing the two loops would erase
    // the expected true flags.
    Texts texts;
    for (const std::string& name : kKeyProblems) texts[name] = "";
    for (const std::string& name : problems) texts[name] = Operations::FlagValue(name, true);
    // The needs-key flag is expected absent in every row, although the test seeds it as true
    // beforehand.
    texts[ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_NEEDS_KEY] = "";
    texts[ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE] = encrypted;
    texts[ATTR_NAME_ENCRYPTION_DRIVE_KEY_NAME] = keyName;
    texts[ATTR_NAME_ENCRYPTION_DATA_KEYS_VOLATILE] = volatileKeys;
    texts[ATTR_NAME_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP] = backedUp;
    return texts;
}

// The first row shows that key flags and the key name are ignored while the drive is not
// encrypted. The second shows the key name published with its surrounding spaces trimmed. The
// third has no keyName and expects that attribute to be unpublished.
const Case kEncryption[] = {
    {"key flags of a drive that is not encrypted say nothing",
     R"({"keyFlags":20,"keyName":"DRIVEKEY-0001"})",
     EncryptionTexts({}, "ATTR_VALUE_ENCRYPTION_ENCRYPTED_DRIVE_FALSE", "",
                     "ATTR_VALUE_ENCRYPTION_DATA_KEYS_VOLATILE_FALSE",
                     "ATTR_VALUE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP_FALSE")},
    {"an encrypted drive's bad key waiting to be saved, its key name trimmed, volatile keys",
     R"({"encrypted":true,"keyFlags":20,"keyName":"  DRIVEKEY-0001  ","volatileKeys":true})",
     EncryptionTexts({ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY, ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_KEY_SAVE_PENDING},
                     "ATTR_VALUE_ENCRYPTION_ENCRYPTED_DRIVE_TRUE", "DRIVEKEY-0001",
                     "ATTR_VALUE_ENCRYPTION_DATA_KEYS_VOLATILE_TRUE",
                     "ATTR_VALUE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP_FALSE")},
    {"the key-encrypting key's three problems, no key name, volatile keys backed up",
     R"({"encrypted":true,"keyFlags":224,"volatileKeysBackedUp":true})",
     EncryptionTexts({ATTR_NAME_ENCRYPTION_UNABLE_TO_DECRYPT_KEK, ATTR_NAME_ENCRYPTION_KEK_NOT_FOUND,
                      ATTR_NAME_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_VORN_CONNECTION_ISSUE},
                     "ATTR_VALUE_ENCRYPTION_ENCRYPTED_DRIVE_TRUE", "",
                     "ATTR_VALUE_ENCRYPTION_DATA_KEYS_VOLATILE_FALSE",
                     "ATTR_VALUE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP_TRUE")},
};

// Every key problem from an earlier pass is gone before this pass reports.
TEST_F(AuthenticationAndEncryption, EncryptionAndKeyState)
{
    std::vector<std::string> disks;
    for (unsigned i = 0; i < std::size(kEncryption); ++i) disks.push_back(ReportedDisk(i, kEncryption[i].report));
    Load(disks, {});
    std::vector<std::string> names;
    // Every row's expected map is built by EncryptionTexts with the same set of keys, so the first
    // row's names are the names for all rows.
    for (const auto& [name, text] : kEncryption[0].expected) names.push_back(name);
    for (unsigned i = 0; i < std::size(kEncryption); ++i) {
        for (const std::string& name : names) {
            // On every drive, a true flag is seeded under each listed name whose text contains
            // ENCRYPTION_ENABLED_DRIVE or KEK. Rows that expect those names to be empty then show
            // that the step clears flags it does not report.
            if (name.find("ENCRYPTION_ENABLED_DRIVE") != std::string::npos || name.find("KEK") != std::string::npos) {
                Drive(i)->AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, Operations::FlagValue(name, true)));
            }
        }
    }
    ExpectStep(kEncryption, &ReadPhysicalDriveInfo::PublishEncryptionState, names);
}

}  // namespace
