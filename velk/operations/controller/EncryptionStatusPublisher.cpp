/*
 * Publishes the controller's encryption attributes in two stages. PublishEncryptionInfo first
 * decides support from a capability byte: feature page 7/1 when the controller offers feature
 * pages, identify byte 126 otherwise. It stops there when support is absent, and otherwise turns
 * the identify status word and mode bits into flags and texts through the tables below.
 * PublishQueries then sends the encryption sense queries in a fixed order through Ask, all sharing
 * one scratch result, and removes attributes before each query so that a failed or skipped query
 * leaves them absent rather than stale. Some checks read attributes published earlier in the same
 * call, so the publication order matters.
 */
#include "velk/operations/controller/EncryptionStatusPublisher.h"

#include <algorithm>
#include <string>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/identity/EncryptionOneButtonMarker.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Binds a query trait to its encryption sub-code. The aliases below use sub-codes 1, 3 and 6
// through 10, and the recovery-question query is sent twice in PublishQueries.
template <class Trait, uint32_t SubCode>
using EncryptionQuery = SenseEncryptionClass<SenseControllerCommand<Trait>, Trait, SubCode>;
using LocalKeyCacheQuery = EncryptionQuery<SenseEncryptionLocalKEKCacheAttributesTrait, 1>;
using RecoveryQuestionQuery = EncryptionQuery<SetEncryptionRecoveryParamsTrait, 3>;
using BootPasswordQuery = EncryptionQuery<SenseEncryptionBootPasswordStatusTrait, 6>;
using IkekStatusQuery = EncryptionQuery<SenseEncryptionIKEKStatusTrait, 7>;
using BootStatusQuery = EncryptionQuery<SenseEncryptionBootStatusTrait, 8>;
using PasswordStatusQuery = EncryptionQuery<SenseEncryptionPasswordStatusTrait, 9>;
using KeyManagerQuery = EncryptionQuery<SenseEncryptionKeyManagerStatusTrait, 10>;

// The capability byte is read only when the controller has no feature pages, while the status and
// mode words are read in both cases.
constexpr std::size_t kCapabilityByte = 126;  // capabilities without feature pages
constexpr std::size_t kStatusWord = 282;
// Only the low two bits index kModes, and the value 3 has no entry, so for it the mode attribute
// stays removed.
constexpr std::size_t kModeWord = 286;        // bits 0-1

// Capabilities in the order they are published, with their bit in feature
// page 7/1's first data byte and in identify byte 126.
struct Capability {
    const char* name;
    unsigned pageBit;
    unsigned identifyBit;
};
// Bit 0 of the same byte means encryption is supported in both sources, and each capability bit
// sits one higher in the identify byte than on the page: mode conversion is page bit 1 but
// identify bit 2.
constexpr Capability kCapabilities[] = {
    {ATTR_NAME_ENCRYPTION_KEYMANAGER_MODE_CONVERSION_SUPPORTED, 1, 2},
    {ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_SUPPORTED, 2, 3},
    {ATTR_NAME_ENCRYPTION_TRELLUM_MIXING_SUPPORTED, 3, 4},
    {ATTR_NAME_ENCRYPTION_DYNAMIC_ROLES_SUPPORTED, 4, 5},
    {ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED, 5, 6},
};

