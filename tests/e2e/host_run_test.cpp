// Runs the stand-in host on a scratch copy of the example machine with the
// sample package and the built component library, as scripts/run does.

#include <gtest/gtest.h>

#include <expat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "host_run_fixture.h"

namespace fs = std::filesystem;

namespace {

using e2etest::count;
using e2etest::HostRun;
using e2etest::readText;

// Parses an XML document with Expat (its 8-bit build, independent of the
// component's own reader); answers the name of its root element,
// or an empty string with the parser's complaint in `error`.
std::string xmlRootElement(const std::string& document, std::string& error)
{
    // The root name is gathered into this string through Expat's user-data pointer; it stays empty
    // until the first start element is reported.
    std::string root;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &root);
    // A captureless lambda converts to the plain function pointer Expat expects. Only the first
    // start element is kept: the root's start tag is reported before any nested element's, and
    // each later element would otherwise overwrite it.
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char**) {
        auto* first = static_cast<std::string*>(data);
        if (first->empty()) {
            *first = name;
        }
    });
    // The whole document goes in one call with the final flag set to 1, so an unclosed root or
    // truncated text is reported here as an error rather than left waiting for more input.
    if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) != XML_STATUS_OK) {
        error = XML_ErrorString(XML_GetErrorCode(parser));
        // On failure the name gathered so far is dropped, so a root seen before the error is never
        // returned and an empty answer always comes with `error` filled.
        root.clear();
    }
    // The parser is freed on both paths; the complaint was already copied into `error`, so it does
    // not depend on the parser.
    XML_ParserFree(parser);
    return root;
}

// Runs with the silent option /s and checks the exit code, the summary on the host's output and
// the same summary in the component log.
TEST_F(HostRun, SamplePackageRunsToItsSummary)
{
    const auto [output, exitCode] = runHost({"/s"});
    // Status 2 is checked three ways: as the process exit code, as the component's Install result
    // and as the host's own status line, so the host must pass Install's answer through unchanged.
    EXPECT_EQ(exitCode, 2) << output;
    EXPECT_NE(output.find("Interface version: 100 (answer 1)"), std::string::npos) << output;
    // The example machine's nine drives of the package's models are older
    // than its images: the silent run updates them, two of them at the next
    // reboot.
    const std::string summary = "============ Summary ============\nOstrel Finished\n\nSummary Messages\n"
                                "================\n7 new FW images have been activated\n"
                                "Reboot needed to activate 2 new FW images\n\nExit Status: 2\n";
    // The host's output carries the summary with LF line ends, while the log file read below keeps
    // CRLF, so the two checks spell the same lines with different separators.
    EXPECT_NE(output.find(summary), std::string::npos) << output;
    EXPECT_NE(output.find("Install returned 2"), std::string::npos) << output;
    EXPECT_NE(output.find("Host status: 2"), std::string::npos) << output;

    // The component log lies in the machine's log folder and holds the summary.
    const std::string text = readText(logFolder() / "brlsetup.log");
    EXPECT_NE(text.find("Ostrel Finished\r\n\r\nSummary Messages\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nExit Status: 2\r\n"), std::string::npos) << text;
}

// One run of the host with the component's options and what it must show.
struct OptionRun {
    // Also used as the gtest parameter name by the suite's name generator, so it must be unique
    // and made of letters, digits or underscores only.
    const char* name;
    std::vector<std::string> options;
    int hostStatus;
    // Texts are matched anywhere in the output, not in order.
    std::vector<std::string> outputHas;  // in the host's output (it shows the component log, CRLF line ends)
    std::vector<std::string> logHas;     // in brlsetup.log (CRLF line ends)
    std::vector<std::string> logLacks;   // steps the run must not reach
    bool discovery;                      // the discovery document is written
};

// Names the run in test reports instead of dumping its bytes.
void PrintTo(const OptionRun& run, std::ostream* out)
{
    *out << run.name;
}

// Through HostRun each parameter gets its own scratch machine from SetUp, removed again in
// TearDown.
class HostRunOptions : public HostRun, public ::testing::WithParamInterface<OptionRun> {};

