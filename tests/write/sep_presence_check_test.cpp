// The enclosure-processor presence check on ctrl0's simulated processors:
// an activation restarts a processor, which is away for its described time
// on the clock and comes back, perhaps under another device number and SAS
// address; the check finds it again by its world-wide id or by the place it
// recorded, never through a failed identify, and sends nothing behind a
// host bus adapter.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/testing.h"
#include "sep_machine.h"
#include "velk/operations/write/SEPPresenceCheck.h"
#include "velk/operations/write/SepIdentifyScan.h"
#include "velk/system/CommandCache.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace {

using namespace septest;

constexpr const char* kProduct = "SIMSEP 12G      ";
// The sample controller's feature pages, and page 5/1 whose first data bit
// says it keeps redundant paths.
constexpr const char* kMultiPathPages =
    R"([{"page":1,"subpage":1,"data":"04"},{"page":4,"subpage":1,"data":"0102"},{"page":5,"subpage":1,"data":"01"}])";

std::string RestartAfter(unsigned absentMilliseconds, const std::string& more = "")
{
    return R"("restart":{"absentMilliseconds":)" + std::to_string(absentMilliseconds) + more + "}";
}

// Two paths, the first on 1I box 1, the second on the given connector and
// box, the active one given.
std::string TwoPaths(const std::string& connector, unsigned box, unsigned active)
{
    return R"("paths":[{"number":0,"connector":"1I","box":1},{"number":1,"connector":")" + connector +
           R"(","box":)" + std::to_string(box) + R"(}],"activePath":)" + std::to_string(active);
}

class SepPresenceCheck : public SepMachine {
protected:
    // The device numbers of the processors ctrl0 lists now; none, with a
    // failure, when there is no controller.
    std::vector<unsigned> Listed()
    {
        const DevicePtr controller = Controller();
        if (!controller) {
            ADD_FAILURE() << "no controller ctrl0";
            return {};
        }
        const auto& scsi = dynamic_cast<const ConcreteSCSIDevice&>(*controller);
        Core::SysMod::PhysicalDeviceAddressMap addresses(scsi);
        std::vector<unsigned> numbers;
        for (auto it = addresses.begin(Core::SysMod::KindSEP); it != addresses.end(Core::SysMod::KindSEP); ++it) {
            numbers.push_back(Core::SysMod::GetDeviceNumber(*it));
        }
        return numbers;
    }

    // Fails every identify of ctrl0's processor of that number.
    static void FailIdentify(unsigned number)
    {
        sim::Fault fault;
        fault.match.target = "ctrl0sep" + std::to_string(number);
        fault.match.command = "BMIC READ 0x15";
        fault.action.kind = sim::FaultAction::Kind::SystemError;
        fault.action.error = 31;
        plat::test::faults().add(fault);
    }

    // The device numbers named by the identify commands since the log was cleared.
    static std::vector<unsigned> Identified()
    {
        std::vector<unsigned> numbers;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == "BMIC READ 0x15" && record.drive) numbers.push_back(*record.drive);
        }
        return numbers;
    }

    plat::test::VirtualClockScope clock_;
};

TEST_F(SepPresenceCheck, ARestartedProcessorIsAwayForItsTimeThenBackUnderItsNewNumberAndAddress)
{
    LoadProcessors({Processor(3, kProduct, "0100", "", RestartAfter(20000, R"(,"number":9,"naa":"5000C50000AB000B")"))});
    ASSERT_EQ(Listed(), std::vector<unsigned>{3});
    const DevicePtr sep = Sep(3);
    ASSERT_TRUE(sep);
    Restart(sep);

    Operations::SepIdentifyFields fields;
    EXPECT_EQ(Listed(), std::vector<unsigned>{});
    EXPECT_FALSE(Operations::IdentifySep(Controller(), 3, fields));
    EXPECT_FALSE(Operations::IdentifySep(Controller(), 9, fields));

    Sleep(20000);
    EXPECT_EQ(Listed(), std::vector<unsigned>{9});
    EXPECT_FALSE(Operations::IdentifySep(Controller(), 3, fields));
    ASSERT_TRUE(Operations::IdentifySep(Controller(), 9, fields));
    EXPECT_EQ(fields.wwid, "5000C50000AB000B");
    EXPECT_TRUE(fields.wwidSet);
    EXPECT_EQ(fields.product, kProduct);
    EXPECT_EQ(fields.connector, "1I");
    EXPECT_EQ(fields.box, 1);
}

// Processor 3 is checked, restarted with `restart`, and pinged after `wait`
// milliseconds, with the other processors listed beside it.
struct PingCase {
    const char* name;
    std::string placement;  // processor 3's further placement fields
    std::string restart;
    std::vector<std::string> others;
    bool multiPath;
    unsigned wait;
    bool found;
};

