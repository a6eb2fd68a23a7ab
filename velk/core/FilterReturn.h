#pragma once
// A filter's answer for one device: available, or not with a reason
// attribute (ATTR_NAME_UNAVAILABLE_REASON) and an optional comment.

#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeSource.h"

#include <string>

namespace Core {

class FilterReturn : public AttributePublisher, public AttributeSource {
public:
    FilterReturn() : available(true) {}

    // Makes the result unavailable and stores the reason (empty text too).
    void SetUnavailableReason(const std::string& reason);
    // Stores the comment; availability is not changed.
    void SetUnavailableReasonComment(const std::string& comment);

    // True when the operation may run on the device.
    bool available;
};

}  // namespace Core
