// Runs of the host package (examples/host-package) on a scratch machine
// that logs its requests: the requests read back, the images of the
// package, and what a controller or an enclosure processor was sent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host_run_fixture.h"
#include "request_records.h"

namespace e2etest {

// The request-log names of what the controller flash sends.
inline constexpr const char* kPause = "BMIC WRITE 0x98";
inline constexpr const char* kResume = "BMIC WRITE 0x99";
inline constexpr const char* kCollect = "BMIC WRITE 0xD2";
inline constexpr const char* kFlash = "BMIC WRITE 0xF7";
inline constexpr const char* kWriteBuffer = "WRITE BUFFER";

// The example machine's array controllers (ctrl0, ctrl1) and enclosure
// processors (ctrl0sep0, ctrl1sep0, hba0sep0) by the addresses the request
// log gives them.
inline const std::vector<std::string> kControllers = {"ctrl0/CISS:0000000000000000", "ctrl1/CISS:0000000000000000"};
inline const std::vector<std::string> kProcessors = {"ctrl0/CISS:0000000000000301", "ctrl1/CISS:0000000000000801",
                                                     "hba0/500605B0000000FE"};

class HostPackageRun : public HostRun {
protected:
    void SetUp() override
    {
        HostRun::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        usePackage("HostPackage");
        logRequests();
    }

    // The requests the run's storage received, in order.
    std::vector<Request> requests() const
    {
        std::vector<Request> all;
        for (const nlohmann::json& record : loggedRequests()) {
            all.push_back(requestOf(record));
        }
        return all;
    }

    // The bytes of the package's image whose name begins with `prefix`.
    std::vector<uint8_t> image(const std::string& prefix) const
    {
        for (const auto& entry : std::filesystem::directory_iterator(package_)) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0 && entry.path().extension() == ".fw") {
                const std::string bytes = readText(entry.path());
                return std::vector<uint8_t>(bytes.begin(), bytes.end());
            }
        }
        ADD_FAILURE() << "the host package has no image " << prefix << "…";
        return {};
    }
};

// The controller image's name begins with the field "t" = "ctrl", the
// enclosure processors' with "t" = "sep".
inline const char* const kControllerImage = "746374726C00";
inline const char* const kProcessorImage = "7473657000";

// A payload's length and CRC-32 text.
using Piece = std::pair<uint32_t, std::string>;

// The (length, CRC-32) of each piece of `bytes` cut at `size`.
inline std::vector<Piece> pieces(const std::vector<uint8_t>& bytes, size_t size)
{
    std::vector<Piece> cut;
    for (size_t at = 0; at < bytes.size(); at += size) {
        const size_t length = std::min(size, bytes.size() - at);
        cut.emplace_back(static_cast<uint32_t>(length), crcText(bytes.data() + at, length));
    }
    return cut;
}

// The (length, CRC-32) of the data of the target's accepted requests of
// `command` (WRITE BUFFER: of `mode`), in order.
inline std::vector<Piece> received(const std::vector<Request>& log, const std::string& target,
                                   const std::string& command, int mode = -1)
{
    std::vector<Piece> data;
    for (const Request& request : log) {
        if (request.target == target && request.command == command && request.succeeded &&
            (mode < 0 || (!request.cdb.empty() && request.cdb.size() > 1 && (request.cdb[1] & 0x1F) == mode))) {
            data.emplace_back(request.dataLength, request.dataCrc);
        }
    }
    return data;
}

// The example machine's devices the host package updates, by their names.
inline const char* const kCtrl0 = "Array Controller 0C10 in Slot 1";
inline const char* const kCtrl0Processor = "SEP SIMSEP 12G (Port 1I : Box 1) (Array Controller 0C10 in Slot 1)";
inline const char* const kCtrl1 = "Toskary Controller 02 in Slot 2";
inline const char* const kCtrl1Processor = "SEP SIMJBOD 2U24 (Port 1E : Box 2) (Toskary Controller 02 in Slot 2)";
inline const char* const kHba0Processor =
    "SEP SIMBKPL (Port 1 : Box 1) (CSMI HBA Plain SAS 8-Port Host Bus Adapter in Slot 3)";

// Each device's flash status as the component log (brlsetup.log) tells it:
// the status of the "Complete flash" line after the device's "Begin flash"
// and "Location" lines; -1 for a flash begun and never completed.
inline std::map<std::string, int> flashStatuses(const std::string& componentLog)
{
    std::map<std::string, int> statuses;
    std::string device;
    std::istringstream lines(componentLog);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string location = "Location: ";
        const std::string complete = "Complete flash, status ";
        if (line.rfind(location, 0) == 0) {
            device = line.substr(location.size());
            statuses[device] = -1;
        } else if (const size_t at = line.find(complete); at != std::string::npos && !device.empty()) {
            statuses[device] = std::stoi(line.substr(at + complete.size()));
            device.clear();
        }
    }
    return statuses;
}

// How deep the controller's background activity is paused after the run:
// each pause it took nests, each resume takes one back.
inline unsigned pauseDepth(const std::vector<Request>& log, const std::string& controller)
{
    unsigned depth = 0;
    for (const Request& request : log) {
        if (request.target != controller || !request.succeeded) {
            continue;
        }
        if (request.command == kPause) {
            ++depth;
        } else if (request.command == kResume && depth > 0) {
            --depth;
        }
    }
    return depth;
}

} // namespace e2etest
