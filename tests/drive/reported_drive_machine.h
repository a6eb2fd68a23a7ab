// ctrl0 of the sample machine with SAS disks whose controller reports what a
// test describes in their "report", discovered and read by the controller's
// information read; and a drive's identify reply read through the real
// transports as the physical-drive read starts its visit, for the read's
// single steps.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "discovery/raid_machine.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/schema/PhysicalDrive.h"

namespace drivetest {

using DevicePtr = Common::shared_ptr<Core::Device>;
using DriveVisit = Operations::ReadPhysicalDriveInfo::DriveVisit;

// A SAS disk of ctrl0 whose controller reports the `report` object (JSON),
// with further members of its description (",\"placement\":{…}").
inline std::string ReportedDisk(unsigned number, const std::string& report, const std::string& more = "")
{
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0disk)" + n + R"(","number":)" + n + R"(,"kind":"scsiDisk",)" +
           raidtest::Identity("SIMSAS 1200", "REPORTED" + n, number) + R"(,"report":)" + report + more + "}";
}

class ReportedDrives : public raidtest::RaidMachine {
protected:
    // ctrl0's physical drive with the device number; null when discovery found none.
    DevicePtr Drive(unsigned number)
    {
        for (const DevicePtr& device : Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            if (dynamic_cast<Schema::PhysicalDrive&>(*device).GetDeviceNumber() == number) return device;
        }
        ADD_FAILURE() << "no physical drive " << number;
        return DevicePtr();
    }

    // The drive's identify reply read through its enclosing controller, the
    // two controllers above it and the outcome, as a visit holds them.
    static DriveVisit Identify(const DevicePtr& device)
    {
        auto& drive = dynamic_cast<Schema::PhysicalDrive&>(*device);
        DriveVisit visit{drive};
        visit.enclosing = Core::FindEnclosingArrayController(device->GetParent());
        visit.parent = Operations::FindParentController(device->GetParent());
        visit.identify = Common::copy_ptr<unsigned char>::ZeroFilled(Schema::PhysicalDrive::kIdentifySize);
        visit.identified =
            Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(visit.enclosing, drive, drive.GetDeviceNumber(),
                                                             visit.identify)
                .IsSuccess();
        return visit;
    }

    // Runs one step of the read on ctrl0's drive with the device number,
    // from its identify reply, and answers the attributes' texts after it.
    std::map<std::string, std::string> AfterStep(unsigned number, void (*step)(DriveVisit&),
                                                 const std::vector<std::string>& names)
    {
        const DevicePtr drive = Drive(number);
        if (!drive) return {};
        DriveVisit visit = Identify(drive);
        EXPECT_TRUE(visit.identified);
        step(visit);
        return Texts(drive, names);
    }

    // The attributes' texts, an absent one as empty text.
    static std::map<std::string, std::string> Texts(const DevicePtr& device, const std::vector<std::string>& names)
    {
        std::map<std::string, std::string> texts;
        for (const std::string& name : names) {
            texts[name] = device->HasAttribute(name) ? device->GetAttributeText(name) : std::string();
        }
        return texts;
    }
};

}  // namespace drivetest
