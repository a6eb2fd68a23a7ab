#include "velk/operations/controller/ArrayReadSupport.h"

#include "velk/core/AttributePublisher.h"
#include "velk/core/Conversions.h"
#include "velk/core/Pair.h"
#include "velk/operations/FindArrayControllerBelow.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/Array.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

void PublishArrayText(Schema::Array& array, const std::string& name, const std::string& text)
{
    Core::AttributePublisher::Publish(array, Common::pair<std::string, Core::AttributeValue>(name, text), false);
}

void PublishArrayNumber(Schema::Array& array, const std::string& name, uint64_t number)
{
    PublishArrayText(array, name, Common::UInt64ToString(number));
}

Common::shared_ptr<Core::Device> FindArrayController(Schema::Array& array)
{
    return FindArrayControllerBelow(FindParentController(array.GetSharedThis()));
}

bool IsControllerFlagTrue(const Common::shared_ptr<Core::Device>& controller, const std::string& name)
{
    return controller && IsFlagTrue(*controller, name);
}

}  // namespace Operations
