// A logical drive's spare status flags from byte 498 of its status reply
// after a re-enumeration of ctrl0: the six volume flags in bits 0 to 5 while
// the experimental switch is on, the predictive rebuild flags in bits 6 and 7
// when the controller enables predictive spare rebuild.

#include <gtest/gtest.h>

#include <string>

#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "volume_machine.h"

namespace {

using namespace volumetest;

class LogicalDriveSpareStatus : public VolumeMachine {
protected:
    void TearDown() override
    {
        Operations::ExperimentalSwitch = 0;
        VolumeMachine::TearDown();
    }

    // ctrl0 with predictive spare rebuild enabled or not (its RAID feature
    // page supporting it), logical drive 0's status reporting the spare
    // status byte.
    void LoadSpareStatus(unsigned spareStatus, bool predictive)
    {
        const std::string settings =
            std::string(R"({"predictiveSpareRebuild":)") + (predictive ? "true" : "false") + "}";
        Load(Disks(2),
             {LogicalDrive(0, DataDrives(0, 1), R"({"spareStatus":)" + std::to_string(spareStatus) + "}")},
             {{"settings", settings},
              {"featurePages", R"([{"page":1,"subpage":1,"data":"04"},{"page":2,"subpage":1,"data":"000004"}])"}});
    }
};

std::string Flag(const std::string& name, bool value)
{
    return "ATTR_VALUE_" + name.substr(std::string("ATTR_NAME_").size()) + (value ? "_TRUE" : "_FALSE");
}

TEST_F(LogicalDriveSpareStatus, VolumeFlagsOnlyWithTheExperimentalSwitch)
{
    LoadSpareStatus(0x3F, false);
    ExpectAttributes(Volume(0), {{ATTR_NAME_VOLUME_SPARE_STATUS_DESIGNATED, ""},
                                 {ATTR_NAME_VOLUME_SPARE_STATUS_AVAILABLE_FOR_ACTIVATION, ""},
                                 {ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_ACTIVE, ""},
                                 {ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_COMPLETE, ""}});

    Operations::ExperimentalSwitch = 1;
    // Bits 0 to 5 in the order of the flags; 0x25 sets the first, third and last.
    LoadSpareStatus(0x25, false);
    ExpectAttributes(Volume(0),
                     {{ATTR_NAME_VOLUME_SPARE_STATUS_DESIGNATED, Flag(ATTR_NAME_VOLUME_SPARE_STATUS_DESIGNATED, true)},
                      {ATTR_NAME_VOLUME_SPARE_STATUS_REBUILDING, Flag(ATTR_NAME_VOLUME_SPARE_STATUS_REBUILDING, false)},
                      {ATTR_NAME_VOLUME_SPARE_STATUS_SPARE_REBUILT,
                       Flag(ATTR_NAME_VOLUME_SPARE_STATUS_SPARE_REBUILT, true)},
                      {ATTR_NAME_VOLUME_SPARE_STATUS_ONLINE_SPARE_FAILED,
                       Flag(ATTR_NAME_VOLUME_SPARE_STATUS_ONLINE_SPARE_FAILED, false)},
                      {ATTR_NAME_VOLUME_SPARE_STATUS_ACTIVATED, Flag(ATTR_NAME_VOLUME_SPARE_STATUS_ACTIVATED, false)},
                      {ATTR_NAME_VOLUME_SPARE_STATUS_AVAILABLE_FOR_ACTIVATION,
                       Flag(ATTR_NAME_VOLUME_SPARE_STATUS_AVAILABLE_FOR_ACTIVATION, true)},
                      {ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_ACTIVE, ""}});
}

TEST_F(LogicalDriveSpareStatus, PredictiveRebuildFlagsWhenTheControllerEnablesIt)
{
    LoadSpareStatus(0xC0, true);
    ExpectAttributes(Volume(0), {{ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_ACTIVE,
                                  Flag(ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_ACTIVE, true)},
                                 {ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_COMPLETE,
                                  Flag(ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_COMPLETE, true)},
                                 {ATTR_NAME_VOLUME_SPARE_STATUS_DESIGNATED, ""}});
    LoadSpareStatus(0x40, true);
    EXPECT_EQ(Text(0, ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_COMPLETE),
              Flag(ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_COMPLETE, false));
    LoadSpareStatus(0xC0, false);
    EXPECT_EQ(Text(0, ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_ACTIVE), "-");
}

}  // namespace
