#include "sim/machine.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace sim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Temporary machine folders are named after the process that owns them, so
// a folder left by a process that died without cleaning up is removed by the
// next process that makes one.
void removeStaleFolders() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
        const std::string name = entry.path().filename().string();
        static const std::string prefix = "ostrel-machine-";
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

std::string makeTemporaryFolder() {
    static std::once_flag staleRemoved;
    std::call_once(staleRemoved, removeStaleFolders);
    std::string pattern = "/tmp/ostrel-machine-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder for the simulated machine");
    }
    return pattern;
}

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw std::runtime_error("machine description " + path + ": " + what);
}

template <class T>
T field(const json& object, const char* name, T fallback, const std::string& path) {
    auto it = object.find(name);
    if (it == object.end()) {
        return fallback;
    }
    const std::string quoted = std::string("field \"") + name + "\"";
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // Numbers are checked against the range of their field, never cut down.
        if (!it->is_number_integer()) {
            fail(path, quoted + " has the wrong type");
        }
        const bool fits = it->is_number_unsigned()
                              ? it->template get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max())
                              : std::in_range<T>(it->template get<int64_t>());
        if (!fits) {
            fail(path, quoted + " is out of range");
        }
    }
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        fail(path, quoted + " has the wrong type");
    }
}

void readOs(const json& os, OsIdentity& out, const std::string& path) {
    if (!os.is_object()) {
        fail(path, "\"os\" must be an object");
    }
    out.major = field<uint32_t>(os, "major", out.major, path);
    out.minor = field<uint32_t>(os, "minor", out.minor, path);
    out.build = field<uint32_t>(os, "build", out.build, path);
    out.servicePack = field<std::string>(os, "servicePack", out.servicePack, path);
    out.servicePackMajor = field<uint16_t>(os, "servicePackMajor", out.servicePackMajor, path);
    out.servicePackMinor = field<uint16_t>(os, "servicePackMinor", out.servicePackMinor, path);
    out.productType = field<uint8_t>(os, "productType", out.productType, path);
    out.suiteMask = field<uint16_t>(os, "suiteMask", out.suiteMask, path);
    out.productInfo = field<uint32_t>(os, "productInfo", out.productInfo, path);
    out.serverR2 = field<int>(os, "serverR2", out.serverR2, path);
}

Drive readDrive(const json& d, const fs::path& base, Machine& machine, const std::string& path) {
    if (!d.is_object()) {
        fail(path, "each drive must be an object");
    }
    const std::string letter = field<std::string>(d, "letter", "", path);
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
        fail(path, "a drive needs a one-letter \"letter\"");
    }
    Drive drive;
    drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    const std::string folder = field<std::string>(d, "folder", "", path);
    if (folder.empty()) {
        fail(path, std::string("drive ") + drive.letter + ": needs a \"folder\"");
    }
    fs::path source = fs::path(folder).is_absolute() ? fs::path(folder) : base / folder;
    std::error_code ec;
    if (field<bool>(d, "copy", false, path)) {
        if (!fs::is_directory(source)) {
            fail(path, "drive folder " + source.string() + " is not a folder");
        }
        drive.source = fs::canonical(source).string();
        // Runs work on a copy, so the described folder stays as it is.
        if (machine.ownedFolder.empty()) {
            machine.ownedFolder = makeTemporaryFolder();
        }
        fs::path target = fs::path(machine.ownedFolder) / std::string(1, drive.letter);
        fs::create_directories(target, ec);
        if (fs::exists(source)) {
            fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            if (ec) {
                fail(path, "cannot copy drive folder " + source.string() + ": " + ec.message());
            }
        }
        source = target;
    } else {
        fs::create_directories(source, ec);
    }
    if (!fs::is_directory(source)) {
        fail(path, "drive folder " + source.string() + " is not a folder");
    }
    drive.folder = fs::canonical(source).string();
    drive.volume = field<std::string>(d, "volume", "", path);
    drive.disk = field<int>(d, "disk", -1, path);
    return drive;
}

std::mutex& machineMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::shared_ptr<const Machine>& machineSlot() {
    static auto* slot = new std::shared_ptr<const Machine>;
    return *slot;
}

void removeOwnedFolderAtExit() {
    std::lock_guard<std::mutex> guard(machineMutex());
    if (machineSlot() && !machineSlot()->ownedFolder.empty()) {
        std::error_code ec;
        fs::remove_all(machineSlot()->ownedFolder, ec);
    }
}

void registerCleanupOnce() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(removeOwnedFolderAtExit);
    }
}

} // namespace

Machine::~Machine() {
    if (!ownedFolder.empty()) {
        std::error_code ec;
        fs::remove_all(ownedFolder, ec);
    }
}

const Drive* Machine::drive(char letter) const {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const Drive& d : drives) {
        if (d.letter == upper) {
            return &d;
        }
    }
    return nullptr;
}

const Drive* Machine::systemDrive() const {
    return windowsDirectory.empty() ? nullptr : drive(windowsDirectory[0]);
}

