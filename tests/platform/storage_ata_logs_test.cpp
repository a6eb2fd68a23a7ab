// The logs and resets of a SATA drive, on both of its routes: an ATA disk
// reached with IOCTL_ATA_PASS_THROUGH_DIRECT and a SATA drive behind a SCSI
// to ATA translation reached with ATA PASS-THROUGH(16) (CK_COND set, so
// the registers come back in the descriptor sense data). READ LOG EXT and
// SMART READ LOG through their directories, the IDENTIFY DEVICE data log's
// supported capabilities, the drive's DOWNLOAD MICROCODE reports, DEVICE
// RESET, the fault that answers DRQ and the faults that pick an ATA command.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/ata_device.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "sim/sat_disk.h"
#include "storage_ata_request.h"
#include "storage_fixture.h"

namespace {

enum class Route { Ata, Sat };

// The registers of a command (LBA in its 48 bits), and the blocks it reads.
struct Command {
    uint8_t opcode;
    uint8_t features = 0;
    uint16_t count = 0;
    uint64_t lba = 0;
    bool extend = false;
    size_t blocksIn = 0;
};

struct Reply {
    bool ok = false;
    uint8_t error = 0;
    uint8_t count = 0;
    uint8_t lbaLow = 0;
    uint8_t status = 0;
    std::vector<uint8_t> data;
};

Command readLogExt(uint8_t log, uint16_t page, uint16_t pages) {
    return {0x2F, 0, pages, uint64_t{log} | uint64_t{page & 0xFFu} << 8 | uint64_t{static_cast<uint8_t>(page >> 8)} << 32, true, pages};
}

Command smartReadLog(uint8_t log, uint8_t pages) {
    return {0xB0, 0xD5, pages, uint64_t{log} | 0xC24F00, false, pages};
}

Command identifyDevice() { return {0xEC, 0, 1, 0, false, 1}; }

uint16_t word(const std::vector<uint8_t>& data, size_t offset) {
    return offset + 1 < data.size() ? static_cast<uint16_t>(data[offset] | data[offset + 1] << 8) : 0xDEAD;
}

sim::ata::Identity identity() {
    sim::ata::Identity id;
    id.model = "SIMATA SSD 960";
    id.serial = "SIMSATA00001";
    id.firmware = "FW01";
    return id;
}

class AtaLogs : public ::testing::Test {
protected:
    void TearDown() override { close(); }

    // An ATA disk (ahci0, "\\.\PhysicalDrive2") and a SATA drive behind a
    // translating adapter (sas0, "\\.\PhysicalDrive3"), alike.
    void build(const sim::ata::Identity& id) {
        close();
        auto storage = sim::storage();
        auto ahci = storage->addAdapter("ahci0", {0x8086, 0xA282, 0, 0}, "storahci");
        ahci->attach({0, 0, 0}, std::make_shared<sim::AtaDisk>("ata0", id, images()));
        storage->addObject("\\\\.\\PhysicalDrive2", ahci, sim::ScsiAddress{0, 0, 0});
        auto sas = storage->addAdapter("sas0", {0x1000, 0x0097, 0, 0}, "plainsas");
        sim::ScsiDiskSettings settings = storagetest::diskSettings();
        settings.senseFormat = sim::scsi::SenseFormat::Descriptor;
        settings.images = images();
        satDisk = std::make_shared<sim::SatDisk>("sat0", settings, id);
        sas->attach({0, 1, 0}, satDisk);
        storage->addObject("\\\\.\\PhysicalDrive3", sas, sim::ScsiAddress{0, 1, 0});
        ata = open("\\\\.\\PhysicalDrive2");
        sat = open("\\\\.\\PhysicalDrive3");
        ASSERT_NE(ata, INVALID_HANDLE_VALUE);
        ASSERT_NE(sat, INVALID_HANDLE_VALUE);
    }

    static HANDLE open(const char* name) {
        return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }

    void close() {
        for (HANDLE* h : {&ata, &sat}) {
            if (*h != INVALID_HANDLE_VALUE) {
                CloseHandle(*h);
                *h = INVALID_HANDLE_VALUE;
            }
        }
        plat::test::resetMachine();
    }

    static std::vector<sim::FirmwareImage> images() { return {sim::FirmwareImage::of(image(), "FW02")}; }
    static std::vector<uint8_t> image() { return std::vector<uint8_t>(2048, 0x6B); }

    Reply run(Route route, const Command& c, std::vector<uint8_t> dataOut = {}) const {
        return route == Route::Ata ? runAta(c, std::move(dataOut)) : runSat(c, std::move(dataOut));
    }

