#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "os_common/hal/command/inquiry.h"
#include "os_common/hal/command/plainCdbs.h"
#include "os_common/hal/command/readWriteBufferBase.h"
#include "os_common/hal/command/scsiCommandBase.h"
#include "os_common/hal/command/scsiRequestSupport.h"
#include "velk/system/SCSIDevice.h"
#include "hal_test_helpers.h"

using hal::SCSIRequestSupport;
using Interface::SysMod::Command::SCSIRequest;

namespace {

// A READ BUFFER descriptor whose segment is (offset, size).
hal::ReadBuffer readSegment(uint64_t offset, uint64_t size)
{
    hal::ReadBuffer rb(32768);
    uint64_t remaining = size;
    rb.nextSegment(0x02, offset, remaining);
    return rb;
}

// Which exception the construction throws, by message ("" for none).
std::string failureOf(const std::function<void()>& construct)
{
    return haltest::failureOf("..\\os_common\\hal\\command\\scsiRequestSupport", construct);
}

}  // namespace

TEST(ScsiRequestSupport, ConstructionChecksInOrder)
{
    uint8_t buffer[1024];
    hal::Inquiry unbuilt;
    hal::WriteBuffer activate(32768);
    uint64_t offset = 0;
    uint64_t remaining = 0;
    activate.nextSegment(0x0F, offset, remaining, 0);
    hal::ReadBuffer first = readSegment(512, 512);
    hal::TestUnitReady tur;

    struct Case {
        const char* name;
        std::function<void()> construct;
        const char* failure;
    };
    const Case cases[] = {
        {"null descriptor", [&] { SCSIRequestSupport(nullptr, hal::DataIn, buffer, 1024); }, "CDB pointer is NULL@22"},
        {"never set up", [&] { SCSIRequestSupport(&unbuilt, hal::DataIn, buffer, 1024); }, "CDB pointer is NULL@22"},
        {"activation with buffer", [&] { SCSIRequestSupport(&activate, hal::DataOut, buffer, 0); },
         "Command does not support a data buffer@36"},
        {"activation with length", [&] { SCSIRequestSupport(&activate, hal::DataOut, nullptr, 4); },
         "Command does not support a data buffer@36"},
        {"activation accepted", [&] { SCSIRequestSupport(&activate, hal::DataOut, nullptr, 0); }, ""},
        {"no data with segment", [&] { SCSIRequestSupport(&first, hal::NoData, nullptr, 0); },
         "Non-0 segment size is unsupported@40"},
        {"no data accepted", [&] { SCSIRequestSupport(&tur, hal::NoData, nullptr, 0); }, ""},
        {"data without buffer", [&] { SCSIRequestSupport(&first, hal::DataIn, nullptr, 1024); },
         "Data buffer pointer required but NULL@51"},
        {"data without segment", [&] { SCSIRequestSupport(&tur, hal::DataIn, buffer, 1024); },
         "Segment size of 0 is unsupported@55"},
        {"over-run", [&] { SCSIRequestSupport(&first, hal::DataIn, buffer, 1000); },
         "Segment size exceeds remaining buffer length@59"},
        {"fits", [&] { SCSIRequestSupport(&first, hal::DataIn, buffer, 1024); }, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.failure, failureOf(c.construct)) << c.name;
    }

    // A no-data command whose segment offset alone is set.
    struct OffsetOnly : hal::TestUnitReady {
        OffsetOnly() { segmentOffset = 8; }
    } offsetOnly;
    EXPECT_EQ("Non-0 segment offset is unsupported@44",
              failureOf([&] { SCSIRequestSupport(&offsetOnly, hal::NoData, nullptr, 0); }));
    // CDB length outside 6..16.
    struct Long : hal::TestUnitReady {
        uint32_t getCdbLength() const override { return 17; }
    } tooLong;
    try {
        SCSIRequestSupport(&tooLong, hal::NoData, nullptr, 0);
        FAIL();
    } catch (const SCSIRequestSupport::InvalidCDBSizeException& e) {
        EXPECT_EQ("CDB size must be between 6 and 16 bytes\n", e.details());
    }
}

