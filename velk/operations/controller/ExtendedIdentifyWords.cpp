/*
 * Returns the identify words at offsets 268 and 286, or 0 when the reply fails the matching
 * validity or length check, so a short reply reads as all bits clear.
 */
#include "velk/operations/controller/ExtendedIdentifyWords.h"

#include "velk/operations/controller/RaidCapabilities.h"
#include "velk/operations/controller/ReplyFields.h"

namespace Operations {

uint32_t ExtendedFeatureWord268(const Schema::ArrayController::IdentifyReply& identify)
{
    return IsExtendedIdentifyValid(identify) ? ReplyWord(identify, 268) : 0;
}

uint32_t ExtendedFeatureWord286(const Schema::ArrayController::IdentifyReply& identify)
{
    return IsExtendedIdentifyLengthAbove286(identify) ? ReplyWord(identify, 286) : 0;
}

}  // namespace Operations
