// A stamped drive's error and usage counters from the controller's SENSE
// MNP STATISTICS, sent for that drive only.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "reported_drive_machine.h"

namespace {

using drivetest::ReportedDisk;
using Operations::ReadPhysicalDriveInfo;
using TextMap = std::map<std::string, std::string>;

const std::vector<std::string> kCounters = {
    ATTR_NAME_MNP_SERVICE_HOURS,
    ATTR_NAME_MNP_PREDICTIVE_FAILURES,
    ATTR_NAME_MNP_SECTORS_READ,
    ATTR_NAME_MNP_SECTORS_WRITTEN,
    ATTR_NAME_MNP_HARD_READ_ERRORS,
    ATTR_NAME_MNP_RETRY_RECOVERED_READ_ERRORS,
    ATTR_NAME_MNP_ECC_RECOVERED_READ_ERRORS,
    ATTR_NAME_MNP_HARD_WRITE_ERRORS,
    ATTR_NAME_MNP_RETRY_RECOVERED_WRITE_ERRORS,
    ATTR_NAME_MNP_SEEK_COUNT,
    ATTR_NAME_MNP_SEEK_ERRORS,
    ATTR_NAME_MNP_HOT_PLUG_COUNT,
    ATTR_NAME_MNP_FAILED_READ_RECOVERS,
    ATTR_NAME_MNP_SCSI_BUS_FAULTS,
    ATTR_NAME_MNP_DRQ_TIME_OUTS,
    ATTR_NAME_MNP_OTHER_TIME_OUTS,
    ATTR_NAME_MNP_SPIN_UP_ERRORS,
    ATTR_NAME_MNP_FORMAT_ERRORS,
    ATTR_NAME_MNP_NOT_READY_ERRORS,
    ATTR_NAME_MNP_FAILED_WRITE_RECOVERS,
    ATTR_NAME_MNP_ABORTED_COMMANDS,
    ATTR_NAME_MNP_HARDWARE_ERRORS,
    ATTR_NAME_MNP_MEDIA_FAILURES,
    ATTR_NAME_MNP_BAD_TARGET_ERRORS,
};

// Every counter with the same text.
TextMap AllCounters(const std::string& text)
{
    TextMap texts;
    for (const std::string& name : kCounters) texts[name] = text;
    return texts;
}

class MnpStatistics : public drivetest::ReportedDrives {
protected:
    void SetUp() override
    {
        Load({ReportedDisk(0, R"({"stamped":true,"mnpStatistics":{
                 "serviceMinutes":119,"sectorsRead":123456789012,"sectorsWritten":18446744073709551614,
                 "hardReadErrors":3,"eccRecoveredReadErrors":0,"seekCount":4294967296,
                 "failedReadRecovers":65534,"hotPlugCount":2,"notReadyErrors":1,"abortedCommands":7}})"),
              ReportedDisk(1, R"({"stamped":true})"),
              ReportedDisk(2, R"({"mnpStatistics":{"serviceMinutes":600}})"),
              // Every counter, each of its own value filling its width.
              ReportedDisk(3, R"({"stamped":true,"mnpStatistics":{
                 "serviceMinutes":360000060,"sectorsRead":5000000001,"hardReadErrors":70002,
                 "retryRecoveredReadErrors":70003,"eccRecoveredReadErrors":5000000004,"sectorsWritten":5000000005,
                 "hardWriteErrors":70006,"retryRecoveredWriteErrors":70007,"seekCount":5000000008,
                 "seekErrors":5000000009,"drqTimeOuts":1010,"otherTimeOuts":1011,"spinUpErrors":1012,
                 "failedReadRecovers":1013,"failedWriteRecovers":1014,"formatErrors":1015,"notReadyErrors":70016,
                 "scsiBusFaults":70017,"hotPlugCount":70018,"mediaFailures":1019,"hardwareErrors":1020,
                 "abortedCommands":1021,"badTargetErrors":1022,"predictiveFailures":70023}})")},
             {});
        plat::test::requestLog().clear();
    }

    // The SENSE MNP STATISTICS commands sent since the machine was loaded, by drive.
    static std::vector<unsigned> SentFor()
    {
        std::vector<unsigned> drives;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == "BMIC READ 0xA0") drives.push_back(record.drive.value_or(0xFFFF));
        }
        return drives;
    }
};

// Counters the drive does not report (all ones) are left out; the service
// time, counted in minutes, and the predictive failures always count.
TEST_F(MnpStatistics, CountersWithUnreportedOnesLeftOut)
{
    TextMap expected = AllCounters("");
    expected[ATTR_NAME_MNP_SERVICE_HOURS] = "1";
    expected[ATTR_NAME_MNP_PREDICTIVE_FAILURES] = "4294967295";
    expected[ATTR_NAME_MNP_SECTORS_READ] = "123456789012";
    expected[ATTR_NAME_MNP_SECTORS_WRITTEN] = "18446744073709551614";
    expected[ATTR_NAME_MNP_HARD_READ_ERRORS] = "3";
    expected[ATTR_NAME_MNP_ECC_RECOVERED_READ_ERRORS] = "0";
    expected[ATTR_NAME_MNP_SEEK_COUNT] = "4294967296";
    expected[ATTR_NAME_MNP_FAILED_READ_RECOVERS] = "65534";
    expected[ATTR_NAME_MNP_HOT_PLUG_COUNT] = "2";
    expected[ATTR_NAME_MNP_NOT_READY_ERRORS] = "1";
    expected[ATTR_NAME_MNP_ABORTED_COMMANDS] = "7";
    EXPECT_EQ(AfterStep(0, &ReadPhysicalDriveInfo::PublishMnpStatistics, kCounters), expected);
    EXPECT_EQ(SentFor(), (std::vector<unsigned>{0}));
}

