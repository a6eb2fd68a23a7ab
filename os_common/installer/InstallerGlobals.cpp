#include "os_common/installer/InstallerGlobals.h"

namespace Ostrel {

const std::string taskXmlName = "TASK.xml";
const std::string deferredSelectionOption = "Use deferred update on selected devices";
const std::string componentLogName = "brlsetup.log";
std::string apiVerboseLogPath = "ravidir_debug.log";
const uint32_t componentBuildNumber = 1042;

PrintInterface* engineeringLogPrinter = nullptr;
PrintInterface* hostLogPrinter = nullptr;
OptionParser* globalOptionParser = nullptr;

} // namespace Ostrel
