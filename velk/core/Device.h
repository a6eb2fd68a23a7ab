#pragma once
// A node of the storage library's device tree. A device carries attributes,
// knows its parent and children, keeps the operations available and
// unavailable on it and its associations with other devices, runs one named
// operation at a time on itself and re-enumerates itself and its subtree.
// Every device of one tree shares the root's recursive lock.

#include <cstdint>
#include <string>

#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeSource.h"
#include "velk/core/DeviceSubscriber.h"
#include "velk/core/List.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/ProcessMutex.h"
#include "velk/core/RecursiveProcessMutex.h"
#include "velk/core/ReenumerateContext.h"
#include "velk/core/ScopedMutexLock.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class DeviceAssociation;
class DeviceOperation;
class VisitorDevice;

class DeviceAssociationSubscriber {
public:
    using AssociationIterator = Common::list<Common::shared_ptr<DeviceAssociation>>::iterator;

    virtual ~DeviceAssociationSubscriber();
    virtual bool AddAssociation(Common::shared_ptr<DeviceAssociation> association) = 0;
    virtual AssociationIterator RemoveAssociation(Common::shared_ptr<DeviceAssociation> association) = 0;
};

class OperationSource {
public:
    using OperationIterator = Common::list<Common::shared_ptr<DeviceOperation>>::iterator;

    virtual OperationIterator BeginOperations() = 0;
    virtual OperationIterator EndOperations() = 0;
    virtual bool HasOperation(const std::string& name) = 0;
    virtual Common::shared_ptr<DeviceOperation> GetOperation(const std::string& name) = 0;
    virtual ~OperationSource();
    // Double dispatch of an operation to the device class's own visitor.
    virtual OperationReturn AcceptOperation(VisitorDevice& operation) = 0;
};

