#include "os_common/hal/storageApiVelk/StorageApiVelk.h"

#include "os_common/generic/TextFunctions.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/PrintInterface.h"
#include "os_common/ui/OptionParser.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Library.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/OutputStreamToFile.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/RegistrationLists.h"

namespace hal {

namespace {

constexpr const char* kVerboseLogOption = "api-verbose-log";

// With "api-verbose-log" on the command line, the library's debug messages
// whose category shares a bit with the option's hexadecimal mask are appended
// to the verbose log file for the rest of the process.
void attachVerboseLog()
{
    const OptionParser* parser = Ostrel::globalOptionParser;
    if (parser == nullptr || !parser->isSet(kVerboseLogOption)) {
        return;
    }
    const std::string value = parser->getValue(kVerboseLogOption);
    const int mask = stringToInt(value, 16);
    if (Ostrel::engineeringLogPrinter != nullptr) {
        Ostrel::engineeringLogPrinter->printf("Debug Mask option: %s\n", value.c_str());
    }
    Common::OutputStreamToFile::Options options;
    options.append = true;
    const Common::shared_ptr<Common::OutputStream> stream(
        new Common::OutputStreamToFile(Ostrel::apiVerboseLogPath, options));
    Common::AddDebugLogStream(mask, stream);
}

} // namespace

void StorageApiVelk::configureLibrary()
{
    // No device-tree dump and no operation timing.
    const bool off = false;
    Core::InitializeLibrary(off, off);
    Operations::RegisterOperations();
    Operations::RegisterFlashOperations();
    attachVerboseLog();
    // The discoveries, pass-throughs and flashes this component relies on;
    // every other operation keeps the state its registration gave it.
    for (const Operations::EnablePair& pair : Operations::EnableList()) {
        Core::OperationRegistry::EnableOperation(pair.typeName, pair.operationName);
    }
}

} // namespace hal
