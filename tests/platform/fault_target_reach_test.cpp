// A fault's target is matched against what the requests that reach it name:
// the example machine with one more fault, which loads when some request it
// matches can take its action, and else is refused at load by its path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/testing.h"
#include "support/sample_machine.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class FaultTargetReach : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("ostrel-reach-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        const std::string path = testsupport::SampleMachinePath();
        description_ = json::parse(std::ifstream(path));
        testsupport::AnchorDescriptionPaths(description_, fs::path(path).parent_path());
        index_ = description_["storage"]["faults"].size();
    }
    void TearDown() override {
        plat::test::resetMachine();
        fs::remove_all(folder_);
    }

    // Loads the example machine with this fault added; the error when it is refused.
    std::string load(const json& match, const json& action) {
        json described = description_;
        described["storage"]["faults"].push_back({{"match", match}, {"action", action}});
        std::ofstream(folder_ / "machine.json") << described.dump();
        std::string error;
        return plat::test::loadMachine((folder_ / "machine.json").string(), &error) ? "" : error;
    }
    // The JSON path of the added fault.
    std::string path() const { return "/storage/faults/" + std::to_string(index_); }

private:
    fs::path folder_;
    json description_;
    size_t index_ = 0;
};

const json kBusy = {{"kind", "busy"}};
const json kReturnCode = {{"kind", "returnCode"}, {"code", 7}};
const json kCommandStatus = {{"kind", "commandStatus"}, {"code", 7}};
const json kCheckCondition = {{"kind", "checkCondition"}, {"sense", {{"key", 6}, {"asc", 0x29}, {"ascq", 0}}}};

TEST_F(FaultTargetReach, AFaultThatCanNeverActIsRefusedWithItsPathAndWhy) {
    struct Case {
        json match;
        json action;
        std::string refusal;  // after the fault's path
    };
    const Case cases[] = {
        // disk0 gets its INQUIRYs through SCSI pass-through, which has no return code.
        {{{"target", "disk0"}, {"command", "INQUIRY"}}, kReturnCode,
         "/match/target: \"disk0\" gets only a SCSI pass-through request, a disk or property query, a property's "
         "existence query or a bus rescan; \"returnCode\" acts on none of them that the rest of the match names"},
        {{{"target", "disk0"}}, kCommandStatus, "/match/target: \"disk0\" gets only "},
        // An ATA disk gets no SCSI command; an NVMe namespace gets SCSI
        // commands the miniport translates, never through the NVMe envelope.
        {{{"target", "ata0"}, {"command", "INQUIRY"}}, kReturnCode,
         "/match/target: \"ata0\" gets only an ATA pass-through request, "},
        {{{"target", "nvme0ns1"}, {"command", "INQUIRY"}}, kReturnCode, "/match/target: \"nvme0ns1\" gets only "},
        {{{"target", "hba0disk0"}, {"transport", "SCSI_PASS_THROUGH_DIRECT"}}, kBusy,
         "/match/target: \"hba0disk0\" gets only a CSMI SSP pass-through"},
        {{{"target", "disk0"}, {"command", "CSMI TUNNEL"}}, kBusy, "/match/target: \"disk0\" gets only "},
        // SMP requests are logged at the expander.
        {{{"target", "hba0"}, {"command", "SMP REPORT GENERAL"}}, kBusy, "/match/target: \"hba0\" gets only "},
        {{{"target", "sas0/0:1:0:0"}, {"command", "PROPERTY 2 QUERY 0"}}, kBusy,
         "/match/target: \"sas0/0:1:0:0\" names no target of the machine, nor its address"},
        {{{"target", "hba0/5000C500000000A9"}}, kBusy, "/match/target: \"hba0/5000C500000000A9\" names no target"},
        // Pass-through is logged under what it carries, and a request the
        // port does not know is refused before any fault.
        {{{"command", "CSMI SSP PASSTHRU"}}, kBusy,
         "/match/command: \"CSMI SSP PASSTHRU\" is logged only for a request refused before faults are looked at"},
        {{{"command", "CSMI SMP PASSTHRU"}}, kBusy, "/match/command: \"CSMI SMP PASSTHRU\" is logged only"},
        {{{"command", "CSMI 0x00000063"}}, kBusy, "/match/command: \"CSMI 0x00000063\" is logged only"},
        {{{"transport", "CSMISAS"}, {"command", "CSMI 99"}}, kBusy,
         "/match/command: no \"CSMISAS\" request is logged as \"CSMI 99\""},
        // The port driver turns down a SCSI command to an ATA disk before
        // any device sees it.
        {{{"target", "ahci0/0:0:0"}, {"command", "READ CAPACITY(16)"}}, kCheckCondition,
         "/match/target: \"ahci0/0:0:0\" gets only an ATA pass-through request, "},
        {{{"target", "ahci0/0:1:0"}, {"command", "READ CAPACITY(16)"}}, kBusy, "/match/target: \"ahci0/0:1:0\""},
        {{{"target", "ide0ch1/0:0:0"}, {"command", "READ CAPACITY(16)"}}, kBusy, "/match/target: \"ide0ch1/0:0:0\""},
        // A deferred-update step goes to a controller's physical drive.
        {{{"target", "disk0"}, {"transport", "DEFERRED_UPDATE"}}, kBusy, "/match/target: \"disk0\" gets only "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.match.dump() + " " + c.action.dump());
        const std::string error = load(c.match, c.action);
        EXPECT_NE(error.find(path() + c.refusal), std::string::npos) << error;
    }
}