// The two-valued status bits, in publication order.
struct StatusFlag {
    const char* name;
    unsigned bit;
};
constexpr StatusFlag kLeadingStatusFlags[] = {
    {ATTR_NAME_ENCRYPTION_ENABLED, 0},
    {ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED, 2},
};
// Bits of the identify status word at 282. Bits 3 to 5 (self tests), 20 to 23 (RTF reason) and 24
// (volume creation) are published between these groups.
constexpr StatusFlag kMiddleStatusFlags[] = {
    {ATTR_NAME_ENCRYPTION_IKEY_REKEY_IN_PROGRESS, 8},
    {ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED, 10},
    {ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET, 11},
    {ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET, 12},
    {ATTR_NAME_ENCRYPTION_FW_LOCKED, 14},
    {ATTR_NAME_ENCRYPTION_RECOVERY_PARAMS_SET, 16},
    {ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET, 17},
    {ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD, 18},
    {ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED, 19},
};
constexpr StatusFlag kTrailingStatusFlags[] = {
    {ATTR_NAME_ENCRYPTION_CONTROLLER_PASSWORD_ENABLED, 25},
    {ATTR_NAME_ENCRYPTION_REMOTE_MODE_KEY_MISMATCH, 26},
    {ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET, 27},
    {ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_ENABLED, 28},
};
// These equal the bits of RECOVERY_PARAMS_SET and STANDALONE_MODE_ENABLED in the tables above,
// because PublishQueries tests them on the raw status word instead of reading the attributes.
constexpr unsigned kRecoveryParamsSetBit = 16;
constexpr unsigned kStandaloneModeBit = 2;

// A self-test result: failed when its bit is set.
struct SelfTest {
    const char* name;
    unsigned bit;
    const char* failed;
    const char* passed;
};
// Each self test always gets a value: the failed text when its status bit is set, the passed text
// otherwise.
constexpr SelfTest kSelfTests[] = {
    {ATTR_NAME_ENCRYPTION_SELFTEST_STATUS, 3, ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_FAILED,
     ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_PASSED},
    {ATTR_NAME_ENCRYPTION_CSP_NVRAM_STATUS, 4, ATTR_VALUE_ENCRYPTION_CSP_NVRAM_STATUS_FAILED,
     ATTR_VALUE_ENCRYPTION_CSP_NVRAM_STATUS_PASSED},
    {ATTR_NAME_ENCRYPTION_RTC_SRAM_STATUS, 5, ATTR_VALUE_ENCRYPTION_RTC_SRAM_STATUS_FAILED,
     ATTR_VALUE_ENCRYPTION_RTC_SRAM_STATUS_PASSED},
};

// Indexed by the mode code; TextOf returns null past the end, so callers either skip the attribute
// or substitute an unknown value.
constexpr const char* kModes[] = {ATTR_VALUE_ENCRYPTION_MODE_BYPASS, ATTR_VALUE_ENCRYPTION_MODE_ALTERNATING_BYPASS,
                                  ATTR_VALUE_ENCRYPTION_MODE_NO_BYPASS};

// Indexed by status bits 20 to 23, values 0 to 15; codes 5 and above fall back to the unknown
// reason.
constexpr const char* kRtfReasons[] = {
    ATTR_VALUE_ENCRYPTION_REASON_RTF_NOT_ME, ATTR_VALUE_ENCRYPTION_REASON_RTF_CORRUPT_CSP_NVRAM,
    ATTR_VALUE_ENCRYPTION_REASON_RTF_SRAM_POWER_LOST, ATTR_VALUE_ENCRYPTION_REASON_RTF_CACHE_MODULE_CHANGED,
    ATTR_VALUE_ENCRYPTION_REASON_RTF_ZMR_MODE};

// Indexed by each of the first three bytes of the sub-code 7 reply; a byte of 14 or more publishes
// the unknown status.
constexpr const char* kIkekStatuses[] = {
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NOT_APPLICABLE,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NEEDED_BUT_NOT_REQUESTED,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_REQUESTED,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_OBTAINED,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NOT_FOUND,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_CONNECTION_ERROR,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_MISMATCH,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_NEEDS_VERIFY,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_VERIFY_IN_PROGRESS,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_VERIFY_FAILED,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_NEEDS_CHECK_REPLICATION,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_CHECK_REPLICATION,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_FAILED_REPLICATION,
    ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_BEING_IMPORTED,
};

// Indexed by byte 0 of the sub-code 10 reply; only code 3 (valid) leads on to the connection
// status.
constexpr const char* kRetrievalStatuses[] = {
    ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_NOT_NEEDED,
    ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_NEEDED,
    ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_REQUESTED,
    ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_VALID,
};
constexpr uint8_t kRetrievalValid = 3;

