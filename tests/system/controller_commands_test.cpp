// Typed controller commands: the request each form fills, and the reply size
// a first read of an opcode learns from the controller.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/commands/NamedControllerCommands.h"
#include "velk/system/ConcreteBMICDevice.h"
#include "cached_controller.h"

namespace {

// What one send handed to the device.
struct Sent {
    uint8_t opcode;
    uint32_t direction;
    uint32_t selector;
    uint8_t unit;
    uint8_t indexHigh;
    bool hasData;
    uint32_t length;
    uint32_t lengthOverride;
};

// A controller whose identify-style replies carry `reported` at the trait's
// size field and are `replyLength` bytes long; the rest of the buffer is
// left as the command gave it. A reply cut `cutBy` bytes short comes back as
// the transport gives it on every path: the bytes moved in the data length,
// with a data underrun.
class ScriptedController : public BMICDevice {
public:
    uint32_t reported = 0;
    uint32_t replyLength = 1024;
    uint32_t sizeField = 196;
    bool succeeds = true;
    uint32_t cutBy = 0;
    // The second send, when there is one, answered in its own way.
    bool secondSucceeds = true;
    uint32_t secondCutBy = 0;
    std::vector<Sent> sent;
    std::map<uint8_t, uint32_t> sizes;

    uint16_t GetMaxLogicalDrives() override { return 32; }
    uint16_t GetMaxPhysicalDrives() override { return 128; }
    uint32_t GetTransferSize(uint8_t opcode) override { return sizes[opcode]; }
    void SetTransferSize(uint8_t opcode, uint32_t size) override { sizes[opcode] = size; }

