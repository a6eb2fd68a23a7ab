// The request log and fault injection, on a trivial test device reached
// through its "\\.\" name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "sim/device.h"
#include "sim/device_nodes.h"
#include "sim/fault_table.h"
#include "sim/request_log.h"

namespace {

// Echoes the request; byte 0 names the command.
class EchoDevice : public sim::Device {
public:
    using sim::Device::Device;

protected:
    std::string decode(const std::vector<uint8_t>& request) const override {
        if (request.empty()) {
            return "EMPTY";
        }
        return request[0] == 0x12 ? "INQUIRY" : "OTHER";
    }
    sim::Reply serve(const std::vector<uint8_t>& request) override { return sim::Reply{0, request}; }
};

class RequestLog : public ::testing::Test {
protected:
    void SetUp() override { plat::test::resetMachine(); }
    void TearDown() override { plat::test::resetMachine(); }
};

TEST_F(RequestLog, RecordsEveryRequestAndFailsTheNthOfAKind) {
    auto device = std::make_shared<EchoDevice>("disk0");
    auto other = std::make_shared<EchoDevice>("disk1");
    plat::test::faults().add("disk0", "INQUIRY", 2, ERROR_IO_DEVICE);
    plat::test::faults().add("disk1", "OTHER", 0, ERROR_SEM_TIMEOUT);  // every time

    const std::vector<uint8_t> inquiry = {0x12, 0, 0, 0, 36, 0};
    EXPECT_EQ(device->handle(inquiry).error, 0u);
    const sim::Reply failed = device->handle(inquiry);
    EXPECT_EQ(failed.error, ERROR_IO_DEVICE);
    EXPECT_TRUE(failed.data.empty());
    EXPECT_EQ(device->handle(inquiry).data, inquiry);
    EXPECT_EQ(device->handle({0x3B}).error, 0u);  // another kind is not affected
    EXPECT_EQ(other->handle({0x3B}).error, ERROR_SEM_TIMEOUT);
    EXPECT_EQ(other->handle({0x3C}).error, ERROR_SEM_TIMEOUT);

    const auto entries = plat::test::requestLog().entries();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[1].device, "disk0");
    EXPECT_EQ(entries[1].command, "INQUIRY");
    EXPECT_EQ(entries[1].bytes, inquiry);  // failed requests are logged too
    EXPECT_EQ(plat::test::requestLog().entriesFor("disk1").size(), 2u);

    plat::test::resetMachine();  // a new machine starts with an empty log and no faults
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
    EXPECT_EQ(device->handle(inquiry).error, 0u);
    EXPECT_EQ(device->handle(inquiry).error, 0u);
}

struct KilledClient {
    EchoDevice* device;
    uint32_t unwindError = 0;
};

// Asks the device once, then blocks; on its way out after the kill it asks again.
DWORD askThenBlock(void* p) {
    auto* client = static_cast<KilledClient*>(p);
    struct OnTheWayOut {
        KilledClient* client;
        ~OnTheWayOut() { client->unwindError = client->device->handle({0x12}).error; }
    } onTheWayOut{client};
    client->device->handle({0x12});
    Sleep(INFINITE);
    return 0;
}

TEST_F(RequestLog, AKilledThreadReachesNoDevice) {
    plat::test::VirtualClockScope scope;
    EchoDevice device("disk0");
    KilledClient client{&device};
    HANDLE worker = CreateThread(nullptr, 0, askThenBlock, &client, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    Sleep(1000);  // the worker is blocked
    ASSERT_TRUE(TerminateThread(worker, 1));
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_EQ(client.unwindError, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(plat::test::requestLog().size(), 1u);  // only the request made before the kill
}

TEST_F(RequestLog, DeviceNodesOpenByTheirObjectName) {
    sim::registerDeviceNode("PhysicalDrive0", std::make_shared<EchoDevice>("disk0"));
    HANDLE node = CreateFileW(u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(node, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(node));
    EXPECT_EQ(CreateFileW(u"\\\\.\\PhysicalDrive1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

} // namespace
