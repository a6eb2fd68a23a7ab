/*
 * Maps Windows paths onto the host folders of the simulated machine's drives. normalise works on
 * text alone: it resolves the path against the machine's current directory into "X:\a\b" form.
 * mapPath then finds the drive's host folder and walks each element, matching existing host
 * entries ignoring case. Once one element is missing, the rest are appended as given.
 * hostToWindows goes the other way, matching a canonical host path against each drive's folders by
 * prefix. The current directory is read from MachineState under its mutex.
 */
#include "path_mapping.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

#include "machine_state.h"
#include "platform/command_line.h"
#include "text.h"

namespace plat::detail {
namespace {

// Slashes are already turned into backslashes by the time this runs, so "//./x" also matches.
bool startsWithObjectPrefix(std::u16string_view p) {
    return p.size() >= 4 && p[0] == u'\\' && p[1] == u'\\' && (p[2] == u'.' || p[2] == u'?') && p[3] == u'\\';
}

bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Backslash and colon are not rejected here. Colons are already refused by normalise, and
// backslashes only separate elements.
bool hasInvalidCharacter(std::u16string_view name) {
    for (char16_t c : name) {
        if (c < 0x20 || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|') {
            return true;
        }
    }
    return false;
}

// The reserved device name an element stands for (upper-cased), or "".
// The extension and spaces before it do not matter: "nul.txt" is NUL.
std::u16string reservedDevice(std::u16string_view name) {
    // The stem ends at the first dot. "nul .txt" gives "NUL " and then "NUL" after trimming.
    // "COM0" and "COM10" are not reserved, because only a single digit 1-9 is accepted.
    std::u16string stem = upper(name.substr(0, name.find(u'.')));
    // When the stem is all spaces, find_last_not_of returns npos and npos + 1 is 0, so the whole
    // stem is erased.
    stem.erase(stem.find_last_not_of(u' ') + 1);
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL") {
        return stem;
    }
    if (stem.size() == 4 && (stem.starts_with(u"COM") || stem.starts_with(u"LPT")) && stem[3] >= u'1' &&
        stem[3] <= u'9') {
        return stem;
    }
    return {};
}

// Finds the entry of folder whose name equals name ignoring case.
bool findIgnoringCase(const std::string& folder, const std::string& name, std::string* actual) {
    struct stat st;
    const std::string direct = folder + "/" + name;
    // The exact name is tried first with lstat, so a case-exact entry, symlinks included, is used
    // without reading the folder.
    if (::lstat(direct.c_str(), &st) == 0) {
        *actual = name;
        return true;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    const std::u16string wanted = upper(utf8ToUtf16(name));
    bool found = false;
    // The first entry in readdir order wins. If several names differ only in case, which one is
    // chosen depends on the directory's order.
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        if (upper(utf8ToUtf16(entry->d_name)) == wanted) {
            *actual = entry->d_name;
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

MappedPath normalise(std::u16string_view input) {
    MappedPath out;
    std::u16string path(input);
    // Done before any check, so both slash kinds are treated the same from here on.
    for (char16_t& c : path) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    if (startsWithObjectPrefix(path)) {
        out.objectName = true;
        out.object = path.substr(4);
        // Object names are never mapped. The error makes file callers fail, while objectName and
        // object let other callers handle the name.
        out.error = ERROR_PATH_NOT_FOUND;
        return out;
    }
    // The empty case must return here because the branches below read path[0].
    if (path.empty() || (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\')) {
        out.error = ERROR_PATH_NOT_FOUND;  // empty, or a network path
        return out;
    }
    std::u16string cwd;
    {
        MachineState& state = MachineState::instance();
        std::lock_guard<std::mutex> guard(state.mutex());
        cwd = state.currentDirectory();
    }
    char16_t drive = 0;
    std::u16string rest;
    if (path.size() >= 2 && path[1] == u':' && isLetter(path[0])) {
        drive = upperChar(path[0]);
        rest = path.substr(2);
        // "C:foo" with current directory "C:\work" gives rest "\work\foo". With the current
        // directory on D it gives "\foo", the root of C.
        if (rest.empty() || rest[0] != u'\\') {
            // "X:name": relative to the current directory when it is on X.
            if (cwd.size() >= 2 && upperChar(cwd[0]) == drive) {
                rest = cwd.substr(2) + u"\\" + rest;
            } else {
                rest = u"\\" + rest;
            }
        }
    } else if (path[0] == u'\\') {
        // A rooted "\x" takes the drive of the current directory, or C when none is set.
        drive = cwd.empty() ? u'C' : upperChar(cwd[0]);
        rest = path;
    } else {
        if (cwd.size() < 2) {
            out.error = ERROR_PATH_NOT_FOUND;
            return out;
        }
        drive = upperChar(cwd[0]);
        // With current directory "D:\a", "b\c" gives drive D and rest "\a\b\c".
        rest = cwd.substr(2) + u"\\" + path;
    }
    std::vector<std::u16string> parts;
    size_t start = 0;
    // "<=" lets the element after the last separator be handled, even an empty one. Setting start
    // to end + 1 past the size ends the loop.
    while (start <= rest.size()) {
        size_t end = rest.find(u'\\', start);
        if (end == std::u16string::npos) {
            end = rest.size();
        }
        std::u16string part = rest.substr(start, end - start);
        start = end + 1;
        // Only the last element is trimmed. "file. ." becomes "file", and a last element "..."
        // trims to empty and is then skipped.
        if (end == rest.size() && part != u"." && part != u"..") {
            // Windows drops the trailing dots and spaces of the last element.
            part.erase(part.find_last_not_of(u". ") + 1);
        }
        // Empty parts come from the leading backslash and from doubled separators.
        if (part.empty() || part == u".") {
            continue;
        }
        if (part == u"..") {
            // A ".." at the root fails rather than staying at the root.
            if (parts.empty()) {
                out.error = ERROR_PATH_NOT_FOUND;  // above the drive's root
                return out;
            }
            parts.pop_back();
            continue;
        }
        // A colon in any element after the drive letter makes the name invalid, so "a:b" is never
        // mapped.
        if (part.find(u':') != std::u16string::npos) {
            out.error = ERROR_INVALID_NAME;
            return out;
        }
        parts.push_back(std::move(part));
    }
    // With no parts left, the result is just the root, such as "C:\".
    out.windows = std::u16string(1, drive) + u":\\";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out.windows += u'\\';
        }
        out.windows += parts[i];
    }
    return out;
}

MappedPath mapPath(std::u16string_view input) {
    // Errors from normalise pass through unchanged, including object names.
    MappedPath out = normalise(input);
    if (out.error != ERROR_SUCCESS) {
        return out;
    }
    auto machine = sim::currentMachine();
    // normalise always upper-cases the letter, so the drive lookup sees "C", never "c".
    const sim::Drive* drive = machine->drive(static_cast<char>(out.windows[0]));
    if (drive == nullptr) {
        out.error = ERROR_PATH_NOT_FOUND;
        return out;
    }
    std::string host = drive->folder;
    bool existing = true;
    // Index 3 skips "X:\". For the root alone the loop never runs, so host is the drive folder and
    // exists stays true.
    size_t start = 3;
    while (start < out.windows.size()) {
        size_t end = out.windows.find(u'\\', start);
        if (end == std::u16string::npos) {
            end = out.windows.size();
        }
        const std::u16string_view element = std::u16string_view(out.windows).substr(start, end - start);
        // Checked after normalise, so trailing dots and spaces of the last element are already
        // gone.
        if (hasInvalidCharacter(element)) {
            out.error = ERROR_INVALID_NAME;
            return out;
        }
        // A reserved name ends the mapping. Only as the last element does it fill device, which
        // callers can treat as the device itself.
        if (std::u16string device = reservedDevice(element); !device.empty()) {
            const bool last = end == out.windows.size();
            out.error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
            out.device = last ? std::move(device) : std::u16string();
            return out;
        }
        const std::string name = utf16ToUtf8(element);
        std::string actual;
        // After the first missing element, `existing` stays false and later elements are appended
        // without any lookup, since they cannot exist.
        if (existing && findIgnoringCase(host, name, &actual)) {
            host += "/" + actual;
        } else {
            existing = false;
            host += "/" + name;
        }
        start = end + 1;
    }
    out.host = host;
    // exists is true only when every element was found on the host.
    out.exists = existing;
    return out;
}

MappedPath mapAnsiPath(const char* path) { return mapPath(ansiToUtf16(path)); }

std::string executableHostPath() {
    char buffer[PATH_MAX];
    // readlink does not add a terminator, so the string is built from the returned length. A
    // failure (-1) or an empty result (0) gives "".
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::u16string hostToWindows(const std::string& hostPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // weakly_canonical resolves "..", "." and symlinks in the part of the path that exists. Any
    // error gives an empty result.
    const fs::path full = fs::weakly_canonical(fs::absolute(hostPath, ec), ec);
    if (ec) {
        return {};
    }
    const std::string text = full.string();
    const auto machine = sim::currentMachine();
    // Drives are tried in order, each folder before its source, and the first prefix match wins.
    for (const sim::Drive& drive : machine->drives) {
        for (const std::string* folder : {&drive.folder, &drive.source}) {
            if (folder->empty() || text.compare(0, folder->size(), *folder) != 0) {
                continue;
            }
            // Requires a separator after the prefix, so "/m/c" does not match "/m/cdrive/x".
            if (text.size() != folder->size() && text[folder->size()] != '/') {
                continue;
            }
            // When the path equals the folder, min gives an empty tail and the result is "X:\".
            std::u16string tail = utf8ToUtf16(text.substr(std::min(text.size(), folder->size() + 1)));
            for (char16_t& c : tail) {
                if (c == u'/') {
                    c = u'\\';
                }
            }
            return std::u16string(1, static_cast<char16_t>(drive.letter)) + u":\\" + tail;
        }
    }
    return {};
}

} // namespace plat::detail
