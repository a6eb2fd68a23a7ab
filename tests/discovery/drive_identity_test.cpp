// The identity reads of drives outside the RAID controllers, through the
// non-RAID drive discovery on simulated adapters: the world-wide identifier
// a SCSI drive's identification page gives (the drive's key), interface and
// media from the rotation rate and the ATA information page, sizes from
// READ CAPACITY, ATA IDENTIFY DEVICE on ATA disks, NVMe Identify Controller
// with its SCSI fallback, and what failing commands leave.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hba_drive_machine.h"
#include "support/name_string_page.h"
#include "support/reply_cut.h"
#include "velk/system/AdapterDiskList.h"

namespace {

using namespace discoverytest;

constexpr char kModel[] = "SIMVEND SIMSAS 1200";
const std::string kDisk4 = "\\\\.\\PhysicalDrive4";
const std::string kDisk5 = "\\\\.\\PhysicalDrive5";
const std::string kDisk6 = "\\\\.\\PhysicalDrive6";
const std::string kDisk7 = "\\\\.\\PhysicalDrive7";

// The page codes of the device identification reads a target was sent.
std::vector<int> VpdPagesSentTo(const std::string& target)
{
    std::vector<int> pages;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.target == target && record.command == "INQUIRY" && record.cdb.size() > 2 &&
            (record.cdb[1] & 0x01) != 0) {
            pages.push_back(record.cdb[2]);
        }
    }
    return pages;
}

bool Sent(const std::string& target, const std::string& command)
{
    const std::vector<std::string> sent = SentTo(target);
    return std::find(sent.begin(), sent.end(), command) != sent.end();
}

// A VPD page 0x00 listing these codes, as hexadecimal text.
std::string SupportedPagesHex(const std::vector<int>& codes)
{
    char text[12];
    std::snprintf(text, sizeof text, "0000%04X", static_cast<unsigned>(codes.size()));
    std::string hex = text;
    for (const int code : codes) {
        std::snprintf(text, sizeof text, "%02X", code);
        hex += text;
    }
    return hex;
}

// An NVMe adapter "nvme0" (PCI bus 7) answering Identify Controller, with
// these namespace targets.
std::string NvmeAdapter(const std::string& targets)
{
    return Adapter("nvme0", Pci(0xE0A3, 0x0E10, 0xE0A3, 0x0E11), "stornvme",
                   R"("node":{"instanceId":"PCI\\N\\0","location":"PCI bus 7, device 0, function 0"},)"
                   R"("nvme":{"vendor":"144D","serial":"S4EWNX0N123456","model":"SIMNVME 960","firmware":"2B2QEXM7"},)"
                   R"("targets":[)" + targets + "]");
}

// An AHCI adapter "ahci0" (PCI bus 0) with these ATA disk targets.
std::string AhciAdapter(const std::string& targets)
{
    return Adapter("ahci0", Pci(0xE0A2, 0x0D30, 0xE0B2, 0x0031), "storahci",
                   R"("node":{"instanceId":"PCI\\A\\0","location":"PCI bus 0, device 23, function 0"},"targets":[)" +
                       targets + "]");
}

// An ATA disk target at 0:n:0, \\.\PhysicalDrive<n + 4>, with these "ata" members.
std::string AtaTarget(unsigned n, const std::string& ata)
{
    const std::string t = std::to_string(n);
    return R"({"name":"a)" + t + R"(","address":{"path":0,"target":)" + t +
           R"(,"lun":0},"kind":"ataDisk","objects":["\\\\.\\PhysicalDrive)" + std::to_string(n + 4) +
           R"("],"ata":{)" + ata + "}}";
}

class DriveIdentity : public HbaDriveMachine {};

