// An ATA drive's log and download reports: its "microcode" bits, the
// "downloadPage" of its log 0xD0 and its "gplLogDirectory" and
// "smartLogDirectory".
#include <cctype>

#include "storage_fields.h"

namespace sim::description {
namespace {

// "version" and "entries", an object of page counts by two-digit log
// address ({ "30": 4 }); the directory itself (00) is no entry.
ata::LogDirectory readLogDirectory(const Value& v, uint16_t mostPages) {
    ata::LogDirectory directory;
    v.object([&](Object& o) {
        o.field("version", directory.version);
        o.optional("entries", [&](const Value& f) {
            f.object([&](Object& entries) {
                entries.each([&](const std::string& address, const Value& pages) {
                    const bool hex = address.size() == 2 &&
                                     std::isxdigit(static_cast<unsigned char>(address[0])) != 0 &&
                                     std::isxdigit(static_cast<unsigned char>(address[1])) != 0;
                    const auto number = hex ? static_cast<uint8_t>(std::stoul(address, nullptr, 16)) : uint8_t{0};
                    if (number == 0) {
                        pages.fail("is not a log address of two hexadecimal digits, 01 to FF");
                    }
                    if (directory.entries.count(number) != 0) {
                        pages.fail("lists log " + address + " a second time");
                    }
                    directory.entries[number] = pages.integer<uint16_t>(1, mostPages);
                });
            });
        });
    });
    return directory;
}

} // namespace

void readAtaLogFields(Object& o, ata::Identity& id) {
    o.optional("microcode", [&](const Value& f) {
        f.object([&](Object& m) {
            m.field("supported", id.microcode.supported);
            m.field("offsets", id.microcode.offsets);
            m.field("valid", id.microcode.valid);
            m.field("offsetsDeferred", id.microcode.offsetsDeferred);
            m.field("immediate", id.microcode.immediate);
            m.field("offsetsImmediate", id.microcode.offsetsImmediate);
        });
    });
    o.optional("downloadPage", [&](const Value& f) { id.downloadPage = readDownloadPage(f); });
    // A SMART directory entry counts its pages in its low byte.
    o.optional("gplLogDirectory", [&](const Value& f) { id.gplDirectory = readLogDirectory(f, 0xFFFF); });
    o.optional("smartLogDirectory", [&](const Value& f) { id.smartDirectory = readLogDirectory(f, 0xFF); });
}

} // namespace sim::description
