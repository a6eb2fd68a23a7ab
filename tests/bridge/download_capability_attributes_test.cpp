// How a drive takes firmware, through the cache: the maker's download page
// (VPD page 0xD0 of a SAS drive, page 0 of log 0xD0 of a SATA drive) and the
// download mode page 0x09, the extended INQUIRY activation bits, and the
// WRITE BUFFER modes the framework may use.
#include <string>
#include <vector>

#include "external_attributes_machine.h"

namespace externaltest {
namespace {

using Api = hal::StorageApiInterface;

class DownloadCapabilityAttributes : public ExternalAttributesMachine {
protected:
    struct PageValues {
        std::string bufferSize, ndu, fastModes, tfwdl, ffwdl;
        bool operator==(const PageValues&) const = default;
    };
    friend std::ostream& operator<<(std::ostream& out, const PageValues& v)
    {
        return out << "{" << v.bufferSize << ", " << v.ndu << ", " << v.fastModes << ", " << v.tfwdl << ", "
                   << v.ffwdl << "}";
    }

    PageValues Page(const std::string& id)
    {
        // The first read fetches; the others read what it stored.
        PageValues values;
        values.bufferSize = Get(id, &Api::PhysicalDriveAttrDevBufSize);
        values.ndu = Get(id, &Api::PhysicalDriveAttrNDU);
        values.fastModes = Get(id, &Api::PhysicalDriveAttrFastWrBufModes);
        values.tfwdl = Get(id, &Api::PhysicalDriveAttrTFWDL);
        values.ffwdl = Get(id, &Api::PhysicalDriveAttrFFWDL);
        return values;
    }

