// The non-RAID drive discovery's walks: the drives of a CSMI adapter (left
// to an enclosure only when an enclosure published under the adapter in
// the same pass lists them), the drives an enclosure lists, and the disks of
// other adapters; and the subtrees a whole re-enumeration gives a CSMI
// adapter by the depth of its expander cascade.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hba_drive_machine.h"
#include "support/small_machines.h"
#include "velk/core/Device.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/schema/NonKorvexPhysicalDrive.h"
#include "velk/schema/StorageEnclosure.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace {

using namespace discoverytest;

// A SAS disk device of a CSMI port.
std::string SasDisk(const std::string& name, const std::string& address)
{
    return R"({"name":")" + name + R"(","address":")" + address + R"(","kind":"scsiDisk",)" + Identity(name, address) +
           "}";
}

std::string Expander(const std::string& name, const std::string& address, const std::string& phys)
{
    return R"({"name":")" + name + R"(","address":")" + address + R"(","kind":"expander","phys":[)" + phys + "]}";
}

std::string Sep(const std::string& name, const std::string& address)
{
    return R"({"name":")" + name + R"(","address":")" + address +
           R"(","kind":"enclosure","identity":{"vendor":"SIMVEND","product":"SIMBKPL","revision":"0100","serial":")" +
           name + R"("}})";
}

// Phy 0 of the port: disk d0; phy 1: expander A with disk d1 and its
// enclosure processor, and expander B below it with disk d2 and its own;
// phy 2: expander C with disk d3 and no enclosure processor.
std::string CascadeAdapter()
{
    return CsmiAdapter(
        {"d0", "expA", "expC"},
        SasDisk("d0", "5000C500000000D0") + "," +
            Expander("expA", "500605B0000000A0",
                     R"({"attached":"hba0"},{"attached":"d1"},{"attached":"sepA","virtual":true},{"attached":"expB"})") +
            "," + SasDisk("d1", "5000C500000000D1") + "," + Sep("sepA", "500605B0000000AE") + "," +
            Expander("expB", "500605B0000000B0",
                     R"({"attached":"expA"},{"attached":"d2"},{"attached":"sepB","virtual":true})") +
            "," + SasDisk("d2", "5000C500000000D2") + "," + Sep("sepB", "500605B0000000BE") + "," +
            Expander("expC", "500605B0000000C0", R"({"attached":"hba0"},{"attached":"d3"})") + "," +
            SasDisk("d3", "5000C500000000D3"));
}

// The unique ids of a device's drives.
std::vector<std::string> DriveIds(const DevicePtr& parent)
{
    std::vector<std::string> ids;
    for (const DevicePtr& drive : Drives(parent)) {
        ids.push_back(drive->GetUniqueId());
    }
    return ids;
}

class NonRaidDriveDiscovery : public HbaDriveMachine {
protected:
    // A whole re-enumeration of the root with the library's operations.
    void Reenumerate()
    {
        Operations::RegisterOperations();
        Core::Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
    }

    std::vector<DevicePtr> Children(const DevicePtr& parent, const std::string& type)
    {
        return ChildrenOfType(parent, type);
    }
};

TEST_F(NonRaidDriveDiscovery, IsADiscoveryOfTheTopDownPass)
{
    Operations::DiscoverNonKorvexPhysicalDrive discovery;
    EXPECT_EQ(discovery.GetName(), "OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES");
    EXPECT_EQ(discovery.GetKind(), Core::DeviceOperation::KIND_DISCOVER);
    EXPECT_EQ(discovery.GetRunMask(), 7);
}

// Without an enclosure under the adapter every drive of the port is the
// adapter's: one on a phy of its own, one behind an expander, one on the
// expander's virtual phy.
TEST_F(NonRaidDriveDiscovery, ACsmiAdapterWithoutEnclosuresKeepsEveryDrive)
{
    std::string storage = storagemachines::kCsmiHba;
    storage = storage.substr(storage.find('{') + 1);
    storage = storage.substr(storage.find('[') + 1);
    storage = storage.substr(0, storage.rfind(']'));
    Load({storage});
    const std::vector<DevicePtr> drives = OnlyAdapterDrives();
    EXPECT_EQ(ByPlace(drives).size(), 3u);
    for (const char* address : {"5000C500000000A1", "5000C500000000B1", "500605B0000000FE"}) {
        EXPECT_EQ(ByPlace(drives).count(address), 1u) << address;
    }
}

