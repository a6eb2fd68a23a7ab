/*
 * Decodes the fields a firmware file name carries and uses them to pick a device's image file from
 * a directory. parseFirmwareFileName reads the name's stem two hex digits at a time: the first
 * byte opens a field letter, later non-zero bytes form its value, and a 0 byte closes the field.
 * findFirmwareFile gathers every candidate's fields first, then matches them in three passes of
 * falling strictness.
 */
#include "os_common/flash/FirmwareFileLookup.h"

#include <vector>

#include "os_common/file/Directory.h"
#include "os_common/file/PathFunctions.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/xml/file/XmlFileConstants.h"

namespace Ostrel {

namespace {

constexpr uint8_t kKindField = 't';
constexpr uint8_t kProductField = 'i';
constexpr uint8_t kVersionField = 'v';

// The kind field names the device's own flash-device class.
bool namesKindOf(const FirmwareFileFields& fields, const hal::DeviceBase& device)
{
    // A name without a kind field matches no device, so only the single-file fallback can choose
    // it.
    const auto kind = fields.find(kKindField);
    if (kind == fields.end()) {
        return false;
    }
    // Each known kind matches by the device's dynamic type; any other kind value matches nothing.
    if (kind->second == controllerImageKind) {
        return dynamic_cast<const hal::FlashDevice::Ctrl*>(&device) != nullptr;
    }
    if (kind->second == diskImageKind) {
        return dynamic_cast<const hal::FlashDevice::Disk*>(&device) != nullptr;
    }
    if (kind->second == sepImageKind) {
        return dynamic_cast<const hal::FlashDevice::SEP*>(&device) != nullptr;
    }
    return false;
}

} // namespace

FirmwareFileFields parseFirmwareFileName(const std::string& name)
{
    const size_t separator = name.find_last_of("\\/");
    std::string fieldsPart = separator == std::string::npos ? name : name.substr(separator + 1);
    // Everything from the first dot on is dropped, so "763100.fw" is read as "763100".
    fieldsPart = fieldsPart.substr(0, fieldsPart.find('.'));

    FirmwareFileFields fields;
    uint8_t letter = 0;
    std::string value;
    // Stepping two digits while two remain ignores an odd trailing digit. Tracing "763100": 0x76
    // opens letter 'v', 0x31 appends "1", 0x00 stores fields['v'] = "1".
    for (size_t at = 0; at + 1 < fieldsPart.size(); at += 2) {
        const uint8_t byte = static_cast<uint8_t>(stringToInt(fieldsPart.substr(at, 2), 16) & 0xFF);
        // A 0 byte with no letter open leaves the letter at 0, so stray zero bytes between fields
        // are skipped.
        if (letter == 0) {
            letter = byte;
        } else if (byte == 0) {
            fields[letter] = value;
            letter = 0;
            value.clear();
        } else {
            value.push_back(static_cast<char>(byte));
        }
    }
    if (letter != 0) {
        fields[letter] = value;
    }
    return fields;
}

std::string firmwareFileVersion(const std::string& name)
{
    const FirmwareFileFields fields = parseFirmwareFileName(name);
    const auto version = fields.find(kVersionField);
    return version == fields.end() ? std::string() : version->second;
}

std::string findFirmwareFile(FileManager::Directory& directory, const hal::DeviceBase& device)
{
    directory.rewind();
    const std::string directoryPath = directory.getPath();
    // Keyed by full path, so each pass tries candidates in ascending path order and the first
    // match wins.
    std::map<std::string, FirmwareFileFields> images;
    std::string name;
    while (directory.next(name)) {
        if (endsWith(name, firmwareFileSuffix, false)) {
            images[FileManager::joinPath(2, directoryPath.c_str(), name.c_str())] = parseFirmwareFileName(name);
        }
    }

    const std::string productId = device.getProductId();
    for (const auto& [path, fields] : images) {
        const auto product = fields.find(kProductField);
        if (product != fields.end() && product->second == productId && namesKindOf(fields, device)) {
            return path;
        }
    }
    for (const auto& [path, fields] : images) {
        if (fields.count(kProductField) == 0 && namesKindOf(fields, device)) {
            return path;
        }
    }
    // This fallback ignores the kind and product fields entirely.
    if (images.size() == 1) {
        return images.begin()->first;
    }
    return std::string();
}

} // namespace Ostrel
