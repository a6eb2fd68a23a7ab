// A drive's SCSI version, vendor and firmware revision through the cache:
// from its standard INQUIRY data, the revision of a SATA drive of a host bus
// adapter from its IDENTIFY DEVICE data, else the library's.
#include <vector>

#include "external_attributes_machine.h"

namespace externaltest {
namespace {

using Api = hal::StorageApiInterface;

class DriveIdentityAttributes : public ExternalAttributesMachine {};

// Standard INQUIRY data of `size` bytes, its additional length saying so:
// version 7, response data format 2, blanks after the header.
std::vector<uint8_t> StandardData(std::size_t size)
{
    std::vector<uint8_t> inquiry(size, ' ');
    inquiry[0] = 0x00;
    inquiry[1] = 0x00;
    inquiry[2] = 0x07;
    inquiry[3] = 0x02;
    inquiry[4] = static_cast<uint8_t>(size - 5);
    inquiry[5] = inquiry[6] = inquiry[7] = 0;
    return inquiry;
}

TEST_F(DriveIdentityAttributes, OneInquiryGivesVersionVendorAndRevision)
{
    Load([](Description& d) {
        Device(d, "ctrl0bay0")["identity"]["vendor"] = "SIMVEND";
        Device(d, "ctrl0bay0")["identity"]["revision"] = "A100";
    });
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrVendor), "SIMVEND ") << "the field as it stands";
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrSPCRev), "6");
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrFirmware), "A100");
    EXPECT_EQ(Count("INQUIRY"), 1u);
    EXPECT_NE(commandLog_.text().find("\nFetching external attribute " + cache_->PhysicalDriveAttrVendor + "\n"),
              std::string::npos);
}

// The maker's drives, and SATA and NVMe drives by their interface's name,
// report the maker's vendor value; any other field is kept whole.
TEST_F(DriveIdentityAttributes, MakersVendorFieldsGiveTheMakersValue)
{
    struct Case {
        const char* vendor;
        bool maker;
    };
    const Case cases[] = {{"XQ", true},       {"XQM", true},      {"ATA", true},        {"NVME", true},
                          {"XQX", false},     {"xq", false},      {"NVMe", false},      {" XQ", false},
                          {"XQ  ABCD", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        Load([&](Description& d) { Device(d, "ctrl0bay0")["identity"]["vendor"] = c.vendor; });
        std::string field = c.vendor;
        field.resize(8, ' ');
        EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrVendor),
                  c.maker ? cache_->PhysicalDriveAttrVendorValueXQ : field);
        TearDown();
    }
}

// A vendor field is compared up to its first NUL; the value keeps it whole.
TEST_F(DriveIdentityAttributes, VendorFieldIsComparedUpToItsFirstNul)
{
    struct Case {
        std::string field;
        bool maker;
    };
    const Case cases[] = {{std::string("XQ\0\0\0\0\0\0", 8), true},
                          {std::string("XQM\0ABCD", 8), true},
                          {std::string("SIM\0\0\0\0\0", 8), false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> inquiry = StandardData(96);
        std::copy(c.field.begin(), c.field.end(), inquiry.begin() + 8);
        Load([&](Description& d) { Device(d, "hba0disk0")["rawReplies"] = {{"inquiry", testsupport::hexText(inquiry)}}; });
        EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrVendor), c.maker ? cache_->PhysicalDriveAttrVendorValueXQ : c.field);
        EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrSPCRev), "7");
        EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrFirmware), "    ") << "the revision field as it stands";
        TearDown();
    }
}

