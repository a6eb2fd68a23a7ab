#pragma once
// Links a remote volume and the external array controllers below the same
// controller that carry its remote enclosure box index (the texts compared
// as they stand), both ways: "ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER".

#include <string>

#include "velk/core/DeviceAssociationOperation.h"
#include "velk/core/OperationReturn.h"

namespace Operations {

class AssociationRemoteVolumeExternalController : public Core::DeviceAssociationOperation {
public:
    AssociationRemoteVolumeExternalController();
    ~AssociationRemoteVolumeExternalController() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;
};

}  // namespace Operations
