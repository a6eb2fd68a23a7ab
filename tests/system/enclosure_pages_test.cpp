// The enclosure reads sent to a simulated enclosure services device: its
// configuration and element descriptor diagnostic pages and its component
// version buffer, and the versions taken from them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/spc_device.h"
#include "transport_fixture.h"
#include "velk/commands/ReadEnclosureConfigurationDiagnosticPage.h"
#include "velk/commands/ReadEnclosureSubcomponentVersions.h"
#include "velk/commands/ReadEnclosureSubcomponentVersions2.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace {

using namespace systemtest;
using Versions2 = ReadEnclosureSubcomponentVersions2;

// 22 element types of one element each, with empty descriptor texts.
sim::ses::Enclosure plainEnclosure() {
    sim::ses::Enclosure e;
    e.logicalIdentifier = 0x500605B000ABCDEFull;
    e.generation = 0x01020304;
    for (uint8_t j = 0; j < Versions2::kPositions; ++j) {
        e.types.push_back({static_cast<uint8_t>(j + 1), "", {""}});
    }
    return e;
}

class EnclosurePages : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("sas0", {0x1000, 0x0097, 0x1590, 0x00E4}, "plainsas");
        sep = std::make_shared<sim::SpcDevice>("sep0", sim::scsi::kEnclosureServices,
                                                sim::scsi::Identity{"SIMVEND", "SIMSEP 12G", "v2.1a", "SEP0001", 0});
        adapter->attach({0, 2, 0}, sep);
        adapter->attach({0, 3, 0}, std::make_shared<sim::SpcDevice>("tape0", sim::scsi::kSequentialAccess,
                                                                     sim::scsi::Identity{"SIMVEND", "SIMTAPE", "1.00",
                                                                                         "T1", 0}));
        storage->addObject("\\\\.\\Scsi0:", adapter);
        plat::test::requestLog().clear();
    }
    void TearDown() override { plat::test::resetMachine(); }

    // Page 1 then page 7, parsed; the versions of the 22 positions.
    std::vector<std::string> pageVersions() {
        ReadEnclosureConfigurationDiagnosticPage configuration(page1.data());
        EXPECT_TRUE(configuration.Send(device));
        Versions2 read(page7.data());
        EXPECT_TRUE(read.Send(device));
        EXPECT_TRUE(read.ParseVersions(page1.data()));
        std::vector<std::string> versions;
        for (size_t j = 0; j < Versions2::kPositions; ++j) {
            versions.push_back(read.GetVersion(j));
        }
        return versions;
    }

    std::shared_ptr<sim::SpcDevice> sep;
    ConcreteSCSIDevice device{plainDisk("SCSI:0:2:0")};
    std::vector<uint8_t> page1 = std::vector<uint8_t>(1032, 0);
    std::vector<uint8_t> page7 = std::vector<uint8_t>(1032, 0);
};

template <typename T>
T hostField(const std::vector<uint8_t>& page, size_t at) {
    T value;
    std::memcpy(&value, page.data() + at, sizeof value);
    return value;
}

TEST_F(EnclosurePages, TheConfigurationPageComesInHostOrderWithItsRevisionDigits) {
    sep->setEnclosure(plainEnclosure());
    ReadEnclosureConfigurationDiagnosticPage configuration(page1.data());
    ASSERT_TRUE(configuration.Send(device));
    EXPECT_EQ(page1[0], 0x01);
    EXPECT_EQ(hostField<uint16_t>(page1, 2), 8 + 40 + 22 * 4 - 4) << "page length";
    EXPECT_EQ(hostField<uint32_t>(page1, 4), 0x01020304u) << "generation code";
    EXPECT_EQ(page1[10], 22) << "type descriptor headers";
    EXPECT_EQ(configuration.GetProductRevisionLevel(), "2.1");

    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x1C, 0x01, 0x01, 0x04, 0x0C, 0x00}));
    EXPECT_EQ(log[0].transferLength, 1032u);
}

