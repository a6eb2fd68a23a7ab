#pragma once
// Base of the discovery operations. A discovery visits one device (the
// parent) during the top-down pass of a re-enumeration and hands it the
// children it finds: each child is a fresh schema object carrying its initial
// attributes, and the parent's AddDevice matches it to a child already in the
// tree (same type and key) or adopts it. A discovery keeps nothing between
// visits; its visit starts a successful result and reports failures only
// through that result's status attributes.
//
// A discovery class derives from the visitor of each type it visits and from
// this class, and brings the generic visit back into scope:
//
//     class DiscoverSomething : public Schema::VisitorArrayController, public DiscoverOperation {
//     public:
//         using Core::DeviceOperation::visit;
//         Core::OperationReturn visit(Schema::ArrayController& controller) override;
//         std::string GetName() const override;
//     };

#include <string>

#include "velk/core/AttributeValue.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

namespace Operations {

class DiscoverOperation : public Core::DeviceOperation {
public:
    // Top-down pass only: a discovery never runs in the bottom-up pass.
    static constexpr int kRunMask = 7;

    DiscoverOperation();
    ~DiscoverOperation() override;

    int GetKind() const override;

protected:
    // Stores one initial attribute of a fresh child; a value whose text is
    // empty is not stored.
    static void PublishInitialAttribute(Core::Device& child, std::string name, Core::AttributeValue value);
    // Hands a fresh child to the visited device. True when it became a new
    // child, false when a child already in the tree took over its data.
    static bool PublishChild(Core::Device& parent, Common::shared_ptr<Core::Device> child);
};

}  // namespace Operations