// Indexed by byte 1 of the same reply; codes 6 and above publish nothing.
constexpr const char* kConnectionStatuses[] = {
    ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_CONFIGURED,
    ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_REDUNDANT_OK,
    ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_REDUNDANT_ONE_CONNECTION,
    ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_REDUNDANT_NO_CONNECTION,
    ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_REDUNDANT_OK,
    ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_REDUNDANT_NO_CONNECTION,
};

// Entry i is published from bit i of byte 4 of the sub-code 8 reply.
constexpr const char* kDisabledDriveReasons[] = {
    ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_RETREIVAL_CONNECTIVITY_ERROR,
    ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_MISSING_FROM_VORN,
    ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_DEK_WONT_DECRYPT,
    ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD,
    ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH,
};

// Entry i takes its value from byte i of the sub-code 7 reply.
constexpr const char* kIkekAttributes[] = {
    ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK,
    ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_RESET,
    ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY,
};

// Unlock attempts and lockout seconds of sub-code 9, in publication order
// with their byte offsets.
struct PasswordCounter {
    const char* name;
    std::size_t offset;
};
// Publication order differs from offset order: both attempt counters (offsets 4 and 12) come
// before both lockout counters (offsets 8 and 16).
constexpr PasswordCounter kPasswordCounters[] = {
    {ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO, 4},
    {ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_USER, 12},
    {ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_CRYPTO, 8},
    {ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_USER, 16},
};

template <std::size_t N>
const char* TextOf(const char* const (&texts)[N], uint32_t code)
{
    // Example: for kModes (three entries), code 2 yields the no-bypass text and code 3 yields
    // null.
    return code < N ? texts[code] : nullptr;
}

template <std::size_t N>
void RemoveAll(Schema::ArrayController& controller, const char* const (&names)[N])
{
    for (const char* name : names) controller.RemoveAttribute(name);
}

void Add(Schema::ArrayController& controller, const char* name, const Core::AttributeValue& value)
{
    controller.AddAttribute(Attribute(name, value));
}

// Sends the query into the scratch result; true when its reply may be read.
template <class Query>
bool Ask(Query& query, Schema::ArrayController& controller, Core::OperationReturn& scratch)
{
    // The send reports into scratch, which every query in PublishQueries shares, so success is
    // read from it right after each send.
    SendCommandAndPublishStatus(query, controller, scratch);
    return scratch.IsSuccess();
}

// The recovery question: the reply's text up to its first zero byte, or the
// whole reply when it has none.
template <class Record>
std::string QuestionText(const Common::copy_ptr<Record>& reply)
{
    // Returns an empty string when bytes() is null; otherwise it stops at the first zero byte
    // within byte_size, so the bytes "Pet?", 0, "x" give "Pet?".
    const char* text = reinterpret_cast<const char*>(reply.bytes());
    if (text == nullptr) return "";
    return std::string(text, std::find(text, text + reply.byte_size(), '\0'));
}

