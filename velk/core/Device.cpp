/*
 * Implements the base tree node: parent links, the operation and association lists, running one
 * operation, attaching rediscovered devices and copying a subtree. Each public entry holds the
 * device's tree lock through a TreeGuard. Once the device is attached, that lock is the one shared
 * down the tree, so nested calls re-enter the recursive mutex. The base class behaves as a leaf:
 * its children are one static empty list, AddChild refuses and RemoveChild returns that list's
 * end. AddDevice matches a discovered device against the children, then either attaches it or lets
 * the existing twin take it over. A process-wide counter records each change of identity.
 */
#include "velk/core/Device.h"

#include <atomic>
#include <string_view>
#include <utility>

#include "velk/core/AttributeConstants.h"
#include "velk/core/DebugLog.h"
#include "velk/core/DeviceAssociation.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/FloatToString.h"
#include "velk/core/Library.h"
#include "velk/core/ProcessLocks.h"
#include "velk/core/Stopwatch.h"

namespace Core {

using Common::Synchronization::RecursiveProcessMutex;

namespace {

using Attribute = Common::pair<std::string, AttributeValue>;

// Read by IdentityChanges. It is atomic because devices of different trees change it under
// different locks.
std::atomic<std::uint64_t> identityChanges{0};

// Whether storing the attribute would give the device a unique id it does
// not carry now.
bool TakesNewUniqueId(const AttributeSource& device, const Attribute& attribute) {
    // Only the unique-id attribute qualifies. Its value's text is compared with the stored id, so
    // storing the same id again is no change.
    static constexpr std::string_view kUniqueId(ATTR_NAME_UNIQUE_ID);
    if (attribute.first != kUniqueId) return false;
    std::string converted;
    return !device.HasAttributeValue(ATTR_NAME_UNIQUE_ID, attribute.second.TextIn(converted));
}

// Sets the flag for its life.
class FlagHeld {
public:
    // Clears the flag on every exit from the scope, including an exception thrown by Update or
    // AddAttribute.
    explicit FlagHeld(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagHeld() { flag_ = false; }
    FlagHeld(const FlagHeld&) = delete;
    FlagHeld& operator=(const FlagHeld&) = delete;

private:
    bool& flag_;
};

// The position a leaf answers for its children: always empty.
Common::list<Common::shared_ptr<Device>>& NoChildren() {
    // This one static list serves every leaf's BeginChildren and EndChildren. Their iterators
    // therefore compare equal, and loops over a leaf's children do nothing.
    static Common::list<Common::shared_ptr<Device>> none = [] {
        Common::list<Common::shared_ptr<Device>> list;
        list.begin();  // allocate the sentinel now, before threads share it
        return list;
    }();
    return none;
}

}  // namespace

DeviceSubscriber::~DeviceSubscriber() = default;
DeviceAssociationSubscriber::~DeviceAssociationSubscriber() = default;
OperationSource::~OperationSource() = default;

// A new device owns its own lock until AddDevice makes it share its parent's.
Device::Device()
    : treeLock_(new RecursiveProcessMutex()),
      joinsParentLock_(true),
      parent_(nullptr),
      writeRegistrationPending_(false),
      stale_(false),
      identityHeld_(false) {}

// The copy gets a new lock, no parent, empty operation and association lists, and is present.
Device::Device(const Device& other)
    : AttributePublisher(other),
      AttributeSource(other),
      DeviceSubscriber(other),
      DeviceAssociationSubscriber(other),
      OperationSource(other),
      treeLock_(new RecursiveProcessMutex()),
      joinsParentLock_(other.joinsParentLock_),
      parent_(nullptr),
      writeRegistrationPending_(false),
      stale_(false),
      identityHeld_(false) {}

Device::ReenumerationGuard::ReenumerationGuard()
    : SharedMutexLock(Common::Synchronization::GetLibraryReenumerationMutex()) {}

Device::~Device() {
    associations_.clear();
    availableOperations_.clear();
    unavailableOperations_.clear();
}

bool Device::IsPresent() {
    TreeGuard guard(treeLock_);
    return !stale_;
}

bool Device::HasParent() {
    TreeGuard guard(treeLock_);
    return parent_ != nullptr;
}

Common::shared_ptr<Device> Device::GetParent() {
    TreeGuard guard(treeLock_);
    if (parent_ == nullptr) return Common::shared_ptr<Device>();
    // Reaches the owning shared_ptr through the parent's child list, so the result is empty unless
    // the parent holds this device.
    return parent_->GetSharedThis();
}

Device::ChildIterator Device::BeginChildren() { return NoChildren().begin(); }

Device::ChildIterator Device::EndChildren() { return NoChildren().end(); }

void Device::Accept(VisitorDevice& visitor) {
    TreeGuard guard(treeLock_);
    // Children are visited before the device; a leaf visits only itself.
    for (ChildIterator it = BeginChildren(); it != EndChildren(); ++it) (*it)->Accept(visitor);
    visitor.visit(*this);
}

bool Device::HasChild(Common::shared_ptr<Device> device) {
    TreeGuard guard(treeLock_);
    return FindSameDevice(BeginChildren(), EndChildren(), device) != EndChildren();
}

std::string Device::GetUniqueId() {
    TreeGuard guard(treeLock_);
    return BuildUniqueId();
}

// The base accepts any device, so FindSameDevice stops at the first entry unless a subclass
// narrows the test.
bool Device::IsSameDevice(Common::shared_ptr<Device>) { return true; }

Common::shared_ptr<Device> Device::GetSharedThis() {
    TreeGuard guard(treeLock_);
    if (parent_ != nullptr) {
        for (ChildIterator it = parent_->BeginChildren(); it != parent_->EndChildren(); ++it) {
            if (it->get() == this) return *it;
        }
    }
    return Common::shared_ptr<Device>();
}

Device::UnavailableIterator Device::BeginUnavailableOperations() {
    TreeGuard guard(treeLock_);
    // Deferred write registration runs before an iterator is handed out, so the list is complete
    // when walked.
    RegisterPendingWriteOperations();
    return unavailableOperations_.begin();
}

Device::UnavailableIterator Device::EndUnavailableOperations() {
    TreeGuard guard(treeLock_);
    return unavailableOperations_.end();
}

bool Device::HasUnavailableOperation(const std::string& operationName) {
    return GetUnavailableOperation(operationName).get() != nullptr;
}

Common::shared_ptr<AttributeSource> Device::GetUnavailableOperation(const std::string& operationName) {
    TreeGuard guard(treeLock_);
    RegisterPendingWriteOperations();
    for (UnavailableIterator it = unavailableOperations_.begin(); it != unavailableOperations_.end(); ++it) {
        // Matches on each record's operation-name attribute; the first match is returned.
        if ((*it)->GetAttributeText(ATTR_NAME_OPERATION_NAME) == operationName) return *it;
    }
    return Common::shared_ptr<AttributeSource>();
}

Device::AssociationIterator Device::BeginAssociations() {
    TreeGuard guard(treeLock_);
    return associations_.begin();
}

Device::AssociationIterator Device::EndAssociations() {
    TreeGuard guard(treeLock_);
    return associations_.end();
}

bool Device::HasAssociation(const std::string& name) { return GetAssociation(name).get() != nullptr; }

Common::shared_ptr<DeviceAssociation> Device::GetAssociation(const std::string& name) {
    TreeGuard guard(treeLock_);
    for (AssociationIterator it = associations_.begin(); it != associations_.end(); ++it) {
        if ((*it)->GetName() == name) return *it;
    }
    return Common::shared_ptr<DeviceAssociation>();
}

OperationReturn Device::PerformOperation(Common::shared_ptr<DeviceOperation> operation) {
    // The re-enumeration lock comes first on every path: an operation may
    // re-enumerate (it re-enters the lock), and a poller re-enumerating takes
    // it before any tree lock.
    ReenumerationGuard reenumerationGuard;
    // The tree lock then serialises operations on the whole tree. The stopwatch starts after both
    // locks are taken, so time spent waiting is not counted.
    TreeGuard guard(treeLock_);
    Common::Stopwatch stopwatch;
    stopwatch.Start();

    const std::string name = operation->GetName();
    // A stale device is not visited and yields the device-deleted status. It still gets the unique
    // id, the name and the time published below.
    OperationReturn result(ATTR_VALUE_STATUS_DEVICE_DELETED);
    if (!stale_) {
        Common::DebugLog("%s %s", "Performing Operation: ", name.c_str());
        result = operation->visit(*this);
    }
    // Arguments are cleared whether or not the operation ran, so its next use starts with none.
    operation->ClearArguments();

    // Every result carries the device's unique id and the operation name, plus the elapsed seconds
    // when perform time is enabled.
    Publish(result, Attribute(ATTR_NAME_UNIQUE_ID, GetUniqueId()), false);
    Publish(result, Attribute(ATTR_NAME_OPERATION_NAME, name), false);
    if (IsPerformTimeEnabled()) {
        Publish(result, Attribute(ATTR_NAME_PERFORM_TIME, Common::FloatToString(stopwatch.GetElapsedSeconds())),
                false);
    }
    // Failures, and every result while timing is on, are logged one "name = value" line per
    // attribute, followed by a time-stamped empty line.
    if (!result.IsSuccess() || IsPerformTimeEnabled()) {
        for (AttributeIterator it = result.BeginAttributes(); it != result.EndAttributes(); ++it) {
            const std::string line = it->first + " = " + it->second.ToString();
            Common::DebugLogWrite(0x0001, line.c_str(), true, true);
        }
        Common::DebugLogWrite(0x0001, "", true, true);
    }
    return result;
}

void Device::Update(Common::shared_ptr<Device>) {}

bool Device::IsRemovable() { return true; }

bool Device::AddChild(Common::shared_ptr<Device>) { return false; }

Device::ChildIterator Device::RemoveChild(Common::shared_ptr<Device>) { return NoChildren().end(); }

void Device::AddAttribute(const Attribute& attribute) {
    // Decided before storing: afterwards the device already carries the id and the check would
    // find no change.
    const bool changes = !identityHeld_ && TakesNewUniqueId(*this, attribute);
    AttributeSource::AddAttribute(attribute);
    // Counted only after the store, as IdentityChanges promises.
    if (changes) ++identityChanges;
}

void Device::AddAttribute(Attribute&& attribute) {
    const bool changes = !identityHeld_ && TakesNewUniqueId(*this, attribute);
    AttributeSource::AddAttribute(std::move(attribute));
    if (changes) ++identityChanges;
}

std::uint64_t Device::IdentityChanges() { return identityChanges.load(); }

bool Device::AddDevice(Common::shared_ptr<Device> device) {
    TreeGuard guard(treeLock_);
    ChildIterator twin = FindSameDevice(BeginChildren(), EndChildren(), device);
    if (twin == EndChildren()) {
        // The newcomer and those of its children that join locks take this tree's lock, so later
        // calls on them serialise with the parent.
        if (device->joinsParentLock_) device->ShareTreeLock(treeLock_);
        device->stale_ = false;
        // A device that refuses children (a leaf) keeps nothing, and the
        // newcomer must not point at a parent that does not hold it.
        if (!AddChild(device)) return false;
        device->parent_ = this;
        // The id is built after parent_ is set. It is stored through AddAttribute, which counts it
        // when it is new, and the attachment then counts once more. So a first attachment that
        // also brings a new id adds two.
        device->AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, device->GetUniqueId()));
        ++identityChanges;
        return true;
    }
    Common::shared_ptr<Device> existing = *twin;
    // Takes the twin's own lock as well. That is this tree's lock unless the twin keeps its own,
    // and the recursive mutex lets this thread re-enter it.
    TreeGuard twinGuard(existing->treeLock_);
    existing->TakeOverTwin(device);
    // A twin means nothing new was attached, hence false.
    return false;
}

