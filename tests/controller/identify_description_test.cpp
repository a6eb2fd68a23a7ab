// A controller's "identifyDetails" in a machine description: the sample
// machine with them added to ctrl0 answers identify and the reads that go
// with it with their values, and a key the description does not know is
// named by its path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "described_controller.h"
#include "system/cached_controller.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/schema/ArrayController.h"

namespace {

// Fixture for the sample machine with an "identifyDetails" object added to ctrl0. Each test writes
// that description to its own scratch path and loads it from there.
class IdentifyDescription : public ::testing::Test {
protected:
    // Resets the simulated machine and deletes the scratch description, so the next test starts
    // from the unmodified sample and no file is left behind.
    void TearDown() override {
        plat::test::resetMachine();
        std::filesystem::remove(path_);
    }

    // Writes the sample with json as the value of "identifyDetails" to path_ and loads it. On
    // failure it returns false and leaves the message in error, which the second test searches for
    // the offending key's path.
    bool Load(const std::string& json, std::string* error) {
        return describedtest::LoadSampleWith("identifyDetails", json, path_, error);
    }

    const std::filesystem::path path_ = describedtest::ScratchDescription("identify_details_machine");
};

// Sends one sense command of the given trait. A failed send is recorded as a non-fatal
// expectation. Returns the reply buffer so callers can index its raw bytes.
template <class Trait>
Common::copy_ptr<typename Trait::Record> Reply(Schema::ArrayController& controller) {
    SenseControllerCommand<Trait> command;
    EXPECT_TRUE(command.Send(controller));
    return command.GetBuffer();
}

TEST_F(IdentifyDescription, FieldsReachTheReplies) {
    std::string error;
    ASSERT_TRUE(Load(R"({"extendedLength": 400, "cpldRevision": 7, "ddffVersion": "0202", "partNumber": "PN-1",
                         "firstDriveMap": [1, 9], "configuredMode": 8, "bypassThreshold": 4096, "mnpDelay": 45,
                         "backupPowerStatus": 3, "greenBackupPreservation": 2})",
                     &error))
        << error;
    Schema::ArrayController controller(systemtest::cached::device(systemtest::cached::kController), 32, 128, "KEY");
    const auto identify = Reply<IdentifyControllerTrait>(controller);
    EXPECT_EQ(identify->bytes[111], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(identify->bytes + 148), 4), "0202");
    // The part number field is six bytes padded with spaces, so "PN-1" reads back as "PN-1"
    // followed by two spaces.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(identify->bytes + 293), 6), "PN-1  ");
    // Two-byte fields are little-endian: 400 is 0x190, so byte 240 holds 0x90 and byte 241 holds
    // 0x01.
    EXPECT_EQ(identify->bytes[240] | identify->bytes[241] << 8, 400);
    EXPECT_NE(identify->bytes[186] & 0x10, 0);  // extended data present
    const auto parameters = Reply<SenseControllerParametersTrait>(controller);
    EXPECT_EQ(parameters->bytes[123], 8);
    EXPECT_EQ(parameters->bytes[224] | parameters->bytes[225] << 8, 4096);
    EXPECT_EQ(Reply<SenseMNPStatusTrait>(controller)->bytes[4], 45);
    const auto cache = Reply<SenseControllerCacheConfigStatusTrait>(controller);
    EXPECT_EQ(cache->bytes[232], 3);
    EXPECT_EQ(cache->bytes[247], 2);
}

TEST_F(IdentifyDescription, UnknownKeysAndBadValuesAreNamed) {
    std::string error;
    // Each bad input must both fail to load and name its key by path: a misspelled key, a
    // five-character version where four bytes are read, and a drive-map entry of 16384.
    EXPECT_FALSE(Load(R"({"cpldRevison": 1})", &error));
    EXPECT_NE(error.find("identifyDetails/cpldRevison"), std::string::npos) << error;
    EXPECT_FALSE(Load(R"({"ddffVersion": "01020"})", &error));
    EXPECT_NE(error.find("identifyDetails/ddffVersion"), std::string::npos) << error;
    EXPECT_FALSE(Load(R"({"firstDriveMap": [16384]})", &error));
    EXPECT_NE(error.find("identifyDetails/firstDriveMap"), std::string::npos) << error;
}

}  // namespace
