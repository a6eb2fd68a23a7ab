#pragma once
// Reads a RAID controller's information into its attributes at every
// re-enumeration. The visit sends IDENTIFY CONTROLLER and, when the identify
// data offers them, SENSE FEATURE PAGES, then (top-down pass) resets the
// controller's status, publishes its identity and decides its state, and
// hands the replies to the publishers of the controller read in a fixed
// order, sending the further reads that those publishers need while the
// operation's result still succeeds. The bottom-up pass publishes what
// needs the finished subtree.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class ReadArrayControllerInfo : public Schema::VisitorArrayController,
                                public Core::CapabilityPublisher,
                                public Core::DeviceOperation {
public:
    ReadArrayControllerInfo();
    ~ReadArrayControllerInfo() override;

    using Core::DeviceOperation::visit;
    // The result fails only through the reads bound to it (subsystem
    // information, cache configuration status, controller parameters,
    // surface status, MNP status); everything else goes onto the controller.
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    // The RAID levels and stripe sizes the controller allows.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

    // The counts of the arrays, logical drives and physical drives (by kind)
    // below the controller, and the warnings of more than one cache array
    // and of SSD caching with write-back volumes on a write cache without a
    // good battery. Sends nothing; runs after the associations were built.
    static void PublishDeviceCounts(Core::DeviceOperation& operation, Schema::ArrayController& controller);

private:
    // The top-down read after the two base commands.
    void ReadTopDown(Schema::ArrayController& controller, Schema::ArrayController::IdentifyReply& identify,
                     bool identified, Schema::ArrayController::FeaturePagesReply& featurePages,
                     uint8_t pagesAvailable, bool raidReported, Core::OperationReturn& result);
    // What the read publishes from the identify data and the further reads
    // once the controller's family, mode and logical drives allow it.
    void ReadKnownController(Schema::ArrayController& controller, Schema::ArrayController::IdentifyReply& identify,
                             Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable,
                             bool raidReported, Core::OperationReturn& result);
    // The reads bound to the result and their publishers.
    void ReadBoundReplies(Schema::ArrayController& controller, Schema::ArrayController::IdentifyReply& identify,
                          Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable,
                          bool raidReported, Core::OperationReturn& result);
};

}  // namespace Operations