TEST_F(DriveIdentity, TheWwidIsTheSecondNaaDesignatorElseTheFirstNameStringOrEui64)
{
    Load({GenericAdapter(
        ScsiTarget(0, Identity("SER0", "5000C500000000D0")) + "," +
        // Logical unit, target port, target device: the target port's name.
        ScsiTarget(1, Identity("SER1", "5000C500000000D1") +
                          R"(,"identifiers":[{"type":"naa","association":"port","value":"5000C500000000E1"},)"
                          R"({"type":"naa","association":"targetDevice","value":"5000C500000000F1"}])") +
        "," +
        ScsiTarget(2, Identity("SER2") + R"(,"identifiers":[{"type":"eui64","value":"0025380A00000002"},)"
                                         R"({"type":"scsiName","value":"naa.SIMNAME2"}])") +
        "," +
        ScsiTarget(3, Identity("SER3") + R"(,"identifiers":[{"type":"scsiName","value":"naa.SIMNAME3"},)"
                                         R"({"type":"eui64","value":"0025380A00000003"}])"))});
    std::map<std::string, DevicePtr> drives = ByPlace(OnlyAdapterDrives());
    ASSERT_EQ(drives.size(), 4u);
    const struct {
        std::string place;
        const char* wwid;
        const char* serial;
    } cases[] = {
        {kDisk4, "5000C500000000D0", "SER0"},
        {kDisk5, "5000C500000000E1", "SER1"},
        {kDisk6, "0025380A00000002", "SER2"},
        {kDisk7, "naa.SIMNAME3", "SER3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const DevicePtr& drive = drives[c.place];
        ASSERT_TRUE(drive);
        EXPECT_EQ(drive->GetUniqueId(), std::string("NONQJPD:") + c.wwid);
        ExpectAttributes(drive, {{ATTR_NAME_WWID, c.wwid},
                                 {ATTR_NAME_SERIAL_NUMBER, c.serial},
                                 {ATTR_NAME_DRIVE_MODEL, kModel},
                                 {ATTR_NAME_FIRMWARE_REVISION, "A100"},
                                 {ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS},
                                 {ATTR_NAME_TOTAL_BLOCKS, "2097152"}});
        EXPECT_FALSE(drive->GetAttributeText(ATTR_NAME_MARKETING_BLOCKS).empty());
    }
}

TEST_F(DriveIdentity, ADriveWithoutWwidIsNamedByItsAddressAndPublishedByItsCapacity)
{
    Load({GenericAdapter(ScsiTarget(0, Identity("SER0")) + "," + ScsiTarget(1, Identity("SER1")))});
    const std::vector<DevicePtr> drives = OnlyAdapterDrives();
    ASSERT_EQ(drives.size(), 2u);
    for (const DevicePtr& drive : drives) {
        EXPECT_EQ(drive->GetUniqueId().rfind("NONQJPD::", 0), 0u) << drive->GetUniqueId();
        ExpectAttributes(drive, {{ATTR_NAME_WWID, ""},
                                 {ATTR_NAME_SERIAL_NUMBER, ""},
                                 {ATTR_NAME_DRIVE_MODEL, ""},
                                 {ATTR_NAME_INTERFACE, ""},
                                 {ATTR_NAME_TOTAL_BLOCKS, "2097152"}});
    }
    EXPECT_NE(drives[0]->GetUniqueId(), drives[1]->GetUniqueId());
}

// SAS and SATA (a translation layer's ATA information page), solid-state
// (rotation rate 1) or not, the rate from the block device characteristics
// page or, without it, from the rigid disk geometry mode page (whose code
// byte carries the saveable bit).
TEST_F(DriveIdentity, InterfaceAndMediaFollowTheRotationRateAndTheAtaInformationPage)
{
    const auto sas = [](const std::string& name, const std::string& address, const std::string& rest) {
        return R"({"name":")" + name + R"(","address":")" + address + R"(","kind":"scsiDisk",)" +
               Identity(name, address) + (rest.empty() ? "" : "," + rest) + "}";
    };
    const auto sata = [](const std::string& name, const std::string& address, bool solidState) {
        return R"({"name":")" + name + R"(","address":")" + address +
               R"(","kind":"sataDisk","ata":{"model":"SIMATA SSD","serial":")" + name +
               R"(","firmware":"SA01SA02","worldWideName":")" + address + R"(","solidState":)" +
               (solidState ? "true" : "false") + "}}";
    };
    Load({CsmiAdapter({"hdd", "ssdPage", "ssdMode", "unknown", "sataSsd", "sataHdd"},
                      sas("hdd", "5000C500000000A1", R"("rotationRate":7200)") + "," +
                          sas("ssdPage", "5000C500000000A2", R"("rotationRate":1,"blockCharacteristicsPage":true)") +
                          "," + sas("ssdMode", "5000C500000000A3", R"("rotationRate":1)") + "," +
                          sas("unknown", "5000C500000000A4", "") + "," + sata("sataSsd", "5000C500000000A5", true) +
                          "," + sata("sataHdd", "5000C500000000A6", false))});
    std::map<std::string, DevicePtr> drives = ByPlace(OnlyAdapterDrives());
    const struct {
        const char* address;
        const char* interface;
        const char* protocol;
        const char* media;
        bool modeSense;  // the rate came from MODE SENSE
    } cases[] = {
        {"5000C500000000A1", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_PROTOCOL_SAS, ATTR_VALUE_MEDIA_TYPE_HDD, true},
        {"5000C500000000A2", ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_PROTOCOL_SAS, ATTR_VALUE_MEDIA_TYPE_SSD, false},
        {"5000C500000000A3", ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_PROTOCOL_SAS, ATTR_VALUE_MEDIA_TYPE_SSD, true},
        {"5000C500000000A4", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_PROTOCOL_SAS, ATTR_VALUE_MEDIA_TYPE_HDD, true},
        {"5000C500000000A5", ATTR_VALUE_INTERFACE_SATA_SSD, ATTR_VALUE_PROTOCOL_SATA, ATTR_VALUE_MEDIA_TYPE_SSD, false},
        {"5000C500000000A6", ATTR_VALUE_INTERFACE_SATA, ATTR_VALUE_PROTOCOL_SATA, ATTR_VALUE_MEDIA_TYPE_HDD, false},
    };
    ASSERT_EQ(drives.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const DevicePtr& drive = drives[c.address];
        ASSERT_TRUE(drive);
        EXPECT_EQ(drive->GetUniqueId(), std::string("NONQJPD:") + c.address);
        ExpectAttributes(drive, {{ATTR_NAME_WWID, c.address},
                                 {ATTR_NAME_INTERFACE, c.interface},
                                 {ATTR_NAME_PROTOCOL, c.protocol},
                                 {ATTR_NAME_MEDIA_TYPE, c.media}});
        EXPECT_EQ(Sent(std::string("hba0/") + c.address, "MODE SENSE(10)"), c.modeSense);
    }
    // A SATA drive's INQUIRY data: vendor "ATA", the revision from the last
    // four characters of its firmware.
    ExpectAttributes(drives["5000C500000000A5"], {{ATTR_NAME_DRIVE_MODEL, "ATA     SIMATA SSD"},
                                                  {ATTR_NAME_SERIAL_NUMBER, "sataSsd"},
                                                  {ATTR_NAME_FIRMWARE_REVISION, "SA02"}});
}

