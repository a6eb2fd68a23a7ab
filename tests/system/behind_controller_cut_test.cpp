// Reads of drives behind a RAID controller, through its pass-through: a
// SCSI read of a SAS drive, and an ATA read of a SATA drive wrapped in ATA
// PASS-THROUGH(16). A reply the drive cut short is no reply: the read fails
// and gives no value, as a refused read does.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cached_controller.h"
#include "sim/ata_device.h"
#include "sim/sat_disk.h"
#include "support/reply_cut.h"
#include "velk/commands/ATACommand.h"
#include "velk/commands/ReportStandardInquiry.h"
#include "velk/commands/SCSIReadVPDPage.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributeConstants.h"
#include "velk/system/ConcreteATADevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace {

using namespace systemtest;

constexpr uint16_t kSasDrive = 5;
constexpr uint16_t kSataDrive = 6;

// ctrl0 with a SAS drive and a SATA drive, each reached through the
// controller's pass-through at its own address.
class BehindController : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ctrl0", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
        auto controller = std::make_shared<sim::CissController>("ctrl0", sim::CissControllerSettings{});
        controller->addPhysical(kSasDrive, sim::CissDeviceType::SasDrive,
                                std::make_shared<sim::ScsiDisk>("sas5", cached::disk("SIMSAS")));
        sim::ata::Identity ata;
        ata.model = "SIMATA SSD";
        ata.serial = "SATA0000006";
        ata.firmware = "01.02A03";
        controller->addPhysical(kSataDrive, sim::CissDeviceType::SataDrive,
                                std::make_shared<sim::SatDisk>("sata6", sim::ScsiDiskSettings{}, ata));
        sim::attachDriver(adapter, controller);
        storage->addObject("\\\\.\\Scsi1:", adapter);
        Core::SysMod::SetCommandCacheEnabled(false);
    }
    void TearDown() override { plat::test::resetMachine(); }

    static std::string DriveAddress(uint16_t number)
    {
        return cached::device(sim::CissController::addressText(sim::CissController::physicalAddress(number)));
    }
};

std::string Text(const uint8_t* data, size_t at, size_t width)
{
    return std::string(reinterpret_cast<const char*>(data) + at, width);
}

// Whether a SCSI read succeeded as an operation takes it: by the status it
// publishes, which a failed send that maps to success would let through.
bool Reads(ScsiCommand& command, ConcreteSCSIDevice& drive)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    return SendCommandAndPublishStatus(command, drive, result) && result.IsSuccess();
}

// One read through the pass-through: the value it gives, none when it fails.
struct Read {
    const char* what;
    const char* drive;    // the target the machine names
    const char* command;  // as the request log names it
    uint32_t replyLength;
    uint32_t insideValue;     // bytes moved that end inside the value
    uint32_t lengthFieldEnd;  // where the reply's length field ends; 0: it has none
    std::string value;        // as the whole read gives it
    std::function<std::optional<std::string>()> read;
};

// Cut 1 or 3 bytes short, inside the value, to the header (the length field
// moved, or the first 4 bytes of a reply without one) and short of the
// length field's end (the length asked stands in).
TEST_F(BehindController, AReadCutShortGivesNoValue)
{
    const Read reads[] = {
        {"standard INQUIRY, the revision at 32", "sas5", "INQUIRY", 36, 34, 5, "A100",
         []() -> std::optional<std::string> {
             uint8_t data[ReportStandardInquiry::kLength] = {};
             ReportStandardInquiry inquiry(data);
             ConcreteSCSIDevice drive(DriveAddress(kSasDrive));
             return Reads(inquiry, drive) ? std::optional(Text(data, 32, 4)) : std::nullopt;
         }},
        {"the unit serial number page, the serial number at 4", "sas5", "INQUIRY", 4 + 11, 10, 4, "S1MD0000005",
         []() -> std::optional<std::string> {
             uint8_t data[VPDPage80::kLength] = {};
             VPDPage80 page(data);
             ConcreteSCSIDevice drive(DriveAddress(kSasDrive));
             return Reads(page, drive) ? std::optional(Text(data, 4, 11)) : std::nullopt;
         }},
        {"IDENTIFY DEVICE wrapped, the firmware revision at 46", "sata6", "ATA PASS-THROUGH(16)", 512, 50, 0, "01.02A03",
         []() -> std::optional<std::string> {
             ATAIdentify identify;
             ConcreteATADevice drive(DriveAddress(kSataDrive));
             return identify.Send(drive) ? std::optional(Text(identify.GetData(), 46, 8)) : std::nullopt;
         }},
    };
    for (const Read& read : reads) {
        struct Cut {
            const char* what;
            uint32_t moved;
        };
        std::vector<Cut> cuts = {
            {"whole", read.replyLength},
            {"1 byte short", read.replyLength - 1},
            {"3 bytes short", read.replyLength - 3},
            {"inside the value", read.insideValue},
            {"the header only", read.lengthFieldEnd != 0 ? read.lengthFieldEnd : 4},
        };
        if (read.lengthFieldEnd != 0) {
            cuts.push_back({"short of the length field's end", read.lengthFieldEnd - 1});
        }
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(read.what) + ", " + cut.what);
            plat::test::faults().clear();
            const uint32_t bytesOff = read.replyLength - cut.moved;
            if (bytesOff != 0) {
                testsupport::CutReply(read.drive, read.command, 0, bytesOff);
            }
            plat::test::requestLog().clear();
            const std::optional<std::string> value = read.read();
            const auto log = requests();
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].dataIn.length, cut.moved) << "the cut the fault made";
            if (bytesOff == 0) {
                EXPECT_EQ(value, read.value);
            } else {
                EXPECT_EQ(value, std::nullopt);
            }
        }
    }
    plat::test::faults().clear();
}

}  // namespace
