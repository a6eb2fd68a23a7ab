#pragma once
// The visit that most association operations share: the predicates, in
// their order, searched for drives below the visited device's controller.

#include <initializer_list>

#include "velk/core/DeviceAssociationOperation.h"
#include "velk/core/OperationReturn.h"

namespace Operations {

using AssociationPredicate = Core::DeviceAssociationOperation::AssociationPredicate;

// Both the visited device and each matching device keep the link.
constexpr std::int32_t kAssociateBothWays = Core::DeviceAssociationOperation::ASSOCIATE_DEVICE_TO_CANDIDATE |
                                            Core::DeviceAssociationOperation::ASSOCIATE_CANDIDATE_TO_DEVICE;

// Runs the predicates through the operation's own target type with the
// controller of the device (Operations::FindParentController) as search
// root, the whole tree when there is none. Links found or not, the result
// is a success.
Core::OperationReturn AssociateBelowController(Core::DeviceAssociationOperation& operation, Core::Device& device,
                                               std::initializer_list<AssociationPredicate*> predicates);

}  // namespace Operations
