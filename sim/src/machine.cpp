/*
 * Holds the process-wide simulated machine in one shared slot under a mutex: it is built on first
 * use from the description named by OSTREL_MACHINE, or as a default one-drive machine in a fresh
 * /tmp folder. Replacing it saves device state, swaps the slot, then starts the clock and attaches
 * the management processor for the new machine. A machine's temporary folder is removed by its
 * destructor, at exit for the machine still in the slot, or by a later process once its owner has
 * died.
 */
#include "sim/machine.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "ascii.h"
#include "description/sections.h"
#include "description/strict_json.h"
#include "machine_folder.h"
#include "platform/testing.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// Temporary machine folders are named after the process that owns them, so
// a folder left by a process that died without cleaning up is removed by the
// next process that makes one.
void removeStaleFolders() {
    std::error_code ec;
    // If /tmp cannot be read, ec leaves the iterator empty and the sweep does nothing.
    for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
        const std::string name = entry.path().filename().string();
        static const std::string prefix = "ostrel-machine-";
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        // strtol stops at the dash after the pid: "ostrel-machine-4242-ab12cd" gives 4242, and a
        // name with no digits gives 0 and is skipped.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 only probes; ESRCH means no such process, while EPERM (alive but not ours)
        // keeps the folder.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

} // namespace

std::string makeMachineFolder() {
    static std::once_flag staleRemoved;
    // The stale folders are swept once per process, before its first folder is made.
    std::call_once(staleRemoved, removeStaleFolders);
    std::string pattern = "/tmp/ostrel-machine-" + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp replaces the six Xs in place, so pattern becomes the created path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder for the simulated machine");
    }
    return pattern;
}

namespace {

std::mutex& machineMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::shared_ptr<const Machine>& machineSlot() {
    // Mutex and slot are heap objects never destroyed, so the exit handler can still lock and read
    // them.
    static auto* slot = new std::shared_ptr<const Machine>;
    return *slot;
}

// The slot itself is never destroyed, so the current machine's destructor may not run; this
// handler removes its folder instead.
void removeOwnedFolderAtExit() {
    std::lock_guard<std::mutex> guard(machineMutex());
    if (machineSlot() && !machineSlot()->ownedFolder.empty()) {
        std::error_code ec;
        fs::remove_all(machineSlot()->ownedFolder, ec);
    }
}

// The stand-in's clock runs as the machine's clock section says; without one
// it is left as it runs.
void startClock(const Machine& machine) {
    if (!machine.clock) {
        return;
    }
    plat::test::useVirtualClock(machine.clock->virtualTime);
    if (machine.clock->startLocal) {
        // startLocal is local seconds, so the zone offset is taken off: local 3600 with an offset
        // of +60 minutes gives 0 UTC, set as 0 ms.
        const int64_t utcSeconds = *machine.clock->startLocal - int64_t{machine.timeZoneOffsetMinutes} * 60;
        plat::test::setWallClock(utcSeconds * 1000);
    }
}

void registerCleanupOnce() {
    // Every shown caller holds machineMutex, so this plain flag is set at most once.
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
    // Letters match case-insensitively: drive('c') finds the C drive.
    const char upper = asciiUpper(letter);
    for (const Drive& d : drives) {
        if (d.letter == upper) {
            return &d;
        }
    }
    return nullptr;
}

const Drive* Machine::systemDrive() const {
    // The drive named by the Windows directory's first character, 'C' for "C:\Windows"; null when
    // that directory is empty or names no drive.
    return windowsDirectory.empty() ? nullptr : drive(windowsDirectory[0]);
}

std::unique_ptr<Machine> Machine::load(const std::string& path) {
    // Each failure below is rethrown as runtime_error with this prefix, so the caller sees which
    // file failed.
    const std::string where = "machine description " + path + ": ";
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error(where + "cannot be read");
    }
    description::Json document;
    try {
        document = description::readJson(in);
    } catch (const description::MalformedJson& e) {
        throw std::runtime_error(where + e.what());
    } catch (const description::DescriptionError& e) {
        throw std::runtime_error(where + e.what());
    }
    auto machine = std::make_unique<Machine>();
    machine->descriptionPath = path;
    // Relative paths inside the description resolve against the folder holding the file.
    const description::Source source{path, fs::absolute(fs::path(path)).parent_path()};
    try {
        description::readDescription(document, source, *machine);
    } catch (const description::DescriptionError& e) {
        throw std::runtime_error(where + e.what());
    } catch (const fs::filesystem_error& e) {
        throw std::runtime_error(where + e.what());
    }
    return machine;
}

std::unique_ptr<Machine> Machine::makeDefault() {
    auto machine = std::make_unique<Machine>();
    // The default machine owns its folder, so destroying the machine removes it.
    machine->ownedFolder = makeMachineFolder();
    const fs::path c = fs::path(machine->ownedFolder) / "C";
    std::error_code ec;
    // Errors are ignored here; canonical below throws if C was not created.
    fs::create_directories(c / "Windows" / "System32", ec);
    fs::create_directories(c / "Windows" / "Temp", ec);
    Drive drive;
    drive.letter = 'C';
    drive.folder = fs::canonical(c).string();
    drive.disk = 0;
    machine->drives.push_back(drive);
    // COMPUTERNAME takes whatever hostName a new Machine starts with.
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
    std::shared_ptr<const Machine> loaded;
    {
        std::lock_guard<std::mutex> guard(machineMutex());
        // After the first call every caller shares this machine until setCurrentMachine replaces
        // it.
        if (machineSlot()) {
            return machineSlot();
        }
        // The only variable of the real environment the stand-in reads.
        const char* description = std::getenv("OSTREL_MACHINE");
        // Unset and empty both choose the default machine, whose clock is not started here.
        if (description == nullptr || *description == '\0') {
            machineSlot() = Machine::makeDefault();
            registerCleanupOnce();
            attachManagementProcessor(*machineSlot());
            return machineSlot();
        }
        try {
            machineSlot() = Machine::load(description);
        } catch (const std::exception& e) {
            // A named machine that cannot be used is never replaced by another.
            std::fprintf(stderr, "ostrel: %s\n", e.what());
            std::fflush(nullptr);
            // _Exit skips exit handlers and destructors, so stdio is flushed by hand first; the
            // process ends with kUnusableDescription.
            std::_Exit(kUnusableDescription);
        }
        registerCleanupOnce();
        loaded = machineSlot();
    }
    // Clock and processor setup run after the lock is released, on the copy held in loaded.
    startClock(*loaded);
    attachManagementProcessor(*loaded);
    return loaded;
}

void setCurrentMachine(std::unique_ptr<Machine> machine) {
    // The machine going away keeps its devices' state for its next load.
    saveDeviceState();
    std::shared_ptr<const Machine> previous;
    std::shared_ptr<const Machine> current(std::move(machine));
    {
        std::lock_guard<std::mutex> guard(machineMutex());
        // previous keeps the old machine alive until this function returns, so its destructor and
        // folder removal run outside the lock.
        previous = std::move(machineSlot());
        machineSlot() = current;
        registerCleanupOnce();
    }
    startClock(*current);
    attachManagementProcessor(*current);
    // The previous machine (and its temporary folder) goes once no caller holds it.
}

} // namespace sim
