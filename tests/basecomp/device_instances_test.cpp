// The device instance list over the simulated machine's device nodes: the
// installed driver of each device, hardware-id reads and searches, and
// enumeration by setup class.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Source/basecomp/DeviceInstanceList.h"
#include "platform/described_machine.h"
#include "device_nodes.h"

namespace {

using describedtest::json;

// Each character is narrowed by plain conversion, which is enough for the ASCII ids compared here.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The texts of a null-ended array.
std::vector<std::string> texts(WCHAR** ids) {
    // A null array gives an empty list, and the walk stops at the first null entry.
    std::vector<std::string> out;
    for (WCHAR** at = ids; at != nullptr && *at != nullptr; ++at) {
        out.push_back(narrow(*at));
    }
    return out;
}

class DeviceInstances : public describedtest::DescribedMachine {
protected:
    // Root, an array controller (its revision-qualified id first), a disk
    // below it, a SAS adapter, an IDE controller and its channel.
    void SetUp() override {
        // The base SetUp runs before use() installs this storage description.
        DescribedMachine::SetUp();
        // ctrl0 carries subsystem ids, a node description, a driver version and one disk target.
        // sas0 lists its own hardware ids, class-qualified first. ide0ch0 is channel 0 of ide0
        // under the ATAPI service.
        json storage = {
            {"ideControllers", json::array({{{"name", "ide0"}, {"pci", {{"vendor", "E0A2"}, {"device", "0D40"}}}}})},
            {"adapters",
             json::array({
                 {{"name", "ctrl0"},
                  {"pci", {{"vendor", "E0A1"}, {"device", "0C10"}, {"subsystemVendor", "E0B1"}, {"subsystem", "0101"}}},
                  {"service", "XQCISSS3"},
                  {"node", {{"description", "Array controller"}, {"driverVersion", "6.1.2.3"}}},
                  {"targets",
                   json::array({{{"name", "disk0"},
                                 {"address", {{"path", 0}, {"target", 1}, {"lun", 0}}},
                                 {"kind", "scsiDisk"},
                                 {"identity",
                                  {{"vendor", "SIMVEND"}, {"product", "disk0"}, {"revision", "A100"}, {"serial", "S0"}}},
                                 {"objects", {"\\\\.\\PhysicalDrive0"}}}})}},
                 {{"name", "sas0"},
                  {"pci", {{"vendor", "E0A2"}, {"device", "0D20"}}},
                  {"service", "plainsas"},
                  {"node", {{"hardwareIds", {"PCI\\VEN_E0A2&DEV_0D20&CC_0104", "PCI\\VEN_E0A2&DEV_0D20&SUBSYS_00000000",
                                             "PCI\\VEN_E0A2&DEV_0D20"}}}}},
                 {{"name", "ide0ch0"}, {"ide", {{"controller", "ide0"}, {"channel", 0}}}, {"service", "ATAPI"}},
             })}};
        use(machine({{"storage", storage}}));
    }

