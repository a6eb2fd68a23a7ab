/*
 * Links a remote volume with the external array controller that shares its remote enclosure box
 * index, both ways. visit searches devices of the external-array-controller type and passes the
 * volume's parent controller to the search, and the predicate compares the box index texts. The
 * operation reports success whatever the search found.
 */
#include "velk/operations/drive/AssociationRemoteVolumeExternalController.h"

#include "velk/core/Device.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/drive/AssociationSearch.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// An external controller whose box index reads as the volume's text (the
// empty text when the volume has none).
class RemoteVolumeExternalControllerPredicate : public AssociationPredicate {
public:
    using AssociationPredicate::AssociationPredicate;

    // Runs once per candidate, rereading the volume's box index each time rather than keeping it.
    bool Matches(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::Device> candidate) override
    {
        return candidate->HasAttributeValue(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX,
                                            device->GetAttributeText(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX));
    }
};

}  // namespace

AssociationRemoteVolumeExternalController::AssociationRemoteVolumeExternalController()
    : Core::DeviceAssociationOperation("")
{
}

AssociationRemoteVolumeExternalController::~AssociationRemoteVolumeExternalController() = default;

std::string AssociationRemoteVolumeExternalController::GetName() const
{
    return "OPERATION_ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER";
}

Core::OperationReturn AssociationRemoteVolumeExternalController::visit(Core::Device& device)
{
    // The search helpers take a shared pointer, so the visited volume is fetched through
    // GetSharedThis.
    const Common::shared_ptr<Core::Device> volume = device.GetSharedThis();
    RemoteVolumeExternalControllerPredicate boxIndex(ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER,
                                                     kAssociateBothWays);
    AssociateByPredicateAndType(volume, boxIndex, ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER,
                                FindParentController(volume));
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace Operations