// Page codes past the 92nd of the supported pages page are not looked at.
TEST_F(DriveIdentity, OnlyTheFirst92SupportedPageCodesCount)
{
    std::vector<int> codes;
    for (int code = 0x01; code <= 0x5B; ++code) {
        codes.push_back(code);  // 91 codes
    }
    std::vector<int> late = codes;
    codes.push_back(0x83);  // the 92nd
    late.push_back(0x84);
    late.push_back(0x83);  // the 93rd
    Load({GenericAdapter(
        ScsiTarget(0, Identity("SER0", "5000C500000000D0") + R"(,"rawReplies":{"vpdPages":{"00":")" +
                          SupportedPagesHex(codes) + R"("}})") +
        "," +
        ScsiTarget(1, Identity("SER1", "5000C500000000D1") + R"(,"rawReplies":{"vpdPages":{"00":")" +
                          SupportedPagesHex(late) + R"("}})"))});
    std::map<std::string, DevicePtr> drives = ByPlace(OnlyAdapterDrives());
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[kDisk4]->GetAttributeText(ATTR_NAME_WWID), "5000C500000000D0");
    EXPECT_EQ(VpdPagesSentTo("g0/0:0:0"), (std::vector<int>{0x00, 0x83}));
    EXPECT_FALSE(drives[kDisk5]->HasAttribute(ATTR_NAME_WWID));
    EXPECT_EQ(VpdPagesSentTo("g0/0:1:0"), (std::vector<int>{0x00}));
}

// The serial number's length byte says more than the 255-byte read holds
// after the header: the text stops at the read's end.
TEST_F(DriveIdentity, AUnitSerialNumberLongerThanTheReadIsCutAtItsEnd)
{
    const std::string serial(255, 'S');
    std::string page = "008000FF";
    for (std::size_t i = 0; i < serial.size(); ++i) {
        page += "53";
    }
    Load({GenericAdapter(ScsiTarget(0, Identity("SER0", "5000C500000000D0") + R"(,"rawReplies":{"vpdPages":{"80":")" +
                                           page + R"("}})"))});
    const std::vector<DevicePtr> drives = OnlyAdapterDrives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0]->GetAttributeText(ATTR_NAME_SERIAL_NUMBER), std::string(251, 'S'));
}

