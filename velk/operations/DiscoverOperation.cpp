#include "velk/operations/DiscoverOperation.h"

#include "velk/core/AttributePublisher.h"
#include "velk/core/Device.h"
#include "velk/core/Pair.h"

#include <utility>

namespace Operations {

DiscoverOperation::DiscoverOperation() : Core::DeviceOperation(kRunMask) {}

DiscoverOperation::~DiscoverOperation() = default;

int DiscoverOperation::GetKind() const { return KIND_DISCOVER; }

void DiscoverOperation::PublishInitialAttribute(Core::Device& child, std::string name, Core::AttributeValue value) {
    Core::AttributePublisher::Publish(
        child, Common::pair<std::string, Core::AttributeValue>(std::move(name), std::move(value)), false);
}

bool DiscoverOperation::PublishChild(Core::Device& parent, Common::shared_ptr<Core::Device> child) {
    return Core::DevicePublisher::PublishDevice(parent, child);
}

}  // namespace Operations
