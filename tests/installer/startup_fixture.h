#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os_common/installer/Installer.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/logging/ComponentLogger.h"
#include "platform/file.h"
#include "platform/testing.h"
#include "sim/machine.h"
#include "sim/management_processor.h"
#include "sim/request_log.h"

namespace installertest {

// An installer whose members the tests reach.
class TestInstaller : public Ostrel::Installer {
public:
    using Installer::Installer;

    OptionParser& parser() { return optionParser_; }
    hal::DeviceSet& candidateSet() { return candidates_; }
    void setStartTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
    {
        startTime_ = SYSTEMTIME{};
        startTime_.wYear = year;
        startTime_.wMonth = month;
        startTime_.wDay = day;
        startTime_.wHour = hour;
        startTime_.wMinute = minute;
        startTime_.wSecond = second;
    }
};

inline void writeFile(const std::u16string& path, const std::string& text)
{
    FILE* file = _wfopen(path.c_str(), u"wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

inline std::string readFile(const std::u16string& path)
{
    std::string text;
    if (FILE* file = _wfopen(path.c_str(), u"rb")) {
        char chunk[1024];
        size_t read = 0;
        while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, read);
        }
        std::fclose(file);
    }
    return text;
}

// A logger whose terminal buffers the tests read.
class TestLogger : public ComponentLogger {
public:
    std::string consoleText() const { return consoleBuffer_.str(); }
    std::string errorText() const { return errorBuffer_.str(); }
};

// A complete component description file with the given file name element.
inline std::string componentXml(const std::string& fileName = "ZK100234.xml", const std::string& category = "2900213")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<component>\n"
           "  <filename>" + fileName + "</filename>\n"
           "  <version value=\"1.00\"/>\n"
           "  <category key=\"" + category + "\"/>\n"
           "  <name><name_xlate lang=\"en\">Drive Firmware Update</name_xlate></name>\n"
           "  <alt_name><alt_name_xlate lang=\"en\">Drive Firmware</alt_name_xlate></alt_name>\n"
           "  <sw_keys><sw_keys_and><sw_key name=\"XQSIM0600\">"
           "<sw_key_expectedpath>firmware:sd:SAS</sw_key_expectedpath></sw_key></sw_keys_and></sw_keys>\n"
           "</component>\n";
}

// Makes the current machine a fresh default one, with a management processor
// or without.
inline void useMachine(bool managementProcessor)
{
    plat::test::resetMachine();
    auto machine = sim::Machine::makeDefault();
    if (managementProcessor) {
        machine->managementProcessor = sim::ManagementProcessorDescription{};
    }
    sim::setCurrentMachine(std::move(machine));
}

// How many requests of the command the request log holds.
inline size_t requestCount(const std::string& command)
{
    size_t n = 0;
    for (const sim::RequestRecord& r : sim::requestLog().entries()) {
        n += r.command == command ? 1 : 0;
    }
    return n;
}

// A fresh machine whose current directory is C:\ and an installer over a
// logger of its own.
class InstallerFixture : public testing::Test {
protected:
    void SetUp() override
    {
        plat::test::resetMachine();
        logger = std::make_unique<TestLogger>();
        installer = std::make_unique<TestInstaller>(logger.get());
    }

    void TearDown() override
    {
        installer.reset();
        logger.reset();
    }

    // Registers the options and runs the argument step on "host" + args.
    void parse(const std::vector<std::string>& args)
    {
        installer->registerOptions();
        std::vector<std::string> all = {"host"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) {
            argv.push_back(arg.data());
        }
        installer->parseArguments(static_cast<int>(argv.size()), argv.data());
    }

    // What each stream received, with its line ends back to "\n".
    std::string host() const { return unix(logger->hostStream()->getHistory()); }
    std::string console() const { return unix(logger->consoleText()); }
    std::string errors() const { return unix(logger->errorText()); }
    std::string engineeringLog() const { return unix(logger->engineeringLog()->getHistory()); }

    static std::string unix(std::string text)
    {
        std::erase(text, '\r');
        return text;
    }

    std::unique_ptr<TestLogger> logger;
    std::unique_ptr<TestInstaller> installer;
};

// Runs the call and answers the exit exception's status and details, or
// status -1 when nothing was thrown.
template <typename Call>
std::pair<int32_t, std::string> exitOf(Call call)
{
    try {
        call();
    } catch (const Ostrel::Installer::InstallerExitException& e) {
        return {e.exitStatus(), e.what()};
    }
    return {-1, std::string()};
}

} // namespace installertest
