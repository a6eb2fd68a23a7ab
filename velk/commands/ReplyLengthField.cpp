/*
 * Judges a short reply against both the length asked for and the length given by the reply's own
 * field.
 */
#include "velk/commands/ReplyLengthField.h"

#include "velk/commands/ReplyFields.h"

bool ReplyCut(const ReplyLengthField& field, const uint8_t* reply, uint32_t asked, uint32_t moved)
{
    uint64_t held = field.base;
    if (field.width != 0) {
        held = asked;
        if (reply != nullptr && moved >= field.offset + field.width) {
            // With kPageLength, bytes 2-3 holding 0x0014 give held = 4 + 20 = 24.
            held = field.base + ReadBigEndianField(reply + field.offset, field.width);
        }
    }
    return moved < asked && moved < held;
}
