// The bridge's boot-strap read and write on the example machine's RAID
// controllers (ctrl0, the controller behind the PQI driver's port and the SIS
// controller), each keeping a 2048-byte area: the command blocks sent, the
// area read back, and the sizes and offsets the commands refuse.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge_machine.h"
#include "sim/faults.h"
#include "os_common/hal/command/cdbInterface.h"
#include "sim/request_log.h"

namespace {

using bridgetest::kCtrl0;

constexpr uint32_t kAreaSize = 2048;
constexpr const char* kPqi0 = "AC:844475403";
constexpr const char* kSis0 = "AC:2777204887";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The boot-strap requests sent (their first ten CDB bytes) and the data
// length each asked to move.
struct BootStrapRequest {
    std::vector<uint8_t> cdb;
    uint32_t transferLength;
};
std::vector<BootStrapRequest> BootStrapRequests()
{
    std::vector<BootStrapRequest> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        const std::vector<uint8_t>& cdb = record.cdb;
        if (cdb.size() >= 10 && (cdb[0] == 0x26 || cdb[0] == 0x27) && cdb[6] == 0x42) {
            sent.push_back({std::vector<uint8_t>(cdb.begin(), cdb.begin() + 10), record.transferLength});
        }
    }
    return sent;
}

std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}

// The area as the example machine describes it: zeros, but for ctrl0's
// downshift byte (2 at 2045) and its check byte (0xFE at 2046).
std::vector<uint8_t> DescribedArea(const std::string& id)
{
    std::vector<uint8_t> area(kAreaSize, 0);
    if (id == kCtrl0) {
        area[2045] = 0x02;
        area[2046] = 0xFE;
    }
    return area;
}

class BootStrap : public bridgetest::BridgeMachine {
protected:
    void SetUp() override
    {
        bridgetest::BridgeMachine::SetUp();
        plat::test::requestLog().clear();
    }

    // The whole area as the controller reads it back; empty when the read fails.
    std::vector<uint8_t> Area(const std::string& id)
    {
        std::vector<uint8_t> area(kAreaSize, 0xEE);
        return Bridge().readBootStrap(id, area.data(), kAreaSize) ? area : std::vector<uint8_t>{};
    }
};

// Each controller stores a write at its offset and reads the area from its
// start; the offset and size travel little-endian in bytes 2-3 and 4-5, the
// read carries neither, and both ask for the size as their data length.
TEST_F(BootStrap, EachControllerKeepsWhatIsWrittenAtItsOffset)
{
    for (const char* id : {kCtrl0, kPqi0, kSis0}) {
        SCOPED_TRACE(id);
        plat::test::requestLog().clear();
        commandLog_.clear();
        const std::vector<uint8_t> data = Pattern(300, 7);
        ASSERT_TRUE(Bridge().writeBootStrap(id, data.data(), 300, 0x0123));
        const std::vector<uint8_t> area = Area(id);
        ASSERT_EQ(area.size(), kAreaSize);
        std::vector<uint8_t> expected = DescribedArea(id);
        std::copy(data.begin(), data.end(), expected.begin() + 0x0123);
        EXPECT_EQ(area, expected);

        const std::vector<BootStrapRequest> sent = BootStrapRequests();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].cdb, (std::vector<uint8_t>{0x27, 0x00, 0x23, 0x01, 0x2C, 0x01, 0x42, 0x00, 0xD4, 0x01}));
        EXPECT_EQ(sent[0].transferLength, 300u);
        EXPECT_EQ(sent[1].cdb, (std::vector<uint8_t>{0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0xD4, 0x01}));
        EXPECT_EQ(sent[1].transferLength, kAreaSize);

        const std::string log = commandLog_.text();
        for (const char* suffix : {" Korvex Write Boot Strap ", " Korvex Read Boot Strap "}) {
            const std::string label = id + std::string(suffix);
            EXPECT_TRUE(Contains(log, ": Sending" + label + "request to device " + id + "\n")) << log;
            EXPECT_TRUE(Contains(log, ": " + label)) << log;
        }
    }
}

