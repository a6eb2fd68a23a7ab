// The device nodes a machine description gives: the sample machine's tree,
// the defaults an adapter's drivers imply, and the node fields the reader
// refuses, named by their JSON path.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "described_machine.h"
#include "platform/config_manager.h"
#include "platform/file.h"
#include "platform/sync.h"

namespace {

using describedtest::json;

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::vector<std::string> interfaces(const GUID& kind) {
    ULONG length = 0;
    EXPECT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &kind, nullptr, 0), CR_SUCCESS);
    std::u16string list(length, u'x');
    EXPECT_EQ(CM_Get_Device_Interface_ListW(&kind, nullptr, list.data(), length, 0), CR_SUCCESS);
    std::vector<std::string> out;
    for (size_t at = 0; at < list.size() && list[at] != 0;) {
        const std::u16string one(list.c_str() + at);
        out.emplace_back(one.begin(), one.end());
        at += one.size() + 1;
    }
    return out;
}

// A text property of the node behind an interface path ("" when absent).
std::string text(DEVINST node, const DEVPROPKEY& key) {
    DEVPROPTYPE type = 0;
    char16_t buffer[512] = {};
    ULONG size = sizeof buffer;
    if (CM_Get_DevNode_PropertyW(node, &key, &type, reinterpret_cast<BYTE*>(buffer), &size, 0) != CR_SUCCESS) {
        return "";
    }
    const std::u16string value(buffer);
    return std::string(value.begin(), value.end());
}

DEVINST nodeOf(const std::string& path) {
    const std::u16string p = wide(path);
    DEVPROPTYPE type = 0;
    char16_t id[512] = {};
    ULONG size = sizeof id;
    EXPECT_EQ(CM_Get_Device_Interface_PropertyW(p.c_str(), &DEVPKEY_Device_InstanceId, &type,
                                                reinterpret_cast<BYTE*>(id), &size, 0),
              CR_SUCCESS);
    DEVINST node = 0;
    EXPECT_EQ(CM_Locate_DevNodeW(&node, id, 0), CR_SUCCESS);
    return node;
}