// Every option run must reach the summary, report the same status as exit code, Install result and
// host status, and leave a component log that starts with its command line.
TEST_P(HostRunOptions, EndsWithTheStatusAndTextsOfItsOptions)
{
    const OptionRun& run = GetParam();
    const auto [output, exitCode] = runHost(run.options);
    EXPECT_EQ(exitCode, run.hostStatus) << output;
    const std::string status = std::to_string(run.hostStatus);
    EXPECT_NE(output.find("============ Summary ============\nOstrel Finished\n"), std::string::npos) << output;
    // The trailing newline keeps, for example, "Install returned 2" from matching a longer number
    // such as "Install returned 20".
    EXPECT_NE(output.find("Install returned " + status + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Host status: " + status + "\n"), std::string::npos) << output;
    for (const std::string& text : run.outputHas) {
        EXPECT_NE(output.find(text), std::string::npos) << "missing <" << text << "> in\n" << output;
    }

    // Every run, whatever ended it, leaves the component log with its
    // command line and summary.
    const fs::path logPath = logFolder() / "brlsetup.log";
    ASSERT_TRUE(fs::is_regular_file(logPath)) << output;
    const std::string log = readText(logPath);
    // The count includes the program's own path: {"/api-verbose-log", "3"} gives "Run with 3
    // Command Argument(s): C:\Kestrum\Package\kestrum_host /api-verbose-log 3 ", each option
    // followed by one space.
    std::string commandLine = "Run with " + std::to_string(run.options.size() + 1) +
                              " Command Argument(s): C:\\Kestrum\\Package\\kestrum_host ";
    for (const std::string& option : run.options) {
        commandLine += option + " ";
    }
    // rfind at position 0 only matches at the very start, so the command line must be the log's
    // first text, not merely somewhere in it.
    EXPECT_EQ(log.rfind(commandLine, 0), 0u) << log;
    // The summary header's position is the start of the next search, so the Exit Status line
    // counts only if it follows the summary.
    const size_t finished = log.find("Ostrel Finished\r\n");
    EXPECT_NE(finished, std::string::npos) << log;
    EXPECT_NE(log.find("\r\nExit Status: " + status + "\r\n", finished), std::string::npos) << log;
    for (const std::string& text : run.logHas) {
        EXPECT_NE(log.find(text), std::string::npos) << "missing <" << text << "> in\n" << log;
    }
    for (const std::string& text : run.logLacks) {
        EXPECT_EQ(log.find(text), std::string::npos) << "unexpected <" << text << "> in\n" << log;
    }

    const fs::path discoveryPath = logFolder() / (componentName_ + "_disc.xml");
    // Runs without discovery must not leave the file; readText of an absent path gives an empty
    // text, so the failure message stays empty when the check passes.
    if (!run.discovery) {
        EXPECT_FALSE(fs::exists(discoveryPath)) << readText(discoveryPath);
        return;
    }
    ASSERT_TRUE(fs::is_regular_file(discoveryPath)) << output;
    EXPECT_NE(log.find("Generating discovery file at C:\\ridurerad\\log\\" + componentName_ + "_disc.xml\r\n"),
              std::string::npos)
        << log;
    const std::string document = readText(discoveryPath);
    std::string error;
    // The document must parse as well-formed XML with the expected root; on a parse failure
    // Expat's complaint and the whole document go into the report.
    EXPECT_EQ(xmlRootElement(document, error), "xq_rom_discovery") << error << "\n" << document;
}

// Shared expected texts; kRebootRequired uses LF because it is matched against the host's output,
// not the log file.
const std::string kNotAttempted =
    "Update not attempted (or interrupted). All selected devices are either up-to-date or have newer versions "
    "installed.";
const std::string kFatal = "A fatal error occurred. See engineering log for details.";
const std::string kRebootRequired =
    "Deferred flashes will be performed on next system reboot\nA reboot is required to complete update.";

// The last argument names each instance by its `name` field, so reports show, for example,
// HostRun/HostRunOptions.EndsWithTheStatusAndTextsOfItsOptions/Usage.
INSTANTIATE_TEST_SUITE_P(
    HostRun, HostRunOptions,
    ::testing::Values(
        OptionRun{"NoOptions", {}, 2, {"Exit Status: 2\n" + kRebootRequired + "\n"},
                  {"Attempting to open TASK XML file: .\\TASK.xml\r\n"}, {}, false},
        OptionRun{"Discovery", {"/d"}, 3, {"Exit Status: 3\nDevice discovery complete\n", kNotAttempted}, {}, {},
                  true},
        OptionRun{"AuxPowerCycle",
                  {"/aux-power-cycle"},
                  3,
                  {"Exit Status: 3\nAUX Power Cycle request sent successfully.\n", kNotAttempted},
                  {"AUX Power Cycle request sent successfully.\r\n"},
                  {"Initialize Channel Interface failed.", "AUX Power Cycle request failed"},
                  false},
        OptionRun{"Usage",
                  {"/?"},
                  3,
                  {"  /?                                Show this help dialog\r\n",
                   "  /d [ARG]                          Generate discovery XML file only\r\n",
                   "  /u <ARG>                          Use the specified XML file to select which devices to flash\r\n",
                   "Exit Status: 3\n", kNotAttempted},
                  {"Component Version: A200\r\n"},
                  {"Attempting to open TASK XML file"},
                  false},
        OptionRun{"UnknownOption",
                  {"/zzz"},
                  0,
                  {"Exit Status: 0\nError while parsing arguments\n\tUnknown/Unexpected Option(s) at: /zzz\n", kFatal},
                  {"Unknown/Unexpected Option(s) at: /zzz\r\n"},
                  {"Attempting to open TASK XML file", "See log at \r\n"},
                  false},
        OptionRun{"InvalidDebugMask",
                  {"/api-verbose-log", "3"},
                  0,
                  {"Exit Status: 0\nArgument to <api-verbose-log> is invalid\n", kFatal},
                  {"Invalid Debug Mask Option: 3\r\n"},
                  {"Attempting to open TASK XML file", "See log at \r\n"},
                  false}),
    [](const ::testing::TestParamInfo<OptionRun>& info) { return std::string(info.param.name); });

// The host reads its machine before anything else: a description that cannot
// be used stops the run with the field's JSON path and the stand-in's status.
struct DescriptionFault {
    const char* name;
    std::function<void(nlohmann::ordered_json&)> edit;
    // Matched as a substring after the description path, so a message may give only the field's
    // path when the rest of the complaint varies.
    std::string message;
};

void PrintTo(const DescriptionFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class HostRunDescriptionFaults : public HostRun, public ::testing::WithParamInterface<DescriptionFault> {};

// The edit is applied to the machine description before the host starts, and the host runs with no
// options.
TEST_P(HostRunDescriptionFaults, StopTheRunNamingTheField)
{
    editDescription(GetParam().edit);
    const auto [output, exitCode] = runHost({});
    // Status 14 is the host's own, not one that Install answers; every fault in the list must end
    // with it.
    EXPECT_EQ(exitCode, 14) << output;
    EXPECT_NE(output.find("ostrel: machine description " + description_.string() + ": " + GetParam().message),
              std::string::npos)
        << output;
    // No interface-version line and no log folder show the run ended before the component was
    // queried or wrote any log.
    EXPECT_EQ(output.find("Interface version"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(logFolder())) << output;
}

// MissingDriveFolder's expected text stops after the field's path, so only which field was
// rejected is checked.
INSTANTIATE_TEST_SUITE_P(
    HostRun, HostRunDescriptionFaults,
    ::testing::Values(
        DescriptionFault{"UnknownKey", [](auto& d) { d["hostname"] = "SIMSRV02"; }, "/hostname: unknown key\n"},
        DescriptionFault{"BadType", [](auto& d) { d["os"]["productType"] = "server"; },
                         "/os/productType: expected an integer, found a text\n"},
        DescriptionFault{"OutOfRange", [](auto& d) { d["host"]["installCalls"] = 3; },
                         "/host/installCalls: 3 is out of range 0..2\n"},
        DescriptionFault{"MissingDriveFolder", [](auto& d) { d["drives"][1]["folder"] = "../absent"; },
                         "/drives/1/folder: "}),
    [](const ::testing::TestParamInfo<DescriptionFault>& info) { return std::string(info.param.name); });

// The engineering log's name is built from the clock section's start time, each field of the date
// and time joined by underscores after the component name.
TEST_F(HostRun, ClockSectionNamesTheEngineeringLogWithItsStartTime)
{
    editDescription([](auto& d) { d["clock"] = {{"time", "virtual"}, {"start", "2017-07-13 09:05:02"}}; });
    // /verbose_log is the option that makes the run keep an engineering log; without it no such
    // file is written.
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 2) << output;
    const std::string name = componentName_ + "_2017_07_13_09_05_02.log";
    EXPECT_TRUE(fs::is_regular_file(logFolder() / name)) << output;
    EXPECT_NE(output.find(name), std::string::npos) << output;
}

// A host driving the component in one of the ways the host section allows.
struct HostVariation {
    const char* name;
    std::function<void(nlohmann::ordered_json&)> edit;
    int hostStatus;
    // Exact counts, so a zero entry asserts that a text never appears.
    std::vector<std::pair<std::string, size_t>> outputCounts;  // text and how often the output shows it
    // Compared with the number of "Ostrel Finished" lines in brlsetup.log.
    size_t logSummaries;                                       // summaries in brlsetup.log
};

void PrintTo(const HostVariation& variation, std::ostream* out)
{
    *out << variation.name;
}

class HostRunVariations : public HostRun, public ::testing::WithParamInterface<HostVariation> {};

TEST_P(HostRunVariations, BehaveAsTheHostInterfaceSays)
{
    const HostVariation& variation = GetParam();
    editDescription(variation.edit);
    const auto [output, exitCode] = runHost({});
    EXPECT_EQ(exitCode, variation.hostStatus) << output;
    EXPECT_NE(output.find("Host status: " + std::to_string(variation.hostStatus) + "\n"), std::string::npos)
        << output;
    // "***" marks the host's own report of a text-buffer overrun, as the TextBufferOverrun fault
    // shows; no variation may trigger it.
    EXPECT_EQ(output.find("***"), std::string::npos) << output;
    for (const auto& [text, times] : variation.outputCounts) {
        EXPECT_EQ(count(output, text), times) << "<" << text << "> in\n" << output;
    }
    const std::string log = readText(logFolder() / "brlsetup.log");
    // InstallTwice expects one summary although Install is called twice, showing the second call
    // did not run again; NoInstall expects none.
    EXPECT_EQ(count(log, "Ostrel Finished\r\n"), variation.logSummaries) << log;
    // A run that is not kept for the engineer leaves no engineering log.
    for (const auto& entry : fs::directory_iterator(logFolder())) {
        // Any file starting with the component name counts, which also covers the discovery
        // document; none of these runs passes /verbose_log or /d.
        EXPECT_FALSE(entry.path().filename().string().rfind(componentName_, 0) == 0) << entry.path();
    }
}

// The host prints Install's message text as the component wrote it, with CRLF line ends, while the
// summary lines on stdout use LF.
const std::string kHostText =
    "Deferred flashes will be performed on next system reboot\r\nA reboot is required to complete update.\r\n";
const std::string kSummaryOnStdout = "============ Summary ============\nOstrel Finished\n";

INSTANTIATE_TEST_SUITE_P(
    HostRun, HostRunVariations,
    ::testing::Values(
        // A second Install answers as the first without running again.
        HostVariation{"InstallTwice",
                      [](auto& d) { d["host"] = {{"installCalls", 2}}; },
                      2,
                      {{"Install returned 2\nMessages for the host:\n" + kHostText + "\n", 2}, {kSummaryOnStdout, 1}},
                      1},
        // Unloaded without Install, the component cleans up the run it started.
        HostVariation{"NoInstall",
                      [](auto& d) { d["host"] = {{"installCalls", 0}}; },
                      3,
                      {{"Install not called\n", 1}, {"Install returned", 0}, {kSummaryOnStdout, 0}},
                      0},
        // Five units hold four of the text and its terminator; the unit after them is left alone.
        HostVariation{"FiveUnitBuffer",
                      [](auto& d) { d["host"] = {{"textUnits", 5}}; },
                      2,
                      {{"Messages for the host:\nDefe\n", 1}},
                      1},
        HostVariation{"ChosenProperties",
                      [](auto& d) { d["host"] = {{"properties", {6, 2}}, {"language", "de"}}; },
                      2,
                      {{"Property 6: ", 1}, {"Property 2 (description): ", 1}, {"Property 1 ", 0}, {"Property 5 ", 0}},
                      1}),
    [](const ::testing::TestParamInfo<HostVariation>& info) { return std::string(info.param.name); });

// The host's own statuses when it cannot drive the component.
struct HostFault {
    const char* name;
    // Receives the path of the package's ostrelcomp.dll before the host runs and may delete or
    // overwrite it.
    std::function<void(const fs::path& library)> prepare;  // replaces the package's component library
    // An empty text leaves the environment unchanged.
    const char* misbehaviour;                              // the misbehaving component's "MISBEHAVE"
    int hostStatus;
    std::string says;
};

void PrintTo(const HostFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class HostRunFaults : public HostRun, public ::testing::WithParamInterface<HostFault> {};

// Each fault breaks the component library or its behaviour, then checks the host's exit code, its
// message and its host-status line.
TEST_P(HostRunFaults, EndWithTheHostsOwnStatus)
{
    const HostFault& fault = GetParam();
    fault.prepare(package_ / "ostrelcomp.dll");
    // Only a non-empty misbehaviour is written into the description's environment section.
    if (*fault.misbehaviour != '\0') {
        editDescription([&](auto& d) { d["environment"]["MISBEHAVE"] = fault.misbehaviour; });
    }
    const auto [output, exitCode] = runHost({});
    EXPECT_EQ(exitCode, fault.hostStatus) << output;
    EXPECT_NE(output.find(fault.says), std::string::npos) << output;
    EXPECT_NE(output.find("Host status: " + std::to_string(fault.hostStatus) + "\n"), std::string::npos) << output;
}

void copyOver(const char* from, const fs::path& to)
{
    // overwrite_existing is needed because the package already holds the built library; without it
    // copy_file throws and the fault is never prepared.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The faults run from a missing or unloadable file (10), a library lacking the needed exports
// (11), a wrong interface version (12) to an overrun text buffer (13).
INSTANTIATE_TEST_SUITE_P(
    HostRun, HostRunFaults,
    ::testing::Values(
        HostFault{"LibraryMissing", [](const fs::path& l) { fs::remove(l); }, "", 10,
                  "Cannot load C:\\Kestrum\\Package\\ostrelcomp.dll"},
        HostFault{"NotALibrary", [](const fs::path& l) { std::ofstream(l) << "MZ not a library"; }, "", 10,
                  "Cannot load C:\\Kestrum\\Package\\ostrelcomp.dll"},
        HostFault{"ExportMissing", [](const fs::path& l) { copyOver(OSTREL_PROBE_MODULE_PATH, l); }, "", 11,
                  "does not export GetInterfaceVersion, GetProperty and Install"},
        HostFault{"UnknownInterfaceVersion",
                  [](const fs::path& l) { copyOver(OSTREL_MISBEHAVING_COMPONENT_PATH, l); }, "version", 12,
                  "Interface version: 99 (answer 1)\nThe host knows only interface version 100\n"},
        HostFault{"TextBufferOverrun",
                  [](const fs::path& l) { copyOver(OSTREL_MISBEHAVING_COMPONENT_PATH, l); }, "overrun", 13,
                  "*** Install wrote past the end of its 4096-unit text buffer ***"}),
    [](const ::testing::TestParamInfo<HostFault>& info) { return std::string(info.param.name); });

} // namespace