    bool Execute(BmicCommand& command) override
    {
        Interface::SysMod::Command::BMICRequest& r = *command.GetRequest();
        sent.push_back({r.bOpcode, r.u32Direction, r.u32Selector, r.bUnit, r.bIndexHigh, r.pData != nullptr,
                        r.u32DataLength, r.u32LengthOverride});
        if (r.u32Direction == 0 && r.pData != nullptr) {
            auto* data = static_cast<uint8_t*>(r.pData);
            const uint32_t length = std::min(replyLength, r.u32DataLength);
            std::memset(data, 0xA5, length);
            if (sizeField + 4 <= length) {
                std::memcpy(data + sizeField, &reported, 4);
            }
        }
        const bool second = sent.size() == 2;
        const uint32_t cut = second ? secondCutBy : cutBy;
        r.wCommandStatus = cut != 0 ? 2 : 0;
        r.u32DataLength -= std::min(cut, r.u32DataLength);
        return second ? secondSucceeds : succeeds;
    }
};

struct ProbeCase {
    const char* name;
    uint32_t reported;
    bool succeeds;
    uint32_t cutBy;
    size_t sends;
    uint32_t storedSize;
    size_t bufferSize;
};

// The first identify of a controller: sent with the record's 1024 bytes,
// then again with a grown buffer only when the reply asks for more. A grown
// buffer is zero-filled, so the part the reply leaves unwritten reads as 0.
// A first send cut short after its size field keeps the size it reports;
// one that fails, or is cut inside or before the field, keeps no size: that
// identify ends with it, and the next one sends first again.
TEST(ControllerCommand, FirstReadLearnsTheReplySize)
{
    const ProbeCase cases[] = {
        {"larger", 1536, true, 0, 2, 1536, 1536},
        {"smaller", 800, true, 0, 1, 800, 1024},
        {"not reported", 0, true, 0, 1, 1024, 1024},
        {"hostile", 0xFFFFFFFF, true, 0, 2, 0xFFFF, 0xFFFF},
        {"probe fails", 1536, false, 0, 1, 0, 1024},
        {"probe cut after its size field", 1536, true, 24, 2, 1536, 1536},
        {"probe cut inside its size field", 1536, true, 1024 - 199, 1, 0, 1024},
        {"probe cut before its size field", 1536, true, 1024 - 196, 1, 0, 1024},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedController controller;
        controller.reported = c.reported;
        controller.succeeds = c.succeeds;
        controller.cutBy = c.cutBy;
        SenseControllerCommand<IdentifyControllerTrait> identify;
        EXPECT_EQ(identify.Execute(controller), c.succeeds);
        ASSERT_EQ(controller.sent.size(), c.sends);
        EXPECT_EQ(controller.sent[0].length, 1024u);
        EXPECT_EQ(controller.sizes[0x11], c.storedSize);
        const Common::copy_ptr<_IDENTIFY_CONTROLLER>& reply = identify.GetBuffer();
        ASSERT_EQ(reply.byte_size(), c.bufferSize);
        if (c.sends == 2) {
            EXPECT_EQ(controller.sent[1].length, c.bufferSize);
            EXPECT_EQ(reply.bytes()[1023], 0xA5);
            for (size_t i = 1024; i < reply.byte_size(); ++i) {
                ASSERT_EQ(reply.bytes()[i], 0) << i;
            }
        }

        // The next identify to the controller is sent once, at the stored
        // size; with none stored, it is a first send again, and one
        // answered whole now is kept.
        controller.sent.clear();
        controller.succeeds = true;
        controller.cutBy = 0;
        SenseControllerCommand<IdentifyControllerTrait> again;
        EXPECT_TRUE(again.Execute(controller));
        ASSERT_EQ(controller.sent.size(), c.storedSize == 0 ? 2u : 1u);
        EXPECT_EQ(controller.sent[0].length, std::max<uint32_t>(c.storedSize, 1024));
        EXPECT_EQ(controller.sent.back().length, std::max<uint32_t>(controller.sizes[0x11], 1024));
        if (c.storedSize == 0) {
            EXPECT_EQ(controller.sizes[0x11], c.reported);
        }
    }
}

// A first identify read in two, the size probe and then the whole reply, is
// whole only when its second read is: that read failing, or cut short of
// the size the reply reports, fails the identify.
TEST(ControllerCommand, AReadInTwoIsWholeOnlyWhenItsSecondReadIs)
{
    const struct {
        const char* name;
        bool secondSucceeds;
        uint32_t secondCutBy;
    } cases[] = {
        {"second read answered", true, 0},
        {"second read fails", false, 0},
        {"second read one byte short", true, 1},
        {"second read three bytes short", true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedController controller;
        controller.reported = 1536;
        controller.replyLength = 1536;
        controller.secondSucceeds = c.secondSucceeds;
        controller.secondCutBy = c.secondCutBy;
        SenseControllerCommand<IdentifyControllerTrait> identify;
        // A send fails the read whose reply is cut.
        EXPECT_EQ(identify.Execute(controller), c.secondSucceeds);
        EXPECT_EQ(identify.ReplyCut(), c.secondCutBy != 0);
        ASSERT_EQ(controller.sent.size(), 2u);
        EXPECT_EQ(controller.sent[1].length, 1536u);
    }
}

TEST(ControllerCommand, TraitWithoutSizeFieldIsSentOnceAtItsRecordSize)
{
    ScriptedController controller;
    controller.reported = 4096;
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> identify(3);
    EXPECT_TRUE(identify.Execute(controller));
    ASSERT_EQ(controller.sent.size(), 1u);
    EXPECT_EQ(controller.sent[0].length, 2560u);
    EXPECT_EQ(controller.sizes[0x15], 2560u);
}

struct RequestCase {
    const char* name;
    std::function<bool(BMICDevice&)> send;
    Sent expected;
};

bool sendWith(BmicCommand& command, BMICDevice& device) { return command.Execute(device); }

// Every form fills the request from its trait and its constructor: opcode,
// direction, selector (a drive number's low byte on top), unit byte, index
// high byte, data and length, length override.
TEST(ControllerCommand, FormsFillTheRequest)
{
    auto bytes = [](size_t n) { return Common::copy_ptr<ControllerRecord<204>>::ZeroFilled(n); };
    const RequestCase cases[] = {
        {"identify controller",
         [](BMICDevice& d) { SenseControllerCommand<IdentifyControllerTrait> c; return sendWith(c, d); },
         {0x11, 0, 0, 0, 0, true, 1024, 0}},
        {"identify physical drive 0x0105",
         [](BMICDevice& d) { SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 0> c(0x0105); return sendWith(c, d); },
         {0x15, 0, 0x05000000, 0, 0x01, true, 2560, 0}},
        {"identify physical drive, second form",
         [](BMICDevice& d) { SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> c(0x0105); return sendWith(c, d); },
         {0x15, 0, 0x05000000, 0, 0x01, true, 2560, 0}},
        {"deferred update status of drive 0x02FF",
         [](BMICDevice& d) {
             SetPhysicalDriveCommand<SetDeferredUpdateStatusTrait, 0> c(
                 0x02FF, Common::copy_ptr<ControllerRecord<4>>(ControllerRecord<4>{{1, 0, 0, 0}}));
             return sendWith(c, d);
         },
         {0x37, 2, 0xFF000000, 0, 0x02, true, 4, 0}},
        {"deferred update write of 32768 bytes",
         [bytes](BMICDevice& d) {
             SetControllerCommand<WriteDeferredUpdateTrait> c(bytes(32768), 0x00010203, 7, 0);
             return sendWith(c, d);
         },
         {0x36, 2, 0x00010203, 0, 7, true, 32768, 0}},
        {"pause background activity",
         [](BMICDevice& d) { NoTransferControllerCommand<PauseBackgroundActivityTrait> c; return sendWith(c, d); },
         {0x98, 5, 0, 0, 0, false, 0, 0}},
        {"length override",
         [](BMICDevice& d) { SenseControllerCommand<SenseControllerParametersTrait> c(0, 0, 0x4000); return sendWith(c, d); },
         {0x64, 0, 0, 0, 0, true, 512, 0x4000}},
        {"encryption boot status",
         [](BMICDevice& d) {
             SenseEncryptionClass<SenseControllerCommand<SenseEncryptionBootStatusTrait>,
                                  SenseEncryptionBootStatusTrait, 8>
                 c;
             return sendWith(c, d);
         },
         {0x1E, 0, 8, 0, 0, true, 512, 0}},
        {"I2C information",
         [](BMICDevice& d) { SenseI2CInfo c; return sendWith(c, d); },
         {0x80, 0, 0x10000, 0, 0, true, 256, 0}},
        {"MCTP information",
         [](BMICDevice& d) { SenseMCTPInfo c; return sendWith(c, d); },
         {0x80, 0, 0x20000, 0, 0, true, 256, 0}},
        {"management-processor statistics",
         [](BMICDevice& d) { SenseMNPStatistics c(0x0342, 0xAB, 0xCD); return sendWith(c, d); },
         {0xA0, 0, 0x42ABCD00, 0, 0x03, true, 512, 0}},
        {"cache statistics of LUN 3",
         [](BMICDevice& d) { SenseControllerCacheConfigStatistics c(3); return sendWith(c, d); },
         {0xC1, 0, 0x00010003, 1, 0, true, 512, 0}},
        {"cache RAM information of LUN 0xFFFF",
         [](BMICDevice& d) { SenseControllerCacheRamInfo c(0xFFFF); return sendWith(c, d); },
         {0xC1, 0, 0x0003FFFF, 1, 0, true, 512, 0}},
        {"power mode",
         [](BMICDevice& d) { GetPowerMode c; return sendWith(c, d); },
         {0xEE, 0, 0, 0, 0, true, 17, 0}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedController controller;
        controller.sizes[0x11] = 1024;  // no probe here
        EXPECT_TRUE(c.send(controller));
        ASSERT_EQ(controller.sent.size(), 1u);
        const Sent& s = controller.sent[0];
        EXPECT_EQ(s.opcode, c.expected.opcode);
        EXPECT_EQ(s.direction, c.expected.direction);
        EXPECT_EQ(s.selector, c.expected.selector);
        EXPECT_EQ(s.unit, c.expected.unit);
        EXPECT_EQ(s.indexHigh, c.expected.indexHigh);
        EXPECT_EQ(s.hasData, c.expected.hasData);
        EXPECT_EQ(s.length, c.expected.length);
        EXPECT_EQ(s.lengthOverride, c.expected.lengthOverride);
    }
}

// A command keeps its own copy of the caller's data.
TEST(ControllerCommand, DataOutCopiesTheCallersBuffer)
{
    auto data = Common::copy_ptr<ControllerRecord<8>>(ControllerRecord<8>{{1, 0, 0, 0, 9, 0, 0, 0}});
    SetControllerCommand<PerformDeviceManagementTrait> command(data);
    data->bytes[0] = 0x77;
    EXPECT_NE(command.GetBuffer().bytes(), data.bytes());
    EXPECT_EQ(command.GetBuffer()->bytes[0], 1);
    EXPECT_EQ(command.GetBuffer()->bytes[4], 9);
}

// Through the controller pass-through to the simulated controller: each read
// is answered at its record's size, a reply that carries its own size says
// so, and the probe of such a read settles on it with one send. (The reads
// whose replies grow with the controller's drive limits are read in the
// logical-drive command tests.)
template <class Trait>
void readThroughController(BMICDevice& controller, const char* name, uint32_t selector = 0)
{
    SCOPED_TRACE(name);
    plat::test::requestLog().clear();
    SenseControllerCommand<Trait> command(selector);
    ASSERT_TRUE(command.Send(controller));
    EXPECT_EQ(plat::test::requestLog().size(), 1u);
    EXPECT_EQ(controller.GetTransferSize(Trait::kOpcode), sizeof(typename Trait::Record));
    EXPECT_EQ(command.GetBuffer().byte_size(), sizeof(typename Trait::Record));
    if constexpr (Trait::kSizeField != 0) {
        uint32_t reported = 0;
        std::memcpy(&reported, command.GetBuffer().bytes() + Trait::kSizeField, 4);
        EXPECT_EQ(reported, sizeof(typename Trait::Record));
    }
}

class ControllerReads : public systemtest::CachedController {};

TEST_F(ControllerReads, SimulatedControllerAnswersEachReadAtItsSize)
{
    ConcreteBMICDevice controller(systemtest::cached::device(systemtest::cached::kController), 32, 128);
    readThroughController<IdentifyControllerTrait>(controller, "identify controller");
    readThroughController<SenseSubsystemInformationTrait>(controller, "subsystem information");
    readThroughController<SenseExpansionAbilityTrait>(controller, "expansion ability");
    readThroughController<SenseDriveEraseProgressTrait>(controller, "erase progress");
    readThroughController<SenseControllerParametersTrait>(controller, "controller parameters");
    readThroughController<SenseFeaturePagesTrait>(controller, "feature pages");
    // About a drive the controller has: drive 5.
    readThroughController<SenseDeferredUpdateStatusTrait>(controller, "deferred update status",
                                                          PhysicalDriveSelector(5));
}

// Writes and control commands are taken; an opcode the controller does not
// know is refused with CHECK CONDITION.
TEST_F(ControllerReads, WritesAndControlCommandsAreTaken)
{
    ConcreteBMICDevice controller(systemtest::cached::device(systemtest::cached::kController), 32, 128);
    NoTransferControllerCommand<PauseBackgroundActivityTrait> pause;
    EXPECT_TRUE(pause.Send(controller));
    SetPhysicalDriveCommand<SetDeferredUpdateStatusTrait, 0> status(
        5, Common::copy_ptr<ControllerRecord<4>>(ControllerRecord<4>{{1, 0, 0, 0}}));
    EXPECT_TRUE(status.Send(controller));
    struct UnknownTrait : ControllerTrait<0x03, ControllerRecord<512>> {};
    SenseControllerCommand<UnknownTrait> unknown;
    EXPECT_FALSE(unknown.Send(controller));
    EXPECT_EQ(unknown.GetScsiStatus(), 2);
}

struct ReportedSizeCase {
    const char* name;
    uint32_t reported;
    size_t sends;
    uint32_t storedSize;
    size_t bufferSize;
};

// A controller whose identify reply reports its own size: the first identify
// learns it through the pass-through and grows its buffer zero-filled. A
// smaller reply comes back as a data underrun that moved the size field: the
// size is kept, and the identify, moved whole as far as its reply reaches,
// succeeds.
TEST(ControllerReplySize, FirstIdentifyLearnsTheSizeTheControllerReports)
{
    const ReportedSizeCase cases[] = {
        {"larger", 1536, 2, 1536, 1536},
        {"smaller", 800, 1, 800, 1024},
        {"not reported", 0, 1, 1024, 1024},
        {"hostile", 0xFFFFFFFF, 2, 0xFFFF, 0xFFFF},
    };
    for (const ReportedSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ctrl0", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
        sim::CissControllerSettings settings;
        settings.identifySize = c.reported;
        sim::attachDriver(adapter, std::make_shared<sim::CissController>("ctrl0", settings));
        storage->addObject("\\\\.\\Scsi1:", adapter);
        Core::SysMod::SetCommandCacheEnabled(false);
        ConcreteBMICDevice controller(systemtest::cached::device(systemtest::cached::kController), 32, 128);

        plat::test::requestLog().clear();
        SenseControllerCommand<IdentifyControllerTrait> identify;
        EXPECT_TRUE(identify.Send(controller));
        EXPECT_EQ(plat::test::requestLog().size(), c.sends);
        EXPECT_EQ(controller.GetTransferSize(0x11), c.storedSize);
        ASSERT_EQ(identify.GetBuffer().byte_size(), c.bufferSize);
        uint32_t reported = 0;
        std::memcpy(&reported, identify.GetBuffer().bytes() + 196, 4);
        EXPECT_EQ(reported, c.reported);

        plat::test::requestLog().clear();
        SenseControllerCommand<IdentifyControllerTrait> again;
        EXPECT_TRUE(again.Send(controller));
        EXPECT_EQ(plat::test::requestLog().size(), 1u) << "the next identify";
        plat::test::resetMachine();
    }
}

}  // namespace
