// The enclosure-processor flash operation through the real transports: on
// ctrl0 and hba0 of the sample machine and on a processor itself, its
// argument checks, the serial and the parallel run with their resets,
// rescans and rediscoveries, the order and modes of the processors, and the
// controller's pause around it all.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "sep_operation_machine.h"
#include "velk/core/OperationReturn.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/identity/SepFlashProducts.h"

namespace {

using namespace sepoptest;

constexpr const char* kPause = "BMIC WRITE 0x98";
constexpr const char* kResume = "BMIC WRITE 0x99";
constexpr const char* kRescan = "CISS RESCAN";
constexpr const char* kListDevices = "REPORT PHYSICAL LUNS";
constexpr const char* kIdentify = "BMIC READ 0x15";
constexpr uint8_t kModeDownload = 14;
constexpr uint8_t kModeActivate = 15;
constexpr uint8_t kModeSaveAndActivate = 7;

std::string Flag(const char* name, bool value) { return Operations::FlagValue(name, value); }

const std::pair<std::string, std::string> kNoReset{ATTR_NAME_RESET_SEP, Flag(ATTR_NAME_RESET_SEP, false)};
const std::pair<std::string, std::string> kParallel{ATTR_NAME_FLASH_TYPE, ATTR_VALUE_FLASH_TYPE_PARALLEL};

// A product id as the processors report it, blank-padded to 16 characters.
std::string Padded(const std::string& product) { return product + std::string(16 - product.size(), ' '); }

std::string Status(const Core::OperationReturn& result) { return result.GetAttributeText(ATTR_NAME_STATUS); }

// The statuses of the results listed in a result-list result.
std::vector<std::string> ListedStatuses(const Core::OperationReturn& result)
{
    std::vector<std::string> statuses;
    const auto listed =
        result.GetAttribute(ATTR_NAME_OPERATION_RETURN_LIST).GetValue<Common::list<Core::OperationReturn>>();
    for (const Core::OperationReturn& entry : listed) statuses.push_back(Status(entry));
    return statuses;
}

uint64_t Now() { return GetTickCount64(); }

class SepFlashOperation : public SepOperationMachine {
protected:
    // Three processors of the product on ctrl0, numbers 1 to 3 in boxes 3, 2
    // and 1, back 30 seconds after an activation; hba0 with two of it.
    void LoadThree(const std::string& product, const std::vector<uint8_t>& image)
    {
        std::vector<Processor> processors;
        for (unsigned n = 1; n <= 3; ++n) {
            processors.push_back({n, product, {{"box", 4 - n}}, {{"absentMilliseconds", 30000}}});
        }
        Load(processors, {{product}, {product}}, image);
        ASSERT_TRUE(Ctrl0Sep(1) && Ctrl0Sep(2) && Ctrl0Sep(3) && HbaSep(0) && HbaSep(1));
    }

    static bool Sent(const std::string& prefix) { return !Sequence({prefix}).empty(); }

