#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace FileManager {
class Directory;
}

namespace hal {
class DeviceBase;
}

namespace Ostrel {

// The fields a firmware image file name encodes: the part of the name before
// its first "." is hexadecimal text whose bytes form fields, each a field
// letter, its value bytes and a 0 byte (the last value may end with the name).
// A later field of the same letter replaces the earlier value.
using FirmwareFileFields = std::map<uint8_t, std::string>;

// The fields of a file name or path (only its last component counts).
FirmwareFileFields parseFirmwareFileName(const std::string& name);

// The value of field 'v', empty when there is none.
std::string firmwareFileVersion(const std::string& name);

// The full path of the ".fw" file in the directory chosen for the device:
// first the file for its kind ('t') and product id ('i'), then the file for
// its kind without a product id, then the directory's only ".fw" file, if it
// holds exactly one; empty otherwise. Never throws.
std::string findFirmwareFile(FileManager::Directory& directory, const hal::DeviceBase& device);

} // namespace Ostrel