// READ CAPACITY(10), or (16) when (10) cannot tell the size; counted in
// 512-byte blocks.
TEST_F(DriveIdentity, TotalBlocksCountFiveHundredTwelveByteBlocks)
{
    Load({GenericAdapter(ScsiTarget(0, Identity("SER0", "5000C500000000D0") + R"(,"blocks":1000,"blockLength":4096)") +
                         "," +
                         ScsiTarget(1, Identity("SER1", "5000C500000000D1") + R"(,"blocks":5000000000)") + "," +
                         ScsiTarget(2, Identity("SER2", "5000C500000000D2") + R"(,"blocks":5000000000)"))});
    const std::vector<DevicePtr> adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    FailCommand("g0/0:2:0", "READ CAPACITY(16)");
    std::map<std::string, DevicePtr> drives = ByPlace(DiscoverDrives(adapters[0]));
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[kDisk4]->GetAttributeText(ATTR_NAME_TOTAL_BLOCKS), "8000");
    EXPECT_EQ(drives[kDisk5]->GetAttributeText(ATTR_NAME_TOTAL_BLOCKS), "5000000000");
    // READ CAPACITY(10) answered: published, with no size.
    EXPECT_EQ(drives[kDisk6]->GetAttributeText(ATTR_NAME_TOTAL_BLOCKS), "0");
    EXPECT_EQ(drives[kDisk6]->GetAttributeText(ATTR_NAME_WWID), "5000C500000000D2");
}

// A device that is no block device (peripheral byte not 0) or does not
// answer INQUIRY gets no identity and is published when READ CAPACITY(10)
// answers; one that answers neither is not.
TEST_F(DriveIdentity, WithoutInquiryIdentityOnlyReadCapacityPublishes)
{
    std::string inquiry = "01000632";  // a sequential-access device
    for (int i = 4; i < 36; ++i) {
        inquiry += "41";
    }
    Load({GenericAdapter(ScsiTarget(0, Identity("SER0", "5000C500000000D0") + R"(,"rawReplies":{"inquiry":")" +
                                           inquiry + R"("})") +
                         "," + ScsiTarget(1, Identity("SER1", "5000C500000000D1")) + "," +
                         ScsiTarget(2, Identity("SER2", "5000C500000000D2")))});
    const std::vector<DevicePtr> adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    FailCommand("g0/0:1:0", "INQUIRY");
    FailCommand("g0/0:2:0", "INQUIRY");
    FailCommand("g0/0:2:0", "READ CAPACITY(10)");
    std::map<std::string, DevicePtr> drives = ByPlace(DiscoverDrives(adapters[0]));
    EXPECT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives.count(kDisk6), 0u);
    for (const std::string& place : {kDisk4, kDisk5}) {
        SCOPED_TRACE(place);
        ASSERT_TRUE(drives[place]);
        EXPECT_EQ(drives[place]->GetUniqueId().rfind("NONQJPD::", 0), 0u);
        ExpectAttributes(drives[place], {{ATTR_NAME_WWID, ""},
                                         {ATTR_NAME_DRIVE_MODEL, ""},
                                         {ATTR_NAME_INTERFACE, ""},
                                         {ATTR_NAME_TOTAL_BLOCKS, "2097152"}});
    }
    EXPECT_EQ(VpdPagesSentTo("g0/0:0:0"), std::vector<int>{});
}

TEST_F(DriveIdentity, AtaDisksAreKeyedByWorldWideNameElseSerialNumberElseTheirAddress)
{
    Load({AhciAdapter(
        AtaTarget(0, R"("model":"SIMATA HDD 2TB","serial":"ATA0000001","firmware":"ABCD1234",)"
                     R"("sectors":3907029168,"worldWideName":"5000C50000AAAA01")") +
        "," + AtaTarget(1, R"("model":"SIMATA HDD 1TB","serial":"ATA0000002","firmware":"AB1")") + "," +
        AtaTarget(2, R"("model":"SIMATA SSD","serial":"","firmware":"S1","solidState":true)"))});
    const std::vector<DevicePtr> adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    std::map<std::string, DevicePtr> drives = ByPlace(DiscoverDrives(adapters[0]));
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[kDisk4]->GetUniqueId(), "NONQJPD:5000C50000AAAA01");
    ExpectAttributes(drives[kDisk4], {{ATTR_NAME_WWID, "5000C50000AAAA01"},
                                      {ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SATA},
                                      {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA},
                                      {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_HDD},
                                      {ATTR_NAME_TOTAL_BLOCKS, "3907029168"},
                                      {ATTR_NAME_DRIVE_MODEL, "SIMATA HDD 2TB"},
                                      {ATTR_NAME_SERIAL_NUMBER, "ATA0000001"},
                                      {ATTR_NAME_FIRMWARE_REVISION, "1234"}});
    EXPECT_EQ(drives[kDisk5]->GetUniqueId(), "NONQJPD:ATA0000002");
    ExpectAttributes(drives[kDisk5], {{ATTR_NAME_WWID, ""}, {ATTR_NAME_FIRMWARE_REVISION, "AB1"}});
    // Neither world-wide name nor serial number: the address names it, the
    // same in the next discovery.
    const std::string id = drives[kDisk6]->GetUniqueId();
    EXPECT_EQ(id.rfind("NONQJPD::", 0), 0u) << id;
    ExpectAttributes(drives[kDisk6], {{ATTR_NAME_WWID, ""},
                                      {ATTR_NAME_SERIAL_NUMBER, ""},
                                      {ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SATA_SSD},
                                      {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD},
                                      {ATTR_NAME_FIRMWARE_REVISION, "S1"}});
    drives = ByPlace(DiscoverDrives(adapters[0]));
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[kDisk6]->GetUniqueId(), id);
}

