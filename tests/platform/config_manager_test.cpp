// The configuration manager over a described machine: interface lists,
// node and interface properties with their size queries, locating nodes,
// walks of the tree (PCI adapters with their disks, an IDE controller with
// its channels) and interface paths that open the disks they name.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "described_machine.h"
#include "platform/config_manager.h"
#include "platform/file.h"
#include "platform/thread.h"
#include "storage_fixture.h"

namespace {

using describedtest::json;

const char* const kCtrlPort =
    "\\\\?\\pci#ven_e0a1&dev_0c10&subsys_0101e0b1&rev_01#4&4d5e6f7a&0&0010#{2accfe60-c130-11d2-b082-00a0c91efb8b}";
const char* const kCtrlId = "PCI\\VEN_E0A1&DEV_0C10&SUBSYS_0101E0B1&REV_01\\4&4D5E6F7A&0&0010";
const char* const kDisk0Interface =
    "\\\\?\\scsi#disk&ven_simvend&prod_disk0#4&aa&0&000100#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Splits a list of NUL-terminated texts ended by one more NUL.
std::vector<std::string> splitList(const char16_t* list, size_t units) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < units && list[at] != 0) {
        const std::u16string one(list + at);
        out.push_back(narrow(one));
        at += one.size() + 1;
    }
    return out;
}

json scsiDisk(const std::string& name, int target, std::vector<std::string> objects) {
    return {{"name", name},
            {"address", {{"path", 0}, {"target", target}, {"lun", 0}}},
            {"kind", "scsiDisk"},
            {"identity", {{"vendor", "SIMVEND"}, {"product", name}, {"revision", "A100"}, {"serial", name + "SN"}}},
            {"objects", objects}};
}

class ConfigManager : public describedtest::DescribedMachine {
protected:
    void SetUp() override {
        DescribedMachine::SetUp();
        json ataDisk = {{"name", "idedisk0"},
                        {"address", {{"path", 0}, {"target", 0}, {"lun", 0}}},
                        {"kind", "ataDisk"},
                        {"ata", {{"model", "SIMATA HDD 1TB"}, {"serial", "ATA1"}, {"firmware", "01"}}},
                        {"objects", {"\\\\.\\PhysicalDrive2"}}};
        json storage = {
            {"ideControllers", json::array({{{"name", "ide0"}, {"pci", {{"vendor", "E0A2"}, {"device", "0D40"}}}}})},
            {"adapters",
             json::array({
                 {{"name", "ctrl0"},
                  {"pci", {{"vendor", "E0A1"}, {"device", "0C10"}, {"subsystemVendor", "E0B1"}, {"subsystem", "0101"}}},
                  {"service", "XQCISSS3"},
                  {"objects", {"\\\\.\\Scsi1:", kCtrlPort}},
                  {"node",
                   {{"description", "Array controller"},
                    {"driverVersion", "6.4.0.64"},
                    {"location", "PCI bus 3, device 0, function 1"},
                    {"uiNumber", 5}}},
                  {"targets", json::array({scsiDisk("disk0", 1, {"\\\\.\\PhysicalDrive0", kDisk0Interface}),
                                           scsiDisk("disk1", 2, {"\\\\.\\PhysicalDrive1"}),
                                           scsiDisk("nodrive", 3, {})})}},
                 {{"name", "sas0"}, {"pci", {{"vendor", "E0A2"}, {"device", "0D20"}}}, {"service", "plainsas"}},
                 {{"name", "ide0ch0"},
                  {"ide", {{"controller", "ide0"}, {"channel", 0}}},
                  {"service", "ATAPI"},
                  {"targets", json::array({ataDisk})}},
                 {{"name", "ide0ch1"},
                  {"ide", {{"controller", "ide0"}, {"channel", 1}}},
                  {"service", "ATAPI"},
                  {"targets", json::array({scsiDisk("idedisk1", 0, {"\\\\.\\PhysicalDrive3"})})}},
             })}};
        use(machine({{"storage", storage}}));
    }