    Reply runAta(const Command& c, std::vector<uint8_t> dataOut) const {
        const USHORT direction = c.blocksIn != 0 ? ATA_FLAGS_DATA_IN : dataOut.empty() ? 0 : ATA_FLAGS_DATA_OUT;
        const USHORT flags = ATA_FLAGS_DRDY_REQUIRED | (c.extend ? ATA_FLAGS_48BIT_COMMAND : 0) | direction;
        const auto byte = [&](uint64_t v, unsigned shift) { return static_cast<uint8_t>(v >> shift); };
        const auto e = atatest::send(
            ata, flags,
            {c.features, byte(c.count, 0), byte(c.lba, 0), byte(c.lba, 8), byte(c.lba, 16), 0x40, c.opcode, 0},
            {0, byte(c.count, 8), byte(c.lba, 24), byte(c.lba, 32), byte(c.lba, 40), 0, 0, 0},
            c.blocksIn != 0 ? std::vector<uint8_t>(c.blocksIn * 512, 0xEE) : std::move(dataOut));
        Reply r;
        r.ok = e.ok != FALSE;
        r.error = e.record.CurrentTaskFile[0];
        r.count = e.record.CurrentTaskFile[1];
        r.lbaLow = e.record.CurrentTaskFile[2];
        r.status = e.record.CurrentTaskFile[6];
        if (c.blocksIn != 0) {
            r.data.assign(e.data.begin(), e.data.begin() + std::min<size_t>(e.data.size(), e.record.DataTransferLength));
        }
        return r;
    }

    // Protocol 4 (PIO data-in), 5 (PIO data-out) or 3 (non-data); CK_COND,
    // block transfer with the length in the count register.
    Reply runSat(const Command& c, std::vector<uint8_t> dataOut) const {
        const uint8_t protocol = c.blocksIn != 0 ? 4 : dataOut.empty() ? 3 : 5;
        const uint8_t transfer = c.blocksIn != 0 ? 0x0E : dataOut.empty() ? 0 : 0x06;
        const auto byte = [&](uint64_t v, unsigned shift) { return static_cast<uint8_t>(v >> shift); };
        const std::vector<uint8_t> cdb{0x85, static_cast<uint8_t>(protocol << 1 | (c.extend ? 1 : 0)),
                                       static_cast<uint8_t>(0x20 | transfer), 0, c.features,
                                       c.extend ? byte(c.count, 8) : uint8_t{0}, byte(c.count, 0),
                                       byte(c.lba, 24), byte(c.lba, 0), byte(c.lba, 32), byte(c.lba, 8),
                                       byte(c.lba, 40), byte(c.lba, 16), 0x40, c.opcode, 0};
        const auto e = storagetest::send(sat, cdb, static_cast<uint32_t>(c.blocksIn * 512), std::move(dataOut));
        Reply r;
        r.ok = e.ok != FALSE && e.record.ScsiStatus == 2 && e.sense.size() >= 22 && e.sense[8] == 0x09;
        if (r.ok) {
            r.error = e.sense[11];
            r.count = e.sense[13];
            r.lbaLow = e.sense[15];
            r.status = e.sense[21];
        }
        if (c.blocksIn != 0) {
            r.data = e.data;
        }
        return r;
    }

