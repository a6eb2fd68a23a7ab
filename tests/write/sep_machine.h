// ctrl0 of the sample machine with one disk and the test's enclosure
// processors on the controller (box index 255), each taking the fixture's
// image; hba0's processor behind the CSMI host bus adapter stays as the
// sample has it. A processor restarts through the library's own WRITE
// BUFFER downloads (mode 0x0E, then the mode-0x0F activation). The machine
// runs on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "discovery/raid_machine.h"
#include "velk/commands/FlashSESFirmware.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/RegistrationLists.h"
#include "velk/schema/SEP.h"

namespace septest {

using raidtest::DevicePtr;

inline std::vector<uint8_t> ImageBytes()
{
    std::vector<uint8_t> bytes(2 * 4096 + 17);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    return bytes;
}
inline const std::vector<uint8_t> kImage = ImageBytes();

// The NAA name (SAS address) a processor of that number is described with.
inline std::string Naa(unsigned number) { return "5000C50000AB" + raidtest::Hex(number, 4); }

// An enclosure processor of ctrl0 with its 16-character product id and
// revision, further placement fields and further keys (such as "restart").
inline std::string Processor(unsigned number, const std::string& product, const std::string& revision = "0100",
                             const std::string& placement = "", const std::string& rest = "")
{
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0sep)" + n + R"(","number":)" + n +
           R"(,"kind":"enclosure","identity":{"vendor":"SIMVEND","product":")" + product + R"(","revision":")" +
           revision + R"(","serial":"SEP)" + n + R"(","naa":")" + Naa(number) + R"("},"placement":{"boxIndex":255)" +
           (placement.empty() ? "" : "," + placement) + R"(},"firmwareImages":@IMAGES@)" +
           (rest.empty() ? "" : "," + rest) + "}";
}

class SepMachine : public raidtest::RaidMachine {
protected:
    void TearDown() override
    {
        raidtest::RaidMachine::TearDown();
        std::filesystem::remove(imageFile_);
    }

    // ctrl0 with disk 0, these processors and further ciss keys; `edit` may
    // change the rest of the description. Then one re-enumeration with the
    // component's operations and the discovery of the processors on the
    // controller enabled, and the request log cleared.
    void LoadProcessors(const std::vector<std::string>& processors,
                        std::vector<std::pair<std::string, std::string>> keys = {},
                        const std::function<void(nlohmann::ordered_json&)>& edit = {})
    {
        std::ofstream(imageFile_, std::ios::binary).write(reinterpret_cast<const char*>(kImage.data()), kImage.size());
        const std::string images = R"([{"file":")" + imageFile_.string() + R"(","revision":"0200"}])";
        std::vector<std::string> physical{raidtest::Disk(0)};
        for (std::string processor : processors) {
            processor.replace(processor.find("@IMAGES@"), 8, images);
            physical.push_back(processor);
        }
        keys.insert(keys.begin(), {{"boxes", "[]"}, {"physical", raidtest::List(physical)}, {"logical", "[]"}});
        // Restarts and waits run on the virtual clock, whatever the sample says.
        const auto onVirtualClock = [&edit](nlohmann::ordered_json& description) {
            description["clock"] = {{"time", "virtual"}};
            if (edit) edit(description);
        };
        std::string error;
        ASSERT_TRUE(describedtest::LoadSampleWithKeys(keys, path_, &error, onVirtualClock)) << error;
        Operations::RegisterOperations();
        // The pairs the component enables, and the discovery of the
        // processors on an array controller itself.
        for (const Operations::EnablePair& pair : Operations::EnableList()) {
            Core::OperationRegistry::EnableOperation(pair.typeName, pair.operationName);
        }
        Core::OperationRegistry::EnableOperation(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_DISCOVER_SEPS);
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Reenumerate();
        plat::test::requestLog().clear();
    }

    // ctrl0's processor of that device number; empty, with a failure, when
    // there is none.
    DevicePtr Sep(unsigned number)
    {
        const DevicePtr controller = Controller();
        for (const DevicePtr& sep : controller ? Children(controller, ATTR_VALUE_TYPE_SEP) : std::vector<DevicePtr>()) {
            if (dynamic_cast<Schema::SEP&>(*sep).GetDeviceNumber() == number) return sep;
        }
        ADD_FAILURE() << "no enclosure processor " << number << " on ctrl0";
        return DevicePtr();
    }

    // hba0's processor: the one whose controller is a host bus adapter;
    // empty, with a failure, when there is none.
    DevicePtr HbaProcessor()
    {
        if (!root_) {
            ADD_FAILURE() << "no machine";
            return DevicePtr();
        }
        Core::DeviceFinder finder(root_);
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
            ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_SEP))));
        Core::DeviceFinder::DeviceList processors;
        finder.FindAll(processors, 2);
        for (const DevicePtr& sep : processors) {
            const DevicePtr controller = Operations::FindParentController(sep);
            if (controller && controller->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA)) return sep;
        }
        ADD_FAILURE() << "no enclosure processor behind a host bus adapter";
        return DevicePtr();
    }

    // Downloads the image with activation deferred, then activates it: the
    // processor restarts.
    static void Restart(const DevicePtr& sep)
    {
        ASSERT_TRUE(sep);
        auto& device = dynamic_cast<Schema::SEP&>(*sep);
        FlashSESFirmware download(14, kImage.data(), static_cast<uint32_t>(kImage.size()), 4096, 0);
        download.Execute(device);
        FlashSESFirmware activation(15, nullptr, 0, 4096, 0);
        activation.Execute(device);
        const std::vector<sim::RequestRecord> entries = plat::test::requestLog().entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back().command, "WRITE BUFFER");
        EXPECT_EQ(entries.back().cdb.at(1) & 0x1F, 0x0F);
        EXPECT_EQ(entries.back().scsiStatus, std::optional<uint8_t>(0));
    }

    std::filesystem::path imageFile_ = describedtest::ScratchDescription("ostrel-sep-image");
};

}  // namespace septest
