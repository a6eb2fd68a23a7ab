// Re-enumeration of a device and its subtree: top-down discovery and reads,
// associations, bottom-up reads and write-operation registration, each pass
// shaped by a predicate.

#include "velk/core/AttributeConstants.h"
#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceEventPublisher.h"
#include "velk/core/DeviceFactory.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/Filter.h"
#include "velk/core/Library.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/OutputStreamToFile.h"
#include "velk/core/Stopwatch.h"
#include "velk/core/Utilities.h"
#include "velk/core/VisitorDebugXML.h"
#include "velk/core/FloatToString.h"

namespace Core {

namespace {

using Attribute = Common::pair<std::string, AttributeValue>;

constexpr int kReenumerateLog = 0x0004;
constexpr int kFilterLog = 0x1004;

// Walks the device type's registry (a device without one has no operations).
template <class Visit>
void ForEachRegisteredOperation(Device& device, Visit visit) {
    OperationRegistry* registry = dynamic_cast<OperationRegistry*>(&device);
    if (registry == nullptr) return;
    for (OperationRegistry::Iterator it = registry->Begin(); it != registry->End(); ++it) visit(*it);
}

template <class Walk>
void ForEachChild(Device& device, Walk walk) {
    for (Device::ChildIterator it = device.BeginChildren(); it != device.EndChildren(); ++it) walk(*it);
}

}  // namespace

Device::ReenumeratePredicate::~ReenumeratePredicate() = default;
bool Device::ReenumeratePredicate::AllowAssociation(Common::shared_ptr<Device>, const std::string&) { return true; }
bool Device::ReenumeratePredicate::AllowDiscover(Common::shared_ptr<Device>, const std::string&) { return true; }
bool Device::ReenumeratePredicate::AllowRead(Common::shared_ptr<Device>, const std::string&) { return true; }
bool Device::ReenumeratePredicate::Descend(Common::shared_ptr<Device>, bool) { return true; }
bool Device::ReenumeratePredicate::RegisterWrites() { return false; }
bool Device::ReenumeratePredicate::AllowWrite(Common::shared_ptr<Device>, const std::string&) { return true; }
bool Device::ReenumeratePredicate::MarkChildrenStale(Common::shared_ptr<Device>) { return true; }
bool Device::ReenumeratePredicate::MarkChildStale(Common::shared_ptr<Device>, Common::shared_ptr<Device>) {
    return false;
}

bool RefreshPredicate::AllowDiscover(Common::shared_ptr<Device>, const std::string&) { return false; }
bool RefreshPredicate::Descend(Common::shared_ptr<Device>, bool) { return false; }
bool RefreshPredicate::MarkChildrenStale(Common::shared_ptr<Device>) { return false; }

bool ResetPredicate::AllowAssociation(Common::shared_ptr<Device>, const std::string&) { return false; }
bool ResetPredicate::AllowDiscover(Common::shared_ptr<Device>, const std::string&) { return false; }
bool ResetPredicate::AllowRead(Common::shared_ptr<Device>, const std::string&) { return false; }
bool ResetPredicate::AllowWrite(Common::shared_ptr<Device>, const std::string&) { return false; }

Device::ResultList Device::Refresh() {
    RefreshPredicate predicate;
    return ReenumerateAndNotify(predicate);
}

Device::ResultList Device::Reset() {
    ResetPredicate predicate;
    return ReenumerateAndNotify(predicate);
}

Device::ResultList Device::ReenumerateAndNotify(ReenumeratePredicate& predicate) {
    ReenumerationGuard reenumerationGuard;
    TreeGuard guard(treeLock_);
    GetDeviceEventPublisher()->Publish(GetSharedThis());
    return Reenumerate(predicate);
}

Device::ResultList Device::Reenumerate(ReenumeratePredicate& predicate) {
    // Re-entered when called through ReenumerateAndNotify; a direct call takes
    // it here, so that the operations it runs never take it under the tree lock.
    ReenumerationGuard reenumerationGuard;
    TreeGuard guard(treeLock_);
    Common::DebugLogMasked(kReenumerateLog, "Reenumerate Start: %s.%s.%s.%s",
                           Common::ByteToString(GetLibraryVersionMajor()).c_str(),
                           Common::ByteToString(GetLibraryVersionMinor()).c_str(),
                           Common::ByteToString(GetLibraryVersionRevision()).c_str(),
                           Common::ByteToString(GetLibraryVersionBuild()).c_str());
    Common::Stopwatch stopwatch;
    stopwatch.Start();
    ResultList results;

    Common::shared_ptr<ReenumerateContext> context(new ReenumerateContext(1));
    context->SetParameter(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID, GetAttributeText(ATTR_NAME_UNIQUE_ID));

    // The passes walk from the device's own shared pointer; a detached device
    // (no parent, not a root) has none and is left as it is.
    Common::shared_ptr<Device> self = GetSharedThis();
    if (self) {
        ClearAssociations(self, predicate);
        Common::DebugLogMasked(kReenumerateLog, "Top-Down Reenumerate");
        TopDownReenumerate(self, predicate, context, results);
        Common::DebugLogMasked(kReenumerateLog, "CreateAssociations");
        CreateAssociations(self, predicate, results);
        Common::DebugLogMasked(kReenumerateLog, "Bottom-Up Reenumerate");
        context->SetPhase(2);
        BottomUpReenumerate(self, predicate, context, results);
        Common::DebugLogMasked(kReenumerateLog, "RegisterWriteOperations");
        RegisterWriteOperations(self, predicate);
        if (IsDeviceTreeDumpEnabled()) DumpTree();
    }

    OperationReturn summary(ATTR_VALUE_STATUS_SUCCESS);
    Publish(summary, Attribute(ATTR_NAME_UNIQUE_ID, GetUniqueId()), false);
    Publish(summary, Attribute(ATTR_NAME_OPERATION_NAME, "OPERATION_DEVICE_INTERFACE"), false);
    if (IsPerformTimeEnabled()) {
        Publish(summary, Attribute(ATTR_NAME_PERFORM_TIME, Common::FloatToString(stopwatch.GetElapsedSeconds())),
                false);
    }
    results.push_back(summary);
    Common::DebugLogMasked(kReenumerateLog, "Reenumerate Complete");
    return results;
}

void Device::ClearAssociations(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate) {
    TreeGuard guard(device->treeLock_);
    device->RemoveAllAssociations(false);
    if (!predicate.Descend(device, false)) return;
    ForEachChild(*device, [&](const Common::shared_ptr<Device>& child) { ClearAssociations(child, predicate); });
}

void Device::AddUnavailableRecord(AttributeSource record, const std::string& operationName) {
    if (!operationName.empty()) record.AddAttribute(Attribute(ATTR_NAME_OPERATION_NAME, operationName));
    unavailableOperations_.push_back(Common::shared_ptr<AttributeSource>(new AttributeSource(record)));
}

void Device::TopDownReenumerate(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate,
                                const Common::shared_ptr<ReenumerateContext>& context, ResultList& results) {
    TreeGuard guard(device->treeLock_);
    Common::DebugLogMasked(kReenumerateLog, "Processing device: %s", device->GetUniqueId().c_str());
    device->availableOperations_.clear();
    device->unavailableOperations_.clear();

    const bool markAll = predicate.MarkChildrenStale(device);
    ForEachChild(*device, [&](const Common::shared_ptr<Device>& child) {
        if (child->IsRemovable() && (markAll || predicate.MarkChildStale(device, child))) child->stale_ = true;
    });

    ForEachRegisteredOperation(*device, [&](const Common::shared_ptr<DeviceOperation>& operation) {
        const int kind = operation->GetKind();
        if (kind != DeviceOperation::KIND_READ && kind != DeviceOperation::KIND_DISCOVER) return;
        const std::string name = operation->GetName();
        FilterReturn verdict = ApplyFilter(operation->GetFilter(), device);
        if (!verdict.available) {
            device->AddUnavailableRecord(verdict, name);
            return;
        }
        if ((operation->GetRunMask() & 3) != 0) {
            const bool allowed = kind == DeviceOperation::KIND_READ ? predicate.AllowRead(device, name)
                                                                    : predicate.AllowDiscover(device, name);
            if (allowed) {
                operation->SetReenumerateContext(context);
                results.push_back(device->PerformOperation(operation));
            }
        }
        operation->SetReenumerateContext(GetDefaultReenumerateContext());
        device->availableOperations_.push_back(operation);
    });

    for (ChildIterator it = device->BeginChildren(); it != device->EndChildren();) {
        if ((*it)->stale_) {
            it = device->RemoveDevice(*it);
        } else {
            ++it;
        }
    }

    if (!predicate.Descend(device, true)) return;
    ForEachChild(*device, [&](const Common::shared_ptr<Device>& child) {
        TopDownReenumerate(child, predicate, context, results);
    });
}

void Device::CreateAssociations(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate,
                                ResultList& results) {
    TreeGuard guard(device->treeLock_);
    CreateDeviceAssociations(device, predicate, results);
    if (!predicate.Descend(device, true)) return;
    ForEachChild(*device, [&](const Common::shared_ptr<Device>& child) {
        CreateAssociations(child, predicate, results);
    });
}

void Device::CreateDeviceAssociations(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate,
                                      ResultList& results) {
    ForEachRegisteredOperation(*device, [&](const Common::shared_ptr<DeviceOperation>& operation) {
        if (operation->GetKind() != DeviceOperation::KIND_ASSOCIATION || (operation->GetRunMask() & 4) == 0) return;
        const std::string name = operation->GetName();
        if (!predicate.AllowAssociation(device, name)) return;
        FilterReturn verdict = ApplyFilter(operation->GetFilter(), device);
        if (verdict.available) {
            results.push_back(device->PerformOperation(operation));
        } else {
            device->AddUnavailableRecord(verdict, name);
        }
    });
}

void Device::BottomUpReenumerate(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate,
                                 const Common::shared_ptr<ReenumerateContext>& context, ResultList& results) {
    TreeGuard guard(device->treeLock_);
    if (predicate.Descend(device, true)) {
        ForEachChild(*device, [&](const Common::shared_ptr<Device>& child) {
            BottomUpReenumerate(child, predicate, context, results);
        });
    }
    ForEachRegisteredOperation(*device, [&](const Common::shared_ptr<DeviceOperation>& operation) {
        if (operation->GetKind() != DeviceOperation::KIND_READ) return;
        if (!ApplyFilter(operation->GetFilter(), device).available) return;
        if ((operation->GetRunMask() & 8) != 0 && predicate.AllowRead(device, operation->GetName())) {
            operation->SetReenumerateContext(context);
            results.push_back(device->PerformOperation(operation));
        }
        operation->SetReenumerateContext(GetDefaultReenumerateContext());
    });
}

void Device::RegisterWriteOperations(Common::shared_ptr<Device> device, ReenumeratePredicate& predicate) {
    TreeGuard guard(device->treeLock_);
    device->writeRegistrationPending_ = true;
    if (!predicate.RegisterWrites()) device->RegisterDeviceWriteOperations(predicate);
    if (!predicate.Descend(device, true)) return;
    ForEachChild(*device, [&](const Common::shared_ptr<Device>& child) {
        RegisterWriteOperations(child, predicate);
    });
}

void Device::RegisterDeviceWriteOperations(ReenumeratePredicate& predicate) {
    if (!writeRegistrationPending_) return;
    // Cleared first: the predicate and filters may read this device's lists.
    writeRegistrationPending_ = false;
    Common::shared_ptr<Device> self = GetSharedThis();
    const std::string uniqueId = GetAttributeText(ATTR_NAME_UNIQUE_ID);
    ForEachRegisteredOperation(*this, [&](const Common::shared_ptr<DeviceOperation>& operation) {
        if (operation->GetKind() != DeviceOperation::KIND_WRITE) return;
        const std::string name = operation->GetName();
        if (!predicate.AllowWrite(self, name)) return;
        Common::DebugLogMasked(kFilterLog, "Applying operation filter %s for device %s", name.c_str(),
                               uniqueId.c_str());
        FilterReturn verdict = ApplyFilter(operation->GetFilter(), self);
        if (verdict.available) {
            Common::DebugLogMasked(kFilterLog, "Operation %s allowed for device %s", name.c_str(), uniqueId.c_str());
            operation->ClearArguments();
            operation->SetReenumerateContext(GetDefaultReenumerateContext());
            availableOperations_.push_back(operation);
        } else {
            Common::DebugLogMasked(kFilterLog, "Operation %s NOT allowed for device %s", name.c_str(),
                                   uniqueId.c_str());
            AddUnavailableRecord(verdict, name);
        }
    });
}

void Device::RegisterPendingWriteOperations() {
    TreeGuard guard(treeLock_);
    if (!writeRegistrationPending_) return;
    ReenumeratePredicate everything;
    RegisterDeviceWriteOperations(everything);
}

void Device::RebuildOperationLists() {
    TreeGuard guard(treeLock_);
    if (!writeRegistrationPending_) {
        Common::list<Common::shared_ptr<DeviceOperation>> available;
        Common::list<Common::shared_ptr<AttributeSource>> unavailable;
        ForEachRegisteredOperation(*this, [&](const Common::shared_ptr<DeviceOperation>& operation) {
            const int kind = operation->GetKind();
            if (kind != DeviceOperation::KIND_READ && kind != DeviceOperation::KIND_DISCOVER) return;
            const std::string name = operation->GetName();
            if (HasOperation(name)) {
                available.push_back(operation);
            } else if (HasUnavailableOperation(name)) {
                unavailable.push_back(GetUnavailableOperation(name));
            }
        });
        availableOperations_ = available;
        unavailableOperations_ = unavailable;
        writeRegistrationPending_ = true;
    }
    RegisterPendingWriteOperations();
}

void Device::DumpTree() {
    Common::OutputStreamToFile::Options options;
    options.append = false;
    Common::shared_ptr<Common::OutputStream> stream(
        new Common::OutputStreamToFile(Common::GetExecutablePath() + ".xml", options));
    VisitorDebugXML visitor(stream);
    DeviceFactory factory;
    Common::shared_ptr<Device> root = factory.GetRootDevice();
    if (root) visitor.Visit(*root);
}

}  // namespace Core
