// Tree upkeep through the bridge: refresh and re-enumeration of the whole
// tree or of one device, the hiding of the devices below a generic adapter
// that reports no PCI subsystem id, and the writer of operation results.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "scratch_bridge_machine.h"
#include "sim/request_log.h"
#include "support/sample_machine.h"
#include "support/small_machines.h"
#include "velk/core/OperationReturn.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using bridgetest::GenericSasAdapter;
using bridgetest::GenericSasDisk;
using hal::StorageApiVelk;

// The CSMI adapter of the small machines with both subsystem fields 0.
std::string CsmiAdapterWithoutSubsystem()
{
    std::string storage = storagemachines::kCsmiHba;
    storage = storage.substr(storage.find('[') + 1);
    storage = storage.substr(0, storage.rfind(']'));
    const std::string from = R"("subsystemVendor": "1590", "subsystem": "00E4")";
    storage.replace(storage.find(from), from.size(), R"("subsystemVendor": "0000", "subsystem": "0000")");
    return storage;
}

// The requests the simulated devices received, with the device number a
// controller's read names.
std::vector<std::string> Sent()
{
    std::vector<std::string> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        sent.push_back(record.command + (record.drive ? " drive " + std::to_string(*record.drive) : ""));
    }
    return sent;
}

class BridgeTree : public bridgetest::ScratchBridgeMachine {
protected:
    // Generic adapters of subsystem id 0 (port 1), 17 (port 3) and
    // 0xE0B20021 (port 4), and a CSMI adapter of id 0.
    void LoadAdapters()
    {
        Load(Describe({GenericSasAdapter(1, "0000", "0000"), CsmiAdapterWithoutSubsystem(),
                       GenericSasAdapter(3, "0000", "0011"), GenericSasAdapter(4, "E0B2", "0021")}));
    }

    // "<adapter type> <subsystem id>" of each adapter below the root and
    // how many devices a search finds directly below it.
    std::map<std::string, size_t> FoundBelowAdapters()
    {
        std::map<std::string, size_t> found;
        for (const std::string& id : Bridge().getDeviceIds("", Bridge().HbaAttrNameType)) {
            found[Bridge().getAttribute(id, Bridge().HbaAttrAdapterType) + " " +
                  Bridge().getAttribute(id, Bridge().HbaAttrSubsystemID)] =
                Bridge().getDeviceIds(id, "").size();
        }
        return found;
    }
};

TEST_F(BridgeTree, AGenericAdapterWithoutSubsystemIdHidesItsDevices)
{
    LoadAdapters();
    if (HasFatalFailure()) return;
    // Adapter type and subsystem id -> the devices a search finds below it.
    const std::map<std::string, size_t> expected = {
        {"ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA 0", 0},
        {"ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA 17", 2},
        {"ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA 3769761825", 2},
        {"ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA 0", 3},
    };
    for (int round = 0; round < 2; ++round) {
        // Each full re-enumeration finds the hidden disk again and hides it again.
        EXPECT_EQ(FoundBelowAdapters(), expected) << "round " << round;
        EXPECT_FALSE(Bridge().deviceExists(GenericSasDisk(1)));
        EXPECT_TRUE(Bridge().deviceExists(GenericSasDisk(3)));
        Bridge().reenumerateAll();
    }
}

using BridgeUpkeep = bridgetest::BridgeMachine;

// A device's refresh reads that device again and nothing below it; the root
// has nothing to read but discoveries, which a refresh does not run.
TEST_F(BridgeUpkeep, RefreshReadsOnlyTheDevice)
{
    const auto drives = Bridge().getDeviceIds(bridgetest::kCtrl0, Bridge().PhysicalDriveAttrNameType);
    plat::test::requestLog().clear();
    Bridge().refreshDevice(bridgetest::kCtrl0Bay0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"BMIC READ 0x15 drive 0"}));

    plat::test::requestLog().clear();
    Bridge().refreshDevice(bridgetest::kCtrl0);
    const std::vector<std::string> controller = Sent();
    EXPECT_EQ(std::count(controller.begin(), controller.end(), "BMIC READ 0x11"), 2);
    for (const std::string& request : controller) EXPECT_EQ(request.find("drive"), std::string::npos) << request;

    for (bool all : {true, false}) {
        plat::test::requestLog().clear();
        if (all) Bridge().refreshAll();
        else Bridge().refreshDevice("");
        EXPECT_EQ(Sent(), std::vector<std::string>{}) << all;
    }
    EXPECT_EQ(Bridge().getDeviceIds(bridgetest::kCtrl0, Bridge().PhysicalDriveAttrNameType), drives);
}

// Re-enumerating a controller discovers and reads everything below it again.
TEST_F(BridgeUpkeep, ReenumeratingOneDeviceRediscoversBelowIt)
{
    const auto drives = Bridge().getDeviceIds(bridgetest::kCtrl0, Bridge().PhysicalDriveAttrNameType);
    ASSERT_FALSE(drives.empty());
    plat::test::requestLog().clear();
    Bridge().reenumerateDevice(bridgetest::kCtrl0);
    const std::vector<std::string> sent = Sent();
    EXPECT_GT(std::count(sent.begin(), sent.end(), "BMIC READ 0x15 drive 0"), 0);
    EXPECT_GT(std::count(sent.begin(), sent.end(), "BMIC READ 0x15 drive 1"), 0);
    EXPECT_EQ(Bridge().getDeviceIds(bridgetest::kCtrl0, Bridge().PhysicalDriveAttrNameType), drives);
}

