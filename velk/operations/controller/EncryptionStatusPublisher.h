#pragma once
// The controller's encryption attributes: its capabilities (a feature page
// or an identify byte), the status word and mode of the identify data, and
// the replies of the encryption queries (BMIC 0x1E, one sub-code each).

#include <cstdint>

#include "velk/schema/ArrayController.h"

namespace Operations {

// Publishes the encryption attributes on the controller. The queries report
// into a scratch result of their own, so the first one that fails ends the
// querying and leaves the attributes of the later ones absent.
void PublishEncryptionInfo(Schema::ArrayController& controller,
                           const Schema::ArrayController::IdentifyReply& identify,
                           const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

}  // namespace Operations