// A 48-bit sector count past 32 bits is published whole.
TEST_F(DriveIdentity, AnAtaDiskPublishesItsWholeSectorCount)
{
    Load({AhciAdapter(AtaTarget(
        0, R"("model":"SIMATA HDD 8TB","serial":"ATA0000008","firmware":"01.01A01","sectors":15628053168)"))});
    const std::vector<DevicePtr> adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    std::map<std::string, DevicePtr> drives = ByPlace(DiscoverDrives(adapters[0]));
    ASSERT_TRUE(drives[kDisk4]);
    ExpectAttributes(drives[kDisk4], {{ATTR_NAME_TOTAL_BLOCKS, "15628053168"}});
}

TEST_F(DriveIdentity, AnAtaDiskThatFailsIdentifyDeviceIsNotPublished)
{
    Load({AhciAdapter(AtaTarget(0, R"("model":"SIMATA HDD","serial":"ATA0000001","firmware":"01.01A01")"))});
    const std::vector<DevicePtr> adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    FailCommand("ahci0/0:0:0", "IDENTIFY DEVICE");
    EXPECT_TRUE(DiscoverDrives(adapters[0]).empty());
}

// One read of a drive's identity, cut short by the device: the identity
// the drive is given is the whole one or none.
struct CutIdentityRead {
    const char* what;
    const char* drive;      // the ATA disk of ahci0 ("ata"), else the SCSI disk of g0 named by "name" or "naa"
    const char* command;    // the request cut, as the log names it
    int page;               // an INQUIRY's page; -1 the standard data
    testsupport::ReplyCut cut;
    const char* attribute;  // the identity it reads
};

void PrintTo(const CutIdentityRead& read, std::ostream* out)
{
    *out << read.what;
}

class CutIdentityReads : public HbaDriveMachine, public ::testing::WithParamInterface<CutIdentityRead> {
protected:
    // The name string page: 8 bytes of headers, 22 characters, 2 NULs.
    static constexpr const char* kName = "iqn.2026-12.sim:disk01";
    // The NAA page: the drive's 8-byte NAA name, then its T10 vendor identification.
    static constexpr const char* kNaa = "5000C50000AAAA02";
    static constexpr const char* kWwn = "5000C50000AAAA01";
    static constexpr const char* kSerial = "SERIAL0001";

    // The machine with the drive, on a fresh root.
    void LoadDrive(const std::string& drive)
    {
        root_ = (new Schema::ModRoot())->GetSharedThis();
        if (drive == "naa") {
            Load({GenericAdapter(ScsiTarget(0, Identity(kSerial, kNaa)))});
        } else if (drive == "ata") {
            Load({AhciAdapter(AtaTarget(0, R"("model":"SIMATA HDD","serial":")" + std::string(kSerial) +
                                               R"(","firmware":"01.01A01","worldWideName":")" + kWwn + '"'))});
        } else {
            Load({GenericAdapter(ScsiTarget(0, Identity(kSerial) + R"(,"rawReplies":{"vpdPages":{"83":")" +
                                                   testsupport::nameStringPage(kName) + R"("}})"))});
        }
    }

    // Whether the request is the read the row cuts.
    static bool IsCutRead(const sim::RequestRecord& record, const CutIdentityRead& read)
    {
        if (record.target != kTarget || record.command != read.command) {
            return false;
        }
        if (std::string(read.command) != "INQUIRY") {
            return true;
        }
        const bool vital = record.cdb.size() > 2 && (record.cdb[1] & 0x01) != 0;
        return read.page < 0 ? !vital : vital && record.cdb[2] == read.page;
    }

    // The drive at 0:0:0 the discovery publishes, after the adapters.
    DevicePtr DiscoverDrive(const std::vector<DevicePtr>& adapters)
    {
        std::map<std::string, DevicePtr> drives = ByPlace(DiscoverDrives(adapters.front()));
        return drives[kDisk4];
    }

    static constexpr const char* kTarget = "0:0:0";
};