TEST_F(BridgeUpkeep, AnUnknownIdIsRefused)
{
    for (int slot : {4, 6}) {
        try {
            if (slot == 4) Bridge().refreshDevice("NONQJPD:NOSUCHDISK");
            else Bridge().reenumerateDevice("NONQJPD:NOSUCHDISK");
            ADD_FAILURE() << "slot " << slot << " accepted an unknown id";
        } catch (const StorageApiVelk::FailedInitializeLibraryException& e) {
            EXPECT_EQ(std::string(e.what()), "Failed to initialize the RaviDIR library") << slot;
            EXPECT_EQ(e.details(), "") << slot;
        }
    }
    // The bridge is still usable afterwards.
    EXPECT_TRUE(Bridge().deviceExists(bridgetest::kCtrl0Bay0));
}

class ResultLogProbe : public StorageApiVelk {
public:
    using StorageApiVelk::logOperationReturn;
};

class BridgeResultLog : public bridgetest::BridgeMachine {
protected:
    void SetUp() override
    {
        LoadMachine(testsupport::SampleMachinePath());
        if (HasFatalFailure()) return;
        bridge_ = std::make_unique<ResultLogProbe>();
    }

    void Log(const Core::OperationReturn& result)
    {
        int depth = 0;
        static_cast<ResultLogProbe&>(*bridge_).logOperationReturn(result, "Flash SEP", depth);
    }

    static Core::OperationReturn Result(const std::string& status, const std::string& detail = "")
    {
        Core::OperationReturn result(status);
        if (!detail.empty()) {
            result.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_LOW_LEVEL_STATUS, detail));
        }
        return result;
    }

    static Core::OperationReturn WithList(Core::OperationReturn result, const Common::list<Core::OperationReturn>& list)
    {
        result.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_OPERATION_RETURN_LIST,
                                                                             Core::AttributeValue(list)));
        return result;
    }

    static Common::list<Core::OperationReturn> ListOf(const Core::OperationReturn& only)
    {
        Common::list<Core::OperationReturn> list;
        list.push_back(only);
        return list;
    }

    static std::string Head() { return std::to_string(GetCurrentThreadId()) + ": "; }
};

// A failed result shows its attributes and, between the markers, those of
// each failed result in its list; successful inner results show nothing.
// A re-enumeration walks the CSMI adapter's domain once: the enclosure
// discovery and the drive discovery read the same walk, so each expander is
// asked for its REPORT GENERAL once.
TEST_F(BridgeResultLog, AReenumerationWalksEachAdaptersDomainOnce)
{
    plat::test::requestLog().clear();
    Bridge().reenumerateAll();
    std::map<std::string, int> walks;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command == "SMP REPORT GENERAL") ++walks[record.target];
    }
    ASSERT_FALSE(walks.empty());
    for (const auto& [expander, count] : walks) EXPECT_EQ(count, 1) << expander;
}

TEST_F(BridgeResultLog, AFailureShowsItsFailedInnerResults)
{
    Common::list<Core::OperationReturn> inner;
    inner.push_back(Result(ATTR_VALUE_STATUS_SUCCESS));
    inner.push_back(WithList(Result(ATTR_VALUE_STATUS_FAILURE, "5"),
                             ListOf(Result(ATTR_VALUE_STATUS_COMMUNICATION_ERROR))));
    Log(WithList(Result(ATTR_VALUE_STATUS_OPERATION_RETURN_LIST), inner));

    // A list's text is the library's own.
    const std::string expected = Head() + "Flash SEP request failed\n"
                                 "\tATTR_NAME_OPERATION_RETURN_LIST = " + Core::AttributeValue(inner).ToString() + "\n"
                                 "\tATTR_NAME_STATUS = ATTR_VALUE_STATUS_OPERATION_RETURN_LIST\n"
                                 "\n"
                                 "\t\t** Operation Return List Begin**\n"
                                 "\tATTR_NAME_LOW_LEVEL_STATUS = 5\n"
                                 "\tATTR_NAME_OPERATION_RETURN_LIST = \n"
                                 "\tATTR_NAME_STATUS = ATTR_VALUE_STATUS_FAILURE\n"
                                 "\n"
                                 "\t\t** Operation Return List Begin**\n"
                                 "\tATTR_NAME_STATUS = ATTR_VALUE_STATUS_COMMUNICATION_ERROR\n"
                                 "\t\t** Operation Return List End **\n"
                                 "\t\t** Operation Return List End **\n";
    EXPECT_EQ(commandLog_.text(), expected);
    EXPECT_EQ(hostLog_.text(), expected);
}

TEST_F(BridgeResultLog, ASuccessIsOneLineInTheCommandLog)
{
    Log(WithList(Result(ATTR_VALUE_STATUS_SUCCESS),
                 ListOf(Result(ATTR_VALUE_STATUS_FAILURE))));
    EXPECT_EQ(commandLog_.text(), Head() + "Flash SEP request succeeded\n");
    EXPECT_EQ(hostLog_.text(), "");
}

TEST_F(BridgeResultLog, WithoutLogsNothingIsWritten)
{
    Ostrel::engineeringLogPrinter = nullptr;
    Ostrel::hostLogPrinter = nullptr;
    Log(WithList(Result(ATTR_VALUE_STATUS_FAILURE),
                 ListOf(Result(ATTR_VALUE_STATUS_FAILURE))));
    EXPECT_EQ(commandLog_.text(), "");
    EXPECT_EQ(hostLog_.text(), "");
}

}  // namespace
