#include "velk/core/FilterReturn.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/Pair.h"

namespace Core {

// Clearing available and recording the reason in one step keeps the flag and the reason attribute
// in step.
void FilterReturn::SetUnavailableReason(const std::string& reason) {
    available = false;
    AddAttribute(Common::pair<std::string, AttributeValue>(ATTR_NAME_UNAVAILABLE_REASON, AttributeValue(reason)));
}

// Only attaches text; the available flag is left as it is.
void FilterReturn::SetUnavailableReasonComment(const std::string& comment) {
    AddAttribute(
        Common::pair<std::string, AttributeValue>(ATTR_NAME_UNAVAILABLE_REASON_COMMENT, AttributeValue(comment)));
}

}  // namespace Core