    std::vector<uint8_t> image_ = Image(10000);
};

// Every refused argument set leaves the processors and the controller alone.
TEST_F(SepFlashOperation, RefusedArgumentsTouchNoProcessor)
{
    ASSERT_NO_FATAL_FAILURE(LoadThree("PID-05", image_));
    const DevicePtr sep = Ctrl0Sep(1);
    const Arguments memory = InMemory(image_);
    const std::string product(Operations::SepProduct05);
    struct Case {
        const char* what;
        DevicePtr device;
        Arguments arguments;
        std::string status;
        std::string argument;  // the named argument, or the failure reason
    };
    const std::vector<Case> cases = {
        {"nothing", Controller(), {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID},
        {"no image", Controller(), {{ATTR_NAME_PRODUCT_ID, product}}, ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_BUFFER_SIZE},
        {"unique and product id", Controller(), Plus(memory, {Target(sep), {ATTR_NAME_PRODUCT_ID, product}}),
         ATTR_VALUE_STATUS_FAILURE, ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT_COMBINATION},
        {"a processor of another controller", Controller(), Plus(memory, {Target(HbaSep(0))}),
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID},
        {"negative size", Controller(), {memory[0], {ATTR_NAME_BUFFER_SIZE, "-1"}, Target(sep)},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {"empty image", Controller(), {memory[0], {ATTR_NAME_BUFFER_SIZE, "0"}, Target(sep)},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {"past the 24-bit length", Controller(), {memory[0], {ATTR_NAME_BUFFER_SIZE, "16777216"}, Target(sep)},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {"address 0", Controller(), {{ATTR_NAME_BUFFER_ADDRESS, "0"}, memory[1], Target(sep)},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
        {"negative rescan delay", Controller(), Plus(memory, {Target(sep), {ATTR_NAME_RESCAN_DELAY, "-1"}}),
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_RESCAN_DELAY},
        {"rescan delay past the clock", Controller(), Plus(memory, {Target(sep), {ATTR_NAME_RESCAN_DELAY, "4294968"}}),
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_RESCAN_DELAY},
        {"adapter without image", Hba(), {Target(HbaSep(0))}, ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_BUFFER_SIZE},
        {"processor without image", sep, {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_FIRMWARE_FILE_NAME},
        {"processor with address 0", sep, {{ATTR_NAME_BUFFER_ADDRESS, "0"}, memory[1]},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
        {"a product no processor has", Controller(),
         Plus(memory, {{ATTR_NAME_PRODUCT_ID, Operations::SepProduct33}}), ATTR_VALUE_STATUS_SUCCESS, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::requestLog().clear();
        const Core::OperationReturn result = Flash(c.device, c.arguments);
        EXPECT_EQ(Status(result), c.status);
        if (c.status == ATTR_VALUE_STATUS_FAILURE) {
            EXPECT_EQ(result.GetAttributeText(ATTR_NAME_OPERATION_FAILURE_REASON), c.argument);
            EXPECT_FALSE(result.HasAttribute(ATTR_NAME_ARGUMENT_NAME));
        } else if (!c.argument.empty()) {
            EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), c.argument);
        }
        EXPECT_EQ(Sequence({"WRITE BUFFER", kPause, kResume, kRescan, "CSMI"}), std::vector<std::string>{});
    }
}

// The first processor set the run's product, so the controller is resumed,
// though the refused second id kept it from being paused.
TEST_F(SepFlashOperation, AnUnknownSecondUniqueIdResumesWithoutAPause)
{
    ASSERT_NO_FATAL_FAILURE(LoadThree("PID-05", image_));
    expectedUnmatchedResumes_ = 1;
    const Core::OperationReturn result =
        Flash(Controller(), Plus(InMemory(image_), {Target(Ctrl0Sep(1)), {ATTR_NAME_UNIQUE_ID, "NO SUCH SEP"}}));
    EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_ARGUMENT_INVALID);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), ATTR_NAME_UNIQUE_ID);
    EXPECT_EQ(Sequence({"WRITE BUFFER", kPause, kResume}), std::vector<std::string>{kResume});
}

// Behind ctrl0 each processor is downloaded, activated, waited for, the bus
// rescanned and the processor found again before the next one starts; the
// controller is paused around the whole run. A controller of a family whose
// bus is not rescanned gets no rescan. A product id of "UNKNOWN" lets the
// unique ids choose.
TEST_F(SepFlashOperation, TheSerialRunResetsRescansAndRediscoversEachProcessor)
{
    for (const bool noRescanFamily : {false, true}) {
        SCOPED_TRACE(noRescanFamily ? "no rescan" : "rescan");
        std::vector<Processor> processors;
        for (unsigned n = 1; n <= 3; ++n) processors.push_back({n, "PID-05", {}, {{"absentMilliseconds", 30000}}});
        Load(processors, {}, image_, noRescanFamily);
        ASSERT_TRUE(Ctrl0Sep(1) && Ctrl0Sep(3));
        const Core::OperationReturn result =
            Flash(Controller(), Plus(InMemory(image_), {Target(Ctrl0Sep(1)), Target(Ctrl0Sep(3)),
                                                        {ATTR_NAME_PRODUCT_ID, "UNKNOWN"},
                                                        {ATTR_NAME_RESCAN_DELAY, "40"}}));
        EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_SUCCESS);
        // The rediscovery lists the controller's devices afresh.
        std::vector<std::string> expected = {kPause,
                                             "WRITE BUFFER 14 ctrl0sep1",
                                             "WRITE BUFFER 15 ctrl0sep1",
                                             kRescan,
                                             kListDevices,
                                             "WRITE BUFFER 14 ctrl0sep3",
                                             "WRITE BUFFER 15 ctrl0sep3",
                                             kRescan,
                                             kListDevices,
                                             kResume};
        if (noRescanFamily) expected.erase(std::remove(expected.begin(), expected.end(), kRescan), expected.end());
        EXPECT_EQ(Sequence({"WRITE BUFFER", kPause, kResume, kRescan, kListDevices}), expected);

        // The caller's delay replaces the product's 135 seconds.
        std::vector<uint64_t> activations;
        for (const sim::RequestRecord& r : WriteBuffers()) {
            if (Mode(r) == kModeActivate) activations.push_back(r.timeMs);
        }
        ASSERT_EQ(activations.size(), 2u);
        const std::vector<sim::RequestRecord> downloads = WriteBuffers();
        const uint64_t secondStart = std::find_if(downloads.begin(), downloads.end(), [](const sim::RequestRecord& r) {
                                         return DeviceName(r.target) == Ctrl0SepName(3);
                                     })->timeMs;
        EXPECT_GE(secondStart - activations[0], 40000u);
        EXPECT_LT(secondStart - activations[0], 135000u);
        for (const unsigned n : {1u, 2u, 3u}) {
            const auto unit = Ctrl0Unit(n);
            ASSERT_TRUE(unit) << n;
            EXPECT_EQ(unit->savedImage(), n == 2 ? std::vector<uint8_t>{} : image_) << n;
            EXPECT_EQ(unit->restarts(), n == 2 ? 0u : 1u) << n;
        }
        const std::vector<std::string> log = systemtest::debugMessages(2);
        for (const char* line : {"Issuing pause background activity", "Serial flash started",
                                 "Waiting for the SEP to come back online after reset",
                                 "Resume background activity completed"}) {
            EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
        }
        TearDown();
        SetUp();
    }
}

// The storage bridge's arguments given to the controller or adapter: one
// processor by unique id, serially, without reset. The processor is paused,
// downloaded and resumed, with no wait, rescan or rediscovery; a failed
// download is the one entry of the result list.
TEST_F(SepFlashOperation, OneProcessorByUniqueIdWithoutReset)
{
    struct Case {
        const char* what;
        bool behindAdapter;
        bool fails;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"controller", false, false, {kPause, "WRITE BUFFER 14 ctrl0sep2", kResume}},
        {"controller, failing", false, true, {kPause, "WRITE BUFFER 14 ctrl0sep2", kResume}},
        {"adapter", true, false, {"CSMI PAUSE ACTIVITY", "WRITE BUFFER 14 hba0sepflash1", "CSMI RESUME ACTIVITY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(LoadThree("PID-05", image_));
        const DevicePtr sep = c.behindAdapter ? HbaSep(1) : Ctrl0Sep(2);
        if (c.fails) FaultWriteBuffer("ctrl0sep2", CheckCondition(0x04, 0x44), 2);
        const uint64_t start = Now();
        const Arguments arguments =
            Plus(InMemory(image_), {Target(sep), {ATTR_NAME_FLASH_TYPE, ATTR_VALUE_FLASH_TYPE_SERIAL}, kNoReset});
        const Core::OperationReturn result = Flash(c.behindAdapter ? Hba() : Controller(), arguments);
        if (c.fails) {
            EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_OPERATION_RETURN_LIST);
            const auto listed =
                result.GetAttribute(ATTR_NAME_OPERATION_RETURN_LIST).GetValue<Common::list<Core::OperationReturn>>();
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_EQ(listed.begin()->GetAttributeText(ATTR_NAME_UNIQUE_ID), sep->GetUniqueId());
        } else {
            EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_SUCCESS);
        }
        EXPECT_EQ(Sequence({"WRITE BUFFER", kPause, kResume, kRescan, kListDevices, "CSMI"}), c.sent);
        EXPECT_LT(Now() - start, 1000u) << "no wait";
        TearDown();
        SetUp();
    }
}

// A unique id names its processor whatever the action code of its entry,
// and a processor named twice is flashed once.
TEST_F(SepFlashOperation, AUniqueIdCountsWhateverItsActionCodeAndOnce)
{
    ASSERT_NO_FATAL_FAILURE(LoadThree("PID-05", image_));
    Operations::WriteFlashSEPFirmware operation;
    AddArguments(operation, Plus(InMemory(image_), {Target(Ctrl0Sep(3)), kNoReset}));
    for (const int code : {0, 1}) {
        for (const unsigned n : {1u, 3u}) {
            operation.AddArgument(Core::DeviceOperation::Argument(
                Core::DeviceOperation::EnAction(code),
                Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_UNIQUE_ID, Target(Ctrl0Sep(n)).second)));
        }
    }
    EXPECT_EQ(Status(operation.visit(*Controller())), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(TargetsOfMode(kModeDownload), (std::vector<std::string>{"ctrl0sep3", "ctrl0sep1"}));
}

// The second of three processors fails its download. The latest failure
// decides whether the later ones are reset: only a device flash error of a
// product that is reset after one lets them be.
TEST_F(SepFlashOperation, SerialResetsFollowTheLatestFailure)
{
    struct Case {
        const char* product;
        uint8_t senseKey;
        uint8_t asc;
        std::string failure;
        std::vector<std::string> activated;
    };
    const std::vector<Case> cases = {
        {"PID-17", 0x04, 0x44, ATTR_VALUE_STATUS_FAILURE, {"ctrl0sep1"}},
        {"PID-17", 0x05, 0x2C, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, {"ctrl0sep1"}},
        {"PID-19", 0x04, 0x44, ATTR_VALUE_STATUS_FAILURE, {"ctrl0sep1"}},
        {"PID-19", 0x05, 0x2C, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, {"ctrl0sep1", "ctrl0sep2", "ctrl0sep3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.failure);
        ASSERT_NO_FATAL_FAILURE(LoadThree(c.product, image_));
        FaultWriteBuffer("ctrl0sep2", CheckCondition(c.senseKey, c.asc), 2);
        const Core::OperationReturn result = Flash(
            Controller(), Plus(InMemory(image_), {Target(Ctrl0Sep(1)), Target(Ctrl0Sep(2)), Target(Ctrl0Sep(3))}));
        EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_OPERATION_RETURN_LIST);
        EXPECT_EQ(ListedStatuses(result), std::vector<std::string>{c.failure});
        EXPECT_EQ(TargetsOfMode(kModeDownload), (std::vector<std::string>{"ctrl0sep1", "ctrl0sep2", "ctrl0sep3"}));
        EXPECT_EQ(TargetsOfMode(kModeActivate), c.activated);
        EXPECT_EQ(Records(kRescan).size(), c.activated.size());
    }
}

// Twenty processors flashed in parallel batches: each batch's downloads
// overlap, and every batch ends before the next begins. After the last
// batch all are activated, the bus is rescanned once after the post-reset
// delay, and every processor is found again.
TEST_F(SepFlashOperation, TheParallelRunFlashesInBatches)
{
    struct Case {
        const char* product;
        const char* batchSize;  // null: not given
        std::vector<std::size_t> batches;
        uint64_t settleMs;
    };
    const std::vector<Case> cases = {
        {"PID-05", "8", {8, 8, 4}, 0},
        {"PID-05", "0", {20}, 0},
        {"PID-15", nullptr, {8, 8, 4}, 2000},  // a slowly resetting product
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + (c.batchSize ? c.batchSize : "-"));
        std::vector<Processor> processors;
        for (unsigned n = 1; n <= 20; ++n) {
            // Boxes descending with the numbers: sorted by box, the order stays.
            processors.push_back({n, c.product, {{"box", 21 - n}}, {{"absentMilliseconds", 30000}}});
        }
        Load(processors, {}, image_);
        FaultWriteBuffer("", Delay(200));
        Arguments arguments = Plus(InMemory(image_), {kParallel, {ATTR_NAME_PRODUCT_ID, Padded(c.product)}});
        if (c.batchSize != nullptr) arguments.push_back({ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE, c.batchSize});
        EXPECT_EQ(Status(Flash(Controller(), arguments)), ATTR_VALUE_STATUS_SUCCESS);

        // Each processor's first and last download request, by log position.
        const std::vector<sim::RequestRecord> writes = WriteBuffers();
        std::map<std::string, std::pair<std::size_t, std::size_t>> span;
        std::size_t lastDownload = 0;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (Mode(writes[i]) != kModeDownload) continue;
            const std::string name = DeviceName(writes[i].target);
            if (span.count(name) == 0) span[name] = {i, i};
            span[name].second = i;
            lastDownload = i;
        }
        ASSERT_EQ(span.size(), 20u);
        std::vector<std::pair<std::size_t, std::size_t>> byNumber;
        for (unsigned n = 1; n <= 20; ++n) byNumber.push_back(span[Ctrl0SepName(n)]);
        std::size_t first = 0;
        for (const std::size_t size : c.batches) {
            const auto begin = byNumber.begin() + static_cast<std::ptrdiff_t>(first);
            const auto end = begin + static_cast<std::ptrdiff_t>(size);
            std::size_t batchEnd = 0, firstEnd = SIZE_MAX;
            for (auto it = begin; it != end; ++it) {
                batchEnd = std::max(batchEnd, it->second);
                firstEnd = std::min(firstEnd, it->second);
            }
            // Downloads that began before the batch's first one ended.
            const auto overlapping =
                std::count_if(begin, end, [firstEnd](const auto& positions) { return positions.first < firstEnd; });
            EXPECT_GE(overlapping, size > 1 ? 2 : 1) << "the batch from " << first;
            if (end != byNumber.end()) {
                for (auto it = end; it != byNumber.end(); ++it) {
                    EXPECT_GT(it->first, batchEnd) << "a later processor started during the batch from " << first;
                }
            }
            first += size;
        }

        // The activations follow the last download; one rescan follows them.
        std::vector<std::string> activated;
        uint64_t lastActivation = 0;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (Mode(writes[i]) != kModeActivate) continue;
            EXPECT_GT(i, lastDownload);
            if (activated.empty()) {
                EXPECT_GE(writes[i].timeMs - writes[lastDownload].timeMs, c.settleMs);
            }
            activated.push_back(DeviceName(writes[i].target));
            lastActivation = writes[i].timeMs;
        }
        EXPECT_EQ(activated.size(), 20u);
        const std::vector<sim::RequestRecord> rescans = Records(kRescan);
        ASSERT_EQ(rescans.size(), 1u);
        EXPECT_GE(rescans[0].timeMs - lastActivation, 135000u);
        // Each processor is looked for by identify after the rescan.
        const std::vector<sim::RequestRecord> identifies = Records(kIdentify);
        EXPECT_GE(std::count_if(identifies.begin(), identifies.end(),
                                [&rescans](const sim::RequestRecord& r) { return r.timeMs >= rescans[0].timeMs; }),
                  20);
        for (unsigned n = 1; n <= 20; ++n) {
            const auto unit = Ctrl0Unit(n);
            ASSERT_TRUE(unit) << n;
            EXPECT_EQ(unit->savedImage(), image_) << n;
            EXPECT_EQ(unit->restarts(), 1u) << n;
        }
        TearDown();
        SetUp();
    }
}

