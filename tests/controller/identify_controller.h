#pragma once
// One simulated RAID controller of chosen settings, read the way the
// controller information read reads it: IDENTIFY CONTROLLER and, when the
// identify data announces them, SENSE FEATURE PAGES, both sent through the
// controller pass-through. The two personalities of the suite: a controller
// that announces feature pages and one that answers identify only.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/ciss_controller.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "platform/testing.h"
#include "schema/simulated_controller.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/NamedControllerCommands.h"
#include "velk/core/DeviceOperation.h"
#include "velk/operations/controller/RaidCapabilities.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"

namespace identifytest {

// The operation the publishers are handed; they do not read it.
class ProbeOperation : public Core::DeviceOperation {
public:
    ProbeOperation() : Core::DeviceOperation(15) {}
    std::string GetName() const override { return "OPERATION_PROBE"; }
    int GetKind() const override { return KIND_READ; }
};

enum class Personality { FeaturePages, IdentifyOnly };

inline const char* Name(Personality personality) {
    return personality == Personality::FeaturePages ? "feature pages" : "identify only";
}

// The controller's replies as the read holds them.
struct ControllerRead {
    Common::shared_ptr<Schema::ArrayController> controller;
    Schema::ArrayController::IdentifyReply identify;
    Schema::ArrayController::FeaturePagesReply featurePages;
    bool pagesAvailable = false;
};

class IdentifiedController : public ::testing::Test {
protected:
    void TearDown() override { plat::test::resetMachine(); }

    // A feature-page controller gets the RAID page (which makes its identify
    // data announce the pages) unless the settings give pages of their own.
    static sim::CissControllerSettings WithPersonality(sim::CissControllerSettings settings, Personality personality) {
        if (personality == Personality::FeaturePages && !settings.raidFeaturePage && settings.featurePages.empty()) {
            settings.raidFeaturePage = sim::CissControllerSettings::RaidFeaturePage{true, false};
        }
        if (personality == Personality::IdentifyOnly) {
            settings.raidFeaturePage.reset();
            settings.featurePages.clear();
        }
        return settings;
    }

    // The controller commands sent since the last call.
    static std::vector<std::string> Commands() {
        std::vector<std::string> lines;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) lines.push_back(record.command);
        plat::test::requestLog().clear();
        return lines;
    }

    // The controller answers the command with a hardware error.
    static void Refuse(const std::string& command) {
        sim::Fault fault;
        fault.match.command = command;
        fault.action.kind = sim::FaultAction::Kind::CheckCondition;
        fault.action.sense.key = sim::scsi::kHardwareError;
        sim::faults().add(fault);
    }

    // Builds the machine, the array controller (32 logical, 128 physical
    // drives) with the firmware family, and reads it.
    static ControllerRead Read(const sim::CissControllerSettings& settings, const std::string& family = "") {
        const std::string address = schematest::MachineWithController(settings);
        ControllerRead read;
        read.controller = Common::shared_ptr<Schema::ArrayController>(new Schema::ArrayController(
            address, 32, 128, "KEY"));
        if (!family.empty()) {
            read.controller->AddAttribute(
                Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family));
        }
        SenseControllerCommand<IdentifyControllerTrait> identify;
        EXPECT_TRUE(identify.Send(*read.controller));
        read.identify = identify.GetBuffer();
        read.pagesAvailable = Operations::AreFeaturePagesSupported(read.identify);
        read.featurePages = Schema::ArrayController::FeaturePagesReply::ZeroFilled(512);
        if (read.pagesAvailable) {
            GetSenseFeaturePages pages(GetSenseFeaturePages::kAllPages, 0, 0);
            EXPECT_TRUE(pages.Send(*read.controller));
            read.featurePages = pages.GetBuffer();
        }
        return read;
    }
};

}  // namespace identifytest
