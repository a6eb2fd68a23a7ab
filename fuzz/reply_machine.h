// A machine of one adapter, for the fuzz targets that hand a simulated
// device's replies to the storage library: loaded and discovered once per
// process; then for each input the target gives the device the input as a
// reply and the library runs, on a copy of the discovered tree, only the
// operations that send the command the reply answers, reading it through the
// real pass-through and the simulated device; then the machine starts again
// as loaded, so that no input sees what an earlier one left.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "sim/request_log.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/CommandCache.h"

namespace replyfuzz {

// The device objects where the replies are set: the disk's, and the
// adapter objects of the RAID controller, the CSMI host bus adapter and the
// NVMe drive.
constexpr char kDiskObject[] = "\\\\.\\PhysicalDrive0";
constexpr char kControllerObject[] = "\\\\.\\Scsi1:";
constexpr char kCsmiObject[] = "\\\\.\\Scsi2:";
constexpr char kNvmeObject[] = "\\\\.\\Scsi3:";

// A plain SAS adapter with a solid-state SCSI disk that keeps a wear log.
constexpr char kScsiDiskAdapter[] =
    R"({"name":"g0","pci":{"vendor":"E0A2","device":"0D20","subsystemVendor":"E0B2","subsystem":"0021"},)"
    R"("service":"plainsas","node":{"instanceId":"PCI\\G\\0","location":"PCI bus 6, device 0, function 0"},)"
    R"("targets":[{"name":"d0","address":{"path":0,"target":0,"lun":0},"kind":"scsiDisk",)"
    R"("objects":["\\\\.\\PhysicalDrive0"],"identity":{"vendor":"SIMVEND","product":"SIMSAS 1200",)"
    R"("revision":"A100","serial":"SER0","naa":"5000C500000000D0"},"rotationRate":1,)"
    R"("blockCharacteristicsPage":true,"logPages":{"wear":{"powerOnHours":1200,"utilization":150}}}]})";

// A plain SAS adapter with a rotating SCSI disk without the block device
// characteristics page: its rotation rate comes from a mode page.
constexpr char kRotatingDiskAdapter[] =
    R"({"name":"g0","pci":{"vendor":"E0A2","device":"0D20","subsystemVendor":"E0B2","subsystem":"0021"},)"
    R"("service":"plainsas","node":{"instanceId":"PCI\\G\\0","location":"PCI bus 6, device 0, function 0"},)"
    R"("targets":[{"name":"d0","address":{"path":0,"target":0,"lun":0},"kind":"scsiDisk",)"
    R"("objects":["\\\\.\\PhysicalDrive0"],"identity":{"vendor":"SIMVEND","product":"SIMSAS 1200",)"
    R"("revision":"A100","serial":"SER0","naa":"5000C500000000D0"},"rotationRate":7200}]})";

// An AHCI adapter with an ATA disk.
constexpr char kAtaDiskAdapter[] =
    R"({"name":"ahci0","pci":{"vendor":"E0A2","device":"0D30","subsystemVendor":"E0B2","subsystem":"0031"},)"
    R"("service":"storahci","node":{"instanceId":"PCI\\A\\0","location":"PCI bus 0, device 23, function 0"},)"
    R"("targets":[{"name":"a0","address":{"path":0,"target":0,"lun":0},"kind":"ataDisk",)"
    R"("objects":["\\\\.\\PhysicalDrive0"],"ata":{"model":"SIMATA HDD","serial":"ATA0000001",)"
    R"("firmware":"01.01A01"}}]})";

// A RAID controller with a SAS and a SATA drive and a logical drive on the
// SAS drive. It supports eight logical drives: a reply that claims more
// configured drives than the controller has makes the library ask about every
// number the controller supports, and the default 64 made such an input a
// hundred reads and more.
constexpr char kRaidControllerAdapter[] =
    R"({"name":"ctrl0","pci":{"vendor":"E0A1","device":"0C10","subsystemVendor":"E0B1","subsystem":"0101"},)"
    R"("service":"XQCISSS3","objects":["\\\\.\\Scsi1:"],"ciss":{"firmware":"2.60","slot":1,"maxLogicalDrives":8,)"
    R"("serial":"PCTRL0SERIAL01","bus":2,"driver":{"name":"xqcisss3.sys","description":"Array controller driver",)"
    R"("revision":[106,152,0,1024]},"physical":[{"name":"bay0","number":0,"kind":"scsiDisk",)"
    R"("identity":{"vendor":"XQ","product":"XQSIM0600","revision":"A100","serial":"CTRLSAS0001",)"
    R"("naa":"5000C500000000C1"}},{"name":"bay1","number":1,"kind":"sataDisk","ata":{"model":"SIMATA SSD",)"
    R"("serial":"CTRLSATA0001","firmware":"SA01"}}],"logical":[{"name":"ld0","number":0,)"
    R"("identifier":"600508B1001C4D2A0102030405060700","identity":{"vendor":"SIMVEND",)"
    R"("product":"LOGICAL VOLUME","revision":"2.60","serial":"LD0"},"members":{"data":[0]}}]}})";

// A RAID controller of eight logical drives, as above, with an external
// enclosure (box index 2) whose processor reports its component versions on
// enclosure services pages.
constexpr char kEnclosureControllerAdapter[] =
    R"({"name":"ctrl0","pci":{"vendor":"E0A1","device":"0C10","subsystemVendor":"E0B1","subsystem":"0101"},)"
    R"("service":"XQCISSS3","objects":["\\\\.\\Scsi1:"],"ciss":{"firmware":"2.60","slot":1,"maxLogicalDrives":8,)"
    R"("serial":"PCTRL0SERIAL01","bus":2,"driver":{"name":"xqcisss3.sys","description":"Array controller driver",)"
    R"("revision":[106,152,0,1024]},"boxes":[{"index":2,"number":2,"vendor":"SIMVEND","product":"SIMJBOD 2U24",)"
    R"("firmware":"0100","connector":"1E","flags":1,"bays":24,"serial":"JBOD0001","validFlags":11,)"
    R"("specials":[{"type":6,"number":8}]}],"physical":[{"name":"sep0","number":8,"kind":"enclosure",)"
    R"("identity":{"vendor":"SIMVEND","product":"SIMJBOD 2U24    ","revision":"0100","serial":"SEP0001",)"
    R"("naa":"5000C500000001E8"},"placement":{"connector":"1E","box":2,"boxIndex":2},)"
    R"("ses":{"types":[{"type":2,"elementTexts":["1.20 PS1","1.20 PS2"]},)"
    R"({"type":3,"overallText":"0.40 FANS","elementTexts":["0.40 FAN1"]}]}}]}})";

// A SAS host bus adapter through its CSMI driver, its phys attaching a SAS
// disk and, by a wide port, an expander with a SATA disk behind it.
constexpr char kCsmiHbaAdapter[] =
    R"({"name":"hba0","pci":{"vendor":"E0A2","device":"0D10","subsystemVendor":"E0B2","subsystem":"0011"},)"
    R"("service":"LSI_SAS2","objects":["\\\\.\\Scsi2:"],"node":{"instanceId":"PCI\\H\\0"},)"
    R"("csmi":{"driver":{"name":"simsas2","description":"SAS","revision":[2,51,7,1]},)"
    R"("controller":{"serial":"HBA0SERIAL01","slot":3,"bus":4,"device":0,"function":0,"firmware":[16,0,1,0],)"
    R"("bios":[8,37,0,0]},"sasAddress":"500605B000000000","phys":[{"port":0,"attached":"diskA"},)"
    R"({"port":1,"attached":"exp0"},{"port":1,"attached":"exp0"}]},"devices":[{"name":"diskA",)"
    R"("address":"5000C500000000A1","kind":"scsiDisk","identity":{"vendor":"SIMVEND","product":"SIMSAS A",)"
    R"("revision":"A100","serial":"SASA0001"}},{"name":"exp0","address":"500605B0000000FF","kind":"expander",)"
    R"("phys":[{"attached":"hba0"},{"attached":"hba0"},{"attached":"sataB"}]},{"name":"sataB",)"
    R"("address":"5000C500000000B1","kind":"sataDisk","ata":{"model":"SIMATA SSD","serial":"SATAB0001",)"
    R"("firmware":"SB01"}}]})";

// An NVMe drive behind its miniport driver, with one namespace.
constexpr char kNvmeAdapter[] =
    R"({"name":"nvme0","pci":{"vendor":"E0A3","device":"0E10","subsystemVendor":"E0A3","subsystem":"0E11"},)"
    R"("service":"stornvme","objects":["\\\\.\\Scsi3:"],"node":{"instanceId":"PCI\\N\\0",)"
    R"("location":"PCI bus 7, device 0, function 0"},"nvme":{"vendor":"E0A3","subsystemVendor":"E0A3",)"
    R"("serial":"SIMNVME0000001","model":"SIMNVME 960","firmware":"2B2QEXM7"},"targets":[{"name":"ns1",)"
    R"("address":{"path":0,"target":0,"lun":0},"kind":"nvmeNamespace","eui64":"002538A000000001",)"
    R"("objects":["\\\\.\\PhysicalDrive0"]}]})";

// The devices of the tree the library discovered on the loaded machine (the
// root's children, each with its subtree), which every input starts from.
inline std::vector<Common::shared_ptr<Core::Device>>& LoadedTree()
{
    static std::vector<Common::shared_ptr<Core::Device>> tree;
    return tree;
}

// Each input ends here: the machine's storage as loaded (the input's reply
// and whatever state its requests left go) and an empty request log, so the
// next input meets the machine the first one met. Doing it before the input
// returns also keeps the input's allocations and releases in balance, which
// spares libFuzzer's leak check a second run of the input.
inline void RestartMachine()
{
    plat::test::restartStorage();
    plat::test::requestLog().clear();
}

// Loads the machine of this adapter (its description written to a fresh
// temporary folder) on the machine's virtual clock, so that a wait the
// library makes on a reply costs no real time; runs the target's set-up;
// then has the library discover the whole machine once, as a re-enumeration
// of a fresh root does, and keeps that tree. Ends the process when the
// machine cannot be loaded.
inline void LoadMachine(const std::string& adapter, const std::function<void()>& setUp = {})
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ostrel-reply-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "c");
    std::ofstream(dir / "m.json") << R"({"drives":[{"letter":"C","folder":"c"}],"clock":{"time":"virtual"},)"
                                     R"("storage":{"adapters":[)"
                                  << adapter << "]}}";
    std::string error;
    const bool loaded = plat::test::loadMachine((dir / "m.json").string(), &error);
    std::filesystem::remove_all(dir);
    if (!loaded) {
        std::fprintf(stderr, "reply fuzzing: %s\n", error.c_str());
        std::abort();
    }
    Core::SysMod::SetCommandCacheEnabled(false);
    Operations::RegisterOperations();
    if (setUp) {
        setUp();
    }
    const Common::shared_ptr<Core::Device> root = (new Schema::ModRoot())->GetSharedThis();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    for (Core::Device::ChildIterator it = root->BeginChildren(); it != root->EndChildren(); ++it) {
        LoadedTree().push_back((*it)->CloneTree());
    }
    RestartMachine();
}

