// An NVMe drive whose Identify Controller data is given as bytes
// ("rawReplies" of its "nvme"): IDENTIFY carries them to the caller
// unchanged, a test can set them at run time, and bad bytes are refused
// with their path.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "described_machine.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "storage_miniport_buffer.h"
#include "support/small_machines.h"

namespace {

using describedtest::hexText;
using describedtest::json;
using storagetest::MiniportRequest;

constexpr char kAdapter[] = "\\\\.\\Scsi3:";
constexpr size_t kData = 152;

json storage(json raw) {
    json storage = json::parse(storagemachines::kNvmeDrive);
    storage["adapters"][0]["nvme"]["rawReplies"] = std::move(raw);
    return storage;
}

// IDENTIFY (controller) into a 4096-byte data area of 0x55.
MiniportRequest identify() {
    MiniportRequest r("NvmeMini", 0xE0002000, 4096 + 153, 1);
    const std::array<uint32_t, 16> command = {0x06, 0, 0, 0, 0, 0, 0, 0, 0, 4096, 1};
    for (size_t i = 0; i < 16; ++i) {
        r.put(52 + 4 * i, command[i], 4);
    }
    r.put(132, 2, 4);  // device to host
    r.put(148, r.bytes.size(), 4);
    std::fill(r.bytes.begin() + kData, r.bytes.end(), 0x55);
    HANDLE node = storagetest::openDevice(kAdapter);
    EXPECT_NE(node, INVALID_HANDLE_VALUE);
    r.send(node);
    CloseHandle(node);
    return r;
}

class NvmeRawIdentify : public describedtest::DescribedMachine {};

TEST_F(NvmeRawIdentify, GivenDataArrivesUnchangedAndRunTimeDataReplacesIt) {
    const std::vector<uint8_t> given = {0x4D, 0x14, 0x4D, 0x14, 'S', 'E', 'R', 0x00, 0xFF};
    use(machine({{"storage", storage({{"identifyController", hexText(given)}})}}));
    const auto first = identify();
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.returnCode(), 0u);
    EXPECT_EQ(first.slice(kData, given.size()), given);
    EXPECT_EQ(first.bytes[kData + given.size()], 0x55) << "no more moved than given";

    const std::vector<uint8_t> later(4096, 0xA7);
    ASSERT_TRUE(plat::test::setNvmeIdentifyReply(kAdapter, later));
    EXPECT_EQ(identify().slice(kData, 4096), later);
    EXPECT_FALSE(plat::test::setNvmeIdentifyReply("\\\\.\\Scsi9:", later));
}

TEST_F(NvmeRawIdentify, BadDataIsRefusedWithItsPath) {
    const std::string at = "/storage/adapters/0/nvme/rawReplies/";
    expectRefused(machine({{"storage", storage({{"identifyController", hexText(std::vector<uint8_t>(4097))}})}}),
                  at + "identifyController: is longer than 4096 bytes");
    expectRefused(machine({{"storage", storage({{"identifyNamespace", "00"}})}}), at + "identifyNamespace: unknown key");
}

} // namespace