    static std::vector<std::string> interfaces(const GUID& kind, const std::string& device = "") {
        std::u16string id = wide(device);
        DEVINSTID_W filter = device.empty() ? nullptr : id.data();
        ULONG length = 0;
        EXPECT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &kind, filter, CM_GET_DEVICE_INTERFACE_LIST_PRESENT),
                  CR_SUCCESS);
        std::vector<char16_t> list(length + 4, u'x');
        EXPECT_EQ(CM_Get_Device_Interface_ListW(&kind, filter, list.data(), length, 0), CR_SUCCESS);
        EXPECT_EQ(list[length - 1], 0);
        return splitList(list.data(), length);
    }
    // The instance id an interface gives: a size query, then the value.
    static std::string interfaceId(const std::string& path) {
        const std::u16string p = wide(path);
        DEVPROPTYPE type = 0;
        ULONG size = 0;
        EXPECT_EQ(CM_Get_Device_Interface_PropertyW(p.c_str(), &DEVPKEY_Device_InstanceId, &type, nullptr, &size, 0),
                  CR_BUFFER_SMALL)
            << path;
        std::u16string id(size / 2, u'x');
        EXPECT_EQ(CM_Get_Device_Interface_PropertyW(p.c_str(), &DEVPKEY_Device_InstanceId, &type,
                                                    reinterpret_cast<BYTE*>(id.data()), &size, 0),
                  CR_SUCCESS);
        EXPECT_EQ(type, DEVPROP_TYPE_STRING);
        EXPECT_EQ(id.back(), 0);
        return narrow(id.c_str());
    }
    static DEVINST locate(const std::string& id) {
        std::u16string text = wide(id);
        DEVINST node = 0;
        EXPECT_EQ(CM_Locate_DevNodeW(&node, text.data(), CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS) << id;
        return node;
    }
    static std::string idOf(DEVINST node) {
        ULONG length = 0;
        EXPECT_EQ(CM_Get_Device_ID_Size(&length, node, 0), CR_SUCCESS);
        std::u16string id(length + 1, u'x');
        EXPECT_EQ(CM_Get_Device_IDW(node, id.data(), length + 1, 0), CR_SUCCESS);
        id.resize(length);
        return narrow(id);
    }

    struct Read {
        CONFIGRET result = CR_FAILURE;
        DEVPROPTYPE type = 0xFFFF;
        std::vector<BYTE> bytes;
    };
    // A size query, a fetch into a buffer one byte short, then the fetch.
    static Read property(DEVINST node, const DEVPROPKEY& key) {
        Read r;
        ULONG size = 0;
        r.result = CM_Get_DevNode_PropertyW(node, &key, &r.type, nullptr, &size, 0);
        if (r.result != CR_BUFFER_SMALL) {
            EXPECT_EQ(size, 0u);
            return r;
        }
        std::vector<BYTE> buffer(size + 8, 0xEE);
        ULONG shortSize = size - 1;
        EXPECT_EQ(CM_Get_DevNode_PropertyW(node, &key, &r.type, buffer.data(), &shortSize, 0), CR_BUFFER_SMALL);
        EXPECT_EQ(shortSize, size);
        EXPECT_EQ(buffer[0], 0xEE);
        ULONG fullSize = static_cast<ULONG>(buffer.size());
        r.result = CM_Get_DevNode_PropertyW(node, &key, &r.type, buffer.data(), &fullSize, 0);
        EXPECT_EQ(fullSize, size);
        r.bytes.assign(buffer.begin(), buffer.begin() + fullSize);
        return r;
    }
    // Each text of a string or string list, checking its NULs.
    static std::vector<std::string> texts(const Read& r) {
        std::u16string units(r.bytes.size() / 2, 0);
        std::memcpy(units.data(), r.bytes.data(), units.size() * 2);
        EXPECT_EQ(units.back(), 0);
        if (r.type == DEVPROP_TYPE_STRING_LIST) {
            EXPECT_GE(units.size(), 2u);
            EXPECT_EQ(units[units.size() - 2], 0);
        }
        return splitList(units.data(), units.size());
    }

    // The tree below `node`, depth first: each node's id indented by its depth.
    static void walk(DEVINST node, int depth, std::vector<std::string>& out) {
        out.push_back(std::string(2 * depth, ' ') + idOf(node));
        DEVINST child = 0;
        for (CONFIGRET r = CM_Get_Child(&child, node, 0); r == CR_SUCCESS; r = CM_Get_Sibling(&child, child, 0)) {
            DEVINST parent = 0;
            EXPECT_EQ(CM_Get_Parent(&parent, child, 0), CR_SUCCESS);
            EXPECT_EQ(parent, node);
            walk(child, depth + 1, out);
        }
    }
};