// An enclosure publishes the drives its list names, read with INQUIRY; an
// empty list publishes nothing.
TEST_F(NonRaidDriveDiscovery, AnEnclosurePublishesTheDrivesItLists)
{
    Load({CascadeAdapter()});
    const std::vector<DevicePtr> adapters = Adapters();
    ASSERT_EQ(adapters.size(), 1u);
    Core::SysMod::PhysicalDeviceAddressMap map(static_cast<Schema::HostBusAdapter&>(*adapters[0]));
    Schema::StorageEnclosure::AddressList listed;
    for (auto it = map.begin(Core::SysMod::KindPhysicalDrive); it != map.end(Core::SysMod::KindPhysicalDrive); ++it) {
        if (Core::SysMod::GetProtocolAddressTail(*it) != "5000C500000000D0") {
            listed.push_back(*it);
        }
    }
    ASSERT_EQ(listed.size(), 3u);
    const DevicePtr enclosure(new Schema::StorageEnclosure(1, "SEPA", "500605B0000000AE"));
    static_cast<Schema::StorageEnclosure&>(*enclosure).SetDriveAddresses(listed);
    Operations::DiscoverNonKorvexPhysicalDrive discovery;
    EXPECT_TRUE(discovery.visit(static_cast<Schema::StorageEnclosure&>(*enclosure)).IsSuccess());
    EXPECT_EQ(DriveIds(enclosure), (std::vector<std::string>{"NONQJPD:5000C500000000D1", "NONQJPD:5000C500000000D2",
                                                             "NONQJPD:5000C500000000D3"}));

    const DevicePtr empty(new Schema::StorageEnclosure(2, "SEPB", "500605B0000000BE"));
    plat::test::requestLog().clear();
    EXPECT_TRUE(discovery.visit(static_cast<Schema::StorageEnclosure&>(*empty)).IsSuccess());
    EXPECT_TRUE(DriveIds(empty).empty());
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
}

// A whole re-enumeration: each expander with an enclosure processor is an
// enclosure holding the drives of that expander, box 1 at the first depth
// of the cascade and box 2 below it; the drive on the port's own phy and
// the drive of the expander without one stay under the adapter. The next
// re-enumeration finds the same.
TEST_F(NonRaidDriveDiscovery, ACsmiAdaptersSubtreeFollowsItsCascade)
{
    Load({CascadeAdapter()});
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        Reenumerate();
        const std::vector<DevicePtr> adapters = Children(root_, ATTR_VALUE_TYPE_HBA);
        ASSERT_EQ(adapters.size(), 1u);
        EXPECT_EQ(DriveIds(adapters[0]),
                  (std::vector<std::string>{"NONQJPD:5000C500000000D0", "NONQJPD:5000C500000000D3"}));
        const std::vector<DevicePtr> enclosures = Children(adapters[0], ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
        ASSERT_EQ(enclosures.size(), 2u);
        EXPECT_EQ(static_cast<Schema::StorageEnclosure&>(*enclosures[0]).GetKey(), "500605B0000000AE");
        EXPECT_EQ(enclosures[0]->GetAttributeText(ATTR_NAME_BOX), "1");
        EXPECT_EQ(DriveIds(enclosures[0]), std::vector<std::string>{"NONQJPD:5000C500000000D1"});
        EXPECT_EQ(static_cast<Schema::StorageEnclosure&>(*enclosures[1]).GetKey(), "500605B0000000BE");
        EXPECT_EQ(enclosures[1]->GetAttributeText(ATTR_NAME_BOX), "2");
        EXPECT_EQ(DriveIds(enclosures[1]), std::vector<std::string>{"NONQJPD:5000C500000000D2"});
    }
}

// When the enclosure processor of expander A stops answering the enclosure
// walk's INQUIRY, its enclosure is not published again: the enclosure left
// from the earlier re-enumeration claims nothing, and expander A's drive is
// published under the adapter instead of being lost.
TEST_F(NonRaidDriveDiscovery, TheDrivesOfAnEnclosureNotFoundAgainStayUnderTheAdapter)
{
    Load({CascadeAdapter()});
    Reenumerate();
    // The processor's first INQUIRY of a pass comes with the adapter's
    // device list, the second from the enclosure walk.
    FailCommand("hba0/500605B0000000AE", "INQUIRY", 2);
    Reenumerate();
    const std::vector<DevicePtr> adapters = Children(root_, ATTR_VALUE_TYPE_HBA);
    ASSERT_EQ(adapters.size(), 1u);
    // The newcomer follows the drives the adapter kept.
    EXPECT_EQ(DriveIds(adapters[0]), (std::vector<std::string>{"NONQJPD:5000C500000000D0", "NONQJPD:5000C500000000D3",
                                                               "NONQJPD:5000C500000000D1"}));
    const std::vector<DevicePtr> enclosures = Children(adapters[0], ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
    ASSERT_EQ(enclosures.size(), 1u);
    EXPECT_EQ(static_cast<Schema::StorageEnclosure&>(*enclosures[0]).GetKey(), "500605B0000000BE");
    EXPECT_EQ(DriveIds(enclosures[0]), std::vector<std::string>{"NONQJPD:5000C500000000D2"});
}

}  // namespace
