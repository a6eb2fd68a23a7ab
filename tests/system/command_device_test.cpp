// The command-device sides of the library's devices: what each sends, with
// which address, and how a device below a controller reaches the controller.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cached_controller.h"
#include "velk/commands/BmicCommand.h"
#include "velk/commands/ScsiCommand.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationReturn.h"
#include "velk/system/BMICForwardDevice.h"
#include "velk/system/ConcreteBMICDevice.h"
#include "velk/system/ConcreteLogicalIODevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace {

using namespace systemtest;
using namespace systemtest::cached;
using namespace Core::SysMod;
using namespace Interface::SysMod::Command;
using Kind = sim::FaultAction::Kind;

// A tree node of its own name.
class Node : public Core::DeviceComposite {
public:
    // The name serves as the unique id and as the identity test: IsSameDevice matches a device
    // whose unique id equals it.
    explicit Node(std::string name) : name_(std::move(name)) {}
    std::string BuildUniqueId() override { return name_; }
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override { return other->GetUniqueId() == name_; }
    // The clone is a fresh Node made from the name alone.
    Common::shared_ptr<Core::Device> Clone() override { return Common::shared_ptr<Core::Device>(new Node(name_)); }
    // Takes any visitor and returns a default OperationReturn without doing anything.
    Core::OperationReturn AcceptOperation(Core::VisitorDevice&) override { return Core::OperationReturn(); }

private:
    std::string name_;
};

// A tree node that is also the BMIC and SCSI device at the controller address; its 32 and 128 are
// the limits the forwarding test reads back as logical and physical drive maximums.
class Controller : public Node, public ConcreteBMICDevice, public ConcreteSCSIDevice {
public:
    Controller()
        : Node("controller"), ConcreteBMICDevice(device(kController), 32, 128),
          ConcreteSCSIDevice(device(kController)) {}
};

// An array, an enclosure, a drive: anything below the controller.
class Below : public Node, public BMICForwardDevice {
public:
    // Its BMIC side is a BMICForwardDevice, which in the test below reaches the controller through
    // its ancestors and, with no BMIC ancestor, gets nothing.
    explicit Below(std::string name) : Node(std::move(name)) {}
};

// Identify controller as a command object.
struct Identify : BmicCommand {
    // Member initialisers, so both buffers exist before the constructor body takes their addresses
    // for the request.
    std::vector<uint8_t> data = std::vector<uint8_t>(1024, 0xEE);
    std::vector<uint8_t> sense = std::vector<uint8_t>(32, 0xEE);
    Identify() {
        BMICRequest& r = *GetRequest();
        // Opcode 0x11, which the controller block carries in byte 6, as the forwarding test reads
        // back from the log.
        r.bOpcode = 0x11;
        r.pData = data.data();
        r.u32DataLength = 1024;
        r.pSense = sense.data();
        r.u32SenseLength = 32;
    }
};

TEST(TransferSizes, AnOpcodeNeverSetHasSizeZeroUntilSet) {
    ConcreteBMICDevice controller(device(kController), 32, 128);
    // Read twice to show that asking for an unset opcode records nothing: it is still 0 the second
    // time.
    EXPECT_EQ(controller.GetTransferSize(0x11), 0u);
    EXPECT_EQ(controller.GetTransferSize(0x11), 0u);
    controller.SetTransferSize(0x11, 1024);
    controller.SetTransferSize(0x15, 2560);
    EXPECT_EQ(controller.GetTransferSize(0x11), 1024u);
    // A second set overwrites; 0x15 keeps its own size and the unset 0x12 stays 0.
    controller.SetTransferSize(0x11, 512);
    EXPECT_EQ(controller.GetTransferSize(0x11), 512u);
    EXPECT_EQ(controller.GetTransferSize(0x15), 2560u);
    EXPECT_EQ(controller.GetTransferSize(0x12), 0u);
    // A copy of the device keeps the sizes.
    ConcreteBMICDevice copy(controller);
    EXPECT_EQ(copy.GetTransferSize(0x15), 2560u);
}

