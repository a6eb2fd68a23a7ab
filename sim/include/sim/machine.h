// The simulated machine: identity, drives, environment, clock and the host's
// settings, read from a JSON description (see examples/machine/README.md).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_settings.h"
#include "sim/management_processor.h"
#include "sim/programs.h"
#include "sim/registry.h"
#include "sim/storage_description.h"

namespace sim {

struct Drive {
    char letter = 'C';        // upper case
    std::string folder;       // absolute host folder the drive maps to
    // For a drive worked on as a copy: the folder it was copied from. Host
    // paths inside it (a process's current directory, say) name the same
    // places on the drive.
    std::string source;
    std::string volume;       // volume name ("" when none given)
    int disk = -1;            // disk number, -1 when none given
};

struct OsIdentity {
    uint32_t major = 6;
    uint32_t minor = 3;
    uint32_t build = 9600;
    std::string servicePack;        // "Service Pack 1" or ""
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
    uint8_t productType = 3;        // 1 workstation, 2 domain controller, 3 server
    uint16_t suiteMask = 0;
    uint32_t productInfo = 7;       // GetProductInfo type
    int serverR2 = 0;               // GetSystemMetrics(SM_SERVERR2)
};

// A file's version resource: one language / code page pair and its
// FileVersion string.
struct FileVersion {
    std::string path;  // full Windows path, as described
    uint16_t language = 0x0409;
    uint16_t codePage = 0x04B0;
    std::string fileVersion;
};

// How the machine's clock runs.
struct ClockSettings {
    bool virtualTime = false;
    // The local date and time the clock starts at, in seconds since 1970
    // (read as if UTC); none: the clock runs from the present.
    std::optional<int64_t> startLocal;
};

struct Machine {
    std::string descriptionPath;    // "" for the default machine
    std::string hostName = "SIMHOST";
    std::string fullyQualifiedName = "simhost.example.test";
    std::string model = "Simulated Server";
    OsIdentity os;
    uint16_t processorArchitecture = 9;
    uint32_t processorCount = 4;
    uint32_t locale = 0x0409;
    std::string shortDateFormat = "M/d/yyyy";
    std::string timeZoneName = "UTC";
    int timeZoneOffsetMinutes = 0;  // local = UTC + offset
    std::string windowsDirectory = "C:\\Windows";
    std::vector<Drive> drives;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string currentDirectory = "C:\\";
    std::optional<ClockSettings> clock;  // none: the clock is left as it runs
    plat::HostSettings host;
    Registry registry;
    StorageDescription storage;
    std::vector<FileVersion> files;  // files that carry a version resource
    std::vector<Program> programs;   // programs a process can be started from
    // The server's management processor, reached through "BrlCi.dll"; none
    // when absent.
    std::optional<ManagementProcessorDescription> managementProcessor;
    // A temporary folder this machine owns and removes when it goes away.
    std::string ownedFolder;

    ~Machine();

    const Drive* drive(char letter) const;
    const Drive* systemDrive() const;

    // Reads a description; throws std::runtime_error naming the file and the
    // JSON path of the first field that cannot be used.
    static std::unique_ptr<Machine> load(const std::string& path);
    // C: on a fresh temporary folder, with Windows and Temp folders.
    static std::unique_ptr<Machine> makeDefault();
};

// The machine of this process: the description named by OSTREL_MACHINE, else
// the default machine. A named description that cannot be used ends the
// process with kUnusableDescription after saying why on the error stream.
constexpr int kUnusableDescription = 14;
std::shared_ptr<const Machine> currentMachine();
// Makes `machine` the process's machine and starts its clock as described.
void setCurrentMachine(std::unique_ptr<Machine> machine);
// Writes the state of the devices of the storage last made to the
// device-state file its machine's description names; nothing when no
// storage was made for it or it names none. Runs when the machine goes away:
// when another takes its place and at the process's exit.
void saveDeviceState();

} // namespace sim
