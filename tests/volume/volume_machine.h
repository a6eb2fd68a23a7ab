// The sample machine with ctrl0's drives replaced (raid_machine.h), and the
// logical drives a re-enumeration left below ctrl0's arrays, by number.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/raid_machine.h"
#include "velk/schema/SchemaAttributes.h"

namespace volumetest {

using namespace raidtest;
using discoverytest::Attributes;
using discoverytest::ExpectAttributes;

// Disks 0 to count - 1.
inline std::vector<std::string> Disks(unsigned count)
{
    std::vector<std::string> disks;
    for (unsigned n = 0; n < count; ++n) {
        disks.push_back(Disk(n));
    }
    return disks;
}

// The members object of data drives from..to.
inline std::string DataDrives(unsigned from, unsigned to)
{
    std::string list;
    for (unsigned n = from; n <= to; ++n) {
        list += (list.empty() ? "" : ",") + std::to_string(n);
    }
    return R"({"data":[)" + list + "]}";
}

class VolumeMachine : public RaidMachine {
protected:
    // ctrl0's logical drive of that number, or empty.
    DevicePtr Volume(unsigned number)
    {
        for (const DevicePtr& array : Children(Controller(), ATTR_VALUE_TYPE_ARRAY)) {
            for (const DevicePtr& drive : Children(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
                if (drive->GetAttributeText(ATTR_NAME_DRIVE_NUMBER) == std::to_string(number)) {
                    return drive;
                }
            }
        }
        ADD_FAILURE() << "no logical drive " << number;
        return DevicePtr();
    }

    // The attribute's text, "-" when the drive has none.
    std::string Text(unsigned number, const std::string& name)
    {
        const DevicePtr drive = Volume(number);
        if (!drive || !drive->HasAttribute(name)) {
            return "-";
        }
        return drive->GetAttributeText(name);
    }
};

}  // namespace volumetest
