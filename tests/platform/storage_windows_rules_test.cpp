// What Windows decides before a request reaches a device: the access a
// control code needs from the handle, how device objects open, the adapter's
// transfer limits; and the SCSI answers a target owes whatever it is asked:
// REQUEST SENSE to an absent unit, MODE SENSE's subpage 0xFF, and a command
// sent with a data direction it does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ata_pass_through.h"
#include "platform/disk_ioctl.h"
#include "platform/miniport.h"
#include "platform/storage_query.h"
#include "sim/request_log.h"
#include "storage_fixture.h"
#include "support/reply_decoder.h"

namespace {

using storagetest::OneDisk;
using storagetest::send;

// Each test runs against the OneDisk fixture's simulated storage. It opens device objects with
// CreateFileA and sends control requests through control() or SCSI commands through the fixture's
// send(). It then checks the Windows error, or the SCSI status and data that come back. Some tests
// first add objects, or a second adapter, to the fixture's storage so that those names can be
// opened. The access test reads sim::requestLog() to show that a refused request left no trace at
// the device.
constexpr UCHAR kGood = 0x00;
constexpr UCHAR kCheckCondition = 0x02;
constexpr const char* kVolume = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-000000000001}\\";

// Reads a little-endian 32-bit value starting at byte at, so b must hold at least at + 4 bytes.
// The top byte is cast before shifting so bit 31 never passes through a signed int. For example,
// bytes 00 00 01 00 give 65536.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A control request with an empty or given input; the error when it fails.
DWORD control(HANDLE h, DWORD code, std::vector<uint8_t> input, std::vector<uint8_t>* output = nullptr) {
    std::vector<uint8_t> out(512, 0);
    DWORD returned = 0;
    // An empty input goes down as a null pointer with length 0, not as a pointer into an empty
    // vector.
    const BOOL ok = DeviceIoControl(h, code, input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()),
                                    out.data(), static_cast<DWORD>(out.size()), &returned, nullptr);
    if (output != nullptr) {
        // Trimmed to the count the call reported, so the caller sees only the reply bytes, for
        // example 32 for the adapter property. The output is filled even when the call failed.
        out.resize(returned);
        *output = out;
    }
    // 0 stands for success, so callers can compare the result directly against 0 or a Windows
    // error code.
    return ok ? 0 : GetLastError();
}

// The bytes follow the STORAGE_PROPERTY_QUERY layout: the first byte is the low byte of the
// little-endian property id. The zero bytes after it select the standard query type and empty
// additional parameters.
std::vector<uint8_t> propertyQuery(uint8_t property) {
    std::vector<uint8_t> query(12, 0);
    query[0] = property;
    return query;
}