// A read of the area that moves less than it asked fails: no byte of the
// area comes from what the controller did not move.
TEST_F(BootStrap, AReadCutShortFails)
{
    for (const char* id : {kCtrl0, kPqi0, kSis0}) {
        SCOPED_TRACE(id);
        plat::test::requestLog().clear();
        sim::Fault fault;
        fault.match.opcode = 0x26;
        fault.match.nth = 1;
        fault.action.kind = sim::FaultAction::Kind::ShortAnswer;
        fault.action.bytes = 1;
        plat::test::faults().add(fault);
        EXPECT_TRUE(Area(id).empty());
        plat::test::faults().clear();
        bool cut = false;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            cut = cut || (!record.fault.empty() && record.dataIn.length + 1 == kAreaSize);
        }
        EXPECT_TRUE(cut) << "the fault did not cut the read";
    }
}

// Sizes from 1 to 2048 and offsets from 0 to 2047 are sent; any other value,
// one past 16 bits included, is refused before anything is sent, with the
// reason in the exception's details and the bridge lock given back.
TEST_F(BootStrap, SizesAndOffsetsOutsideTheAreaAreRefusedBeforeSending)
{
    std::vector<uint8_t> buffer(70000, 0x5A);
    const auto read = [&](uint32_t size) {
        return [&, size] { return Bridge().readBootStrap(kCtrl0, buffer.data(), size); };
    };
    const auto write = [&](uint32_t size, uint32_t offset) {
        return [&, size, offset] { return Bridge().writeBootStrap(kCtrl0, buffer.data(), size, offset); };
    };
    const std::string size = "Size must be between 1 to 2048\n";
    const std::string offset = "Offset must be between 0 to 2047\n";
    struct Case {
        const char* what;
        std::function<bool()> call;
        std::string refusal;  // empty: sent and answered true
    };
    const std::vector<Case> cases = {
        {"read 0 bytes", read(0), size},
        {"read 2049 bytes", read(2049), size},
        {"read 65537 bytes", read(65537), size},
        {"read 2048 bytes", read(2048), ""},
        {"write 0 bytes", write(0, 0), size},
        {"write 2049 bytes", write(2049, 0), size},
        {"write 65537 bytes", write(65537, 0), size},
        {"write at 2048", write(1, 2048), offset},
        {"write at 65536", write(1, 65536), offset},
        {"write 1 byte at 2047", write(1, 2047), ""},
        {"write 2048 bytes at 0", write(2048, 0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::requestLog().clear();
        if (c.refusal.empty()) {
            EXPECT_TRUE(c.call());
            EXPECT_EQ(BootStrapRequests().size(), 1u);
            continue;
        }
        try {
            c.call();
            ADD_FAILURE() << "not refused";
        } catch (const hal::CDBInterface::InvalidCDBParametersException& e) {
            EXPECT_EQ(e.details(), c.refusal);
        }
        EXPECT_TRUE(BootStrapRequests().empty());
    }
    // The refusals gave the bridge lock back: another thread takes it.
    bool taken = false;
    std::thread other([&] {
        Bridge().lock();
        taken = true;
        Bridge().unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
}

// A write the controller refuses (it would reach past the area) answers false
// and stores nothing; an absent device is sent nothing.
TEST_F(BootStrap, ARefusedWriteOrAnAbsentDeviceAnswersFalse)
{
    const std::vector<uint8_t> data = Pattern(100, 1);
    EXPECT_FALSE(Bridge().writeBootStrap(kCtrl0, data.data(), 100, 2000));
    EXPECT_TRUE(Contains(commandLog_.text(), std::string(kCtrl0) + " Korvex Write Boot Strap  command failed"))
        << commandLog_.text();
    EXPECT_EQ(Area(kCtrl0), DescribedArea(kCtrl0));

    plat::test::requestLog().clear();
    commandLog_.clear();
    std::vector<uint8_t> buffer(kAreaSize);
    EXPECT_FALSE(Bridge().readBootStrap("AC:1", buffer.data(), kAreaSize));
    EXPECT_FALSE(Bridge().writeBootStrap("AC:1", buffer.data(), 1, 0));
    EXPECT_TRUE(plat::test::requestLog().entries().empty());
    EXPECT_EQ(commandLog_.text(), "");
}

}  // namespace
