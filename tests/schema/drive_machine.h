#pragma once
// A simulated RAID controller whose drives a test describes, and the
// library's side of it: a controller device that sends its BMIC commands
// through the controller's node, with physical drives below it, so that the
// drive functions run through the real transports.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/testing.h"
#include "raid_tree_support.h"
#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "sim/sat_disk.h"
#include "sim/scsi_disk.h"
#include "sim/topology.h"
#include "system/cached_controller.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/system/ConcreteBMICDevice.h"

namespace schematest {

// An array controller that sends its controller commands itself.
class SimController : public velktest::TestRoot<ControllerTag>, public ConcreteBMICDevice {
public:
    explicit SimController(const std::string& address)
        : velktest::TestRoot<ControllerTag>("sim"), ConcreteBMICDevice(address, 64, 256) {}
};

class DriveMachine : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        adapter_ = storage->addAdapter("ctrl0", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
        sim::CissControllerSettings settings;
        settings.serial = "DRIVEMACHINE01";
        controller_ = std::make_shared<sim::CissController>("ctrl0", settings);
        sim::attachDriver(adapter_, controller_);
        storage->addObject("\\\\.\\Scsi1:", adapter_);
        root_ = (new SimController(systemtest::cached::device(systemtest::cached::kController)))->GetSharedThis();
    }
    void TearDown() override { plat::test::resetMachine(); }

    static sim::ScsiDiskSettings disk(uint64_t blocks = 1u << 21) {
        sim::ScsiDiskSettings s;
        s.identity = {"SIMVEND", "SIMDISK", "A100", "S1MD0000001", 0x5000C5001234ABC5ull};
        s.blocks = blocks;
        return s;
    }

    // A drive of the simulated controller and its library device below the
    // controller device.
    Schema::PhysicalDrive& addDrive(uint16_t number, sim::CissDeviceType type,
                                    std::shared_ptr<sim::scsi::LogicalUnit> device,
                                    const sim::CissDriveReport& report = {}) {
        sim::CissPhysicalOptions options;
        options.report = report;
        return addDrive(number, type, std::move(device), options);
    }

    // The same, with the drive's place and paths as well.
    Schema::PhysicalDrive& addDrive(uint16_t number, sim::CissDeviceType type,
                                    std::shared_ptr<sim::scsi::LogicalUnit> device,
                                    const sim::CissPhysicalOptions& options) {
        controller_->addPhysical(number, type, std::move(device), options);
        const std::string address =
            systemtest::cached::device(sim::CissController::addressText(sim::CissController::physicalAddress(number)));
        DevicePtr drive(new Schema::PhysicalDrive(address, number, 0));
        EXPECT_TRUE(root_->AddDevice(drive));
        return dynamic_cast<Schema::PhysicalDrive&>(*drive);
    }

    // The machine refuses the command (by its request-log name) with a
    // hardware error: every one, or only the nth.
    static void refuse(const std::string& command, unsigned nth = 0) {
        sim::Fault fault;
        fault.match.command = command;
        fault.match.nth = nth;
        fault.action.kind = sim::FaultAction::Kind::CheckCondition;
        fault.action.sense.key = sim::scsi::kHardwareError;
        sim::faults().add(fault);
    }

    // The commands the machine received since the last call, as
    // "<command> <target>" lines.
    static std::vector<std::string> commands() {
        std::vector<std::string> lines;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            lines.push_back(record.command + " " + record.target);
        }
        plat::test::requestLog().clear();
        return lines;
    }

    std::shared_ptr<sim::Adapter> adapter_;
    std::shared_ptr<sim::CissController> controller_;
    DevicePtr root_;
};

}  // namespace schematest
