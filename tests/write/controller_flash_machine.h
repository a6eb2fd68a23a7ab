// ctrl0 of the sample machine for the flash tests: the simulated controller
// object behind it, the flash operation performed with its arguments, the
// controller's management writes in the request log, and firmware images in
// memory and in files on C:. A test that flashes leaves no pause behind.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "discovery/raid_machine.h"
#include "platform/file.h"
#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/topology.h"
#include "velk/operations/write/WriteFlashArrayControllerFirmware.h"

namespace flashtest {

using raidtest::DevicePtr;
using Arguments = std::vector<std::pair<std::string, std::string>>;

// The management command names of the flash.
inline constexpr const char* kPause = "BMIC WRITE 0x98";
inline constexpr const char* kResume = "BMIC WRITE 0x99";
inline constexpr const char* kCollect = "BMIC WRITE 0xD2";
inline constexpr const char* kFree = "BMIC WRITE 0xD3";
inline constexpr const char* kFlash = "BMIC WRITE 0xF7";

// ctrl0's simulated controller (behind \\.\Scsi1:).
inline std::shared_ptr<sim::CissController> SimulatedCtrl0()
{
    const std::optional<sim::DeviceObject> object = sim::storage()->findObject("\\\\.\\Scsi1:");
    return object && object->adapter ? sim::driverOf<sim::CissController>(*object->adapter) : nullptr;
}

inline std::vector<uint8_t> Image(std::size_t size, uint8_t seed = 1)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 14));
    return bytes;
}

inline void WriteImageFile(const char16_t* path, const std::vector<uint8_t>& bytes)
{
    FILE* stream = _wfopen(path, u"wb");
    ASSERT_NE(stream, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
    }
    std::fclose(stream);
}

// Makes the first read of the file on the simulated machine come back
// `bytes` short and fail with EIO.
inline void CutFirstReadShort(const std::string& windowsPath, uint32_t bytes)
{
    sim::Fault shortRead;
    shortRead.match.object = windowsPath;
    shortRead.match.command = "fread";
    shortRead.match.nth = 1;
    shortRead.action.kind = sim::FaultAction::Kind::ShortAnswer;
    shortRead.action.bytes = bytes;
    shortRead.action.error = EIO;
    plat::test::faults().add(shortRead);
}

// The memory-path arguments of an image.
inline Arguments InMemory(const std::vector<uint8_t>& image)
{
    return {{ATTR_NAME_BUFFER_ADDRESS, std::to_string(reinterpret_cast<uintptr_t>(image.data()))},
            {ATTR_NAME_BUFFER_SIZE, std::to_string(image.size())}};
}

inline void AddArguments(Core::DeviceOperation& operation, const Arguments& arguments)
{
    for (const auto& [name, value] : arguments) {
        operation.AddArgument(Core::DeviceOperation::Argument(
            Core::DeviceOperation::EnAction(0),
            Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(value))));
    }
}

// Sets a text attribute of the device; an empty text removes it.
inline void SetText(const DevicePtr& device, const char* name, const std::string& text)
{
    if (text.empty()) {
        device->RemoveAttribute(name);
    } else {
        device->AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(text)));
    }
}

// The management writes ctrl0 was sent since the log was cleared.
inline std::vector<std::string> WritesSent()
{
    std::vector<std::string> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command.rfind("BMIC WRITE", 0) == 0) sent.push_back(record.command);
    }
    return sent;
}

// The records of one command name, in order.
inline std::vector<sim::RequestRecord> Records(const std::string& command)
{
    std::vector<sim::RequestRecord> found;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command == command) found.push_back(record);
    }
    return found;
}

// What a whole flash sends: pause, free, the segments, the flash, then the
// file path's second free, and resume.
inline std::vector<std::string> Sequence(std::size_t segments, bool flash, bool secondFree)
{
    std::vector<std::string> sent = {kPause, kFree};
    sent.insert(sent.end(), segments, kCollect);
    if (flash) sent.push_back(kFlash);
    if (secondFree) sent.push_back(kFree);
    sent.push_back(kResume);
    return sent;
}

class ControllerFlash : public raidtest::RaidMachine {
protected:
    void SetUp() override
    {
        Load({raidtest::Disk(0)}, {});
        ASSERT_TRUE(SimulatedCtrl0());
        plat::test::requestLog().clear();
    }

    void TearDown() override
    {
        if (const auto controller = SimulatedCtrl0()) {
            EXPECT_EQ(controller->backgroundActivity().pauseDepth, 0u);
            EXPECT_EQ(controller->backgroundActivity().unmatchedResumes, expectedUnmatchedResumes_);
        }
        raidtest::RaidMachine::TearDown();
    }

    Core::OperationReturn Flash(const Arguments& arguments)
    {
        Operations::WriteFlashArrayControllerFirmware operation;
        AddArguments(operation, arguments);
        return operation.visit(*Controller());
    }

    static sim::CissFirmwareCollection Firmware() { return SimulatedCtrl0()->firmwareCollection(); }

    // Resumes that found ctrl0 not paused, as a test that refuses the pause
    // leaves them.
    unsigned expectedUnmatchedResumes_ = 0;
};

}  // namespace flashtest
