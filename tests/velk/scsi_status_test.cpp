// Command completion status: the status rules with their wildcards and order,
// the low-level rules of commands that did not reach the device, and the
// rule tables' replace-and-move rule.

#include "velk/commands/SCSIStatus.h"
#include "velk/core/AttributeConstants.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A completed command as the send paths leave it.
class Completed : public SCSIStatus {
public:
    Completed(bool reached, std::int32_t lowLevel, std::uint16_t command, std::uint8_t scsi, std::uint8_t key,
              std::uint8_t asc, std::uint8_t ascq) {
        bDeviceReached = reached;
        i32LowLevelStatus = lowLevel;
        wCommandStatus = command;
        bScsiStatus = scsi;
        bSenseKey = key;
        bASC = asc;
        bASCQ = ascq;
    }
};

Completed reached(std::uint16_t command, std::uint8_t scsi = 0, std::uint8_t key = 0, std::uint8_t asc = 0,
                  std::uint8_t ascq = 0) {
    return Completed(true, 0, command, scsi, key, asc, ascq);
}

Completed notReached(std::int32_t lowLevel) { return Completed(false, lowLevel, 0, 0, 0, 0, 0); }

// The rule tables are process-wide: each test works on them and puts them back.
class ScsiStatusRules : public ::testing::Test {
protected:
    void SetUp() override {
        savedRules_ = SCSIStatus::StatusRules();
        savedLowLevel_ = SCSIStatus::LowLevelStatusRules();
    }
    void TearDown() override {
        SCSIStatus::StatusRules() = savedRules_;
        SCSIStatus::LowLevelStatusRules() = savedLowLevel_;
    }

