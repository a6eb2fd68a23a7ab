// Discovery of generated machines of 100, 1,000 and 5,000 drives on the
// virtual clock: the storage library's re-enumeration of the whole tree, and
// the component's whole discovery as the installer runs it (over the storage
// interface object, made beforehand: the device-tree builder has the library
// discover every device and mirrors them, then the tree's printout, which
// reads the attributes the library does not keep from the drives, goes to
// the engineering log).
//
// Counters, per run: the drives described and the devices found; the
// requests the simulated devices answered per device found (from the
// request log's count); the CPU time per device found, which holds the
// simulated devices' answers too (they run in the same process); and the
// peak of the heap held through operator new during the discovery above
// what was held before it (a counting allocator, bench/support).

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "os_common/hal/flashDevice.h"
#include "os_common/installer/DiscoveryRoot.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "os_common/logging/ComponentLogger.h"
#include "platform/testing.h"
#include "sim/request_log.h"
#include "support/generated_machine.h"
#include "support/heap_counter.h"
#include "support/library_setup.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFactory.h"
#include "velk/schema/ModRoot.h"
#include "velk/system/CommandCache.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

// The description of a machine of that many drives, written once a run.
const std::string& machineOf(std::size_t drives)
{
    static benchsupport::ScratchFolder folder("discovery");
    static std::map<std::size_t, std::string> written;
    auto entry = written.find(drives);
    if (entry == written.end()) {
        entry = written
                    .emplace(drives, benchsupport::writeDriveMachine(folder.path() / std::to_string(drives), drives))
                    .first;
    }
    return entry->second;
}

void loadMachine(benchmark::State& state, std::size_t drives)
{
    std::string error;
    if (!plat::test::loadMachine(machineOf(drives), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    plat::test::useVirtualClock(true);
    // A discovery of thousands of drives keeps a thread busy between clock
    // calls for longer than the watchdog's default.
    plat::test::setWatchdogLimit(600000);
    Core::SysMod::SetCommandCacheEnabled(false);
    plat::test::requestLog().clear();
    benchsupport::restartHeapPeak();
}

std::size_t countBelow(const DevicePtr& device)
{
    std::size_t count = 0;
    for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
        count += 1 + countBelow(*it);
    }
    return count;
}

// What one discovery cost, summed over the benchmark's iterations.
struct Totals {
    std::size_t devices = 0;
    uint64_t requests = 0;
    std::size_t heapPeak = 0;

    void add(std::size_t found, std::size_t heapBefore)
    {
        devices += found;
        requests += plat::test::requestLog().recorded();
        const std::size_t peak = benchsupport::heapPeakBytes();
        heapPeak = std::max(heapPeak, peak > heapBefore ? peak - heapBefore : 0);
    }

    void report(benchmark::State& state, std::size_t drives) const
    {
        const double perIteration = static_cast<double>(state.iterations());
        const double devicesPerIteration = static_cast<double>(devices) / perIteration;
        state.counters["drives"] = static_cast<double>(drives);
        state.counters["devices"] = devicesPerIteration;
        state.counters["requests/device"] = static_cast<double>(requests) / static_cast<double>(devices);
        state.counters["cpu/device"] = benchmark::Counter(
            static_cast<double>(devices), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["heapPeakMiB"] = static_cast<double>(heapPeak) / (1024.0 * 1024.0);
    }
};

void LibraryDiscovery(benchmark::State& state)
{
    const std::size_t drives = static_cast<std::size_t>(state.range(0));
    benchsupport::setUpLibrary();
    Totals totals;
    for (auto _ : state) {
        state.PauseTiming();
        loadMachine(state, drives);
        const std::size_t heapBefore = benchsupport::heapBytesHeld();
        state.ResumeTiming();

        DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);

        state.PauseTiming();
        totals.add(countBelow(root), heapBefore);
        root = DevicePtr();
        plat::test::resetMachine();
        state.ResumeTiming();
    }
    totals.report(state, drives);
}

// The library's one root, which outlives the storage interface object,
// emptied, so that each discovery starts from nothing as the component's
// first one does.
void emptyLibraryRoot()
{
    Core::DeviceFactory factory;
    const DevicePtr root = factory.GetRootDevice();
    while (root->BeginChildren() != root->EndChildren()) {
        root->RemoveDevice(*root->BeginChildren());
    }
}

void ComponentDiscovery(benchmark::State& state)
{
    const std::size_t drives = static_cast<std::size_t>(state.range(0));
    Totals totals;
    for (auto _ : state) {
        state.PauseTiming();
        emptyLibraryRoot();
        loadMachine(state, drives);
        // The storage interface object sets the library up; the installer's
        // discovery then has it discover every device, mirrors them and logs
        // the tree's printout.
        getStorageInterfaceObject();
        auto logger = std::make_unique<ComponentLogger>();
        auto installer = std::make_unique<Ostrel::Installer>(logger.get());
        plat::test::requestLog().clear();
        benchsupport::restartHeapPeak();
        const std::size_t heapBefore = benchsupport::heapBytesHeld();
        state.ResumeTiming();

        installer->discoverDevices();

        state.PauseTiming();
        hal::DeviceSet nodes;
        installer->discoveryRoot().rootDevice.collectSubtree(nodes);
        totals.add(nodes.size(), heapBefore);
        installer.reset();
        Ostrel::engineeringLogPrinter = nullptr;
        Ostrel::hostLogPrinter = nullptr;
        Ostrel::globalOptionParser = nullptr;
        logger.reset();
        deleteStorageInterfaceObject();
        plat::test::resetMachine();
        state.ResumeTiming();
    }
    totals.report(state, drives);
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
}

BENCHMARK(LibraryDiscovery)->Apply(Sizes);
BENCHMARK(ComponentDiscovery)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