    bool Logged(const std::string& line) { return commandLog_.text().find(line) != std::string::npos; }
};

TEST_F(DownloadCapabilityAttributes, SasDownloadPageFields)
{
    struct Case {
        const char* description;  // the disk's downloadPage
        PageValues values;
        bool modePageRead;
    };
    const Case cases[] = {
        {R"({"bufferKiB": 2, "tfwdl": true, "fastModes": 5})", {"2048", "0", "5", "1", "0"}, false},
        {R"({"bufferKiB": 1, "ffwdl": true})", {"1024", "0", "0", "0", "1"}, false},
        // A non-disruptive download takes every fast mode.
        {R"({"bufferKiB": 64, "nonDisruptive": true, "fastModes": 2})", {"65536", "1", "31", "0", "0"}, true},
        // Bytes past the page's length are not read.
        {R"({"pageLength": 20, "bufferKiB": 8, "nonDisruptive": true, "tfwdl": true, "ffwdl": true, "fastModes": 7})",
         {"8192", "0", "0", "0", "0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Load([&](Description& d) { Device(d, "ctrl0bay0")["downloadPage"] = Description::parse(c.description); });
        EXPECT_EQ(Page(kCtrl0Sas), c.values);
        // Without the download mode page its MODE SENSE is refused.
        EXPECT_EQ(Count("MODE SENSE(10)"), c.modePageRead ? 1u : 0u);
        EXPECT_EQ(Count("INQUIRY"), 1u);
        TearDown();
    }
}

// A page 0xD0 that tells neither download timing sends a SAS drive to the
// download mode page for it.
TEST_F(DownloadCapabilityAttributes, SasModePageTellsWhatTheDownloadPageDoesNot)
{
    Load([](Description& d) {
        Device(d, "ctrl0bay0")["downloadPage"] = {{"bufferKiB", 4}};
        Device(d, "ctrl0bay0")["downloadModePage"] = {{"tfwdl", true}, {"ffwdl", false}};
        Device(d, "hba0disk0").erase("downloadPage");
        Device(d, "hba0disk0")["downloadModePage"] = {{"tfwdl", false}, {"ffwdl", true}};
    });
    EXPECT_EQ(Page(kCtrl0Sas), (PageValues{"4096", "0", "0", "1", "0"}));
    // A disk without page 0xD0 still reads the mode page.
    EXPECT_EQ(Page(kHbaSas), (PageValues{"", "", "", "0", "1"}));
    EXPECT_EQ(Count("MODE SENSE(10)"), 2u);
}

TEST_F(DownloadCapabilityAttributes, SataDownloadPageFromTheListedLog)
{
    struct Case {
        const char* gplDirectory;    // the drive's, or none
        const char* smartDirectory;  // the drive's, or none
        const char* readBy;          // the command that read log 0xD0
        const char* droppedLines;
    };
    const Case cases[] = {
        {nullptr, nullptr, "READ LOG EXT", ""},
        {R"({"entries": {"30": 4}})", R"({"entries": {"D0": 1}})", "SMART READ LOG",
         "\nRequest for unsupported GPL log D0/00 dropped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readBy);
        Load([&](Description& d) {
            Description& ata = Device(d, "hba0sata0")["ata"];
            ata["downloadPage"] = {{"bufferKiB", 4}, {"fastModes", 3}};
            if (c.gplDirectory != nullptr) ata["gplLogDirectory"] = Description::parse(c.gplDirectory);
            if (c.smartDirectory != nullptr) ata["smartLogDirectory"] = Description::parse(c.smartDirectory);
        });
        EXPECT_EQ(Page(kHbaSata), (PageValues{"4096", "0", "3", "0", "0"}));
        EXPECT_TRUE(Logged(c.droppedLines)) << commandLog_.text();
        EXPECT_EQ(Count("MODE SENSE(10)"), 0u) << "a SATA drive has no download mode page";
        EXPECT_EQ(Count(c.readBy), 2u) << "the directory and log 0xD0";
        TearDown();
    }
}

TEST_F(DownloadCapabilityAttributes, SataLogNeitherDirectoryListsIsNotRead)
{
    Load([](Description& d) {
        Description& ata = Device(d, "hba0sata0")["ata"];
        ata["downloadPage"] = {{"bufferKiB", 4}};
        ata["gplLogDirectory"] = {{"entries", {{"30", 4}}}};
        ata["smartLogDirectory"] = {{"entries", {{"30", 4}}}};
    });
    EXPECT_EQ(Page(kHbaSata), (PageValues{"", "", "", "", ""}));
    EXPECT_TRUE(Logged("\nRequest for unsupported GPL log D0/00 dropped\n"));
    EXPECT_TRUE(Logged("\nRequest for unsupported SMART log D0/00 dropped\n"));
    EXPECT_EQ(Count("READ LOG EXT"), 1u) << "the directory only";
    EXPECT_EQ(Count("SMART READ LOG"), 1u) << "the directory only";
}

TEST_F(DownloadCapabilityAttributes, FailedPageReadLeavesTheValuesEmpty)
{
    Load([](Description& d) { Device(d, "ctrl0bay0")["downloadPage"] = {{"bufferKiB", 4}, {"tfwdl", true}}; });
    Fail("ctrl0bay0", "INQUIRY");
    EXPECT_EQ(Page(kCtrl0Sas).bufferSize, "");
}

// Only a page that names itself 0xD0 is read.
TEST_F(DownloadCapabilityAttributes, PageOfAnotherCodeIsNotRead)
{
    std::vector<uint8_t> page(60, 0);
    page[1] = 0xC0;
    page[3] = 56;
    page[11] = 4;
    page[53] = 0xC3;
    Load([&](Description& d) {
        Description& disk = Device(d, "hba0disk0");
        disk.erase("downloadPage");
        disk["rawReplies"] = {{"vpdPages", {{"D0", testsupport::hexText(page)}}}};
    });
    std::vector<uint8_t> answered(60);
    ASSERT_TRUE(cache_->SCSI_InquiryVPD(kHbaSas, 0xD0, answered.data(), 60));
    ASSERT_EQ(answered, page);
    plat::test::requestLog().clear();
    EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrDevBufSize), "");
    EXPECT_EQ(Count("INQUIRY"), 1u);
    EXPECT_EQ(Count("MODE SENSE(10)"), 1u) << "the page told no download timing";
}

// A refusal (CHECK CONDITION, ILLEGAL REQUEST), the disk's own of a page it
// lacks or an injected one, is the drive's answer: kept until the drive is
// refreshed, whichever route reaches it. Any other failure is asked again.
TEST_F(DownloadCapabilityAttributes, RefusedPagesAreKeptUntilTheDriveIsRefreshed)
{
    struct Case {
        const char* id;
        const char* name;
        bool injected;  // else the disk refuses the pages it lacks
    };
    const Case cases[] = {
        {kCtrl0Sas, "ctrl0bay0", false},
        {kHbaSas, "hba0disk0", false},
        {kCtrl0Sas, "ctrl0bay0", true},
        {kHbaSas, "hba0disk0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << (c.injected ? " injected" : " own"));
        Load([&](Description& d) {
            Device(d, c.name).erase("downloadPage");
            Device(d, c.name).erase("downloadModePage");
        });
        if (c.injected) {
            for (const char* command : {"INQUIRY", "MODE SENSE(10)"}) {
                sim::Fault fault;
                fault.match.target = c.name;
                fault.match.command = command;
                fault.action.kind = sim::FaultAction::Kind::CheckCondition;
                fault.action.sense.key = 0x05;
                fault.action.sense.asc = 0x24;
                plat::test::faults().add(fault);
            }
        }
        // Page 0x86 exists on every disk: only the injected refusal empties it.
        const std::string activation = c.injected ? "" : "0";
        for (int read = 0; read < 2; ++read) {
            EXPECT_EQ(Page(c.id), (PageValues{"", "", "", "", ""}));
            EXPECT_EQ(Get(c.id, &Api::PhysicalDriveAttrActivateUcode), activation);
            EXPECT_EQ(Get(c.id, &Api::PhysicalDriveAttrHRA_SUP), activation);
        }
        EXPECT_EQ(Count("INQUIRY"), 2u) << "page 0xD0 and page 0x86, once each";
        EXPECT_EQ(Count("MODE SENSE(10)"), 1u);

        cache_->refreshDevice(c.id);
        plat::test::requestLog().clear();
        EXPECT_EQ(Page(c.id).tfwdl, "");
        EXPECT_EQ(Count("INQUIRY"), 1u) << "asked again after the refresh";
        EXPECT_EQ(Count("MODE SENSE(10)"), 1u);
        TearDown();
    }

    Load([](Description& d) { Device(d, "ctrl0bay0").erase("downloadModePage"); });
    Fail("ctrl0bay0", "INQUIRY");
    EXPECT_EQ(Page(kCtrl0Sas).bufferSize, "");
    const std::size_t asked = Count("INQUIRY");
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrDevBufSize), "");
    EXPECT_GT(Count("INQUIRY"), asked) << "a hardware error is no answer: the next read asks again";
    EXPECT_EQ(Count("MODE SENSE(10)"), 1u) << "the refused mode page is not";
}

TEST_F(DownloadCapabilityAttributes, ExtendedInquiryActivationBits)
{
    struct Case {
        const char* description;  // the disk's extendedInquiry
        const char *activate, *poa, *hra;
    };
    const Case cases[] = {
        {"{}", "0", "0", "0"},
        {R"({"activateMicrocode": 2, "poaSupported": true})", "2", "1", "0"},
        {R"({"activateMicrocode": 3, "hraSupported": true})", "3", "0", "1"},
        {R"({"activateMicrocode": 1, "poaSupported": true, "hraSupported": true})", "1", "1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Load([&](Description& d) { Device(d, "hba0disk0")["extendedInquiry"] = Description::parse(c.description); });
        EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrActivateUcode), c.activate);
        EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrPOA_SUP), c.poa);
        EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrHRA_SUP), c.hra);
        EXPECT_EQ(Count("INQUIRY"), 1u);
        TearDown();
    }
}