// What one input has the library do: the operations that send the command
// whose reply the input is, by name (a discovery, a read or an
// association, on whatever device of the tree it is registered for), and
// nothing else. The devices of the `afresh` type lose their children first,
// so that their discoveries find the devices behind them anew; every other
// device stays as the loaded machine's discovery left it, and a device a
// discovery publishes again takes the new attributes over it, as in a
// re-enumeration of a tree the library holds.
struct Rediscovery {
    std::set<std::string> operations;
    std::string afresh;
};

// Lets the named operations run and no others; no child is marked stale, so
// a device keeps the children its discoveries do not publish again, and
// write operations are left for the lists' next use, which never comes.
class OnlyOperations : public Core::Device::ReenumeratePredicate {
public:
    explicit OnlyOperations(const std::set<std::string>& names) : names_(names) {}
    bool AllowAssociation(Common::shared_ptr<Core::Device>, const std::string& name) override { return Has(name); }
    bool AllowDiscover(Common::shared_ptr<Core::Device>, const std::string& name) override { return Has(name); }
    bool AllowRead(Common::shared_ptr<Core::Device>, const std::string& name) override { return Has(name); }
    bool RegisterWrites() override { return true; }
    bool AllowWrite(Common::shared_ptr<Core::Device>, const std::string&) override { return false; }
    bool MarkChildrenStale(Common::shared_ptr<Core::Device>) override { return false; }

private:
    bool Has(const std::string& name) const { return names_.count(name) != 0; }
    const std::set<std::string>& names_;
};