TEST_P(CutIdentityReads, TheIdentityIsWholeOrNone)
{
    const CutIdentityRead& read = GetParam();
    const std::string target = std::string(read.drive == std::string("ata") ? "ahci0/" : "g0/") + kTarget;
    // Which of the matching requests the read is, and how long its reply is.
    LoadDrive(read.drive);
    std::vector<DevicePtr> adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    const std::size_t before = plat::test::requestLog().entries().size();
    const DevicePtr uncut = DiscoverDrive(adapters);
    ASSERT_TRUE(uncut);
    const std::string whole = uncut->GetAttributeText(read.attribute);
    ASSERT_FALSE(whole.empty());
    unsigned nth = 0;
    unsigned matching = 0;
    uint32_t replyLength = 0;
    const std::vector<sim::RequestRecord> entries = plat::test::requestLog().entries();
    for (std::size_t i = before; i < entries.size() && nth == 0; ++i) {
        if (entries[i].target == target && entries[i].command == read.command) {
            ++matching;
            sim::RequestRecord named = entries[i];
            named.target = kTarget;
            if (IsCutRead(named, read)) {
                nth = matching;
                replyLength = entries[i].dataIn.length;
            }
        }
    }
    ASSERT_NE(nth, 0u) << "no " << read.command << " read";

    LoadDrive(read.drive);
    adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    const uint32_t bytesOff = read.cut.BytesOff(replyLength);
    testsupport::CutReply(target, read.command, nth, bytesOff);
    const std::size_t cutFrom = plat::test::requestLog().entries().size();
    const DevicePtr drive = DiscoverDrive(adapters);

    bool acted = false;
    const std::vector<sim::RequestRecord> cutEntries = plat::test::requestLog().entries();
    for (std::size_t i = cutFrom; i < cutEntries.size(); ++i) {
        acted = acted || (cutEntries[i].target == target && !cutEntries[i].fault.empty() &&
                          cutEntries[i].dataIn.length + bytesOff == replyLength);
    }
    ASSERT_TRUE(acted) << "the fault did not cut the read";
    const std::string given = drive ? drive->GetAttributeText(read.attribute) : std::string();
    EXPECT_EQ(given, "");
}

INSTANTIATE_TEST_SUITE_P(
    Drives, CutIdentityReads,
    ::testing::Values(
        CutIdentityRead{"NamePageCut1", "name", "INQUIRY", 0x83, {1, 0}, ATTR_NAME_WWID},
        CutIdentityRead{"NamePageCutInsideTheName", "name", "INQUIRY", 0x83, {3, 0}, ATTR_NAME_WWID},
        CutIdentityRead{"NamePageHeaderOnly", "name", "INQUIRY", 0x83, {0, 4}, ATTR_NAME_WWID},
        // A cut past the NAA name, inside the vendor identification.
        CutIdentityRead{"NaaPageCut3", "naa", "INQUIRY", 0x83, {3, 0}, ATTR_NAME_WWID},
        CutIdentityRead{"PageListCut1", "name", "INQUIRY", 0x00, {1, 0}, ATTR_NAME_WWID},
        CutIdentityRead{"StandardDataCut1", "name", "INQUIRY", -1, {1, 0}, ATTR_NAME_WWID},
        CutIdentityRead{"StandardDataCut3", "name", "INQUIRY", -1, {3, 0}, ATTR_NAME_WWID},
        CutIdentityRead{"StandardDataInsideTheRevision", "name", "INQUIRY", -1, {0, 34}, ATTR_NAME_FIRMWARE_REVISION},
        CutIdentityRead{"StandardDataHeaderOnly", "name", "INQUIRY", -1, {0, 5}, ATTR_NAME_WWID},
        // Moved short of the additional length's end (byte 4), the device
        // type (byte 0) a disk's: the length asked for stands in, the read
        // fails, and the drive is read no further.
        CutIdentityRead{"StandardDataShortOfItsLength", "name", "INQUIRY", -1, {0, 4}, ATTR_NAME_WWID},
        CutIdentityRead{"StandardDataTwoBytes", "name", "INQUIRY", -1, {0, 2}, ATTR_NAME_WWID},
        CutIdentityRead{"SerialPageCut1", "name", "INQUIRY", 0x80, {1, 0}, ATTR_NAME_SERIAL_NUMBER},
        CutIdentityRead{"SerialPageCutInsideTheSerial", "name", "INQUIRY", 0x80, {3, 0}, ATTR_NAME_SERIAL_NUMBER},
        CutIdentityRead{"SerialPageHeaderOnly", "name", "INQUIRY", 0x80, {0, 4}, ATTR_NAME_SERIAL_NUMBER},
        // IDENTIFY DEVICE: 512 bytes, the world-wide name at 216.
        CutIdentityRead{"IdentifyDeviceCut1", "ata", "IDENTIFY DEVICE", -1, {1, 0}, ATTR_NAME_WWID},
        CutIdentityRead{"IdentifyDeviceCut3", "ata", "IDENTIFY DEVICE", -1, {3, 0}, ATTR_NAME_WWID},
        CutIdentityRead{"IdentifyDeviceInsideTheName", "ata", "IDENTIFY DEVICE", -1, {0, 220}, ATTR_NAME_WWID},
        CutIdentityRead{"IdentifyDeviceBeforeTheName", "ata", "IDENTIFY DEVICE", -1, {0, 200}, ATTR_NAME_WWID}),
    [](const ::testing::TestParamInfo<CutIdentityRead>& info) { return std::string(info.param.what); });

