// A simulated controller's encryption state: its capabilities from feature
// page 7/1 or identify byte 126, the status word and mode of its identify
// data, and the replies of the encryption queries (BMIC 0x1E by sub-code).

#include <gtest/gtest.h>

#include "flag_attributes.h"
#include "identify_controller.h"
#include "velk/operations/controller/EncryptionStatusPublisher.h"
#include "velk/operations/identity/EncryptionOneButtonMarker.h"

namespace {

using flagtest::Absent;
using flagtest::Expected;
using flagtest::Off;
using flagtest::On;
using flagtest::Page;
using identifytest::Personality;
using Attribute = Common::pair<std::string, Core::AttributeValue>;
using Selectors = std::vector<uint32_t>;

// Bits of status word 282 that the query, one-button and failure cases combine; the status word
// cases use whole words instead.
constexpr uint32_t kEnabled = 1u << 0, kStandalone = 1u << 2, kFirmwareLocked = 1u << 14,
                   kRecoveryParamsSet = 1u << 16, kLocalKek = 1u << 17;

// Identify-only controller that supports encryption, with the status word.
sim::CissControllerSettings Encrypting(uint32_t status) {
    // Byte 126 value 0x01 is enough for encryption to count as supported. The Capabilities cases
    // show this is what lets any 0x1E query be sent.
    sim::CissControllerSettings settings;
    settings.flagReplies.encryptionByte126 = 0x01;
    settings.flagReplies.encryptionStatus282 = status;
    return settings;
}

class Encryption : public identifytest::IdentifiedController {
protected:
    // Reads the controller, adds the attributes an earlier read left, clears
    // the request log and publishes.
    static identifytest::ControllerRead Publish(const sim::CissControllerSettings& settings, Personality personality,
                                                const std::vector<Attribute>& earlier = {}) {
        identifytest::ControllerRead read = Read(WithPersonality(settings, personality));
        for (const Attribute& attribute : earlier) read.controller->AddAttribute(attribute);
        // Clearing the log here leaves only the requests the publisher sends, so SelectorsSent
        // afterwards does not see those made by the read.
        plat::test::requestLog().clear();
        Operations::PublishEncryptionInfo(*read.controller, read.identify, read.featurePages, read.pagesAvailable);
        return read;
    }
};

// Capabilities come from identify byte 126 on an IdentifyOnly controller and from page 7/1 on a
// FeaturePages one. 0x7D has bit 1 clear. From identify, all six flags are on and HBA encryption
// is off. On the page, the key manager conversion flag is off instead, so the two sources place
// their bits differently. queried says whether any 0x1E query is expected.
TEST_F(Encryption, Capabilities) {
    sim::CissControllerSettings identifyBits;
    identifyBits.flagReplies.encryptionByte126 = 0x7D;
    sim::CissControllerSettings pageBits;
    pageBits.featurePages = {Page(7, 1, {0x7D})};
    // Set only to show that the page, not the identify byte, decides on a FeaturePages controller.
    pageBits.flagReplies.encryptionByte126 = 0x01;
    sim::CissControllerSettings emptyPage;
    emptyPage.featurePages = {Page(7, 1, {})};
    // Byte 126 holds 0x7D while page 7 is empty, and the page still decides. The result is not
    // supported, nothing further published and no query, with the earlier mode left as it was.
    emptyPage.flagReplies.encryptionByte126 = 0x7D;
    sim::CissControllerSettings noPage;
    noPage.featurePages = {Page(5, 1, {0x01})};
    // Page 5 is present but page 7 is not, so nothing encryption-related is published, not even
    // false, despite byte 126.
    noPage.flagReplies.encryptionByte126 = 0x7D;
    const std::vector<Attribute> earlier = {{ATTR_NAME_ENCRYPTION_MODE, ATTR_VALUE_ENCRYPTION_MODE_NO_BYPASS}};
    const struct {
        const char* what;
        Personality personality;
        sim::CissControllerSettings settings;
        std::vector<Expected> expected;
        bool queried;
    } cases[] = {
        {"identify byte 126: all six", Personality::IdentifyOnly, identifyBits,
         {On(ATTR_NAME_ENCRYPTION_SUPPORTED), On(ATTR_NAME_ENCRYPTION_KEYMANAGER_MODE_CONVERSION_SUPPORTED),
          On(ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_SUPPORTED), On(ATTR_NAME_ENCRYPTION_TRELLUM_MIXING_SUPPORTED),
          On(ATTR_NAME_ENCRYPTION_DYNAMIC_ROLES_SUPPORTED), On(ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED),
          Off(ATTR_NAME_HBA_ENCRYPTION_SUPPORTED)},
         true},
        {"the same byte on the page numbers its bits otherwise", Personality::FeaturePages, pageBits,
         {On(ATTR_NAME_ENCRYPTION_SUPPORTED), Off(ATTR_NAME_ENCRYPTION_KEYMANAGER_MODE_CONVERSION_SUPPORTED),
          On(ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_SUPPORTED), On(ATTR_NAME_ENCRYPTION_TRELLUM_MIXING_SUPPORTED),
          On(ATTR_NAME_ENCRYPTION_DYNAMIC_ROLES_SUPPORTED), On(ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED)},
         true},
        {"a page without data: not supported and nothing more", Personality::FeaturePages, emptyPage,
         {Off(ATTR_NAME_ENCRYPTION_SUPPORTED), Absent(ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_SUPPORTED),
          Absent(ATTR_NAME_HBA_ENCRYPTION_SUPPORTED), Absent(ATTR_NAME_ENCRYPTION_ENABLED),
          {ATTR_NAME_ENCRYPTION_MODE, ATTR_VALUE_ENCRYPTION_MODE_NO_BYPASS}},
         false},
        {"no page 7: nothing at all, the earlier mode stays", Personality::FeaturePages, noPage,
         {Absent(ATTR_NAME_ENCRYPTION_SUPPORTED), {ATTR_NAME_ENCRYPTION_MODE, ATTR_VALUE_ENCRYPTION_MODE_NO_BYPASS}},
         false},
    };
    for (const auto& c : cases) {
        identifytest::ControllerRead read = Publish(c.settings, c.personality, earlier);
        flagtest::ExpectAttributes(*read.controller, c.expected, c.what);
        EXPECT_EQ(flagtest::SelectorsSent(0x1E).empty(), !c.queried) << c.what;
    }
}

// The status word gives the state flags, and bits 20 to 23 hold the reason code. 0x1F3F5D3D
// shifted right by 20 and masked to four bits is 3, cache module changed. 0xF gives unknown, 4 the
// ZMR reason and 0 the not-me value. Volume creation reads inversely: it is true when all bits are
// clear. Extended word 286 picks the mode: 1 alternating bypass, 2 no bypass, 3 removes the
// earlier mode, and 0 leaves BYPASS.
TEST_F(Encryption, StatusWordAndMode) {
    const std::vector<Attribute> earlier = {{ATTR_NAME_ENCRYPTION_MODE, ATTR_VALUE_ENCRYPTION_MODE_BYPASS}};
    const struct {
        const char* what;
        uint32_t status;
        uint32_t word286;
        std::vector<Expected> expected;
    } cases[] = {
        {"all clear", 0, 0,
         {Off(ATTR_NAME_ENCRYPTION_ENABLED), Off(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED),
          {ATTR_NAME_ENCRYPTION_SELFTEST_STATUS, ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_PASSED},
          {ATTR_NAME_ENCRYPTION_CSP_NVRAM_STATUS, ATTR_VALUE_ENCRYPTION_CSP_NVRAM_STATUS_PASSED},
          {ATTR_NAME_ENCRYPTION_RTC_SRAM_STATUS, ATTR_VALUE_ENCRYPTION_RTC_SRAM_STATUS_PASSED},
          {ATTR_NAME_ENCRYPTION_REASON_RTF, ATTR_VALUE_ENCRYPTION_REASON_RTF_NOT_ME},
          On(ATTR_NAME_ENCRYPTION_VOLUME_CREATION_ENABLED), Off(ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_ENABLED),
          {ATTR_NAME_ENCRYPTION_MODE, ATTR_VALUE_ENCRYPTION_MODE_BYPASS}}},
        {"every flag bit, reason code 3, mode 2", 0x1F3F5D3Du, 2,
         {On(ATTR_NAME_ENCRYPTION_ENABLED), On(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED),
          {ATTR_NAME_ENCRYPTION_SELFTEST_STATUS, ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_FAILED},
          {ATTR_NAME_ENCRYPTION_CSP_NVRAM_STATUS, ATTR_VALUE_ENCRYPTION_CSP_NVRAM_STATUS_FAILED},
          {ATTR_NAME_ENCRYPTION_RTC_SRAM_STATUS, ATTR_VALUE_ENCRYPTION_RTC_SRAM_STATUS_FAILED},
          On(ATTR_NAME_ENCRYPTION_IKEY_REKEY_IN_PROGRESS), On(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED),
          On(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET), On(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET),
          On(ATTR_NAME_ENCRYPTION_FW_LOCKED), On(ATTR_NAME_ENCRYPTION_RECOVERY_PARAMS_SET),
          On(ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET), On(ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD),
          On(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED),
          {ATTR_NAME_ENCRYPTION_REASON_RTF, ATTR_VALUE_ENCRYPTION_REASON_RTF_CACHE_MODULE_CHANGED},
          Off(ATTR_NAME_ENCRYPTION_VOLUME_CREATION_ENABLED), On(ATTR_NAME_ENCRYPTION_CONTROLLER_PASSWORD_ENABLED),
          On(ATTR_NAME_ENCRYPTION_REMOTE_MODE_KEY_MISMATCH), On(ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET),
          On(ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_ENABLED),
          {ATTR_NAME_ENCRYPTION_MODE, ATTR_VALUE_ENCRYPTION_MODE_NO_BYPASS}}},
        {"reason code 15, mode 1", 0xFu << 20, 1,
         {{ATTR_NAME_ENCRYPTION_REASON_RTF, ATTR_VALUE_ENCRYPTION_REASON_RTF_UNKNOWN},
          {ATTR_NAME_ENCRYPTION_MODE, ATTR_VALUE_ENCRYPTION_MODE_ALTERNATING_BYPASS}}},
        {"reason code 4, mode 3 removes the earlier mode", 4u << 20, 3,
         {{ATTR_NAME_ENCRYPTION_REASON_RTF, ATTR_VALUE_ENCRYPTION_REASON_RTF_ZMR_MODE},
          Absent(ATTR_NAME_ENCRYPTION_MODE)}},
    };
    for (const auto& c : cases) {
        sim::CissControllerSettings settings = Encrypting(c.status);
        settings.flagReplies.extendedWord286 = c.word286;
        identifytest::ControllerRead read = Publish(settings, Personality::IdentifyOnly, earlier);
        flagtest::ExpectAttributes(*read.controller, c.expected, c.what);
    }
}

// One controller answers every query, traced here from the expectations. disabledReasons 0x15 sets
// bits 0, 2 and 4, turning on the connectivity error, DEK won't decrypt and IKEK mismatch flags.
// passwordCounters {4, 60, 2, 120} are crypto attempts, crypto lockout seconds, user attempts and
// user lockout seconds. ikek {3, 13, 14} maps to obtained, key being imported and unknown.
// keyRetrieval 3 is valid, and keyConnection 5 is not redundant with no connection.
TEST_F(Encryption, QueryReplies) {
    sim::CissControllerSettings settings = Encrypting(kEnabled);  // remote key manager: the IKEK is asked
    auto& e = settings.flagReplies.encryption;
    e.keyCacheFlags = 0x07;
    e.keyCacheRetryAttempts = 5;
    e.keyCacheRetryInterval = 30;
    e.keyCacheOptions = 0x02;
    e.recoveryQuestion = "first pet";
    e.bootPassword = 0x3005;
    e.ikek = {3, 13, 14};
    e.bootStatusValid = 1;
    e.disabledReasons = 0x15;
    e.passwordStatusValid = 1;
    e.passwordCounters = {4, 60, 2, 120};
    e.keyRetrieval = 3;
    e.keyConnection = 5;
    identifytest::ControllerRead read = Publish(settings, Personality::IdentifyOnly);
    flagtest::ExpectAttributes(
        *read.controller,
        {Off(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE), Absent(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR),
         On(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED), On(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT),
         {ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS, "5"},
         {ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL, "30"}, On(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET),
         Off(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED), On(ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD),
         {ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS, "3"},
         {ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO, "4"},
         {ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_CRYPTO, "60"},
         {ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_USER, "2"},
         {ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_USER, "120"},
         {ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS, ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_VALID},
         {ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS,
          ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_REDUNDANT_NO_CONNECTION},
         On(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_RETREIVAL_CONNECTIVITY_ERROR),
         Off(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_MISSING_FROM_VORN),
         On(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_DEK_WONT_DECRYPT),
         Off(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD),
         On(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH),
         {ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK, ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_OBTAINED},
         {ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_RESET, ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_BEING_IMPORTED},
         {ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY, ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_UNKNOWN},
         {ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, "first pet"}},
        "every query answered");
    // Sub-codes go in the order 1, 6, 9, 10, 8, 7, then 3 for the recovery question. No leading 3
    // is sent, since this status word lacks the recovery parameters bit.
    EXPECT_EQ(flagtest::SelectorsSent(0x1E), (Selectors{1, 6, 9, 10, 8, 7, 3}));
}

// Replies marked not valid publish nothing. keyCacheFlags 0x01 marks the cache supported but
// neither retry field valid, so the earlier "9" attempts value stays and the interval is absent.
// Persistence stays absent although keyCacheOptions is 0x02, as in the full case. The counters are
// dropped without passwordStatusValid, connection code 6 publishes nothing, and with
// bootStatusValid 2 the connectivity flag stays absent despite 0x1F.
TEST_F(Encryption, RepliesThatPublishLess) {
    const std::vector<Attribute> earlier = {{ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS, "9"},
                                            {ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK, "stale"}};
    sim::CissControllerSettings settings = Encrypting(kEnabled | kStandalone);  // standalone: no IKEK query
    auto& e = settings.flagReplies.encryption;
    e.keyCacheFlags = 0x01;  // supported, neither retry field valid
    e.keyCacheOptions = 0x02;
    e.bootStatusValid = 2;
    e.disabledReasons = 0x1F;
    e.passwordCounters = {4, 60, 2, 120};  // not valid
    e.keyRetrieval = 3;
    e.keyConnection = 6;
    identifytest::ControllerRead read = Publish(settings, Personality::IdentifyOnly, earlier);
    flagtest::ExpectAttributes(
        *read.controller,
        {On(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED), Absent(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT),
         {ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS, "9"},
         Absent(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL),
         Absent(ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO),
         {ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS, ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_VALID},
         Absent(ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS),
         Absent(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_RETREIVAL_CONNECTIVITY_ERROR),
         Absent(ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK), Absent(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION)},
        "standalone mode, invalid replies");
    // Standalone mode drops sub-code 7, and the IKEK status left by an earlier read is removed
    // rather than kept.
    EXPECT_EQ(flagtest::SelectorsSent(0x1E), (Selectors{1, 6, 9, 10, 8, 3}));
}

// One-button mode is on only when the recovery question equals the marker. The setup error comes
// on when the previous read left a boot password set, when the firmware is locked, or when the
// local KEK bit is missing, even without the marker. In these cases the leading sub-code 3 is sent
// exactly when the recovery parameters bit is set; the final 3 is sent every time.
TEST_F(Encryption, OneButtonSetup) {
    // The marker is compared in full: the case that keeps its first 254 characters and adds "!"
    // does not count as one-button mode.
    const std::string marker(Operations::EncryptionOneButtonMarker);
    const uint32_t ready = kEnabled | kStandalone | kLocalKek | kRecoveryParamsSet;
    const std::vector<Attribute> bootPasswordBefore = {
        {ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET, ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_SET_TRUE}};
    const struct {
        const char* what;
        uint32_t status;
        std::string question;
        std::vector<Attribute> earlier;
        bool oneButton;
        bool setupError;
        Selectors sent;
    } cases[] = {
        {"no recovery parameters: the question is asked once, at the end", ready & ~kRecoveryParamsSet, marker, {},
         false, false, {1, 6, 9, 10, 8, 3}},
        {"the marker on a ready controller", ready, marker, {}, true, false, {3, 1, 6, 9, 10, 8, 3}},
        {"another question on a ready controller", ready, "first pet", {}, false, false, {3, 1, 6, 9, 10, 8, 3}},
        {"the marker but for its last character", ready, marker.substr(0, 254) + "!", {}, false, false,
         {3, 1, 6, 9, 10, 8, 3}},
        {"a boot password of the previous read", ready, marker, bootPasswordBefore, true, true, {3, 1, 6, 9, 10, 8, 3}},
        {"firmware locked", ready | kFirmwareLocked, marker, {}, true, true, {3, 1, 6, 9, 10, 8, 3}},
        {"no local key", ready & ~kLocalKek, "first pet", {}, false, true, {3, 1, 6, 9, 10, 8, 3}},
    };
    for (const auto& c : cases) {
        sim::CissControllerSettings settings = Encrypting(c.status);
        settings.flagReplies.encryption.recoveryQuestion = c.question;
        identifytest::ControllerRead read = Publish(settings, Personality::IdentifyOnly, c.earlier);
        flagtest::ExpectAttributes(*read.controller,
                                   {c.oneButton ? On(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE)
                                                : Off(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE),
                                    c.setupError ? On(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR)
                                                 : Absent(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR)},
                                   c.what);
        EXPECT_EQ(flagtest::SelectorsSent(0x1E), c.sent) << c.what;
    }
}

// The first query that fails ends the querying: what its step and every
// later one removed stays absent; what came before is published.
TEST_F(Encryption, AFailedQueryEndsTheQuerying) {
    // These values from an earlier read test what each failure clears. The stale question and the
    // setup error are expected absent after the first failure. The key cache's false value is
    // still expected when the failure comes at or before its step.
    const std::vector<Attribute> earlier = {
        {ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED, ATTR_VALUE_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED_FALSE},
        {ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR, ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR_TRUE},
        {ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, "stale"}};
    const Expected keyCache = On(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED);
    const Expected bootPassword = On(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET);
    const Expected lockout = {ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_USER, "2"};
    const Expected keyManager = {ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS,
                                 ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_NEEDED};
    const Expected disabled = On(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH);
    const Expected ikek = {ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK, ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_REQUESTED};
    const Expected question = {ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, "first pet"};
    // Turns an expected published value into an expectation that the same name is absent.
    auto absent = [](const Expected& e) { return Absent(e.name); };
    // With the recovery parameters bit set and standalone mode off, eight 0x1E sends occur: 3, 1,
    // 6, 9, 10, 8, 7, 3. nth counts from 1, so 5 is sub-code 10 and 8 is the recovery question. 99
    // is past the last send, so nothing fails. No case refuses the fourth send, sub-code 9.
    const struct {
        const char* what;
        unsigned nth;  // the failing send of 0x1E
        std::vector<Expected> expected;
    } cases[] = {
        {"the one-button question (sub-code 3)", 1,
         {Off(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE), Absent(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR),
          Off(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED), absent(bootPassword), absent(lockout),
          absent(keyManager), absent(disabled), absent(ikek), absent(question)}},
        {"the local key cache (1)", 2,
         {Off(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED), absent(bootPassword), absent(lockout),
          absent(keyManager), absent(disabled), absent(ikek), absent(question)}},
        {"the boot password (6)", 3,
         {keyCache, absent(bootPassword), absent(lockout), absent(keyManager), absent(disabled), absent(ikek),
          absent(question)}},
        {"the key manager (10)", 5,
         {keyCache, bootPassword, lockout, absent(keyManager), absent(disabled), absent(ikek), absent(question)}},
        {"the IKEK status (7)", 7, {keyCache, bootPassword, lockout, keyManager, disabled, absent(ikek), absent(question)}},
        {"the recovery question (3)", 8, {keyCache, bootPassword, lockout, keyManager, disabled, ikek, absent(question)}},
        {"none", 99, {keyCache, bootPassword, lockout, keyManager, disabled, ikek, question}},
    };
    for (const auto& c : cases) {
        sim::CissControllerSettings settings = Encrypting(kEnabled | kRecoveryParamsSet);
        auto& e = settings.flagReplies.encryption;
        e.keyCacheFlags = 0x01;
        e.recoveryQuestion = "first pet";
        e.bootPassword = 0x0001;
        e.passwordStatusValid = 1;
        e.passwordCounters = {4, 60, 2, 120};
        e.keyRetrieval = 1;
        e.bootStatusValid = 1;
        // disabledReasons 0x10 sets only bit 4, the IKEK mismatch flag. ikek {2, 0, 0} gives
        // requested for the first status, and keyRetrieval 1 gives needed.
        e.disabledReasons = 0x10;
        e.ikek = {2, 0, 0};
        identifytest::ControllerRead read = Read(WithPersonality(settings, Personality::IdentifyOnly));
        for (const Attribute& attribute : earlier) read.controller->AddAttribute(attribute);
        flagtest::Refuse("BMIC READ 0x1E", c.nth);
        Operations::PublishEncryptionInfo(*read.controller, read.identify, read.featurePages, read.pagesAvailable);
        flagtest::ExpectAttributes(*read.controller, c.expected, c.what);
    }
}

}  // namespace