// Behind the CSMI adapter the mode-0xEF downloads pause their processors;
// without a reset each is resumed once all downloads ended.
TEST_F(SepFlashOperation, AParallelRunWithoutResetLeavesNothingPaused)
{
    ASSERT_NO_FATAL_FAILURE(LoadThree("PID-05", image_));
    const Core::OperationReturn result =
        Flash(Hba(), Plus(InMemory(image_), {Target(HbaSep(0)), Target(HbaSep(1)), kParallel, kNoReset}));
    EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(TargetsOfMode(kModeActivate), std::vector<std::string>{});
    const std::vector<std::string> csmi = Sequence({"CSMI PAUSE", "CSMI RESUME"});
    EXPECT_EQ(Records("CSMI PAUSE ACTIVITY").size(), 2u);
    EXPECT_EQ(Records("CSMI RESUME ACTIVITY").size(), 2u);
    EXPECT_EQ(csmi.back(), "CSMI RESUME ACTIVITY");
    EXPECT_FALSE(Sent(kRescan));
    EXPECT_FALSE(Sent(kPause));
}

// A selection of three products: the first one's product rules the run,
// but each processor is flashed in its own product's mode and pieces.
TEST_F(SepFlashOperation, MixedProductsAreFlashedInTheirOwnModes)
{
    Load({{1, "PID-05", {}, {{"absentMilliseconds", 30000}}}, {2, "PID-01"}, {3, "PID-12"}}, {}, image_);
    ASSERT_TRUE(Ctrl0Sep(1) && Ctrl0Sep(2) && Ctrl0Sep(3));
    const Core::OperationReturn result = Flash(
        Controller(), Plus(InMemory(image_), {Target(Ctrl0Sep(1)), Target(Ctrl0Sep(2)), Target(Ctrl0Sep(3))}));
    EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_SUCCESS);
    std::map<std::string, std::vector<std::string>> pieces;  // "mode/length" by processor
    for (const sim::RequestRecord& r : WriteBuffers()) {
        pieces[DeviceName(r.target)].push_back(std::to_string(Mode(r)) + "/" + std::to_string(Length(r)));
    }
    auto of = [&pieces](unsigned n) { return pieces[Ctrl0SepName(n)]; };
    EXPECT_EQ(of(1), (std::vector<std::string>{"14/4096", "14/4096", "14/1808", "15/0"}));
    EXPECT_EQ(of(2), (std::vector<std::string>{"7/4096", "7/4096", "7/1808"}));
    const std::vector<std::string> small = of(3);
    ASSERT_EQ(small.size(), 40u);  // 10000 bytes in pieces of 256
    EXPECT_EQ(small.front(), "14/256");
    EXPECT_EQ(small.back(), "14/16");
    for (const unsigned n : {1u, 2u, 3u}) {
        const auto unit = Ctrl0Unit(n);
        ASSERT_TRUE(unit) << n;
        EXPECT_EQ(unit->savedImage(), image_) << n;
    }
}

