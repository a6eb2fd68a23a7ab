// What a run leaves of the background-activity pauses, as the machine keeps
// them after it: each array controller's pause depth, its hot-plug events and
// the resumes that found it not paused, and the same for each device behind
// the CSMI adapter.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace e2etest {

// What a run may leave behind; by default nothing.
struct PausesLeft {
    // Resumes sent after a refused pause, by the name of the controller or
    // the CSMI adapter (hba0: over every device behind it).
    std::map<std::string, unsigned> unmatchedResumes;
    // The pauses behind the CSMI adapter that no resume it took took back.
    unsigned csmiPauses = 0;
};

// Every controller resumed as often as it was paused and no more, its
// hot-plug events resumed, and so every device behind the CSMI adapter, but
// for what the run may leave.
inline void expectPausesTakenBack(const nlohmann::json& state, const PausesLeft& left = {})
{
    std::map<std::string, unsigned> unmatched;
    for (const char* device : {"ctrl0", "ctrl1", "hba0"}) {
        ASSERT_TRUE(state.contains(device)) << device << " is not in " << state.dump(1).substr(0, 2000);
        unmatched[device] = 0;
    }
    for (const char* controller : {"ctrl0", "ctrl1"}) {
        const nlohmann::json& kept = state[controller]["controller"];
        EXPECT_EQ(kept["pauseDepth"], 0) << controller;
        EXPECT_EQ(kept["hotPlugPaused"], false) << controller;
        unmatched[controller] = kept["unmatchedResumes"].get<unsigned>();
    }
    unsigned csmiPauses = 0;
    for (const auto& pause : state["hba0"]["activityPauses"]) {
        csmiPauses += pause["pauseDepth"].get<unsigned>();
        unmatched["hba0"] += pause["unmatchedResumes"].get<unsigned>();
    }
    EXPECT_EQ(csmiPauses, left.csmiPauses);
    std::map<std::string, unsigned> expected = {{"ctrl0", 0}, {"ctrl1", 0}, {"hba0", 0}};
    for (const auto& [device, count] : left.unmatchedResumes) {
        expected[device] = count;
    }
    EXPECT_EQ(unmatched, expected);
}

} // namespace e2etest