TEST(ScsiRequestSupport, FillRequest)
{
    uint8_t buffer[1024];
    uint8_t sense[32];
    hal::ReadBuffer segment = readSegment(512, 512);
    SCSIRequestSupport support(&segment, hal::DataIn, buffer, 1024);

    SCSIRequest request{};
    support.fillRequest(request, sense, sizeof sense);
    EXPECT_EQ(30u, request.u32Timeout);
    EXPECT_EQ(0u, request.u32Direction);
    EXPECT_EQ(segment.getCdb(), request.pCdb);
    EXPECT_EQ(10, request.u8CdbLength);
    EXPECT_EQ(buffer + 512, request.pData);
    EXPECT_EQ(512u, request.u32DataLength);
    EXPECT_EQ(sense, request.pSense);
    EXPECT_EQ(32u, request.u32SenseLength);

    // The record already holds a sense buffer.
    EXPECT_THROW(support.fillRequest(request, sense, 32), SCSIRequestSupport::UnneededSenseBufferException);
    // Without a new one it keeps the old.
    support.fillRequest(request, nullptr, 0);
    EXPECT_EQ(sense, request.pSense);

    SCSIRequest fresh{};
    EXPECT_THROW(support.fillRequest(fresh, nullptr, 32), SCSIRequestSupport::BadSenseBufferOrSizeException);
    EXPECT_THROW(support.fillRequest(fresh, sense, 0), SCSIRequestSupport::BadSenseBufferOrSizeException);

    // A command without data leaves the data fields alone.
    hal::TestUnitReady tur;
    SCSIRequestSupport noData(&tur, hal::NoData, nullptr, 0);
    SCSIRequest plain{};
    noData.fillRequest(plain, nullptr, 0);
    EXPECT_EQ(5u, plain.u32Direction);
    EXPECT_EQ(nullptr, plain.pData);
    EXPECT_EQ(0u, plain.u32DataLength);
}

namespace {

// A SCSI device that answers every request with a scripted status and sense.
class ScriptedScsiDevice : public SCSIDevice {
public:
    uint8_t scsiStatus = 0;
    std::array<uint8_t, 32> sense{};
    int requests = 0;
    SCSIRequest seen{};
    // The data length of each request, as it came.
    std::vector<uint32_t> lengths;
    // A failure leaves in the data length the bytes moved (none), as a
    // transport that lowers the length to them would.
    bool lowersLengthOnFailure = false;

    bool Execute(ScsiCommand& command) override
    {
        ++requests;
        SCSIRequest& request = *command.GetRequest();
        seen = request;
        lengths.push_back(request.u32DataLength);
        request.bScsiStatus = scsiStatus;
        if (request.pSense != nullptr) {
            std::copy_n(sense.begin(), std::min<size_t>(request.u32SenseLength, sense.size()), request.pSense);
        }
        if (scsiStatus != 0 && lowersLengthOnFailure) {
            request.u32DataLength = 0;
        }
        return scsiStatus == 0;
    }
    bool Query() override { return false; }
    bool RescanBus() override { return false; }
    bool SupportsSMP() override { return false; }
    bool ExecuteSMP(SMPCommand&) override { return false; }
    bool SendAACAPIRequest(int) override { return false; }

    void illegalRequest(uint8_t asc, uint8_t ascq)
    {
        scsiStatus = 0x02;
        sense = {};
        sense[0] = 0x70;
        sense[2] = 0x05;
        sense[7] = 10;
        sense[12] = asc;
        sense[13] = ascq;
    }
};

}  // namespace

TEST(ScsiCommands, RetryOnceUnlessIllegalRequestInvalidOpcodeOrField)
{
    struct Case {
        uint8_t status;
        uint8_t senseKey;
        uint8_t asc;
        uint8_t ascq;
        int requests;
    };
    const Case cases[] = {
        {0x00, 0, 0, 0, 1},     // success
        {0x02, 5, 0x24, 0, 1},  // invalid field in CDB
        {0x02, 5, 0x20, 0, 1},  // invalid command operation code
        {0x02, 5, 0x24, 1, 2},  // other qualifier
        {0x02, 5, 0x26, 0, 2},  // invalid field in parameter list
        {0x02, 6, 0x29, 0, 2},  // unit attention
        {0x08, 0, 0, 0, 2},     // busy
    };
    for (const Case& c : cases) {
        ScriptedScsiDevice device;
        device.illegalRequest(c.asc, c.ascq);
        device.sense[2] = c.senseKey;
        device.scsiStatus = c.status;
        hal::TestUnitReady tur;
        hal::ScsiNoDataCommand command(&tur);
        uint8_t sense[32] = {};
        command.fillRequest(*command.GetRequest(), sense, sizeof sense);
        EXPECT_EQ(c.status == 0, command.Execute(device)) << int(c.status) << "/" << int(c.asc);
        EXPECT_EQ(c.requests, device.requests) << int(c.status) << "/" << int(c.asc) << "/" << int(c.ascq);
        EXPECT_EQ(c.status, command.GetRequest()->bScsiStatus);
        EXPECT_EQ(30u, command.GetTimeout());
    }

    // Without more than 13 bytes of sense data the rejection is not recognised.
    for (const uint32_t senseLength : {0u, 13u}) {
        ScriptedScsiDevice device;
        device.illegalRequest(0x24, 0x00);
        hal::TestUnitReady tur;
        hal::ScsiNoDataCommand command(&tur);
        uint8_t sense[13] = {};
        if (senseLength != 0) {
            command.fillRequest(*command.GetRequest(), sense, senseLength);
        }
        EXPECT_FALSE(command.Execute(device));
        EXPECT_EQ(2, device.requests) << senseLength;
    }
}

