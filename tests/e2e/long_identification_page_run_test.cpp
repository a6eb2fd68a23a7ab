// The discovery run of the sample package when hba0's drive of the package's
// model answers a device identification page longer than 255 bytes: the
// drive keeps its identity and stays among the package's drives.

#include <gtest/gtest.h>

#include <string>

#include "host_run_fixture.h"
#include "support/hex_text.h"
#include "support/long_identification_page.h"

namespace {

using e2etest::count;
using e2etest::HostRun;
using e2etest::readText;

TEST_F(HostRun, ADriveWithALongIdentificationPageStaysAPackageDrive)
{
    const std::string page = testsupport::hexText(testsupport::LongIdentificationPage("5000C500000000A1"));
    bool given = false;
    editDescription([&](auto& description) {
        for (auto& adapter : description["storage"]["adapters"]) {
            if (!adapter.contains("devices")) continue;
            for (auto& device : adapter["devices"]) {
                if (device["name"] == "hba0disk0") {
                    device["rawReplies"] = {{"vpdPages", {{"83", page}}}};
                    given = true;
                }
            }
        }
    });
    ASSERT_TRUE(given) << "the example machine has no hba0disk0";

    const auto [output, exitCode] = runHost({"/d"});
    EXPECT_EQ(exitCode, 3) << output;
    const std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    const std::size_t drive = document.find("<device id=\"NONQJPD:5000C500000000A1\">");
    ASSERT_NE(drive, std::string::npos) << document;
    const std::string entry = document.substr(drive, document.find("</device>", drive) - drive);
    EXPECT_NE(entry.find("<product_id value=\"XQSIM0600\""), std::string::npos) << entry;
    EXPECT_EQ(count(document, "<product_id value=\"XQSIM0600\""), 4u) << document;
}

}  // namespace
