#pragma once
// Writes a device subtree as XML-like diagnostic text: per device its
// attributes, available operations (with their capabilities), unavailable
// operations, associations and children. Names and values are written as
// they are, without escaping: the file is for people reading a diagnosis.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OutputStream.h"
#include "velk/core/SharedPtr.h"

namespace Core {
class Capability;
}

class VisitorDebugXML : public Core::VisitorDevice {
public:
    explicit VisitorDebugXML(Common::shared_ptr<Common::OutputStream> stream);
    ~VisitorDebugXML() override;

    // The same as Visit.
    Core::OperationReturn visit(Core::Device& device) override;
    // Writes the device and, inside its element, its whole subtree.
    Core::OperationReturn Visit(Core::Device& device);
    void DumpCapability(Core::Capability& capability);

private:
    void Write(const std::string& text);

    Common::shared_ptr<Common::OutputStream> stream_;
};