// Both namespaces of one NVMe drive are the drive Identify Controller
// describes: one drive, keyed by the controller's serial number, its size
// from READ CAPACITY.
TEST_F(DriveIdentity, TheNamespacesOfAnNvmeDriveAreOneDrive)
{
    Load({NvmeAdapter(ScsiTarget(0, Identity("NS1", "5000C500000000C1") + R"(,"busType":"nvme")") + "," +
                      ScsiTarget(1, Identity("NS2", "5000C500000000C2") + R"(,"busType":"sas","blocks":4096)"))});
    const std::vector<DevicePtr> drives = OnlyAdapterDrives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0]->GetUniqueId(), "NONQJPD:S4EWNX0N123456");
    ExpectAttributes(drives[0], {{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_NVME},
                                 {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME},
                                 {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD},
                                 {ATTR_NAME_SERIAL_NUMBER, "S4EWNX0N123456"},
                                 {ATTR_NAME_DRIVE_MODEL, "SIMNVME 960"},
                                 {ATTR_NAME_FIRMWARE_REVISION, "EXM7"},
                                 {ATTR_NAME_WWID, ""}});
    // The first namespace's capacity, not the later one's, in every pass.
    EXPECT_EQ(drives[0]->GetAttributeText(ATTR_NAME_TOTAL_BLOCKS), "2097152");
    EXPECT_EQ(DiscoverDrives(drives[0]->GetParent()).size(), 1u);
    EXPECT_EQ(drives[0]->GetAttributeText(ATTR_NAME_TOTAL_BLOCKS), "2097152");
    // Identify Controller went to the adapter, READ CAPACITY to each namespace.
    EXPECT_FALSE(Sent("g0/0:0:0", "INQUIRY"));
    EXPECT_TRUE(Sent("nvme0/0:0:0", "READ CAPACITY(10)"));
    EXPECT_TRUE(Sent("nvme0/0:1:0", "READ CAPACITY(10)"));
    EXPECT_FALSE(Sent("nvme0/0:0:0", "INQUIRY"));
}

// Without Identify Controller each namespace is read with INQUIRY and keyed
// by its WWID and serial number, with the NVMe interface.
TEST_F(DriveIdentity, AnNvmeDriveWithoutIdentifyControllerIsReadThroughScsi)
{
    Load({NvmeAdapter(ScsiTarget(0, Identity("NS1", "5000C500000000C1") + R"(,"busType":"nvme")") + "," +
                      ScsiTarget(1, Identity("", "5000C500000000C2") + R"(,"busType":"nvme")"))});
    const std::vector<DevicePtr> adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    FailCommand("", "NVME IDENTIFY");
    std::map<std::string, DevicePtr> drives = ByPlace(DiscoverDrives(adapters[0]));
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[kDisk4]->GetUniqueId(), "NONQJPD:5000C500000000C1:NS1");
    ExpectAttributes(drives[kDisk4], {{ATTR_NAME_WWID, "5000C500000000C1"},
                                      {ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_NVME},
                                      {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME},
                                      {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD},
                                      {ATTR_NAME_DRIVE_MODEL, kModel},
                                      {ATTR_NAME_SERIAL_NUMBER, "NS1"}});
    EXPECT_EQ(drives[kDisk5]->GetUniqueId(), "NONQJPD:5000C500000000C2:");
}

