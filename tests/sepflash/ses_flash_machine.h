// The processors of the enclosure-processor machine (write/sep_machine.h)
// for the SES flash and the processor reset: each processor, hba0's too,
// takes the fixture's image in buffer 0 and a second one in buffer 2; the
// WRITE BUFFER requests they were sent, decoded, and the flash performed
// with arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velk/operations/RegisterOperations.h"
#include "velk/operations/write/WriteFlashSESFirmware.h"
#include "velk/schema/OperationArguments.h"
#include "write/controller_flash_machine.h"
#include "write/download_request.h"
#include "write/sep_machine.h"

namespace sesflashtest {

using flashtest::Arguments;
using flashtest::Request;
using raidtest::DevicePtr;
using septest::kImage;

// The image processors take in buffer 2 (revision "0300").
inline std::vector<uint8_t> BufferImageBytes()
{
    std::vector<uint8_t> bytes(2 * 4096);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 9 + (i >> 12));
    return bytes;
}
inline const std::vector<uint8_t> kBufferImage = BufferImageBytes();

// The arguments of a download of `image` in `mode`, and more of them.
inline Arguments Download(const std::string& mode, const std::vector<uint8_t>& image, const Arguments& more = {})
{
    Arguments arguments = flashtest::InMemory(image);
    arguments.emplace_back(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, mode);
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The SES flash of the processor with these arguments.
inline Core::OperationReturn Flash(const DevicePtr& sep, const Arguments& arguments)
{
    Operations::WriteFlashSESFirmware operation;
    flashtest::AddArguments(operation, arguments);
    return operation.visit(dynamic_cast<Schema::SEP&>(*sep));
}

// The WRITE BUFFER requests since the log was cleared, in order.
inline std::vector<sim::RequestRecord> WriteBuffers()
{
    return flashtest::Records("WRITE BUFFER");
}

inline std::vector<Request> Requests()
{
    std::vector<Request> requests;
    for (const sim::RequestRecord& record : WriteBuffers()) requests.push_back(flashtest::WriteBufferRequest(record));
    return requests;
}

class SesFlashMachine : public septest::SepMachine {
protected:
    void TearDown() override
    {
        septest::SepMachine::TearDown();
        std::filesystem::remove(bufferImageFile_);
    }

    // ctrl0 with these processors (septest::Processor), with the flash
    // operations registered.
    void LoadProcessors(const std::vector<std::string>& processors)
    {
        std::ofstream(bufferImageFile_, std::ios::binary)
            .write(reinterpret_cast<const char*>(kBufferImage.data()), kBufferImage.size());
        const nlohmann::ordered_json images = nlohmann::ordered_json::parse(
            R"([{"file":")" + imageFile_.string() + R"(","revision":"0200"},{"file":")" + bufferImageFile_.string() +
            R"(","revision":"0300","bufferId":2}])");
        const auto give = [&](nlohmann::ordered_json& devices) {
            for (auto& device : devices) {
                if (device["kind"] == "enclosure") device["firmwareImages"] = images;
            }
        };
        septest::SepMachine::LoadProcessors(processors, {}, [&](nlohmann::ordered_json& description) {
            for (auto& adapter : description["storage"]["adapters"]) {
                if (adapter.contains("devices")) give(adapter["devices"]);
                if (adapter.contains("ciss")) give(adapter["ciss"]["physical"]);
            }
        });
        Operations::RegisterFlashOperations();
    }

private:
    std::filesystem::path bufferImageFile_ = describedtest::ScratchDescription("ostrel-ses-buffer-image");
};

}  // namespace sesflashtest
