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
    // A second drive (hba0disk1 unless named) becomes a drive of the
    // package's model beside hba0disk0, as hba0disk0 is (its download page
    // and images), and each answers page 0x83 with the page given
    // (hexadecimal text).
    void pairDrives(const std::string& page0, const std::string& page1, const std::string& adapter1 = "hba0",
                    const std::string& drive1 = "hba0disk1")
    {
        editDescription([&](auto& d) {
            nlohmann::ordered_json disk0;
            forEachDrive(d, [&](const std::string& adapter, nlohmann::ordered_json& device) {
                if (adapter == "hba0" && device["name"] == "hba0disk0") {
                    device["rawReplies"]["vpdPages"]["83"] = page0;
                    disk0 = device;
                }
            });
            forEachDrive(d, [&](const std::string& adapter, nlohmann::ordered_json& device) {
                if (adapter == adapter1 && device["name"] == drive1) {
                    device["identity"]["vendor"] = "XQ";
                    device["identity"]["product"] = "XQSIM0600";
                    device["identity"]["revision"] = "A100";
                    device["downloadPage"] = disk0["downloadPage"];
                    device["firmwareImages"] = disk0["firmwareImages"];
                    device["rawReplies"]["vpdPages"]["83"] = page1;
                }
            });
        });
    }

    // Calls `visit` with the adapter's name and each device or target of
    // every adapter.
    template <class Visit>
    static void forEachDrive(nlohmann::ordered_json& description, const Visit& visit)
    {
        for (auto& adapter : description["storage"]["adapters"]) {
            for (const char* list : {"devices", "targets"}) {
                if (!adapter.contains(list)) {
                    continue;
                }
                for (auto& device : adapter[list]) {
                    visit(adapter["name"].template get<std::string>(), device);
                }
            }
        }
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