// Step by step as the controller is asked; every query after a failed one
// sends nothing and its attributes stay removed.
void PublishQueries(Schema::ArrayController& controller, uint32_t status)
{
    // One result shared by all the queries below; it starts as success.
    Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);

    // One-button setup: judged from the attributes as they stand, the boot
    // password still from the previous read.
    PublishFlag(controller, ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE, false);
    // The one-button flag is first published as false and its setup error removed, so both stay
    // that way when status bit 16 is clear or the question query fails.
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR);
    if (Bit(status, kRecoveryParamsSetBit)) {
        RecoveryQuestionQuery question;
        if (Ask(question, controller, scratch)) {
            // One-button mode is on only when the recovery question equals the one-button marker
            // text exactly.
            PublishFlag(controller, ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE,
                        QuestionText(question.GetBuffer()) == EncryptionOneButtonMarker);
            // Encryption enabled, standalone mode, local KEK set and firmware locked come from the
            // status word published just before this call; any one unmet condition publishes the
            // setup error.
            const bool ready = controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED) &&
                               controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED) &&
                               controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET) &&
                               !controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET) &&
                               !controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_FW_LOCKED);
            if (!ready) {
                Add(controller, ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR,
                    ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR_TRUE);
            }
        }
    }

    // Local key cache; the retry values stay from an earlier read when their
    // valid bits are clear.
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT);
    LocalKeyCacheQuery keyCache;
    if (Ask(keyCache, controller, scratch)) {
        const auto& reply = keyCache.GetBuffer();
        const uint32_t validity = ReplyWord(reply, 0);
        const bool supported = Bit(validity, 0);
        PublishFlag(controller, ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED, supported);
        if (supported) {
            // Persistence is published only outside standalone mode (status bit 2 clear); in
            // standalone mode it stays removed.
            if (!Bit(status, kStandaloneModeBit)) {
                PublishFlag(controller, ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT, Bit(ReplyWord(reply, 16), 1));
            }
            // Validity bit 1 guards the retry-attempt count at offset 8, and bit 2 the retry
            // interval at offset 14.
            if (Bit(validity, 1)) {
                Add(controller, ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS,
                    Core::AttributeValue(ReplyShort(reply, 8)));
            }
            if (Bit(validity, 2)) {
                Add(controller, ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL,
                    Core::AttributeValue(ReplyShort(reply, 14)));
            }
        }
    }

    // Boot password.
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET);
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED);
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD);
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS);
    BootPasswordQuery bootPassword;
    if (Ask(bootPassword, controller, scratch)) {
        const uint16_t word = ReplyShort(bootPassword.GetBuffer(), 0);
        PublishFlag(controller, ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET, Bit(word, 0));
        PublishFlag(controller, ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED, Bit(word, 1));
        PublishFlag(controller, ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD, Bit(word, 2));
        // The top four bits of the 16-bit word hold the remaining attempts; for example, word
        // 0x3005 gives set, not locked, suspended, and 3 attempts.
        Add(controller, ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS,
            Core::AttributeValue(static_cast<unsigned short>(word >> 12)));
    }

    // Password lockout.
    for (const PasswordCounter& counter : kPasswordCounters) controller.RemoveAttribute(counter.name);
    PasswordStatusQuery passwords;
    // The counters are published only when the reply's first word is nonzero; a zero word leaves
    // all four removed.
    if (Ask(passwords, controller, scratch) && ReplyWord(passwords.GetBuffer(), 0) != 0) {
        for (const PasswordCounter& counter : kPasswordCounters) {
            Add(controller, counter.name, Core::AttributeValue(ReplyWord(passwords.GetBuffer(), counter.offset)));
        }
    }

    // Key manager.
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS);
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS);
    KeyManagerQuery keyManager;
    if (Ask(keyManager, controller, scratch)) {
        const uint8_t retrieval = ReplyByte(keyManager.GetBuffer(), 0);
        // An unknown retrieval code publishes nothing and also rules out the connection status,
        // which needs code 3.
        if (const char* text = TextOf(kRetrievalStatuses, retrieval)) {
            Add(controller, ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS, text);
        }
        if (retrieval == kRetrievalValid) {
            if (const char* text = TextOf(kConnectionStatuses, ReplyByte(keyManager.GetBuffer(), 1))) {
                Add(controller, ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS, text);
            }
        }
    }

    // Logical drives disabled, by reason.
    RemoveAll(controller, kDisabledDriveReasons);
    BootStatusQuery bootStatus;
    // Reasons are read only when the reply's first word is exactly 1; then each of the five
    // reasons gets a true or false flag, and otherwise all stay removed.
    if (Ask(bootStatus, controller, scratch) && ReplyWord(bootStatus.GetBuffer(), 0) == 1) {
        const uint8_t reasons = ReplyByte(bootStatus.GetBuffer(), 4);
        for (unsigned bit = 0; bit < std::size(kDisabledDriveReasons); ++bit) {
            PublishFlag(controller, kDisabledDriveReasons[bit], Bit(reasons, bit));
        }
    }

    // IKEK status, asked only in remote key-manager mode.
    RemoveAll(controller, kIkekAttributes);
    // Both attributes were published from status bits 0 and 2 earlier in this call, so this tests
    // remote key-manager mode as read from the current status word.
    if (controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED) &&
        controller.IsAttributeFalse(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED)) {
        IkekStatusQuery ikek;
        if (Ask(ikek, controller, scratch)) {
            for (std::size_t i = 0; i < std::size(kIkekAttributes); ++i) {
                const char* text = TextOf(kIkekStatuses, ReplyByte(ikek.GetBuffer(), i));
                // An out-of-range byte publishes the unknown status instead of nothing, so all
                // three attributes appear whenever the query succeeds.
                Add(controller, kIkekAttributes[i], text != nullptr ? text : ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_UNKNOWN);
            }
        }
    }

    // Recovery question.
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION);
    // Unlike the one-button check above, this query is sent regardless of status bit 16, and an
    // empty question publishes nothing.
    RecoveryQuestionQuery question;
    if (Ask(question, controller, scratch)) {
        const std::string text = QuestionText(question.GetBuffer());
        if (!text.empty()) Add(controller, ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, text);
    }
}

}  // namespace