TEST_F(OneDisk, ControlCodesNeedTheAccessTheHandleWasGranted) {
    struct Code {
        const char* name;
        DWORD code;
        bool reads, writes;
    };
    // reads and writes name the handle rights each code is expected to need. The two storage
    // queries need neither, so even a handle opened with access 0 may send them.
    const Code codes[] = {
        {"SCSI pass-through", IOCTL_SCSI_PASS_THROUGH_DIRECT, true, true},
        {"ATA pass-through", IOCTL_ATA_PASS_THROUGH_DIRECT, true, true},
        {"miniport", IOCTL_SCSI_MINIPORT, true, true},
        {"length", IOCTL_DISK_GET_LENGTH_INFO, true, false},
        {"property query", IOCTL_STORAGE_QUERY_PROPERTY, false, false},
        {"device number", IOCTL_STORAGE_GET_DEVICE_NUMBER, false, false},
    };
    const DWORD accesses[] = {0, GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, GENERIC_ALL};
    for (const DWORD access : accesses) {
        HANDLE h = CreateFileA("\\\\.\\PhysicalDrive0", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // GENERIC_ALL grants both rights, so it counts as reading and writing alike.
        const bool reads = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
        const bool writes = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
        for (const Code& c : codes) {
            SCOPED_TRACE(std::string(c.name) + " with access " + std::to_string(access));
            const bool denied = (c.reads && !reads) || (c.writes && !writes);
            // Every code gets the same 12-byte property query as input. When access suffices, any
            // other failure, such as a malformed pass-through, is accepted; only
            // ERROR_ACCESS_DENIED is ruled out.
            const DWORD error = control(h, c.code, propertyQuery(0));
            if (denied) {
                EXPECT_EQ(error, ERROR_ACCESS_DENIED);
            } else {
                EXPECT_NE(error, ERROR_ACCESS_DENIED);
            }
        }
        CloseHandle(h);
    }
    // A denied request never reaches the device.
    HANDLE readOnly = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    // Cleared just before the send so the size check below counts only this request. A
    // pass-through needs write access, so the read-only handle is refused.
    sim::requestLog().clear();
    EXPECT_EQ(send(readOnly, {0x00, 0, 0, 0, 0, 0}, 0).error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(sim::requestLog().size(), 0u);
    CloseHandle(readOnly);
}

TEST_F(OneDisk, DeviceObjectsOpenOnlyAsTheyExistAndVolumesSharedForWriting) {
    // Registers the volume name on the fixture's adapter at address {0, 1, 0}, so it can be opened
    // by name below.
    storage->addObject(kVolume, adapter, sim::ScsiAddress{0, 1, 0});
    // Opens for read and write, closes any handle at once, and returns 0 or the error. Each call
    // therefore tests only whether the name, share mode and disposition are accepted.
    const auto open = [](const char* name, DWORD share, DWORD disposition) {
        HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition, 0, nullptr);
        const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
        return error;
    };
    // Each of these dispositions, including the invalid 0, is refused for both the disk and the
    // port object; only OPEN_EXISTING opens them.
    for (const DWORD disposition : {CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING, DWORD{0}}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(open("\\\\.\\PhysicalDrive0", FILE_SHARE_READ | FILE_SHARE_WRITE, disposition),
                  ERROR_INVALID_PARAMETER);
        EXPECT_EQ(open("\\\\.\\Scsi0:", FILE_SHARE_READ | FILE_SHARE_WRITE, disposition), ERROR_INVALID_PARAMETER);
    }
    // A disk takes any share mode beside the fixture's open handle, even none.
    EXPECT_EQ(open("\\\\.\\PhysicalDrive0", 0, OPEN_EXISTING), 0u);
    EXPECT_EQ(open("\\\\.\\Scsi0:", 0, OPEN_EXISTING), 0u);
    // A volume must be shared for writing.
    EXPECT_EQ(open(kVolume, FILE_SHARE_READ, OPEN_EXISTING), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(open(kVolume, FILE_SHARE_WRITE, OPEN_EXISTING), 0u);
}

TEST_F(OneDisk, TheAdapterPropertyReportsTheLimitsAndALongerPassThroughFails) {
    // A second adapter with a 65536-byte maximum transfer and alignment mask 3. The fixture's own
    // adapter is expected below to report 16 MiB and mask 0.
    auto narrow = storage->addAdapter("sas1", {0x1000, 0x0097, 0, 0}, "plainsas", sim::TransferLimits{65536, 0x3});
    narrow->attach({0, 0, 0}, std::make_shared<sim::ScsiDisk>("disk1", storagetest::diskSettings()));
    storage->addObject("\\\\.\\Scsi1:", narrow);
    storage->addObject("\\\\.\\PhysicalDrive1", narrow, sim::ScsiAddress{0, 0, 0});
    struct Case {
        const char* object;
        uint32_t maximum, alignment;
    };
    // 16u << 20 is 16 MiB, that is 16777216 bytes.
    const Case cases[] = {
        {"\\\\.\\Scsi0:", 16u << 20, 0},
        {"\\\\.\\Scsi1:", 65536, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        HANDLE h = open(c.object);
        std::vector<uint8_t> reply;
        ASSERT_EQ(control(h, IOCTL_STORAGE_QUERY_PROPERTY, propertyQuery(StorageAdapterProperty), &reply), 0u);
        // 32 bytes is the whole adapter descriptor. Its first two dwords, version and size, are
        // both 32; MaximumTransferLength is at offset 8 and AlignmentMask at offset 16.
        ASSERT_EQ(reply.size(), 32u);
        EXPECT_EQ(le32(reply, 0), 32u);
        EXPECT_EQ(le32(reply, 4), 32u);
        EXPECT_EQ(le32(reply, 8), c.maximum);
        EXPECT_EQ(le32(reply, 16), c.alignment);
        CloseHandle(h);
    }
    HANDLE disk1 = open("\\\\.\\PhysicalDrive1");
    // READ(10) of 128 and 129 blocks of 512 bytes.
    const auto atLimit = send(disk1, {0x28, 0, 0, 0, 0, 0, 0, 0, 128, 0}, 65536);
    // 128 blocks of 512 bytes is 65536, exactly the narrow adapter's maximum, so the transfer goes
    // through.
    ASSERT_TRUE(atLimit.ok) << atLimit.error;
    EXPECT_EQ(atLimit.record.ScsiStatus, kGood);
    // One byte past the 65536 limit: the pass-through call itself fails with
    // ERROR_INVALID_PARAMETER instead of returning a SCSI status.
    const auto pastLimit = send(disk1, {0x28, 0, 0, 0, 0, 0, 0, 0, 129, 0}, 65537);
    EXPECT_FALSE(pastLimit.ok);
    EXPECT_EQ(pastLimit.error, ERROR_INVALID_PARAMETER);
    CloseHandle(disk1);
}

TEST_F(OneDisk, RequestSenseToAnAbsentUnitAnswersGoodWithTheSenseAsData) {
    HANDLE port = open("\\\\.\\Scsi0:");
    // An address with no unit behind it, sent through the port object, which takes an explicit
    // address.
    UCHAR absent[3] = {0, 1, 5};
    struct Case {
        uint8_t desc;
        uint8_t allocation;
        size_t length;
        uint8_t format;
    };
    // desc selects fixed sense (0x70, 18 bytes) or descriptor sense (0x72, 8 bytes). In the third
    // case the allocation length is only 8, so the fixed-format reply is cut to 8 bytes.
    for (const Case& c : {Case{0, 252, 18, 0x70}, Case{1, 252, 8, 0x72}, Case{0, 8, 8, 0x70}}) {
        SCOPED_TRACE(int(c.desc));
        const auto r = send(port, {0x03, c.desc, 0, 0, c.allocation, 0}, 252, {}, absent);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.record.ScsiStatus, kGood);
        // The sense comes back as the data phase of a GOOD command, not in the sense area, so
        // SenseInfoLength stays 0.
        EXPECT_EQ(r.record.SenseInfoLength, 0);
        ASSERT_EQ(r.data.size(), c.length);
        EXPECT_EQ(r.data[0], c.format);
        // Only the full 18-byte reply goes to the external decoder, which must name the
        // unsupported logical unit.
        if (c.length > 8) {
            const auto d = testsupport::decodeReply("sg_decode_sense", {"--binary={}"}, r.data);
            EXPECT_NE(d.out.find("Logical unit not supported"), std::string::npos) << d.out << d.err;
        }
    }
    // Other commands to it still end in CHECK CONDITION.
    EXPECT_EQ(send(port, {0x00, 0, 0, 0, 0, 0}, 0, {}, absent).record.ScsiStatus, kCheckCondition);
    CloseHandle(port);
}

TEST_F(OneDisk, ModeSenseAnswersAPageAskedWithAllItsSubpages) {
    // MODE SENSE(10) with DBD set, page 0x08 and allocation length 64. Byte 3 is the subpage: 0x00
    // here, 0xFF for all subpages, and 0x01 for a subpage the page lacks.
    const auto plain = send(drive, {0x5A, 0x08, 0x08, 0x00, 0, 0, 0, 0, 64, 0}, 64);
    const auto all = send(drive, {0x5A, 0x08, 0x08, 0xFF, 0, 0, 0, 0, 64, 0}, 64);
    ASSERT_EQ(all.record.ScsiStatus, kGood);
    // Asking for all subpages of a page that has none returns its plain form byte for byte.
    EXPECT_EQ(all.data, plain.data);
    EXPECT_EQ(send(drive, {0x5A, 0x08, 0x08, 0x01, 0, 0, 0, 0, 64, 0}, 64).record.ScsiStatus, kCheckCondition);
}

TEST_F(OneDisk, ACommandSentWithTheWrongDataDirectionIsRefused) {
    // INQUIRY with its allocation length sent as data out.
    const auto inquiry = send(drive, {0x12, 0, 0, 0, 36, 0}, 0, std::vector<uint8_t>(36, 0));
    EXPECT_FALSE(inquiry.ok);
    // The call fails outright with ERROR_IO_DEVICE rather than completing with a CHECK CONDITION
    // status.
    EXPECT_EQ(inquiry.error, ERROR_IO_DEVICE);
    // A command that moves no data goes either way.
    const auto ready = send(drive, {0x00, 0, 0, 0, 0, 0}, 0, std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(ready.ok) << ready.error;
}

} // namespace
