// The two bus-rescan flags: set together on the root from one argument,
// described by a capability, and written to the debug log.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/capability_text.h"
#include "platform/testing.h"
#include "velk/core/DebugLog.h"
#include "velk/core/OutputStream.h"
#include "velk/operations/write/WriteBusRescanType.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using Operations::WriteBusRescanType;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Keeps what the operations' debug log category receives.
class LogLines : public Common::OutputStream {
public:
    // Appends exactly `length` bytes rather than stopping at a terminator, so the sink holds each
    // log write byte for byte.
    void Write(const char* data, std::uint64_t length) override { text.append(data, length); }
    std::string text;
};

LogLines& OperationsLog() {
    // The lambda runs once per process, so the sink is registered with the debug log only once
    // however many tests call this. Every test then shares one buffer, which is why each test
    // clears `text` before it acts.
    static Common::shared_ptr<LogLines> sink = [] {
        Common::shared_ptr<LogLines> lines(new LogLines);
        Common::AddDebugLogStream(0x0001, lines);
        return lines;
    }();
    return *sink;
}

// The line the operation logs after the time stamp. For example, (true, false) gives "Rescan flags
// updated. AllowBusScans: Enabled, AllowDiscoveryBusScans: Disabled" and a newline.
std::string Line(bool busScans, bool discoveryScans) {
    return std::string("Rescan flags updated. AllowBusScans: ") + (busScans ? "Enabled" : "Disabled") +
           ", AllowDiscoveryBusScans: " + (discoveryScans ? "Enabled" : "Disabled") + "\n";
}

class BusRescan : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        OperationsLog().text.clear();
    }
    void TearDown() override {
        // The flags read by `AreBusScansAllowed` belong to the class, not to this root, so they
        // outlive the test. They are put back to all enabled because the first test expects both
        // on at start.
        Perform(ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED);
        plat::test::resetMachine();
    }
    Core::OperationReturn Perform(const std::string& value) {
        WriteBusRescanType operation;
        // Action 8 with the rescan-type attribute makes up the operation's only argument. Without
        // one, the operation reports the argument missing.
        operation.AddArgument(Core::DeviceOperation::Argument(Core::DeviceOperation::EnAction(8),
                                                              Attribute(ATTR_NAME_BUS_RESCAN_TYPE, value)));
        return operation.visit(*root);
    }
    std::vector<std::string> Capability() {
        WriteBusRescanType operation;
        return discoverytest::CapabilityText(*operation.GetCapability(root));
    }
    Common::shared_ptr<Core::Device> root = (new Schema::ModRoot())->GetSharedThis();
};

TEST_F(BusRescan, BothFlagsStartOnAndTheCapabilityShowsAllEnabled) {
    EXPECT_TRUE(WriteBusRescanType::AreBusScansAllowed());
    EXPECT_TRUE(WriteBusRescanType::AreDiscoveryBusScansAllowed());
    EXPECT_EQ(Capability(), (std::vector<std::string>{
                                "ATTR_NAME_BUS_RESCAN_TYPE: ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED "
                                "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED+default+current "
                                "ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED"}));
    WriteBusRescanType operation;
    EXPECT_EQ(operation.GetName(), "OPERATION_WRITE_BUS_RESCAN_TYPE");
    EXPECT_EQ(operation.GetKind(), Core::DeviceOperation::KIND_WRITE);
    EXPECT_EQ(operation.GetRunMask(), 7);
}

TEST_F(BusRescan, EachValueSetsBothFlagsLogsThemAndBecomesCurrent) {
    struct Case {
        const char* value;
        bool busScans;
        bool discoveryScans;
    };
    const Case cases[] = {
        {ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED, true, false},
        {ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED, false, false},
        {ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED, true, true},
    };
    // The cases run in sequence on the same static flags, so each case checks the state its own
    // value set, not a fresh one.
    for (const Case& c : cases) {
        OperationsLog().text.clear();
        const Core::OperationReturn result = Perform(c.value);
        EXPECT_TRUE(result.IsSuccess()) << c.value;
        EXPECT_FALSE(result.HasAttribute(ATTR_NAME_ARGUMENT_NAME));
        EXPECT_EQ(WriteBusRescanType::AreBusScansAllowed(), c.busScans) << c.value;
        EXPECT_EQ(WriteBusRescanType::AreDiscoveryBusScansAllowed(), c.discoveryScans) << c.value;
        const std::string& log = OperationsLog().text;
        // Requiring more than 22 characters ensures something follows the skipped time-stamp
        // prefix. Without it, an empty log would compare an empty string instead of failing
        // clearly.
        ASSERT_GT(log.size(), 22u);
        EXPECT_EQ(log.substr(22), Line(c.busScans, c.discoveryScans)) << "after the time stamp";

        const std::vector<std::string> capability = Capability();
        ASSERT_EQ(capability.size(), 1u);
        // The first test shows that only ALL_ENABLED carries "+default", so "+default" is expected
        // just when both flags are on. For DISCOVERY_DISABLED, for example, this searches for that
        // value followed directly by "+current".
        EXPECT_NE(capability[0].find(std::string(c.value) + (c.busScans && c.discoveryScans ? "+default" : "") +
                                     "+current"),
                  std::string::npos)
            << capability[0];
        // The search above has already found one "+current", so equal first and last positions
        // mean it appears exactly once.
        EXPECT_EQ(capability[0].find("+current"), capability[0].rfind("+current")) << "one current value";
    }
}

TEST_F(BusRescan, AnUnknownValueIsRefusedLeavesTheFlagsAndStillLogsThem) {
    // Starting from (on, off), which matches neither the all-enabled start nor the refused values'
    // meaning, shows the refused values changed nothing.
    Perform(ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED);
    // Each value is a near miss of a valid one: different case, a trailing space, or empty.
    // Matching is therefore exact.
    for (const char* value : {"attr_value_bus_rescan_type_all_disabled", "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED ",
                              ""}) {
        OperationsLog().text.clear();
        const Core::OperationReturn result = Perform(value);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_INVALID) << value;
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), ATTR_NAME_BUS_RESCAN_TYPE);
        EXPECT_TRUE(WriteBusRescanType::AreBusScansAllowed());
        EXPECT_FALSE(WriteBusRescanType::AreDiscoveryBusScansAllowed());
        ASSERT_GT(OperationsLog().text.size(), 22u);
        // The log line is still written after a refusal, and it reports the unchanged flags.
        EXPECT_EQ(OperationsLog().text.substr(22), Line(true, false));
    }
}

TEST_F(BusRescan, AMissingArgumentIsReportedWithoutALogLine) {
    WriteBusRescanType operation;
    const Core::OperationReturn result = operation.visit(*root);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_MISSING);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), ATTR_NAME_BUS_RESCAN_TYPE);
    EXPECT_TRUE(WriteBusRescanType::AreBusScansAllowed());
    // SetUp cleared the log, so an empty log means a missing argument stops the operation before
    // it logs anything.
    EXPECT_EQ(OperationsLog().text, "");
}

}  // namespace
