/*
 * Opens a controller read by marking the controller's status OK and clearing any state left from
 * before. It then derives the firmware family and OEM id from the controller-name attribute and
 * publishes them with an adapter type. A not-OK state is set again only in the two cases that the
 * name code and the firmware version decide. The family is returned to the caller.
 */
#include "velk/operations/controller/ControllerIdentityStates.h"

#include <algorithm>
#include <string>

#include "velk/core/AttributeValue.h"
#include "velk/core/Pair.h"
#include "velk/operations/identity/ControllerFirmwareFamily.h"
#include "velk/operations/identity/ControllerInformationReadRows.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Tests whether any entry of a model list equals the name code.
template <class List>
bool Lists(const List& list, const std::string& nameCode)
{
    return std::find(list.begin(), list.end(), nameCode) != list.end();
}

// An unknown family always gives the generic type. A Toskary or Sulvane family gives Plexor only
// when the name code is in that family's own host-bus-adapter list, so a Sulvane code found only
// in the Toskary list gives Korvex.
std::string AdapterType(const std::string& family, const std::string& nameCode)
{
    if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN) {
        return ATTR_VALUE_ADAPTER_TYPE_GENERIC_ARRAY_CONTROLLER;
    }
    if ((family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY && Lists(ToskaryHostBusAdapterModels, nameCode)) ||
        (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE && Lists(SulvaneHostBusAdapterModels, nameCode))) {
        return ATTR_VALUE_ADAPTER_TYPE_PLEXOR;
    }
    return ATTR_VALUE_ADAPTER_TYPE_KORVEX;
}

}  // namespace

std::string PublishControllerIdentity(Schema::ArrayController& controller)
{
    controller.AddAttribute(Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK));
    controller.RemoveAttribute(ATTR_NAME_CONTROLLER_STATE);

    const std::string nameCode = controller.GetAttributeText(ATTR_NAME_CONTROLLER_NAME);
    const std::string family = GetControllerFirmwareFamily(nameCode);
    controller.AddAttribute(Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family));
    controller.AddAttribute(Attribute(ATTR_NAME_CONTROLLER_OEM_ID, GetControllerOemId(nameCode)));
    controller.AddAttribute(Attribute(ATTR_NAME_ADAPTER_TYPE, AdapterType(family, nameCode)));

    // Both the listed model and the exact version text must match, so a listed model on "2.05"
    // gets no state here. This check comes before the generic-name check and wins over it.
    if (Lists(Firmware204UpgradeModels, nameCode) && controller.GetAttributeText(ATTR_NAME_FIRMWARE_VERSION) == "2.04") {
        controller.SetControllerStateNotOk(ATTR_VALUE_CONTROLLER_STATE_MARROWEN_204_FIRMWARE_NEEDS_UPGRADE);
    } else if (nameCode == ATTR_VALUE_CONTROLLER_NAME_GENERIC) {
        controller.SetControllerStateNotOk(ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_RECOGNIZED);
    }
    return family;
}

}  // namespace Operations
