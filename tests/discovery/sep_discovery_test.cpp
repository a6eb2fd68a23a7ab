// Enclosure processor discovery on ctrl0 of the sample machine with its
// devices replaced: the processors on the controller, those of a box listed
// in its special entries or found by their identify data, their identity,
// port, box and active path, their display names, and the component
// versions read from the vendor buffer or from the enclosure services pages;
// and on an enclosure a CSMI host bus adapter's enclosure walk found.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapter_machine.h"
#include "hba_drive_machine.h"
#include "raid_machine.h"
#include "support/reply_cut.h"
#include "velk/commands/EnclosureProductId.h"
#include "velk/core/Conversions.h"
#include "velk/operations/discover/DiscoverHostBusAdapter.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/discover/DiscoverSEP.h"
#include "velk/operations/discover/DiscoverStorageEnclosure.h"
#include "velk/operations/identity/SEPNameRows.h"
#include "velk/operations/identity/SEPVersionSources.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/FailedArrayController.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/SEP.h"
#include "velk/schema/StorageEnclosure.h"

namespace {

using namespace raidtest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// An enclosure processor of ctrl0 with its placement's further fields and
// further keys (such as "ses"). Its product id is blank-padded to 16
// characters, as processors report it.
std::string Processor(unsigned number, const std::string& product, unsigned boxIndex,
                      const std::string& placement = "", const std::string& rest = "")
{
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0sep)" + n + R"(","number":)" + n +
           R"(,"kind":"enclosure","identity":{"vendor":"SIMVEND","product":")" + product +
           std::string(16 - std::min<std::size_t>(product.size(), 16), ' ') +
           R"(","revision":"0100","serial":"SEP)" + n + R"(","naa":"5000C50000AB)" + Hex(number, 4) +
           R"("},"placement":{"boxIndex":)" + std::to_string(boxIndex) + (placement.empty() ? "" : "," + placement) +
           "}" + (rest.empty() ? "" : "," + rest) + "}";
}

// A box of ctrl0 whose special entries name these device numbers.
std::string Box(unsigned index, const std::vector<unsigned>& specials)
{
    // Entries are written in the order given and duplicates are kept, so Box(1, {10, 12, 10})
    // lists 10 twice. An empty list still writes "specials":[], a box with no special entries.
    std::string entries;
    for (const unsigned number : specials) {
        entries += (entries.empty() ? "" : ",") + std::string(R"({"type":6,"number":)") + std::to_string(number) + "}";
    }
    return R"({"index":)" + std::to_string(index) + R"(,"product":"SIMBKPL","specials":[)" + entries + "]}";
}

using discoverytest::FailCommand;

// Each test loads ctrl0 from text, runs a fresh DiscoverSEP on the controller or on an enclosure
// it adds, and reads back the SEP children and their attribute texts.
class SEPDiscovery : public RaidMachine {
protected:
    // ctrl0 with one disk, these processors and boxes.
    void LoadProcessors(const std::vector<std::string>& processors, const std::vector<std::string>& boxes = {})
    {
        // Disk 0 always comes first, so the controller has a physical drive even with no
        // processors; the filter test at the end takes that drive. An empty boxes vector gives a
        // controller that describes no box, one of the fallback cases.
        std::vector<std::string> physical{Disk(0)};
        physical.insert(physical.end(), processors.begin(), processors.end());
        Load(physical, {}, {{"boxes", List(boxes)}});
    }

    // A storage enclosure of ctrl0 for the box index, as the enclosure
    // discovery leaves it.
    DevicePtr AddEnclosure(unsigned boxIndex)
    {
        DevicePtr enclosure(new Schema::StorageEnclosure(1, "BOXSERIAL", "TESTBOX" + std::to_string(boxIndex)));
        enclosure->AddAttribute(Attribute(ATTR_NAME_BOX_INDEX, std::to_string(boxIndex)));
        Controller()->AddDevice(enclosure);
        return enclosure;
    }

    // The dynamic_cast to a reference throws std::bad_cast when the device is not a
    // StorageEnclosure, so a wrong device fails the test instead of being visited.
    static Core::OperationReturn Visit(const DevicePtr& enclosure)
    {
        Operations::DiscoverSEP discover;
        return discover.visit(dynamic_cast<Schema::StorageEnclosure&>(*enclosure));
    }

    Core::OperationReturn VisitController()
    {
        Operations::DiscoverSEP discover;
        return discover.visit(dynamic_cast<Schema::ArrayController&>(*Controller()));
    }