    // The device whose description is the given one.
    static const W2KDEVINST* byDescription(const CWin2000DeviceList& list, const char16_t* description) {
        // A linear search by driver description; the first match wins, and nullptr means none.
        for (size_t i = 0; i < list.Count(); ++i) {
            if (std::u16string(list.At(i)->driver.Description) == description) {
                return list.At(i);
            }
        }
        return nullptr;
    }
};

TEST_F(DeviceInstances, ListsEveryPresentDeviceWithItsInstalledDriver) {
    // Enumerate(true) lists every present device whatever its class. At one past the end answers
    // nullptr rather than failing.
    CWin2000DeviceList list;
    list.Enumerate(true);
    // Root, controller, disk, SAS adapter, IDE controller, IDE channel.
    ASSERT_EQ(list.Count(), 6u);
    EXPECT_EQ(list.At(list.Count()), nullptr);

    const W2KDEVINST* root = list.At(0);
    // The root has no installed driver, so its flag, version and INF name stay zero. A
    // default-constructed instance likewise answers 0, empty text and false for a property read.
    EXPECT_EQ(root->HasDriverFlag(DNF_INSTALLEDDRIVER), 0u);
    EXPECT_EQ(root->driver.DriverVersion, 0u);
    EXPECT_EQ(root->driverDetail.InfFileName[0], 0);

    const W2KDEVINST* controller = byDescription(list, u"Array controller");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(narrow(controller->DriverVersionText()), "6.1.2.3");
    EXPECT_NE(controller->HasDriverFlag(DNF_INSTALLEDDRIVER), 0u);
    EXPECT_EQ(narrow(controller->driverDetail.InfFileName), "C:\\Windows\\INF\\xqcisss3.inf");
    EXPECT_EQ(narrow(controller->driverDetail.SectionName), "XQCISSS3_Inst");

    W2KDEVINST none;
    EXPECT_EQ(none.HasDriverFlag(0xFFFFFFFF), 0u);
    EXPECT_TRUE(none.DriverVersionText().empty());
    EXPECT_FALSE(none.GetRegistryProperty(SPDRP_HARDWAREID, nullptr, nullptr, 0, nullptr));

    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(DeviceInstances, ClassTableLeavesOutDevicesOfOtherClasses) {
    CWin2000DeviceList list;
    // Enumerate(false) walks a table of setup classes in order, so devices come grouped by class
    // rather than in node order.
    list.Enumerate(false);
    // SCSI adapters first (controller, SAS adapter), then the IDE class;
    // neither the root nor the disk drive belongs to a listed class.
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(narrow(list.At(0)->driver.Description), "Array controller");
    EXPECT_EQ(list.At(2)->device.ClassGuid, GUID_DEVCLASS_HDC);
    EXPECT_EQ(list.At(3)->device.ClassGuid, GUID_DEVCLASS_HDC);
}

TEST_F(DeviceInstances, HardwareIdsReadOnlyIntoABufferThatHoldsThem) {
    CWin2000DeviceList list;
    list.Enumerate(true);
    using namespace std::string_literals;
    const std::u16string expected = u"PCI\\VEN_E0A2&DEV_0D20&CC_0104\0PCI\\VEN_E0A2&DEV_0D20&SUBSYS_00000000\0"
                                    u"PCI\\VEN_E0A2&DEV_0D20\0"s;
    // expected.size() counts the three ids and their terminators; one more WCHAR for the list's
    // final terminator, times 2 bytes, gives the size in bytes.
    const DWORD needed = static_cast<DWORD>((expected.size() + 1) * sizeof(WCHAR));
    size_t sas = 0;
    while (sas < list.Count() && narrow(list.At(sas)->driver.Description) != "Storage controller sas0") {
        ++sas;
    }
    ASSERT_LT(sas, list.Count());

    std::vector<WCHAR> buffer(256, u'x');
    // A size two bytes short makes the call answer 0, write back the needed size and leave the
    // buffer untouched. The same call then succeeds with the corrected size. A null buffer also
    // reports the size, while a null size pointer or an index past the end answers 0.
    DWORD size = needed - 2;
    EXPECT_EQ(list.GetHardwareIds(sas, buffer.data(), &size), 0);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(buffer[0], u'x');

    EXPECT_EQ(list.GetHardwareIds(sas, buffer.data(), &size), 1);
    EXPECT_EQ(std::u16string(buffer.data(), expected.size() + 1), expected + u'\0');

    size = 0;
    EXPECT_EQ(list.GetHardwareIds(sas, nullptr, &size), 0);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(list.GetHardwareIds(sas, buffer.data(), nullptr), 0);
    EXPECT_EQ(list.GetHardwareIds(list.Count(), buffer.data(), &size), 0);
}

TEST_F(DeviceInstances, FindHardwareIdsPrefersPlainIdsAndExactMatches) {
    CWin2000DeviceList list;
    list.Enumerate(true);
    struct Case {
        const char16_t* text;
        std::vector<std::string> found;
    };
    // Matching is case-insensitive and by substring, and each matching device gives one id. The
    // result is a null-ended array released with FreeHardwareIdArray.
    const Case cases[] = {
        // Revision- and class-qualified ids are passed over for the next one.
        {u"ven_e0a1&dev_0c10", {"PCI\\VEN_E0A1&DEV_0C10&SUBSYS_0101E0B1"}},
        {u"VEN_E0A2", {"PCI\\VEN_E0A2&DEV_0D20&SUBSYS_00000000", "PCI\\VEN_E0A2&DEV_0D40&SUBSYS_00000000"}},
        // A later id equal to the text replaces the one taken.
        {u"pci\\ven_e0a2&dev_0d20", {"PCI\\VEN_E0A2&DEV_0D20"}},
        {u"IDE\\IDECHANNEL", {"IDE\\IDECHANNEL"}},
    };
    for (const Case& c : cases) {
        WCHAR** ids = list.FindHardwareIds(c.text);
        EXPECT_EQ(texts(ids), c.found) << narrow(c.text);
        CWin2000DeviceList::FreeHardwareIdArray(ids);
    }
    // No match answers nullptr, and freeing nullptr is accepted.
    EXPECT_EQ(list.FindHardwareIds(u"VEN_FFFF"), nullptr);
    CWin2000DeviceList::FreeHardwareIdArray(nullptr);
}

// A device without an installed driver after one with a driver.
TEST_F(DeviceInstances, DeviceWithoutDriverKeepsZeroedDriverFields) {
    // Each device gets an instance id, its hardware ids and an optional driver version; nullopt
    // leaves the second device without a driver. The list counts the root as well, hence three
    // entries.
    ASSERT_TRUE(basecomptest::useDevices({{"PCI\\VEN_1111&DEV_2222\\0", {"PCI\\VEN_1111&DEV_2222"}, "1.2.3.4"},
                                          {"PCI\\VEN_1111&DEV_3333\\0", {"PCI\\VEN_1111&DEV_3333"}, std::nullopt}}));

    CWin2000DeviceList list;
    list.Enumerate(true);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(narrow(list.At(1)->DriverVersionText()), "1.2.3.4");
    EXPECT_EQ(list.At(2)->HasDriverFlag(0xFFFFFFFF), 0u);
    EXPECT_EQ(narrow(list.At(2)->DriverVersionText()), "0.0.0.0");
    EXPECT_EQ(list.At(2)->driverDetail.InfFileName[0], 0);
}

} // namespace
