/*
 * Gives the configured logical drive count from identify byte 0, falling back to the 16-bit field
 * at byte 154 when byte 0 reads 255.
 */
#include "velk/operations/controller/ConfiguredLogicalDriveCount.h"

#include "velk/operations/controller/ReplyFields.h"

namespace Operations {

uint16_t ConfiguredLogicalDriveCount(const Schema::ArrayController::IdentifyReply& identify) {
    const uint8_t count = ReplyByte(identify, 0);
    return count == 255 ? ReplyShort(identify, 154) : count;
}

}  // namespace Operations