    HANDLE ata = INVALID_HANDLE_VALUE;
    HANDLE sat = INVALID_HANDLE_VALUE;
    std::shared_ptr<sim::SatDisk> satDisk;
};

constexpr Route kRoutes[] = {Route::Ata, Route::Sat};
constexpr uint8_t kDone = 0x50;
constexpr uint8_t kAborted = 0x51;

TEST_F(AtaLogs, BothDirectoriesListTheIdentifyDeviceDataLogWithItsSupportedCapabilities) {
    build(identity());
    for (Route route : kRoutes) {
        SCOPED_TRACE(route == Route::Ata ? "ATA" : "SAT");
        for (const Command& directory : {readLogExt(0x00, 0, 1), smartReadLog(0x00, 1)}) {
            const Reply d = run(route, directory);
            ASSERT_TRUE(d.ok);
            ASSERT_EQ(d.status, kDone);
            EXPECT_EQ(word(d.data, 0), 1);         // version
            EXPECT_EQ(word(d.data, 2 * 0x30), 4);  // pages of log 0x30
            EXPECT_EQ(word(d.data, 2 * 0xD0), 0);
        }
        // READ LOG EXT from page 3 alone, SMART READ LOG from page 0: the same page.
        const Reply gpl = run(route, readLogExt(0x30, 3, 1));
        const Reply smart = run(route, smartReadLog(0x30, 4));
        ASSERT_EQ(gpl.data.size(), 512u);
        ASSERT_EQ(smart.data.size(), 4 * 512u);
        EXPECT_EQ(std::vector<uint8_t>(smart.data.begin() + 3 * 512, smart.data.end()), gpl.data);
        EXPECT_EQ(std::vector<uint8_t>(smart.data.begin() + 8, smart.data.begin() + 12),
                  (std::vector<uint8_t>{3, 0x00, 0x01, 0x03}));  // the list of pages
        EXPECT_EQ(std::vector<uint8_t>(gpl.data.begin(), gpl.data.begin() + 24),
                  (std::vector<uint8_t>{0x01, 0, 0x03, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x80,
                                        0x01, 0x00, 0xFF, 0xFF, 0x07, 0, 0, 0x80}));
    }
}

// A described directory decides what its command reads; the other command
// keeps its own.
TEST_F(AtaLogs, DescribedDirectoriesDecideWhatEachCommandReads) {
    sim::ata::Identity id = identity();
    id.gplDirectory = sim::ata::LogDirectory{2, {{0x01, 1}, {0x30, 4}, {0xA0, 2}}};
    id.smartDirectory = sim::ata::LogDirectory{0, {{0xA0, 1}}};
    build(id);
    struct Case {
        const char* name;
        Command command;
        uint8_t status;
        size_t offset;  // of the word checked
        uint16_t word;
    } cases[] = {
        {"GPL directory version", readLogExt(0x00, 0, 1), kDone, 0, 2},
        {"GPL directory entry 0x01", readLogExt(0x00, 0, 1), kDone, 2 * 0x01, 1},
        {"GPL directory entry 0xA0", readLogExt(0x00, 0, 1), kDone, 2 * 0xA0, 2},
        {"SMART directory version", smartReadLog(0x00, 1), kDone, 0, 0},
        {"SMART directory lacks 0x30", smartReadLog(0x00, 1), kDone, 2 * 0x30, 0},
        {"a listed log kept by nobody", readLogExt(0xA0, 1, 1), kDone, 510, 0},
        {"log 0x30 unlisted for SMART", smartReadLog(0x30, 4), kAborted, 0, 0},
        {"log 0xB6 unlisted", readLogExt(0xB6, 0, 1), kAborted, 0, 0},
        {"pages past the listed count", readLogExt(0xA0, 1, 2), kAborted, 0, 0},
        {"SMART without its signature", {0xB0, 0xD5, 1, 0x00, false, 1}, kAborted, 0, 0},
        {"SMART READ DATA", {0xB0, 0xD0, 1, 0xC24F00, false, 1}, kAborted, 0, 0},
        {"SMART READ LOG of no page", smartReadLog(0xA0, 0), kAborted, 0, 0},
    };
    for (Route route : kRoutes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(route == Route::Ata ? "ATA: " : "SAT: ") + c.name);
            const Reply r = run(route, c.command);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.status, c.status);
            if (c.status == kDone) {
                EXPECT_EQ(word(r.data, c.offset), c.word);
            } else {
                EXPECT_EQ(r.error, 0x04);
            }
        }
    }
}

// IDENTIFY DEVICE words 86 and 120, the download-microcode quadword of log
// 0x30 page 3, and what DOWNLOAD MICROCODE then takes.
TEST_F(AtaLogs, MicrocodeReportsFollowTheDriveAndItsDownloadsToo) {
    using Report = sim::ata::MicrocodeReport;
    struct Case {
        const char* name;
        Report report;
        uint16_t word86;
        uint16_t word120;
        uint8_t ways;   // page 3 byte 20
        uint8_t valid;  // page 3 byte 23
        uint8_t segmentStatus;
        uint8_t wholeStatus;
    } cases[] = {
        {"everything", {}, 0x0401, 0x4010, 0x07, 0x80, kDone, kDone},
        {"quadword not valid, no deferred", {true, true, false, false, true, true}, 0x0401, 0x4010, 0x03, 0x00, kDone,
         kDone},
        {"no offsets", {true, false, true, false, true, false}, 0x0401, 0x4000, 0x02, 0x80, kAborted, kDone},
        {"no download", {false, false, true, false, false, false}, 0x0400, 0x4000, 0x00, 0x80, kAborted, kAborted},
    };
    const std::vector<uint8_t> whole = image();
    const std::vector<uint8_t> segment(whole.begin(), whole.begin() + 512);
    for (const Case& c : cases) {
        sim::ata::Identity id = identity();
        id.microcode = c.report;
        build(id);
        for (Route route : kRoutes) {
            SCOPED_TRACE(std::string(route == Route::Ata ? "ATA: " : "SAT: ") + c.name);
            const Reply identify = run(route, identifyDevice());
            EXPECT_EQ(word(identify.data, 2 * 86), c.word86);
            EXPECT_EQ(word(identify.data, 2 * 120), c.word120);
            const Reply page = run(route, readLogExt(0x30, 3, 1));
            ASSERT_EQ(page.data.size(), 512u);
            EXPECT_EQ(page.data[20], c.ways);
            EXPECT_EQ(page.data[23], c.valid);
            // Subcommand 3, one block at offset 0; then subcommand 7, the whole image.
            EXPECT_EQ(run(route, {0x92, 0x03, 1, 0}, segment).status, c.segmentStatus);
            EXPECT_EQ(run(route, {0x92, 0x07, 4, 0}, whole).status, c.wholeStatus);
        }
    }
}