TEST_F(SepPresenceCheck, APingFindsTheProcessorByItsWorldWideIdOrTheRecordedPlace)
{
    const std::string newName = R"(,"naa":"5000C50000AB000B")";
    const std::vector<PingCase> cases = {
        {"back under another number", "", RestartAfter(1000, R"(,"number":9)"), {}, false, 1000, true},
        {"still away", "", RestartAfter(60000), {}, false, 15000, false},
        {"back under another address at its place", "", RestartAfter(1000, newName), {}, false, 1000, true},
        {"another address, connector ??", R"("connector":"??")", RestartAfter(1000, newName), {}, false, 1000, false},
        {"another address, connector blank", R"("connector":"  ")", RestartAfter(1000, newName), {}, false, 1000, false},
        {"another address, box 0", R"("box":0)", RestartAfter(1000, newName), {}, false, 1000, false},
        {"another address, box 255", R"("box":255)", RestartAfter(1000, newName), {}, false, 1000, false},
        {"another address, on its redundant active path", TwoPaths("2E", 5, 1), RestartAfter(1000, newName), {}, true,
         1000, true},
        {"away; another processor at its place", "", RestartAfter(60000),
         {Processor(4, kProduct)}, false, 1000, true},
        {"away; another processor at its place on another active path", TwoPaths("2E", 5, 1), RestartAfter(60000),
         {Processor(4, kProduct, "0100", TwoPaths("2E", 6, 1))}, true, 1000, false},
        {"away; another processor on the same active path", TwoPaths("2E", 5, 1), RestartAfter(60000),
         {Processor(4, kProduct, "0100", TwoPaths("2E", 5, 1) + R"(,"connector":"3I","box":7)")}, true, 1000, true},
        {"away; another processor at its place, the controller without redundant paths", TwoPaths("2E", 5, 1),
         RestartAfter(60000), {Processor(4, kProduct, "0100", TwoPaths("2E", 6, 1))}, false, 1000, true},
    };
    for (const PingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> processors{Processor(3, kProduct, "0100", c.placement, c.restart)};
        processors.insert(processors.end(), c.others.begin(), c.others.end());
        LoadProcessors(processors, c.multiPath ? std::vector<std::pair<std::string, std::string>>{{"featurePages", kMultiPathPages}}
                                               : std::vector<std::pair<std::string, std::string>>{});
        const DevicePtr sep = Sep(3);
        ASSERT_TRUE(sep);
        SEPPresenceCheck check(sep);
        Restart(sep);
        Sleep(c.wait);
        EXPECT_EQ(check.Ping(), c.found);
    }
}

TEST_F(SepPresenceCheck, BehindAHostBusAdapterOrWithoutAControllerNothingIsSentAndNothingFound)
{
    LoadProcessors({Processor(3, kProduct)});
    const DevicePtr behindAdapterSep = HbaProcessor();
    const DevicePtr sep = Sep(3);
    ASSERT_TRUE(behindAdapterSep && sep);
    SEPPresenceCheck behindAdapter(behindAdapterSep);
    EXPECT_FALSE(behindAdapter.Ping());
    // A processor made from its address alone has no controller above it.
    const std::string address = dynamic_cast<ConcreteSCSIDevice&>(*sep).GetDeviceAddress();
    SEPPresenceCheck alone(DevicePtr(new Schema::SEP(address, 0, "")));
    EXPECT_FALSE(alone.Ping());
    EXPECT_EQ(Sent(), std::vector<std::string>{});
}

TEST_F(SepPresenceCheck, AFailedIdentifyIsNeverCompared)
{
    // Its identify failed when the check was made, and fails again: the
    // zeroed replies do not make it found.
    LoadProcessors({Processor(3, kProduct)});
    const DevicePtr unidentified = Sep(3);
    ASSERT_TRUE(unidentified);
    FailIdentify(3);
    SEPPresenceCheck unrecorded(unidentified);
    EXPECT_FALSE(unrecorded.Ping());

    // The scan ends at the first processor whose identify fails.
    LoadProcessors({Processor(2, kProduct), Processor(3, kProduct)});
    const DevicePtr sep = Sep(3);
    ASSERT_TRUE(sep);
    SEPPresenceCheck check(sep);
    EXPECT_TRUE(check.Ping());
    FailIdentify(2);
    plat::test::requestLog().clear();
    EXPECT_FALSE(check.Ping());
    const std::vector<unsigned> identified = Identified();
    EXPECT_FALSE(identified.empty());
    EXPECT_EQ(std::count(identified.begin(), identified.end(), 3u), 0);
}

TEST_F(SepPresenceCheck, APingListsTheProcessorsAfreshWhileTheCommandCacheIsOn)
{
    LoadProcessors({Processor(3, kProduct, "0100", "", RestartAfter(1000, R"(,"number":9)"))});
    const DevicePtr controller = Controller();
    const DevicePtr sep = Sep(3);
    ASSERT_TRUE(controller && sep);
    Core::SysMod::SetCommandCacheEnabled(true);
    Core::SysMod::SetDeviceCacheDefault(true);
    Core::SysMod::AddDeviceCache(dynamic_cast<const ConcreteSCSIDevice&>(*controller).GetDeviceAddress());
    SEPPresenceCheck check(sep);
    Restart(sep);
    // The list kept while the processor is away.
    ASSERT_EQ(Listed(), std::vector<unsigned>{});
    Sleep(1000);
    plat::test::requestLog().clear();
    EXPECT_TRUE(check.Ping());
    EXPECT_EQ(Identified(), std::vector<unsigned>{9});
}

}  // namespace