void Device::TakeOverTwin(const Common::shared_ptr<Device>& twin) {
    // The id before the update, used afterwards to tell whether identity changed.
    const bool hadId = HasAttribute(ATTR_NAME_UNIQUE_ID);
    const std::string previousId = GetAttributeText(ATTR_NAME_UNIQUE_ID);
    stale_ = false;
    {
        // An update clears the attributes and fills them again: the id
        // dropped and stored again on the way is no change of identity.
        FlagHeld held(identityHeld_);
        // The very device published again is already up to date; copying its
        // attributes onto itself would walk a list it is changing.
        if (twin.get() != this) {
            Update(twin);
            for (AttributeIterator it = twin->BeginAttributes(); it != twin->EndAttributes(); ++it) {
                AddAttribute(*it);
            }
        }
        AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, GetUniqueId()));
    }
    // Counted once if the device had no id before or ends with a different one. Example: id "A"
    // dropped and stored again as "A" during Update is not counted while held, and this check
    // finds "A" again, so nothing is counted.
    if (!hadId || !HasAttributeValue(ATTR_NAME_UNIQUE_ID, previousId)) ++identityChanges;
}

Device::ChildIterator Device::RemoveDevice(Common::shared_ptr<Device> child) {
    TreeGuard guard(treeLock_);
    // The child's lock is taken too; it differs from this one when the child does not join its
    // parent's lock.
    TreeGuard childGuard(child->treeLock_);
    // The child's descendants are detached first, each marked stale by RemoveAllChildren; the
    // child itself is not marked here.
    child->RemoveAllChildren();
    child->parent_ = nullptr;
    return RemoveChild(child);
}