// Page 0 of log 0xD0 as a SCSI disk's VPD page 0xD0: the page length
// (20, though the page keeps its 60 bytes), the buffer size in KiB, the
// non-disruptive bit and the download modes byte; no sanitize methods.
TEST_F(AtaLogs, Log0xD0CarriesTheDownloadFieldsWithoutSanitize) {
    sim::ata::Identity id = identity();
    id.downloadPage = sim::DownloadCapabilities{20, 2048, true, true, false, 0x0A};
    build(id);
    for (Route route : kRoutes) {
        for (const Command& read : {readLogExt(0xD0, 0, 1), smartReadLog(0xD0, 1)}) {
            SCOPED_TRACE(std::string(route == Route::Ata ? "ATA " : "SAT ") + (read.opcode == 0xB0 ? "SMART" : "GPL"));
            const Reply page = run(route, read);
            ASSERT_EQ(page.data.size(), 512u);
            EXPECT_EQ(std::vector<uint8_t>(page.data.begin(), page.data.begin() + 4),
                      (std::vector<uint8_t>{0, 0xD0, 0, 20}));
            EXPECT_EQ(page.data[10], 0x08);
            EXPECT_EQ(page.data[11], 0x00);
            EXPECT_EQ(page.data[41], 0x40);
            EXPECT_EQ(page.data[42], 0x00);
            EXPECT_EQ(page.data[53], 0x8A);
        }
    }
}

TEST_F(AtaLogs, DeviceResetRunsTheDeferredMicrocodeAndLeavesTheSignature) {
    for (Route route : kRoutes) {
        SCOPED_TRACE(route == Route::Ata ? "ATA" : "SAT");
        build(identity());
        ASSERT_EQ(run(route, {0x92, 0x0E, 4, 0}, image()).status, kDone);  // deferred
        const Reply reset = run(route, {0x08});
        ASSERT_TRUE(reset.ok);
        EXPECT_EQ(reset.status, kDone);
        EXPECT_EQ(reset.error, 0x01);
        EXPECT_EQ(reset.count, 1);
        EXPECT_EQ(reset.lbaLow, 1);
        const Reply identify = run(route, identifyDevice());
        ASSERT_EQ(identify.data.size(), 512u);
        EXPECT_EQ(std::string(identify.data.begin() + 46, identify.data.begin() + 50), "WF20");  // "FW02", swapped
    }
}

// A reset of the translated unit (a bus device reset) reaches the drive
// behind it, as DEVICE RESET does.
TEST_F(AtaLogs, AResetOfTheTranslatedUnitRunsTheDeferredMicrocode) {
    build(identity());
    ASSERT_EQ(run(Route::Sat, {0x92, 0x0E, 4, 0}, image()).status, kDone);
    EXPECT_EQ(satDisk->revision(), "FW01");
    satDisk->reset();
    EXPECT_EQ(satDisk->ataIdentity().firmware, "FW02");
    EXPECT_EQ(satDisk->revision(), "FW02");
}

