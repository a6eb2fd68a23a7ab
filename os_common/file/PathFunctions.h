#pragma once

#include <string>

// Path functions over the backslash separator; a "/" counts as "\".
namespace FileManager {

// The path with every "/" replaced by "\".
std::string toNativePath(const std::string& path);

// True when the file at the path opens for reading; false for an empty path.
bool fileExists(const std::string& path);

// The count parts (8-bit texts, null counting as empty) joined with "\"
// between each two; "\" for a count of 0 or less.
std::string joinPath(int count, ...);

// The last component of the path (empty when it ends in "\"), cut before the
// first occurrence of a non-empty suffix.
std::string baseName(const std::string& path, const std::string& suffix);

} // namespace FileManager
