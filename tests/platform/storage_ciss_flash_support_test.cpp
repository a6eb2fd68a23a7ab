// What a described RAID controller behind "\\.\Scsi1:" offers a flash,
// reached with the controller pass-through: the flash abilities of its
// identify replies and of its drives', and its 2048-byte boot-strap area
// (management opcode 0x42 to device 0x01D4), zeros but for the bytes the
// description gives, whose commands move the request's transfer length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "described_machine.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "storage_ciss_request.h"

namespace {

using describedtest::json;
using storagetest::cissPassThrough;
using storagetest::kRead;
using storagetest::kWrite;
using storagetest::Reply;

// The controller address, all eight bytes zero; the request log shows it under ctrl0 as "CISS:"
// followed by sixteen zero digits, as the write test checks.
constexpr storagetest::Address kController{};

// Fixed request for the whole boot-strap area: 0x42 at byte 6 and the device 0x01D4 low byte first
// in bytes 8-9. It carries no length, so the transfer length given to read() alone sets how much
// comes back.
std::vector<uint8_t> bootStrapRead() { return {0x26, 0, 0, 0, 0, 0, 0x42, 0, 0xD4, 0x01}; }
// Puts the offset in bytes 2-3 and the size in bytes 4-5, each low byte first, then 0x42 and the
// device in bytes 8-9; offset 0x0100 becomes 0x00, 0x01. The device defaults to the area's 0x01D4,
// so refusal cases can name another.
std::vector<uint8_t> bootStrapWrite(uint16_t offset, uint16_t size, uint16_t device = 0x01D4) {
    return {0x27,
            0,
            static_cast<uint8_t>(offset),
            static_cast<uint8_t>(offset >> 8),
            static_cast<uint8_t>(size),
            static_cast<uint8_t>(size >> 8),
            0x42,
            0,
            static_cast<uint8_t>(device),
            static_cast<uint8_t>(device >> 8)};
}

class CissFlashSupport : public describedtest::DescribedMachine {
protected:
    // Closes the handle only when start() opened one; the loop that closes it itself resets node,
    // so it is not closed twice here.
    void TearDown() override {
        if (node != INVALID_HANDLE_VALUE) {
            CloseHandle(node);
        }
        DescribedMachine::TearDown();
    }

