// Firmware images: loading an image file whole through the platform's files,
// and the framework's CRC-32 against zlib's crc32 on the same buffer, at
// 64 KiB, 1 MiB and 16 MiB. Bytes per second are the counters.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "os_common/file/FileHandler.h"
#include "os_common/generic/Crc32.h"
#include "os_common/image/FwImage.h"
#include "platform/file.h"
#include "platform/testing.h"

namespace {

std::vector<uint8_t> bytes(std::size_t length)
{
    std::vector<uint8_t> buffer(length);
    for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 3 + (i >> 9));
    return buffer;
}

void FrameworkCrc32(benchmark::State& state)
{
    const std::vector<uint8_t> buffer = bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Crc32 crc(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(crc.value());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void ZlibCrc32(benchmark::State& state)
{
    const std::vector<uint8_t> buffer = bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(::crc32_z(::crc32_z(0, nullptr, 0), buffer.data(), buffer.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// A fresh image object on the file each time, so that every iteration
// reads the whole file.
void ImageLoad(benchmark::State& state)
{
    plat::test::resetMachine();
    const std::vector<uint8_t> stored = bytes(static_cast<std::size_t>(state.range(0)));
    FILE* file = _wfopen(u"C:\\image.fw", u"wb");
    if (file == nullptr || std::fwrite(stored.data(), 1, stored.size(), file) != stored.size()) {
        state.SkipWithError("the image file cannot be written");
        if (file != nullptr) std::fclose(file);
        return;
    }
    std::fclose(file);
    for (auto _ : state) {
        Ostrel::FwImage<FileManager::FileHandler> image("C:\\image.fw");
        if (image.size() != stored.size()) {
            state.SkipWithError("the image was not loaded whole");
            break;
        }
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    plat::test::resetMachine();
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(FrameworkCrc32)->Apply(Sizes);
BENCHMARK(ZlibCrc32)->Apply(Sizes);
BENCHMARK(ImageLoad)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