// A drive below an array below the controller answers with the
// controller's limits and sizes and sends through the controller's node.
TEST_F(CachedController, ADeviceBelowTheControllerForwardsToIt) {
    // A parent hands out its handle through its own parent's child list.
    Common::shared_ptr<Node> root(new Node("root"));
    Common::shared_ptr<Controller> controller(new Controller);
    Common::shared_ptr<Below> array(new Below("array"));
    Common::shared_ptr<Below> drive(new Below("drive"));
    Common::shared_ptr<Node> plain(new Node("plain"));
    Common::shared_ptr<Below> belowPlain(new Below("below plain"));
    Common::shared_ptr<Below> detached(new Below("detached"));
    ASSERT_TRUE(root->AddDevice(Common::shared_ptr<Core::Device>(controller)));
    ASSERT_TRUE(root->AddDevice(Common::shared_ptr<Core::Device>(plain)));
    ASSERT_TRUE(controller->AddDevice(Common::shared_ptr<Core::Device>(array)));
    ASSERT_TRUE(array->AddDevice(Common::shared_ptr<Core::Device>(drive)));
    ASSERT_TRUE(plain->AddDevice(Common::shared_ptr<Core::Device>(belowPlain)));

    // Everything below goes through the drive's BMIC side, two levels below the controller with
    // the array in between.
    BMICDevice& forwarding = *drive;
    EXPECT_EQ(forwarding.GetMaxLogicalDrives(), 32);
    EXPECT_EQ(forwarding.GetMaxPhysicalDrives(), 128);
    // Set through the drive, the size lands on the controller; set on the controller, it reads
    // back through the drive.
    forwarding.SetTransferSize(0x11, 1024);
    EXPECT_EQ(controller->GetTransferSize(0x11), 1024u);
    controller->SetTransferSize(0x15, 2560);
    EXPECT_EQ(forwarding.GetTransferSize(0x15), 2560u);

    Identify identify;
    EXPECT_TRUE(forwarding.Execute(identify));
    EXPECT_EQ(identify.data[152], 64);
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    // Exactly one request reached the adapter, on the controller's address, with the opcode in
    // byte 6 where the block builder places it.
    EXPECT_EQ(log[0].target, "ctrl0/CISS:0000000000000000");
    EXPECT_EQ(log[0].cdb[6], 0x11);

    // Without a parent, or below a device without BMIC side: 0 and false.
    plat::test::requestLog().clear();
    // detached has no parent and belowPlain sits under a Node with no BMIC side; both must fail
    // without sending anything.
    for (BMICDevice* lost : {static_cast<BMICDevice*>(detached.get()), static_cast<BMICDevice*>(belowPlain.get())}) {
        Identify command;
        EXPECT_FALSE(lost->Execute(command));
        EXPECT_EQ(lost->GetMaxLogicalDrives(), 0);
        EXPECT_EQ(lost->GetMaxPhysicalDrives(), 0);
        // The 7 goes nowhere: it reads back as 0, and the controller's size for 0x11 stays 1024
        // below.
        lost->SetTransferSize(0x11, 7);
        EXPECT_EQ(lost->GetTransferSize(0x11), 0u);
    }
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
    EXPECT_EQ(controller->GetTransferSize(0x11), 1024u);
}

TEST_F(CachedController, AControllerCommandThatEndsWithCheckConditionFailsAndKeepsItsStatus) {
    ConcreteBMICDevice controller(device(kController), 32, 128);
    sim::FaultAction check;
    check.kind = Kind::CheckCondition;
    check.sense = hardwareError(0x44);
    // Injected before the identify, the only request this test sends.
    inject(sim::FaultMatch{}, check);
    Identify identify;
    // Execute reports failure, yet the request keeps SCSI status 2 and the sense with 0x44 at byte
    // 12, while the low-level status stays 0.
    EXPECT_FALSE(controller.Execute(identify));
    EXPECT_EQ(identify.GetRequest()->bScsiStatus, 2);
    EXPECT_EQ(identify.GetRequest()->i32LowLevelStatus, 0);
    EXPECT_EQ(identify.sense[0], 0x70);
    EXPECT_EQ(identify.sense[12], 0x44);
}

// INQUIRY of 36 bytes as a command object.
struct Inquiry : ScsiCommand {
    // Static, so each Inquiry's request points at one block that outlives every object.
    static constexpr uint8_t kCdb[6] = {0x12, 0, 0, 0, 36, 0};
    uint8_t data[36] = {};
    uint8_t sense[32] = {};
    Inquiry() {
        SCSIRequest& r = *GetRequest();
        r.pCdb = kCdb;
        r.u8CdbLength = 6;
        r.pData = data;
        r.u32DataLength = 36;
        r.pSense = sense;
        r.u32SenseLength = sizeof sense;
    }
    // The six bytes from offset 16 of the standard INQUIRY data, where the product identification
    // begins.
    std::string product() const { return std::string(reinterpret_cast<const char*>(data) + 16, 6); }
};