    // Builds one adapter, ctrl0, with a single drive, bay0. This nesting fixes the error paths the
    // refusal tests look for, such as /storage/adapters/0/ciss/identifyDetails.
    static json storage(const json& identifyDetails, const json& report, const json& bootStrap = nullptr) {
        const json drive = {{"name", "bay0"},
                            {"number", 0},
                            {"kind", "scsiDisk"},
                            {"identity", {{"vendor", "V"}, {"product", "P"}, {"revision", "R"}, {"serial", "S"}}},
                            {"report", report}};
        json ciss = {{"firmware", "1.00"},
                     {"driver", {{"name", "d"}, {"description", "d"}, {"revision", {1, 2, 3, 4}}}},
                     {"identifyDetails", identifyDetails},
                     {"physical", json::array({drive})}};
        // The key is left out for a null argument, so the area starts as all zeros unless a test
        // describes bytes for it.
        if (!bootStrap.is_null()) {
            ciss["bootStrap"] = bootStrap;
        }
        return {{"storage",
                 {{"adapters", json::array({{{"name", "ctrl0"},
                                             {"pci", {{"vendor", "E0A1"}, {"device", "0C10"}}},
                                             {"service", "XQCISSS3"},
                                             {"objects", {"\\\\.\\Scsi1:"}},
                                             {"ciss", ciss}}})}}}};
    }
    // Loads the described machine and opens its adapter object for reading and writing. A failed
    // ASSERT_NE returns only from this helper, so the calling test goes on with node still
    // invalid.
    void start(const json& identifyDetails = json::object(), const json& report = json::object(),
               const json& bootStrap = nullptr) {
        use(machine(storage(identifyDetails, report, bootStrap)));
        node = CreateFileA("\\\\.\\Scsi1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(node, INVALID_HANDLE_VALUE);
    }
    // The CDB is the same for every read; length is both the data area's size and the transfer
    // length the request carries.
    Reply read(size_t length) { return cissPassThrough(node, kController, bootStrapRead(), kRead, length); }
    // The transfer length is the data's size, not the CDB's size field, so a test can send more
    // bytes than the CDB asks to store.
    Reply write(const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& data) {
        return cissPassThrough(node, kController, cdb, kWrite, data.size(), data);
    }

    // Stays INVALID_HANDLE_VALUE until start() runs.
    HANDLE node = INVALID_HANDLE_VALUE;
};

TEST_F(CissFlashSupport, IdentifyRepliesCarryTheDescribedFlashAbilities) {
    const struct {
        const char* what;
        json identifyDetails;
        json report;
        uint8_t byte271;  // bit 1: immediate flashes
        uint8_t byte287;  // bit 0: large scripts, bit 1: direct flashes
        bool extendedData;
        uint8_t driveByte1223;  // bit 7: the drive takes immediate flashes
    } cases[] = {
        {"none", json::object(), json::object(), 0, 0, false, 0},
        {"immediate", {{"immediateFlash", true}}, {{"extendedFlags", {"immediateFlash"}}}, 0x02, 0, true, 0x80},
        {"direct and large scripts", {{"directFlash", true}, {"largeScripts", true}},
         {{"extendedFlags", {"rapidParityInitialization"}}}, 0, 0x03, true, 0x40},
    };
    // Each case loads a fresh machine, then reads the controller's identify reply and the drive's.
    // Bytes 7-8 of each CDB give the length high byte first and match the transfer length: 0x04
    // 0x00 = 1024 and 0x0A 0x00 = 2560.
    for (const auto& c : cases) {
        start(c.identifyDetails, c.report);
        const Reply identify =
            cissPassThrough(node, kController, {0x26, 0, 0, 0, 0, 0, 0x11, 0x04, 0x00, 0}, kRead, 1024);
        ASSERT_EQ(identify.commandStatus, 0) << c.what;
        EXPECT_EQ(identify.data[271] & 0x02, c.byte271) << c.what;
        EXPECT_EQ(identify.data[287] & 0x03, c.byte287) << c.what;
        // Byte 186 holds bits 16-23 of that word, so bit 20 is 0x10 there.
        EXPECT_EQ((identify.data[186] & 0x10) != 0, c.extendedData) << c.what;  // bit 20 of the word at 184
        const Reply drive =
            cissPassThrough(node, kController, {0x26, 0, 0, 0, 0, 0, 0x15, 0x0A, 0x00, 0}, kRead, 2560);
        ASSERT_EQ(drive.commandStatus, 0) << c.what;
        // The whole byte is compared: in the third case the listed rapidParityInitialization flag
        // alone must give 0x40, with bit 7 clear because immediateFlash is not listed.
        EXPECT_EQ(drive.data[1223], c.driveByte1223) << c.what;
        // Closed here so the next case's start() gets a new handle and TearDown finds none left.
        CloseHandle(node);
        node = INVALID_HANDLE_VALUE;
    }
}

TEST_F(CissFlashSupport, RefusesFlashAbilityFieldsItCannotUseByTheirPath) {
    const struct {
        json identifyDetails;
        json report;
        const char* message;
    } cases[] = {
        {{{"immediateFlash", 1}}, json::object(),
         "/storage/adapters/0/ciss/identifyDetails/immediateFlash: expected true or false"},
        {{{"largeScripts", "yes"}}, json::object(),
         "/storage/adapters/0/ciss/identifyDetails/largeScripts: expected true or false"},
        {json::object(), {{"extendedFlags", {"immediateFlash", "immediateFlash"}}},
         "/storage/adapters/0/ciss/physical/0/report/extendedFlags/1: \"immediateFlash\" is listed twice"},
    };
    // Only loading is tried, so no handle is opened. Each message must appear within the error
    // text; the duplicate is reported at index 1, its second listing.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(load(machine(storage(c.identifyDetails, c.report)), &error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(CissFlashSupport, BootStrapWriteStoresItsSizeAtItsOffsetAndTheReadMovesTheTransferLength) {
    start();
    // Sixteen distinct bytes, 0xA0 to 0xAF, so any byte stored beyond the four the CDB asks for
    // would show up in the read.
    std::vector<uint8_t> data(16);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(0xA0 + i);
    }
    // Only the size of bytes 4-5 is stored, whatever the transfer carries.
    const Reply stored = write(bootStrapWrite(0x0100, 4), data);
    ASSERT_TRUE(stored.ok) << stored.error;
    EXPECT_EQ(stored.scsiStatus, 0);
    EXPECT_EQ(stored.commandStatus, 0);
    // Offset 2047 with size 1 ends exactly at 2048, the highest write that fits.
    EXPECT_EQ(write(bootStrapWrite(2047, 1), {0x5A}).scsiStatus, 0);  // the area's last byte

    const Reply whole = read(2048);
    EXPECT_EQ(whole.commandStatus, 0);
    std::vector<uint8_t> expected(2048, 0);
    // Only data[0..3] land at 0x100-0x103; data[4..15] are never stored.
    std::copy(data.begin(), data.begin() + 4, expected.begin() + 0x100);
    expected[2047] = 0x5A;
    EXPECT_EQ(whole.data, expected);

    // Bytes 7-8 hold no length (read as one they would ask for 212 bytes):
    // the read moves what the request asks for, up to the area's size.
    const Reply part = read(0x102);
    EXPECT_EQ(part.commandStatus, 0);
    EXPECT_EQ(part.data, std::vector<uint8_t>(expected.begin(), expected.begin() + 0x102));
    const Reply more = read(4096);
    EXPECT_EQ(more.commandStatus, 2);  // underrun: the area is all there is
    // Only the area's 2048 bytes are compared; the rest of the 4096-byte buffer is left unchecked.
    EXPECT_EQ(std::vector<uint8_t>(more.data.begin(), more.data.begin() + 2048), expected);

