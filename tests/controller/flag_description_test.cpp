// A controller's "flags" in a machine description: the sample machine with
// them added to ctrl0 answers the encryption, power and side-band reads with
// their values, refuses the selectors it does not know, and a key the
// description does not know is named by its path.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "flag_attributes.h"
#include "support/sample_machine.h"
#include "system/cached_controller.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/NamedControllerCommands.h"
#include "velk/schema/ArrayController.h"
#include "velk/system/CommandCache.h"

namespace {

// Each test writes a machine description to a temporary file and loads it; TearDown resets the
// loaded machine and deletes that file.
class FlagDescription : public ::testing::Test {
protected:
    void TearDown() override {
        plat::test::resetMachine();
        std::filesystem::remove(path_);
    }

    // Loads the sample machine with `flags` as ctrl0's "flags" object.
    // The drive folders and image files stay those of the sample, named from
    // where it lies.
    bool Load(const std::string& flags, std::string* error) {
        // Every "folder" and "file" value of the sample gets this directory and a slash put in
        // front of it below, so the description still finds them from the temporary directory.
        const std::filesystem::path sample = testsupport::SourceDir() / "examples" / "machine";
        std::ifstream in(sample / "machine.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string description = text.str();
        const std::string anchor = "\"ciss\": {";
        const size_t at = description.find(anchor);
        if (at == std::string::npos) {
            *error = "no ciss object in the sample machine";
            return false;
        }
        // Inserting right after the opening brace makes "flags" the first key of the ciss object,
        // with a comma for the keys that follow; only the first match of the anchor gets it.
        description.insert(at + anchor.size(), "\"flags\": " + flags + ", ");
        for (const std::string key : {"\"folder\": \"", "\"file\": \""}) {
            // Searching again from f + 1 moves past the key just handled; the inserted directory
            // holds neither key, so each original value gets the prefix once.
            for (size_t f = description.find(key); f != std::string::npos; f = description.find(key, f + 1)) {
                description.insert(f + key.size(), sample.string() + "/");
            }
        }
        // The process id in the name keeps test processes running at the same time from sharing
        // one file; a second Load in the same test overwrites it.
        path_ = std::filesystem::temp_directory_path() / ("flags_machine_" + std::to_string(::getpid()) + ".json");
        std::ofstream(path_) << description;
        plat::test::resetMachine();
        // The command cache is turned off so each send below is not answered from it.
        Core::SysMod::SetCommandCacheEnabled(false);
        return plat::test::loadMachine(path_.string(), error);
    }

    std::filesystem::path path_;
};

// Sends the command through a controller built on the cached controller device, checks Send's
// result against expectSuccess, and returns the reply buffer even when the send failed.
template <class Command>
Common::copy_ptr<typename Command::Record> Reply(Command& command, bool expectSuccess = true) {
    Schema::ArrayController controller(systemtest::cached::device(systemtest::cached::kController), 32, 128, "KEY");
    EXPECT_EQ(command.Send(controller), expectSuccess);
    return command.GetBuffer();
}

TEST_F(FlagDescription, TheControllerAnswersWithTheDescribedValues) {
    std::string error;
    ASSERT_TRUE(Load(R"({"encryptionByte126": 1, "encryptionStatus282": 65537,
                         "encryption": {"recoveryQuestion": "first pet", "ikek": [1, 2, 3],
                                        "passwordStatusValid": 1, "passwordCounters": [4, 60, 2, 120]},
                         "boardPower": 23500, "operationalPowerMode": 4, "survivalEnabled": true,
                         "i2cAddress": 80, "mctp": [8, 3, 0, 1]})",
                     &error))
        << error;

    SenseControllerCommand<IdentifyControllerTrait> identify;
    const auto identifyReply = Reply(identify);
    EXPECT_EQ(identifyReply->bytes[126], 1);
    // encryptionStatus282 = 65537 is 0x00010001, stored little-endian from byte 282, so bytes 282
    // and 284 are 1.
    EXPECT_EQ(identifyReply->bytes[282], 1);
    EXPECT_EQ(identifyReply->bytes[284], 1);

