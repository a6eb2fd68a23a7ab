// A SCSI drive whose device identification page is longer than the 157
// bytes first read: the page length is the two bytes 2 and 3, and the page is
// read again whole, so the drive keeps the identity its NAA designator past
// them gives; when that second read fails or comes back cut, the drive is as
// when its page cannot be read at all, never keyed by what the first 157
// bytes held.

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "hba_drive_machine.h"
#include "support/hex_text.h"
#include "support/long_identification_page.h"

namespace {

using namespace discoverytest;

class LongIdentificationPage : public HbaDriveMachine {};

// The allocation lengths of the identification page reads the target was sent.
std::vector<unsigned> IdentificationReads(const std::string& target)
{
    std::vector<unsigned> lengths;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.target == target && record.command == "INQUIRY" && record.cdb.size() >= 5 &&
            (record.cdb[1] & 0x01) != 0 && record.cdb[2] == 0x83) {
            lengths.push_back(static_cast<unsigned>(record.cdb[3] << 8 | record.cdb[4]));
        }
    }
    return lengths;
}

TEST_F(LongIdentificationPage, TheDriveKeepsItsIdentity)
{
    const std::vector<uint8_t> page = testsupport::LongIdentificationPage("5000C500000000A1");
    ASSERT_EQ(page.size(), 4u + 0x0108);
    Load({GenericAdapter(ScsiTarget(0, Identity("SASA0001") + R"(,"rawReplies":{"vpdPages":{"83":")" +
                                           testsupport::hexText(page) + R"("}})"))});
    const std::vector<DevicePtr> drives = OnlyAdapterDrives();
    ASSERT_EQ(drives.size(), 1u);
    ExpectAttributes(drives[0], {{ATTR_NAME_WWID, "5000C500000000A1"},
                                 {ATTR_NAME_SERIAL_NUMBER, "SASA0001"},
                                 {ATTR_NAME_DRIVE_MODEL, "SIMVEND SIMSAS 1200"},
                                 {ATTR_NAME_FIRMWARE_REVISION, "A100"},
                                 {ATTR_NAME_TOTAL_BLOCKS, "2097152"}});
    // The first read's 157 bytes, then the whole page.
    EXPECT_EQ(IdentificationReads("g0/0:0:0"), (std::vector<unsigned>{157, 268}));
}

// A fault on the drive's second read of its page.
struct SecondReadFault {
    const char* name;
    sim::FaultAction action;
};

void PrintTo(const SecondReadFault& fault, std::ostream* out)
{
    *out << fault.name;
}

sim::FaultAction CutBy(uint32_t bytes)
{
    sim::FaultAction action;
    action.kind = sim::FaultAction::Kind::ShortAnswer;
    action.bytes = bytes;
    return action;
}

sim::FaultAction UnitAttention()
{
    sim::FaultAction action;
    action.kind = sim::FaultAction::Kind::CheckCondition;
    action.sense.key = 6;
    action.sense.asc = 0x29;
    return action;
}

class FailedSecondRead : public LongIdentificationPage, public ::testing::WithParamInterface<SecondReadFault> {
protected:
    static constexpr const char* kTarget = "g0/0:0:0";

    // The drive at g0's target 0 whose 168-byte page holds its SCSI name
    // string inside the first 157 bytes and its NAA designator past them, on
    // a fresh root; its one drive as the discovery publishes it, when the
    // action meets the drive's nth INQUIRY of the drive discovery.
    DevicePtr DiscoverDrive(unsigned nth = 0, const sim::FaultAction& action = {})
    {
        root_ = (new Schema::ModRoot())->GetSharedThis();
        const std::vector<uint8_t> page =
            testsupport::NameFirstIdentificationPage("iqn.2026-12.sim:disk0", "5000C500000000B1");
        Load({GenericAdapter(ScsiTarget(0, Identity("SASB0001") + R"(,"rawReplies":{"vpdPages":{"83":")" +
                                               testsupport::hexText(page) + R"("}})"))});
        const std::vector<DevicePtr> adapters = Adapters();
        EXPECT_EQ(adapters.size(), 1u);
        if (adapters.size() != 1) {
            return DevicePtr();
        }
        if (nth != 0) {
            sim::Fault fault;
            fault.match.target = kTarget;
            fault.match.command = "INQUIRY";
            fault.match.nth = nth;
            fault.action = action;
            plat::test::faults().add(fault);
        }
        plat::test::requestLog().clear();
        const std::vector<DevicePtr> drives = DiscoverDrives(adapters.front());
        return drives.size() == 1 ? drives[0] : DevicePtr();
    }

    // Which of the target's INQUIRY requests in the last discovery read the
    // page with this allocation length; 0 for none.
    static unsigned PageRead(unsigned length)
    {
        unsigned nth = 0;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.target != kTarget || record.command != "INQUIRY") {
                continue;
            }
            ++nth;
            if (record.cdb.size() >= 5 && (record.cdb[1] & 0x01) != 0 && record.cdb[2] == 0x83 &&
                static_cast<unsigned>(record.cdb[3] << 8 | record.cdb[4]) == length) {
                return nth;
            }
        }
        return 0;
    }

    // The drive's identity attributes and its unique id.
    static std::vector<std::string> IdentityOf(const DevicePtr& drive)
    {
        std::vector<std::string> identity = {drive->GetUniqueId()};
        for (const char* name : {ATTR_NAME_WWID, ATTR_NAME_SERIAL_NUMBER, ATTR_NAME_DRIVE_MODEL,
                                 ATTR_NAME_FIRMWARE_REVISION, ATTR_NAME_INTERFACE, ATTR_NAME_TOTAL_BLOCKS}) {
            identity.push_back(std::string(name) + "=" +
                               (drive->HasAttribute(name) ? drive->GetAttributeText(name) : "(none)"));
        }
        return identity;
    }
};

TEST_P(FailedSecondRead, TheDriveIsAsWhenItsPageCannotBeRead)
{
    // Answered whole, the NAA designator past the first reply keys the drive.
    const DevicePtr whole = DiscoverDrive();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetAttributeText(ATTR_NAME_WWID), "5000C500000000B1");
    EXPECT_EQ(IdentificationReads(kTarget), (std::vector<unsigned>{157, 168}));
    const unsigned first = PageRead(157);
    const unsigned second = PageRead(168);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);

    // The drive whose first read of the page is refused.
    sim::FaultAction refused;
    refused.kind = sim::FaultAction::Kind::SystemError;
    refused.error = 31;
    const DevicePtr unread = DiscoverDrive(first, refused);
    ASSERT_TRUE(unread);
    ASSERT_EQ(IdentificationReads(kTarget), (std::vector<unsigned>{157}));

    const DevicePtr drive = DiscoverDrive(second, GetParam().action);
    ASSERT_TRUE(drive);
    bool acted = false;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        acted = acted || (record.target == kTarget && !record.fault.empty() && record.cdb.size() >= 5 &&
                          record.cdb[2] == 0x83 && record.cdb[4] == 168);
    }
    ASSERT_TRUE(acted) << "the fault missed the second read of the page";
    EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_WWID)) << drive->GetAttributeText(ATTR_NAME_WWID);
    EXPECT_EQ(IdentityOf(drive), IdentityOf(unread));
}

INSTANTIATE_TEST_SUITE_P(Drives, FailedSecondRead,
                         ::testing::Values(SecondReadFault{"CutOneByte", CutBy(1)},
                                           SecondReadFault{"CutThreeBytes", CutBy(3)},
                                           SecondReadFault{"UnitAttention", UnitAttention()}),
                         [](const ::testing::TestParamInfo<SecondReadFault>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
