// Runs of the drive package (examples/package) on a scratch machine that logs
// its requests: the devices' state the machine keeps between runs, and the
// machine's restart between two runs.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "host_run_fixture.h"
#include "platform/testing.h"

namespace e2etest {

class DrivePackageRun : public HostRun {
protected:
    void SetUp() override
    {
        HostRun::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        logRequests();
    }

    // The machine restarts between two host runs: its RAID controllers play
    // the flash scripts marked pending, on the machine's clock, and the
    // devices' state is kept for the next run.
    void reboot()
    {
        plat::test::VirtualClockScope clock;
        std::string error;
        ASSERT_TRUE(plat::test::loadMachine(description_.string(), &error)) << error;
        plat::test::reboot();
        plat::test::resetMachine();
    }
};

} // namespace e2etest
