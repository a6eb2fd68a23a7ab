// Which ATA logs a drive offers, through the cache: four 64-bit masks from
// each of its log directories (READ LOG EXT and SMART READ LOG of log 0x00),
// bit n of a mask set when the log at its base + n is listed.
#include <cstdint>
#include <string>

#include "external_attributes_machine.h"

namespace externaltest {
namespace {

using Api = hal::StorageApiInterface;

struct Masks {
    uint64_t m00, m40, m80, mC0;
    bool operator==(const Masks&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Masks& m)
{
    return out << std::hex << "{" << m.m00 << ", " << m.m40 << ", " << m.m80 << ", " << m.mC0 << "}";
}

constexpr uint64_t Bit(unsigned n)
{
    return uint64_t{1} << n;
}

class AtaLogMaskAttributes : public ExternalAttributesMachine {
protected:
    Masks Read(const std::string& id, bool smart)
    {
        const auto read = [&](Identifier identifier) { return std::stoull(Get(id, identifier)); };
        if (smart) {
            return {read(&Api::PhysicalDriveAttrSuppSMARTLogQWMask00), read(&Api::PhysicalDriveAttrSuppSMARTLogQWMask40),
                    read(&Api::PhysicalDriveAttrSuppSMARTLogQWMask80), read(&Api::PhysicalDriveAttrSuppSMARTLogQWMaskC0)};
        }
        return {read(&Api::PhysicalDriveAttrSuppGPLLogQWMask00), read(&Api::PhysicalDriveAttrSuppGPLLogQWMask40),
                read(&Api::PhysicalDriveAttrSuppGPLLogQWMask80), read(&Api::PhysicalDriveAttrSuppGPLLogQWMaskC0)};
    }
};

// The general-purpose directory: its version word counts as log 0x00; the
// logs only SMART READ LOG reads (0x01, 0x02, 0x06, 0x09) are left out; a
// page count above 255 still lists its log.
TEST_F(AtaLogMaskAttributes, GeneralPurposeDirectory)
{
    struct Case {
        const char* directory;  // the drive's, or none
        Masks masks;
    };
    const Case cases[] = {
        // The drive's own list: log 0x30, its wear log 0xB6.
        {nullptr, {Bit(0) | Bit(0x30), 0, Bit(0xB6 - 0x80), 0}},
        {R"({"entries": {"01": 1, "02": 1, "03": 1, "06": 1, "09": 1, "30": 4, "41": 1, "80": 256, "D0": 1, "FF": 1}})",
         {Bit(0) | Bit(3) | Bit(0x30), Bit(1), Bit(0), Bit(0x10) | Bit(63)}},
        {R"({"version": 2, "entries": {"30": 4}})", {0, 0, 0, 0}},
        {R"({"version": 0, "entries": {"30": 4}})", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory == nullptr ? "the drive's own" : c.directory);
        Load([&](Description& d) {
            if (c.directory != nullptr) Device(d, "hba0sata0")["ata"]["gplLogDirectory"] = Description::parse(c.directory);
        });
        EXPECT_EQ(Read(kHbaSata, false), c.masks);
        EXPECT_EQ(Count("READ LOG EXT"), 1u) << "one directory read fills the four masks";
        TearDown();
    }
}

// The SMART directory: the directory itself counts as present, a version of
// 0 or 1 is read, and the logs only READ LOG EXT reads are left out.
TEST_F(AtaLogMaskAttributes, SmartDirectory)
{
    struct Case {
        const char* directory;
        Masks masks;
    };
    const Case cases[] = {
        {R"({"entries": {"01": 1, "03": 1, "10": 1, "25": 1, "30": 4, "D0": 1}})",
         {Bit(0) | Bit(1) | Bit(0x30), 0, 0, Bit(0x10)}},
        {R"({"version": 0, "entries": {"06": 1, "9F": 1, "E0": 255}})", {Bit(0) | Bit(6), 0, Bit(0x1F), Bit(0x20)}},
        {R"({"version": 2, "entries": {"30": 4}})", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        Load([&](Description& d) {
            Device(d, "hba0sata0")["ata"]["smartLogDirectory"] = Description::parse(c.directory);
        });
        EXPECT_EQ(Read(kHbaSata, true), c.masks);
        EXPECT_EQ(Count("SMART READ LOG"), 1u);
        TearDown();
    }
}

TEST_F(AtaLogMaskAttributes, FailedDirectoryReadGivesEmptyMasksOnce)
{
    Load();
    Fail("hba0sata0", "ATA PASS-THROUGH(16)");
    EXPECT_EQ(Read(kHbaSata, false), (Masks{0, 0, 0, 0}));
    EXPECT_EQ(Get(kHbaSata, &Api::PhysicalDriveAttrSuppGPLLogQWMask00), "0");
    EXPECT_EQ(Count("READ LOG EXT"), 1u) << "the masks are not asked for again";
}

// Through the array controller and as ATA commands of their own.
TEST_F(AtaLogMaskAttributes, DrivesOnOtherPaths)
{
    Load([](Description& d) {
        Device(d, "ata0")["ata"]["smartLogDirectory"] = {{"entries", {{"30", 4}, {"A0", 1}}}};
    });
    EXPECT_EQ(Read(kCtrl0Sata, false), (Masks{Bit(0) | Bit(0x30), 0, 0, 0}));
    EXPECT_EQ(Read(kDirectAta, true), (Masks{Bit(0) | Bit(0x30), 0, Bit(0x20), 0}));
    EXPECT_EQ(Count("SMART READ LOG"), 1u);
}

}  // namespace
}  // namespace externaltest
