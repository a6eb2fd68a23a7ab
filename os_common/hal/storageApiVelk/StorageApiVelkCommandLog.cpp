// The command log's lines of a send: byte dumps of a CDB or task file, the
// completion line of a request and, on failure, its status words and sense
// data. Each line starts with the writing thread's id; nothing is written
// while the command log is unset.
#include <cstdio>
#include <string>

#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/hal/storageApiVelk/StorageApiVelkLogLines.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/PrintInterface.h"
#include "velk/commands/SCSIRequest.h"
#include "velk/system/ATARequest.h"

namespace hal {

namespace {

using Interface::SysMod::Command::ATARequest;
using Interface::SysMod::Command::ATATaskFile;
using Interface::SysMod::Command::SCSIRequest;
using logline::threadId;

constexpr uint32_t kTaskFileLength = sizeof(ATATaskFile);

const uint8_t* bytesOf(const ATATaskFile& taskFile) { return &taskFile.bFeature; }

} // namespace

void StorageApiVelk::logBytes(const std::string& label, const uint8_t* bytes, uint32_t count)
{
    PrintInterface* log = Ostrel::engineeringLogPrinter;
    if (log == nullptr) {
        return;
    }
    std::string line;
    for (uint32_t index = 0; bytes != nullptr && index < count; ++index) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", bytes[index]);
        line += hex;
    }
    log->printf("%u: %s[00:%02d] %s\n", threadId(), label.c_str(), static_cast<int>(count) - 1, line.c_str());
}

void StorageApiVelk::logPreviousTaskFile(const ATARequest& request)
{
    const uint8_t* bytes = bytesOf(request.previousTaskFile);
    for (uint32_t index = 0; index < kTaskFileLength; ++index) {
        if (bytes[index] != 0) {
            logBytes("PreviousTaskFile", bytes, kTaskFileLength);
            return;
        }
    }
}

void StorageApiVelk::logCurrentTaskFile(const ATARequest& request)
{
    logBytes("CurrentTaskFile", bytesOf(request.currentTaskFile), kTaskFileLength);
}

void StorageApiVelk::logTaskFiles(const ATARequest& request)
{
    logPreviousTaskFile(request);
    logCurrentTaskFile(request);
}

void StorageApiVelk::logRequestStatus(bool verdict, bool result, const SCSIRequest& request, const std::string& label)
{
    PrintInterface* log = Ostrel::engineeringLogPrinter;
    if (log == nullptr) {
        return;
    }
    logline::sendOutcome(label, "request", verdict, result);
    if (result) {
        return;
    }
    log->printf("    i32LowLevelStatus ... 0x%08X\n    wCommandStatus ...... 0x%08X\n"
                "    bScsiStatus ......... 0x%08X\n",
                static_cast<unsigned>(request.i32LowLevelStatus), unsigned{request.wCommandStatus},
                unsigned{request.bScsiStatus});
    logSenseData(request.pSense, request.u32SenseLength);
}

void StorageApiVelk::logAtaStatus(bool verdict, bool result, const ATARequest& request, const std::string& label)
{
    PrintInterface* log = Ostrel::engineeringLogPrinter;
    if (log == nullptr) {
        return;
    }
    logline::sendOutcome(label, "command", verdict, result);
    if (result) {
        return;
    }
    if (request.i32LowLevelStatus != 0) {
        log->printf("    i32LowLevelStatus ... 0x%08X\n", static_cast<unsigned>(request.i32LowLevelStatus));
    }
    if (request.wCommandStatus != 0) {
        log->printf("    wCommandStatus ......     0x%04X\n", unsigned{request.wCommandStatus});
    }
    if (request.bScsiStatus != 0) {
        log->printf("    bScsiStatus .........       0x%02X\n", unsigned{request.bScsiStatus});
    }
    logSenseData(request.pSense, request.u32SenseLength);
}

void StorageApiVelk::logSenseData(const uint8_t* sense, uint32_t length)
{
    PrintInterface* log = Ostrel::engineeringLogPrinter;
    if (log == nullptr || sense == nullptr) {
        return;
    }
    const uint32_t words = length / 4;
    auto word = [&](uint32_t j) {
        return uint32_t{sense[4 * j]} | (uint32_t{sense[4 * j + 1]} << 8) | (uint32_t{sense[4 * j + 2]} << 16) |
               (uint32_t{sense[4 * j + 3]} << 24);
    };
    uint32_t end = words;
    while (end > 0 && word(end - 1) == 0) {
        --end;
    }
    for (uint32_t j = 0; j < end; ++j) {
        log->printf("    senseData %02d:%02d ..... 0x%08X\n", static_cast<int>(4 * j + 3), static_cast<int>(4 * j),
                    word(j));
    }
}

} // namespace hal
