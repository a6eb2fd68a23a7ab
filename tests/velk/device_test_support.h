#pragma once
// Small schema-like device classes and configurable operations for the
// device-model tests. Each test device class has its own registry (by tag),
// so tests fill and empty their types' operation lists freely.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "velk/core/AttributeConstants.h"
#include "velk/core/CloneableInherit.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/Filter.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/OutputStream.h"

namespace velktest {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using DevicePtr = Common::shared_ptr<Core::Device>;
using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;

template <class DeviceClass>
class Visitor {
public:
    virtual ~Visitor() = default;
    virtual Core::OperationReturn visit(DeviceClass& device) = 0;
};

// A device of type Tag::kType; its identity is a key, its unique id the
// parent's id followed by ",<prefix>:<key>" (or the key alone without parent).
template <class Tag>
class TestDevice
    : public Common::CloneableInherit<Core::DeviceComposite, DevicePtr, TestDevice<Tag>>,
      public DeviceOperationRegistry<TestDevice<Tag>> {
public:
    explicit TestDevice(const std::string& key) : key_(key) {
        this->AddAttribute(Attribute(ATTR_NAME_TYPE, Tag::kType));
    }
    TestDevice(const TestDevice&) = default;

    bool IsSameDevice(DevicePtr other) override {
        const TestDevice* same = dynamic_cast<const TestDevice*>(other.get());
        return same != nullptr && same->key_ == key_;
    }
    std::string BuildUniqueId() override {
        const std::string own = std::string(Tag::kPrefix) + ":" + key_;
        if (!this->HasParent()) return own;
        return this->GetParent()->GetUniqueId() + "," + own;
    }
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override {
        Core::OperationReturn result(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
        if (auto* visitor = dynamic_cast<Visitor<TestDevice>*>(&operation)) result = visitor->visit(*this);
        return result;
    }
    // Like the library's drives and controllers, a device may clear its
    // attributes before its twin's are copied over.
    void Update(DevicePtr twin) override {
        ++updates;
        lastTwin = twin.get();
        if (clearsOnUpdate) this->ClearAttributes();
    }

    static Core::OperationRegistry::OperationList& Registry() {
        return DeviceOperationRegistry<TestDevice<Tag>>::Operations();
    }

    std::string key_;
    int updates = 0;
    const Core::Device* lastTwin = nullptr;
    bool clearsOnUpdate = false;
};

// The root of a test tree: it holds itself like the library's root does.
template <class Tag>
class TestRoot : public TestDevice<Tag> {
public:
    explicit TestRoot(const std::string& key) : TestDevice<Tag>(key), self_(this, 0) {
        this->AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, this->BuildUniqueId()));
    }
    TestRoot(const TestRoot& other) : TestDevice<Tag>(other), self_(this, 0) {}
    DevicePtr GetSharedThis() override { return self_; }
    DevicePtr Clone() override { return (new TestRoot(*this))->GetSharedThis(); }
    static DevicePtr Create(const std::string& key) { return (new TestRoot(key))->GetSharedThis(); }

private:
    DevicePtr self_;
};

// A leaf device: it takes no children.
class LeafDevice : public Common::CloneableInherit<Core::Device, DevicePtr, LeafDevice>,
                   public DeviceOperationRegistry<LeafDevice> {
public:
    std::string BuildUniqueId() override { return "LEAF"; }
    Core::OperationReturn AcceptOperation(Core::VisitorDevice&) override {
        return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    }
};

// Answers available or unavailable with a reason, whatever the device.
class FixedFilter : public Core::Filter {
public:
    explicit FixedFilter(const std::string& refusal) : refusal_(refusal) {}
    Core::FilterReturn Apply(DevicePtr) override {
        Core::FilterReturn verdict;
        if (!refusal_.empty()) verdict.SetUnavailableReason(refusal_);
        return verdict;
    }

private:
    std::string refusal_;
};

// An operation of any kind and run mask whose visit runs a given body (by
// default: success). Every visit is written to the shared journal as
// "<name>@<unique id>" with "#2" appended in the bottom-up phase.
class TestOperation : public Core::DeviceOperation {
public:
    using Body = std::function<Core::OperationReturn(Core::Device&, TestOperation&)>;

    TestOperation(const std::string& name, int kind, int runMask, Body body = Body())
        : Core::DeviceOperation(runMask), name_(name), kind_(kind), body_(std::move(body)) {}

    Core::OperationReturn visit(Core::Device& device) override {
        Common::shared_ptr<Core::ReenumerateContext> context = GetReenumerateContext();
        std::string entry = name_ + "@" + device.GetAttributeText(ATTR_NAME_UNIQUE_ID);
        if (context && context->IsBottomUp()) entry += "#2";
        Journal().push_back(entry);
        return body_ ? body_(device, *this) : Core::OperationReturn();
    }
    std::string GetName() const override { return name_; }
    int GetKind() const override { return kind_; }

    std::string refusal;  // non-empty: the filter refuses every device with this reason

    static std::vector<std::string>& Journal() {
        static std::vector<std::string> journal;
        return journal;
    }

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override {
        return Common::shared_ptr<Core::Filter>(new FixedFilter(refusal));
    }

    std::string name_;
    int kind_;
    Body body_;
};

inline Common::shared_ptr<TestOperation> MakeOperation(const std::string& name, int kind, int runMask,
                                                       TestOperation::Body body = TestOperation::Body()) {
    return Common::shared_ptr<TestOperation>(new TestOperation(name, kind, runMask, std::move(body)));
}

// A debug-log sink kept in memory, registered once for every category.
class MemoryStream : public Common::OutputStream {
public:
    void Write(const char* data, std::uint64_t length) override { text.append(data, length); }
    std::string text;
};

inline MemoryStream& DebugLogCapture() {
    static MemoryStream* stream = [] {
        MemoryStream* created = new MemoryStream();
        Common::AddDebugLogStream(0x3FFF, Common::shared_ptr<Common::OutputStream>(created));
        return created;
    }();
    return *stream;
}

inline std::vector<std::string> Names(Core::Device& device) {
    std::vector<std::string> names;
    for (auto it = device.BeginOperations(); it != device.EndOperations(); ++it) names.push_back((*it)->GetName());
    return names;
}

inline std::vector<std::string> ChildKeys(Core::Device& device) {
    std::vector<std::string> keys;
    for (auto it = device.BeginChildren(); it != device.EndChildren(); ++it) {
        keys.push_back((*it)->GetAttributeText(ATTR_NAME_UNIQUE_ID));
    }
    return keys;
}

}  // namespace velktest