std::optional<uint32_t> uiNumber(DEVINST node) {
    DEVPROPTYPE type = 0;
    uint32_t value = 0;
    ULONG size = sizeof value;
    if (CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_UINumber, &type, reinterpret_cast<BYTE*>(&value), &size, 0) !=
        CR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

class DevnodeDescription : public describedtest::DescribedMachine {
protected:
    static json driver() { return {{"name", "drv"}, {"description", "Driver"}, {"revision", {106, 152, 0, 1024}}}; }
    static json ciss() {
        return {{"firmware", "2.60"}, {"slot", 1}, {"bus", 2}, {"device", 3}, {"function", 1}, {"driver", driver()}};
    }
    static json csmi() {
        return {{"driver", driver()},
                {"controller", {{"serial", "S1"}, {"slot", 7}, {"bus", 4}, {"device", 0}, {"function", 0}}}};
    }
    static json adapter(const std::string& name) {
        return {{"name", name}, {"pci", {{"vendor", "E0A1"}, {"device", "0C10"}}}, {"service", "XQCISSS3"}};
    }
    static json storage(json adapters, json controllers = json::array()) {
        json s = {{"adapters", adapters}};
        if (!controllers.empty()) {
            s["ideControllers"] = controllers;
        }
        return s;
    }
};

std::string exampleMachine() {
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    return std::string(source != nullptr ? source : OSTREL_SOURCE_DIR_FALLBACK) + "/examples/machine/machine.json";
}

TEST_F(DevnodeDescription, TheSampleMachineShowsEveryAdapterAndItsIdeChannel) {
    std::string error;
    ASSERT_TRUE(plat::test::loadMachine(exampleMachine(), &error)) << error;
    const std::vector<std::string> ports = interfaces(GUID_DEVINTERFACE_STORAGEPORT);
    ASSERT_EQ(ports.size(), 10u);
    for (const std::string& path : ports) {
        const std::u16string p = wide(path);
        HANDLE adapter = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(adapter, INVALID_HANDLE_VALUE) << path;
        CloseHandle(adapter);
    }
    const DEVINST ctrl = nodeOf(ports[5]);
    EXPECT_EQ(text(ctrl, DEVPKEY_Device_HardwareIds), "PCI\\VEN_E0A1&DEV_0C10&SUBSYS_0101E0B1&REV_01");
    EXPECT_EQ(text(ctrl, DEVPKEY_Device_Service), "XQCISSS3");
    // Its logical drive is a disk below it, at the address the description gives.
    DEVINST logical = 0;
    ASSERT_EQ(CM_Get_Child(&logical, ctrl, 0), CR_SUCCESS);
    EXPECT_EQ(text(logical, DEVPKEY_Device_DeviceDesc), "SIMRAID LOGICAL VOLUME SCSI Disk Device");
    EXPECT_EQ(text(logical, DEVPKEY_Device_LocationInfo), "Bus Number 0, Target Id 0, LUN 0");

    // The IDE channel: "Channel 1", below its controller, its disk below it.
    const DEVINST channel = nodeOf(ports[9]);
    EXPECT_EQ(text(channel, DEVPKEY_Device_LocationInfo), "Channel 1");
    EXPECT_EQ(text(channel, DEVPKEY_Device_Service), "ATAPI");
    DEVINST controller = 0, child = 0, disk = 0;
    ASSERT_EQ(CM_Get_Parent(&controller, channel, 0), CR_SUCCESS);
    EXPECT_EQ(text(controller, DEVPKEY_Device_DeviceDesc), "Standard Dual Channel PCI IDE Controller");
    ASSERT_EQ(CM_Get_Child(&child, controller, 0), CR_SUCCESS);
    EXPECT_EQ(child, channel);
    ASSERT_EQ(CM_Get_Child(&disk, channel, 0), CR_SUCCESS);
    EXPECT_EQ(text(disk, DEVPKEY_Device_Service), "disk");
    EXPECT_EQ(text(disk, DEVPKEY_Device_DeviceDesc), "SIMATA HDD 500GB");
}

TEST_F(DevnodeDescription, AdapterDefaultsFollowWhatItsDriversReport) {
    json withCiss = adapter("ctrl0");
    withCiss["ciss"] = ciss();
    json withCsmi = adapter("hba0");
    withCsmi["service"] = "LSI_SAS2";
    withCsmi["csmi"] = csmi();
    json noSlot = adapter("raid1");
    noSlot["ciss"] = ciss();
    noSlot["ciss"]["slot"] = 255;
    use(machine({{"storage", storage(json::array({withCiss, withCsmi, noSlot}))}}));
    const std::vector<std::string> ports = interfaces(GUID_DEVINTERFACE_STORAGEPORT);
    ASSERT_EQ(ports.size(), 3u);
    struct Row {
        const char* what;
        DEVINST node;
        std::string location;
        std::string version;
        std::optional<uint32_t> ui;
    };
    const Row rows[] = {
        {"CISS driver", nodeOf(ports[0]), "PCI bus 2, device 3, function 1", "106.152.0.1024", 1},
        {"CSMI driver", nodeOf(ports[1]), "PCI bus 4, device 0, function 0", "106.152.0.1024", 7},
        {"no slot", nodeOf(ports[2]), "PCI bus 2, device 3, function 1", "106.152.0.1024", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(text(row.node, DEVPKEY_Device_LocationInfo), row.location) << row.what;
        EXPECT_EQ(text(row.node, DEVPKEY_Device_DriverVersion), row.version) << row.what;
        EXPECT_EQ(uiNumber(row.node), row.ui) << row.what;
    }
}

TEST_F(DevnodeDescription, RefusesNodeFieldsItCannotUseByTheirPath) {
    const std::string port = "\\\\?\\pci#ven_e0a1&dev_0c10#4&1&0&00#{2accfe60-c130-11d2-b082-00a0c91efb8b}";
    const json ide = {{"name", "ide0ch0"}, {"ide", {{"controller", "ide0"}, {"channel", 0}}}, {"service", "ATAPI"}};
    const json controllers = json::array({{{"name", "ide0"}, {"pci", {{"vendor", "E0A2"}, {"device", "0D40"}}}}});
    struct Case {
        const char* what;
        json storage;
        const char* message;
    };
    const auto withNode = [&](json node) {
        json a = adapter("ctrl0");
        a["node"] = node;
        return storage(json::array({a}));
    };
    const auto withIde = [&](const std::function<void(json&)>& change) {
        json a = ide;
        change(a);
        return storage(json::array({a}), controllers);
    };
    json described = adapter("ctrl0");
    described["objects"] = {port};
    described["node"] = {{"instanceId", "PCI\\VEN_E0A1&DEV_0C10\\OTHER"}};
    const Case cases[] = {
        {"an instance id of one part", withNode({{"instanceId", "PCI"}}),
         "/storage/adapters/0/node/instanceId: \"PCI\" is not an instance id"},
        {"an instance id with a blank", withNode({{"instanceId", "PCI\\VEN 1\\0"}}),
         "/storage/adapters/0/node/instanceId:"},
        {"an instance id with #", withNode({{"instanceId", "PCI\\VEN#1\\0"}}), "/storage/adapters/0/node/instanceId:"},
        {"an instance id its interface path contradicts", storage(json::array({described})),
         "/storage/adapters/0/node/instanceId: \"PCI\\VEN_E0A1&DEV_0C10\\OTHER\" is not the instance id of the "
         "interface"},
        {"no hardware ids", withNode({{"hardwareIds", json::array()}}),
         "/storage/adapters/0/node/hardwareIds: needs at least one hardware id"},
        {"an empty description", withNode({{"description", ""}}),
         "/storage/adapters/0/node/description: is empty or holds a NUL"},
        {"a location with a NUL", withNode({{"location", std::string("Channel\0 1", 10)}}),
         "/storage/adapters/0/node/location: is empty or holds a NUL"},
        {"a negative UI number", withNode({{"uiNumber", -1}}),
         "/storage/adapters/0/node/uiNumber: -1 is out of range"},
        {"a node status", withNode({{"status", "FAILED"}}), "/storage/adapters/0/node/status: unknown key"},
        {"one instance id twice",
         [&] {
             json a = adapter("a0"), b = adapter("b0");
             a["node"] = {{"instanceId", "PCI\\X\\0"}};
             b["node"] = {{"instanceId", "pci\\x\\0"}};
             return storage(json::array({a, b}));
         }(),
         "/storage/adapters/1/node: another device node has the instance id \"pci\\x\\0\""},
        {"a channel with PCI identifiers",
         withIde([](json& a) { a["pci"] = {{"vendor", "E0A2"}, {"device", "0D40"}}; }),
         "/storage/adapters/0/pci: an IDE channel has its controller's PCI identifiers"},
        {"a channel of no controller", withIde([](json& a) { a["ide"]["controller"] = "ide9"; }),
         "/storage/adapters/0/ide/controller: \"ide9\" names no IDE controller"},
        {"a third channel", withIde([](json& a) { a["ide"]["channel"] = 2; }),
         "/storage/adapters/0/ide/channel: 2 is out of range"},
        {"a channel not run by ATAPI", withIde([](json& a) { a["service"] = "storahci"; }),
         "/storage/adapters/0/service: an IDE channel runs the \"ATAPI\" service"},
        {"one channel twice",
         [&] {
             json second = ide;
             second["name"] = "ide0again";
             return storage(json::array({ide, second}), controllers);
         }(),
         "/storage/adapters/1/ide: another device node has the instance id"},
        {"two controllers of one name",
         storage(json::array(), json::array({controllers[0], controllers[0]})),
         "/storage/ideControllers/1/name: another IDE controller is named \"ide0\""},
        {"a controller without PCI identifiers", storage(json::array(), json::array({{{"name", "ide0"}}})),
         "/storage/ideControllers/0/pci: is missing"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(load(machine({{"storage", c.storage}}), &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

} // namespace