void Device::RemoveAllChildren() {
    for (ChildIterator it = BeginChildren(); it != EndChildren();) {
        (*it)->stale_ = true;
        // RemoveDevice returns the position after the removed child, so the loop advances without
        // using an erased iterator.
        it = RemoveDevice(*it);
    }
}

void Device::ShareTreeLock(const Common::shared_ptr<RecursiveProcessMutex>& lock) {
    // Recurses only into children that join their parent's lock; a child keeping its own lock ends
    // the walk for its subtree.
    treeLock_ = lock;
    for (ChildIterator it = BeginChildren(); it != EndChildren(); ++it) {
        if ((*it)->joinsParentLock_) (*it)->ShareTreeLock(lock);
    }
}

bool Device::AddAssociation(Common::shared_ptr<DeviceAssociation> association) {
    TreeGuard guard(treeLock_);
    const std::string name = association->GetName();
    Common::shared_ptr<DeviceAssociation> existing = GetAssociation(name);
    // An older association of the same name is dropped even when the new one is then refused for
    // having no devices.
    if (existing) RemoveAssociation(existing);
    if (association->BeginDevices() == association->EndDevices()) return false;
    associations_.push_back(association);
    return true;
}

Device::AssociationIterator Device::RemoveAssociation(Common::shared_ptr<DeviceAssociation> association) {
    TreeGuard guard(treeLock_);
    for (AssociationIterator it = associations_.begin(); it != associations_.end(); ++it) {
        // Matched by identity of the object, not by name.
        if (it->get() == association.get()) return associations_.erase(it);
    }
    return associations_.end();
}