TEST_F(ConfigManager, InterfaceListsFollowTheDescriptionPerClass) {
    const std::vector<std::string> ports = interfaces(GUID_DEVINTERFACE_STORAGEPORT);
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0], kCtrlPort);  // as the description lists it
    const std::string portClass = "#{2accfe60-c130-11d2-b082-00a0c91efb8b}";
    for (const auto& [path, prefix] : std::vector<std::pair<std::string, std::string>>{
             {ports[1], "\\\\?\\pci#ven_e0a2&dev_0d20&subsys_00000000&rev_01#4&"},
             {ports[2], "\\\\?\\pciide#idechannel#4&"},
             {ports[3], "\\\\?\\pciide#idechannel#4&"}}) {
        EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - portClass.size()), portClass) << path;
    }
    EXPECT_EQ(ports[2].substr(ports[2].size() - portClass.size() - 2, 2), "&0");
    EXPECT_EQ(ports[3].substr(ports[3].size() - portClass.size() - 2, 2), "&1");

    // Disks: targets with a PhysicalDrive object, in order; the described path is kept.
    const std::vector<std::string> disks = interfaces(GUID_DEVINTERFACE_DISK);
    ASSERT_EQ(disks.size(), 4u);
    EXPECT_EQ(disks[0], kDisk0Interface);
    EXPECT_EQ(disks[1].rfind("\\\\?\\scsi#disk&ven_simvend&prod_disk1#5&", 0), 0u) << disks[1];
    EXPECT_EQ(disks[2].rfind("\\\\?\\scsi#disk&ven_ata&prod_simata_hdd_1tb#5&", 0), 0u) << disks[2];
    EXPECT_EQ(disks[3].rfind("\\\\?\\scsi#disk&ven_simvend&prod_idedisk1#5&", 0), 0u) << disks[3];

    // One device's interfaces (its id in any case); an unknown device or class has none.
    std::string lower = kCtrlId;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_EQ(interfaces(GUID_DEVINTERFACE_STORAGEPORT, lower), std::vector<std::string>{kCtrlPort});
    EXPECT_TRUE(interfaces(GUID_DEVINTERFACE_DISK, kCtrlId).empty());
    EXPECT_TRUE(interfaces(GUID_DEVINTERFACE_STORAGEPORT, "PCI\\VEN_0000\\0").empty());
    EXPECT_TRUE(interfaces(DEVPKEY_DEVICE_PROPERTIES).empty());
}

TEST_F(ConfigManager, InterfaceListRefusesABufferThatDoesNotHoldIt) {
    ULONG length = 0;
    ASSERT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &GUID_DEVINTERFACE_DISK, nullptr, 0), CR_SUCCESS);
    std::vector<char16_t> list(length, u'x');
    EXPECT_EQ(CM_Get_Device_Interface_ListW(&GUID_DEVINTERFACE_DISK, nullptr, list.data(), length - 1, 0),
              CR_BUFFER_SMALL);
    EXPECT_EQ(CM_Get_Device_Interface_ListW(&GUID_DEVINTERFACE_DISK, nullptr, list.data(), length, 0), CR_SUCCESS);
    EXPECT_EQ(CM_Get_Device_Interface_ListW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, length, 0), CR_INVALID_POINTER);
    EXPECT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &GUID_DEVINTERFACE_DISK, nullptr, 0x8), CR_INVALID_FLAG);
    EXPECT_EQ(CM_Get_Device_Interface_List_SizeW(nullptr, &GUID_DEVINTERFACE_DISK, nullptr, 0), CR_INVALID_POINTER);
}