// Products sorted before the flash go by box, highest first, or, for the
// blade switches, by device number; equal boxes change places at every
// comparison. Other products keep the order of the unique ids.
TEST_F(SepFlashOperation, TheTargetsAreOrderedByTheFirstProcessorsProduct)
{
    struct Case {
        const char* product;
        std::vector<unsigned> boxes;  // of processors 1 to 3
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"PID-17", {1, 3, 2}, {"ctrl0sep2", "ctrl0sep3", "ctrl0sep1"}},
        {"PID-17", {2, 2, 2}, {"ctrl0sep2", "ctrl0sep1", "ctrl0sep3"}},
        {"PID-14", {1, 3, 2}, {"ctrl0sep1", "ctrl0sep2", "ctrl0sep3"}},
        {"PID-05", {1, 3, 2}, {"ctrl0sep3", "ctrl0sep1", "ctrl0sep2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " boxes " + std::to_string(c.boxes[0]) + std::to_string(c.boxes[1]) +
                     std::to_string(c.boxes[2]));
        std::vector<Processor> processors;
        for (unsigned n = 1; n <= 3; ++n) processors.push_back({n, c.product, {{"box", c.boxes[n - 1]}}});
        Load(processors, {}, image_);
        ASSERT_TRUE(Ctrl0Sep(1) && Ctrl0Sep(2) && Ctrl0Sep(3));
        ASSERT_EQ(Ctrl0Sep(2)->GetAttributeText(ATTR_NAME_BOX), std::to_string(c.boxes[1]));
        // Selected in the order 3, 1, 2.
        const Core::OperationReturn result = Flash(
            Controller(),
            Plus(InMemory(image_), {Target(Ctrl0Sep(3)), Target(Ctrl0Sep(1)), Target(Ctrl0Sep(2)), kNoReset}));
        EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(TargetsOfMode(kModeDownload), c.order);
        TearDown();
        SetUp();
    }
}

