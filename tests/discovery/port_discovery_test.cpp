// Port discovery on ctrl0 of the sample machine with its ports, feature
// pages and identify flags replaced: names, locations and ids of internal
// and external ports, port modes, rate limits and managed cables, the
// ports a short reply leaves out, and the commands whose failure leaves
// the controller without ports.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "raid_machine.h"
#include "velk/operations/discover/DiscoverPorts.h"
#include "velk/schema/ArrayController.h"

namespace {

using namespace raidtest;

// Feature page 5/1: byte 0 bit 3 long connector names, byte 1 bit 1 port
// rate limits; beside the sample's own pages.
std::string Pages(bool longNames, bool rateLimits)
{
    const int first = longNames ? 0x08 : 0;
    const int second = rateLimits ? 0x02 : 0;
    char data[5];
    std::snprintf(data, sizeof data, "%02X%02X", first, second);
    return R"([{"page":1,"subpage":1,"data":"04"},{"page":4,"subpage":1,"data":"01"},)"
           R"({"page":5,"subpage":1,"data":")" +
           std::string(data) + R"("}])";
}

// Bit 12 of the identify word at 286: mixed port modes.
std::string Flags(bool mixedMode)
{
    return mixedMode ? R"({"extendedWord286":4096})" : "{}";
}

struct Switches {
    bool longNames = false;
    bool rateLimits = false;
    bool mixedMode = false;
};

class PortDiscovery : public RaidMachine {
protected:
    // ctrl0 without drives, with these settings and switches.
    void LoadPorts(const std::string& settings, Switches switches = {})
    {
        Load({}, {},
             {{"featurePages", Pages(switches.longNames, switches.rateLimits)},
              {"flags", Flags(switches.mixedMode)},
              {"settings", settings}});
    }

