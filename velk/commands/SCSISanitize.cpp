/*
 * Builds and sends a 10-byte SANITIZE command. The service action decides between a send with no
 * data and a data-out send of the object's own 8-byte overwrite parameter list.
 */
#include "velk/commands/SCSISanitize.h"

#include <cstring>

#include "velk/commands/ScsiCommandBlock.h"

namespace {

constexpr uint8_t kImmediate = 0x80;
constexpr uint8_t kAllowUnrestrictedExit = 0x20;
// One overwrite pass, initialization pattern length 4, pattern of zeros.
constexpr uint8_t kOverwriteParameters[8] = {0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};

}  // namespace

bool SCSISanitize::Execute(SCSIDevice& device)
{
    // Only the low five bits are the service action, so 0x21 becomes 0x01, an overwrite.
    const uint8_t action = serviceAction_ & 0x1F;
    const bool noData = action == kBlockErase || action == kCryptographicErase || action == kExitFailureMode;
    uint8_t cdb[10] = {0x48, static_cast<uint8_t>(kImmediate | ((ause_ & 0x01) ? kAllowUnrestrictedExit : 0) | action)};
    if (noData) {
        FillScsiRequest(*this, cdb, sizeof cdb, kScsiNoData, nullptr, 0);
    } else {
        // The list is copied into the member so that the buffer the request points at lives as
        // long as the command object does.
        std::memcpy(parameters_, kOverwriteParameters, sizeof parameters_);
        // Byte 8 is the low byte of the parameter list length, 8 here; byte 7 stays 0.
        cdb[8] = sizeof parameters_;
        FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataOut, parameters_, sizeof parameters_);
    }
    return ScsiCommand::Execute(device);
}
