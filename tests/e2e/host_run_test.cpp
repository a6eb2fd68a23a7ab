// Runs the stand-in host on a scratch copy of the example machine with the
// sample package and the built component library, as scripts/run does.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace fs = std::filesystem;

namespace {

class HostRun : public ::testing::Test {
protected:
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
        fs::path drive;
        for (auto& d : description["drives"]) {
            d["copy"] = false;
            const std::string letter = d.value("letter", "");
            if (!letter.empty() && (letter[0] == 'C' || letter[0] == 'c')) {
                const fs::path folder = d.value("folder", "");
                drive = folder.is_absolute() ? folder : machine_ / folder;
            }
        }
        ASSERT_FALSE(drive.empty()) << "the example machine has no drive C:";
        std::ofstream(machine_ / "machine.json") << description.dump(2);

        package_ = drive / "Kestrum" / "Package";
        fs::create_directories(package_);
        fs::copy(source / "package", package_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(OSTREL_COMPONENT_PATH, package_ / "ostrelcomp.dll", fs::copy_options::overwrite_existing);
        fs::copy_file(OSTREL_HOST_PATH, package_ / "kestrum_host", fs::copy_options::overwrite_existing);
    }

    void TearDown() override { fs::remove_all(scratch_); }

    // Runs the host in the package folder; answers its output and exit code.
    std::pair<std::string, int> runHost(const std::string& options)
    {
        const std::string command = "cd '" + package_.string() + "' && OSTREL_MACHINE='" +
                                    (machine_ / "machine.json").string() + "' ./kestrum_host " + options + " 2>&1";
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

    fs::path scratch_;
    fs::path machine_;
    fs::path package_;
};

TEST_F(HostRun, SamplePackageRunsToItsSummary)
{
    const auto [output, exitCode] = runHost("/s");
    EXPECT_EQ(exitCode, 3) << output;
    EXPECT_NE(output.find("Interface version: 100 (answer 1)"), std::string::npos) << output;
    EXPECT_NE(output.find("============ Summary ============\nOstrel Finished\nExit Status: 3\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("Install returned 3"), std::string::npos) << output;
    EXPECT_NE(output.find("Host status: 3"), std::string::npos) << output;

    // The component log lies in the machine's log folder and holds the summary.
    std::ifstream log(package_.parent_path().parent_path() / "ridurerad" / "log" / "brlsetup.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Ostrel Finished\r\nExit Status: 3\r\n"), std::string::npos) << text;
}

} // namespace
