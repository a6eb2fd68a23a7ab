// What the discoveries of one re-enumeration read alike (a controller's
// device reports, a CSMI adapter's domain walk, an adapter's disks) is read
// by the first that asks and kept for the others of the run: only a read
// that every request answered is kept, so after a failed or refused one the
// run's next caller asks again; and nothing is kept from one run to the
// next, nor for a visit made outside a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hba_drive_machine.h"
#include "raid_machine.h"
#include "sim/ciss_controller.h"
#include "velk/core/ReenumerateContext.h"
#include "velk/operations/discover/AdapterDisks.h"
#include "velk/operations/discover/AdapterDomainWalk.h"
#include "velk/operations/discover/ControllerLogicalDevices.h"
#include "velk/operations/discover/DiscoverArray.h"
#include "velk/operations/discover/DiscoverNonKorvexPhysicalDrive.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/LogicalDrive.h"

namespace {

using namespace raidtest;
using Core::SysMod::DeviceAddress;

constexpr const char* kLogicalDrive1 = R"({"data":[1]})";
// A disk added to sas0 of the running machine.
constexpr const char* kAddedDisk = "\\\\.\\PhysicalDrive20";

std::string Field(const std::string& address, Core::SysMod::DeviceAddressField field)
{
    DeviceAddress fields;
    Core::SysMod::ParseDeviceAddress(address, fields);
    return fields[field];
}

std::string AddressOf(const Core::Device& device)
{
    return dynamic_cast<const ConcreteSCSIDevice&>(device).GetDeviceAddress();
}

// The address ctrl0 reports for a logical drive.
std::string LogicalDriveAddress(uint16_t number)
{
    return sim::CissController::addressText(sim::CissController::logicalAddress(number));
}

class SharedReads : public RaidMachine {
protected:
    // ctrl0 with drives 0 and 1 and logical drive 0 on drive 0; one
    // re-enumeration.
    void SetUp() override { Load({Disk(0), Disk(1)}, {LogicalDrive(0, R"({"data":[0]})")}); }

    // The running machine gains logical drive 1 on ctrl0 and a disk on
    // sas0; the library's tree stays as it was.
    void Grow()
    {
        std::string error;
        testsupport::StopUnlessLoaded(
            describedtest::LoadSampleWithKeys(
                {{"boxes", "[]"},
                 {"physical", List({Disk(0), Disk(1)})},
                 {"logical", List({LogicalDrive(0, R"({"data":[0]})"), LogicalDrive(1, kLogicalDrive1)})}},
                path_, &error,
                [](nlohmann::ordered_json& description) {
                    for (auto& adapter : description["storage"]["adapters"]) {
                        if (adapter["name"] == "sas0") {
                            nlohmann::ordered_json disk = adapter["targets"][0];
                            disk["name"] = "sas0disk3";
                            disk["address"]["target"] = 3;
                            disk["identity"]["serial"] = "S1MD0000020";
                            disk["identity"]["naa"] = "5000C5001234AB20";
                            disk["objects"] = {kAddedDisk};
                            disk.erase("layout");
                            adapter["targets"].push_back(disk);
                        }
                    }
                }),
            error);
    }

    // The root's adapter whose driver service is that.
    DevicePtr AdapterOf(const std::string& service)
    {
        for (auto it = root_->BeginChildren(); it != root_->EndChildren(); ++it) {
            if (Field(AddressOf(**it), Core::SysMod::FieldDriverService) == service) {
                return *it;
            }
        }
        ADD_FAILURE() << "no adapter " << service;
        return DevicePtr();
    }

    // The places of the drives the non-RAID drive discovery gives sas0.
    std::vector<std::string> Sas0Drives()
    {
        std::vector<std::string> places;
        for (const DevicePtr& drive : discoverytest::Drives(AdapterOf("PLAINSAS"))) {
            places.push_back(discoverytest::Place(drive));
        }
        return places;
    }

