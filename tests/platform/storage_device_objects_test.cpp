// Device objects and DeviceIoControl: the names that lead to the disk or its
// adapter, addressing through the adapter, and the calls the stand-in refuses
// before any device sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/clock.h"
#include "platform/thread.h"
#include "sim/request_log.h"
#include "storage_fixture.h"

namespace {

using storagetest::OneDisk;
using storagetest::send;

const std::vector<uint8_t> kInquiry = {0x12, 0, 0, 0, 36, 0};
const std::vector<uint8_t> kTestUnitReady = {0x00, 0, 0, 0, 0, 0};

TEST_F(OneDisk, EveryNameOfTheDiskLeadsToIt) {
    const char* volume = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-100000000000}";
    const char* interfacePath =
        "\\\\?\\scsi#disk&ven_simvend&prod_simdisk_1200#4&1a2b3c4d&0&000100#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    storage->addObject(volume, adapter, sim::ScsiAddress{0, 1, 0});
    storage->addObject(interfacePath, adapter, sim::ScsiAddress{0, 1, 0});
    const std::string volumeRoot = std::string(volume) + "\\";
    for (const char* name : {"\\\\.\\physicaldrive0", "\\\\?\\PhysicalDrive0", volume, volumeRoot.c_str(), interfacePath}) {
        SCOPED_TRACE(name);
        HANDLE h = open(name);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        const auto r = send(h, kInquiry, 36);
        EXPECT_TRUE(r.ok);
        // Bytes 8 to 15 of standard INQUIRY data hold the vendor field; only its first seven
        // letters are compared.
        EXPECT_EQ(std::string(r.data.begin() + 8, r.data.begin() + 15), "SIMVEND");
        CloseHandle(h);
    }
    // A drive number that no disk has fails to open, with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(open("\\\\.\\PhysicalDrive1"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(OneDisk, TheAdapterObjectAddressesByTheRecordsPathTargetAndLun) {
    // The adapter object takes its address from the record's path, target and lun. send's default
    // address is 0:0:0, where nothing is attached, so the first INQUIRY ends in ERROR_SEM_TIMEOUT.
    HANDLE port = open("\\\\.\\SCSI0:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    UCHAR disk[3] = {0, 1, 0};
    EXPECT_EQ(send(port, kInquiry, 36).error, ERROR_SEM_TIMEOUT);  // nothing at 0:0:0
    const auto found = send(port, kInquiry, 36, {}, disk);
    ASSERT_TRUE(found.ok);
    // Byte 0 of 0x00 means peripheral qualifier 0 and device type 0: a direct-access device
    // answers at 0:1:0.
    EXPECT_EQ(found.data[0], 0x00);

    // A unit number the target lacks: INQUIRY says so, other commands fail.
    UCHAR absent[3] = {0, 1, 3};
    const auto none = send(port, kInquiry, 36, {}, absent);
    ASSERT_TRUE(none.ok);
    // 0x7F is peripheral qualifier 3 with device type 0x1F, the standard INQUIRY answer for a
    // logical unit that cannot exist; the INQUIRY itself still succeeds.
    EXPECT_EQ(none.data[0], 0x7F);
    const auto refused = send(port, kTestUnitReady, 0, {}, absent);
    // Status 0x02 is CHECK CONDITION; byte 12 of fixed-format sense data is the additional sense
    // code.
    EXPECT_EQ(refused.record.ScsiStatus, 0x02);
    EXPECT_EQ(refused.sense[12], 0x25);  // LOGICAL UNIT NOT SUPPORTED
    CloseHandle(port);

    // The record's address means nothing on the disk's own object.
    UCHAR elsewhere[3] = {2, 7, 0};
    // The disk object ignores the record's address fields, so an address that leads nowhere on the
    // adapter still reaches the disk.
    EXPECT_TRUE(send(drive, kInquiry, 36, {}, elsewhere).ok);
}

TEST_F(OneDisk, ATargetAnswersAlikeBehindAnotherAdapter) {
    // The same disk is attached at 1:4:0 on a second adapter with its own object, so two routes
    // lead to one disk state.
    auto raid = storage->addAdapter("raid0", {0x9005, 0x028F, 0x9005, 0x0800}, "raidport");
    raid->attach({1, 4, 0}, disk);
    storage->addObject("\\\\.\\Scsi1:", raid);
    HANDLE port = open("\\\\.\\Scsi1:");
    UCHAR there[3] = {1, 4, 0};
    // After reset the disk holds a pending condition. The first command by either route receives
    // it, here the one through the drive object. The later command through raid0 finds it already
    // cleared and gets GOOD status 0x00.
    disk->reset();
    EXPECT_EQ(send(drive, kTestUnitReady, 0).record.ScsiStatus, 0x02);  // the attention is the disk's
    EXPECT_EQ(send(port, kTestUnitReady, 0, {}, there).record.ScsiStatus, 0x00);
    // Log targets name the adapter and the path:target:lun used, so the two entries show one disk
    // reached through sas0 and through raid0.
    const auto entries = plat::test::requestLog().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].target, "sas0/0:1:0");
    EXPECT_EQ(entries[1].target, "raid0/1:4:0");
    CloseHandle(port);
}