TEST_F(EnclosurePages, PageSevenGivesTheVersionsOfEachPosition) {
    sim::ses::Enclosure e = plainEnclosure();
    e.types[0].elementTexts = {"9.99"};                   // a position without versions
    e.types[3].elementTexts = {"1.20 PSU1", "1.22 PSU2"};  // one version per element
    e.types[4].overallText = "0.96 FANS";                  // the overall descriptor wins
    e.types[4].elementTexts = {"7.77"};
    e.types[5].elementTexts = {"abcd", "2.05"};            // no digits: skipped, not counted
    e.types[10].elementTexts = {"4.1 ", "4.2 ", "4.3 "};
    e.types[12].elementTexts = {"3.01"};                   // port B only: port A shows it too
    e.types[18].elementTexts = {};                         // no elements
    e.types[19].elementTexts = {"5.00"};
    sep->setEnclosure(e);

    std::vector<std::string> expected(Versions2::kPositions);
    expected[3] = "(1) 1.20, (2) 1.22";
    expected[4] = "(1) 0.96";
    expected[5] = "(1) 2.05";
    expected[6] = "(1) 3.01";
    expected[10] = "(1) 4.1, (2) 4.2, (3) 4.3";
    expected[12] = "(1) 3.01";
    expected[19] = "(1) 5.00";
    EXPECT_EQ(pageVersions(), expected);

    const auto log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].cdb, (std::vector<uint8_t>{0x1C, 0x01, 0x07, 0x04, 0x08, 0x00}));
    EXPECT_EQ(hostField<uint32_t>(page7, 4), 0x01020304u);
}

TEST_F(EnclosurePages, PortBTakesTheLinkModuleVersionOfPortA) {
    sim::ses::Enclosure e = plainEnclosure();
    e.types[6].elementTexts = {"6.10"};
    sep->setEnclosure(e);
    const std::vector<std::string> versions = pageVersions();
    EXPECT_EQ(versions[6], "(1) 6.10");
    EXPECT_EQ(versions[12], "(1) 6.10");
}

// An enclosure with fewer than 22 element types: the walk reads the
// remaining positions from the bytes that follow, never past either page.
TEST_F(EnclosurePages, AnEnclosureWithFewTypesYieldsOnlyItsOwnVersions) {
    sim::ses::Enclosure e = plainEnclosure();
    e.types.resize(5);
    e.types[3].elementTexts = {"1.30"};
    e.types[4].elementTexts = {"0.50"};
    sep->setEnclosure(e);
    std::vector<std::string> expected(Versions2::kPositions);
    expected[3] = "(1) 1.30";
    expected[4] = "(1) 0.50";
    EXPECT_EQ(pageVersions(), expected);
}

TEST_F(EnclosurePages, BufferD0GivesTheVersionsOfTheSevenComponentTypes) {
    sim::ses::Enclosure e = plainEnclosure();
    e.components = {{0, "1.50"}, {1, "2.00"}, {0, "1.51"}, {9, "9.99"}, {6, "x3.2"}, {5, "----"}};
    sep->setEnclosure(e);
    std::vector<uint8_t> buffer(164, 0xEE);
    ReadEnclosureSubcomponentVersions read(buffer.data());
    ASSERT_TRUE(read.Send(device));
    EXPECT_EQ(hostField<uint16_t>(buffer, 2), 160);
    ASSERT_TRUE(read.ParseVersions());
    const std::string expected[7] = {"(1) 1.50, (2) 1.51", "(1) 2.00", "", "", "", "", "(1) 3.2"};
    for (size_t type = 0; type < 7; ++type) {
        EXPECT_EQ(read.GetVersion(type), expected[type]) << type;
    }
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].command, "READ BUFFER");
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x3C, 0x01, 0xD0, 0, 0, 0, 0, 0, 0xA4, 0}));
}

TEST_F(EnclosurePages, ABufferWithoutValidEntriesYieldsSevenEmptyVersions) {
    sep->setEnclosure(plainEnclosure());
    std::vector<uint8_t> buffer(164, 0);
    ReadEnclosureSubcomponentVersions read(buffer.data());
    ASSERT_TRUE(read.Send(device));
    EXPECT_TRUE(read.ParseVersions());
    for (size_t type = 0; type < 7; ++type) {
        EXPECT_EQ(read.GetVersion(type), "");
    }
}

