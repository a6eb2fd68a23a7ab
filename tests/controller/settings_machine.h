#pragma once
// A controller of a family and personality with logical drives, read as the
// controller information read reads it before its settings publishers run:
// identify data and feature pages, then the reply a publisher is handed,
// each sent through the controller pass-through.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controller_machines.h"
#include "sim/scsi_disk.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/NamedControllerCommands.h"
#include "velk/operations/controller/RaidCapabilities.h"

namespace settingstest {

using controllertest::Personality;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

class SettingsMachine : public controllertest::ControllerMachine {
protected:
    // The controller with `logicalDrives` logical drives, its identify data
    // and feature pages read again once they are in place.
    Schema::ArrayController& Make(const std::string& family, Personality personality,
                                  const sim::CissControllerSettings& settings, uint8_t logicalDrives = 0)
    {
        Schema::ArrayController& controller = Build(family, personality, settings);
        for (uint8_t i = 0; i < logicalDrives; ++i) {
            sim::ScsiDiskSettings disk;
            disk.identity.vendor = "SIMVEND";
            disk.identity.product = "LOGICAL VOLUME";
            disk.identity.revision = "1.00";
            disk.identity.serial = "LV" + std::to_string(i);
            disk.blocks = 1u << 20;
            simulated_->addLogical(i, {0x60, 0x05, 0x08, 0xB1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, i},
                                   std::make_shared<sim::ScsiDisk>("volume" + std::to_string(i), disk));
        }
        identify_ = Sense<IdentifyControllerTrait>(controller);
        pagesAvailable_ = Operations::AreFeaturePagesSupported(identify_) ? 1 : 0;
        featurePages_ = Schema::ArrayController::FeaturePagesReply::ZeroFilled(512);
        if (pagesAvailable_ != 0) {
            GetSenseFeaturePages pages(GetSenseFeaturePages::kAllPages, 0, 0);
            EXPECT_TRUE(pages.Send(controller));
            featurePages_ = pages.GetBuffer();
        }
        controller.AddAttribute(Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family));
        plat::test::requestLog().clear();
        return controller;
    }

    // The trait's reply, sent through the controller.
    template <class Trait>
    static Common::copy_ptr<typename Trait::Record> Sense(Schema::ArrayController& controller)
    {
        SenseControllerCommand<Trait> command;
        EXPECT_TRUE(command.Send(controller));
        return command.GetBuffer();
    }

    static void SetFlag(Schema::ArrayController& controller, const char* name, bool value = true)
    {
        Operations::PublishFlag(controller, name, value);
    }

    Schema::ArrayController::IdentifyReply identify_;
    Schema::ArrayController::FeaturePagesReply featurePages_;
    uint8_t pagesAvailable_ = 0;
};

inline constexpr Personality kPersonalities[] = {Personality::FeaturePages, Personality::IdentifyOnly};

}  // namespace settingstest
