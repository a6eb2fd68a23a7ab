#include "velk/operations/identity/ControllerModelName.h"

#include "velk/core/Conversions.h"
#include "velk/operations/identity/ControllerModelNameRows.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr const char* DefaultModel = "Korvex";

Common::map<std::string, std::string> modelNames;

}  // namespace

const Common::map<std::string, std::string>& ControllerModelNames()
{
    return modelNames;
}

std::string GetControllerModelName(Common::shared_ptr<Core::Device> device)
{
    if (modelNames.size() == 0) {
        for (const ControllerModelNameRow& row : ControllerModelNameRows) {
            modelNames[row.nameCode] = row.model;
        }
    }
    std::string text = DefaultModel;
    if (!device->HasAttribute(ATTR_NAME_CONTROLLER_NAME)) {
        return text;
    }
    const auto found = modelNames.find(device->GetAttributeText(ATTR_NAME_CONTROLLER_NAME));
    if (found != modelNames.end()) {
        return found->second;
    }
    if (device->HasAttribute(ATTR_NAME_CONTROLLER_VENDOR_ID) && device->HasAttribute(ATTR_NAME_CONTROLLER_PRODUCT_ID)) {
        text = Common::Trim(device->GetAttributeText(ATTR_NAME_CONTROLLER_VENDOR_ID));
        if (device->HasAttribute(ATTR_NAME_FAMILY_ID)) {
            text += " " + Common::Trim(device->GetAttributeText(ATTR_NAME_FAMILY_ID));
        }
        text += " " + Common::Trim(device->GetAttributeText(ATTR_NAME_CONTROLLER_PRODUCT_ID));
    }
    return text;
}

}  // namespace Operations
