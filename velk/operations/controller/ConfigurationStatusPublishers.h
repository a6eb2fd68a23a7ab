#pragma once
// Four small publishers of the controller information read: why the
// controller's configuration is disabled, its minimum strip sizes, its backup
// power state and its MNP delay. They send nothing; each reads replies the
// read already holds.

#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/DeviceOperation.h"
#include "velk/operations/controller/CacheStatusPublishers.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

using MNPStatusReply = Common::copy_ptr<SenseMNPStatusTrait::Record>;

void PublishConfigurationStatus(Core::DeviceOperation& operation, Schema::ArrayController& controller,
                                Schema::ArrayController::IdentifyReply& identify);
void PublishStripSizes(Core::DeviceOperation& operation, Schema::ArrayController& controller,
                       Schema::ArrayController::IdentifyReply& identify);
void PublishBackupPowerInfo(Schema::ArrayController& controller, const CacheConfigStatusReply& cacheConfigStatus);
void PublishMNPDelay(Schema::ArrayController& controller, Schema::ArrayController::IdentifyReply& identify,
                     const MNPStatusReply& mnpStatus);

}  // namespace Operations