// Identify Controller that the drive moved short of its 4096 bytes names
// nothing: the drive is read through SCSI as when the command fails, never
// keyed by a serial number cut short or made of bytes it did not move.
TEST_F(DriveIdentity, AnNvmeIdentifyCutShortIsReadAsWhenItFails)
{
    const struct {
        const char* what;
        uint32_t cut;
        const char* key;
    } cases[] = {
        {"whole", 0, "NONQJPD:S4EWNX0N123456"},
        {"one byte short", 1, "NONQJPD:5000C500000000C1:NS1"},
        {"three bytes short", 3, "NONQJPD:5000C500000000C1:NS1"},
        {"cut inside the serial number", 4096 - 10, "NONQJPD:5000C500000000C1:NS1"},
        {"cut before the serial number", 4096 - 4, "NONQJPD:5000C500000000C1:NS1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load({NvmeAdapter(ScsiTarget(0, Identity("NS1", "5000C500000000C1") + R"(,"busType":"nvme")"))});
        root_ = (new Schema::ModRoot())->GetSharedThis();
        const std::vector<DevicePtr> adapters = Adapters();
        ASSERT_EQ(adapters.size(), 1u);
        plat::test::faults().clear();
        if (c.cut != 0) {
            sim::Fault fault;
            fault.match.command = "NVME IDENTIFY";
            fault.action.kind = sim::FaultAction::Kind::ShortAnswer;
            fault.action.bytes = c.cut;
            plat::test::faults().add(fault);
        }
        plat::test::requestLog().clear();
        const std::vector<DevicePtr> drives = DiscoverDrives(adapters[0]);
        ASSERT_EQ(drives.size(), 1u);
        EXPECT_EQ(drives[0]->GetUniqueId(), c.key);
        bool identified = false;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == "NVME IDENTIFY") {
                identified = true;
                EXPECT_EQ(record.dataIn.length, 4096u - c.cut) << "the cut acted";
            }
        }
        EXPECT_TRUE(identified);
    }
}

TEST_F(DriveIdentity, AnNvmeDriveWhoseNamespacesDoNotAnswerReadCapacityIsNotPublished)
{
    Load({NvmeAdapter(ScsiTarget(0, Identity("NS1", "5000C500000000C1") + R"(,"busType":"nvme")"))});
    const std::vector<DevicePtr> adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    FailCommand("nvme0/0:0:0", "READ CAPACITY(10)");
    EXPECT_TRUE(DiscoverDrives(adapters[0]).empty());
}

// On a plain adapter a disk's transport picks the read: "SCSI" INQUIRY,
// "ATA" and "SCSIPT" ATA IDENTIFY DEVICE, "NVME" NVMe Identify Controller
// (to the adapter, which does not answer it, then INQUIRY); "RAID",
// "OTHER" or nothing, none.
TEST_F(DriveIdentity, TheTransportOfADiskPicksItsRead)
{
    Load({AhciAdapter(AtaTarget(0, R"("model":"SIMATA HDD","serial":"ATA0000001","firmware":"01.01A01")"))});
    const std::vector<DevicePtr> adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    auto& adapter = static_cast<Schema::HostBusAdapter&>(*adapters[0]);
    const Core::SysMod::AdapterDiskList list(adapter.GetDeviceAddress());
    ASSERT_EQ(list.disks.size(), 1u);
    const struct {
        const char* transport;
        const char* command;  // the first command the disk is sent
        bool nvme;            // whether an NVMe request went to the adapter
    } cases[] = {{"ATA", "IDENTIFY DEVICE", false}, {"SCSIPT", "ATA PASS-THROUGH(16)", false},
                 {"SCSI", "INQUIRY", false},        {"NVME", "INQUIRY", true},
                 {"RAID", nullptr, false},          {"OTHER", nullptr, false},
                 {"", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transport);
        Core::SysMod::DeviceAddress fields;
        Core::SysMod::ParseDeviceAddress(*list.disks.begin(), fields);
        fields[Core::SysMod::FieldBusType] = c.transport;
        plat::test::requestLog().clear();
        Operations::DiscoverNonKorvexPhysicalDrive::DiscoverDevice(adapter, Core::SysMod::FormatDeviceAddress(fields),
                                                                   false, adapter.GetDeviceAddress());
        const std::vector<std::string> sent = SentTo("ahci0/0:0:0");
        const std::vector<sim::RequestRecord> log = plat::test::requestLog().entries();
        EXPECT_EQ(std::any_of(log.begin(), log.end(),
                              [](const sim::RequestRecord& record) { return record.transport == "NvmeMini"; }),
                  c.nvme);
        if (c.command == nullptr) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.front(), c.command);
        }
    }
}

}  // namespace
