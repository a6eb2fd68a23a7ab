#pragma once
// What the steps of the array information read share: how they publish on
// the array and how they find the array's controller.

#include <cstdint>
#include <string>

#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}
namespace Schema {
class Array;
}

namespace Operations {

// Publishes on the array, leaving an empty text out.
void PublishArrayText(Schema::Array& array, const std::string& name, const std::string& text);
// A number as decimal text.
void PublishArrayNumber(Schema::Array& array, const std::string& name, uint64_t number);

// The array controller the array belongs to; empty when there is none.
Common::shared_ptr<Core::Device> FindArrayController(Schema::Array& array);

// The controller's flag attribute holds its true value.
bool IsControllerFlagTrue(const Common::shared_ptr<Core::Device>& controller, const std::string& name);

}  // namespace Operations