    // The device numbers of the processors under the device, ascending.
    static std::vector<unsigned> Numbers(const DevicePtr& parent)
    {
        // Sorted so that the expectations hold whatever order the discovery added the children in.
        std::vector<unsigned> numbers;
        for (const DevicePtr& sep : Children(parent, ATTR_VALUE_TYPE_SEP)) {
            numbers.push_back(dynamic_cast<Schema::SEP&>(*sep).GetDeviceNumber());
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    // Looks the child up by device number. On a miss it records a failure and returns a null
    // pointer, which Text reports as "-".
    static DevicePtr Processor(const DevicePtr& parent, unsigned number)
    {
        for (const DevicePtr& sep : Children(parent, ATTR_VALUE_TYPE_SEP)) {
            if (dynamic_cast<Schema::SEP&>(*sep).GetDeviceNumber() == number) {
                return sep;
            }
        }
        ADD_FAILURE() << "no enclosure processor " << number;
        return DevicePtr();
    }

    // The attribute's text, "-" when the device lacks it.
    static std::string Text(const DevicePtr& device, const std::string& name)
    {
        // "-" stands for absent in every expectation below. A null device also gives "-", so a
        // missing processor shows up as absent attributes.
        return device && device->HasAttribute(name) ? device->GetAttributeText(name) : "-";
    }

    // Publishes the flag on ctrl0 after Load and before the visit that reads it, as the port and
    // path cases below do.
    void SetControllerFlag(const std::string& name, bool value) { Operations::PublishFlag(*Controller(), name, value); }
};

TEST_F(SEPDiscovery, TheControllerVisitPublishesTheProcessorsOnTheController)
{
    // Only 10 has box index 255. 11 has box index 1 and is left off the controller.
    LoadProcessors({::Processor(10, "SIMSEP 12G", 255, R"("connector":"2I","box":0)"),
                    ::Processor(11, "SIMBKPL", 1)});
    EXPECT_TRUE(VisitController().IsSuccess());
    EXPECT_EQ(Numbers(Controller()), std::vector<unsigned>{10});

    const DevicePtr sep = Processor(Controller(), 10);
    // The id is the controller's own id followed by ",S:" and the device number.
    EXPECT_EQ(sep->GetUniqueId(), Controller()->GetUniqueId() + ",S:10");
    // The identity fields keep their blanks: the vendor comes back as 8 characters, the product as
    // 16 and the revision "0100" as 8.
    EXPECT_EQ(Text(sep, ATTR_NAME_VENDOR_ID), "SIMVEND ");  // blank-padded, kept so
    EXPECT_EQ(Text(sep, ATTR_NAME_PRODUCT_ID), "SIMSEP 12G      ");
    EXPECT_EQ(Text(sep, ATTR_NAME_FIRMWARE_REVISION), "0100    ");
    EXPECT_EQ(Text(sep, ATTR_NAME_WWID), "5000C50000AB000A");
    EXPECT_EQ(Text(sep, ATTR_NAME_PORT), "2I");
    // Box 0 publishes no box attribute, as the "box 0" case below also shows.
    EXPECT_EQ(Text(sep, ATTR_NAME_BOX), "-");
    EXPECT_EQ(Text(sep, ATTR_NAME_MARKETING_NAME), "Simulated 12G Enclosure Processor");
}

// The list decides membership, not the identify data. Both 10 entries yield one child, 11 is left
// out although it names box 1, and 12 is included although it names box 2.
TEST_F(SEPDiscovery, AListedBoxPublishesItsListedProcessorsOnce)
{
    // 10 is listed twice; 11 names the box in its identify data but is not
    // listed; 12 is listed although its identify data names another box.
    LoadProcessors({::Processor(10, "SIMSEP 12G", 1), ::Processor(11, "SIMSEP 12G", 1),
                    ::Processor(12, "SIMSEP 12G", 2)},
                   {Box(1, {10, 12, 10})});
    const DevicePtr enclosure = AddEnclosure(1);
    EXPECT_TRUE(Visit(enclosure).IsSuccess());
    EXPECT_EQ(Numbers(enclosure), (std::vector<unsigned>{10, 12}));
}

TEST_F(SEPDiscovery, AListedProcessorFailingItsIdentifyIsLeftOutAndTheVisitSucceeds)
{
    LoadProcessors({::Processor(10, "SIMSEP 12G", 1), ::Processor(11, "SIMSEP 12G", 1)}, {Box(1, {10, 11})});
    FailCommand("ctrl0sep10", "BMIC READ 0x15");
    const DevicePtr enclosure = AddEnclosure(1);
    const Core::OperationReturn result = Visit(enclosure);
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeText(ATTR_NAME_STATUS);
    EXPECT_EQ(Numbers(enclosure), std::vector<unsigned>{11});
}

// Each case makes the list unusable as a whole. Even where 10 is listed, 11 is picked up too, so
// the result is {10, 11}: every processor whose identify data names box 1. 12 (box 2) and 13 (255)
// stay out.
TEST_F(SEPDiscovery, AnUnusableListFallsBackToTheBoxIndexOfEveryProcessor)
{
    struct Case {
        const char* what;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"no special entries", {Box(1, {})}},
        {"a listed number 0", {Box(1, {10, 0})}},
        {"a listed number that is no processor", {Box(1, {10, 0x40})}},
        {"a controller that describes no box", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadProcessors({::Processor(10, "SIMSEP 12G", 1), ::Processor(11, "SIMSEP 12G", 1),
                        ::Processor(12, "SIMSEP 12G", 2), ::Processor(13, "SIMSEP 12G", 255)},
                       c.boxes);
        const DevicePtr enclosure = AddEnclosure(1);
        EXPECT_TRUE(Visit(enclosure).IsSuccess());
        EXPECT_EQ(Numbers(enclosure), (std::vector<unsigned>{10, 11}));
        // Resets the simulated machine so that the next case's Load starts from nothing.
        plat::test::resetMachine();
    }
}

TEST_F(SEPDiscovery, AFailedBusParametersReadFallsBackToTheBoxIndex)
{
    // The list names only 10. Getting 11 as well proves that the fallback replaced the list.
    LoadProcessors({::Processor(10, "SIMSEP 12G", 1), ::Processor(11, "SIMSEP 12G", 1)}, {Box(1, {10})});
    FailCtrl0Command("BMIC READ 0x65");
    const DevicePtr enclosure = AddEnclosure(1);
    EXPECT_TRUE(Visit(enclosure).IsSuccess());
    EXPECT_EQ(Numbers(enclosure), (std::vector<unsigned>{10, 11}));
}

// With no boxes the fallback walk runs. Failing 10's identify turns the result into a
// communication error, but 11 and 12 are still published.
TEST_F(SEPDiscovery, OneProcessorFailingItsIdentifyDoesNotEndTheWalkOfTheBox)
{
    LoadProcessors({::Processor(10, "SIMSEP 12G", 1), ::Processor(11, "SIMSEP 12G", 1),
                    ::Processor(12, "SIMSEP 12G", 1)});
    FailCommand("ctrl0sep10", "BMIC READ 0x15");
    const DevicePtr enclosure = AddEnclosure(1);
    const Core::OperationReturn result = Visit(enclosure);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_COMMUNICATION_ERROR);
    EXPECT_EQ(Numbers(enclosure), (std::vector<unsigned>{11, 12}));
}

TEST_F(SEPDiscovery, ThePortBoxAndActivePathFollowTheControllersFlags)
{
    struct Case {
        const char* what;
        std::string placement;
        bool longNames;
        bool multiPath;
        const char* port;
        const char* box;
        const char* activePort;
        const char* activeBox;
    };
    // Path 0's long name ends in a blank and path 2's starts with two. The cases below use path 2
    // to show trimming.
    const std::string paths =
        R"("paths":[{"number":0,"connector":"1I","box":3,"longName":"CN0 "},{"number":2,"connector":"2E","box":4,"longName":"  CN2 X"}])";
    const Case cases[] = {
        {"short names", R"("connector":"1I","box":3,"activePath":2,)" + paths, false, false, "1I", "3", "-", "-"},
        {"the unknown port", R"("connector":"??","box":254)", false, false, ATTR_VALUE_PORT_UNKNOWN, "254", "-", "-"},
        {"box 0", R"("connector":"1I","box":0)", false, false, "1I", "-", "-", "-"},
        {"box 255", R"("connector":"1I","box":255)", false, false, "1I", "-", "-", "-"},
        {"the active path's long name, trimmed", R"("connector":"1I","box":3,"activePath":2,)" + paths, true, false,
         "CN2 X", "3", "-", "-"},
        {"an empty long name", R"("connector":"1I","box":3,"activePath":0,"paths":[{"number":0,"connector":"1I","box":3}])",
         true, false, "1I", "3", "-", "-"},
        {"multiple paths, short names", R"("connector":"1I","box":3,"activePath":2,)" + paths, false, true, "1I", "3",
         "2E", "4"},
        {"multiple paths, long names untrimmed", R"("connector":"1I","box":3,"activePath":2,)" + paths, true, true,
         "CN2 X", "3", "  CN2 X ", "4"},
        {"an active path that is not present", R"("connector":"1I","box":3,"activePath":1,)" + paths, false, true,
         "1I", "3", "-", "-"},
        {"an active path above 7", R"("connector":"1I","box":3,"activePath":9,)" + paths, true, true, "1I", "3", "-",
         "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadProcessors({::Processor(10, "SIMSEP 12G", 255, c.placement)});
        SetControllerFlag(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED, c.longNames);
        SetControllerFlag(ATTR_NAME_MULTI_PATH_SUPPORTED, c.multiPath);
        EXPECT_TRUE(VisitController().IsSuccess());
        const DevicePtr sep = Processor(Controller(), 10);
        EXPECT_EQ(Text(sep, ATTR_NAME_PORT), c.port);
        EXPECT_EQ(Text(sep, ATTR_NAME_BOX), c.box);
        EXPECT_EQ(Text(sep, ATTR_NAME_ACTIVE_PATH_PORT), c.activePort);
        EXPECT_EQ(Text(sep, ATTR_NAME_ACTIVE_PATH_BOX), c.activeBox);
        plat::test::resetMachine();
    }
}

TEST_F(SEPDiscovery, TheDisplayNameComesFromTheNameTableByTheExactProductId)
{
    // "SASSW 12G" padded to 16 matches its name row. "SIMSEP 6G" gets the generic "SEP" instead.
    LoadProcessors({::Processor(10, "SASSW 12G", 255), ::Processor(11, "SIMSEP 6G", 255)});
    EXPECT_TRUE(VisitController().IsSuccess());
    EXPECT_EQ(Text(Processor(Controller(), 10), ATTR_NAME_MARKETING_NAME), "12Gb SAS Switch");
    EXPECT_EQ(Text(Processor(Controller(), 11), ATTR_NAME_MARKETING_NAME), "SEP");
}

// The vendor buffer's seven component types, one version each but the
// enclosure processor's two and an empty seventh.
const char* const kBufferVersions =
    R"("ses":{"versions":[{"component":0,"version":"1.20"},{"component":1,"version":"2.00"},)"
    R"({"component":2,"version":"3.1"},{"component":3,"version":"4.02"},{"component":4,"version":"5.00"},)"
    R"({"component":5,"version":"6.10"},{"component":0,"version":"1.22"},{"component":6,"version":"----"}]})";

TEST_F(SEPDiscovery, AProcessorOfTheVersionBufferListReportsItsComponentsThere)
{
    // Both processors carry the same "ses" data, but only the SIMSEP 12G product is asked for
    // versions.
    LoadProcessors({::Processor(10, "SIMSEP 12G", 255, "", kBufferVersions),
                    ::Processor(11, "SIMBKPL", 255, "", kBufferVersions)});
    EXPECT_TRUE(VisitController().IsSuccess());
    const DevicePtr sep = Processor(Controller(), 10);
    // Two entries of component 0 are numbered in buffer order: (1) for 1.20 and (2) for 1.22. Each
    // other component carries a single version and gets "(1)".
    EXPECT_EQ(Text(sep, ATTR_NAME_SEP_VERSION), "(1) 1.20, (2) 1.22");
    EXPECT_EQ(Text(sep, ATTR_NAME_BPM_VERSION), "(1) 2.00");
    EXPECT_EQ(Text(sep, ATTR_NAME_FCM_VERSION), "(1) 3.1");
    EXPECT_EQ(Text(sep, ATTR_NAME_HMM_VERSION), "(1) 4.02");
    EXPECT_EQ(Text(sep, ATTR_NAME_7_SEGMENT_LED_DISPLAY_VERSION), "(1) 5.00");
    EXPECT_EQ(Text(sep, ATTR_NAME_ISMIC_VERSION), "(1) 6.10");
    // The dash-only entry for component 6 yields no version, so the power supply attribute stays
    // absent.
    EXPECT_EQ(Text(sep, ATTR_NAME_POWER_SUPPLY_VERSION), "-");
    // A processor of another product is not asked.
    EXPECT_EQ(Text(Processor(Controller(), 11), ATTR_NAME_SEP_VERSION), "-");
    const std::vector<std::string> sent = Sent();
    // Exactly one READ BUFFER is sent overall, which shows that the SIMBKPL processor is never
    // asked.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "READ BUFFER"), 1);
}

TEST_F(SEPDiscovery, AFailedVersionBufferReadPublishesNoVersionAndKeepsTheProcessor)
{
    LoadProcessors({::Processor(10, "SIMSEP 12G", 255, "", kBufferVersions)});
    // Only the version read fails. The processor stays a child of the controller and the visit
    // still succeeds.
    FailCommand("ctrl0sep10", "READ BUFFER");
    EXPECT_TRUE(VisitController().IsSuccess());
    const DevicePtr sep = Processor(Controller(), 10);
    EXPECT_EQ(Text(sep, ATTR_NAME_SEP_VERSION), "-");
    EXPECT_EQ(Text(sep, ATTR_NAME_BPM_VERSION), "-");
}

// The 22 element types of the diagnostic-page enclosure: each type's
// overall text carries its version, or (for the power supplies) two
// elements carry one each; port B's link module reports none.
std::string PageEnclosure()
{
    // Builds types 1 to 22 (j from 0 to 21). j == 3 gives two element texts, "7.01 PS1" and "7.02
    // PS2", which become the two power supply versions. j == 12 has a single empty text. Every
    // other type gets an overall text of j/10, ".", j%10 and "0": j == 4 gives "0.40 TYPE", j ==
    // 10 gives "1.00" and j == 19 gives "1.90".
    std::string types;
    for (unsigned j = 0; j < 22; ++j) {
        std::string type = R"({"type":)" + std::to_string(j + 1);
        if (j == 3) {
            type += R"(,"elementTexts":["7.01 PS1","7.02 PS2"])";
        } else if (j == 12) {
            type += R"(,"elementTexts":[""])";
        } else {
            type += R"(,"overallText":")" + std::to_string(j / 10) + "." + std::to_string(j % 10) + R"(0 TYPE","elementTexts":["x"])";
        }
        types += (types.empty() ? "" : ",") + type + "}";
    }
    return R"("ses":{"types":[)" + types + "]}";
}

TEST_F(SEPDiscovery, TheDiagnosticPageProcessorReportsItsComponentsInTheElementTexts)
{
    LoadProcessors({::Processor(10, "SIMJBOD 2U24", 255, "", PageEnclosure())});
    EXPECT_TRUE(VisitController().IsSuccess());
    const DevicePtr sep = Processor(Controller(), 10);
    EXPECT_EQ(Text(sep, ATTR_NAME_SEP_VERSION), "(1) 0100");
    EXPECT_EQ(Text(sep, ATTR_NAME_POWER_SUPPLY_VERSION), "(1) 7.01, (2) 7.02");
    // Traced through PageEnclosure: fan modules 1 and 2 read j == 4 and j == 5. Port A's link
    // module reads j == 6. Port A's and B's displays read j == 10 and j == 16. Midplane logic
    // reads j == 18 and the LED control PSoC j == 19.
    EXPECT_EQ(Text(sep, ATTR_NAME_FAN_MODULE_1_VERSION), "(1) 0.40");
    EXPECT_EQ(Text(sep, ATTR_NAME_FAN_MODULE_2_VERSION), "(1) 0.50");
    EXPECT_EQ(Text(sep, ATTR_NAME_PORT_A_ENCLOSURE_LINK_MODULE_VERSION), "(1) 0.60");
    // Port B's link module stands in with port A's.
    EXPECT_EQ(Text(sep, ATTR_NAME_PORT_B_ENCLOSURE_LINK_MODULE_VERSION), "(1) 0.60");
    EXPECT_EQ(Text(sep, ATTR_NAME_PORT_A_ALPHANUMERIC_DISPLAY_VERSION), "(1) 1.00");
    EXPECT_EQ(Text(sep, ATTR_NAME_PORT_B_ALPHANUMERIC_DISPLAY_VERSION), "(1) 1.60");
    EXPECT_EQ(Text(sep, ATTR_NAME_MIDPLANE_LOGIC_VERSION), "(1) 1.80");
    EXPECT_EQ(Text(sep, ATTR_NAME_LED_CONTROL_PSOC_VERSION), "(1) 1.90");
    // Positions whose texts carry no version.
    EXPECT_EQ(Text(sep, ATTR_NAME_DRIVE_BAY_VERSION), "-");
    EXPECT_EQ(Text(sep, ATTR_NAME_POWER_CONVERTER_BOX_VERSION), "-");
}

TEST_F(SEPDiscovery, AFailedDiagnosticPageEndsTheVersionsItFeeds)
{
    struct Case {
        const char* what;
        // Pages are counted in the order the processor is sent RECEIVE DIAGNOSTIC RESULTS.
        unsigned failedPage;  // 1: the configuration page, read first; 2: the element descriptor page
        const char* sepVersion;
        const char* powerSupply;
    };
    // A failed first page leaves both versions absent. A failed second page keeps the version
    // taken from the first and loses only the power supplies.
    const Case cases[] = {
        {"the configuration page fails", 1, "-", "-"},
        {"the element descriptor page fails", 2, "(1) 0100", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadProcessors({::Processor(10, "SIMJBOD 2U24", 255, "", PageEnclosure())});
        FailCommand("ctrl0sep10", "RECEIVE DIAGNOSTIC RESULTS", c.failedPage);
        EXPECT_TRUE(VisitController().IsSuccess());
        const DevicePtr sep = Processor(Controller(), 10);
        EXPECT_EQ(Text(sep, ATTR_NAME_SEP_VERSION), c.sepVersion);
        EXPECT_EQ(Text(sep, ATTR_NAME_POWER_SUPPLY_VERSION), c.powerSupply);
        plat::test::resetMachine();
    }
}

// One read of a processor's versions, cut short by the processor: the
// version it gives is the whole one or none.
struct CutVersionRead {
    // Each entry names the one read to cut and the attribute that must then be absent.
    const char* what;
    bool pages;         // the diagnostic-page processor, else one of the version buffer
    const char* command;
    unsigned nth;       // of the processor's requests of the command
    // The instantiation's comments give the byte layout the cut sizes are chosen against.
    testsupport::ReplyCut cut;
    const char* attribute;
};

// Gives gtest the case's name to print in failure messages, in place of a dump of the struct's
// bytes.
void PrintTo(const CutVersionRead& read, std::ostream* out)
{
    *out << read.what;
}

class CutVersionReads : public SEPDiscovery, public ::testing::WithParamInterface<CutVersionRead> {
protected:
    // pages selects the diagnostic-page product with PageEnclosure(); otherwise the version-buffer
    // product with kBufferVersions.
    void LoadProcessor(const CutVersionRead& read)
    {
        LoadProcessors({read.pages ? ::Processor(10, "SIMJBOD 2U24", 255, "", PageEnclosure())
                                   : ::Processor(10, "SIMSEP 12G", 255, "", kBufferVersions)});
    }

    // The lengths of the replies to the command (only the processor is
    // sent it), in order.
    static std::vector<uint32_t> Replies(const char* command)
    {
        // Scans the whole request log. Because only the processor is sent these commands, entry
        // n-1 is the processor's nth request.
        std::vector<uint32_t> lengths;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == command) {
                lengths.push_back(record.dataIn.length);
            }
        }
        return lengths;
    }
};

// Runs twice. The first, uncut run records the whole version and the length of the nth reply. The
// second run replays with that reply shortened by an amount worked out from the whole length.
TEST_P(CutVersionReads, TheVersionIsWholeOrNone)
{
    const CutVersionRead& read = GetParam();
    LoadProcessor(read);
    ASSERT_TRUE(VisitController().IsSuccess());
    const std::string whole = Text(Processor(Controller(), 10), read.attribute);
    // A version that is absent even uncut would make the final "-" check prove nothing.
    ASSERT_NE(whole, "-");
    const std::vector<uint32_t> replies = Replies(read.command);
    ASSERT_GE(replies.size(), read.nth);
    // nth counts from 1, so the first request sits at index 0.
    const uint32_t length = replies[read.nth - 1];
    plat::test::resetMachine();

    LoadProcessor(read);
    // Cleared after the reload so that the fault check below sees only the cut run's requests.
    plat::test::requestLog().clear();
    testsupport::CutReply("ctrl0sep10", read.command, read.nth, read.cut.BytesOff(length));
    ASSERT_TRUE(VisitController().IsSuccess());
    bool acted = false;
    // A faulted record of the command proves the cut took effect. Without it, an absent version
    // could have another cause.
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        acted = acted || (record.command == read.command && !record.fault.empty());
    }
    ASSERT_TRUE(acted) << "the fault did not cut the read";
    // The attribute must be absent, never a partial version.
    EXPECT_EQ(Text(Processor(Controller(), 10), read.attribute), "-");
}