    const auto log = plat::test::requestLog().entries();
    // Two writes and three reads. The log keeps each request's transfer length: 16 for the first
    // write, though its CDB stores 4, and 0x102 for the partial read at entry 3.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].target, "ctrl0/CISS:0000000000000000");
    EXPECT_EQ(log[0].command, "BMIC WRITE 0x42");
    EXPECT_EQ(log[0].transferLength, 16u);
    EXPECT_EQ(log[2].command, "BMIC READ 0x42");
    EXPECT_EQ(log[3].transferLength, 0x102u);
}

TEST_F(CissFlashSupport, RefusedBootStrapWritesStoreNothing) {
    start();
    const struct {
        const char* what;
        std::vector<uint8_t> cdb;
        size_t dataLength;
        uint8_t asc;
        uint8_t fieldPointer;  // the CDB byte, for an invalid field
    } cases[] = {
        {"offset past the area", bootStrapWrite(2048, 1), 1, 0x24, 2},
        {"size reaching past the area", bootStrapWrite(2047, 2), 2, 0x24, 4},
        {"data shorter than the size", bootStrapWrite(0, 8), 4, 0x1A, 0},
        {"another device", bootStrapWrite(0, 4, 0x01D6), 4, 0x24, 6},
    };
    // All cases share one machine, so the final all-zero read shows that no refused write, with
    // its 0xFF data, stored anything.
    for (const auto& c : cases) {
        const Reply r = write(c.cdb, std::vector<uint8_t>(c.dataLength, 0xFF));
        EXPECT_EQ(r.scsiStatus, 2) << c.what;
        EXPECT_EQ(r.sense[2], 0x05) << c.what;  // ILLEGAL REQUEST
        EXPECT_EQ(r.sense[12], c.asc) << c.what;
        // sense[12] is the additional sense code of fixed-format sense data and sense[17] the low
        // byte of the field pointer. The short-data case reports no field, so its pointer is not
        // checked.
        if (c.fieldPointer != 0) {
            EXPECT_EQ(r.sense[17], c.fieldPointer) << c.what;
        }
    }
    EXPECT_EQ(read(2048).data, std::vector<uint8_t>(2048, 0));
}

TEST_F(CissFlashSupport, BootStrapAreaHoldsTheDescribedBytesUntilTheyAreWritten) {
    // The described bytes are hex text: "02FE" puts two bytes at 2045 and 2046, ending one byte
    // short of the area's end.
    start(json::object(), json::object(), {{"offset", 2045}, {"bytes", "02FE"}});
    std::vector<uint8_t> expected(2048, 0);
    expected[2045] = 0x02;
    expected[2046] = 0xFE;
    EXPECT_EQ(read(2048).data, expected);

    // Overwriting 2045 shows the described bytes are only the starting contents; 2046 keeps its
    // described value.
    EXPECT_EQ(write(bootStrapWrite(2045, 1), {0x00}).scsiStatus, 0);
    expected[2045] = 0x00;
    EXPECT_EQ(read(2048).data, expected);
}

TEST_F(CissFlashSupport, RefusesADescribedBootStrapAreaItCannotHoldByItsPath) {
    const struct {
        json bootStrap;
        const char* message;
    } cases[] = {
        {{{"offset", 2048}, {"bytes", "00"}}, "/storage/adapters/0/ciss/bootStrap/offset: "},
        {{{"offset", 2047}, {"bytes", "02FE"}},
         "/storage/adapters/0/ciss/bootStrap: reaches past the 2048-byte boot-strap area"},
        {{{"offset", 0}, {"bytes", "0G"}}, "/storage/adapters/0/ciss/bootStrap/bytes: "},
        {{{"offset", 0}}, "/storage/adapters/0/ciss/bootStrap/bytes: is missing"},
    };
    // Offset 2047 with two bytes would end at 2049, past 2048. The offset and bytes cases check
    // only the path prefix of their message.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(load(machine(storage(json::object(), json::object(), c.bootStrap)), &error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(CissFlashSupport, BootStrapCommandsTakeInjectedFaults) {
    start();
    // The fault matches the write by its logged command name, so the later read is not hit; it
    // replies CHECK CONDITION with a hardware-error sense key.
    sim::Fault fault;
    fault.match.target = "ctrl0";
    fault.match.command = "BMIC WRITE 0x42";
    fault.action.kind = sim::FaultAction::Kind::CheckCondition;
    fault.action.sense = {sim::scsi::kHardwareError, 0x44, 0x00, {}, {}, {}};
    plat::test::faults().add(fault);

    EXPECT_EQ(write(bootStrapWrite(0, 1), {0x11}).scsiStatus, 2);
    EXPECT_EQ(read(1).data, std::vector<uint8_t>{0});  // the failed write stored nothing
    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].fault, sim::describe(fault.action));
    EXPECT_EQ(log[1].fault, "");
}

} // namespace
