// Silent runs (/s) of the drive and NVMe packages on the example machine with
// a drive already at the package's version or newer, and one of the drive's
// version reads (a standard INQUIRY, or IDENTIFY DEVICE of a SATA drive) cut
// short: the version is never taken from the bytes the drive did not move,
// so the drive is neither flashed down nor flashed again.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "host_run_fixture.h"
#include "request_records.h"

namespace {

using e2etest::HostRun;

struct CutVersionRun {
    std::string name;
    const char* package;  // the package folder on C:
    const char* drive;    // the drive as the description names it
    const char* section;  // the drive's version: its description's section and field
    const char* field;
    const char* version;
    nlohmann::ordered_json match;  // the cut read
    unsigned bytes;                // cut off its reply
};

void PrintTo(const CutVersionRun& run, std::ostream* out)
{
    *out << run.name;
}

// The drive's description, wherever it sits: a device of an adapter, or the
// adapter itself.
nlohmann::ordered_json* describedDevice(nlohmann::ordered_json& description, const std::string& name)
{
    for (auto& adapter : description["storage"]["adapters"]) {
        if (adapter["name"] == name) return &adapter;
        for (const char* list : {"targets", "devices"}) {
            if (!adapter.contains(list)) continue;
            for (auto& device : adapter[list]) {
                if (device["name"] == name) return &device;
            }
        }
    }
    return nullptr;
}

// A request that carries firmware to a drive.
bool isDownload(const nlohmann::json& record)
{
    const std::string command = record["command"].get<std::string>();
    if (command == "WRITE BUFFER" || command == "DOWNLOAD MICROCODE") return true;
    const std::vector<uint8_t> cdb = e2etest::bytesOf(record["cdb"].get<std::string>());
    return command == "ATA PASS-THROUGH(16)" && cdb.size() == 16 && cdb[14] == 0x92;
}

class CutVersionRead : public HostRun, public ::testing::WithParamInterface<CutVersionRun> {
protected:
    // The machine with the run's drive at its version and the run's read
    // cut, logging its requests.
    void describe()
    {
        const CutVersionRun& run = GetParam();
        usePackage(run.package);
        bool given = false;
        editDescription([&](auto& d) {
            d["storage"]["requestLog"] = "requests.jsonl";
            d["storage"]["faults"] = nlohmann::ordered_json::array(
                {{{"match", run.match}, {"action", {{"kind", "shortAnswer"}, {"bytes", run.bytes}}}}});
            if (nlohmann::ordered_json* drive = describedDevice(d, run.drive)) {
                (*drive)[run.section][run.field] = run.version;
                given = true;
            }
        });
        ASSERT_TRUE(given) << "the example machine has no " << run.drive;
    }

    // The request log names the drive as its adapter addresses it: the cut
    // request's target, or none when the fault never acted.
    std::string cutTarget() const
    {
        std::string target;
        for (const nlohmann::json& record : loggedRequests()) {
            if (!record["fault"].get<std::string>().empty()) target = record["target"].get<std::string>();
        }
        return target;
    }
};

TEST_P(CutVersionRead, TheDriveIsNotFlashed)
{
    describe();
    if (HasFatalFailure()) return;
    const auto [output, exitCode] = runHost({"/s"});
    const std::string target = cutTarget();
    ASSERT_FALSE(target.empty()) << "the fault never acted\n" << output;
    std::vector<std::string> downloads;
    for (const nlohmann::json& record : loggedRequests()) {
        if (record["target"] == target && isDownload(record)) downloads.push_back(record["command"]);
    }
    EXPECT_TRUE(downloads.empty()) << downloads.size() << " downloads to " << target << "\n" << output;
    // Nor does a version with the bytes never moved reach the component log.
    const std::string componentLog = e2etest::readText(logFolder() / "brlsetup.log");
    EXPECT_EQ(componentLog.find('\0'), std::string::npos) << componentLog;
}

// The discovery document gives every drive's version whole: no character
// of it stands for a byte the drive did not move ('?').
TEST_P(CutVersionRead, TheDiscoveryDocumentHasNoVersionOfBytesNotMoved)
{
    describe();
    if (HasFatalFailure()) return;
    const auto [output, exitCode] = runHost({"/d"});
    ASSERT_FALSE(cutTarget().empty()) << "the fault never acted\n" << output;
    const std::string document = e2etest::readText(logFolder() / (componentName_ + "_disc.xml"));
    const std::string tag = "<active_version value=\"";
    size_t versions = 0;
    for (size_t at = document.find(tag); at != std::string::npos; at = document.find(tag, at + tag.size())) {
        const size_t begin = at + tag.size();
        const std::string version = document.substr(begin, document.find('"', begin) - begin);
        EXPECT_EQ(version.find('?'), std::string::npos) << version;
        ++versions;
    }
    EXPECT_NE(versions, 0u) << document;
}

nlohmann::ordered_json nthRead(const char* target, const char* command, unsigned nth)
{
    return {{"target", target}, {"command", command}, {"nth", nth}};
}

nlohmann::ordered_json nthIdentify(const char* target, unsigned nth)
{
    return {{"target", target}, {"ataCommand", 0xEC}, {"nth", nth}};
}

std::vector<CutVersionRun> runs()
{
    std::vector<CutVersionRun> all;
    // hba0's SAS drive newer than the package's A200, and at it: each of its
    // INQUIRYs answered one byte short (the component's 95-byte read among them).
    for (const char* version : {"A300", "A200"}) {
        for (unsigned nth = 1; nth <= 8; ++nth) {
            all.push_back({std::string("Hba0Disk0At") + version + "Inquiry" + std::to_string(nth), "Package",
                           "hba0disk0", "identity", "revision", version, nthRead("hba0disk0", "INQUIRY", nth), 1});
        }
    }
    // nvme0 at the NVMe package's version: a run that flashes nothing sends
    // its first namespace two INQUIRYs.
    for (unsigned nth = 1; nth <= 2; ++nth) {
        all.push_back({"Nvme0Inquiry" + std::to_string(nth), "NvmePackage", "nvme0", "nvme", "firmware", "2B2QEXM8",
                       nthRead("nvme0/0:0:0", "INQUIRY", nth), 1});
    }
    // hba0's SATA drive and the AHCI disk at the package's A200, an IDENTIFY
    // DEVICE moving 50 of its 512 bytes: the firmware revision's first half.
    // The AHCI disk is identified by its discovery too; hba0's SATA drive,
    // which its adapter's translation names, only by the version read.
    const struct {
        const char* drive;
        unsigned identifies;
    } sata[] = {{"hba0sata1", 1}, {"ata1", 2}};
    for (const auto& [drive, identifies] : sata) {
        for (unsigned nth = 1; nth <= identifies; ++nth) {
            all.push_back({std::string(drive) + "Identify" + std::to_string(nth), "Package", drive, "ata", "firmware",
                           "A200", nthIdentify(drive, nth), 462});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(HostRun, CutVersionRead, ::testing::ValuesIn(runs()),
                         [](const ::testing::TestParamInfo<CutVersionRun>& info) { return info.param.name; });

}  // namespace
