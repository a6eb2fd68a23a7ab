// Runs of the drive package in which hba0disk1 becomes a drive of the
// package's model beside hba0disk0, each answering page 0x83 as the case
// gives it, and a discovery file handed back with one entry skipped.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "drive_package_run.h"
#include "support/name_string_page.h"

namespace e2etest {

class DrivePairRun : public DrivePackageRun {
protected:
    // hba0disk1 becomes a drive of the package's model beside hba0disk0, as
    // hba0disk0 is (its download page and images), and each answers page
    // 0x83 with the page given (hexadecimal text).
    void pairDrives(const std::string& page0, const std::string& page1)
    {
        editDescription([&](auto& d) {
            for (auto& adapter : d["storage"]["adapters"]) {
                if (adapter["name"] != "hba0") {
                    continue;
                }
                nlohmann::ordered_json disk0;
                for (auto& device : adapter["devices"]) {
                    if (device["name"] == "hba0disk0") {
                        device["rawReplies"]["vpdPages"]["83"] = page0;
                        disk0 = device;
                    }
                }
                for (auto& device : adapter["devices"]) {
                    if (device["name"] == "hba0disk1") {
                        device["identity"]["vendor"] = "XQ";
                        device["identity"]["product"] = "XQSIM0600";
                        device["identity"]["revision"] = "A100";
                        device["downloadPage"] = disk0["downloadPage"];
                        device["firmwareImages"] = disk0["firmwareImages"];
                        device["rawReplies"]["vpdPages"]["83"] = page1;
                    }
                }
            }
        });
    }

    // Each drive answers page 0x83 with its SCSI name string.
    void nameDrives(const std::string& name0, const std::string& name1)
    {
        pairDrives(testsupport::nameStringPage(name0), testsupport::nameStringPage(name1));
    }

    // The first "/d" run's discovery file with the entry of the id skipped.
    std::string discoveredSkipping(const std::string& id)
    {
        const auto [discovered, discoveryStatus] = runHost({"/d"});
        EXPECT_EQ(discoveryStatus, 3) << discovered;
        std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
        skipEntry(document, "NONQJPD:" + id);
        return document;
    }

    // Sets the action of the entry with the id to "skip".
    static void skipEntry(std::string& document, const std::string& id)
    {
        const size_t device = document.find("<device id=\"" + id + "\">");
        ASSERT_NE(device, std::string::npos) << id << "\n" << document;
        const std::string head = "<action value=\"";
        const size_t at = document.find(head, device) + head.size();
        document.replace(at, document.find('"', at) - at, "skip");
    }
};

} // namespace e2etest