// The storage bridge's flash of one processor: the image in memory, no
// reset; the controller is paused around the download and nothing waits.
// From a file the same image goes out.
TEST_F(SepFlashOperation, AProcessorIsFlashedAloneFromMemoryOrAFile)
{
    ASSERT_NO_FATAL_FAILURE(LoadThree("PID-05", image_));
    FILE* file = _wfopen(u"C:\\sepimage.bin", u"wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(image_.data(), 1, image_.size(), file), image_.size());
    std::fclose(file);
    const std::vector<Arguments> ways = {
        Plus(InMemory(image_), {{ATTR_NAME_FLASH_TYPE, ATTR_VALUE_FLASH_TYPE_SERIAL}, kNoReset, Target(Ctrl0Sep(2))}),
        {{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\sepimage.bin"}, kNoReset},
    };
    for (const Arguments& arguments : ways) {
        plat::test::requestLog().clear();
        const uint64_t start = Now();
        const Core::OperationReturn result = Flash(Ctrl0Sep(2), arguments);
        EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_FALSE(result.HasAttribute(ATTR_NAME_OPERATION_RETURN_LIST));
        EXPECT_EQ(Sequence({"WRITE BUFFER", kPause, kResume, kRescan}),
                  (std::vector<std::string>{kPause, "WRITE BUFFER 14 ctrl0sep2", kResume}));
        EXPECT_LT(Now() - start, 1000u) << "no wait";
        EXPECT_EQ(Ctrl0Unit(2)->savedImage(), image_);
    }
}

// The hot-plug choice decides the selector of the controller's pause, absent
// or true pausing the hot-plug events with the activity, and the resume
// takes the pause's selector, on the controller-wide run and on a processor.
TEST_F(SepFlashOperation, TheHotPlugChoiceSelectsThePauseAndItsResume)
{
    const std::pair<std::string, std::string> keepHotPlug{ATTR_NAME_DISABLE_HOTPLUG_EVENTS,
                                                          Flag(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, false)};
    const std::pair<std::string, std::string> pauseHotPlug{ATTR_NAME_DISABLE_HOTPLUG_EVENTS,
                                                           Flag(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, true)};
    struct Case {
        const char* what;
        bool onProcessor;
        Arguments choice;
        uint8_t selector;
    };
    const std::vector<Case> cases = {
        {"controller, no choice", false, {}, 1},
        {"controller, hot-plug events paused", false, {pauseHotPlug}, 1},
        {"controller, hot-plug events kept", false, {keepHotPlug}, 0},
        {"processor, no choice", true, {}, 1},
        {"processor, hot-plug events kept", true, {keepHotPlug}, 0},
        {"processor, any other text", true, {{ATTR_NAME_DISABLE_HOTPLUG_EVENTS, "TRUE"}}, 0},
    };
    ASSERT_NO_FATAL_FAILURE(LoadThree("PID-05", image_));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::requestLog().clear();
        const Arguments arguments = Plus(Plus(InMemory(image_), {kNoReset}), c.choice);
        const Core::OperationReturn result =
            c.onProcessor ? Flash(Ctrl0Sep(1), arguments) : Flash(Controller(), Plus(arguments, {Target(Ctrl0Sep(1))}));
        EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_SUCCESS);
        for (const char* command : {kPause, kResume}) {
            const std::vector<sim::RequestRecord> sent = Records(command);
            ASSERT_EQ(sent.size(), 1u) << command;
            EXPECT_EQ(sent[0].cdb.at(5), c.selector) << command;
        }
        EXPECT_FALSE(Ctrl0()->backgroundActivity().hotPlugPaused);
    }
}

// A processor below its product's minimum revision is not flashed: left out
// of a controller-wide run that selected it by product id, refused with its
// reason when flashed itself, with nothing sent. At the minimum it is
// flashed.
TEST_F(SepFlashOperation, AProcessorBelowItsMinimumRevisionIsNotFlashed)
{
    // PID-01 (mode 7) needs revision 1.0.
    Load({{1, "PID-01", {}, {}, "1.00"}, {2, "PID-01", {}, {}, "0.99"}, {3, "PID-01", {}, {}, "0100"}}, {}, image_);
    ASSERT_TRUE(Ctrl0Sep(1) && Ctrl0Sep(2) && Ctrl0Sep(3));

    const Core::OperationReturn run = Flash(Controller(), Plus(InMemory(image_), {{ATTR_NAME_PRODUCT_ID, Padded("PID-01")}}));
    EXPECT_EQ(Status(run), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(TargetsOfMode(kModeSaveAndActivate), (std::vector<std::string>{"ctrl0sep1", "ctrl0sep3"}));
    EXPECT_EQ(Ctrl0Unit(2)->savedImage(), std::vector<uint8_t>{});

    struct Case {
        unsigned number;
        std::string status;
        std::string reason;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {2, ATTR_VALUE_STATUS_NOT_SUPPORTED, ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION, {}},
        {1, ATTR_VALUE_STATUS_SUCCESS, "", {kPause, "WRITE BUFFER 7 ctrl0sep1", kResume}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Ctrl0SepName(c.number));
        plat::test::requestLog().clear();
        const Core::OperationReturn result = Flash(Ctrl0Sep(c.number), InMemory(image_));
        EXPECT_EQ(Status(result), c.status);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason);
        EXPECT_EQ(Sequence({"WRITE BUFFER", kPause, kResume, "CSMI"}), c.sent);
    }
    EXPECT_EQ(Ctrl0Unit(2)->savedImage(), std::vector<uint8_t>{});
}

// A failed download still resumes the controller the visit paused.
TEST_F(SepFlashOperation, AProcessorVisitResumesAfterAFailedFlash)
{
    ASSERT_NO_FATAL_FAILURE(LoadThree("PID-05", image_));
    FaultWriteBuffer("ctrl0sep1", CheckCondition(0x04, 0x44), 2);
    const Core::OperationReturn result = Flash(Ctrl0Sep(1), InMemory(image_));
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(Sequence({"WRITE BUFFER", kPause, kResume}),
              (std::vector<std::string>{kPause, "WRITE BUFFER 14 ctrl0sep1", kResume}));
}

// After the activation the visit asks for the processor at once and then
// every 15 seconds, giving up with a warning after a minute. Behind the
// adapter a successful activation is not waited for.
TEST_F(SepFlashOperation, AProcessorVisitWaitsAMinuteAtMostForItsReturn)
{
    struct Case {
        uint32_t absentMs;
        bool behindAdapter;
        uint64_t waitedMs;
        bool warned;
    };
    const std::vector<Case> cases = {
        {20000, false, 30000, false},
        {600000, false, 60000, true},
        {600000, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.absentMs) + (c.behindAdapter ? " behind the adapter" : ""));
        std::vector<Processor> processors = {{1, "PID-05", {}, {{"absentMilliseconds", c.absentMs}}}};
        Load(processors, {{"PID-05"}}, image_);
        const DevicePtr sep = c.behindAdapter ? HbaSep(0) : Ctrl0Sep(1);
        ASSERT_TRUE(sep);
        EXPECT_EQ(Status(Flash(sep, InMemory(image_))), ATTR_VALUE_STATUS_SUCCESS);
        const std::vector<sim::RequestRecord> writes = WriteBuffers();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(Mode(writes.back()), kModeActivate);
        const uint64_t waited = Now() - writes.back().timeMs;
        EXPECT_GE(waited, c.waitedMs);
        EXPECT_LT(waited, c.waitedMs + 1000);
        const std::vector<std::string> log = systemtest::debugMessages(2);
        const char* warning = "WARNING: Device did not answer ping after 60 seconds!";
        EXPECT_EQ(std::find(log.begin(), log.end(), warning) != log.end(), c.warned);
        TearDown();
        SetUp();
    }
}