// The ATA route names SMART READ LOG and DEVICE RESET and fails them by
// name; a DRQ answer leaves a DOWNLOAD MICROCODE segment untaken.
TEST_F(AtaLogs, TheAtaRouteLogsAndFailsTheCommandsByName) {
    build(identity());
    sim::Fault timeout;
    timeout.match.command = "SMART READ LOG";
    timeout.match.nth = 1;
    timeout.action.kind = sim::FaultAction::Kind::SystemError;
    timeout.action.error = ERROR_SEM_TIMEOUT;
    plat::test::faults().add(timeout);
    sim::Fault drq;
    drq.match.command = "DOWNLOAD MICROCODE";
    drq.match.nth = 1;
    drq.action.kind = sim::FaultAction::Kind::DataRequest;
    plat::test::faults().add(drq);

    EXPECT_FALSE(run(Route::Ata, smartReadLog(0x00, 1)).ok);
    EXPECT_EQ(run(Route::Ata, smartReadLog(0x00, 1)).status, kDone);
    const Reply waiting = run(Route::Ata, {0x92, 0x07, 4, 0}, image());
    ASSERT_TRUE(waiting.ok);
    EXPECT_EQ(waiting.status, 0x58);  // ready, seek complete, DRQ
    EXPECT_EQ(waiting.error, 0);
    const auto revision = [&] {
        const Reply identify = run(Route::Ata, identifyDevice());
        return std::string(identify.data.begin() + 46, identify.data.begin() + 50);
    };
    EXPECT_EQ(revision(), "WF10");
    EXPECT_EQ(run(Route::Ata, {0x92, 0x07, 4, 0}, image()).status, kDone);
    EXPECT_EQ(revision(), "WF20");
    EXPECT_EQ(run(Route::Ata, {0x08}).status, kDone);

    const auto log = plat::test::requestLog().entries();
    std::vector<std::string> commands;
    std::vector<std::string> faults;
    for (const auto& entry : log) {
        if (entry.transport != "ATA_PASS_THROUGH_DIRECT") {
            continue;
        }
        commands.push_back(entry.command);
        faults.push_back(entry.fault);
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"SMART READ LOG", "SMART READ LOG", "DOWNLOAD MICROCODE",
                                                  "IDENTIFY DEVICE", "DOWNLOAD MICROCODE", "IDENTIFY DEVICE",
                                                  "DEVICE RESET"}));
    ASSERT_EQ(faults.size(), 7u);
    EXPECT_EQ(faults[0], "system error 121");
    EXPECT_EQ(faults[2], "data request");
}

// A fault's ATA command picks the commands of that code on either route,
// whatever SCSI command carries them; a request that carries no ATA command
// (INQUIRY to the translated unit) is not picked by one.
TEST_F(AtaLogs, AFaultPicksTheAtaCommandItNames) {
    build(identity());
    struct Case {
        const char* name;
        std::function<void(sim::FaultMatch&)> match;
        bool hitsDownload[2];  // DOWNLOAD MICROCODE on the ATA and SAT routes
        bool hitsIdentify[2];
        bool hitsInquiry;
    } cases[] = {
        {"DOWNLOAD MICROCODE", [](sim::FaultMatch& m) { m.ataCommand = 0x92; }, {true, true}, {false, false}, false},
        {"IDENTIFY DEVICE", [](sim::FaultMatch& m) { m.ataCommand = 0xEC; }, {false, false}, {true, true}, false},
        {"no ATA command", [](sim::FaultMatch&) {}, {true, true}, {true, true}, true},
        {"INQUIRY's opcode", [](sim::FaultMatch& m) { m.ataCommand = 0x12; }, {false, false}, {false, false}, false},
        {"through ATA PASS-THROUGH(16) only",
         [](sim::FaultMatch& m) {
             m.opcode = 0x85;
             m.ataCommand = 0x92;
         },
         {false, true}, {false, false}, false},
    };
    const std::vector<uint8_t> whole = image();
    const std::vector<uint8_t> segment(whole.begin(), whole.begin() + 512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::faults().clear();
        sim::Fault f;
        c.match(f.match);
        f.action.kind = sim::FaultAction::Kind::SystemError;
        f.action.error = ERROR_IO_DEVICE;
        plat::test::faults().add(f);
        for (Route route : kRoutes) {
            const size_t at = route == Route::Ata ? 0 : 1;
            SCOPED_TRACE(route == Route::Ata ? "ATA" : "SAT");
            EXPECT_EQ(run(route, {0x92, 0x03, 1, 0}, segment).ok, !c.hitsDownload[at]);
            EXPECT_EQ(run(route, identifyDevice()).ok, !c.hitsIdentify[at]);
        }
        EXPECT_EQ(storagetest::send(sat, {0x12, 0, 0, 0, 36, 0}, 36).ok != FALSE, !c.hitsInquiry);
    }
}

} // namespace
