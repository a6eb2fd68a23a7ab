// The component's options: the bytes are the process's command line in
// UTF-16 (little-endian units; an odd last byte is dropped), split and
// converted as the library does when it is loaded, then registered, parsed
// and checked as the installer does at start-up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "os_common/installer/CommandLineArguments.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/logging/ComponentLogger.h"
#include "platform/testing.h"

namespace {

// An installer whose option parser the target reads.
class OptionInstaller : public Ostrel::Installer {
public:
    using Installer::Installer;
    const OptionParser& parser() const { return optionParser_; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    plat::test::resetMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string commandLine(size / 2, u'\0');
    for (size_t i = 0; i < commandLine.size(); ++i) {
        commandLine[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    plat::test::setCommandLine(commandLine);
    Ostrel::CommandLineArguments arguments;
    if (!arguments.valid()) {
        return 0;
    }
    ComponentLogger logger;
    OptionInstaller installer(&logger);
    try {
        installer.registerOptions();
        installer.parseArguments(arguments.count(), arguments.argv());
    } catch (const Ostrel::Installer::InstallerExitException&) {
        // A refused command line, or one that asks only for the help or the version.
    }
    const OptionParser& parser = installer.parser();
    for (const OptionParser::OptionRecord& record : parser.records()) {
        if (!record.longName.empty() && parser.isSet(record.longName)) {
            parser.getValue(record.longName);
        }
    }
    parser.arguments();
    parser.usage();
    return 0;
}