TEST_F(DownloadCapabilityAttributes, ExtendedInquiryOfNvmeButNotOfSata)
{
    Load();
    const std::string nvme = AdapterDriveWith(&Api::PhysicalDriveAttrInterfaceValueNVME);
    EXPECT_EQ(Get(nvme, &Api::PhysicalDriveAttrActivateUcode), "1");
    EXPECT_EQ(Count("INQUIRY"), 1u);
    EXPECT_EQ(Get(kHbaSata, &Api::PhysicalDriveAttrActivateUcode), "");
    EXPECT_EQ(Count("INQUIRY"), 1u) << "a SATA drive is not asked";
    EXPECT_EQ(commandLog_.text().find("Fetching"), commandLog_.text().rfind("Fetching")) << "the NVMe drive's only";
}

TEST_F(DownloadCapabilityAttributes, FailedExtendedInquiryLeavesTheBitsEmpty)
{
    Load([](Description& d) { Device(d, "hba0disk0")["extendedInquiry"] = {{"activateMicrocode", 2}}; });
    Fail("hba0disk0", "INQUIRY");
    EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrActivateUcode), "");
    EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrHRA_SUP), "");
}

TEST_F(DownloadCapabilityAttributes, SupportedWriteBufferModesOfSasAndNvmeDrives)
{
    Load();
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrSuppWrBufModes), "8");
    EXPECT_TRUE(Logged("Report Supported Operation Codes for Write Buffer mode field skipped & failed\n"));
    EXPECT_EQ(Get(kHbaSas, &Api::PhysicalDriveAttrSuppWrBufModes), "8") << "whatever the drive answers";
    EXPECT_EQ(Count("REPORT SUPPORTED OPERATION CODES"), 1u);
    plat::test::requestLog().clear();
    EXPECT_EQ(Get(AdapterDriveWith(&Api::PhysicalDriveAttrInterfaceValueNVME), &Api::PhysicalDriveAttrSuppWrBufModes),
              "19");
    EXPECT_EQ(plat::test::requestLog().entries().size(), 0u);
}