std::unique_ptr<Machine> Machine::load(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("machine description " + path + ": cannot be read");
    }
    json doc;
    try {
        doc = json::parse(in, nullptr, true, true);
    } catch (const json::parse_error& e) {
        fail(path, std::string("malformed JSON: ") + e.what());
    }
    if (!doc.is_object()) {
        fail(path, "the top level must be an object");
    }
    auto machine = std::make_unique<Machine>();
    machine->descriptionPath = path;
    const fs::path base = fs::absolute(fs::path(path)).parent_path();
    machine->hostName = field<std::string>(doc, "hostName", machine->hostName, path);
    machine->fullyQualifiedName = field<std::string>(doc, "fullyQualifiedName", machine->fullyQualifiedName, path);
    machine->model = field<std::string>(doc, "model", machine->model, path);
    if (auto it = doc.find("os"); it != doc.end()) {
        readOs(*it, machine->os, path);
    }
    machine->processorArchitecture =
        field<uint16_t>(doc, "processorArchitecture", machine->processorArchitecture, path);
    machine->processorCount = field<uint32_t>(doc, "processorCount", machine->processorCount, path);
    machine->locale = field<uint32_t>(doc, "locale", machine->locale, path);
    machine->shortDateFormat = field<std::string>(doc, "shortDateFormat", machine->shortDateFormat, path);
    if (auto it = doc.find("timeZone"); it != doc.end()) {
        if (!it->is_object()) {
            fail(path, "\"timeZone\" must be an object");
        }
        machine->timeZoneName = field<std::string>(*it, "name", machine->timeZoneName, path);
        machine->timeZoneOffsetMinutes = field<int>(*it, "offsetMinutes", 0, path);
        if (machine->timeZoneOffsetMinutes < -14 * 60 || machine->timeZoneOffsetMinutes > 14 * 60) {
            fail(path, "\"timeZone.offsetMinutes\" is out of range");
        }
    }
    machine->windowsDirectory = field<std::string>(doc, "windowsDirectory", machine->windowsDirectory, path);
    machine->currentDirectory = field<std::string>(doc, "currentDirectory", machine->currentDirectory, path);
    auto drives = doc.find("drives");
    if (drives == doc.end() || !drives->is_array() || drives->empty()) {
        fail(path, "\"drives\" must list at least one drive");
    }
    std::set<char> letters;
    for (const json& d : *drives) {
        Drive drive = readDrive(d, base, *machine, path);
        if (!letters.insert(drive.letter).second) {
            fail(path, std::string("drive ") + drive.letter + ": is described twice");
        }
        machine->drives.push_back(std::move(drive));
    }
    if (machine->windowsDirectory.size() < 3 || machine->windowsDirectory[1] != ':' ||
        machine->systemDrive() == nullptr) {
        fail(path, "\"windowsDirectory\" must lie on a described drive");
    }
    if (machine->currentDirectory.size() < 3 || machine->currentDirectory[1] != ':' ||
        machine->currentDirectory[2] != '\\' || machine->drive(machine->currentDirectory[0]) == nullptr) {
        fail(path, "\"currentDirectory\" must be a full path on a described drive");
    }
    if (auto it = doc.find("environment"); it != doc.end()) {
        if (!it->is_object()) {
            fail(path, "\"environment\" must be an object of texts");
        }
        for (auto& [name, value] : it->items()) {
            if (!value.is_string() || name.empty() || name.find('=') != std::string::npos) {
                fail(path, "environment variable \"" + name + "\" must have a text value and a name without '='");
            }
            machine->environment.emplace_back(name, value.get<std::string>());
        }
    }
    return machine;
}

std::unique_ptr<Machine> Machine::makeDefault() {
    auto machine = std::make_unique<Machine>();
    machine->ownedFolder = makeTemporaryFolder();
    const fs::path c = fs::path(machine->ownedFolder) / "C";
    std::error_code ec;
    fs::create_directories(c / "Windows" / "System32", ec);
    fs::create_directories(c / "Windows" / "Temp", ec);
    Drive drive;
    drive.letter = 'C';
    drive.folder = fs::canonical(c).string();
    drive.disk = 0;
    machine->drives.push_back(drive);
    machine->environment = {
        {"SystemDrive", "C:"},
        {"SystemRoot", "C:\\Windows"},
        {"windir", "C:\\Windows"},
        {"TEMP", "C:\\Windows\\Temp"},
        {"TMP", "C:\\Windows\\Temp"},
        {"COMPUTERNAME", machine->hostName},
        {"PROCESSOR_ARCHITECTURE", "AMD64"},
        {"OS", "Windows_NT"},
    };
    return machine;
}

std::shared_ptr<const Machine> currentMachine() {
    std::lock_guard<std::mutex> guard(machineMutex());
    auto& slot = machineSlot();
    if (!slot) {
        std::unique_ptr<Machine> machine;
        // The only variable of the real environment the stand-in reads.
        const char* description = std::getenv("OSTREL_MACHINE");
        if (description != nullptr && *description != '\0') {
            try {
                machine = Machine::load(description);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "ostrel: %s; using the default machine\n", e.what());
            }
        }
        if (!machine) {
            machine = Machine::makeDefault();
        }
        slot = std::move(machine);
        registerCleanupOnce();
    }
    return slot;
}

void setCurrentMachine(std::unique_ptr<Machine> machine) {
    std::shared_ptr<const Machine> previous;
    {
        std::lock_guard<std::mutex> guard(machineMutex());
        previous = std::move(machineSlot());
        machineSlot() = std::move(machine);
        registerCleanupOnce();
    }
    // The previous machine (and its temporary folder) goes once no caller holds it.
}

} // namespace sim