TEST_F(ConfigManager, NodePropertiesAreSizedThenFetched) {
    const std::vector<std::string> ports = interfaces(GUID_DEVINTERFACE_STORAGEPORT);
    const std::vector<std::string> disks = interfaces(GUID_DEVINTERFACE_DISK);
    ASSERT_EQ(ports.size(), 4u);
    ASSERT_EQ(disks.size(), 4u);
    using Texts = std::vector<std::string>;
    struct Row {
        const char* what;
        std::string path;  // the node's interface
        DEVPROPKEY key;
        Texts value;       // empty: the node lacks the property
    };
    const Texts pciIds = {"PCI\\VEN_E0A1&DEV_0C10&SUBSYS_0101E0B1&REV_01", "PCI\\VEN_E0A1&DEV_0C10&SUBSYS_0101E0B1",
                          "PCI\\VEN_E0A1&DEV_0C10&REV_01", "PCI\\VEN_E0A1&DEV_0C10"};
    const Row rows[] = {
        {"described description", ports[0], DEVPKEY_Device_DeviceDesc, {"Array controller"}},
        {"PCI hardware ids", ports[0], DEVPKEY_Device_HardwareIds, pciIds},
        {"service", ports[0], DEVPKEY_Device_Service, {"XQCISSS3"}},
        {"described driver version", ports[0], DEVPKEY_Device_DriverVersion, {"6.4.0.64"}},
        {"described location", ports[0], DEVPKEY_Device_LocationInfo, {"PCI bus 3, device 0, function 1"}},
        {"instance id", ports[0], DEVPKEY_Device_InstanceId, {kCtrlId}},
        {"default description", ports[1], DEVPKEY_Device_DeviceDesc, {"Storage controller sas0"}},
        {"default driver version", ports[1], DEVPKEY_Device_DriverVersion, {"1.0.0.0"}},
        {"default location: the adapter's position", ports[1], DEVPKEY_Device_LocationInfo,
         {"PCI bus 2, device 0, function 0"}},
        {"no UI number by default", ports[1], DEVPKEY_Device_UINumber, {}},
        {"channel location", ports[3], DEVPKEY_Device_LocationInfo, {"Channel 1"}},
        {"channel service", ports[3], DEVPKEY_Device_Service, {"ATAPI"}},
        {"channel hardware ids", ports[3], DEVPKEY_Device_HardwareIds, {"IDE\\IDECHANNEL", "Internal_IDE_Channel"}},
        {"disk service", disks[1], DEVPKEY_Device_Service, {"disk"}},
        {"disk location", disks[1], DEVPKEY_Device_LocationInfo, {"Bus Number 0, Target Id 2, LUN 0"}},
        {"disk description", disks[1], DEVPKEY_Device_DeviceDesc, {"SIMVEND disk1 SCSI Disk Device"}},
        {"disk hardware ids", disks[1], DEVPKEY_Device_HardwareIds,
         {"SCSI\\DiskSIMVEND_DISK1___________A100", "SCSI\\DiskSIMVEND_DISK1___________", "SCSI\\DiskSIMVEND_",
          "SCSI\\SIMVEND_DISK1___________A", "SIMVEND_DISK1___________A", "GenDisk"}},
        {"ATA disk description", disks[2], DEVPKEY_Device_DeviceDesc, {"SIMATA HDD 1TB"}},
        {"disk without UI number", disks[1], DEVPKEY_Device_UINumber, {}},
    };
    for (const Row& row : rows) {
        const DEVINST node = locate(interfaceId(row.path));
        const Read r = property(node, row.key);
        if (row.value.empty()) {
            EXPECT_EQ(r.result, CR_NO_SUCH_VALUE) << row.what;
            EXPECT_EQ(r.type, DEVPROP_TYPE_EMPTY) << row.what;
            continue;
        }
        ASSERT_EQ(r.result, CR_SUCCESS) << row.what;
        const bool list = row.key == DEVPKEY_Device_HardwareIds;
        EXPECT_EQ(r.type, list ? DEVPROP_TYPE_STRING_LIST : DEVPROP_TYPE_STRING) << row.what;
        EXPECT_EQ(texts(r), row.value) << row.what;
    }

    const Read ui = property(locate(kCtrlId), DEVPKEY_Device_UINumber);
    ASSERT_EQ(ui.result, CR_SUCCESS);
    EXPECT_EQ(ui.type, DEVPROP_TYPE_UINT32);
    EXPECT_EQ(ui.bytes, (std::vector<BYTE>{5, 0, 0, 0}));
}