// The operation's thread is killed while it waits for a batch: the batch's
// download runs to its end on its own thread, the next batch never starts,
// and the process carries on. Mode 7 behind the adapter: each download
// pauses and resumes its own processor.
TEST_F(SepFlashOperation, AKilledOperationThreadLeavesItsBatchToFinish)
{
    Load({}, {{"PID-01"}, {"PID-01"}}, image_);
    // Without them nothing is sent and the wait below would never end.
    ASSERT_TRUE(HbaSep(0) && HbaSep(1));
    FaultWriteBuffer("", Delay(5000));
    struct Performer {
        DevicePtr hba;
        Arguments arguments;
        std::atomic<bool> returned{false};
    } performer{Hba(), Plus(InMemory(image_), {Target(HbaSep(0)), Target(HbaSep(1)), kParallel,
                                               {ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE, "1"}})};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            auto* work = static_cast<Performer*>(parameter);
            Flash(work->hba, work->arguments);
            work->returned = true;
            return 0;
        },
        &performer, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (WriteBuffers().empty()) Sleep(10);
    TerminateThread(thread, 1);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_FALSE(performer.returned);
    EXPECT_EQ(TargetsOfMode(kModeSaveAndActivate), std::vector<std::string>{HbaSepName(0)});
    EXPECT_EQ(WriteBuffers().size(), 3u);
}