// The name generator uses what as the test name, so each what must be a valid gtest parameter
// name: letters, digits and underscores only, as all of these are.
INSTANTIATE_TEST_SUITE_P(
    Processors, CutVersionReads,
    ::testing::Values(
        // The vendor buffer: a 4-byte header, 20 entries of 8 bytes, the first
        // entry's version at 8.
        CutVersionRead{"VersionBufferCut1", false, "READ BUFFER", 1, {1, 0}, ATTR_NAME_SEP_VERSION},
        CutVersionRead{"VersionBufferCut3", false, "READ BUFFER", 1, {3, 0}, ATTR_NAME_SEP_VERSION},
        CutVersionRead{"VersionBufferInsideAVersion", false, "READ BUFFER", 1, {0, 10}, ATTR_NAME_SEP_VERSION},
        CutVersionRead{"VersionBufferHeaderOnly", false, "READ BUFFER", 1, {0, 4}, ATTR_NAME_SEP_VERSION},
        // The configuration page: the enclosure descriptor's revision at 44.
        CutVersionRead{"ConfigurationPageCut1", true, "RECEIVE DIAGNOSTIC RESULTS", 1, {1, 0}, ATTR_NAME_SEP_VERSION},
        CutVersionRead{"ConfigurationPageCut3", true, "RECEIVE DIAGNOSTIC RESULTS", 1, {3, 0}, ATTR_NAME_SEP_VERSION},
        CutVersionRead{"ConfigurationPageInsideTheRevision", true, "RECEIVE DIAGNOSTIC RESULTS", 1, {0, 46},
                       ATTR_NAME_SEP_VERSION},
        CutVersionRead{"ConfigurationPageHeaderOnly", true, "RECEIVE DIAGNOSTIC RESULTS", 1, {0, 4},
                       ATTR_NAME_SEP_VERSION},
        // The element descriptor page.
        CutVersionRead{"DescriptorPageCut1", true, "RECEIVE DIAGNOSTIC RESULTS", 2, {1, 0},
                       ATTR_NAME_POWER_SUPPLY_VERSION},
        CutVersionRead{"DescriptorPageCut3", true, "RECEIVE DIAGNOSTIC RESULTS", 2, {3, 0},
                       ATTR_NAME_POWER_SUPPLY_VERSION},
        CutVersionRead{"DescriptorPageHeaderOnly", true, "RECEIVE DIAGNOSTIC RESULTS", 2, {0, 4},
                       ATTR_NAME_POWER_SUPPLY_VERSION}),
    [](const ::testing::TestParamInfo<CutVersionRead>& info) { return std::string(info.param.what); });