TEST_F(ConfigManager, PropertyCallsRefuseWhatWindowsRefuses) {
    const DEVINST node = locate(kCtrlId);
    DEVPROPTYPE type = 0;
    ULONG size = 0;
    BYTE buffer[16];
    const DEVPROPKEY unknown = {DEVPKEY_DEVICE_PROPERTIES, 99};
    EXPECT_EQ(CM_Get_DevNode_PropertyW(node, &unknown, &type, nullptr, &size, 0), CR_NO_SUCH_VALUE);
    EXPECT_EQ(CM_Get_DevNode_PropertyW(0, &DEVPKEY_Device_Service, &type, nullptr, &size, 0), CR_INVALID_DEVNODE);
    EXPECT_EQ(CM_Get_DevNode_PropertyW(9999, &DEVPKEY_Device_Service, &type, nullptr, &size, 0), CR_INVALID_DEVNODE);
    EXPECT_EQ(CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_Service, &type, nullptr, &size, 1), CR_INVALID_FLAG);
    EXPECT_EQ(CM_Get_DevNode_PropertyW(node, nullptr, &type, nullptr, &size, 0), CR_INVALID_POINTER);
    size = sizeof buffer;
    EXPECT_EQ(CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_Service, &type, nullptr, &size, 0), CR_INVALID_POINTER);

    // An interface knows its device's instance id, and nothing else here.
    size = 0;
    const std::u16string port = wide(kCtrlPort);
    EXPECT_EQ(CM_Get_Device_Interface_PropertyW(port.c_str(), &DEVPKEY_Device_Service, &type, nullptr, &size, 0),
              CR_NO_SUCH_VALUE);
    const std::u16string missing = u"\\\\?\\pci#ven_0000#0#{2accfe60-c130-11d2-b082-00a0c91efb8b}";
    EXPECT_EQ(CM_Get_Device_Interface_PropertyW(missing.c_str(), &DEVPKEY_Device_InstanceId, &type, nullptr, &size, 0),
              CR_NO_SUCH_DEVICE_INTERFACE);
}

