// Every request of the system layer goes through one DeviceIoControl wrapper
// that retries a busy driver only, one second apart on the clock.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "transport_fixture.h"
#include "velk/system/SCSITransport.h"

namespace {

using namespace systemtest;
using Interface::SysMod::Command::SCSIRequest;

// A TEST UNIT READY CDB is six zero bytes; it moves no data, so each request differs only in how
// the driver answers.
const uint8_t kTestUnitReady[6] = {0x00, 0, 0, 0, 0, 0};

// Direction 5 with a 10-second timeout, taken unchanged by every test here.
SCSIRequest testUnitReady() {
    SCSIRequest request{};
    request.u32Direction = 5;
    request.u32Timeout = 10;
    request.pCdb = kTestUnitReady;
    request.u8CdbLength = sizeof kTestUnitReady;
    return request;
}

using DeviceControlRetry = OneDiskMachine;

// Under the virtual clock the wrapper's one-second waits show up in GetTickCount64 and in the
// log's timeMs.
TEST_F(DeviceControlRetry, ABusyDriverIsAskedFiveTimesOneSecondApart) {
    plat::test::VirtualClockScope clock;
    // An empty match makes every request fail with ERROR_BUSY.
    inject({}, systemError(ERROR_BUSY));
    SCSIRequest request = testUnitReady();
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(Core::SysMod::SendSCSIRequest(plainDisk(), request));
    EXPECT_EQ(request.i32LowLevelStatus, static_cast<int32_t>(ERROR_BUSY));
    // Five tries leave four gaps of 1000 ms, so 4000 in all; no wait follows the last try.
    EXPECT_EQ(GetTickCount64() - start, 4000u);
    const auto log = requests();
    ASSERT_EQ(log.size(), 5u);
    for (size_t i = 1; i < log.size(); ++i) {
        EXPECT_EQ(log[i].timeMs - log[i - 1].timeMs, 1000u);
    }
}

TEST_F(DeviceControlRetry, ADriverNoLongerBusyAnswersTheNextTry) {
    plat::test::VirtualClockScope clock;
    sim::FaultMatch first;
    // Only the first request is busy, so the second try succeeds and the log holds two.
    first.nth = 1;
    inject(first, systemError(ERROR_BUSY));
    SCSIRequest request = testUnitReady();
    EXPECT_TRUE(Core::SysMod::SendSCSIRequest(plainDisk(), request));
    EXPECT_EQ(request.i32LowLevelStatus, 0);
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(DeviceControlRetry, AnyOtherErrorEndsAfterOneRequest) {
    plat::test::VirtualClockScope clock;
    // Any error other than busy is returned at once: no retry, no time passes, one request.
    inject({}, systemError(ERROR_IO_DEVICE));
    SCSIRequest request = testUnitReady();
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(Core::SysMod::SendSCSIRequest(plainDisk(), request));
    EXPECT_EQ(request.i32LowLevelStatus, static_cast<int32_t>(ERROR_IO_DEVICE));
    EXPECT_EQ(GetTickCount64(), start);
    EXPECT_EQ(requests().size(), 1u);
}

// A worker that holds an open node, is killed while it waits, and sends once
// more on its way out. The send either fails at the device call or, when the
// debug log is on, throws at the log's lock before it.
struct KilledSender {
    // A manual-reset event that is never set, so the worker waits until it is killed.
    HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool returned = false;
    bool sent = true;
    int32_t lowLevelStatus = 0;

    // Opens the node before waiting so that the kill finds it open; the terminated wait surfaces
    // here as an exception, and the catch sends once more.
    static DWORD run(void* p) {
        auto* self = static_cast<KilledSender*>(p);
        Core::SysMod::DeviceAddress fields;
        Core::SysMod::ParseDeviceAddress(plainDisk(), fields);
        Core::SysMod::NodeHandle node;
        Core::SysMod::OpenNode(fields, false, node);
        try {
            WaitForSingleObject(self->wake, INFINITE);
        } catch (...) {
            SCSIRequest request = testUnitReady();
            self->sent = Core::SysMod::SendSCSICommand(node, fields, request);
            self->returned = true;
            self->lowLevelStatus = request.i32LowLevelStatus;
        }
        return 0;
    }
};

TEST_F(DeviceControlRetry, AKilledThreadsRequestReachesNoDevice) {
    plat::test::VirtualClockScope clock;
    KilledSender sender;
    HANDLE worker = CreateThread(nullptr, 0, KilledSender::run, &sender, 0, nullptr);
    // Gives the worker time to reach its wait before it is terminated.
    Sleep(100);
    ASSERT_TRUE(TerminateThread(worker, 1));
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
    CloseHandle(sender.wake);
    // The fields are checked only when the send came back; when it threw at the log's lock,
    // returned stays false.
    if (sender.returned) {
        EXPECT_FALSE(sender.sent);
        EXPECT_EQ(sender.lowLevelStatus, static_cast<int32_t>(ERROR_OPERATION_ABORTED));
    }
    // Either way no request reached the device.
    EXPECT_TRUE(requests().empty());
}

} // namespace
