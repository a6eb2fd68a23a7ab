// The end-to-end fixture: a scratch copy of the example machine with the
// sample package, the built component library and the host, as scripts/run
// makes it, and runs of the host there.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace e2etest {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Answers what a shell command printed and its exit code.
inline std::pair<std::string, int> runCommand(const std::string& command)
{
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return {"cannot start " + command, -1};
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

inline size_t count(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++found;
    }
    return found;
}

class HostRun : public ::testing::Test {
protected:
    // Makes a fresh scratch machine as scripts/run does: the example machine
    // whose drive C: holds the package folder with the sample package, the
    // component library and the host.
    void SetUp() override
    {
        scratch_ = fs::temp_directory_path() / ("ostrel_e2e_" + std::to_string(::getpid()));
        const auto [output, status] = runCommand(std::string("'") + OSTREL_SOURCE_DIR + "/scripts/scratch-machine' '" +
                                                 scratch_.string() + "' '" + OSTREL_COMPONENT_PATH + "' '" +
                                                 OSTREL_HOST_PATH + "'");
        ASSERT_EQ(status, 0) << output;
        package_ = output.substr(0, output.find('\n'));
        ASSERT_EQ(package_.filename(), "Package") << output;
        drive_ = package_.parent_path().parent_path();
        description_ = scratch_ / "machine" / "machine.json";

        nameComponent();

        // The runs' waits (the drives' flashes, the channel's settling wait)
        // pass on the machine's clock, not the test's.
        editDescription([](auto& d) { d["clock"] = {{"time", "virtual"}}; });
    }

    // The component is named after its package's description file (ZK....xml).
    void nameComponent()
    {
        componentName_.clear();
        for (const auto& entry : fs::directory_iterator(package_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("ZK", 0) == 0 && entry.path().extension() == ".xml") {
                componentName_ = entry.path().stem().string();
            }
        }
        ASSERT_FALSE(componentName_.empty()) << package_ << " has no component description file";
    }

    // Runs the host in another package folder that scripts/scratch-machine
    // made on C: (C:\Kestrum\<folder>) from now on.
    void usePackage(const std::string& folder)
    {
        package_ = drive_ / "Kestrum" / folder;
        nameComponent();
    }

    // Changes the scratch machine's description.
    void editDescription(const std::function<void(nlohmann::ordered_json&)>& edit)
    {
        nlohmann::ordered_json description;
        {
            std::ifstream in(description_);
            in >> description;
        }
        edit(description);
        std::ofstream(description_) << description.dump(2);
    }

    // Has the scratch machine log every request its storage receives.
    void logRequests()
    {
        editDescription([](auto& d) { d["storage"]["requestLog"] = "requests.jsonl"; });
    }

    // The records of the request log, in order.
    std::vector<nlohmann::json> loggedRequests() const
    {
        std::vector<nlohmann::json> records;
        std::ifstream in(scratch_ / "machine" / "requests.jsonl");
        for (std::string line; std::getline(in, line);) {
            records.push_back(nlohmann::json::parse(line));
        }
        return records;
    }

    void TearDown() override { fs::remove_all(scratch_); }

    // Runs the host in the package folder with the component's options;
    // answers its output and exit code.
    std::pair<std::string, int> runHost(const std::vector<std::string>& options)
    {
        std::string command = "cd '" + package_.string() + "' && OSTREL_MACHINE='" + description_.string() +
                              "' ./kestrum_host";
        for (const std::string& option : options) {
            command += " '" + option + "'";
        }
        return runCommand(command);
    }

    // What the machine keeps of its devices for the next run, by device name.
    nlohmann::json deviceState() const
    {
        return nlohmann::json::parse(readText(scratch_ / "machine" / "device-state.json"));
    }

    // The machine's log folder, C:\ridurerad\log.
    fs::path logFolder() const { return drive_ / "ridurerad" / "log"; }

    // The text of the engineering log a verbose run kept (<component>_<time>.log),
    // or an empty text when there is none.
    std::string engineeringLog() const
    {
        std::string log;
        for (const auto& entry : fs::directory_iterator(logFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(componentName_ + "_", 0) == 0 && entry.path().extension() == ".log") {
                log = readText(entry.path());
            }
        }
        return log;
    }

    fs::path scratch_;
    fs::path description_;
    fs::path drive_;
    fs::path package_;
    std::string componentName_;
};

} // namespace e2etest
