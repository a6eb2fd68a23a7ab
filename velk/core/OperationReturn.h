#pragma once
// The result of a library operation: an attribute set whose ATTR_NAME_STATUS
// says how it went. Failures travel as data on the result, never as
// exceptions; the only successful status is ATTR_VALUE_STATUS_SUCCESS.

#include "velk/core/AttributeConstants.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeSource.h"
#include "velk/core/Convertible.h"

#include <string>

namespace Core {

class OperationReturn : public AttributePublisher, public AttributeSource, public Common::Convertible {
public:
    OperationReturn();
    explicit OperationReturn(const std::string& status);
    OperationReturn(const OperationReturn& other);
    // Takes over the other's whole attribute set (attributes it lacks disappear).
    OperationReturn& operator=(const OperationReturn& other);
    ~OperationReturn() override;

    bool IsSuccess() const;
};

}  // namespace Core
