#pragma once
// A RAID controller of the maker's line that answers controller commands.
// Every device behind it hangs below it and sends its controller commands
// through it. Besides its key it keeps the RAID capabilities the controller
// reports, which decide the RAID levels and settings offered for it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/commands/ControllerRecords.h"
#include "velk/core/CloneableInherit.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/OperationReturn.h"
#include "velk/system/ConcreteBMICDevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Schema {

class ArrayController
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, ArrayController>,
      public ConcreteBMICDevice,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<ArrayController> {
public:
    using IdentifyReply = Common::copy_ptr<_IDENTIFY_CONTROLLER>;
    using FeaturePagesReply = Common::copy_ptr<ControllerRecord<512>>;

    // Both command sides send through the controller's own address; the two
    // limits are the controller's logical- and physical-drive counts.
    ArrayController(const std::string& address, uint16_t maxLogicalDrives, uint16_t maxPhysicalDrives,
                    const std::string& key);
    ArrayController(const ArrayController& other);
    ~ArrayController() override;

    // Another array controller with the same key.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // Starts from the twin's attributes alone and takes its capabilities.
    void Update(Common::shared_ptr<Core::Device> twin) override;
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;
    // Arrays go last, each after the ones before it; every other child goes
    // before the first array.
    bool AddChild(Common::shared_ptr<Core::Device> child) override;

    // Takes the capabilities from feature page 2, subpage 1 when the pages
    // were requested (a reply without that page changes nothing), else from
    // the identify data; then whether the controller's mode reports RAID
    // features at all.
    static void SetRaidSupportFlags(ArrayController& controller, const IdentifyReply& identify,
                                    const FeaturePagesReply& featurePages, bool featurePagesRequested);
    // The first page of that page and subpage code, or null. Reads nothing
    // past the reply's total length nor past the buffer.
    static const unsigned char* FindFeaturePage(const FeaturePagesReply& featurePages, uint8_t page,
                                                uint8_t subpage);
    // Whether the identify data carries the controller-mode byte (292).
    static bool HasControllerModeField(IdentifyReply identify);

    bool IsParityRaidAllowed() const { return parityRaidAllowed_; }
    bool IsTripleMirrorSupported() const { return tripleMirrorSupported_; }
    bool IsRaid5Supported() const { return raid5Supported_; }
    bool IsPowerlessTransformationSupported() const { return powerlessTransformationSupported_; }
    uint32_t GetTransformationCacheSize() const { return transformationCacheSize_; }
    bool HasTransformationCache() const { return transformationCacheSize_ != 0; }
    bool AreRaidFeaturesReported() const { return raidFeaturesReported_; }
    void SetPowerlessTransformationSupported(bool supported) { powerlessTransformationSupported_ = supported; }
    void SetTransformationCacheSize(uint32_t size) { transformationCacheSize_ = size; }

    // Status not OK and the given controller state, replacing earlier values.
    void SetControllerStateNotOk(const std::string& state);

    // Texts of the expand and rebuild priorities of the controller's
    // parameters; a controller without logical drives has the medium (or,
    // with rapid rebuild, the rapid high) priority whatever the byte says.
    static std::string ExpandPriorityText(const uint16_t* logicalDriveCount, const uint8_t* priority);
    static std::string RebuildPriorityText(bool rapidRebuild, const uint16_t* logicalDriveCount,
                                           const uint8_t* priority);

    // Controllers asked for their I2C information even when their attributes
    // do not report it: a family of names, and two models by name.
    static bool IsI2CInfoModel(Common::shared_ptr<Core::Device> controller);

private:
    std::string key_;
    bool parityRaidAllowed_;
    bool tripleMirrorSupported_;
    bool raid5Supported_;
    uint32_t transformationCacheSize_;
    bool powerlessTransformationSupported_;
    bool raidFeaturesReported_;
};

}  // namespace Schema
