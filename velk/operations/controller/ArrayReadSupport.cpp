#include "velk/operations/controller/ArrayReadSupport.h"

#include "velk/core/AttributePublisher.h"
#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/Array.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {
constexpr int kDownward = 2;
}  // namespace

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
    const Common::shared_ptr<Core::Device> above = FindParentController(array.GetSharedThis());
    if (!above) {
        return above;
    }
    Core::DeviceFinder finder(above);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))));
    return finder.Find(kDownward);
}

bool IsControllerFlagTrue(const Common::shared_ptr<Core::Device>& controller, const std::string& name)
{
    return controller && IsFlagTrue(*controller, name);
}

}  // namespace Operations
