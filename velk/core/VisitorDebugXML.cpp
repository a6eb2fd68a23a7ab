#include "velk/core/VisitorDebugXML.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/Capability.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceAssociation.h"

namespace {

// name="value" pairs of a store, each behind a blank, in ascending name order.
std::string AttributeList(const Core::AttributeSource& source) {
    std::string text;
    for (auto it = source.BeginAttributes(); it != source.EndAttributes(); ++it) {
        text += " " + it->first + "=\"" + it->second.ToString() + "\"";
    }
    return text;
}

}  // namespace

VisitorDebugXML::VisitorDebugXML(Common::shared_ptr<Common::OutputStream> stream) : stream_(stream) {}

VisitorDebugXML::~VisitorDebugXML() = default;

void VisitorDebugXML::Write(const std::string& text) { stream_->Write(text.data(), text.size()); }

Core::OperationReturn VisitorDebugXML::visit(Core::Device& device) { return Visit(device); }

Core::OperationReturn VisitorDebugXML::Visit(Core::Device& device) {
    const std::string type = device.GetAttributeText(ATTR_NAME_TYPE);
    Write("<" + type + ">\n");
    for (auto it = device.BeginAttributes(); it != device.EndAttributes(); ++it) {
        Write("<Attribute " + it->first + "=\"" + it->second.ToString() + "\" />\n");
    }

    Common::shared_ptr<Core::Device> self = device.GetSharedThis();
    for (auto it = device.BeginOperations(); it != device.EndOperations(); ++it) {
        Common::shared_ptr<Core::Capability> capability = (*it)->GetCapability(self);
        Write("<Operation Name=\"" + (*it)->GetName() + "\">");
        if (capability && capability->BeginChildren() != capability->EndChildren()) DumpCapability(*capability);
        Write("</Operation>\n");
    }
    for (auto it = device.BeginUnavailableOperations(); it != device.EndUnavailableOperations(); ++it) {
        Write("<UnavailableOperation " + AttributeList(**it) + "/>\n");
    }
    for (auto it = device.BeginAssociations(); it != device.EndAssociations(); ++it) {
        Write("<Association name=\"" + (*it)->GetName() + "\">");
        for (auto member = (*it)->BeginDevices(); member != (*it)->EndDevices(); ++member) {
            Write(std::string("<device ") + ATTR_NAME_UNIQUE_ID + "=\"" +
                  (*member)->GetAttributeText(ATTR_NAME_UNIQUE_ID) + "\" />\n");
        }
        Write("</Association>\n");
    }
    for (auto it = device.BeginChildren(); it != device.EndChildren(); ++it) Visit(**it);
    Write("</" + type + ">\n");
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

void VisitorDebugXML::DumpCapability(Core::Capability& capability) {
    Write("<" + capability.GetName() + AttributeList(capability) + ">\n");
    for (auto it = capability.BeginChildren(); it != capability.EndChildren(); ++it) DumpCapability(**it);
    Write("</" + capability.GetName() + ">\n");
}