void Device::RemoveAllAssociations(bool recursive) {
    associations_.clear();
    if (!recursive) return;
    // With recursive set, every child's subtree is cleared too, with no predicate consulted.
    for (ChildIterator it = BeginChildren(); it != EndChildren(); ++it) (*it)->RemoveAllAssociations(true);
}

Device::OperationIterator Device::BeginOperations() {
    TreeGuard guard(treeLock_);
    RegisterPendingWriteOperations();
    return availableOperations_.begin();
}

Device::OperationIterator Device::EndOperations() {
    TreeGuard guard(treeLock_);
    return availableOperations_.end();
}

bool Device::HasOperation(const std::string& operationName) { return GetOperation(operationName).get() != nullptr; }

Common::shared_ptr<DeviceOperation> Device::GetOperation(const std::string& operationName) {
    TreeGuard guard(treeLock_);
    RegisterPendingWriteOperations();
    for (OperationIterator it = availableOperations_.begin(); it != availableOperations_.end(); ++it) {
        if ((*it)->GetName() == operationName) return *it;
    }
    return Common::shared_ptr<DeviceOperation>();
}

Common::shared_ptr<Device> Device::CloneTree() {
    TreeGuard guard(treeLock_);
    Common::shared_ptr<Device> copy = Clone();
    // Clone may return an empty pointer, which is passed through as is.
    if (!copy) return copy;
    copy->parent_ = nullptr;
    copy->associations_.clear();
    while (copy->BeginChildren() != copy->EndChildren()) copy->RemoveChild(*copy->BeginChildren());
    for (ChildIterator it = BeginChildren(); it != EndChildren(); ++it) {
        Common::shared_ptr<Device> child = (*it)->CloneTree();
        // Each cloned child points at the copy and, if it joins parent locks, shares the copy's
        // lock rather than the original tree's.
        child->parent_ = copy.get();
        if (child->joinsParentLock_) child->ShareTreeLock(copy->treeLock_);
        copy->AddChild(child);
    }
    return copy;
}

Device::ChildIterator FindSameDevice(Device::ChildIterator first, Device::ChildIterator last,
                                     Common::shared_ptr<Device> device) {
    for (; first != last; ++first) {
        // The test is asked of the searched-for device, with each list entry as its argument.
        if (device->IsSameDevice(*first)) return first;
    }
    return last;
}

}  // namespace Core
