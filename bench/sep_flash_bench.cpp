// The storage library's enclosure-processor flash on one RAID controller of
// the simulated machine, serial against parallel, on the virtual clock: 4, 8
// and 16 processors of a product that is activated after its download (and
// waited for before the bus is rescanned), each taking a 256 KiB image.
//
// Counters: the processors flashed, the virtual seconds the operation took,
// and the requests the simulated devices answered. The CPU time is the
// process's, simulated devices included.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/testing.h"
#include "sim/request_log.h"
#include "support/generated_machine.h"
#include "support/library_setup.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceOperation.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/operations/write/WriteFlashSEPFirmware.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/CommandCache.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

constexpr std::size_t kImageBytes = 256 << 10;
// The processors come back 30 seconds after their activation, inside the
// product's wait after a reset.
constexpr unsigned kAbsentMilliseconds = 30000;
// The action code the storage bridge gives its arguments.
constexpr int kArgumentAction = 8;

std::vector<uint8_t> image()
{
    std::vector<uint8_t> bytes(kImageBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3 + (i >> 9));
    return bytes;
}

// The description of a machine of that many processors, written once a run.
std::string machineOf(std::size_t processors, const std::vector<uint8_t>& bytes)
{
    static benchsupport::ScratchFolder folder("sepflash");
    const std::filesystem::path imagePath = folder.path() / "image.bin";
    if (!std::filesystem::exists(imagePath)) {
        std::ofstream(imagePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return benchsupport::writeProcessorMachine(folder.path() / std::to_string(processors), processors,
                                               Operations::SepProduct05, imagePath, kAbsentMilliseconds);
}

DevicePtr controllerBelow(const DevicePtr& device)
{
    for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
        if ((*it)->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) return *it;
        if (const DevicePtr found = controllerBelow(*it)) return found;
    }
    return DevicePtr();
}

void addArgument(Core::DeviceOperation& operation, const std::string& name, const std::string& value)
{
    operation.AddArgument(Core::DeviceOperation::Argument(
        Core::DeviceOperation::EnAction(kArgumentAction),
        Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(value))));
}

void flash(benchmark::State& state, const char* flashType)
{
    const std::size_t processors = static_cast<std::size_t>(state.range(0));
    const std::vector<uint8_t> bytes = image();
    const std::string machine = machineOf(processors, bytes);
    benchsupport::setUpLibrary();
    uint64_t virtualMilliseconds = 0;
    uint64_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        if (!plat::test::loadMachine(machine, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        plat::test::useVirtualClock(true);
        Core::SysMod::SetCommandCacheEnabled(false);
        DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
        const DevicePtr controller = controllerBelow(root);
        if (!controller) {
            state.SkipWithError("the controller was not discovered");
            break;
        }
        Operations::WriteFlashSEPFirmware operation;
        addArgument(operation, ATTR_NAME_BUFFER_ADDRESS, std::to_string(reinterpret_cast<uintptr_t>(bytes.data())));
        addArgument(operation, ATTR_NAME_BUFFER_SIZE, std::to_string(bytes.size()));
        addArgument(operation, ATTR_NAME_PRODUCT_ID, Operations::SepProduct05);
        addArgument(operation, ATTR_NAME_FLASH_TYPE, flashType);
        plat::test::requestLog().clear();
        const uint64_t start = GetTickCount64();
        state.ResumeTiming();

        const Core::OperationReturn result = operation.visit(*controller);

        state.PauseTiming();
        virtualMilliseconds += GetTickCount64() - start;
        requests += plat::test::requestLog().recorded();
        const std::string status = result.GetAttributeText(ATTR_NAME_STATUS);
        root = DevicePtr();
        plat::test::resetMachine();
        state.ResumeTiming();
        if (status != ATTR_VALUE_STATUS_SUCCESS) {
            state.SkipWithError(("the flash ended in " + status).c_str());
            break;
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["processors"] = static_cast<double>(processors);
    state.counters["virtualSeconds"] = static_cast<double>(virtualMilliseconds) / 1000.0 / iterations;
    state.counters["requests"] = static_cast<double>(requests) / iterations;
}

void SerialFlash(benchmark::State& state) { flash(state, ATTR_VALUE_FLASH_TYPE_SERIAL); }
void ParallelFlash(benchmark::State& state) { flash(state, ATTR_VALUE_FLASH_TYPE_PARALLEL); }

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
}

BENCHMARK(SerialFlash)->Apply(Sizes);
BENCHMARK(ParallelFlash)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