    // The rules the library's initialisation adds after the defaults.
    static void AddLibraryRules() {
        SCSIStatus::AddStatusRule(0xFFFF, 2, 5, 0x24, 0xFF, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB);
        SCSIStatus::AddStatusRule(0xFFFF, 2, 5, 0x26, 0xFF, ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST);
        SCSIStatus::AddStatusRule(0xFFFF, 2, 5, 0x2C, 0xFF, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
    }

private:
    Common::list<SCSIStatus::StatusRule> savedRules_;
    Common::list<SCSIStatus::LowLevelStatusRule> savedLowLevel_;
};

TEST_F(ScsiStatusRules, StatusTextFromTheRules) {
    AddLibraryRules();
    struct Case {
        Completed status;
        bool mapped;
        std::string text;
    };
    const Case cases[] = {
        {reached(0), true, ATTR_VALUE_STATUS_SUCCESS},
        // Underrun and overrun succeed whatever the sense data says.
        {reached(2, 2, 5, 0x24, 0), true, ATTR_VALUE_STATUS_SUCCESS},
        {reached(3, 2, 6, 0x29, 1), true, ATTR_VALUE_STATUS_SUCCESS},
        {reached(4), true, ATTR_VALUE_STATUS_FAILURE},
        {reached(4, 2, 5, 0x24, 0), true, ATTR_VALUE_STATUS_FAILURE},
        // The sense rules decide for the other command statuses, whatever the ASCQ.
        {reached(1, 2, 5, 0x24, 0), true, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB},
        {reached(1, 2, 5, 0x24, 0x7F), true, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB},
        {reached(1, 2, 5, 0x26, 3), true, ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST},
        {reached(0xFFFE, 2, 5, 0x2C, 0), true, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR},
        // UNIT ATTENTION matches nothing.
        {reached(1, 2, 6, 0x29, 0), false, ATTR_VALUE_STATUS_FAILURE},
        {reached(0, 2, 5, 0x25, 0), false, ATTR_VALUE_STATUS_FAILURE},
        {reached(0, 0, 0, 0, 1), false, ATTR_VALUE_STATUS_FAILURE},
        // Not reached: the low-level status decides.
        {notReached(0), true, ATTR_VALUE_STATUS_SUCCESS},
        {notReached(1), true, ATTR_VALUE_STATUS_COMMUNICATION_ERROR},
        {notReached(-5), true, ATTR_VALUE_STATUS_COMMUNICATION_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << c.status.GetCommandStatus() << " scsi "
                                          << int(c.status.GetScsiStatus()) << " key " << int(c.status.GetSenseKey())
                                          << " asc " << int(c.status.GetASC()) << " low "
                                          << c.status.GetLowLevelStatus());
        EXPECT_EQ(c.status.IsStatusMapped(), c.mapped);
        EXPECT_EQ(c.status.GetStatusText(), c.text);
    }
}

TEST_F(ScsiStatusRules, AddingAnExistingKeyMovesItToTheEnd) {
    AddLibraryRules();
    const std::size_t count = SCSIStatus::StatusRules().size();

    SCSIStatus::AddStatusRule(2, 0xFF, 0xFF, 0xFF, 0xFF, ATTR_VALUE_STATUS_FAILURE);
    EXPECT_EQ(SCSIStatus::StatusRules().size(), count);
    auto last = SCSIStatus::StatusRules().end();
    --last;
    EXPECT_EQ(last->commandStatus, 2);
    EXPECT_STREQ(last->text, ATTR_VALUE_STATUS_FAILURE);

    // The wider sense rule added earlier now wins first.
    EXPECT_EQ(reached(2, 2, 5, 0x24, 0).GetStatusText(), ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB);
    EXPECT_EQ(reached(2).GetStatusText(), ATTR_VALUE_STATUS_FAILURE);
}

TEST_F(ScsiStatusRules, RemovingComparesWildcardsAsValues) {
    const std::size_t count = SCSIStatus::StatusRules().size();
    SCSIStatus::RemoveStatusRule(5, 0xFF, 0xFF, 0xFF, 0xFF);  // not present
    SCSIStatus::RemoveStatusRule(0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF);
    EXPECT_EQ(SCSIStatus::StatusRules().size(), count);

    SCSIStatus::RemoveStatusRule(4, 0xFF, 0xFF, 0xFF, 0xFF);
    EXPECT_EQ(SCSIStatus::StatusRules().size(), count - 1);
    EXPECT_FALSE(reached(4).IsStatusMapped());
}

TEST_F(ScsiStatusRules, LowLevelRulesAreExact) {
    SCSIStatus::AddLowLevelStatusRule(31, ATTR_VALUE_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(notReached(31).GetStatusText(), ATTR_VALUE_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(notReached(32).GetStatusText(), ATTR_VALUE_STATUS_COMMUNICATION_ERROR);

    SCSIStatus::AddLowLevelStatusRule(31, ATTR_VALUE_STATUS_FAILURE);
    EXPECT_EQ(SCSIStatus::LowLevelStatusRules().size(), 2u);
    EXPECT_EQ(notReached(31).GetStatusText(), ATTR_VALUE_STATUS_FAILURE);

    SCSIStatus::RemoveLowLevelStatusRule(0);
    EXPECT_EQ(notReached(0).GetStatusText(), ATTR_VALUE_STATUS_COMMUNICATION_ERROR);
    SCSIStatus::RemoveLowLevelStatusRule(77);  // not present
    EXPECT_EQ(SCSIStatus::LowLevelStatusRules().size(), 1u);
}

// A send judged as the commands judge theirs, with clean sense data.
class Judged : public SCSIStatus {
public:
    bool judge(std::uint16_t commandStatus, bool movedShort) {
        ClearStatus();
        return JudgeCompletion(0, commandStatus, 0, true, movedShort, [] {});
    }
};

// A data underrun or overrun counts as success, unless the send moved short
// what the command needs whole (data sent out that the device did not take,
// a reply cut short): that is a failure, whatever the statuses, until the
// next send. A clean completion so moved fails too.
TEST_F(ScsiStatusRules, DataMovedShortIsAFailureWhateverTheStatuses) {
    AddLibraryRules();
    const struct {
        std::uint16_t commandStatus;
        bool movedShort;
        bool succeeds;
    } cases[] = {
        {0, false, true}, {2, false, true}, {3, false, true},
        {0, true, false}, {2, true, false}, {3, true, false},
    };
    Judged status;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.commandStatus) + (c.movedShort ? ", moved short" : ""));
        EXPECT_EQ(status.judge(c.commandStatus, c.movedShort), c.succeeds);
        EXPECT_EQ(status.GetCommandStatus(), c.commandStatus);
        EXPECT_TRUE(status.IsStatusMapped());
        EXPECT_EQ(status.GetStatusText(), c.succeeds ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_FAILURE);
    }
}

TEST(ScsiStatus, FreshStatusReadsClear) {
    SCSIStatus status;
    EXPECT_EQ(status.GetLowLevelStatus(), 0);
    EXPECT_EQ(status.GetCommandStatus(), 0);
    EXPECT_EQ(status.GetScsiStatus(), 0);
    EXPECT_EQ(status.GetSenseKey(), 0);
    EXPECT_EQ(status.GetASC(), 0);
    EXPECT_EQ(status.GetASCQ(), 0);
}

}  // namespace