    // The address of ctrl0's logical drive of that number, empty when it has none.
    std::string LogicalDriveAt(uint16_t number)
    {
        for (const DevicePtr& array : Children(Controller(), ATTR_VALUE_TYPE_ARRAY)) {
            for (const DevicePtr& drive : Children(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
                if (dynamic_cast<Schema::LogicalDrive&>(*drive).GetDriveNumber() == number) {
                    return Field(AddressOf(*drive), Core::SysMod::FieldProtocolAddress);
                }
            }
        }
        return std::string();
    }
};

// One read a run shares, its result as text.
struct SharedRead {
    const char* what;
    const char* service;  // of the adapter it reads
    sim::FaultMatch match;
    sim::FaultAction action;
    std::string (*read)(const Core::DeviceOperation&, const Core::Device&);
};

sim::FaultMatch Nth(const char* target, const char* command, unsigned nth)
{
    sim::FaultMatch match;
    match.target = target;
    match.command = command;
    match.nth = nth;
    return match;
}

sim::FaultMatch First(const char* target, const char* command)
{
    return Nth(target, command, 1);
}

std::string DomainWalk(const Core::DeviceOperation& operation, const Core::Device& adapter)
{
    std::string text;
    for (const auto& kind : Operations::AdapterDomainWalk(operation, dynamic_cast<const ConcreteSCSIDevice&>(adapter))) {
        for (const std::string& address : kind.second) {
            text += std::to_string(kind.first) + "=" + Field(address, Core::SysMod::FieldProtocolAddress) + ";";
        }
    }
    return text;
}

std::string LogicalDevices(const Core::DeviceOperation& operation, const Core::Device& controller)
{
    const Core::SysMod::LogicalDeviceAddressMap::Found found =
        Operations::ControllerLogicalDevices(operation, dynamic_cast<const ConcreteSCSIDevice&>(controller));
    std::string text;
    for (const std::string& address : found.externalDevices) {
        text += "external=" + Field(address, Core::SysMod::FieldProtocolAddress) + ";";
    }
    for (const auto& drive : found.logicalDrives) {
        text += std::to_string(drive.first) + "=" + Field(drive.second, Core::SysMod::FieldProtocolAddress) + ";";
    }
    return text;
}

std::string Disks(const Core::DeviceOperation& operation, const Core::Device& adapter)
{
    std::string text;
    for (const std::string& disk : Operations::AdapterDisks(operation, AddressOf(adapter))) {
        text += Field(disk, Core::SysMod::FieldPhysicalDrivePath) + ";";
    }
    return text;
}

// Within one run, a read that a failed, refused or short-answered request
// cut short serves the caller that made it and no other: the next caller
// asks again and gets every device, and what it read whole is kept for the
// rest of the run.
TEST_F(SharedReads, AReadCutShortIsReadAgainByTheRunsNextCaller)
{
    // What a controller answers first after a reset, and a request the
    // driver fails.
    sim::FaultAction unitAttention;
    unitAttention.kind = sim::FaultAction::Kind::CheckCondition;
    unitAttention.sense.key = sim::scsi::kUnitAttention;
    unitAttention.sense.asc = 0x29;
    sim::FaultAction failed;
    failed.kind = sim::FaultAction::Kind::SystemError;
    failed.error = 31;
    // A reply that moves that many bytes less than asked for, or than it gives.
    auto cut = [](uint32_t bytes) {
        sim::FaultAction action;
        action.kind = sim::FaultAction::Kind::ShortAnswer;
        action.bytes = bytes;
        return action;
    };
    const std::string ctrl0 = "ctrl0/CISS:0000000000000000";
    const char* sis0 = "sis0/3:0:0";  // its virtual node
    const char* pqi0 = "pqi0/0000000000000000";
    const SharedRead reads[] = {
        {"ctrl0's physical report", "XQCISSS3", First(ctrl0.c_str(), "REPORT PHYSICAL LUNS"), unitAttention,
         DomainWalk},
        {"ctrl0's logical report", "XQCISSS3", First(ctrl0.c_str(), "REPORT LOGICAL LUNS"), unitAttention,
         LogicalDevices},
        {"hba0's domain walk, a disk's INQUIRY", "LSI_SAS2", First("hba0/5000C500000000A1", "INQUIRY"), unitAttention,
         DomainWalk},
        {"hba0's domain walk, its phys", "LSI_SAS2", First("", "CSMI GET PHY INFO"), failed, DomainWalk},
        {"sas0's disk list", "PLAINSAS", First("", "DEVICE NUMBER"), failed, Disks},
        {"ctrl0's physical report, a header that moved nothing", "XQCISSS3",
         First(ctrl0.c_str(), "REPORT PHYSICAL LUNS"), cut(8), DomainWalk},
        {"ctrl0's physical report, a list short of its last entry", "XQCISSS3",
         Nth(ctrl0.c_str(), "REPORT PHYSICAL LUNS", 2), cut(24), DomainWalk},
        {"ctrl0's logical report, a header that moved nothing", "XQCISSS3",
         First(ctrl0.c_str(), "REPORT LOGICAL LUNS"), cut(8), LogicalDevices},
        {"ctrl0's logical report, a list short of its last entry", "XQCISSS3",
         Nth(ctrl0.c_str(), "REPORT LOGICAL LUNS", 2), cut(24), LogicalDevices},
        // Cut inside an entry: the last one's device type and flags, the
        // logical drive's identifier after 10 bytes.
        {"ctrl0's physical report, a list cut 10 bytes into its last entry", "XQCISSS3",
         Nth(ctrl0.c_str(), "REPORT PHYSICAL LUNS", 2), cut(10), DomainWalk},
        {"ctrl0's logical report, a list cut 6 bytes into its identifier", "XQCISSS3",
         Nth(ctrl0.c_str(), "REPORT LOGICAL LUNS", 2), cut(10), LogicalDevices},
        // The controllers whose paths report the bytes moved (the SIS
        // controller's AACAPI pass-through, the PQI controller's SSP).
        {"sis0's physical report, a header that moved nothing", "ARCHBA", First(sis0, "REPORT PHYSICAL LUNS"),
         cut(8), DomainWalk},
        {"sis0's physical report, a list short of its last entry", "ARCHBA", Nth(sis0, "REPORT PHYSICAL LUNS", 2),
         cut(24), DomainWalk},
        {"pqi0's physical report, a header that moved nothing", "SMARTPQI", First(pqi0, "REPORT PHYSICAL LUNS"),
         cut(8), DomainWalk},
        {"pqi0's physical report, a list short of its last entry", "SMARTPQI", Nth(pqi0, "REPORT PHYSICAL LUNS", 2),
         cut(24), DomainWalk},
        // 2080 bytes less 1984: phy 0's entry is the last returned.
        {"hba0's domain walk, its phys short of all but phy 0", "LSI_SAS2", First("", "CSMI GET PHY INFO"),
         cut(1984), DomainWalk},
        // The expander's phy 2, to a disk: 8 bytes come, the attached address not.
        {"hba0's domain walk, a DISCOVER short of the attached address", "LSI_SAS2", Nth("", "SMP DISCOVER", 3),
         cut(100), DomainWalk},
        // PhysicalDrive12's number does not come, only the device type before it.
        {"sas0's disk list, a device number short", "PLAINSAS", First("sas0disk1", "DEVICE NUMBER"), cut(8), Disks},
    };
    for (const SharedRead& r : reads) {
        SCOPED_TRACE(r.what);
        const DevicePtr adapter = AdapterOf(r.service);
        ASSERT_TRUE(adapter);
        Operations::DiscoverArray outside;
        outside.SetReenumerateContext(Core::GetDefaultReenumerateContext());
        const std::string whole = r.read(outside, *adapter);
        ASSERT_NE(whole, "");

        plat::test::faults().add(sim::Fault{r.match, r.action});

        // Any two operations of one run.
        Operations::DiscoverArray first;
        Operations::DiscoverArray next;
        const Common::shared_ptr<Core::ReenumerateContext> run(new Core::ReenumerateContext(1));
        first.SetReenumerateContext(run);
        next.SetReenumerateContext(run);
        EXPECT_NE(r.read(first, *adapter), whole);
        EXPECT_EQ(r.read(next, *adapter), whole);
        plat::test::requestLog().clear();
        EXPECT_EQ(r.read(first, *adapter), whole);
        EXPECT_EQ(plat::test::requestLog().size(), 0u) << "what was read whole is kept for the run";
        plat::test::faults().clear();
    }
}

// A logical drive and a disk added to the running machine appear at their
// addresses in the next re-enumeration: nothing the first run read is kept
// for it.
TEST_F(SharedReads, TheNextReenumerationReadsWhatChangedSinceTheLast)
{
    ASSERT_EQ(LogicalDriveAt(0), LogicalDriveAddress(0));
    ASSERT_EQ(LogicalDriveAt(1), "");
    std::vector<std::string> drives = Sas0Drives();
    ASSERT_EQ(std::count(drives.begin(), drives.end(), kAddedDisk), 0);
    Grow();
    Reenumerate();
    EXPECT_EQ(LogicalDriveAt(1), LogicalDriveAddress(1));
    drives.push_back(kAddedDisk);
    EXPECT_EQ(Sas0Drives(), drives);
}

// Two visits made outside a re-enumeration (the operation holding the
// library's default context, as those a device keeps do) each read for
// themselves: the second sees what changed since the first.
TEST_F(SharedReads, AVisitOutsideAReenumerationSeesWhatChangedSinceTheLast)
{
    auto& controller = dynamic_cast<Schema::ArrayController&>(*Controller());
    auto& sas0 = dynamic_cast<Schema::HostBusAdapter&>(*AdapterOf("PLAINSAS"));
    Operations::DiscoverArray arrays;
    Operations::DiscoverNonKorvexPhysicalDrive drives;
    for (Core::DeviceOperation* operation : std::vector<Core::DeviceOperation*>{&arrays, &drives}) {
        operation->SetReenumerateContext(Core::GetDefaultReenumerateContext());
    }
    EXPECT_TRUE(arrays.visit(controller).IsSuccess());
    EXPECT_TRUE(drives.visit(sas0).IsSuccess());
    std::vector<std::string> sas0Drives = Sas0Drives();
    Grow();
    EXPECT_TRUE(arrays.visit(controller).IsSuccess());
    EXPECT_TRUE(drives.visit(sas0).IsSuccess());

    std::vector<std::string> entries;
    for (const DevicePtr& array : Children(Controller(), ATTR_VALUE_TYPE_ARRAY)) {
        for (const _LogicalDriveEntry& entry : dynamic_cast<const Schema::Array&>(*array).GetLogicalDriveEntries()) {
            entries.push_back(std::to_string(entry.number) + "=" +
                              Field(entry.address, Core::SysMod::FieldProtocolAddress));
        }
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"0=" + LogicalDriveAddress(0), "1=" + LogicalDriveAddress(1)}));
    sas0Drives.push_back(kAddedDisk);
    EXPECT_EQ(Sas0Drives(), sas0Drives);
}

}  // namespace