TEST(ScsiCommands, DataCommandsFillTheirRequest)
{
    ScriptedScsiDevice device;
    uint8_t buffer[95] = {};
    hal::Inquiry inquiry;
    inquiry.setup(95, false, 0);
    hal::ScsiDataCommand<hal::DataIn> read(&inquiry, buffer, sizeof buffer);
    EXPECT_TRUE(read.Execute(device));
    EXPECT_EQ(0u, device.seen.u32Direction);
    EXPECT_EQ(buffer, device.seen.pData);
    EXPECT_EQ(95u, device.seen.u32DataLength);
    EXPECT_EQ(6, device.seen.u8CdbLength);
    EXPECT_EQ(0x12, device.seen.pCdb[0]);

    hal::WriteBuffer wb(32768);
    uint64_t offset = 0;
    uint64_t remaining = 40000;
    wb.nextSegment(0x07, offset, remaining, 0);
    wb.nextSegment(0x07, offset, remaining, 0);
    std::vector<uint8_t> image(40000);
    hal::ScsiDataCommand<hal::DataOut> write(&wb, image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_TRUE(write.Execute(device));
    EXPECT_EQ(2u, device.seen.u32Direction);
    EXPECT_EQ(image.data() + 32768, device.seen.pData);
    EXPECT_EQ(40000u - 32768u, device.seen.u32DataLength);
    EXPECT_THROW(hal::ScsiDataCommand<hal::DataOut>(&wb, image.data(), 1000), SCSIRequestSupport::BufferOverRunException);
}

// A first send that failed with a UNIT ATTENTION and left the request's data
// length at the bytes it moved: the second asks what the command block
// asks, a read as a write.
TEST(ScsiCommands, TheSecondSendAsksWhatTheCommandBlockAsks)
{
    const auto unitAttentionTwice = [](ScsiCommand& command) {
        ScriptedScsiDevice device;
        device.illegalRequest(0x29, 0x00);
        device.sense[2] = 0x06;
        device.lowersLengthOnFailure = true;
        EXPECT_FALSE(command.Send(device));
        return device.lengths;
    };

    uint8_t buffer[95] = {};
    hal::Inquiry inquiry;
    inquiry.setup(95, false, 0);
    hal::ScsiDataCommand<hal::DataIn> read(&inquiry, buffer, sizeof buffer);
    EXPECT_EQ(std::vector<uint32_t>({95, 95}), unitAttentionTwice(read));

    hal::WriteBuffer wb(32768);
    uint64_t offset = 0;
    uint64_t remaining = 512;
    wb.nextSegment(0x0A, offset, remaining, 0);
    std::vector<uint8_t> data(512);
    hal::ScsiDataCommand<hal::DataOut> write(&wb, data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_EQ(std::vector<uint32_t>({512, 512}), unitAttentionTwice(write));
}

TEST(ScsiCommands, LibrarySendDecodesSenseAndKeepsNoDanglingSenseBuffer)
{
    ScriptedScsiDevice device;
    device.illegalRequest(0x24, 0x00);
    hal::TestUnitReady tur;
    hal::ScsiNoDataCommand command(&tur);
    command.fillRequest(*command.GetRequest(), nullptr, 0);
    EXPECT_FALSE(command.Send(device));
    EXPECT_EQ(0x02, command.GetScsiStatus());
    EXPECT_EQ(0x05, command.GetSenseKey());
    EXPECT_EQ(0x24, command.GetASC());
    EXPECT_EQ(30u, device.seen.u32Timeout);
    EXPECT_EQ(32u, device.seen.u32SenseLength);
    EXPECT_EQ(nullptr, command.GetRequest()->pSense);

    // Descriptor-format sense.
    device.sense = {};
    device.sense[0] = 0x72;
    device.sense[1] = 0x06;
    device.sense[2] = 0x29;
    device.sense[3] = 0x01;
    EXPECT_FALSE(command.Send(device));
    EXPECT_EQ(0x06, command.GetSenseKey());
    EXPECT_EQ(0x29, command.GetASC());
    EXPECT_EQ(0x01, command.GetASCQ());

    device.scsiStatus = 0;
    EXPECT_TRUE(command.Send(device));
    EXPECT_EQ(0, command.GetSenseKey());
}
