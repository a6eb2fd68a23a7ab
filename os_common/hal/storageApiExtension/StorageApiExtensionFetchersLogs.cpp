// Which ATA logs a drive offers, as its two log directories list them: one
// 64-bit mask a quarter of the log addresses, bit n set when log base + n is
// present. The general-purpose directory (READ LOG EXT) holds a page count a
// word; the SMART directory (SMART READ LOG) one in the low byte of each.
#include <array>
#include <charconv>

#include "os_common/hal/storageApiExtension/StorageApiExtension.h"
#include "os_common/hal/storageApiExtension/StorageApiExtensionFetchers.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"

namespace hal {

namespace {

constexpr uint32_t kDirectorySize = 512;
constexpr uint8_t kDirectoryLog = 0x00;

// Logs each directory may list that only the other command reads.
constexpr uint8_t kSmartOnlyLogs[] = {0x01, 0x02, 0x06, 0x09};
constexpr uint8_t kGplOnlyLogs[] = {0x03, 0x07, 0x08, 0x0A, 0x10, 0x11, 0x12, 0x13, 0x19, 0x21, 0x22, 0x24, 0x25};

void clearEntries(std::array<uint8_t, kDirectorySize>& directory, const uint8_t* logs, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        directory[2 * logs[i]] = 0;
        directory[2 * logs[i] + 1] = 0;
    }
}

// The four masks in decimal, from base 0x00 on; `listed` tells a log's
// entry present.
template <class Listed>
void storeMasks(std::map<std::string, std::string>& values, const fetchers::LogMaskIdentifiers& identifiers,
                const Listed& listed)
{
    for (unsigned quarter = 0; quarter < 4; ++quarter) {
        uint64_t mask = 0;
        for (unsigned n = 0; n < 64; ++n) {
            if (listed(quarter * 64 + n)) mask |= uint64_t{1} << n;
        }
        values[*identifiers[quarter]] = std::to_string(mask);
    }
}

} // namespace

template <class Bridge>
void StorageApiExtension<Bridge>::fetchGplLogMasks(const std::string& id, const std::string& identifier)
{
    using namespace fetchers;
    logFetching(identifier);
    std::array<uint8_t, kDirectorySize> directory{};
    uint32_t size = kDirectorySize;
    if (this->ATA_ReadLogExt(id, kDirectoryLog, 0, directory.data(), size) &&
        littleEndian16(directory.data(), 0) == 1) {
        clearEntries(directory, kSmartOnlyLogs, std::size(kSmartOnlyLogs));
    } else {
        directory.fill(0);
    }
    const auto listed = [&directory](unsigned log) { return littleEndian16(directory.data(), 2 * log) != 0; };
    storeMasks(this->attributeCache[id], gplLogMasks(*this), listed);
}

template <class Bridge>
void StorageApiExtension<Bridge>::fetchSmartLogMasks(const std::string& id, const std::string& identifier)
{
    using namespace fetchers;
    logFetching(identifier);
    std::array<uint8_t, kDirectorySize> directory{};
    uint32_t size = kDirectorySize;
    if (this->ATA_SMARTReadLog(id, kDirectoryLog, 0, directory.data(), size) &&
        littleEndian16(directory.data(), 0) <= 1) {
        directory[0] = 0xFF;  // the directory itself counts as present
        clearEntries(directory, kGplOnlyLogs, std::size(kGplOnlyLogs));
    } else {
        directory.fill(0);
    }
    const auto listed = [&directory](unsigned log) { return directory[2 * log] != 0; };
    storeMasks(this->attributeCache[id], smartLogMasks(*this), listed);
}

template <class Bridge>
uint64_t StorageApiExtension<Bridge>::readNumericAttribute(const std::string& id, const std::string& identifier)
{
    const std::string text = this->getAttribute(id, identifier);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

template void StorageApiExtension<StorageApiVelk>::fetchGplLogMasks(const std::string&, const std::string&);
template void StorageApiExtension<StorageApiVelk>::fetchSmartLogMasks(const std::string&, const std::string&);
template uint64_t StorageApiExtension<StorageApiVelk>::readNumericAttribute(const std::string&, const std::string&);

} // namespace hal
