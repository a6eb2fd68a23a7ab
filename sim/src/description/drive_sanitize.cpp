// A physical drive's "sanitize": the controller's sanitize view of the drive
// in its IDENTIFY PHYSICAL DRIVE reply and the drive's erase-state word in
// SENSE DRIVE ERASE PROGRESS.
#include <algorithm>
#include <iterator>

#include "storage_fields.h"

namespace sim::description {
namespace {

// NamedFlag is an eight-bit pair, because every sanitize flag lies in the single byte 1866.
struct NamedFlag {
    const char* name;
    uint8_t bit;
};

// Byte 1866.
constexpr NamedFlag kSanitizeFlags[] = {{"overwrite", 1u << 0},    {"blockErase", 1u << 1},
                                        {"cryptoScramble", 1u << 2}, {"unrestricted", 1u << 4},
                                        {"vendorPage", 1u << 5},    {"notValid", 1u << 7}};

// readSanitizeFlags ORs the bit of each listed name into a byte that starts at zero. For example,
// ["overwrite", "cryptoScramble"] gives 0x05, and an empty array gives 0. A name met a second time
// is detected because its bit is already set.
uint8_t readSanitizeFlags(const Value& v) {
    uint8_t flags = 0;
    v.array([&](const Value& e) {
        const std::string name = e.text();
        const NamedFlag* found = std::find_if(std::begin(kSanitizeFlags), std::end(kSanitizeFlags),
                                              [&](const NamedFlag& f) { return name == f.name; });
        if (found == std::end(kSanitizeFlags)) {
            e.fail("\"" + name + "\" is not a sanitize flag (\"overwrite\", \"blockErase\", \"cryptoScramble\", "
                   "\"unrestricted\", \"vendorPage\", \"notValid\")");
        }
        if ((flags & found->bit) != 0) {
            e.fail("\"" + name + "\" is listed twice");
        }
        flags |= found->bit;
    });
    return flags;
}

} // namespace

void readDriveSanitize(const Value& v, CissDriveReport& report) {
    v.object([&](Object& o) {
        o.optional("flags", [&](const Value& f) { report.sanitizeFlags = readSanitizeFlags(f); });
        // Times fill sanitizeTimes in order from index 0. An element arriving when `count` already
        // equals the array's size reaches fail. A shorter list leaves the later entries as they
        // were.
        o.optional("times", [&](const Value& f) {
            size_t count = 0;
            f.array([&](const Value& e) {
                if (count == std::size(report.sanitizeTimes)) {
                    e.fail("a drive reports 3 sanitize times");
                }
                report.sanitizeTimes[count++] = e.integer<uint16_t>();
            });
        });
        // eraseState is the drive's 16-bit word for SENSE DRIVE ERASE PROGRESS, taken as a plain
        // integer.
        o.optional("eraseState", [&](const Value& f) { report.eraseState = f.integer<uint16_t>(); });
    });
}

} // namespace sim::description
