/*
 * Splits a path into drive, directory, name and extension by peeling pieces off the front and
 * back: "C:\dir\a.b.txt" gives "C:", "\dir\", "a.b" and ".txt"; either slash ends the directory,
 * and a null path leaves every part empty.
 */
#include "Source/basecomp/PathParts.h"

#include <string_view>

PathParts SplitPath(const WCHAR* path)
{
    PathParts parts;
    std::u16string_view rest = path == nullptr ? std::u16string_view() : std::u16string_view(path);
    if (rest.size() >= 2 && rest[1] == u':') {
        parts.drive.assign(rest.substr(0, 2));
        rest.remove_prefix(2);
    }
    const size_t slash = rest.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos) {
        parts.directory.assign(rest.substr(0, slash + 1));
        rest.remove_prefix(slash + 1);
    }
    const size_t dot = rest.rfind(u'.');
    if (dot != std::u16string_view::npos) {
        parts.extension.assign(rest.substr(dot));
        rest = rest.substr(0, dot);
    }
    parts.name.assign(rest);
    return parts;
}
