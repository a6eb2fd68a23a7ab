#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OptionParser;
class PrintInterface;

namespace Ostrel {

// Process-wide values of the installer's start-up, created when the library
// loads.
extern const std::string taskXmlName;              // "TASK.xml"
extern const std::string deferredSelectionOption;  // the selection/discovery user option
extern const std::string componentLogName;         // "brlsetup.log"
// The storage library's verbose API log: "ravidir_debug.log" until start-up
// names it after the component and the start time.
extern std::string apiVerboseLogPath;
// The component's build number, printed by the version report; its decimal
// text is also the seed of the firmware-image key.
extern const uint32_t componentBuildNumber;
// The array controllers that carry a CPLD, by product id as
// hal::DeviceBase::getProductId gives it (upper-case hexadecimal), and the
// CPLD revision this package brings.
extern const std::vector<std::string> cpldProductIds;
extern const std::string availableCpldRevision;  // "2"
// What the user is asked to do when the CPLD update needs a power cycle the
// component could not request.
extern const std::string manualPowerCycleAdvice;

// Set by device discovery for the storage bridge, which prints its trace
// lines to both streams and reads its options through the parser. Null until
// discovery runs; never cleared.
extern PrintInterface* engineeringLogPrinter;
extern PrintInterface* hostLogPrinter;
extern OptionParser* globalOptionParser;

} // namespace Ostrel