class Device : public AttributePublisher,
               public AttributeSource,
               public DeviceSubscriber,
               public DeviceAssociationSubscriber,
               public OperationSource {
public:
    // Decides what one re-enumeration may do; the defaults allow everything
    // and register write operations during the pass.
    class ReenumeratePredicate {
    public:
        virtual ~ReenumeratePredicate();
        virtual bool AllowAssociation(Common::shared_ptr<Device> device, const std::string& operationName);
        virtual bool AllowDiscover(Common::shared_ptr<Device> device, const std::string& operationName);
        virtual bool AllowRead(Common::shared_ptr<Device> device, const std::string& operationName);
        // Whether a walk continues into the device's children (flag false in
        // the association-clearing walk, true in the passes).
        virtual bool Descend(Common::shared_ptr<Device> device, bool flag);
        // True only marks write registration pending until the next use of the lists.
        virtual bool RegisterWrites();
        virtual bool AllowWrite(Common::shared_ptr<Device> device, const std::string& operationName);
        virtual bool MarkChildrenStale(Common::shared_ptr<Device> device);
        // Marks one child stale where MarkChildrenStale leaves the device's
        // children as they are: a child that the device's permitted discoveries
        // publish again while it exists. None by default.
        virtual bool MarkChildStale(Common::shared_ptr<Device> device, Common::shared_ptr<Device> child);
    };

    using ChildIterator = DeviceIterator;
    using UnavailableIterator = Common::list<Common::shared_ptr<AttributeSource>>::iterator;
    using ResultList = Common::list<OperationReturn>;

    Device();
    // Copies the attributes and the joins-parent's-lock flag only.
    Device(const Device& other);
    Device& operator=(const Device&) = delete;
    virtual ~Device() = 0;

    virtual bool IsPresent();
    virtual bool HasParent();
    virtual Common::shared_ptr<Device> GetParent();
    virtual ChildIterator BeginChildren();
    virtual ChildIterator EndChildren();
    // Visits the subtree, children first; the results are dropped.
    virtual void Accept(VisitorDevice& visitor);
    virtual bool HasChild(Common::shared_ptr<Device> device);
    virtual std::string GetUniqueId();
    virtual bool IsSameDevice(Common::shared_ptr<Device> other);
    // The entry of the parent's child list holding this device; empty without parent.
    virtual Common::shared_ptr<Device> GetSharedThis();
    virtual UnavailableIterator BeginUnavailableOperations();
    virtual UnavailableIterator EndUnavailableOperations();
    virtual bool HasUnavailableOperation(const std::string& operationName);
    virtual Common::shared_ptr<AttributeSource> GetUnavailableOperation(const std::string& operationName);
    virtual AssociationIterator BeginAssociations();
    virtual AssociationIterator EndAssociations();
    virtual bool HasAssociation(const std::string& name);
    virtual OperationReturn PerformOperation(Common::shared_ptr<DeviceOperation> operation);
    virtual ResultList Refresh();
    virtual void RebuildOperationLists();
    virtual ResultList Reset();
    virtual ResultList ReenumerateAndNotify(ReenumeratePredicate& predicate);
    // Takes data over from a rediscovered twin; nothing by default.
    virtual void Update(Common::shared_ptr<Device> twin);
    virtual ResultList Reenumerate(ReenumeratePredicate& predicate);
    virtual std::string BuildUniqueId() = 0;
    virtual Common::shared_ptr<Device> Clone() = 0;
    virtual bool IsRemovable();
    // A leaf takes no children.
    virtual bool AddChild(Common::shared_ptr<Device> device);
    virtual ChildIterator RemoveChild(Common::shared_ptr<Device> device);

    // A discovered device: a twin among the children is updated, a new one attached.
    bool AddDevice(Common::shared_ptr<Device> device) override;
    // Detaches the child and its whole subtree (the descendants marked stale).
    ChildIterator RemoveDevice(Common::shared_ptr<Device> child) override;

    // Stores the attribute; a unique id its device did not carry just before
    // counts as an identity change.
    void AddAttribute(const Common::pair<std::string, AttributeValue>& attribute) override;
    void AddAttribute(Common::pair<std::string, AttributeValue>&& attribute) override;

    // How many times, in this process, a device was attached to a parent or
    // came to carry a unique id it did not carry (a twin's update that drops
    // the id and stores it again is none): whoever keeps devices by unique
    // id compares it with the count it kept them at, since either can change
    // which device a search by that id finds first. Counted after the change.
    static std::uint64_t IdentityChanges();

    // Keeps at most one association per name; an association without members is not kept.
    bool AddAssociation(Common::shared_ptr<DeviceAssociation> association) override;
    AssociationIterator RemoveAssociation(Common::shared_ptr<DeviceAssociation> association) override;

    OperationIterator BeginOperations() override;
    OperationIterator EndOperations() override;
    bool HasOperation(const std::string& operationName) override;
    Common::shared_ptr<DeviceOperation> GetOperation(const std::string& operationName) override;

    Common::shared_ptr<DeviceAssociation> GetAssociation(const std::string& name);
    // A copy of the subtree with attributes and structure only, under one new lock.
    Common::shared_ptr<Device> CloneTree();

protected:
    void RemoveAllAssociations(bool recursive);

private:
    // Holds the tree lock for its life. It keeps its own reference to the
    // mutex, since attaching a device replaces the device's lock pointer.
    using TreeGuard = Common::Synchronization::SharedMutexLock<Common::Synchronization::RecursiveProcessMutex>;
    // Holds the process-wide re-enumeration lock for its life. Every path that
    // runs operations takes it before any tree lock; its owner may enter again.
    class ReenumerationGuard : public Common::Synchronization::SharedMutexLock<Common::Synchronization::ProcessMutex> {
    public:
        ReenumerationGuard();
    };
    friend class DeviceComposite;

    void RemoveAllChildren();
    // Makes the device present and takes over its rediscovered twin (nothing
    // when the twin is the device itself, published again).
    void TakeOverTwin(const Common::shared_ptr<Device>& twin);
    void ShareTreeLock(const Common::shared_ptr<Common::Synchronization::RecursiveProcessMutex>& lock);
    void AddUnavailableRecord(AttributeSource record, const std::string& operationName);
    void RegisterPendingWriteOperations();
    void RegisterDeviceWriteOperations(ReenumeratePredicate& predicate);

    static void ClearAssociations(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate);
    static void TopDownReenumerate(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate,
                                   const Common::shared_ptr<ReenumerateContext>& context, ResultList& results);
    static void CreateAssociations(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate,
                                   ResultList& results);
    static void CreateDeviceAssociations(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate,
                                         ResultList& results);
    static void BottomUpReenumerate(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate,
                                    const Common::shared_ptr<ReenumerateContext>& context, ResultList& results);
    static void RegisterWriteOperations(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate);
    static void DumpTree();

    Common::shared_ptr<Common::Synchronization::RecursiveProcessMutex> treeLock_;
    bool joinsParentLock_;
    Device* parent_;
    Common::list<Common::shared_ptr<DeviceOperation>> availableOperations_;
    bool writeRegistrationPending_;
    Common::list<Common::shared_ptr<DeviceAssociation>> associations_;
    Common::list<Common::shared_ptr<AttributeSource>> unavailableOperations_;
    bool stale_;
    // While set, a unique id stored is not counted as an identity change.
    bool identityHeld_;
};

// The first position in [first, last) whose device the given device's
// IsSameDevice accepts, else last.
Device::ChildIterator FindSameDevice(Device::ChildIterator first, Device::ChildIterator last,
                                     Common::shared_ptr<Device> device);

// Full rediscovery is the default predicate; these are the built-in ones.
class RefreshPredicate : public Device::ReenumeratePredicate {
public:
    bool AllowDiscover(Common::shared_ptr<Device> device, const std::string& operationName) override;
    bool Descend(Common::shared_ptr<Device> device, bool flag) override;
    bool MarkChildrenStale(Common::shared_ptr<Device> device) override;
};

class ResetPredicate : public Device::ReenumeratePredicate {
public:
    bool AllowAssociation(Common::shared_ptr<Device> device, const std::string& operationName) override;
    bool AllowDiscover(Common::shared_ptr<Device> device, const std::string& operationName) override;
    bool AllowRead(Common::shared_ptr<Device> device, const std::string& operationName) override;
    bool AllowWrite(Common::shared_ptr<Device> device, const std::string& operationName) override;
};

}  // namespace Core