void PublishEncryptionInfo(Schema::ArrayController& controller,
                           const Schema::ArrayController::IdentifyReply& identify,
                           const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    const bool pages = pagesAvailable != 0;
    // The page is looked up even without feature pages, but it is used only when pagesAvailable is
    // nonzero.
    const FeaturePageData page(featurePages, 7, 1);
    // A controller with feature pages but without the encryption page keeps
    // whatever an earlier read published.
    if (pages && !page.Found()) return;
    const uint8_t capabilities = pages ? page.Byte(0) : ReplyByte(identify, kCapabilityByte);
    const bool supported = Bit(capabilities, 0);
    PublishFlag(controller, ATTR_NAME_ENCRYPTION_SUPPORTED, supported);
    // Without support, nothing else is published or removed, so attributes from an earlier read
    // stay as they were.
    if (!supported) return;
    for (const Capability& capability : kCapabilities) {
        PublishFlag(controller, capability.name, Bit(capabilities, pages ? capability.pageBit : capability.identifyBit));
    }
    // Always published as false once encryption is supported.
    Add(controller, ATTR_NAME_HBA_ENCRYPTION_SUPPORTED, ATTR_VALUE_HBA_ENCRYPTION_SUPPORTED_FALSE);

    // Removed first so that a mode code of 3, which has no text, leaves no stale mode.
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_MODE);
    if (const char* mode = TextOf(kModes, ReplyWord(identify, kModeWord) & 0x03)) {
        Add(controller, ATTR_NAME_ENCRYPTION_MODE, mode);
    }

    const uint32_t status = ReplyWord(identify, kStatusWord);
    for (const StatusFlag& flag : kLeadingStatusFlags) PublishFlag(controller, flag.name, Bit(status, flag.bit));
    for (const SelfTest& test : kSelfTests) {
        Add(controller, test.name, Bit(status, test.bit) ? test.failed : test.passed);
    }
    for (const StatusFlag& flag : kMiddleStatusFlags) PublishFlag(controller, flag.name, Bit(status, flag.bit));
    // Example: status 0x00300000 gives code 3, the cache-module-changed reason; code 7 gives the
    // unknown reason.
    const char* reason = TextOf(kRtfReasons, (status >> 20) & 0x0F);
    Add(controller, ATTR_NAME_ENCRYPTION_REASON_RTF, reason != nullptr ? reason : ATTR_VALUE_ENCRYPTION_REASON_RTF_UNKNOWN);
    // Bit 24 set means volume creation is disabled.
    PublishFlag(controller, ATTR_NAME_ENCRYPTION_VOLUME_CREATION_ENABLED, !Bit(status, 24));
    for (const StatusFlag& flag : kTrailingStatusFlags) PublishFlag(controller, flag.name, Bit(status, flag.bit));

    // Runs last because the one-button and IKEK checks inside it read flags published above.
    PublishQueries(controller, status);
}

}  // namespace Operations