    SenseEncryptionClass<SenseControllerCommand<SetEncryptionRecoveryParamsTrait>, SetEncryptionRecoveryParamsTrait, 3>
        question;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Reply(question)->bytes)), "first pet");
    SenseEncryptionClass<SenseControllerCommand<SenseEncryptionIKEKStatusTrait>, SenseEncryptionIKEKStatusTrait, 7>
        ikek;
    const auto ikekReply = Reply(ikek);
    // Only three IKEK bytes are given, so the fourth reads as 0.
    EXPECT_EQ(std::vector<uint8_t>(ikekReply->bytes, ikekReply->bytes + 4), (std::vector<uint8_t>{1, 2, 3, 0}));
    SenseEncryptionClass<SenseControllerCommand<SenseEncryptionPasswordStatusTrait>, SenseEncryptionPasswordStatusTrait,
                         9>
        passwords;
    const auto passwordReply = Reply(passwords);
    EXPECT_EQ(passwordReply->bytes[0], 1);
    EXPECT_EQ(passwordReply->bytes[8], 60);
    EXPECT_EQ(passwordReply->bytes[16], 120);

    GetTotalBoardPower boardPower;
    const auto powerReply = Reply(boardPower);
    // 23500 comes back as a little-endian 16-bit value in bytes 0 and 1.
    EXPECT_EQ(powerReply->bytes[0] | powerReply->bytes[1] << 8, 23500);
    GetPowerMode powerMode;
    // The power mode read needs selector 1; without it the read is refused, as the next test
    // shows.
    powerMode.SetSelector(1);
    const auto modeReply = Reply(powerMode);
    EXPECT_EQ(modeReply->bytes[0], 4);
    EXPECT_EQ(modeReply->bytes[12], 0x02);

    SenseI2CInfo i2c;
    EXPECT_EQ(Reply(i2c)->bytes[0], 80);
    SenseMCTPInfo mctp;
    const auto mctpReply = Reply(mctp);
    EXPECT_EQ(std::vector<uint8_t>(mctpReply->bytes, mctpReply->bytes + 4), (std::vector<uint8_t>{8, 3, 0, 1}));
}

// With empty flags, three reads the controller does not know (an encryption sub-code, an I2C read
// without a selector, a power mode read without one) must each fail, and the request log must hold
// exactly three ILLEGAL REQUEST entries.
TEST_F(FlagDescription, SelectorsTheControllerDoesNotKnowAreRefused) {
    std::string error;
    ASSERT_TRUE(Load("{}", &error)) << error;
    SenseEncryptionClass<SenseControllerCommand<SenseEncryptionBootStatusTrait>, SenseEncryptionBootStatusTrait, 2>
        unknownSubCode;
    Reply(unknownSubCode, false);
    SenseControllerCommand<SenseI2CInfoTrait> noSelector;
    Reply(noSelector, false);
    GetPowerMode powerModeWithoutSelector;
    Reply(powerModeWithoutSelector, false);
    size_t refused = 0;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        refused += record.senseKey == sim::scsi::kIllegalRequest ? 1 : 0;
    }
    EXPECT_EQ(refused, 3u);
}

// Loading fails and the error names the offending key's path inside flags: an unknown nested key,
// and an mctp array of three values where the passing test gives four.
TEST_F(FlagDescription, AnUnknownKeyIsNamedByItsPath) {
    std::string error;
    EXPECT_FALSE(Load(R"({"encryption": {"bootPasword": 1}})", &error));
    EXPECT_NE(error.find("flags/encryption/bootPasword"), std::string::npos) << error;
    EXPECT_FALSE(Load(R"({"mctp": [1, 2, 3]})", &error));
    EXPECT_NE(error.find("flags/mctp"), std::string::npos) << error;
}

}  // namespace
