#pragma once
// Base of the association operations (kind 3): for the visited device they
// search the tree for candidates of a target device type and link each
// candidate a predicate accepts, into the visited device's association, the
// candidate's, or both.

#include <cstdint>
#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/List.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class DeviceAssociation;

class DeviceAssociationPublisher {
public:
    virtual ~DeviceAssociationPublisher();
};

class DeviceAssociationOperation : public DeviceOperation, public DeviceAssociationPublisher {
public:
    // The rule of one association. Flag 2: the visited device's association
    // receives the candidate; flag 1: the candidate's receives the visited device.
    class AssociationPredicate {
    public:
        AssociationPredicate(const std::string& name, std::int32_t directions);
        virtual ~AssociationPredicate();
        virtual bool Matches(Common::shared_ptr<Device> device, Common::shared_ptr<Device> candidate) = 0;

        std::string GetName() const;
        std::int32_t GetDirections() const;

    private:
        std::string name_;
        std::int32_t directions_;
    };

    static constexpr std::int32_t ASSOCIATE_CANDIDATE_TO_DEVICE = 1;
    static constexpr std::int32_t ASSOCIATE_DEVICE_TO_CANDIDATE = 2;

    explicit DeviceAssociationOperation(const std::string& targetType);
    ~DeviceAssociationOperation() override;

    int GetKind() const override;

    // Links by one predicate the candidates of the target type at or below the
    // search root (the tree's root when empty); answers how many links were made.
    std::uint32_t AssociateByPredicate(Common::shared_ptr<Device> device, AssociationPredicate& predicate,
                                       Common::shared_ptr<Device> searchRoot);
    std::uint32_t AssociateByPredicateAndType(Common::shared_ptr<Device> device, AssociationPredicate& predicate,
                                              const std::string& targetType, Common::shared_ptr<Device> searchRoot);
    std::uint32_t AssociateByPredicates(Common::shared_ptr<Device> device,
                                        const Common::list<AssociationPredicate*>& predicates,
                                        Common::shared_ptr<Device> searchRoot);
    // Adds the member to the holder's association of that name (once), creating it when needed.
    void AddToAssociation(const std::string& name, Common::shared_ptr<Device> holder,
                          Common::shared_ptr<Device> member);
    bool notifyDevice(Common::shared_ptr<Device> holder, Common::shared_ptr<DeviceAssociation> association);

private:
    static Common::shared_ptr<Device> TreeRootOf(Common::shared_ptr<Device> device);

    std::string targetType_;
};

}  // namespace Core