    // The controller whose name code is given.
    DevicePtr ControllerNamed(const std::string& nameCode)
    {
        for (const DevicePtr& controller : Children(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            if (controller->GetAttributeText(ATTR_NAME_CONTROLLER_NAME) == nameCode) {
                return controller;
            }
        }
        return DevicePtr();
    }

    static std::vector<DevicePtr> Ports(const DevicePtr& controller)
    {
        return Children(controller, ATTR_VALUE_TYPE_PORT);
    }

    // Each port of ctrl0 as "id name location connection".
    std::vector<std::string> Listing()
    {
        std::vector<std::string> lines;
        for (const DevicePtr& port : Ports(Controller())) {
            lines.push_back(port->GetAttributeText(ATTR_NAME_PORT_ID) + " " +
                            port->GetAttributeText(ATTR_NAME_PORT_NAME) + " " +
                            port->GetAttributeText(ATTR_NAME_PORT_LOCATION) + " " +
                            port->GetAttributeText(ATTR_NAME_PORT_CONNECTION_NUMBER));
        }
        return lines;
    }

    // The attributes of the port among `names`, absent ones left out.
    static std::map<std::string, std::string> Attributes(const DevicePtr& port, const std::vector<const char*>& names)
    {
        std::map<std::string, std::string> found;
        for (const char* name : names) {
            if (port->HasAttribute(name)) {
                found[name] = port->GetAttributeText(name);
            }
        }
        return found;
    }
};

const std::vector<const char*> kModeAttributes = {
    ATTR_NAME_PORT_CONNECTION_NUMBER, ATTR_NAME_PORT_MODE,        ATTR_NAME_PENDING_PORT_MODE,
    ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, ATTR_NAME_PORT_HAS_ONE_MODE, ATTR_NAME_PORT_MODE_CHANGED,
};

const std::vector<const char*> kCableAttributes = {
    ATTR_NAME_MANAGED_CABLE_CONNECTED,       ATTR_NAME_MANAGED_CABLE_NON_XQ_CABLE_CONNECTED,
    ATTR_NAME_MANAGED_CABLE_HAS_LINK_FAULTS, ATTR_NAME_MANAGED_CABLE_FW_COMMUNICATION_ERROR,
    ATTR_NAME_MANAGED_CABLE_FW_DISABLED,     ATTR_NAME_MANAGED_CABLE_LENGTH,
    ATTR_NAME_MANAGED_CABLE_SERIALNO,        ATTR_NAME_MANAGED_CABLE_REVISION,
    ATTR_NAME_MANAGED_CABLE_PARTNO,
};

TEST_F(PortDiscovery, InternalPortsComeFirstAndEachIsNamedFromItsOwnFields)
{
    // Internal port 0 has both names, internal 1 a short name only, external
    // 0 a long name of blanks and a short name, external 1 no name at all.
    const std::string settings =
        R"({"internalPorts":[{"name":"1I","longName":"Slot 1 A","sasAddress":"500143800A1B2C10"},{"name":"2I"}],)"
        R"("externalPorts":[{"name":"5E","longName":"        "},{}]})";
    struct Case {
        bool longNames;
        std::vector<std::string> listing;
    };
    const Case cases[] = {
        {true,
         {"0 Slot 1 A ATTR_VALUE_PORT_LOCATION_INTERNAL 0", "1 2I ATTR_VALUE_PORT_LOCATION_INTERNAL 1",
          "2 5E ATTR_VALUE_PORT_LOCATION_EXTERNAL 2", "3 2E ATTR_VALUE_PORT_LOCATION_EXTERNAL 3"}},
        // Without long connector names the long name in the reply is ignored.
        {false,
         {"0 1I ATTR_VALUE_PORT_LOCATION_INTERNAL 0", "1 2I ATTR_VALUE_PORT_LOCATION_INTERNAL 1",
          "2 5E ATTR_VALUE_PORT_LOCATION_EXTERNAL 2", "3 2E ATTR_VALUE_PORT_LOCATION_EXTERNAL 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longNames ? "long names" : "short names");
        Switches switches;
        switches.longNames = c.longNames;
        LoadPorts(settings, switches);
        EXPECT_EQ(Listing(), c.listing);
        const std::vector<DevicePtr> ports = Ports(Controller());
        ASSERT_EQ(ports.size(), 4u);
        EXPECT_EQ(ports[0]->GetAttributeText(ATTR_NAME_SAS_ADDRESS), "500143800A1B2C10");
        EXPECT_EQ(ports[3]->GetAttributeText(ATTR_NAME_SAS_ADDRESS), "0000000000000000");
        EXPECT_EQ(ports[2]->GetUniqueId(), Controller()->GetUniqueId() + ",Port:2");
        // Without mixed port modes no mode is published.
        EXPECT_EQ(Attributes(ports[0], kModeAttributes).size(), 1u);
    }
}

TEST_F(PortDiscovery, ExternalPortsAloneStartAtIdZero)
{
    LoadPorts(R"({"externalPorts":[{}]})", {true, false, false});
    EXPECT_EQ(Listing(), (std::vector<std::string>{"0 1E ATTR_VALUE_PORT_LOCATION_EXTERNAL 0"}));
}

TEST_F(PortDiscovery, MixedModePortsShowTheirModeAndTheModePendingForTheirConnection)
{
    // Connection numbers of the controller's choosing; the pending mode of
    // connection c is byte 207 + c of the controller parameters.
    LoadPorts(R"({"internalPorts":[)"
              R"({"mode":1,"pendingMode":2,"connection":5,"supportedModes":3},)"
              R"({"mode":5,"pendingMode":7,"connection":9,"supportedModes":129},)"
              R"({"mode":0,"connection":3,"supportedModes":0},)"
              R"({"mode":2,"pendingMode":1,"connection":4,"supportedModes":68}]})",
              {false, false, true});
    const std::vector<DevicePtr> ports = Ports(Controller());
    ASSERT_EQ(ports.size(), 4u);
    using Expected = std::map<std::string, std::string>;
    const Expected expected[] = {
        {{ATTR_NAME_PORT_CONNECTION_NUMBER, "5"},
         {ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA},
         {ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_MIXED},
         {ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, "3"},
         {ATTR_NAME_PORT_HAS_ONE_MODE, ATTR_VALUE_PORT_HAS_ONE_MODE_FALSE},
         {ATTR_NAME_PORT_MODE_CHANGED, ATTR_VALUE_PORT_MODE_CHANGED_TRUE}},
        // Modes 5 and 7 are both unknown; bit 7 of the bitmap is no mode.
        {{ATTR_NAME_PORT_CONNECTION_NUMBER, "9"},
         {ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_UNKNOWN},
         {ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN},
         {ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, "129"},
         {ATTR_NAME_PORT_HAS_ONE_MODE, ATTR_VALUE_PORT_HAS_ONE_MODE_TRUE},
         {ATTR_NAME_PORT_MODE_CHANGED, ATTR_VALUE_PORT_MODE_CHANGED_FALSE}},
        {{ATTR_NAME_PORT_CONNECTION_NUMBER, "3"},
         {ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_KORVEX},
         {ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_KORVEX},
         {ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, "0"},
         {ATTR_NAME_PORT_HAS_ONE_MODE, ATTR_VALUE_PORT_HAS_ONE_MODE_TRUE},
         {ATTR_NAME_PORT_MODE_CHANGED, ATTR_VALUE_PORT_MODE_CHANGED_FALSE}},
        {{ATTR_NAME_PORT_CONNECTION_NUMBER, "4"},
         {ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED},
         {ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_HBA},
         {ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, "68"},
         {ATTR_NAME_PORT_HAS_ONE_MODE, ATTR_VALUE_PORT_HAS_ONE_MODE_FALSE},
         {ATTR_NAME_PORT_MODE_CHANGED, ATTR_VALUE_PORT_MODE_CHANGED_TRUE}},
    };
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(Attributes(ports[i], kModeAttributes), expected[i]) << "port " << i;
    }
}

TEST_F(PortDiscovery, RateLimitsAppearOnlyOnAControllerThatLimitsPortRates)
{
    const std::pair<int, const char*> codes[] = {
        {8, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_1GB},   {9, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_3GB},
        {10, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_6GB},  {11, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_12GB},
        {12, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_24GB}, {0, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_DISABLE},
        {7, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_DISABLE}, {13, ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_DISABLE},
    };
    std::string ports;
    for (const auto& [code, value] : codes) {
        ports += (ports.empty() ? "" : ",") + std::string(R"({"rateLimit":)") + std::to_string(code) + "}";
    }
    // Eight internal ports and the first of them again as an external one.
    const std::string settings = R"({"internalPorts":[)" + ports + R"(],"externalPorts":[{"rateLimit":11}]})";
    for (const bool limits : {true, false}) {
        SCOPED_TRACE(limits ? "rate limits" : "no rate limits");
        LoadPorts(settings, {false, limits, false});
        const std::vector<DevicePtr> found = Ports(Controller());
        ASSERT_EQ(found.size(), std::size(codes) + 1);
        for (std::size_t i = 0; i < std::size(codes); ++i) {
            EXPECT_EQ(found[i]->GetAttributeText(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT), limits ? codes[i].second : "")
                << "code " << codes[i].first;
        }
        EXPECT_EQ(found.back()->GetAttributeText(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT),
                  limits ? ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_12GB : "");
    }
}

TEST_F(PortDiscovery, ManagedCablesAreReadByPortPlaceOnTheFamiliesThatManageCables)
{
    // ctrl0's family manages cables; cable 0 is connected with every mark,
    // cable 1 is not connected (its texts are not read).
    LoadPorts(R"({"internalPorts":[1,1],"externalPorts":[0],"managedCables":[)"
              R"({"connected":true,"foreign":true,"linkFaults":true,"firmwareError":true,"firmwareDisabled":true,)"
              R"("partNumber":"CBL-8I-1M ","revision":"B1","serial":"CB0001","length":100},)"
              R"({"partNumber":"CBL-UNUSED","length":7}]})");
    EXPECT_EQ(Controller()->GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY),
              ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY);
    const std::map<std::string, std::string> connected = {
        {ATTR_NAME_MANAGED_CABLE_CONNECTED, ATTR_VALUE_MANAGED_CABLE_CONNECTED_TRUE},
        {ATTR_NAME_MANAGED_CABLE_NON_XQ_CABLE_CONNECTED, ATTR_VALUE_MANAGED_CABLE_NON_XQ_CABLE_CONNECTED_TRUE},
        {ATTR_NAME_MANAGED_CABLE_HAS_LINK_FAULTS, ATTR_VALUE_MANAGED_CABLE_HAS_LINK_FAULTS_TRUE},
        {ATTR_NAME_MANAGED_CABLE_FW_COMMUNICATION_ERROR, ATTR_VALUE_MANAGED_CABLE_FW_COMMUNICATION_ERROR_TRUE},
        {ATTR_NAME_MANAGED_CABLE_FW_DISABLED, ATTR_VALUE_MANAGED_CABLE_FW_DISABLED_TRUE},
        {ATTR_NAME_MANAGED_CABLE_LENGTH, "100"},
        {ATTR_NAME_MANAGED_CABLE_SERIALNO, "CB0001"},
        {ATTR_NAME_MANAGED_CABLE_REVISION, "B1"},
        {ATTR_NAME_MANAGED_CABLE_PARTNO, "CBL-8I-1M"},
    };
    const std::map<std::string, std::string> notConnected = {
        {ATTR_NAME_MANAGED_CABLE_CONNECTED, ATTR_VALUE_MANAGED_CABLE_CONNECTED_FALSE}};
    const std::vector<DevicePtr> ports = Ports(Controller());
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(Attributes(ports[0], kCableAttributes), connected);
    EXPECT_EQ(Attributes(ports[1], kCableAttributes), notConnected);
    // External port 0 reads cable record 0, as internal port 0 does.
    EXPECT_EQ(Attributes(ports[2], kCableAttributes), connected);

    // pqi0's family does not manage cables: its ports carry no cable
    // attribute, not even an unconnected one.
    const DevicePtr pqi0 = ControllerNamed(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20);
    ASSERT_TRUE(pqi0);
    EXPECT_EQ(pqi0->GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY),
              ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO);
    ASSERT_FALSE(Ports(pqi0).empty());
    for (const DevicePtr& port : Ports(pqi0)) {
        EXPECT_TRUE(Attributes(port, kCableAttributes).empty()) << port->GetUniqueId();
    }
}

