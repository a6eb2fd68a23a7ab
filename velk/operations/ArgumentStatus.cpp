#include "velk/operations/ArgumentStatus.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Pair.h"

namespace Operations {

void PublishArgumentStatus(const char* status, const char* argumentName, Core::OperationReturn* result) {
    using Attribute = Common::pair<std::string, Core::AttributeValue>;
    Core::AttributePublisher::Publish(*result, Attribute(ATTR_NAME_STATUS, Core::AttributeValue(std::string(status))),
                                      false);
    Core::AttributePublisher::Publish(
        *result, Attribute(ATTR_NAME_ARGUMENT_NAME, Core::AttributeValue(std::string(argumentName))), false);
}

}  // namespace Operations
