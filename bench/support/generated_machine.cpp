/*
 * Builds the benchmarks' machine descriptions as ordered JSON and writes each one to machine.json
 * in the caller's folder. driveMachineShape turns a drive count into counts of controllers,
 * adapters and expanders; writeDriveMachine fills the RAID controllers first and the host bus
 * adapters after them, with one running drive index, so every drive's name, serial and SAS address
 * differ across the whole machine. writeProcessorMachine puts one plain drive and the enclosure
 * processors on a single controller. Both start from frame, which also creates the folder's C
 * subfolder. ScratchFolder gives each process a folder of its own, emptied when made and removed
 * when destroyed.
 */
#include "support/generated_machine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

namespace benchsupport {
namespace {

using Json = nlohmann::ordered_json;

// The last controller takes whatever is left, so only it can hold fewer than 256.
constexpr std::size_t kDrivesPerController = 256;
constexpr std::size_t kExpandersPerAdapter = 8;
// With eight expanders of 24, one adapter serves at most 192 drives.
constexpr std::size_t kDrivesPerExpander = 24;

// Upper-case hex padded with zeros to at least `digits` places; a longer value keeps all its
// digits, e.g. hex(255, 4) is "00FF" and hex(0x12345, 4) is "12345".
std::string hex(unsigned long long value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, value);
    return text;
}

// Drive `index` of the machine: its serial number and SAS address are its own.
std::string serial(std::size_t index) { return "GEN" + hex(index, 8); }
// Sixteen hex digits in all, e.g. drive 5 gets 5000C50000100005; it is the SAS drive's naa, the
// SATA drive's worldWideName and the device address behind an expander.
std::string sasAddress(std::size_t index) { return "5000C5" + hex(0x100000 + index, 10); }
// Indices 3, 7, 11 and so on are SATA, one drive in four.
bool sata(std::size_t index) { return index % 4 == 3; }

Json ata(std::size_t index)
{
    return {{"model", "SIMSATA HDD 4TB"}, {"serial", serial(index)}, {"firmware", "SG04"},
            {"sectors", 7814037168ull}, {"worldWideName", sasAddress(index)}};
}

Json scsiIdentity(std::size_t index)
{
    return {{"vendor", "SIMVEND"}, {"product", "SIMSAS 2400"}, {"revision", "A100"}, {"serial", serial(index)},
            {"naa", sasAddress(index)}};
}

// Drive `index` as a SATA drive (every fourth) or a SAS drive, added to the
// description of its place.
void describeDrive(std::size_t index, Json& drive)
{
    // The index alone picks the kind, so a drive is SATA or SAS the same way on a controller as
    // behind an expander.
    if (sata(index)) {
        drive["kind"] = "sataDisk";
        drive["ata"] = ata(index);
    } else {
        drive["kind"] = "scsiDisk";
        drive["identity"] = scsiIdentity(index);
    }
}

Json driver(const std::string& name)
{
    return {{"name", name}, {"description", "Simulated storage driver"}, {"revision", Json::array({1, 0, 0, 1})}};
}

// The description's frame: drive C: on the folder's own C, the virtual clock.
Json frame(const std::filesystem::path& folder)
{
    // create_directories does nothing when the folder already exists; the adapters array starts
    // empty for the callers to fill.
    std::filesystem::create_directories(folder / "C");
    return {{"drives", Json::array({{{"letter", "C"}, {"folder", "C"}}})},
            {"clock", {{"time", "virtual"}}},
            {"storage", {{"adapters", Json::array()}}}};
}

// A RAID controller of the sample's model behind its CISS driver.
Json raidController(std::size_t number, unsigned port, Json physical)
{
    // The number gives the name, the serial and the PCI bus 16 + number, so controller 1 sits on
    // bus 17.
    const std::string n = std::to_string(number);
    // The port gives the controller's \\.\ScsiN: object; callers hand out ports in increasing
    // order so no two adapters share one.
    return {{"name", "ctrl" + n},
            {"pci", {{"vendor", "E0A1"}, {"device", "0C10"}, {"subsystemVendor", "E0B1"}, {"subsystem", "0101"}}},
            {"service", "XQCISSS3"},
            {"objects", Json::array({"\\\\.\\Scsi" + std::to_string(port) + ":"})},
            {"ciss",
             {{"firmware", "2.60"},
              {"serial", "GENCTRL" + n},
              {"bus", 16 + number},
              {"device", 0},
              {"function", 0},
              {"driver", driver("xqcisss3.sys")},
              {"maxPhysicalDrives", 1024},
              {"physical", std::move(physical)}}}};
}

std::string write(const std::filesystem::path& folder, const Json& description)
{
    const std::filesystem::path path = folder / "machine.json";
    // Overwrites any earlier machine.json in the folder, with one space of indentation per level.
    std::ofstream(path) << description.dump(1);
    return path.string();
}

}  // namespace

