// What the host package's discovery run asks the example machine: a request
// is the same as another when its object, target, command, CDB, drive, data
// out and input length are; the run sends at most one and a half times as
// many requests as there are different ones. What every discovery of the
// run reads alike is asked once: a controller's reports of its physical
// and logical devices, and the disk list under an adapter (whose scan asks
// each disk for its device number). A drive on an ATA route, which cannot
// carry an INQUIRY, is not asked for its identify data again each time its
// INQUIRY identity is read.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>

#include "host_package_run.h"

namespace {

using e2etest::HostPackageRun;

using RequestKey = std::tuple<std::string, std::string, std::string, std::string, int, std::string, uint32_t>;

RequestKey keyOf(const nlohmann::json& record)
{
    return {record["object"].get<std::string>(),
            record.value("target", std::string()),
            record["command"].get<std::string>(),
            record["cdb"].get<std::string>(),
            record.value("drive", -1),
            record["dataOut"]["crc32"].get<std::string>(),
            record["inputLength"].get<uint32_t>()};
}

TEST_F(HostPackageRun, DiscoveryAsksWhatItReadsAlikeOnce)
{
    const auto [output, exitCode] = runHost({"/d"});
    ASSERT_EQ(exitCode, 3) << output;

    std::map<RequestKey, int> sent;
    size_t total = 0;
    for (const nlohmann::json& record : loggedRequests()) {
        ++sent[keyOf(record)];
        ++total;
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_LE(static_cast<double>(total), 1.5 * static_cast<double>(sent.size()))
        << total << " requests for " << sent.size() << " different ones";

    std::map<std::string, int> askedOnce;
    for (const auto& [key, times] : sent) {
        const std::string& command = std::get<2>(key);
        if (command == "REPORT PHYSICAL LUNS" || command == "REPORT LOGICAL LUNS" || command == "DEVICE NUMBER" ||
            command == "IDENTIFY DEVICE") {
            ++askedOnce[command];
            EXPECT_EQ(times, 1) << std::get<1>(key) << " " << command << " " << std::get<3>(key);
        }
    }
    // The four controllers' reports (a length probe, and the whole list
    // where it holds more); nine disks, ctrl0's logical drive among them;
    // the three ATA disks' identify data, read by the discovery and, in
    // another form, by the bridge.
    EXPECT_EQ(askedOnce["REPORT PHYSICAL LUNS"] + askedOnce["REPORT LOGICAL LUNS"], 12);
    EXPECT_EQ(askedOnce["DEVICE NUMBER"], 9);
    EXPECT_EQ(askedOnce["IDENTIFY DEVICE"], 6);
}

}  // namespace
