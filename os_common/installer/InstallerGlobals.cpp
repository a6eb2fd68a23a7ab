#include "os_common/installer/InstallerGlobals.h"

namespace Ostrel {

const std::string taskXmlName = "TASK.xml";
const std::string deferredSelectionOption = "Use deferred update on selected devices";
const std::string componentLogName = "brlsetup.log";
std::string apiVerboseLogPath = "ravidir_debug.log";
const uint32_t componentBuildNumber = 1042;
const std::vector<std::string> cpldProductIds = {
    "0101E0B1", "0201E0B1", "0301E0B1", "0401E0B1", "0110E0B1", "0111E0B1", "0112E0B1", "0113E0B1", "0114E0B1",
};
const std::string availableCpldRevision = "2";
const std::string manualPowerCycleAdvice =
    "Please perform a complete power cycle (un-plug and re-plug the power cord) to the server for CPLD upgrade to "
    "take effect.";

PrintInterface* engineeringLogPrinter = nullptr;
PrintInterface* hostLogPrinter = nullptr;
OptionParser* globalOptionParser = nullptr;

} // namespace Ostrel
