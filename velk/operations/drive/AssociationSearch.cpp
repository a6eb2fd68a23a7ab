/*
 * Turns an initializer list of predicates into the list type that the operation's predicate search
 * takes, then runs that search rooted at the visited device's controller.
 */
#include "velk/operations/drive/AssociationSearch.h"

#include "velk/core/Device.h"
#include "velk/operations/FindParentController.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

Core::OperationReturn AssociateBelowController(Core::DeviceAssociationOperation& operation, Core::Device& device,
                                               std::initializer_list<AssociationPredicate*> predicates)
{
    const Common::shared_ptr<Core::Device> source = device.GetSharedThis();
    Common::list<AssociationPredicate*> list;
    // The predicates are pushed back one by one, so the search sees them in the order the caller
    // wrote them.
    for (AssociationPredicate* predicate : predicates) {
        list.push_back(predicate);
    }
    operation.AssociateByPredicates(source, list, FindParentController(source));
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace Operations
