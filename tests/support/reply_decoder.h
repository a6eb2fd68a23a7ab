// Decodes a simulated device's raw reply with a reader no one here wrote:
// the reply goes to a file and the named sg3_utils or sdparm program reads
// it. A missing program fails the test rather than skipping it (scripts/deps
// installs them).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace testsupport {

struct Decoded {
    bool ran = false;
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `arguments`, in which "{}" stands for the reply's file
// ("--inhex={}"), and collects what it prints.
inline Decoded decodeReply(const std::string& program, std::vector<std::string> arguments,
                           const std::vector<uint8_t>& reply) {
    namespace fs = std::filesystem;
    Decoded decoded;
    std::string folder = (fs::temp_directory_path() / "ostrel-reply-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a folder for the reply";
        return decoded;
    }
    const std::string file = folder + "/reply.bin";
    const std::string outFile = folder + "/out.txt";
    const std::string errFile = folder + "/err.txt";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(reply.data()),
                                                static_cast<std::streamsize>(reply.size()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& a : arguments) {
        if (auto at = a.find("{}"); at != std::string::npos) {
            a.replace(at, 2, file);
        }
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << program << " cannot be run (" << std::strerror(spawned)
                      << "); scripts/deps installs sg3-utils and sdparm";
        fs::remove_all(folder);
        return decoded;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    decoded.ran = true;
    decoded.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto slurp = [](const std::string& path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    };
    decoded.out = slurp(outFile);
    decoded.err = slurp(errFile);
    fs::remove_all(folder);
    return decoded;
}

} // namespace testsupport