// Standard data whose additional length ends it before a field is
// whole, but the field is none of the drive's bytes: its value is then the
// library's, never bytes the drive did not move.
TEST_F(DriveIdentityAttributes, AFieldPastTheReplysEndIsTheLibrarys)
{
    std::vector<uint8_t> inquiry = StandardData(32);
    const auto answering = [&](Description& d) {
        Device(d, "hba0disk0")["rawReplies"] = {{"inquiry", testsupport::hexText(inquiry)}};
    };
    Load(answering);
    uint32_t size = 95;
    std::vector<uint8_t> read(95);
    ASSERT_TRUE(cache_->SCSI_Inquiry(kHbaSas, read.data(), size));
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrSPCRev), "7");
    EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrFirmware), cache_->StorageApiVelk::getAttribute(
                                                                  kHbaSas, cache_->PhysicalDriveAttrFirmware));
    TearDown();

    // Ended before the vendor field too: the vendor is the library's.
    inquiry = StandardData(8);
    Load(answering);
    EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrVendor),
              cache_->StorageApiVelk::getAttribute(kHbaSas, cache_->PhysicalDriveAttrVendor));
    EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrSPCRev), "7");
}

TEST_F(DriveIdentityAttributes, SataDriveOfAnArrayControllerGivesTheInquiryRevision)
{
    Load();
    std::vector<uint8_t> inquiry(95);
    uint32_t size = 95;
    ASSERT_TRUE(cache_->SCSI_Inquiry(kCtrl0Sata, inquiry.data(), size));
    plat::test::requestLog().clear();
    EXPECT_EQ(Get(kCtrl0Sata, &Api::PhysicalDriveAttrFirmware), std::string(inquiry.begin() + 32, inquiry.begin() + 36));
    EXPECT_EQ(Get(kCtrl0Sata, &Api::PhysicalDriveAttrVendor), cache_->PhysicalDriveAttrVendorValueXQ);
    EXPECT_EQ(Count("IDENTIFY DEVICE"), 0u);
}

// The revision words of IDENTIFY DEVICE hold two characters each, the first
// in the high byte; every blank is left out, wherever it stands.
TEST_F(DriveIdentityAttributes, SataDriveOfAHostBusAdapterGivesItsAtaRevisionWithoutBlanks)
{
    struct Case {
        const char* firmware;
        const char* expected;
    };
    const Case cases[] = {{"SA01SB02", "SA01SB02"}, {"SA 1 B2 ", "SA1B2"}, {"  R9    ", "R9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        Load([&](Description& d) { Device(d, "hba0sata0")["ata"]["firmware"] = c.firmware; });
        EXPECT_EQ(Get(kHbaSata, &Api::PhysicalDriveAttrFirmware), c.expected);
        EXPECT_EQ(Get(kHbaSata, &Api::PhysicalDriveAttrVendor), cache_->PhysicalDriveAttrVendorValueXQ);
        EXPECT_EQ(Count("IDENTIFY DEVICE"), 1u);
        TearDown();
    }
}

TEST_F(DriveIdentityAttributes, DriveTakingAtaCommandsDirectlyGivesItsAtaRevision)
{
    Load([](Description& d) { Device(d, "ata0")["ata"]["firmware"] = "01 01A 1"; });
    EXPECT_EQ(Get(kDirectAta, &Api::PhysicalDriveAttrFirmware), "0101A1");
    EXPECT_EQ(Count("IDENTIFY DEVICE"), 1u);
}

TEST_F(DriveIdentityAttributes, FailedInquiryLeavesTheLibrarysRevision)
{
    Load();
    Fail("ctrl0bay0", "INQUIRY");
    const std::string library = cache_->hal::StorageApiVelk::getAttribute(kCtrl0Sas, cache_->PhysicalDriveAttrFirmware);
    ASSERT_FALSE(library.empty());
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrFirmware), library);
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrVendor), "");
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrSPCRev), "");
}

TEST_F(DriveIdentityAttributes, FailedAtaIdentifyLeavesTheInquiryRevision)
{
    Load();
    Fail("hba0sata0", "ATA PASS-THROUGH(16)");
    std::vector<uint8_t> inquiry(95);
    uint32_t size = 95;
    ASSERT_TRUE(cache_->SCSI_Inquiry(kHbaSata, inquiry.data(), size));
    EXPECT_EQ(Get(kHbaSata, &Api::PhysicalDriveAttrFirmware), std::string(inquiry.begin() + 32, inquiry.begin() + 36));
}

}  // namespace
}  // namespace externaltest