TEST_F(SEPDiscovery, AnEnclosureWhoseControllerCannotBeSentToFails)
{
    // Loads ctrl0 only to have a machine. The enclosure then hangs under a FailedArrayController
    // added to root_, not under ctrl0.
    LoadProcessors({});
    DevicePtr failed(new Schema::FailedArrayController("FAILEDKEY"));
    root_->AddDevice(failed);
    DevicePtr enclosure(new Schema::StorageEnclosure(1, "", "FAILEDBOX"));
    enclosure->AddAttribute(Attribute(ATTR_NAME_BOX_INDEX, "1"));
    failed->AddDevice(enclosure);
    // The visit fails with the failure status and leaves no children.
    EXPECT_EQ(Visit(enclosure).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
    EXPECT_TRUE(Numbers(enclosure).empty());
}

TEST_F(SEPDiscovery, TheFilterAllowsControllersAndEnclosuresThatKnowTheirBox)
{
    // Loads disk 0 so that a physical drive exists for the last case.
    LoadProcessors({});
    Operations::DiscoverSEP discover;
    const DevicePtr withBox = AddEnclosure(1);
    DevicePtr withoutBox(new Schema::StorageEnclosure(2, "", "NOBOXINDEX"));
    Controller()->AddDevice(withoutBox);
    const std::vector<DevicePtr> drives = Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    ASSERT_FALSE(drives.empty());
    struct Case {
        const char* what;
        DevicePtr device;
        bool available;
    };
    const Case cases[] = {
        {"an array controller", Controller(), true},
        {"an enclosure with its box index", withBox, true},
        {"an enclosure without a box index", withoutBox, false},
        {"a physical drive", drives.front(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An unavailable result always carries a reason, and that reason is not-applicable. An
        // available result carries none.
        const Core::FilterReturn result = Core::ApplyFilter(discover.GetFilter(), c.device);
        EXPECT_EQ(result.available, c.available);
        EXPECT_EQ(result.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON), !c.available);
        if (!c.available) {
            EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        }
    }
}

}  // namespace

namespace {

using discoverytest::Adapter;
using discoverytest::Pci;

// hba0 with one expander on a wide port: a disk and, on a virtual phy, an
// enclosure processor of the version-buffer list reporting two versions.
const char* const kCsmiTopology =
    R"("objects":["\\\\.\\Scsi2:"],)"
    R"("csmi":{"driver":{"name":"simsas2","description":"Simulated SAS HBA driver","revision":[2,51,7,1]},)"
    R"("controller":{"serial":"HBA0SERIAL01","slot":3,"bus":4,"device":0,"function":0},)"
    R"("sasAddress":"500605B000000000","phys":[{"port":0,"attached":"exp0"},{"port":0,"attached":"exp0"}]},)"
    R"("devices":[)"
    R"({"name":"exp0","address":"500605B0000000FF","kind":"expander",)"
    R"("phys":[{"attached":"hba0"},{"attached":"hba0"},{"attached":"disk0"},{"attached":"sep0","virtual":true}]},)"
    R"({"name":"disk0","address":"5000C500000000A1","kind":"scsiDisk",)"
    R"("identity":{"vendor":"SIMVEND","product":"SIMSAS 1200","revision":"A100","serial":"DISK0"}},)"
    R"({"name":"sep0","address":"500605B0000000FE","kind":"enclosure",)"
    R"("identity":{"vendor":"SIMVEND","product":"SIMSEP 12G","revision":"0100","serial":"SEP0"},)"
    R"("ses":{"versions":[{"component":0,"version":"1.20"},{"component":1,"version":"2.00"}]}}])";

// Discovers hba0 from a CSMI topology, runs the storage enclosure walk on it, and then runs
// DiscoverSEP on the enclosures it finds or on one added by hand.
class CsmiSEPDiscovery : public discoverytest::AdapterMachine {
protected:
    // hba0 discovered on a fresh root with its enclosures.
    raidtest::DevicePtr DiscoverAdapter()
    {
        Load({Adapter("hba0", Pci(0xE0A2, 0x0D10, 0xE0B2, 0x0011), "LSI_SAS2", kCsmiTopology)});
        const std::vector<raidtest::DevicePtr> adapters = Discover<Operations::DiscoverHostBusAdapter>();
        // Anything other than exactly one adapter records a failure and returns a null pointer,
        // which the tests' ASSERT_TRUE catches.
        if (adapters.size() != 1) {
            ADD_FAILURE() << "no single adapter";
            return raidtest::DevicePtr();
        }
        Operations::DiscoverStorageEnclosure enclosures;
        EXPECT_TRUE(enclosures.visit(dynamic_cast<Schema::HostBusAdapter&>(*adapters.front())).IsSuccess());
        return adapters.front();
    }

    // Hides the RaidMachine-style lookup so this fixture's tests use discoverytest's
    // ChildrenOfType.
    static std::vector<raidtest::DevicePtr> Children(const raidtest::DevicePtr& device, const std::string& type)
    {
        return discoverytest::ChildrenOfType(device, type);
    }

    static Core::OperationReturn Visit(const raidtest::DevicePtr& enclosure)
    {
        Operations::DiscoverSEP discover;
        return discover.visit(dynamic_cast<Schema::StorageEnclosure&>(*enclosure));
    }
};

TEST_F(CsmiSEPDiscovery, TheProcessorTheEnclosureWalkStoredIsPublishedWithItsVersions)
{
    const raidtest::DevicePtr adapter = DiscoverAdapter();
    ASSERT_TRUE(adapter);
    const std::vector<raidtest::DevicePtr> enclosures = Children(adapter, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
    ASSERT_EQ(enclosures.size(), 1u);
    EXPECT_TRUE(Visit(enclosures.front()).IsSuccess());

    const std::vector<raidtest::DevicePtr> seps = Children(enclosures.front(), ATTR_VALUE_TYPE_SEP);
    ASSERT_EQ(seps.size(), 1u);
    const raidtest::DevicePtr& sep = seps.front();
    // The topology's unpadded "SIMSEP 12G" comes back blank-padded to 16, as on the controller.
    EXPECT_EQ(sep->GetAttributeText(ATTR_NAME_PRODUCT_ID), "SIMSEP 12G      ");
    EXPECT_EQ(sep->GetAttributeText(ATTR_NAME_SEP_VERSION), "(1) 1.20");
    EXPECT_EQ(sep->GetAttributeText(ATTR_NAME_BPM_VERSION), "(1) 2.00");
    EXPECT_FALSE(sep->HasAttribute(ATTR_NAME_MARKETING_NAME));
}

TEST_F(CsmiSEPDiscovery, AnEnclosureHoldingNoProcessorGetsNoChild)
{
    const raidtest::DevicePtr adapter = DiscoverAdapter();
    ASSERT_TRUE(adapter);
    // An enclosure the walk did not find holds no processor. The visit still succeeds and adds
    // nothing.
    raidtest::DevicePtr enclosure(new Schema::StorageEnclosure(2, "", "NOPROCESSOR"));
    adapter->AddDevice(enclosure);
    EXPECT_TRUE(Visit(enclosure).IsSuccess());
    EXPECT_TRUE(Children(enclosure, ATTR_VALUE_TYPE_SEP).empty());
}

}  // namespace

namespace {

std::string Padded(const std::string& id)
{
    // Pads the same way as Processor: "SIMBKPL" (7 characters) gets 9 blanks, and ids longer than
    // 16 are left as they are.
    return id + std::string(16 - std::min<std::size_t>(id.size(), 16), ' ');
}

bool HasNameRow(const std::string& productId)
{
    // Compares whole strings, so only a blank-padded id can match a 16-character row.
    return std::any_of(Operations::SEPNameRows.begin(), Operations::SEPNameRows.end(),
                       [&](const Operations::EnclosureNameRow& row) { return productId == row.productId; });
}

// Name rows are keyed as processors report their ids; each version source
// is a named processor whose blank-padded id its family lookup leaves as it
// is, so the trimmed id matches; the sample machine's processors are named.
TEST(SEPProductData, VersionSourcesAndSampleProcessorsAreNamedProcessors)
{
    // Every row's id is exactly 16 characters, the width processors report.
    for (const Operations::EnclosureNameRow& row : Operations::SEPNameRows) {
        EXPECT_EQ(std::string(row.productId).size(), 16u) << row.productId;
    }
    // Gathers the buffer-read product ids and the single diagnostic-page id into one list.
    std::vector<std::string> sources(Operations::ReadBufferVersionProductIds.begin(),
                                     Operations::ReadBufferVersionProductIds.end());
    sources.push_back(Operations::DiagnosticPageVersionProductId);
    for (const std::string& id : sources) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(HasNameRow(Padded(id)));
        // A bare SEP that carries only the padded product id, enough for the family lookup.
        Common::shared_ptr<Core::Device> sep(new Schema::SEP("", 0, ""));
        sep->AddAttribute(Attribute(ATTR_NAME_PRODUCT_ID, Padded(id)));
        // Trimmed, the lookup's result must give back the unpadded source id unchanged.
        EXPECT_EQ(Common::Trim(NormalizeEnclosureProductId(sep)), id);
    }
    // The ids used throughout this file must have rows too, or the display-name checks above would
    // see "SEP".
    for (const char* sample : {"SIMSEP 12G", "SIMBKPL"}) {
        EXPECT_TRUE(HasNameRow(Padded(sample))) << sample;
    }
}

}  // namespace

namespace {

// What a description may not say of an enclosure processor's enclosure is
// refused with its path.
TEST(SEPDescription, BadEnclosureContentsAreNamed)
{
    // 21 version entries. The error path "versions/20" names the 21st, the first one refused.
    std::string tooMany;
    for (int i = 0; i < 21; ++i) {
        tooMany += std::string(tooMany.empty() ? "" : ",") + R"({"component":0,"version":"1.00"})";
    }
    // One type of 255 elements of 255 characters: longer than a page.
    std::string texts;
    // 255 texts of 255 characters come to 65,025 characters of text alone.
    for (int i = 0; i < 255; ++i) {
        texts += std::string(texts.empty() ? "" : ",") + '"' + std::string(255, 'x') + '"';
    }
    struct Case {
        std::string ses;
        const char* path;
    };
    // Each error path starts with "ciss/physical/1" because disk 0 is entry 0 and the processor
    // entry 1. Type 256 is refused at its type field. A type without "type" is refused as a whole
    // entry. "1.000" has five characters, where every accepted version in this file has at most
    // four. A "pages" key is refused.
    const Case cases[] = {
        {R"({"types":[{"type":1,"elementTexts":[)" + texts + "]}]}", "ciss/physical/1/ses: the descriptor texts"},
        {R"({"types":[{"type":256}]})", "ciss/physical/1/ses/types/0/type"},
        {R"({"types":[{"overallText":"x"}]})", "ciss/physical/1/ses/types/0"},
        {R"({"versions":[{"component":0,"version":"1.000"}]})", "ciss/physical/1/ses/versions/0/version"},
        {R"({"versions":[)" + tooMany + "]}", "ciss/physical/1/ses/versions/20"},
        {R"({"pages":[]})", "ciss/physical/1/ses/pages"},
    };
    // A scratch file reused for every case and removed at the end.
    const std::filesystem::path path = describedtest::ScratchDescription("ostrel-sep-description");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string physical =
            raidtest::List({raidtest::Disk(0), ::Processor(10, "SIMSEP 12G", 1, "", R"("ses":)" + c.ses)});
        std::string error;
        // Each load must fail, and the error text must contain the case's path.
        EXPECT_FALSE(describedtest::LoadSampleWithKeys({{"physical", physical}, {"logical", "[]"}}, path, &error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    // Resets once after all cases, since the loads are expected to fail.
    plat::test::resetMachine();
    std::filesystem::remove(path);
}

}  // namespace