// A unit that is not an enclosure services device refuses the reads; a
// failed read leaves the buffer as it was.
TEST_F(EnclosurePages, ADeviceWithoutTheReadsRefusesThem) {
    ConcreteSCSIDevice tape{plainDisk("SCSI:0:3:0")};
    ReadEnclosureConfigurationDiagnosticPage configuration(page1.data());
    EXPECT_FALSE(configuration.Send(tape));
    EXPECT_EQ(configuration.GetSenseKey(), 0x05);
    EXPECT_EQ(configuration.GetASC(), 0x20) << "INVALID COMMAND OPERATION CODE";
    EXPECT_EQ(page1, std::vector<uint8_t>(1032, 0));
}

// ------------------------------------------- page walks on crafted pages

// A configuration page of `headers` type headers whose element counts are
// `counts`, and a page 7 of `page7Length` bytes after its header.
struct CraftedPages {
    std::vector<uint8_t> page1 = std::vector<uint8_t>(1032, 0);
    std::vector<uint8_t> page7 = std::vector<uint8_t>(1032, 0);

    CraftedPages(const std::vector<uint8_t>& counts, uint16_t page7Length, uint8_t enclosureLength = 36) {
        page1[11] = enclosureLength;
        for (size_t j = 0; j < counts.size(); ++j) {
            page1[12 + enclosureLength + 4 * j + 1] = counts[j];
        }
        setLength(page1, static_cast<uint16_t>(8 + enclosureLength + 4 * counts.size()));
        setLength(page7, page7Length);
    }
    static void setLength(std::vector<uint8_t>& page, uint16_t length) { std::memcpy(&page[2], &length, 2); }
    // A descriptor of `text` at page byte `at`.
    void descriptor(size_t at, const std::string& text) {
        page7[at + 3] = static_cast<uint8_t>(text.size());
        std::memcpy(&page7[at + 4], text.data(), text.size());
    }
    std::string parse(size_t position) {
        Versions2 read(page7.data());
        EXPECT_TRUE(read.ParseVersions(page1.data()));
        return read.GetVersion(position);
    }
};

TEST(EnclosurePageWalk, AnElementCountPastThePageYieldsOnlyTheVersionsInside) {
    // Positions 0-2 hold one empty element each: overall at 8, element at 12, ...
    CraftedPages pages({1, 1, 1, 255}, 60);
    pages.descriptor(32, "");       // position 3's overall descriptor
    pages.descriptor(36, "1.01");   // its elements, 8 bytes apart
    pages.descriptor(44, "1.02");
    pages.descriptor(52, "1.03");
    pages.descriptor(60, "1.04");   // its version would end at byte 68, past the page's 64
    EXPECT_EQ(pages.parse(3), "(1) 1.01, (2) 1.02, (3) 1.03");
}

TEST(EnclosurePageWalk, BytesPastThePageLengthAreNotRead) {
    CraftedPages pages({1, 1, 1, 1}, 36);
    pages.descriptor(32, "");
    pages.descriptor(36, "2.22");  // beyond the page's 40 bytes
    EXPECT_EQ(pages.parse(3), "");
}

TEST(EnclosurePageWalk, TypeHeadersPastTheConfigurationPageYieldNothing) {
    CraftedPages pages({1, 1, 1, 1}, 1028, 255);
    CraftedPages::setLength(pages.page1, 100);
    pages.descriptor(32, "");
    pages.descriptor(36, "3.33");
    EXPECT_EQ(pages.parse(3), "");
}

TEST(EnclosurePageWalk, DescriptorLengthsLeadingPastTheBufferStopTheWalk) {
    // Every overall descriptor claims 255 bytes of text; the page fills the buffer.
    CraftedPages pages(std::vector<uint8_t>(22, 0), 1028);
    for (size_t at = 8; at + 4 <= 1032; at += 259) {
        pages.page7[at + 3] = 255;
        std::memcpy(&pages.page7[at + 4], "8.88", 4);
    }
    for (size_t j = 0; j < Versions2::kPositions; ++j) {
        EXPECT_EQ(pages.parse(j), "") << j << ": no elements, no version";
    }
}

} // namespace
