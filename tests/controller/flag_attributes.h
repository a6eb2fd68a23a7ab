#pragma once
// What the flag publishers' tests compare: a controller's attributes against
// a list of names with the text each must have, or none when it must be
// absent; and the feature pages a simulated controller answers.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/ciss_controller.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "platform/testing.h"
#include "identify_controller.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/ArrayController.h"

namespace flagtest {

struct Expected {
    const char* name;
    std::optional<std::string> text;  // absent when empty
};

// A flag expected true, false, or absent.
inline Expected On(const char* name) { return {name, Operations::FlagValue(name, true)}; }
inline Expected Off(const char* name) { return {name, Operations::FlagValue(name, false)}; }
inline Expected Absent(const char* name) { return {name, std::nullopt}; }

inline void ExpectAttributes(const Schema::ArrayController& controller, const std::vector<Expected>& expected,
                             const std::string& context) {
    for (const Expected& e : expected) {
        if (e.text) {
            EXPECT_TRUE(controller.HasAttribute(e.name)) << context << ": " << e.name;
            EXPECT_EQ(controller.GetAttributeText(e.name), *e.text) << context << ": " << e.name;
        } else {
            EXPECT_FALSE(controller.HasAttribute(e.name))
                << context << ": " << e.name << " = " << controller.GetAttributeText(e.name);
        }
    }
}

// Fails the nth (from 1; 0 every) request of the command ("BMIC READ 0x1E")
// with a CHECK CONDITION.
inline void Refuse(const std::string& command, unsigned nth) {
    sim::Fault fault;
    fault.match.command = command;
    fault.match.nth = nth;
    fault.action.kind = sim::FaultAction::Kind::CheckCondition;
    fault.action.sense.key = sim::scsi::kHardwareError;
    sim::faults().add(fault);
}

// The selectors of the controller reads of one opcode sent since the log
// was last cleared, in order.
inline std::vector<uint32_t> SelectorsSent(uint8_t opcode) {
    std::vector<uint32_t> selectors;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.cdb.size() > 6 && record.cdb[0] == 0x26 && record.cdb[6] == opcode) {
            selectors.push_back(static_cast<uint32_t>(record.cdb[2]) << 24 | record.cdb[3] << 16 | record.cdb[4] << 8 |
                                record.cdb[5]);
        }
    }
    return selectors;
}

inline sim::CissControllerSettings::FeaturePage Page(uint8_t page, uint8_t subpage, std::vector<uint8_t> data) {
    return {page, subpage, std::move(data)};
}

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using Publisher = void (*)(Schema::ArrayController&, const Schema::ArrayController::IdentifyReply&,
                           const Schema::ArrayController::FeaturePagesReply&, uint8_t);

// One run of a publisher: a controller of the settings on its personality,
// with the attributes an earlier read left and, where the case says so, its
// RAID features judged from its mode; what it must then carry.
struct Case {
    const char* what;
    identifytest::Personality personality;
    sim::CissControllerSettings settings;
    std::vector<Expected> expected;
    std::vector<Attribute> earlier = {};
    bool raidFeaturesReported = true;
};

class FlagPublisherTest : public identifytest::IdentifiedController {
protected:
    // Reads the controller, clears the request log, publishes and compares.
    static void Run(Publisher publish, const Case& c) {
        identifytest::ControllerRead read = Read(WithPersonality(c.settings, c.personality));
        ASSERT_EQ(read.pagesAvailable, c.personality == identifytest::Personality::FeaturePages) << c.what;
        if (!c.raidFeaturesReported) {
            Schema::ArrayController::SetRaidSupportFlags(*read.controller, read.identify, read.featurePages,
                                                         read.pagesAvailable);
            ASSERT_FALSE(read.controller->AreRaidFeaturesReported()) << c.what;
        }
        for (const Attribute& attribute : c.earlier) read.controller->AddAttribute(attribute);
        plat::test::requestLog().clear();
        publish(*read.controller, read.identify, read.featurePages, read.pagesAvailable);
        ExpectAttributes(*read.controller, c.expected, c.what);
    }
};

inline sim::CissControllerSettings WithPages(std::vector<sim::CissControllerSettings::FeaturePage> pages) {
    sim::CissControllerSettings settings;
    settings.featurePages = std::move(pages);
    return settings;
}

}  // namespace flagtest