TEST_F(PortDiscovery, OnlyPortsWhoseRecordLiesInsideTheReplyArePublished)
{
    struct Case {
        unsigned internal;
        unsigned external;
        unsigned size;
        std::size_t internalFound;  // 708 + 32 i + 32 within the reply
        std::size_t externalFound;  // 964 + 32 g + 32 within the reply
    };
    const Case cases[] = {
        {60, 40, 2048, 41, 33},
        {60, 40, 2560, 57, 40},
        // The external ports' ids follow the 50 internal ports the reply
        // counts, not the 41 it holds.
        {50, 2, 2048, 41, 2},
        // Both counts at their most: ids go on past 255.
        {255, 255, 65535, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.internal) + " and " + std::to_string(c.external) + " ports in " +
                     std::to_string(c.size) + " bytes");
        const std::string settings = R"({"internalPorts":)" + List(std::vector<std::string>(c.internal, "0")) +
                                     R"(,"externalPorts":)" + List(std::vector<std::string>(c.external, "0")) +
                                     R"(,"subsystemInformationSize":)" + std::to_string(c.size) + "}";
        LoadPorts(settings);
        const std::vector<DevicePtr> ports = Ports(Controller());
        ASSERT_EQ(ports.size(), c.internalFound + c.externalFound);
        // Internal port i has id i, external port g the internal count + g.
        for (std::size_t place = 0; place < ports.size(); ++place) {
            const std::size_t id = place < c.internalFound ? place : c.internal + place - c.internalFound;
            EXPECT_EQ(ports[place]->GetAttributeText(ATTR_NAME_PORT_ID), std::to_string(id));
        }
        EXPECT_EQ(ports[c.internalFound]->GetAttributeText(ATTR_NAME_PORT_LOCATION),
                  ATTR_VALUE_PORT_LOCATION_EXTERNAL);
        // Cable records end at 1260 + 40 (k + 1): place 18 has one in a
        // 2048-byte reply, place 19 none.
        if (c.size == 2048) {
            EXPECT_TRUE(ports[18]->HasAttribute(ATTR_NAME_MANAGED_CABLE_CONNECTED));
            EXPECT_FALSE(ports[19]->HasAttribute(ATTR_NAME_MANAGED_CABLE_CONNECTED));
        }
    }
}

TEST_F(PortDiscovery, AFailedReadLeavesTheControllerWithoutPorts)
{
    struct Case {
        const char* command;
        bool visitFails;
    };
    const Case cases[] = {
        {"BMIC READ 0x11", true},
        {"BMIC READ 0x66", false},
        {"BMIC READ 0x64", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        LoadPorts(R"({"internalPorts":[0,0],"externalPorts":[0]})");
        DevicePtr controller = Controller();
        for (const DevicePtr& port : Ports(controller)) {
            controller->RemoveDevice(port);
        }
        FailCtrl0Command(c.command);
        Operations::DiscoverPorts discovery;
        const Core::OperationReturn result = discovery.visit(dynamic_cast<Schema::ArrayController&>(*controller));
        EXPECT_EQ(result.IsSuccess(), !c.visitFails);
        EXPECT_TRUE(Ports(controller).empty());
    }
}

}  // namespace
