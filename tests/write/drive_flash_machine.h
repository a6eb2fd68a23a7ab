// The sample machine for the drive and tape firmware flashes: ctrl0's SAS
// disk (device 0), SATA drive (1) and tape drive (2), and the disks of the
// PQI controller pqi0 (reached through its CSMI port) and of the SIS
// controller sis0 (under the "archba.sys" driver), each accepting the
// fixture's images; the download requests they were sent, decoded, and the
// operations performed with arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "controller_flash_machine.h"
#include "discovery/raid_machine.h"
#include "download_request.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/OperationRegistry.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/OperationArguments.h"

namespace driveflashtest {

using raidtest::DevicePtr;
using flashtest::AddArguments;
using flashtest::Arguments;
using flashtest::InMemory;

// The images the devices accept: a SAS disk's and a tape's (buffer 0), the
// tape's second buffer's, and a SATA drive's (whole 512-byte blocks).
inline const std::vector<uint8_t> kDiskImage = flashtest::Image(70000, 1);
inline const std::vector<uint8_t> kTapeBufferImage = flashtest::Image(9000, 2);
inline const std::vector<uint8_t> kAtaImage = flashtest::Image(65536, 3);

inline Arguments operator+(Arguments first, const Arguments& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

using flashtest::Request;

// The download requests since the log was cleared, in order: WRITE BUFFER
// as its command block states it, DOWNLOAD MICROCODE as its subcommand
// (buffer id 0), block offset and block count.
inline std::vector<Request> Requests()
{
    std::vector<Request> requests;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        const std::vector<uint8_t>& c = record.cdb;
        if (c.size() >= 10 && c[0] == 0x3B) {
            requests.push_back(flashtest::WriteBufferRequest(record));
        } else if (c.size() >= 16 && c[0] == 0x85 && c[14] == 0x92) {
            requests.push_back({c[4], 0, uint32_t(c[12]) << 8 | c[10], uint32_t(c[8]) << 8 | c[6]});
        }
    }
    return requests;
}

class DriveFlashMachine : public raidtest::RaidMachine {
protected:
    void SetUp() override
    {
        const std::string disk = Images({{"disk", kDiskImage, "B700", 0}});
        const std::string tape = Images({{"tape", kDiskImage, "T700", 0}, {"tape2", kTapeBufferImage, "T900", 2}});
        const std::string ata = Images({{"ata", kAtaImage, "SB02", 0}});
        std::string error;
        ASSERT_TRUE(describedtest::LoadSampleWithKeys({}, path_, &error, [&](nlohmann::ordered_json& description) {
            const auto give = [&](nlohmann::ordered_json& devices) {
                for (auto& device : devices) {
                    const std::string name = device["name"];
                    if (name == "ctrl0bay0" || name == "pqi0disk0" || name == "sis0disk0") {
                        device["firmwareImages"] = nlohmann::json::parse(disk);
                    } else if (name == "ctrl0tape0") {
                        device["firmwareImages"] = nlohmann::json::parse(tape);
                    } else if (name == "ctrl0bay1") {
                        device["firmwareImages"] = nlohmann::json::parse(ata);
                    }
                }
            };
            for (auto& adapter : description["storage"]["adapters"]) {
                if (adapter.contains("devices")) give(adapter["devices"]);
                if (adapter.contains("ciss")) give(adapter["ciss"]["physical"]);
            }
        })) << error;
        Operations::RegisterOperations();
        Operations::RegisterFlashOperations();
        Core::OperationRegistry::EnableOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, OPERATION_WRITE_FLASH_PHYSICAL_DRIVE);
        Core::OperationRegistry::EnableOperation(ATTR_VALUE_TYPE_TAPE_DRIVE, OPERATION_WRITE_FLASH_TAPE_DRIVE);
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Reenumerate();
        plat::test::requestLog().clear();
    }

    void TearDown() override
    {
        raidtest::RaidMachine::TearDown();
        for (const std::filesystem::path& file : files_) std::filesystem::remove(file);
    }

    // The device of that type whose unique id is `id`.
    DevicePtr Device(const std::string& type, const std::string& id)
    {
        Core::DeviceFinder finder(root_);
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE, Core::AttributeValue(type)));
        finder.AddAttribute(
            Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id)));
        const DevicePtr device = finder.Find(2);
        EXPECT_TRUE(device) << id;
        return device;
    }

    // The flash operation of the device's kind, performed on it with the
    // arguments.
    Core::OperationReturn Flash(const DevicePtr& device, const Arguments& arguments)
    {
        const bool tape = device->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_TAPE_DRIVE;
        const Common::shared_ptr<Core::DeviceOperation> operation =
            device->GetOperation(tape ? OPERATION_WRITE_FLASH_TAPE_DRIVE : OPERATION_WRITE_FLASH_PHYSICAL_DRIVE);
        if (!operation) {
            ADD_FAILURE() << device->GetUniqueId() << " offers no firmware flash";
            return Core::OperationReturn();
        }
        operation->ClearArguments();
        AddArguments(*operation, arguments);
        return device->PerformOperation(operation);
    }

private:
    struct Image {
        const char* stem;
        const std::vector<uint8_t>& bytes;
        const char* revision;
        unsigned bufferId;
    };

    // The images' description, their files written beside the scratch
    // description.
    std::string Images(const std::vector<Image>& images)
    {
        std::string text;
        for (const Image& image : images) {
            const std::filesystem::path file =
                path_.parent_path() / (path_.stem().string() + "_" + image.stem + ".bin");
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
            files_.push_back(file);
            text += std::string(text.empty() ? "[" : ",") + R"({"file":")" + file.filename().string() +
                    R"(","revision":")" + image.revision + R"(","bufferId":)" + std::to_string(image.bufferId) + "}";
        }
        return text + "]";
    }

    std::vector<std::filesystem::path> files_;
};

}  // namespace driveflashtest
