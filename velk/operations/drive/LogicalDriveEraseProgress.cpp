/*
 * Finds a logical drive's 16-bit erase state word in the controller's erase progress reply,
 * indexed by drive number from an offset that the reply itself gives. It publishes the drive's
 * erase status and, for codes 1 and 2, the pattern and percent complete. The lookup is checked
 * against the reply's valid length, its word count and its byte size before the word is read.
 */
#include "velk/operations/drive/LogicalDriveEraseProgress.h"

#include <cstdint>

#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Erase progress reply: the valid length, the count of logical-drive words
// and the offset of the first of them.
constexpr std::size_t kWordsOffset = 4;
constexpr std::size_t kWordCount = 10;
constexpr std::size_t kValidLength = 16;
constexpr uint32_t kLengthWithWords = 4;

// Bits 0-2 of an erase state word.
const char* EraseStatus(uint16_t word)
{
    // Codes 0, 2, 6 and 7 all fall through to the erasing text.
    switch (word & 7u) {
        case 1:
            return ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE;
        case 3:
            return ATTR_VALUE_ERASE_STATUS_COMPLETED;
        case 4:
            return ATTR_VALUE_ERASE_STATUS_FAILED;
        case 5:
            return ATTR_VALUE_ERASE_STATUS_ABORTED;
        default:
            return ATTR_VALUE_ERASE_STATUS_ERASING;
    }
}

// Bits 5-7 of an erase state word.
const char* ErasePattern(uint16_t word)
{
    // Field values 1 and 7 both give pattern 2.
    switch ((word >> 5) & 7u) {
        case 0:
            return ATTR_VALUE_ERASE_PATTERN_1;
        case 2:
            return ATTR_VALUE_ERASE_PATTERN_3;
        case 3:
            return ATTR_VALUE_ERASE_PATTERN_4;
        case 4:
            return ATTR_VALUE_ERASE_RESTRICTED_SANITIZE;
        case 5:
            return ATTR_VALUE_ERASE_UNRESTRICTED_SANITIZE;
        case 6:
            return ATTR_VALUE_ERASE_UNMAP;
        default:
            return ATTR_VALUE_ERASE_PATTERN_2;
    }
}

// The drive's word, when the reply carries one inside its bytes.
bool FindEraseWord(const Common::copy_ptr<_ERASE_STATE>& reply, uint16_t number, uint16_t& word)
{
    if (ReplyWord(reply, kValidLength) <= kLengthWithWords || number >= ReplyShort(reply, kWordCount)) {
        return false;
    }
    // The sum is taken in 64 bits so a large offset cannot wrap. For example, offset 64 and drive
    // 3 put the word at bytes 70-71, and both must lie within byte_size.
    const uint64_t at = static_cast<uint64_t>(ReplyWord(reply, kWordsOffset)) + 2ull * number;
    if (at + 2 > reply.byte_size()) {
        return false;
    }
    word = ReplyShort(reply, static_cast<std::size_t>(at));
    return true;
}

}  // namespace

void PublishLogicalDriveEraseProgress(Schema::LogicalDrive& drive, const Common::copy_ptr<_ERASE_STATE>& reply)
{
    uint16_t word = 0;
    if (!FindEraseWord(reply, drive.GetDriveNumber(), word)) {
        return;
    }
    PublishValue(drive, ATTR_NAME_ERASE_STATUS, EraseStatus(word));
    const uint16_t code = word & 7u;
    if (code == 1 || code == 2) {
        PublishValue(drive, ATTR_NAME_ERASE_PATTERN, ErasePattern(word));
        // Bits 8-14 carry the percent; bit 15 is masked off, so the value runs from 0 to 127.
        PublishValue(drive, ATTR_NAME_ERASE_PERCENT_COMPLETE, static_cast<unsigned char>((word >> 8) & 0x7Fu));
    }
}

}  // namespace Operations