// The process id keeps two runs at once apart; the remove_all first clears a folder left by an
// earlier process with the same id. Both calls throw on failure.
ScratchFolder::ScratchFolder(const std::string& name)
    : path_(std::filesystem::temp_directory_path() / ("ostrel-bench-" + name + "-" + std::to_string(::getpid())))
{
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

DriveMachineShape driveMachineShape(std::size_t drives)
{
    DriveMachineShape shape;
    shape.drives = drives;
    // Worked for 1000 drives: 500 RAID drives on 2 controllers (256 and 244), 500 adapter drives
    // on 21 expanders (20 of 24, one of 20), 21 expanders on 3 adapters (8, 8, 5). Zero drives
    // gives all counts zero.
    const std::size_t raidDrives = (drives + 1) / 2;
    const std::size_t hbaDrives = drives - raidDrives;
    shape.raidControllers = (raidDrives + kDrivesPerController - 1) / kDrivesPerController;
    shape.expanders = (hbaDrives + kDrivesPerExpander - 1) / kDrivesPerExpander;
    shape.hostBusAdapters = (shape.expanders + kExpandersPerAdapter - 1) / kExpandersPerAdapter;
    return shape;
}

std::string writeDriveMachine(const std::filesystem::path& folder, std::size_t drives)
{
    const DriveMachineShape shape = driveMachineShape(drives);
    Json description = frame(folder);
    Json& adapters = description["storage"]["adapters"];
    // One port counter across both loops: controllers take ports 0 upward and the adapters
    // continue from there.
    unsigned port = 0;
    std::size_t next = 0;  // the next drive's index in the machine

    const std::size_t raidDrives = (drives + 1) / 2;
    for (std::size_t c = 0; c < shape.raidControllers; ++c) {
        Json physical = Json::array();
        // next counts only RAID drives so far, so raidDrives - next is what remains for this and
        // later controllers.
        const std::size_t count = std::min(kDrivesPerController, raidDrives - next);
        for (std::size_t d = 0; d < count; ++d, ++next) {
            // number restarts at 0 on each controller, while the name uses the machine-wide index.
            Json drive = {{"name", "drive" + std::to_string(next)}, {"number", d}};
            describeDrive(next, drive);
            physical.push_back(std::move(drive));
        }
        adapters.push_back(raidController(c, port++, std::move(physical)));
    }

    // Each adapter phy leads to an expander of its own, whose first phy goes
    // back to the adapter and the others to its drives.
    for (std::size_t a = 0; a < shape.hostBusAdapters; ++a) {
        const std::string name = "hba" + std::to_string(a);
        Json phys = Json::array();
        Json devices = Json::array();
        // The next < drives test stops the last adapter early, e.g. the third adapter of the
        // 1000-drive machine gets 5 expanders.
        for (std::size_t e = 0; e < kExpandersPerAdapter && next < drives; ++e) {
            const std::string expander = name + "exp" + std::to_string(e);
            phys.push_back({{"port", e}, {"attached", expander}});
            // The expander's first phy leads back to the adapter, so its drives are attached from
            // its second phy on.
            Json expanderPhys = Json::array({{{"attached", name}}});
            const std::size_t count = std::min(kDrivesPerExpander, drives - next);
            for (std::size_t d = 0; d < count; ++d, ++next) {
                const std::string drive = "drive" + std::to_string(next);
                expanderPhys.push_back({{"attached", drive}});
                Json device = {{"name", drive}, {"address", sasAddress(next)}};
                describeDrive(next, device);
                devices.push_back(std::move(device));
            }
            // The expander follows its own drives in devices; its address uses a + 1 in the upper
            // half, e.g. adapter 0's expander 2 is 500605B000010002, apart from the adapter's own
            // 500605B0 + hex(a, 8).
            devices.push_back({{"name", expander},
                               {"address", "500605B0" + hex(0x10000 * (a + 1) + e, 8)},
                               {"kind", "expander"},
                               {"phys", std::move(expanderPhys)}});
        }
        // Adapters sit on PCI bus 128 + a and slot 3 + a.
        adapters.push_back(
            {{"name", name},
             {"pci", {{"vendor", "E0A2"}, {"device", "0D10"}, {"subsystemVendor", "E0B2"}, {"subsystem", "0011"}}},
             {"service", "LSI_SAS2"},
             {"objects", Json::array({"\\\\.\\Scsi" + std::to_string(port++) + ":"})},
             {"csmi",
              {{"driver", driver("simsas2")},
               {"controller",
                {{"serial", "GENHBA" + std::to_string(a)},
                 {"slot", 3 + a},
                 {"bus", 128 + a},
                 {"device", 0},
                 {"function", 0},
                 {"firmware", Json::array({16, 0, 1, 0})},
                 {"bios", Json::array({8, 37, 0, 0})}}},
               {"sasAddress", "500605B0" + hex(a, 8)},
               {"phys", std::move(phys)}}},
             {"devices", std::move(devices)}});
    }
    return write(folder, description);
}

std::string writeProcessorMachine(const std::filesystem::path& folder, std::size_t processors,
                                  const std::string& product, const std::filesystem::path& image,
                                  unsigned absentMilliseconds)
{
    Json description = frame(folder);
    // Every processor shares this one image entry, whose revision 0200 differs from the 0100 each
    // processor reports.
    const Json images = Json::array({{{"file", image.string()}, {"revision", "0200"}}});
    // drive0 takes number 0 and drive 0's identity, so the processors are numbered from 1 to stay
    // apart from it.
    Json physical = Json::array(
        {{{"name", "drive0"}, {"number", 0}, {"kind", "scsiDisk"}, {"identity", scsiIdentity(0)}}});
    Json boxes = Json::array();
    for (std::size_t i = 0; i < processors; ++i) {
        const unsigned number = static_cast<unsigned>(i + 1);
        // Processor i + 1 sits alone in box i + 1, that number serving as both the box's index and
        // its number.
        const unsigned box = number;
        boxes.push_back({{"index", box},
                         {"number", box},
                         {"product", "SIMBKPL"},
                         {"specials", Json::array({{{"type", 6}, {"number", number}}})}});
        physical.push_back({{"name", "sep" + std::to_string(number)},
                            {"number", number},
                            {"kind", "enclosure"},
                            {"identity",
                             {{"vendor", "SIMVEND"},
                              {"product", product},
                              {"revision", "0100"},
                              {"serial", "GENSEP" + std::to_string(number)},
                              {"naa", "5000C50000AB" + hex(number, 4)}}},
                            {"placement", {{"box", box}, {"boxIndex", box}}},
                            {"firmwareImages", images},
                            {"restart", {{"absentMilliseconds", absentMilliseconds}}}});
    }
    // The boxes go under the controller's ciss object after raidController builds it; the single
    // controller takes number 0 and port 0.
    Json controller = raidController(0, 0, std::move(physical));
    controller["ciss"]["boxes"] = std::move(boxes);
    description["storage"]["adapters"].push_back(std::move(controller));
    return write(folder, description);
}

}  // namespace benchsupport