// Performed by its name on the controller, as the storage bridge does, the
// parallel flash waits for its threads while the perform call holds the
// device tree: no download needs it.
TEST_F(SepFlashOperation, APerformedParallelFlashNeedsNoLockItsCallerHolds)
{
    std::vector<Processor> processors;
    for (unsigned n = 1; n <= 3; ++n) processors.push_back({n, "PID-05", {}, {{"absentMilliseconds", 30000}}});
    Load(processors, {}, image_, true);  // a family the flash's firmware rule admits at any version
    const DevicePtr controller = Controller();
    ASSERT_TRUE(controller);
    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->GetOperation(OPERATION_WRITE_FLASH_SEP_FIRMWARE);
    ASSERT_TRUE(operation);
    AddArguments(*operation, Plus(InMemory(image_), {{ATTR_NAME_PRODUCT_ID, Padded("PID-05")}, kParallel}));
    EXPECT_EQ(Status(controller->PerformOperation(operation)), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(TargetsOfMode(kModeActivate).size(), 3u);
    for (const unsigned n : {1u, 2u, 3u}) {
        const auto unit = Ctrl0Unit(n);
        ASSERT_TRUE(unit) << n;
        EXPECT_EQ(unit->savedImage(), image_) << n;
    }
}

}  // namespace
