#include "velk/operations/write/PassThroughArguments.h"

#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Pair.h"

namespace Operations {

void PublishResultText(Core::OperationReturn& result, const char* name, const std::string& text)
{
    Core::AttributePublisher::Publish(
        result, Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(text)), false);
}

}  // namespace Operations
