// A drive behind the sample machine's PQI or SIS controller, read through
// the controller's management responder: its identify reply and its MNP
// statistics come from the report its description gives it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "controller/described_controller.h"
#include "reported_drive_machine.h"
#include "support/sample_machine.h"
#include "velk/core/Conversions.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/ModRoot.h"

namespace {

using drivetest::DevicePtr;
using drivetest::DriveVisit;
using Operations::ReadPhysicalDriveInfo;

class ManagedDomainDrive : public drivetest::ReportedDrives {
protected:
    // The sample machine with `report` given to the adapter's first device.
    bool LoadWithReport(const std::string& adapterName, const std::string& report, std::string* error)
    {
        const std::filesystem::path sample = describedtest::SourceRoot() / "examples" / "machine";
        std::ifstream in(sample / "machine.json");
        nlohmann::ordered_json description = nlohmann::ordered_json::parse(in);
        for (auto& adapter : description["storage"]["adapters"]) {
            if (adapter["name"] == adapterName) adapter["devices"][0]["report"] = nlohmann::ordered_json::parse(report);
        }
        testsupport::AnchorDescriptionPaths(description, sample);
        std::ofstream(path_) << description.dump(2);
        plat::test::resetMachine();
        Core::SysMod::SetCommandCacheEnabled(false);
        if (!plat::test::loadMachine(path_.string(), error)) return false;
        Operations::RegisterOperations();
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Reenumerate();
        return true;
    }

    // The physical drive whose identify reply carries the serial number.
    DevicePtr DriveWithSerial(const std::string& serial)
    {
        for (const DevicePtr& controller : Children(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            for (const DevicePtr& drive : Children(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
                const DriveVisit visit = Identify(drive);
                if (Common::Trim(Operations::ReplyText(visit.identify, 52, 40)) == serial) return drive;
            }
        }
        ADD_FAILURE() << "no physical drive " << serial;
        return DevicePtr();
    }
};

// pqi0's disk is device 0 of its controller, sis0's device 5.
TEST_F(ManagedDomainDrive, APqiOrSisControllersDriveIsReadThroughItsManagementResponder)
{
    const struct {
        const char* adapter;
        const char* serial;
        std::string number;
    } cases[] = {{"pqi0", "PQID0001", "0"}, {"sis0", "SISD0001", "5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adapter);
        std::string error;
        ASSERT_TRUE(LoadWithReport(
            c.adapter, R"({"stamped":true,"temperature":38,"mnpStatistics":{"serviceMinutes":6000,"hotPlugCount":4}})",
            &error))
            << error;
        const DevicePtr drive = DriveWithSerial(c.serial);
        ASSERT_TRUE(drive);
        plat::test::requestLog().clear();
        DriveVisit visit = Identify(drive);
        EXPECT_TRUE(visit.identified);
        ReadPhysicalDriveInfo::PublishTemperatures(visit);
        ReadPhysicalDriveInfo::PublishMnpStatistics(visit);
        EXPECT_EQ(Texts(drive, {ATTR_NAME_CURRENT_TEMPERATURE, ATTR_NAME_MNP_SERVICE_HOURS,
                                ATTR_NAME_MNP_HOT_PLUG_COUNT, ATTR_NAME_MNP_SEEK_COUNT}),
                  (std::map<std::string, std::string>{{ATTR_NAME_CURRENT_TEMPERATURE, "38"},
                                                      {ATTR_NAME_MNP_SERVICE_HOURS, "100"},
                                                      {ATTR_NAME_MNP_HOT_PLUG_COUNT, "4"},
                                                      {ATTR_NAME_MNP_SEEK_COUNT, ""}}));
        // Both name the drive's device number to the controller.
        std::vector<std::string> sent;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command.rfind("BMIC READ", 0) == 0) {
                sent.push_back(record.command + " " + std::to_string(record.drive.value_or(0xFFFF)));
            }
        }
        EXPECT_EQ(sent, (std::vector<std::string>{"BMIC READ 0x15 " + c.number, "BMIC READ 0xA0 " + c.number}));
    }
}

// A port whose controller answers no management command has nothing to
// report of its disks.
TEST_F(ManagedDomainDrive, AReportBehindAnUnmanagedPortIsRefused)
{
    std::string error;
    EXPECT_FALSE(LoadWithReport("hba0", R"({"stamped":true})", &error));
    EXPECT_NE(error.find("devices/0"), std::string::npos) << error;
    EXPECT_NE(error.find("management"), std::string::npos) << error;
}

}  // namespace
