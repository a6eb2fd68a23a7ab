// Management commands to a controller that is not reached by controller
// pass-through: a controller run by a PQI driver through CSMI SSP to its
// all-zero device address, a SIS controller through SCSI pass-through to
// its virtual node; each answers IDENTIFY CONTROLLER with the data its
// description gives, or refuses the command when it gives none. An
// identify cut short on those routes and on the controller pass-through is
// no identify.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/storage_miniport_buffer.h"
#include "transport_fixture.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/AttributeConstants.h"
#include "velk/system/ConcreteBMICDevice.h"
#include "velk/system/SCSITransport.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;

const char* const kMachine = R"({
  "adapters": [
    {
      "name": "ctrl0",
      "pci": {"vendor": "E0A1", "device": "0C10"},
      "service": "XQCISSS3",
      "objects": ["\\\\.\\Scsi1:"],
      "ciss": {"firmware": "2.60",
               "driver": {"name": "xqcisss3.sys", "description": "Simulated driver", "revision": [1, 2, 3, 4]}}
    },
    {
      "name": "pqi0",
      "pci": {"vendor": "E0A1", "device": "0C20"},
      "service": "SMARTPQI",
      "objects": ["\\\\.\\Scsi5:"],
      "csmi": {
        "driver": {"name": "simpqi", "description": "Simulated PQI controller driver", "revision": [1, 2, 3, 4]},
        "controller": {"serial": "PQI0", "firmware": [3, 21, 0, 0]},
        "management": {"firmware": "3.21", "slot": 4}
      }
    },
    {
      "name": "pqi1",
      "pci": {"vendor": "E0A1", "device": "0C20"},
      "service": "SMARTPQI",
      "objects": ["\\\\.\\Scsi6:"],
      "csmi": {
        "driver": {"name": "simpqi", "description": "Simulated PQI controller driver", "revision": [1, 2, 3, 4]},
        "controller": {"serial": "PQI1"}
      }
    },
    {
      "name": "sis0",
      "pci": {"vendor": "E0A1", "device": "0C30"},
      "service": "ARCHBA",
      "objects": ["\\\\.\\Scsi4:"],
      "sis": {"node": {"path": 3, "target": 0, "lun": 0},
              "nodeIdentity": {"vendor": "SIMVEND", "product": "SIMSIS VNODE", "revision": "1.00", "serial": "SISNODE1"},
              "management": {"firmware": "5.30", "pendingFirmware": "5.32"}}
    }
  ]
})";

std::string controller(const char* node, const char* protocol, const char* protocolAddress) {
    return address({{FieldNodePath, node},
                    {FieldProtocol, protocol},
                    {FieldProtocolAddress, protocolAddress},
                    {FieldKind, "ARRAY_CONTROLLER"}});
}

// IDENTIFY CONTROLLER into a 1024-byte buffer filled with 0xEE.
struct IdentifyController {
    std::vector<uint8_t> data = std::vector<uint8_t>(1024, 0xEE);
    std::vector<uint8_t> sense = std::vector<uint8_t>(32, 0);
    Interface::SysMod::Command::BMICRequest request{};
    IdentifyController() {
        request.u32Direction = 0;
        request.u32Timeout = 10;
        request.bOpcode = 0x11;
        request.pData = data.data();
        request.u32DataLength = static_cast<uint32_t>(data.size());
        request.pSense = sense.data();
        request.u32SenseLength = static_cast<uint32_t>(sense.size());
    }
    std::string text(size_t offset, size_t length) const {
        return std::string(data.begin() + static_cast<long>(offset), data.begin() + static_cast<long>(offset + length));
    }
};

class ControllerManagement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        plat::test::requestLog().clear();
    }
    storagetest::DescribedMachine machine{kMachine};
};

TEST_F(ControllerManagement, PqiAndSisControllersAnswerIdentifyWithTheirDescribedData) {
    const struct {
        std::string address;
        const char* target;
        const char* transport;
        const char* firmware;
        std::string pending;
        uint8_t slot;
    } cases[] = {
        {controller("\\\\.\\Scsi5:", "4", "CISS:0000000000000000"), "pqi0/0000000000000000", "CSMISAS", "3.21",
         std::string(4, '\0'), 4},
        {controller("\\\\.\\Scsi4:", "2", "SCSI:3:0:0"), "sis0/3:0:0", "AACAPI", "5.30", "5.32", 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        plat::test::requestLog().clear();
        IdentifyController identify;
        ASSERT_TRUE(SendBMICRequest(c.address, identify.request));
        EXPECT_EQ(identify.request.bScsiStatus, 0);
        EXPECT_EQ(identify.text(5, 4), c.firmware);
        EXPECT_EQ(identify.text(9, 4), c.pending);
        EXPECT_EQ(identify.data[189], c.slot);
        EXPECT_EQ(identify.data[1023], 0);  // the whole reply came back
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].transport, c.transport);
        EXPECT_EQ(log[0].target, c.target);
        EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x26, 0, 0, 0, 0, 0, 0x11, 0x04, 0x00, 0}));
    }
}

