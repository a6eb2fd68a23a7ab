// The example machine re-enumerated with the component's operations: every
// physical drive behind an array controller carries what its description
// gives it, and a drive whose identify fails ends FAILED without touching
// the others.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "discovery/adapter_machine.h"
#include "sim/faults.h"
#include "support/enabled_sample_machine.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;
using TextMap = std::map<std::string, std::string>;

// A text padded with blanks to the field's width, as the controller reports it.
std::string Padded(const std::string& text, std::size_t width)
{
    return text + std::string(width - text.size(), ' ');
}

// What the description gives each disk behind an array controller (ctrl0's
// physical drives and the disks of the adapters whose controller answers
// management commands), by the drive's name.
std::map<std::string, TextMap> DescribedDisks()
{
    std::ifstream in(testsupport::SampleMachinePath());
    const nlohmann::json machine = nlohmann::json::parse(in);
    std::map<std::string, TextMap> disks;
    const auto add = [&](const nlohmann::json& disk) {
        const std::string kind = disk["kind"];
        if (kind != "scsiDisk" && kind != "sataDisk") return;
        const bool sata = kind == "sataDisk";
        const nlohmann::json& id = sata ? disk["ata"] : disk["identity"];
        const bool solidState = sata ? id.value("solidState", false) : disk.value("rotationRate", 0) == 1;
        const nlohmann::json placement = disk.value("placement", nlohmann::json::object());
        disks[disk["name"]] = TextMap{
            {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
            {ATTR_NAME_INTERFACE, sata ? (solidState ? ATTR_VALUE_INTERFACE_SATA_SSD : ATTR_VALUE_INTERFACE_SATA)
                                       : (solidState ? ATTR_VALUE_INTERFACE_SAS_SSD : ATTR_VALUE_INTERFACE_SAS)},
            {ATTR_NAME_FIRMWARE_REVISION, Padded(id[sata ? "firmware" : "revision"], 8)},
            {ATTR_NAME_SERIAL_NUMBER, Padded(id["serial"], 40)},
            {ATTR_NAME_TOTAL_BLOCKS,
             std::to_string(sata ? id.value("sectors", uint64_t{1} << 21) : disk.value("blocks", uint64_t{1} << 21))},
            {ATTR_NAME_BOX, std::to_string(placement.value("box", 1))},
            {ATTR_NAME_BAY, std::to_string(placement.value("bay", 0))}};
    };
    for (const nlohmann::json& adapter : machine["storage"]["adapters"]) {
        if (adapter.contains("ciss")) {
            for (const nlohmann::json& drive : adapter["ciss"].value("physical", nlohmann::json::array())) add(drive);
        }
        const bool managed = (adapter.contains("csmi") && adapter["csmi"].contains("management")) ||
                             (adapter.contains("sis") && adapter["sis"].contains("management"));
        if (managed) {
            for (const nlohmann::json& device : adapter.value("devices", nlohmann::json::array())) add(device);
        }
    }
    return disks;
}

// The physical drives anywhere below the device, in the tree's order.
void CollectDrives(const DevicePtr& device, std::vector<DevicePtr>& drives)
{
    for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
        if ((*it)->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_PHYSICAL_DRIVE) drives.push_back(*it);
        CollectDrives(*it, drives);
    }
}

class SampleMachineDrives : public testsupport::EnabledSampleMachine {
protected:
    // Each physical drive below an array controller with the texts of the
    // described fields, by the serial number it carries.
    std::map<std::string, TextMap> ReadDrives()
    {
        std::map<std::string, TextMap> drives;
        for (const DevicePtr& controller : discoverytest::ChildrenOfType(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            std::vector<DevicePtr> found;
            CollectDrives(controller, found);
            for (const DevicePtr& drive : found) {
                TextMap texts;
                for (const char* name : {ATTR_NAME_STATUS, ATTR_NAME_INTERFACE, ATTR_NAME_FIRMWARE_REVISION,
                                         ATTR_NAME_SERIAL_NUMBER, ATTR_NAME_TOTAL_BLOCKS, ATTR_NAME_BOX, ATTR_NAME_BAY}) {
                    texts[name] = drive->GetAttributeText(name);
                }
                EXPECT_EQ(drives.count(texts[ATTR_NAME_SERIAL_NUMBER]), 0u) << texts[ATTR_NAME_SERIAL_NUMBER];
                drives[texts[ATTR_NAME_SERIAL_NUMBER]] = texts;
            }
        }
        return drives;
    }

    // The described disks by the serial number their controller reports.
    static std::map<std::string, TextMap> Expected()
    {
        std::map<std::string, TextMap> bySerial;
        for (const auto& [name, texts] : DescribedDisks()) bySerial[texts.at(ATTR_NAME_SERIAL_NUMBER)] = texts;
        return bySerial;
    }
};

TEST_F(SampleMachineDrives, EveryDriveBehindAnArrayControllerCarriesItsDescription)
{
    Reenumerate();
    const std::map<std::string, TextMap> expected = Expected();
    ASSERT_GE(expected.size(), 6u);
    EXPECT_EQ(ReadDrives(), expected);
}

TEST_F(SampleMachineDrives, AFailedIdentifyFailsThatDriveAlone)
{
    sim::Fault fault;
    fault.match.target = "ctrl0bay4";
    fault.match.command = "BMIC READ 0x15";
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    Reenumerate();
    plat::test::faults().add(fault);
    Reenumerate();
    // The drive is found again, but its read learns nothing of it but the failure.
    std::map<std::string, TextMap> expected = Expected();
    expected.erase(DescribedDisks().at("ctrl0bay4").at(ATTR_NAME_SERIAL_NUMBER));
    std::map<std::string, TextMap> drives = ReadDrives();
    ASSERT_EQ(drives.count(""), 1u);
    EXPECT_EQ(drives[""][ATTR_NAME_STATUS], ATTR_VALUE_STATUS_FAILED);
    EXPECT_EQ(drives[""][ATTR_NAME_INTERFACE], ATTR_VALUE_INTERFACE_PARALLEL);
    drives.erase("");
    EXPECT_EQ(drives, expected);
}

}  // namespace
