// A physical drive's "report": what its controller's IDENTIFY PHYSICAL
// DRIVE reply says of it beyond its inquiry data and capacity.
#include <algorithm>
#include <iterator>

#include "storage_fields.h"

namespace sim::description {
namespace {

// NamedBit pairs a description text with the bit it sets in a flag word. Each table below gives
// every entry its own bit, and readNamedBits relies on that to catch a name listed twice.
struct NamedBit {
    const char* name;
    uint32_t bit;
};

// Texts from `names`, each once, as the bits they stand for.
uint32_t readNamedBits(const Value& v, const NamedBit* first, const NamedBit* last, const std::string& kinds) {
    // The result starts at zero, so an empty array yields no bits. Each element is searched for
    // linearly in [first, last) and OR-ed in; for example ["hostAware", "driveManaged"] against
    // kShingled gives (1<<11)|(1<<13) = 0x2800.
    uint32_t bits = 0;
    v.array([&](const Value& e) {
        const std::string name = e.text();
        const NamedBit* found = std::find_if(first, last, [&](const NamedBit& b) { return name == b.name; });
        // An unknown text reaches fail with `kinds`, which lists the accepted texts for the
        // message.
        if (found == last) {
            e.fail("\"" + name + "\" is not " + kinds);
        }
        // A name already given shows up as its bit already being set in `bits`.
        if ((bits & found->bit) != 0) {
            e.fail("\"" + name + "\" is listed twice");
        }
        bits |= found->bit;
    });
    return bits;
}

// The extended drive flags (bytes 1222-1223) a description names.
constexpr NamedBit kExtendedFlags[] = {
    {"eraseInProgress", 1u << 4},  {"unsupportedConfiguration", 1u << 6}, {"wearOutTrip", 1u << 9},
    {"wearInformationValid", 1u << 10}, {"rapidParityInitialization", 1u << 14}, {"immediateFlash", 1u << 15}};

// The WRITE BUFFER download modes (byte 1932 bits 2-5).
constexpr NamedBit kWriteBufferModes[] = {{"0D", 1u << 2}, {"0E", 1u << 3}, {"07", 1u << 4}, {"05", 1u << 5}};

// Shingled magnetic recording (byte 1932 bits 11-13).
constexpr NamedBit kShingled[] = {{"hostAware", 1u << 11}, {"hostManaged", 1u << 12}, {"driveManaged", 1u << 13}};

} // namespace

// readDriveReport fills `report` from one object. Members read with o.field go straight into the
// report field of the same name. Members read with o.optional reach the report only through their
// callback. readDriveHealth, on the last line, reads further members from the same Object, so it
// has to run inside this callback.
void readDriveReport(const Value& v, CissDriveReport& report) {
    v.object([&](Object& o) {
        o.optional("blockLength", [&](const Value& f) { report.blockLength = f.integer<uint16_t>(); });
        o.optional("interfaceCode", [&](const Value& f) { report.interfaceCode = f.integer<uint8_t>(); });
        o.field("solidState", report.solidState);
        o.optional("rotationalSpeed", [&](const Value& f) { report.rotationalSpeed = f.integer<uint32_t>(); });
        // The shingled bits are kept at positions 11-13, where byte 1932 holds them, rather than
        // shifted down to zero.
        o.optional("shingled", [&](const Value& f) {
            report.shingledFlags = readNamedBits(f, std::begin(kShingled), std::end(kShingled),
                                                 "a shingled recording (\"hostAware\", \"hostManaged\", "
                                                 "\"driveManaged\")");
        });
        o.field("risStart", report.risStart);
        o.field("risBlocks", report.risBlocks);
        o.field("stamped", report.stamped);
        o.field("lastFailureReason", report.lastFailureReason);
        o.field("stateFlags", report.stateFlags);
        o.field("conditionFlags", report.conditionFlags);
        o.field("ncqCapable", report.ncqCapable);
        o.field("ncqEnabled", report.ncqEnabled);
        o.field("supportCode", report.supportCode);
        o.optional("extendedFlags", [&](const Value& f) {
            // The highest extended flag is 1u << 15, so narrowing to 16 bits loses none of the
            // table's bits.
            report.extendedFlags = static_cast<uint16_t>(
                readNamedBits(f, std::begin(kExtendedFlags), std::end(kExtendedFlags),
                              "an extended drive flag (\"eraseInProgress\", \"unsupportedConfiguration\", "
                              "\"wearOutTrip\", \"wearInformationValid\", \"rapidParityInitialization\", "
                              "\"immediateFlash\")"));
        });
        o.optional("minimumFirmware", [&](const Value& f) { report.minimumFirmware = readText(f, 8); });
        o.optional("writeBufferModes", [&](const Value& f) {
            // The WRITE BUFFER modes sit at bits 2-5 and are stored unshifted, so they fit in
            // eight bits. For example, ["05", "0D"] gives (1<<5)|(1<<2) = 0x24.
            report.writeBufferModes = static_cast<uint8_t>(
                readNamedBits(f, std::begin(kWriteBufferModes), std::end(kWriteBufferModes),
                              "a WRITE BUFFER mode (\"05\", \"07\", \"0D\", \"0E\")"));
        });
        o.optional("uniqueId", [&](const Value& f) { report.uniqueId = readHexBytes16(f); });
        o.field("identifyFails", report.identifyFails);
        readDriveHealth(o, report);
    });
}

} // namespace sim::description