// The download-microcode capabilities of the IDENTIFY DEVICE data log's page
// 3 while their valid bit is set, else the DOWNLOAD MICROCODE bits of
// IDENTIFY DEVICE; 16 when neither tells any.
TEST_F(DownloadCapabilityAttributes, SupportedWriteBufferModesOfSataDrives)
{
    struct Case {
        const char* microcode;  // the drive's
        const char* modes;
        unsigned identifies;
    };
    const Case cases[] = {
        {"{}", "27", 0},
        {R"({"immediate": false, "offsetsImmediate": false})", "3", 0},
        {R"({"offsetsDeferred": false, "offsetsImmediate": false})", "16", 0},
        {R"({"valid": false})", "24", 1},
        {R"({"valid": false, "offsets": false})", "16", 1},
        {R"({"valid": false, "supported": false, "offsets": false})", "16", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microcode);
        Load([&](Description& d) { Device(d, "hba0sata0")["ata"]["microcode"] = Description::parse(c.microcode); });
        EXPECT_EQ(Get(kHbaSata, &Api::PhysicalDriveAttrSuppWrBufModes), c.modes);
        EXPECT_EQ(Count("IDENTIFY DEVICE"), c.identifies);
        TearDown();
    }
}

TEST_F(DownloadCapabilityAttributes, SataDriveBehindAnArrayControllerReadsItsCapabilitiesPage)
{
    Load([](Description& d) { Device(d, "ctrl0bay1")["ata"]["microcode"] = {{"immediate", false}}; });
    EXPECT_EQ(Get(kCtrl0Sata, &Api::PhysicalDriveAttrSuppWrBufModes), "11");
    EXPECT_EQ(Count("IDENTIFY DEVICE"), 0u);
}

// SMART READ LOG of log 0x30 cannot fit pages 0 to 3 into one page's buffer,
// so a drive that lists the log only in its SMART directory is asked with
// IDENTIFY DEVICE.
TEST_F(DownloadCapabilityAttributes, SataDriveListingTheIdentifyLogOnlyForSmartEndsAtIdentify)
{
    Load([](Description& d) {
        Description& ata = Device(d, "hba0sata0")["ata"];
        ata["gplLogDirectory"] = {{"entries", {{"B6", 1}}}};
        ata["smartLogDirectory"] = {{"entries", {{"30", 4}}}};
    });
    EXPECT_EQ(Get(kHbaSata, &Api::PhysicalDriveAttrSuppWrBufModes), "24");
    EXPECT_TRUE(Logged("\nRequest for unsupported GPL log 30/03 dropped\n"));
    EXPECT_TRUE(Logged("is not large enough for pages 0 to 3\n"));
    EXPECT_EQ(Count("SMART READ LOG"), 1u) << "the directory only";
    EXPECT_EQ(Count("IDENTIFY DEVICE"), 1u);
}

}  // namespace
}  // namespace externaltest