TEST_F(ControllerManagement, AControllerDescribedWithoutManagementRefusesTheCommand) {
    IdentifyController identify;
    SendBMICRequest(controller("\\\\.\\Scsi6:", "4", "CISS:0000000000000000"), identify.request);
    EXPECT_EQ(identify.request.bScsiStatus, 0x02);
    EXPECT_EQ(identify.sense[2] & 0x0F, 0x05);  // ILLEGAL REQUEST
    EXPECT_EQ(identify.sense[12], 0x20);        // INVALID COMMAND OPERATION CODE
    EXPECT_EQ(identify.data[5], 0xEE);
}

// IDENTIFY CONTROLLER cut short: through the controller pass-through (a
// data underrun), CSMI to a PQI controller and AACAPI to a SIS controller
// (fewer bytes moved). The identify that versions the controller is whole
// or none: cut anywhere, it fails as a failed read does, and no firmware
// version comes of it. Its first send learns the reply's size only when it
// moved the size field (bytes 196 to 199): cut before it, it keeps none.
TEST_F(ControllerManagement, AnIdentifyCutShortIsNoIdentify) {
    struct Route {
        const char* name;
        std::string address;
        const char* transport;
        const char* firmware;
    };
    const Route routes[] = {
        {"controller pass-through", controller("\\\\.\\Scsi1:", "0", "CISS:0000000000000000"), "BRLCISS", "2.60"},
        {"CSMI to a PQI controller", controller("\\\\.\\Scsi5:", "4", "CISS:0000000000000000"), "CSMISAS", "3.21"},
        {"AACAPI to a SIS controller", controller("\\\\.\\Scsi4:", "2", "SCSI:3:0:0"), "AACAPI", "5.30"},
    };
    struct Cut {
        const char* what;
        uint32_t bytes;  // of the 1024 asked
        uint32_t keptSize;
    };
    const Cut cuts[] = {
        {"whole", 0, 1024},
        {"1 byte short", 1, 1024},
        {"3 bytes short", 3, 1024},
        {"inside the size field", 1024 - 198, 0},
        {"inside the firmware version", 1024 - 7, 0},
        {"the header only", 1024 - 4, 0},
    };
    for (const Route& route : routes) {
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(route.name) + ", " + cut.what);
            plat::test::faults().clear();
            plat::test::requestLog().clear();
            if (cut.bytes != 0) {
                sim::FaultMatch match;
                match.command = "BMIC READ 0x11";
                sim::FaultAction action;
                action.kind = sim::FaultAction::Kind::ShortAnswer;
                action.bytes = cut.bytes;
                inject(match, action);
            }
            ConcreteBMICDevice bmic(route.address, 32, 128);
            SenseControllerCommand<IdentifyControllerTrait> identify;
            const bool read = identify.Send(bmic);
            const auto log = requests();
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].transport, route.transport);
            EXPECT_EQ(log[0].residual, cut.bytes) << "the cut the fault made";
            EXPECT_EQ(bmic.GetTransferSize(0x11), cut.keptSize);
            if (cut.bytes == 0) {
                ASSERT_TRUE(read);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(identify.GetBuffer().bytes()) + 5, 4),
                          route.firmware);
            } else {
                EXPECT_FALSE(read);
                EXPECT_EQ(identify.GetStatusText(), ATTR_VALUE_STATUS_FAILURE);
            }
        }
    }
    plat::test::faults().clear();
}

// A port with phys of its own reaches no controller at the all-zero address.
TEST(ControllerManagementDescription, IsRefusedForAPortWithPhys) {
    storagetest::DescribedMachine machine{R"({"adapters": [{"name": "hba0", "pci": {"vendor": "E0A1", "device": "0C20"},
      "service": "SIMSAS", "objects": ["\\\\.\\Scsi2:"],
      "csmi": {"driver": {"name": "d", "description": "d", "revision": [1, 2, 3, 4]}, "controller": {"serial": "x"},
               "phys": [{}], "management": {"firmware": "1.00"}}}]})"};
    EXPECT_FALSE(machine.loaded());
    EXPECT_NE(machine.error().find("\"management\" is for a port without phys"), std::string::npos) << machine.error();
}

}  // namespace