// Detaches the children of the devices of that type in the subtree.
inline void DropChildrenOfType(const Common::shared_ptr<Core::Device>& device, const std::string& type)
{
    if (device->GetAttributeText(ATTR_NAME_TYPE) == type) {
        while (device->BeginChildren() != device->EndChildren()) {
            device->RemoveDevice(*device->BeginChildren());
        }
        return;
    }
    for (Core::Device::ChildIterator it = device->BeginChildren(); it != device->EndChildren(); ++it) {
        DropChildrenOfType(*it, type);
    }
}

// The loaded tree with the children of the devices of that type dropped,
// made once per type, so that an input copies only what it starts from.
inline const std::vector<Common::shared_ptr<Core::Device>>& TreeWithout(const std::string& afresh)
{
    if (afresh.empty()) {
        return LoadedTree();
    }
    static std::map<std::string, std::vector<Common::shared_ptr<Core::Device>>> trees;
    const auto made = trees.find(afresh);
    if (made != trees.end()) {
        return made->second;
    }
    std::vector<Common::shared_ptr<Core::Device>>& tree = trees[afresh];
    for (const Common::shared_ptr<Core::Device>& device : LoadedTree()) {
        tree.push_back(device->CloneTree());
        DropChildrenOfType(tree.back(), afresh);
    }
    return tree;
}

// Runs the input's operations on a copy of the loaded tree under a fresh
// root, then restarts the machine. Their outcome is not judged: a failure is
// a fair answer to a reply; only a crash or a sanitizer report is a finding.
inline void Rediscover(const Rediscovery& rediscovery)
{
    if (!rediscovery.operations.empty()) {
        const Common::shared_ptr<Core::Device> root = (new Schema::ModRoot())->GetSharedThis();
        for (const Common::shared_ptr<Core::Device>& device : TreeWithout(rediscovery.afresh)) {
            root->AddDevice(device->CloneTree());
        }
        OnlyOperations only(rediscovery.operations);
        root->Reenumerate(only);
    }
    RestartMachine();
}

// Ends the process when a reply could not be set: the machine is not the
// one the target loaded.
inline void Require(bool set)
{
    if (!set) {
        std::fprintf(stderr, "reply fuzzing: the device takes no such reply\n");
        std::abort();
    }
}

}  // namespace replyfuzz
