/*
 * Reads the description's list of drives into machine.drives, appending them in description order.
 * Each entry needs a letter A to Z that no other entry uses and an existing folder; a relative
 * folder is resolved against the folder of the description's source. When "copy" is set, the
 * folder is copied under a folder the machine owns, created on first need and shared by every
 * copied drive. A run then works on the copy instead of the described folder.
 */
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>

#include "../ascii.h"
#include "../machine_folder.h"
#include "sections.h"

namespace sim::description {
namespace {

namespace fs = std::filesystem;

// Only a one-character text is upper-cased, so "c" gives 'C'. An empty text or a longer one such
// as "cd" becomes '\0', which lies outside A-Z and fails.
char readLetter(const Value& value) {
    const std::string letter = value.text();
    const char upper = letter.size() == 1 ? asciiUpper(letter[0]) : '\0';
    if (upper < 'A' || upper > 'Z') {
        value.fail("\"" + letter + "\" is not one letter A to Z");
    }
    return upper;
}

// The drive's folder on this computer; a copy when the description asks for
// one, so runs leave the described folder as it is.
void placeFolder(const Value& folderValue, bool copy, Drive& drive, Machine& machine) {
    const std::string folder = folderValue.text();
    // A relative folder is taken from the folder the description came from, not from the process's
    // working directory.
    const fs::path described = fs::path(folder).is_absolute() ? fs::path(folder) : folderValue.source().folder / folder;
    std::error_code ec;
    // The error_code form of is_directory keeps a missing or unreadable path from throwing, so it
    // is reported through fail instead.
    if (folder.empty() || !fs::is_directory(described, ec)) {
        folderValue.fail(described.string() + " is not a folder");
    }
    fs::path used = described;
    // drive.source keeps the canonical described path. Each copied drive goes to a subfolder named
    // by its letter, for example <owned folder>/C, so two copied drives never share a folder.
    if (copy) {
        drive.source = fs::canonical(described).string();
        if (machine.ownedFolder.empty()) {
            machine.ownedFolder = makeMachineFolder();
        }
        used = fs::path(machine.ownedFolder) / std::string(1, drive.letter);
        fs::copy(described, used, fs::copy_options::recursive, ec);
        if (ec) {
            folderValue.fail("cannot copy " + described.string() + ": " + ec.message());
        }
    }
    // drive.folder is the canonical form of whichever folder is used: the described one, or the
    // copy.
    drive.folder = fs::canonical(used).string();
}

} // namespace

void readDrives(const Value& drives, Machine& machine) {
    if (drives.isEmptyArray()) {
        drives.fail("at least one drive is needed");
    }
    std::set<char> letters;
    drives.array([&](const Value& entry) {
        Drive drive;
        entry.object([&](Object& o) {
            o.required("letter", [&](const Value& v) {
                drive.letter = readLetter(v);
                if (!letters.insert(drive.letter).second) {
                    v.fail(std::string("drive ") + drive.letter + ": is described twice");
                }
            });
            // placeFolder uses both drive.letter and `copy`, so both are read before "folder" in
            // this lambda.
            bool copy = false;
            o.field("copy", copy);
            o.required("folder", [&](const Value& v) { placeFolder(v, copy, drive, machine); });
            o.field("volume", drive.volume);
            // "disk" is range-checked to 0 through the largest int.
            o.field("disk", drive.disk, 0, std::numeric_limits<int>::max());
        });
        machine.drives.push_back(std::move(drive));
    });
}

} // namespace sim::description
