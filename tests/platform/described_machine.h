// A machine loaded from a description the test writes (JSON), in a folder of
// its own with a C: drive, removed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testing.h"
#include "support/hex_text.h"

namespace describedtest {

using nlohmann::json;

using testsupport::hexText;

class DescribedMachine : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("ostrel-described-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "C");
    }
    void TearDown() override {
        plat::test::resetMachine();
        std::filesystem::remove_all(folder);
    }

    // A machine with drive C: and these top-level fields.
    static json machine(json fields) {
        fields["drives"] = json::array({{{"letter", "C"}, {"folder", "C"}}});
        return fields;
    }
    bool load(const json& description, std::string* error) {
        const std::filesystem::path file = folder / "machine.json";
        std::ofstream(file) << description.dump(2);
        return plat::test::loadMachine(file.string(), error);
    }
    // Loads the description, or fails the test with the reason.
    void use(const json& description) {
        std::string error;
        ASSERT_TRUE(load(description, &error)) << error;
    }

    // Expects the description refused for a reason that holds `message`
    // (its JSON path and what is wrong there), and clears the machine.
    void expectRefused(const json& description, const std::string& message) {
        std::string error;
        EXPECT_FALSE(load(description, &error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << error;
        plat::test::resetMachine();
    }

    std::filesystem::path folder;
};

} // namespace describedtest
