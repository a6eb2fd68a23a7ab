#include "fault_names.h"
#include "sections.h"

namespace sim::description {
namespace {

struct Section {
    const char* key;
    bool required;
    void (*read)(const Value&, Machine&);
};

// The sections in reading order: drives come before the checks that need
// them. A new section is one row here and its reader in sections.h.
const Section kSections[] = {
    {"os", false, readOs},
    {"timeZone", false, readTimeZone},
    {"drives", true, readDrives},
    {"environment", false, readEnvironment},
    {"clock", false, readClock},
    {"host", false, readHost},
    {"registry", false, readRegistry},
    {"storage", false, readStorage},
    {"files", false, readFiles},
    {"programs", false, readPrograms},
    {"managementProcessor", false, readManagementProcessor},
};

} // namespace

bool onDrive(const Machine& machine, const std::string& path, bool needsSeparator) {
    return path.size() >= 2 && path[1] == ':' && machine.drive(path[0]) != nullptr &&
           (!needsSeparator || (path.size() >= 3 && path[2] == '\\'));
}

void readDescription(const Json& document, const Source& source, Machine& machine) {
    const Value root(document, "", source);
    root.object([&](Object& top) {
        readIdentity(top, machine);
        for (const Section& section : kSections) {
            const auto read = [&](const Value& value) { section.read(value, machine); };
            if (section.required) {
                top.required(section.key, read);
            } else {
                top.optional(section.key, read);
            }
        }
        checkFaultActions(machine);
        if (machine.windowsDirectory.size() < 3 || !onDrive(machine, machine.windowsDirectory, true)) {
            throw DescriptionError("/windowsDirectory", machine.windowsDirectory + " does not lie on a described drive");
        }
        if (!onDrive(machine, machine.currentDirectory, true)) {
            throw DescriptionError("/currentDirectory",
                                   machine.currentDirectory + " is not a full path on a described drive");
        }
    });
}

} // namespace sim::description