// Faults on what each kind of target gets, by name and by the address the
// request log gives it.
TEST_F(FaultTargetReach, AFaultOnWhatATargetGetsLoads) {
    const std::pair<json, json> faults[] = {
        {{{"target", "disk0"}, {"command", "INQUIRY"}}, kBusy},
        {{{"target", "sas0/0:1:0"}, {"command", "PROPERTY 2 QUERY 0"}}, kBusy},
        {{{"target", "hba0disk0"}, {"command", "INQUIRY"}}, kReturnCode},
        {{{"target", "hba0/5000C500000000A1"}, {"transport", "CSMISAS"}}, kBusy},
        {{{"target", "hba0exp0"}, {"command", "SMP REPORT GENERAL"}}, kReturnCode},
        {{{"target", "hba0"}, {"command", "CSMI GET PHY INFO"}}, kBusy},
        {{{"target", "pqi0/0000004000000001"}, {"command", "INQUIRY"}}, kCheckCondition},
        {{{"target", "pqi0disk0"}, {"transport", "DEFERRED_UPDATE"}}, kBusy},
        {{{"target", "sis0/0000000000000501"}, {"command", "INQUIRY"}}, kReturnCode},
        {{{"target", "sis0/3:0:0"}, {"command", "CSMI TUNNEL"}}, kCommandStatus},
        {{{"target", "sis0"}, {"command", "CSMI TUNNEL"}}, kBusy},
        {{{"target", "sis0"}, {"command", "AACAPI PREPARE"}}, kReturnCode},
        {{{"target", "nvme0"}, {"command", "NVME IDENTIFY"}}, kCommandStatus},
        {{{"target", "nvme0ns1"}, {"command", "READ CAPACITY(16)"}}, kBusy},
        {{{"target", "ata1"}, {"command", "DOWNLOAD MICROCODE"}}, kBusy},
        {{{"target", "ide0ch1/0:0:0"}, {"command", "IDENTIFY DEVICE"}}, kCheckCondition},
        {{{"target", "ctrl0"}, {"command", "CISS RESCAN"}}, kReturnCode},
        {{{"target", "ctrl0/CISS:0000000000000000"}}, kCommandStatus},
        {{{"target", "ctrl0bay0"}, {"transport", "DEFERRED_UPDATE"}}, kBusy},
        {{{"target", "ctrl0volume0"}, {"transport", "SCSI_PASS_THROUGH_DIRECT"}}, kBusy},
        {{{"transport", "CSMIALL"}, {"command", "CSMI GET DRIVER INFO"}}, kBusy},
        {{{"transport", "BRLCSMI"}, {"command", "CSMI 99"}}, kBusy},
    };
    for (const auto& [match, action] : faults) {
        EXPECT_EQ(load(match, action), "") << match.dump() << " " << action.dump();
    }
}

} // namespace
