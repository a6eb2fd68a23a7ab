// The scratch machine keeps its devices' state from one host run to the
// next: the drives the drive package flashed (at once, or deferred and then
// played by the machine's restart between the runs) report the package's
// version in the next run, which then has nothing to flash.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "drive_package_run.h"

namespace {

namespace fs = std::filesystem;

using e2etest::count;
using e2etest::DrivePackageRun;
using e2etest::readText;

// The scripts kept for the drives of every controller in a saved state.
size_t keptScripts(const nlohmann::json& state)
{
    size_t scripts = 0;
    for (const auto& [name, record] : state.items()) {
        if (record.contains("controller")) {
            scripts += record["controller"]["scripts"].size();
        }
    }
    return scripts;
}

TEST_F(DrivePackageRun, ARunAfterTheFlashFindsTheDrivesAtThePackageVersion)
{
    const auto [flashed, flashStatus] = runHost({});
    ASSERT_TRUE(flashStatus == 1 || flashStatus == 2) << flashed;

    // The machine saved its devices' state as the host ended: the drives
    // flashed at once run the package's version, the deferred ones wait for
    // the scripts their controller keeps, and no controller stays paused.
    const fs::path stateFile = scratch_ / "machine" / "device-state.json";
    ASSERT_TRUE(fs::is_regular_file(stateFile)) << flashed;
    EXPECT_FALSE(fs::exists(stateFile.string() + ".new"));
    const auto state = nlohmann::json::parse(readText(stateFile));
    EXPECT_EQ(state["hba0disk0"]["revision"], "A200");
    EXPECT_EQ(keptScripts(state) > 0, flashStatus == 2) << state.dump(1).substr(0, 2000);
    for (const auto& [name, record] : state.items()) {
        if (record.contains("controller")) {
            EXPECT_EQ(record["controller"]["pauseDepth"], 0) << name;
        }
    }

    // The machine restarts: its controllers play the pending scripts, and
    // it saves what that left as it goes away.
    reboot();
    EXPECT_EQ(keptScripts(nlohmann::json::parse(readText(stateFile))), 0u);

    const auto [again, status] = runHost({"/s"});
    EXPECT_EQ(status, 3) << again;
    EXPECT_NE(again.find("Host status: 3\n"), std::string::npos) << again;
    // Its summary (printed before the component log, which keeps the first
    // run's too) reports nothing flashed.
    const size_t summary = again.find("Summary Messages");
    ASSERT_NE(summary, std::string::npos) << again;
    const std::string messages = again.substr(summary, again.find("Exit Status: ", summary) - summary);
    EXPECT_NE(messages.find("Ostrel opted to not flash"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("new FW image"), std::string::npos) << messages;
    // The second run's request log (emptied as the description loaded) holds
    // no download.
    const std::string requests = readText(scratch_ / "machine" / "requests.jsonl");
    EXPECT_FALSE(requests.empty());
    EXPECT_EQ(count(requests, "\"WRITE BUFFER\""), 0u);
    EXPECT_EQ(count(requests, "\"BMIC WRITE 0x36\""), 0u);
}

} // namespace