TEST_F(ConfigManager, LocatesNodesIgnoringCase) {
    std::string lower = kCtrlId;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_EQ(locate(lower), locate(kCtrlId));
    EXPECT_EQ(idOf(locate(lower)), kCtrlId);  // the id as the machine spells it

    DEVINST node = 77;
    std::u16string unknown = u"PCI\\VEN_E0A1&DEV_0C10\\0";
    EXPECT_EQ(CM_Locate_DevNodeW(&node, unknown.data(), 0), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(node, 0u);
    EXPECT_EQ(CM_Locate_DevNodeW(&node, nullptr, 0), CR_SUCCESS);  // the root
    EXPECT_EQ(idOf(node), "HTREE\\ROOT\\0");
    std::u16string id = wide(kCtrlId);
    EXPECT_EQ(CM_Locate_DevNodeW(&node, id.data(), 0x100), CR_INVALID_FLAG);
}

TEST_F(ConfigManager, TreeWalksGoThroughAdaptersDisksAndIdeChannels) {
    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, 0), CR_SUCCESS);
    std::vector<std::string> tree;
    walk(root, 0, tree);
    const std::vector<std::string> disks = interfaces(GUID_DEVINTERFACE_DISK);
    const std::vector<std::string> ports = interfaces(GUID_DEVINTERFACE_STORAGEPORT);
    const std::string ide = idOf([&] {
        DEVINST channel = locate(interfaceId(ports[2])), controller = 0;
        EXPECT_EQ(CM_Get_Parent(&controller, channel, 0), CR_SUCCESS);
        return controller;
    }());
    EXPECT_EQ(ide.rfind("PCI\\VEN_E0A2&DEV_0D40&SUBSYS_00000000&REV_01\\", 0), 0u) << ide;
    const std::vector<std::string> expected = {
        "HTREE\\ROOT\\0",
        "  " + std::string(kCtrlId),
        "    " + interfaceId(disks[0]),
        "    " + interfaceId(disks[1]),
        "  " + interfaceId(ports[1]),
        "  " + ide,
        "    " + interfaceId(ports[2]),
        "      " + interfaceId(disks[2]),
        "    " + interfaceId(ports[3]),
        "      " + interfaceId(disks[3]),
    };
    EXPECT_EQ(tree, expected);
    EXPECT_EQ(interfaceId(disks[0]), "SCSI\\DISK&VEN_SIMVEND&PROD_DISK0\\4&AA&0&000100");

    DEVINST none = 5;
    EXPECT_EQ(CM_Get_Parent(&none, root, 0), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(CM_Get_Sibling(&none, root, 0), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(CM_Get_Child(&none, locate(interfaceId(disks[0])), 0), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(CM_Get_Child(&none, 0, 0), CR_INVALID_DEVNODE);
    EXPECT_EQ(CM_Get_Child(nullptr, root, 0), CR_INVALID_POINTER);
}

TEST_F(ConfigManager, DeviceIdFitsExactlyOrNotAtAll) {
    const DEVINST node = locate(kCtrlId);
    const size_t length = std::strlen(kCtrlId);
    ULONG size = 0;
    ASSERT_EQ(CM_Get_Device_ID_Size(&size, node, 0), CR_SUCCESS);
    EXPECT_EQ(size, length);
    std::u16string buffer(length + 2, u'x');
    EXPECT_EQ(CM_Get_Device_IDW(node, buffer.data(), static_cast<ULONG>(length - 1), 0), CR_BUFFER_SMALL);
    EXPECT_EQ(CM_Get_Device_IDW(node, buffer.data(), static_cast<ULONG>(length), 0), CR_SUCCESS);
    EXPECT_EQ(buffer.substr(0, length), wide(kCtrlId));
    EXPECT_EQ(buffer[length], u'x');  // no room for the NUL: none written
    EXPECT_EQ(CM_Get_Device_IDW(node, buffer.data(), static_cast<ULONG>(length + 1), 0), CR_SUCCESS);
    EXPECT_EQ(buffer[length], 0);
}

TEST_F(ConfigManager, DiskInterfaceOpensTheTargetOfItsPhysicalDrive) {
    const std::vector<std::string> disks = interfaces(GUID_DEVINTERFACE_DISK);
    const std::pair<size_t, const char*> pairs[] = {
        {0, "\\\\.\\PhysicalDrive0"}, {1, "\\\\.\\PhysicalDrive1"}, {3, "\\\\.\\PhysicalDrive3"}};
    // The unit serial number page names the target.
    const auto serial = [](HANDLE device) {
        const storagetest::Exchange e = storagetest::send(device, {0x12, 0x01, 0x80, 0x00, 0xFF, 0x00}, 255);
        EXPECT_TRUE(e.ok);
        return e.data.size() > 4 ? std::string(e.data.begin() + 4, e.data.end()) : std::string();
    };
    for (const auto& [index, drive] : pairs) {
        const std::u16string path = wide(disks[index]);
        HANDLE byInterface = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(byInterface, INVALID_HANDLE_VALUE) << disks[index];
        HANDLE byNumber = CreateFileA(drive, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(byNumber, INVALID_HANDLE_VALUE) << drive;
        const std::string expected = serial(byNumber);
        EXPECT_NE(expected.find("SN"), std::string::npos) << drive;
        EXPECT_EQ(serial(byInterface), expected) << disks[index];
        CloseHandle(byInterface);
        CloseHandle(byNumber);
    }
    // A generated storage-port path opens its adapter.
    const std::u16string port = wide(interfaces(GUID_DEVINTERFACE_STORAGEPORT)[1]);
    HANDLE adapter = CreateFileW(port.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(adapter, INVALID_HANDLE_VALUE);
    CloseHandle(adapter);
}

struct KilledCalls {
    std::atomic<bool> ready{false};
    std::vector<std::function<CONFIGRET()>> calls;
    std::vector<CONFIGRET> results;
};

DWORD callAfterKill(void* p) {
    auto* k = static_cast<KilledCalls*>(p);
    k->ready.store(true);
    while (!plat::isCurrentThreadKilled()) {
        std::this_thread::yield();
    }
    for (const auto& call : k->calls) {
        k->results.push_back(call());
    }
    return 0;
}

TEST_F(ConfigManager, CallsOfAKilledThreadFail) {
    const DEVINST node = locate(kCtrlId);
    KilledCalls k;
    k.calls = {
        [] {
            ULONG length = 0;
            return CM_Get_Device_Interface_List_SizeW(&length, &GUID_DEVINTERFACE_STORAGEPORT, nullptr, 0);
        },
        [] {
            DEVINST found = 0;
            std::u16string id = wide(kCtrlId);
            return CM_Locate_DevNodeW(&found, id.data(), 0);
        },
        [node] {
            DEVPROPTYPE type = 0;
            ULONG size = 0;
            return CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_Service, &type, nullptr, &size, 0);
        },
        [node] {
            DEVINST child = 0;
            return CM_Get_Child(&child, node, 0);
        },
    };
    HANDLE worker = CreateThread(nullptr, 0, callAfterKill, &k, 0, nullptr);
    while (!k.ready.load()) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(TerminateThread(worker, 5));
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_EQ(k.results, std::vector<CONFIGRET>(k.calls.size(), CR_FAILURE));
}

} // namespace
