// Runs the stand-in host on a scratch copy of the example machine with the
// sample package and the built component library, as scripts/run does.

#include <gtest/gtest.h>

#include <expat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Parses an XML document with Expat (its 8-bit build, independent of the
// component's own reader); answers the name of its root element,
// or an empty string with the parser's complaint in `error`.
std::string xmlRootElement(const std::string& document, std::string& error)
{
    std::string root;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &root);
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char**) {
        auto* first = static_cast<std::string*>(data);
        if (first->empty()) {
            *first = name;
        }
    });
    if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) != XML_STATUS_OK) {
        error = XML_ErrorString(XML_GetErrorCode(parser));
        root.clear();
    }
    XML_ParserFree(parser);
    return root;
}

class HostRun : public ::testing::Test {
protected:
    // Makes a fresh scratch copy of the example machine whose drive C: holds
    // the package folder with the sample package, the component library and
    // the host.
    void SetUp() override
    {
        scratch_ = fs::temp_directory_path() / ("ostrel_e2e_" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
        const fs::path source = fs::path(OSTREL_SOURCE_DIR) / "examples";
        machine_ = scratch_ / "machine";
        fs::create_directories(scratch_);
        fs::copy(source / "machine", machine_, fs::copy_options::recursive);

        // The scratch copy is the machine itself: its drive folders are used in place.
        nlohmann::json description;
        {
            std::ifstream in(machine_ / "machine.json");
            ASSERT_TRUE(in) << "the example machine has no machine.json";
            in >> description;
        }
        for (auto& d : description["drives"]) {
            d["copy"] = false;
            const std::string letter = d.value("letter", "");
            if (!letter.empty() && (letter[0] == 'C' || letter[0] == 'c')) {
                const fs::path folder = d.value("folder", "");
                drive_ = folder.is_absolute() ? folder : machine_ / folder;
            }
        }
        ASSERT_FALSE(drive_.empty()) << "the example machine has no drive C:";
        std::ofstream(machine_ / "machine.json") << description.dump(2);

        package_ = drive_ / "Kestrum" / "Package";
        fs::create_directories(package_);
        fs::copy(source / "package", package_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(OSTREL_COMPONENT_PATH, package_ / "ostrelcomp.dll", fs::copy_options::overwrite_existing);
        fs::copy_file(OSTREL_HOST_PATH, package_ / "kestrum_host", fs::copy_options::overwrite_existing);

        // The component is named after its description file (ZK....xml).
        for (const auto& entry : fs::directory_iterator(package_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("ZK", 0) == 0 && entry.path().extension() == ".xml") {
                componentName_ = entry.path().stem().string();
            }
        }
        ASSERT_FALSE(componentName_.empty()) << "the sample package has no component description file";
    }

    void TearDown() override { fs::remove_all(scratch_); }

    // Runs the host in the package folder with the component's options;
    // answers its output and exit code.
    std::pair<std::string, int> runHost(const std::vector<std::string>& options)
    {
        std::string command = "cd '" + package_.string() + "' && OSTREL_MACHINE='" +
                              (machine_ / "machine.json").string() + "' ./kestrum_host";
        for (const std::string& option : options) {
            command += " '" + option + "'";
        }
        command += " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return {"cannot start the host", -1};
        }
        std::string output;
        char chunk[4096];
        size_t read = 0;
        while ((read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, read);
        }
        const int status = ::pclose(pipe);
        return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    // The machine's log folder, C:\ridurerad\log.
    fs::path logFolder() const { return drive_ / "ridurerad" / "log"; }

    fs::path scratch_;
    fs::path machine_;
    fs::path drive_;
    fs::path package_;
    std::string componentName_;
};

TEST_F(HostRun, SamplePackageRunsToItsSummary)
{
    const auto [output, exitCode] = runHost({"/s"});
    EXPECT_EQ(exitCode, 3) << output;
    EXPECT_NE(output.find("Interface version: 100 (answer 1)"), std::string::npos) << output;
    EXPECT_NE(output.find("============ Summary ============\nOstrel Finished\nExit Status: 3\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("Install returned 3"), std::string::npos) << output;
    EXPECT_NE(output.find("Host status: 3"), std::string::npos) << output;

    // The component log lies in the machine's log folder and holds the summary.
    const std::string text = readText(logFolder() / "brlsetup.log");
    EXPECT_NE(text.find("Ostrel Finished\r\nExit Status: 3\r\n"), std::string::npos) << text;
}

// One run of the host with the component's options and what it must show.
struct OptionRun {
    const char* name;
    std::vector<std::string> options;
    int hostStatus;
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

class HostRunOptions : public HostRun, public ::testing::WithParamInterface<OptionRun> {};

TEST_P(HostRunOptions, EndsWithTheStatusAndTextsOfItsOptions)
{
    const OptionRun& run = GetParam();
    const auto [output, exitCode] = runHost(run.options);
    EXPECT_EQ(exitCode, run.hostStatus) << output;
    const std::string status = std::to_string(run.hostStatus);
    EXPECT_NE(output.find("============ Summary ============\nOstrel Finished\n"), std::string::npos) << output;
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
    std::string commandLine = "Run with " + std::to_string(run.options.size() + 1) +
                              " Command Argument(s): C:\\Kestrum\\Package\\kestrum_host ";
    for (const std::string& option : run.options) {
        commandLine += option + " ";
    }
    EXPECT_EQ(log.rfind(commandLine, 0), 0u) << log;
    EXPECT_NE(log.find("Ostrel Finished\r\nExit Status: " + status + "\r\n"), std::string::npos) << log;
    for (const std::string& text : run.logHas) {
        EXPECT_NE(log.find(text), std::string::npos) << "missing <" << text << "> in\n" << log;
    }
    for (const std::string& text : run.logLacks) {
        EXPECT_EQ(log.find(text), std::string::npos) << "unexpected <" << text << "> in\n" << log;
    }

    const fs::path discoveryPath = logFolder() / (componentName_ + "_disc.xml");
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
    EXPECT_EQ(xmlRootElement(document, error), "xq_rom_discovery") << error << "\n" << document;
}

const std::string kNotAttempted =
    "Update not attempted (or interrupted). All selected devices are either up-to-date or have newer versions "
    "installed.";
const std::string kFatal = "A fatal error occurred. See engineering log for details.";

INSTANTIATE_TEST_SUITE_P(
    HostRun, HostRunOptions,
    ::testing::Values(
        OptionRun{"NoOptions", {}, 3, {"Exit Status: 3\n" + kNotAttempted + "\n"},
                  {"Attempting to open TASK XML file: .\\TASK.xml\r\n"}, {}, false},
        OptionRun{"Discovery", {"/d"}, 3, {"Exit Status: 3\nDevice discovery complete\n", kNotAttempted}, {}, {},
                  true},
        OptionRun{"Usage",
                  {"/?"},
                  3,
                  {"  /?                                Show this help dialog\r\n",
                   "  /d [ARG]                          Generate discovery XML file only\r\n",
                   "  /u <ARG>                          Use the specified XML file to select which devices to flash\r\n",
                   "Exit Status: 3\n", kNotAttempted},
                  {"Component Version: 1.00\r\n"},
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

} // namespace
