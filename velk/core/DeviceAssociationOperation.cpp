/*
 * Links a visited device to candidates of a target type. The search root defaults to the device or
 * its nearest ancestor typed ATTR_VALUE_TYPE_MOD_ROOT, and a downward finder collects the present
 * candidates of that type. Each predicate accepts candidates and chooses the link directions.
 * AddToAssociation then puts the member into the holder's association of the predicate's name,
 * reusing an existing one without duplicates or creating one and handing it to the holder.
 */
#include "velk/core/DeviceAssociationOperation.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceAssociation.h"
#include "velk/core/DeviceFinder.h"

namespace Core {

namespace {
using Attribute = Common::pair<std::string, AttributeValue>;
constexpr int kUp = 1;
constexpr int kDown = 2;
}  // namespace

DeviceAssociationPublisher::~DeviceAssociationPublisher() = default;

DeviceAssociationOperation::AssociationPredicate::AssociationPredicate(const std::string& name,
                                                                       std::int32_t directions)
    : name_(name), directions_(directions) {}

DeviceAssociationOperation::AssociationPredicate::~AssociationPredicate() = default;

std::string DeviceAssociationOperation::AssociationPredicate::GetName() const { return name_; }

std::int32_t DeviceAssociationOperation::AssociationPredicate::GetDirections() const { return directions_; }

DeviceAssociationOperation::DeviceAssociationOperation(const std::string& targetType)
    : DeviceOperation(7), targetType_(targetType) {}

DeviceAssociationOperation::~DeviceAssociationOperation() = default;

int DeviceAssociationOperation::GetKind() const { return KIND_ASSOCIATION; }

// Answers an empty pointer when no matching device is met before the upward walk ends or reaches a
// device that is not present.
Common::shared_ptr<Device> DeviceAssociationOperation::TreeRootOf(Common::shared_ptr<Device> device) {
    DeviceFinder finder(device);
    finder.AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT));
    return finder.Find(kUp);
}

std::uint32_t DeviceAssociationOperation::AssociateByPredicate(Common::shared_ptr<Device> device,
                                                               AssociationPredicate& predicate,
                                                               Common::shared_ptr<Device> searchRoot) {
    return AssociateByPredicateAndType(device, predicate, targetType_, searchRoot);
}

std::uint32_t DeviceAssociationOperation::AssociateByPredicateAndType(Common::shared_ptr<Device> device,
                                                                      AssociationPredicate& predicate,
                                                                      const std::string& targetType,
                                                                      Common::shared_ptr<Device> searchRoot) {
    // An empty search root means the whole tree; if no root is found there is nothing to search,
    // and zero is answered.
    if (!searchRoot) searchRoot = TreeRootOf(device);
    if (!searchRoot) return 0;
    DeviceFinder finder(searchRoot);
    finder.AddAttribute(Attribute(ATTR_NAME_TYPE, targetType));
    DeviceFinder::DeviceList candidates;
    // Candidates come in walk order, each before its children; the visited device itself is listed
    // when it has the target type.
    finder.FindAll(candidates, kDown);

    std::uint32_t count = 0;
    const std::string name = predicate.GetName();
    const std::int32_t directions = predicate.GetDirections();
    for (DeviceFinder::DeviceList::iterator it = candidates.begin(); it != candidates.end(); ++it) {
        // With directions 3 an accepted candidate enters the device's association and the device
        // enters the candidate's, adding 2; each flag counts even when the member was already
        // present.
        if (!predicate.Matches(device, *it)) continue;
        if ((directions & ASSOCIATE_DEVICE_TO_CANDIDATE) != 0) {
            AddToAssociation(name, device, *it);
            ++count;
        }
        if ((directions & ASSOCIATE_CANDIDATE_TO_DEVICE) != 0) {
            AddToAssociation(name, *it, device);
            ++count;
        }
    }
    return count;
}

std::uint32_t DeviceAssociationOperation::AssociateByPredicates(Common::shared_ptr<Device> device,
                                                                const Common::list<AssociationPredicate*>& predicates,
                                                                Common::shared_ptr<Device> searchRoot) {
    // The root is resolved once, so every predicate searches the same subtree without walking up
    // again.
    if (!searchRoot) searchRoot = TreeRootOf(device);
    if (!searchRoot) return 0;
    std::uint32_t count = 0;
    for (auto it = predicates.begin(); it != predicates.end(); ++it) {
        count += AssociateByPredicateAndType(device, **it, targetType_, searchRoot);
    }
    return count;
}

void DeviceAssociationOperation::AddToAssociation(const std::string& name, Common::shared_ptr<Device> holder,
                                                  Common::shared_ptr<Device> member) {
    // The lookup is by name, so predicates sharing a name fill one association.
    Common::shared_ptr<DeviceAssociation> association = holder->GetAssociation(name);
    if (association) {
        for (DeviceSubscriber::DeviceIterator it = association->BeginDevices(); it != association->EndDevices();
             ++it) {
            if (it->get() == member.get()) return;
        }
        PublishDevice(*association, member);
        return;
    }
    // A new association gets its member before it is attached to the holder, so the holder never
    // receives it empty.
    association = Common::shared_ptr<DeviceAssociation>(new DeviceAssociation(name));
    PublishDevice(*association, member);
    notifyDevice(holder, association);
}

bool DeviceAssociationOperation::notifyDevice(Common::shared_ptr<Device> holder,
                                              Common::shared_ptr<DeviceAssociation> association) {
    return holder->AddAssociation(association);
}

}  // namespace Core
