// Machines of solid-state drives outside the RAID controllers for the
// extended drive information read: a SAS or SATA solid-state drive behind a
// CSMI adapter, or an NVMe drive with a namespace, each discovered on a
// fresh root and then read, and the drive's extended attributes after it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "discovery/hba_drive_machine.h"
#include "velk/operations/drive/ReadExtendedInfo.h"
#include "velk/schema/NonKorvexPhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace drivetest {

using discoverytest::DevicePtr;

// The address the machines give their one SAS or SATA drive.
constexpr char kDriveAddress[] = "5000C50000000A01";
// The name the request log and faults give it.
constexpr char kDriveTarget[] = "hba0/5000C50000000A01";

// A SAS solid-state disk with these "logPages" members and further members
// of its own (",\"rawReplies\":{…}").
inline std::string SasSsd(const std::string& logPages, const std::string& more = "")
{
    return std::string(R"({"name":"ssd","address":")") + kDriveAddress + R"(","kind":"scsiDisk","rotationRate":1,)" +
           discoverytest::Identity("SSD0001", kDriveAddress) + R"(,"logPages":{)" + logPages + "}" + more + "}";
}

// A SATA solid-state drive with these further "ata" members.
inline std::string SataSsd(const std::string& ata)
{
    return std::string(R"({"name":"sata","address":")") + kDriveAddress +
           R"(","kind":"sataDisk","ata":{"model":"SIMATA SSD 960GB","serial":"SATA0001","firmware":"SA01",)"
           R"("worldWideName":")" + kDriveAddress + R"(","solidState":true)" + (ata.empty() ? "" : "," + ata) + "}}";
}

// An NVMe adapter "nvme0" with these "health" members and one namespace
// whose SCSI translation has these "logPages" members.
inline std::string NvmeDrive(const std::string& health, const std::string& logPages)
{
    using namespace discoverytest;
    return Adapter("nvme0", Pci(0xE0A3, 0x0E10, 0xE0A3, 0x0E11), "stornvme",
                   R"("node":{"instanceId":"PCI\\N\\0","location":"PCI bus 7, device 0, function 0"},)"
                   R"("nvme":{"vendor":"144D","serial":"S4EWNX0N123456","model":"SIMNVME 960","firmware":"2B2QEXM7",)"
                   R"("health":{)" + health + R"(}},"targets":[)" +
                       ScsiTarget(0, Identity("NS1", "5002538A00000001") + R"(,"busType":"nvme","logPages":{)" +
                                         logPages + "}") +
                       "]");
}

// A wear record in a buffer of `size` bytes, at the offsets SAS page 36h
// and SATA log B6h share: the power-on hours at 18, the utilization in
// hundredths of a percent at 26 (both big-endian) and the two bytes at 28-29
// that say whether the drive's log is full.
inline std::vector<uint8_t> WearRecord(std::size_t size, uint16_t hours, uint16_t utilization, uint8_t byte28,
                                       uint8_t byte29)
{
    std::vector<uint8_t> record(size, 0);
    record[18] = static_cast<uint8_t>(hours >> 8);
    record[19] = static_cast<uint8_t>(hours);
    record[26] = static_cast<uint8_t>(utilization >> 8);
    record[27] = static_cast<uint8_t>(utilization);
    record[28] = byte28;
    record[29] = byte29;
    return record;
}

// SAS page 36h holding that record: a page of 256 bytes after its header,
// one binary parameter 0000h.
inline std::vector<uint8_t> WearPage(uint16_t hours, uint16_t utilization, uint8_t byte28, uint8_t byte29)
{
    std::vector<uint8_t> page = WearRecord(260, hours, utilization, byte28, byte29);
    page[0] = 0x36;
    page[2] = 0x01;  // page length 256
    page[6] = 0x03;  // parameter 0000h, binary
    page[7] = 0xFC;
    return page;
}

// The attributes the read may publish, by name, and what a drive holds of them.
inline std::map<std::string, std::string> ExtendedAttributes(const DevicePtr& drive)
{
    static const char* const kNames[] = {
        ATTR_NAME_EXINFO_SUPPORTED,
        ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST,
        ATTR_NAME_EXINFO_POWER_ON_HOURS,
        ATTR_NAME_EXINFO_SSD_UTILIZATION,
        ATTR_NAME_EXINFO_LOG_FULL,
        ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT,
        ATTR_NAME_EXINFO_POWER_CYCLES,
        ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT,
        ATTR_NAME_EXINFO_HAS_56DAY_WARNING,
        ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING,
        ATTR_NAME_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD,
        ATTR_NAME_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD,
        ATTR_NAME_WARNING_DEVICE_RELIABILITY_DEGRADED,
        ATTR_NAME_WARNING_MEDIA_IN_READ_ONLY_MODE,
        ATTR_NAME_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED,
        ATTR_NAME_CURRENT_TEMPERATURE,
        ATTR_NAME_STATUS,
    };
    std::map<std::string, std::string> held;
    for (const char* name : kNames) {
        if (drive->HasAttribute(name)) {
            held[name] = drive->GetAttributeText(name);
        }
    }
    return held;
}

// One of those attributes' text, empty when the drive does not hold it.
inline std::string Held(const std::map<std::string, std::string>& held, const std::string& name)
{
    const auto found = held.find(name);
    return found == held.end() ? std::string() : found->second;
}

class ExtendedInfoMachine : public discoverytest::HbaDriveMachine {
protected:
    // Loads the CSMI adapter with this one device on its phy 0 and discovers
    // its drive; the request log starts empty after it.
    DevicePtr CsmiDrive(const std::string& device)
    {
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Load({discoverytest::CsmiAdapter({device.find("\"ssd\"") != std::string::npos ? "ssd" : "sata"}, device)});
        return OnlyDrive();
    }

    // Discovers the one drive of the loaded machine's only adapter.
    DevicePtr OnlyDrive()
    {
        const std::vector<DevicePtr> drives = OnlyAdapterDrives();
        EXPECT_EQ(drives.size(), 1u);
        plat::test::requestLog().clear();
        return drives.empty() ? DevicePtr() : drives.front();
    }

    // Runs the read on the drive, as a re-enumeration does once its filter allows.
    static void Read(const DevicePtr& drive)
    {
        Operations::ReadExtendedInfo read;
        ASSERT_TRUE(Core::ApplyFilter(read.GetFilter(), drive).available);
        const Core::OperationReturn result = read.visit(static_cast<Schema::NonKorvexPhysicalDrive&>(*drive));
        EXPECT_TRUE(result.IsSuccess());
    }
};

}  // namespace drivetest