TEST_F(MnpStatistics, EachCounterFromItsOwnField)
{
    EXPECT_EQ(AfterStep(3, &ReadPhysicalDriveInfo::PublishMnpStatistics, kCounters),
              (TextMap{{ATTR_NAME_MNP_SERVICE_HOURS, "6000001"},
                       {ATTR_NAME_MNP_PREDICTIVE_FAILURES, "70023"},
                       {ATTR_NAME_MNP_SECTORS_READ, "5000000001"},
                       {ATTR_NAME_MNP_SECTORS_WRITTEN, "5000000005"},
                       {ATTR_NAME_MNP_HARD_READ_ERRORS, "70002"},
                       {ATTR_NAME_MNP_RETRY_RECOVERED_READ_ERRORS, "70003"},
                       {ATTR_NAME_MNP_ECC_RECOVERED_READ_ERRORS, "5000000004"},
                       {ATTR_NAME_MNP_HARD_WRITE_ERRORS, "70006"},
                       {ATTR_NAME_MNP_RETRY_RECOVERED_WRITE_ERRORS, "70007"},
                       {ATTR_NAME_MNP_SEEK_COUNT, "5000000008"},
                       {ATTR_NAME_MNP_SEEK_ERRORS, "5000000009"},
                       {ATTR_NAME_MNP_HOT_PLUG_COUNT, "70018"},
                       {ATTR_NAME_MNP_FAILED_READ_RECOVERS, "1013"},
                       {ATTR_NAME_MNP_SCSI_BUS_FAULTS, "70017"},
                       {ATTR_NAME_MNP_DRQ_TIME_OUTS, "1010"},
                       {ATTR_NAME_MNP_OTHER_TIME_OUTS, "1011"},
                       {ATTR_NAME_MNP_SPIN_UP_ERRORS, "1012"},
                       {ATTR_NAME_MNP_FORMAT_ERRORS, "1015"},
                       {ATTR_NAME_MNP_NOT_READY_ERRORS, "70016"},
                       {ATTR_NAME_MNP_FAILED_WRITE_RECOVERS, "1014"},
                       {ATTR_NAME_MNP_ABORTED_COMMANDS, "1021"},
                       {ATTR_NAME_MNP_HARDWARE_ERRORS, "1020"},
                       {ATTR_NAME_MNP_MEDIA_FAILURES, "1019"},
                       {ATTR_NAME_MNP_BAD_TARGET_ERRORS, "1022"}}));
}

TEST_F(MnpStatistics, AllCountersOfADriveThatReportsZeros)
{
    EXPECT_EQ(AfterStep(1, &ReadPhysicalDriveInfo::PublishMnpStatistics, kCounters), AllCounters("0"));
}

TEST_F(MnpStatistics, NothingIsAskedOfADriveTheControllerHasNotStamped)
{
    EXPECT_EQ(AfterStep(2, &ReadPhysicalDriveInfo::PublishMnpStatistics, kCounters), AllCounters(""));
    EXPECT_TRUE(SentFor().empty());
}

// The counters of an earlier read stay.
TEST_F(MnpStatistics, AFailedReadLeavesTheCountersAsTheyWere)
{
    AfterStep(1, &ReadPhysicalDriveInfo::PublishMnpStatistics, kCounters);
    sim::Fault fault;
    fault.match.target = "ctrl0disk1";
    fault.match.command = "BMIC READ 0xA0";
    fault.action.kind = sim::FaultAction::Kind::CheckCondition;
    fault.action.sense.key = sim::scsi::kHardwareError;
    plat::test::faults().add(fault);
    Drive(1)->AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_MNP_SEEK_COUNT, "42"));

    TextMap expected = AllCounters("0");
    expected[ATTR_NAME_MNP_SEEK_COUNT] = "42";
    EXPECT_EQ(AfterStep(1, &ReadPhysicalDriveInfo::PublishMnpStatistics, kCounters), expected);
    EXPECT_EQ(SentFor(), (std::vector<unsigned>{1, 1}));
}

}  // namespace

namespace {

// What a description may not say of a drive's health, security and counters
// is refused with its path.
TEST(DriveHealthDescription, BadFieldsAreNamed)
{
    struct Case {
        const char* report;
        const char* path;
    };
    const Case cases[] = {
        {R"({"ssdUsage":32768})", "ciss/physical/0/report/ssdUsage"},
        {R"({"temperature":256})", "ciss/physical/0/report/temperature"},
        {R"({"keyName":"12345678901234567890123456789012345678901234567890123456789012345"})",
         "ciss/physical/0/report/keyName"},
        {R"({"mnpStatistics":{"failedReadRecovers":65536}})", "ciss/physical/0/report/mnpStatistics/failedReadRecovers"},
        {R"({"mnpStatistics":{"readErrors":1}})", "ciss/physical/0/report/mnpStatistics"},
    };
    const std::filesystem::path path = describedtest::ScratchDescription("ostrel-drive-health-description");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(describedtest::LoadSampleWithKeys(
            {{"physical", raidtest::List({ReportedDisk(0, c.report)})}, {"logical", "[]"}}, path, &error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    plat::test::resetMachine();
    std::filesystem::remove(path);
}

}  // namespace
