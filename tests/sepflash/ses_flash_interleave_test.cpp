// Two SES flashes in chunks on two threads at once: the process-wide chunk
// lock lets one chunk through at a time and each flash pauses after its
// chunk outside the lock, so the two processors' chunks alternate.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ses_flash_machine.h"
#include "velk/core/Thread.h"
#include "velk/operations/identity/SepFlashProducts.h"

namespace {

using namespace sesflashtest;

class FlashOnThread : public Common::Synchronization::Threadable {
public:
    explicit FlashOnThread(DevicePtr sep) : sep_(std::move(sep)) {}
    void Run() override { result = Flash(sep_, Download("7", kImage)); }

    Core::OperationReturn result;

private:
    DevicePtr sep_;
};

class SesFlashInterleave : public SesFlashMachine {};

TEST_F(SesFlashInterleave, ChunkedFlashesOnTwoThreadsTakeTurnsChunkByChunk)
{
    LoadProcessors({septest::Processor(3, Operations::SepProduct05), septest::Processor(4, Operations::SepProduct05)});
    plat::test::VirtualClockScope clock;
    const DevicePtr sep3 = Sep(3);
    const DevicePtr sep4 = Sep(4);
    ASSERT_TRUE(sep3 && sep4);
    FlashOnThread first(sep3);
    FlashOnThread second(sep4);
    {
        Common::Synchronization::Thread one(&first);
        Common::Synchronization::Thread two(&second);
        one.Join();
        two.Join();
    }
    EXPECT_EQ(first.result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(second.result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);

    const std::vector<sim::RequestRecord> chunks = WriteBuffers();
    ASSERT_EQ(chunks.size(), 6u);
    std::map<uint32_t, std::vector<Request>> byThread;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        byThread[chunks[i].thread].push_back(flashtest::WriteBufferRequest(chunks[i]));
        if (i % 2 == 1) {
            // A pair: one chunk of each flash, the same chunk, at the same instant.
            EXPECT_NE(chunks[i].thread, chunks[i - 1].thread);
            EXPECT_NE(chunks[i].target, chunks[i - 1].target);
            EXPECT_EQ(chunks[i].cdb, chunks[i - 1].cdb);
            EXPECT_EQ(chunks[i].timeMs, chunks[i - 1].timeMs);
        } else if (i > 0) {
            EXPECT_EQ(chunks[i].timeMs, chunks[i - 1].timeMs + 50);
        }
    }
    const std::vector<Request> each = {{7, 0, 0, 4096}, {7, 0, 4096, 4096}, {7, 0, 8192, 17}};
    ASSERT_EQ(byThread.size(), 2u);
    for (const auto& [thread, requests] : byThread) {
        EXPECT_EQ(requests, each) << thread;
    }
}

}  // namespace