// The BMIC and SCSI sides read the command's cache switches.
TEST_F(CachedController, TheCommandsCacheSwitchesReachTheCache) {
    cacheOn();
    ConcreteBMICDevice controller(device(kController), 32, 128);
    ConcreteSCSIDevice drive(device(kDrive));
    const auto identify = [&](bool lookupDisabled, bool storeDisabled) {
        Identify command;
        command.SetCacheLookupDisabled(lookupDisabled);
        command.SetCacheStoreDisabled(storeDisabled);
        // Succeeds only when the reply carries 64 at byte 152, whether sent or replayed.
        return controller.Execute(command) && command.data[152] == 64;
    };
    const auto inquiry = [&](bool lookupDisabled, bool storeDisabled) {
        Inquiry command;
        command.SetCacheLookupDisabled(lookupDisabled);
        command.SetCacheStoreDisabled(storeDisabled);
        return command.Send(drive) && command.product() == "SIMSAS";
    };
    struct Case {
        bool lookupDisabled;
        bool storeDisabled;
        size_t sentTwice;  // requests two sends of the command made
    };
    for (const std::function<bool(bool, bool)>& send : {std::function<bool(bool, bool)>(identify),
                                                         std::function<bool(bool, bool)>(inquiry)}) {
        // With both switches off the second send is answered from memory, one request in all;
        // disabling the lookup or the store makes each send reach the device, two requests.
        for (const Case& c : {Case{false, false, 1}, Case{true, false, 2}, Case{false, true, 2}}) {
            // Controller and drive share the adapter's entry, so invalidating on the controller
            // address also clears the drive's INQUIRY reply between cases.
            InvalidateDeviceCache(device(kController));
            plat::test::requestLog().clear();
            EXPECT_TRUE(send(c.lookupDisabled, c.storeDisabled));
            EXPECT_TRUE(send(c.lookupDisabled, c.storeDisabled));
            EXPECT_EQ(plat::test::requestLog().size(), c.sentTwice);
        }
    }
}

TEST_F(CachedController, ASCSICommandThatEndsWithCheckConditionFailsAndKeepsItsStatus) {
    sim::FaultAction check;
    check.kind = Kind::CheckCondition;
    check.sense = hardwareError(0x44);
    inject(sim::FaultMatch{}, check);
    ConcreteSCSIDevice drive(device(kDrive));
    Inquiry inquiry;
    // Execute fails on CHECK CONDITION but leaves status 2 and the 0x44 sense in the command;
    // Query on the drive reports false too.
    EXPECT_FALSE(drive.Execute(inquiry));
    EXPECT_EQ(inquiry.GetRequest()->bScsiStatus, 2);
    EXPECT_EQ(inquiry.sense[12], 0x44);
    EXPECT_FALSE(drive.Query());
}

TEST(SCSISide, OnlyAnExpanderBehindAnAACAPIAdapterTakesSMP) {
    struct Case {
        const char* protocol;
        const char* kind;
        bool smp;
    };
    // Only protocol "2" with kind exactly "EXPANDER" reports SMP; another protocol, another kind,
    // lower case or an empty kind each give false, and Query is false for every address here.
    for (const Case& c : {Case{"2", "EXPANDER", true}, Case{"3", "EXPANDER", false}, Case{"0", "EXPANDER", false},
                          Case{"2", "PHYSICAL_DRIVE", false}, Case{"2", "expander", false}, Case{"2", "", false}}) {
        ConcreteSCSIDevice device(address({{FieldProtocol, c.protocol}, {FieldKind, c.kind}}));
        EXPECT_EQ(device.SupportsSMP(), c.smp) << c.protocol << " " << c.kind;
        EXPECT_FALSE(device.Query());
    }
}

// A logical read succeeds only when it reached the drive.
TEST_F(CachedController, ALogicalReadSucceedsOnlyWhenItReachesTheDrive) {
    struct Case {
        std::string protocolAddress;
        std::optional<uint32_t> systemError;
        bool ok;
    };
    // The same logical drive is read twice: once clean, once with system error 31 injected.
    for (const Case& c : {Case{kLogical1, std::nullopt, true}, Case{kLogical1, 31u, false}}) {
        plat::test::faults().clear();
        if (c.systemError) {
            inject(sim::FaultMatch{}, systemError(*c.systemError));
        }
        ConcreteLogicalIODevice drive(device(c.protocolAddress));
        std::vector<uint8_t> data(1024, 0xEE);
        LogicalIORequest request{};
        request.u64FirstBlock = 8;
        request.pData = data.data();
        request.u32DataLength = 1024;
        // The injected error makes Execute false and leaves a nonzero low-level status; the clean
        // read succeeds with it zero.
        EXPECT_EQ(drive.Execute(request), c.ok);
        EXPECT_EQ(request.i32LowLevelStatus != 0, !c.ok);
        // Either way the request was logged under the controller with the drive's address, so the
        // failure comes from the injected error, not from a request never sent.
        EXPECT_EQ(requests().back().target, "ctrl0/" + c.protocolAddress);
    }
}

}  // namespace
