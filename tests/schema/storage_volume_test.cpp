// Storage volumes and disk extents: the volume key and its fallbacks, the
// extents' attributes and identity, unique ids below their anchors (detached
// devices included) and the partitions read from a simulated machine's disks.

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "raid_tree_support.h"
#include "system/example_machine.h"
#include "velk/core/Conversions.h"
#include "velk/schema/DiskExtent.h"
#include "velk/schema/StorageVolume.h"
#include "velk/system/VolumeMountPoints.h"

namespace {

using namespace schematest;
using Schema::DiskExtent;
using Schema::StorageVolume;

// The default address for test volumes and the input to the address-checksum key.
const std::string kDisk = "\\\\.\\PhysicalDrive4|5|SCSI:0:4:0";

// The model is fixed, so volumes made here vary only in identifier, serial and address.
DevicePtr NewVolume(const std::string& uniqueIdentifier, const std::string& serial,
                    const std::string& address = kDisk) {
    return DevicePtr(new StorageVolume(address, uniqueIdentifier, "SIMVEND SIMDISK", serial));
}

// DiskExtent takes the numbers by pointer; the addresses of these parameters stay valid only for
// this call.
DevicePtr NewExtent(uint32_t number, uint64_t offset = 2048, uint64_t size = 4096, const std::string& mount = "") {
    return DevicePtr(new DiskExtent(&number, &offset, &size, mount));
}

// zlib's CRC-32, seeded with 0 over the raw bytes and printed in unsigned decimal, which is the
// form the checksum key takes after "CHK_".
std::string Crc(const std::string& text) {
    return std::to_string(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// An empty identifier and an empty serial are still published, as empty attributes rather than
// left out.
TEST(StorageVolume, PublishesWhatTheDiskReportsEvenWhenEmpty) {
    DevicePtr volume = NewVolume("", "");
    EXPECT_EQ(volume->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_STORAGE_VOLUME);
    for (const char* name : {ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, ATTR_NAME_VOLUME_SERIAL_NUMBER}) {
        EXPECT_TRUE(volume->HasAttribute(name)) << name;
        EXPECT_EQ(volume->GetAttributeText(name), "") << name;
    }
    EXPECT_EQ(volume->GetAttributeText(ATTR_NAME_VOLUME_MODEL), "SIMVEND SIMDISK");
    EXPECT_EQ(static_cast<ConcreteSCSIDevice&>(static_cast<StorageVolume&>(*volume)).GetDeviceAddress(), kDisk);
}

TEST(StorageVolume, KeyIsTheIdentifierElseTheSerialElseTheAddressChecksum) {
    struct Case {
        const char* what;
        std::string identifier;
        std::string serial;
        std::string key;
    };
    // The identifier wins when it is present. Otherwise the serial, trimmed of blanks, tab and
    // NUL, gets "VSN_". The address checksum applies only when the serial is empty, so a serial of
    // blanks gives the bare "VSN_". The attributes keep the untrimmed text.
    const Case cases[] = {
        {"identifier", "600508B1001C2E5A", "S1MD0001", "600508B1001C2E5A"},
        {"trimmed serial", "", std::string("  S1MD0001 \t") + '\0', "VSN_S1MD0001"},
        {"address checksum", "", "", "CHK_" + Crc(kDisk)},
        {"serial of blanks only", "", "   ", "VSN_"},
    };
    for (const Case& c : cases) {
        // A new controller for each case, so each volume is the only child and its id is
        // "AC:3,SV:" plus the key.
        DevicePtr controller = Controller::Create("3");
        DevicePtr volume = Attach(controller, NewVolume(c.identifier, c.serial));
        EXPECT_EQ(volume->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:3,SV:" + c.key) << c.what;
        EXPECT_EQ(volume->GetAttributeText(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER), c.identifier) << c.what;
        EXPECT_EQ(volume->GetAttributeText(ATTR_NAME_VOLUME_SERIAL_NUMBER), c.serial) << c.what;
    }
    EXPECT_EQ(Crc("a"), "3904355907") << "zlib's CRC-32 from 0, printed unsigned";
}

TEST(StorageVolume, IsKnownByItsKey) {
    DevicePtr volume = NewVolume("", "");
    // Identity follows the key: equal addresses give equal checksums, one identifier matches
    // whatever the serial and address, and " S1 " trims to the same key as "S1".
    EXPECT_TRUE(volume->IsSameDevice(NewVolume("", ""))) << "the same address gives the same key";
    EXPECT_FALSE(volume->IsSameDevice(NewVolume("", "", kDisk + "x")));
    EXPECT_TRUE(NewVolume("ID1", "A")->IsSameDevice(NewVolume("ID1", "B", "elsewhere")));
    EXPECT_TRUE(NewVolume("", " S1 ")->IsSameDevice(NewVolume("", "S1", "elsewhere")));
    EXPECT_FALSE(NewVolume("VSN_S1", "")->IsSameDevice(NewVolume("", "S2")));
    // A device of another class is not the same volume, even when it publishes the volume type.
    DevicePtr lookalike(new Other("ID1"));
    lookalike->AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_VOLUME));
    EXPECT_FALSE(NewVolume("ID1", "")->IsSameDevice(lookalike));

    DevicePtr adapter = Adapter::Create("77");
    DevicePtr first = Attach(adapter, NewVolume("ID1", "A"));
    first->AddAttribute(Attribute("READ_LATER", "kept"));
    // The second volume matches by the identifier "ID1", so it refreshes the first: one child
    // remains and the serial becomes "B".
    EXPECT_FALSE(adapter->AddDevice(NewVolume("ID1", "B")));
    EXPECT_EQ(velktest::ChildKeys(*adapter), std::vector<std::string>({"HBA:77,SV:ID1"}));
    EXPECT_EQ(first->GetAttributeText(ATTR_NAME_VOLUME_SERIAL_NUMBER), "B");
    EXPECT_EQ(first->GetAttributeText("READ_LATER"), "kept") << "refresh clears nothing";
}

TEST(StorageVolume, UniqueIdNamesTheNearestControllerAndSurvivesDetaching) {
    DevicePtr controller = Controller::Create("3");
    // The volume's id skips the Other in between and names the nearest controller.
    DevicePtr between = Attach(controller, new Other("mid"));
    DevicePtr volume = Attach(between, NewVolume("ID9", ""));
    EXPECT_EQ(volume->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:3,SV:ID9");
    DevicePtr copy = volume->Clone();
    EXPECT_TRUE(copy->IsSameDevice(volume));
    EXPECT_EQ(copy->GetUniqueId(), "AC:3,SV:ID9");

    // After detaching, the volume reports the id it last carried, and a PerformOperation result
    // still names it; AcceptOperation called directly answers not reachable.
    between->RemoveDevice(volume);
    EXPECT_EQ(volume->GetUniqueId(), "AC:3,SV:ID9");
    Core::OperationReturn result = volume->PerformOperation(Probe());
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:3,SV:ID9");
    EXPECT_EQ(volume->AcceptOperation(*Probe()).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
}

TEST(DiskExtent, PublishesItsNumbersInFullAndOfflineForNoMountPoint) {
    // 0x1'2345'6789 prints as 4886718345, and the largest uint64 prints in full; an empty mount
    // point is published as "Offline", and a list of mount points is kept verbatim.
    DevicePtr extent = NewExtent(2, 0x1'2345'6789ull, 18446744073709551615ull, "");
    EXPECT_EQ(extent->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_DISK_EXTENT);
    EXPECT_EQ(extent->GetAttributeText(ATTR_NAME_DISK_EXTENT_NUMBER), "2");
    EXPECT_EQ(extent->GetAttributeText(ATTR_NAME_DISK_EXTENT_OFFSET), "4886718345");
    EXPECT_EQ(extent->GetAttributeText(ATTR_NAME_DISK_EXTENT_SIZE), "18446744073709551615");
    EXPECT_EQ(extent->GetAttributeText(ATTR_NAME_DISK_EXTENT_MOUNT_POINT), "Offline");
    EXPECT_EQ(NewExtent(4294967295u, 0, 0, "C:\\,D:\\")->GetAttributeText(ATTR_NAME_DISK_EXTENT_MOUNT_POINT),
              "C:\\,D:\\");
    EXPECT_EQ(NewExtent(4294967295u)->GetAttributeText(ATTR_NAME_DISK_EXTENT_NUMBER), "4294967295");
}

TEST(DiskExtent, IsKnownByItsNumberAttribute) {
    // Only the number attribute decides identity: offset, size and mount point may differ.
    DevicePtr extent = NewExtent(1);
    EXPECT_TRUE(extent->IsSameDevice(NewExtent(1, 99, 99, "E:\\")));
    EXPECT_FALSE(extent->IsSameDevice(NewExtent(2)));
    DevicePtr numberless = NewExtent(1);
    // Without the number attribute, an extent matches nothing, in either direction.
    numberless->RemoveAttribute(ATTR_NAME_DISK_EXTENT_NUMBER);
    EXPECT_FALSE(extent->IsSameDevice(numberless));
    EXPECT_FALSE(numberless->IsSameDevice(NewExtent(1)));
}

TEST(DiskExtent, UniqueIdNestsInItsVolumesAndSurvivesDetaching) {
    DevicePtr adapter = Adapter::Create("12");
    DevicePtr volume = Attach(adapter, NewVolume("VOL", ""));
    DevicePtr extent = Attach(volume, NewExtent(2));
    // The id is the volume's id plus "DE:" and the extent number.
    EXPECT_EQ(extent->GetAttributeText(ATTR_NAME_UNIQUE_ID), "HBA:12,SV:VOL,DE:2");
    DevicePtr nested = Attach(extent, new Other("x"));
    DevicePtr deeper = Attach(nested, NewExtent(5));
    EXPECT_EQ(deeper->GetAttributeText(ATTR_NAME_UNIQUE_ID), "HBA:12,SV:VOL,DE:5") << "the volume is searched upward";

    extent->AddAttribute(Attribute("READ_LATER", "kept"));
    // Rediscovering extent 2 refreshes it: AddDevice returns false, the mount point and offset
    // take the new values, and the extra attribute stays.
    EXPECT_FALSE(volume->AddDevice(NewExtent(2, 1, 1, "F:\\")));
    EXPECT_EQ(extent->GetAttributeText(ATTR_NAME_DISK_EXTENT_MOUNT_POINT), "F:\\");
    EXPECT_EQ(extent->GetAttributeText("READ_LATER"), "kept");
    EXPECT_EQ(extent->Clone()->GetAttributeText(ATTR_NAME_DISK_EXTENT_OFFSET), "1");

    // Detaching the volume leaves the extent with its last id; PerformOperation then reports the
    // device deleted but still names it.
    adapter->RemoveDevice(volume);
    EXPECT_EQ(extent->GetUniqueId(), "HBA:12,SV:VOL,DE:2");
    Core::OperationReturn result = extent->PerformOperation(Probe());
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_DEVICE_DELETED);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), "HBA:12,SV:VOL,DE:2");
    EXPECT_EQ(NewExtent(3)->GetUniqueId(), "") << "never attached";
}

using SampleMachineExtents = systemtest::ExampleMachine;

std::string PhysicalDrive(int number) {
    using namespace Core::SysMod;
    // A disk address built from just the node path and the device number.
    return systemtest::address({{FieldNodePath, "\\\\.\\PhysicalDrive" + std::to_string(number)},
                                {FieldDeviceNumber, std::to_string(number)}});
}

// What the disk-extent discovery does with the records of one volume's disk.
std::vector<std::string> DiscoverExtents(const DevicePtr& volume, const std::string& disk) {
    // Each record becomes an extent, and GPT records also carry the partition GUID and type GUID.
    // The AddDevice result is ignored, so a second run refreshes the existing extents instead of
    // adding new ones.
    const Common::list<DiskExtentInfo> records = DiskExtent::ReadDiskExtents(disk);
    for (auto it = records.begin(); it != records.end(); ++it) {
        DevicePtr extent(new DiskExtent(&it->number, &it->offset, &it->size, it->mountPoint));
        if (it->partitionStyle == "GPT") {
            extent->AddAttribute(Attribute(ATTR_NAME_DISK_EXTENT_GUID, it->partitionGuid));
            extent->AddAttribute(Attribute(ATTR_NAME_DISK_EXTENT_TYPE_GUID, it->partitionTypeGuid));
        }
        volume->AddDevice(extent);
    }
    std::vector<std::string> lines;
    // One line per child: the unique id, offset+size, the mount point, and " guid" when a GUID
    // attribute is present.
    for (auto it = volume->BeginChildren(); it != volume->EndChildren(); ++it) {
        Core::Device& extent = **it;
        lines.push_back(extent.GetAttributeText(ATTR_NAME_UNIQUE_ID) + " " +
                        extent.GetAttributeText(ATTR_NAME_DISK_EXTENT_OFFSET) + "+" +
                        extent.GetAttributeText(ATTR_NAME_DISK_EXTENT_SIZE) + " " +
                        extent.GetAttributeText(ATTR_NAME_DISK_EXTENT_MOUNT_POINT) +
                        (extent.HasAttribute(ATTR_NAME_DISK_EXTENT_GUID) ? " guid" : ""));
    }
    return lines;
}

TEST_F(SampleMachineExtents, PartitionsOfTheSampleDisksBecomeExtents) {
    // The mount point cache is cleared, so mount points are read from this machine and not left
    // over from an earlier test.
    Core::SysMod::GetVolumeMountPointCache().clear();
    DevicePtr adapter = Adapter::Create("1");
    DevicePtr gptVolume = Attach(adapter, NewVolume("GPTDISK", "", PhysicalDrive(0)));
    DevicePtr mbrVolume = Attach(adapter, NewVolume("MBRDISK", "", PhysicalDrive(1)));
    // The sample GPT disk gives two extents: the first is numbered 2 and the second has no mount
    // point. The MBR disk gives one extent, mounted at D:\, without GUIDs.
    const std::vector<std::string> gpt = DiscoverExtents(gptVolume, PhysicalDrive(0));
    ASSERT_EQ(gpt.size(), 2u);
    EXPECT_EQ(gpt[0].substr(0, gpt[0].find(' ')), "HBA:1,SV:GPTDISK,DE:2");
    EXPECT_EQ(gpt[0].substr(gpt[0].rfind(' ')), " guid");
    EXPECT_NE(gpt[1].find(" Offline guid"), std::string::npos) << gpt[1];
    const std::vector<std::string> mbr = DiscoverExtents(mbrVolume, PhysicalDrive(1));
    ASSERT_EQ(mbr.size(), 1u);
    EXPECT_EQ(mbr[0].substr(0, mbr[0].find(' ')), "HBA:1,SV:MBRDISK,DE:1");
    EXPECT_EQ(mbr[0].substr(mbr[0].rfind(' ')), " D:\\") << "no GUIDs on an MBR disk";

    // A rediscovery finds the same extents again.
    EXPECT_EQ(DiscoverExtents(gptVolume, PhysicalDrive(0)), gpt);
    // A disk that the machine lacks gives an empty list.
    EXPECT_EQ(DiskExtent::ReadDiskExtents(PhysicalDrive(9)).size(), 0u) << "no such disk";
}

}  // namespace