TEST_F(OneDisk, RefusesCallsTheDriverWouldRefuse) {
    storagetest::PassThrough p{};
    // Rebuilds a minimal well-formed direct pass-through with no data transfer: a record length
    // matching the structure, a six-byte CDB, the data-in direction, and the sense buffer placed
    // just after the record inside PassThrough.
    const auto valid = [&] {
        std::memset(&p, 0, sizeof p);
        p.record.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
        p.record.CdbLength = 6;
        p.record.DataIn = SCSI_IOCTL_DATA_IN;
        p.record.SenseInfoLength = sizeof p.sense;
        p.record.SenseInfoOffset = offsetof(storagetest::PassThrough, sense);
    };
    DWORD returned = 0;
    // returned is preset to 99 and the last error to 0, so each check proves that a refused call
    // writes 0 to returned and sets its own error. The lambda gives 0 on success, otherwise the
    // error.
    const auto call = [&](HANDLE h, DWORD code, DWORD inSize, DWORD outSize) {
        returned = 99;
        SetLastError(0);
        const BOOL ok = DeviceIoControl(h, code, &p, inSize, &p, outSize, &returned, nullptr);
        EXPECT_EQ(returned, 0u);
        return ok ? 0u : GetLastError();
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        DWORD inSize;
        DWORD outSize;
        DWORD error;
    };
    // A SenseInfoOffset of sizeof p starts the sense data just past the output, and an offset of 8
    // overlaps the record's own fields. A transfer length of 36 with no data buffer gives
    // ERROR_NOACCESS rather than ERROR_INVALID_PARAMETER.
    const Case cases[] = {
        {"a record shorter than the input", [] {}, sizeof(SCSI_PASS_THROUGH_DIRECT) - 1, sizeof p,
         ERROR_INVALID_PARAMETER},
        {"an output too small for the record", [] {}, sizeof p, sizeof(SCSI_PASS_THROUGH_DIRECT) - 1,
         ERROR_INVALID_PARAMETER},
        {"a wrong record length", [&] { p.record.Length = 44; }, sizeof p, sizeof p, ERROR_INVALID_PARAMETER},
        {"a CDB longer than 16", [&] { p.record.CdbLength = 17; }, sizeof p, sizeof p, ERROR_INVALID_PARAMETER},
        {"no CDB", [&] { p.record.CdbLength = 0; }, sizeof p, sizeof p, ERROR_INVALID_PARAMETER},
        {"an unknown direction", [&] { p.record.DataIn = 3; }, sizeof p, sizeof p, ERROR_INVALID_PARAMETER},
        {"sense past the output", [&] { p.record.SenseInfoOffset = sizeof p; }, sizeof p, sizeof p,
         ERROR_INVALID_PARAMETER},
        {"sense inside the record", [&] { p.record.SenseInfoOffset = 8; }, sizeof p, sizeof p,
         ERROR_INVALID_PARAMETER},
        {"data without a buffer", [&] { p.record.DataTransferLength = 36; }, sizeof p, sizeof p, ERROR_NOACCESS},
    };
    // Each case starts from the valid record plus an INQUIRY CDB and then changes one field or one
    // size, so the expected error belongs to that single change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        valid();
        p.record.Cdb[0] = 0x12;
        p.record.Cdb[4] = 36;
        c.change();
        EXPECT_EQ(call(drive, IOCTL_SCSI_PASS_THROUGH_DIRECT, c.inSize, c.outSize), c.error);
    }
    // The record is valid again, so only the control code can make this call fail.
    valid();
    EXPECT_EQ(call(drive, 0x0004E004 /* no storage control code */, sizeof p, sizeof p),
              ERROR_INVALID_FUNCTION);
    // A null handle is refused with ERROR_INVALID_HANDLE whatever the record holds.
    EXPECT_EQ(call(nullptr, IOCTL_SCSI_PASS_THROUGH_DIRECT, sizeof p, sizeof p), ERROR_INVALID_HANDLE);
    // A file's handle takes no control codes.
    HANDLE file = CreateFileA("C:\\probe.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(call(file, IOCTL_SCSI_PASS_THROUGH_DIRECT, sizeof p, sizeof p), ERROR_INVALID_FUNCTION);
    CloseHandle(file);
}

// The test and the worker thread share this object. The worker's guard writes unwindError while
// the thread unwinds, and the test reads it only after the thread has ended.
struct Caller {
    HANDLE drive;
    DWORD unwindError = 0;
};

// Asks the disk once, then blocks; on its way out after the kill it asks again.
DWORD askThenBlock(void* p) {
    auto* caller = static_cast<Caller*>(p);
    // The guard's destructor runs only when the thread's stack unwinds. The thread never leaves
    // Sleep(INFINITE) on its own, so the test expects that unwinding to come from TerminateThread,
    // and the request made then to be refused.
    struct OnTheWayOut {
        Caller* caller;
        ~OnTheWayOut() { caller->unwindError = send(caller->drive, kInquiry, 36).error; }
    } onTheWayOut{caller};
    // This request reaches the disk; it is the single log entry the test expects.
    send(caller->drive, kInquiry, 36);
    Sleep(INFINITE);
    return 0;
}

TEST_F(OneDisk, AKilledThreadReachesNoDevice) {
    plat::test::VirtualClockScope scope;
    Caller caller{drive};
    HANDLE worker = CreateThread(nullptr, 0, askThenBlock, &caller, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // The wait gives the worker time to make its request and enter the endless sleep before it is
    // killed.
    Sleep(1000);  // the worker is blocked
    ASSERT_TRUE(TerminateThread(worker, 1));
    // The thread's handle is signaled only after the thread has ended, so the guard has already
    // written unwindError when it is read below.
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
    // ERROR_OPERATION_ABORTED for the request made while unwinding, together with a log of one
    // entry, shows that the killed thread's request reached no device.
    EXPECT_EQ(caller.unwindError, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(plat::test::requestLog().size(), 1u);  // only the request made before the kill
}

} // namespace
