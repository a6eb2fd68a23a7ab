#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os_common/hal/deviceBase.h"
#include "os_common/installer/DiscoveryRoot.h"
#include "os_common/ui/OptionParser.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "os_common/xml/file/TaskXmlHandler.h"
#include "platform/types.h"

class ComponentLogger;

namespace Ostrel {

class Decoder;
class FlashTask;

// The update orchestrator: start-up from the command line while the library
// loads, the flash phase on Install, and the management-processor channel.
class Installer {
public:
    class InstallerExitException;
    class FlashNotRequiredException;
    class NoFlashAttemptMadeException;
    class EarlyReturnSuccess;
    class DependencyOrToolException;
    // Option filters of the flash phase.
    class DeviceFilter;
    class DeviceVendorFilter;
    class DeviceFirmwareFilter;
    class DowngradeFilter;
    class RewriteFilter;

    explicit Installer(ComponentLogger* logger);
    virtual ~Installer() = default;

    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    // Start-up sequence; returns when the update may run, otherwise throws an
    // InstallerExitException carrying the run's internal status.
    void init(int argc, char** argv);

    // The update run; always ends by throwing an InstallerExitException whose
    // status is the run's internal status.
    [[noreturn]] void flash();

    // Management-processor channel, used on the host's thread only.
    // Opens the channel; when the channel library is missing or refuses, the
    // channel stays closed for the run and the failure is logged.
    void openChannel();
    // One auxiliary power-cycle request; true when the management processor
    // accepted it.
    bool requestAuxPowerCycle();
    // Up to three power-cycle requests while the channel is open, each try
    // logged; true at the first accepted one.
    bool tryAuxPowerCycle();
    // The start-up step of "aux-power-cycle": ends the run as not attempted
    // when a request was accepted, else as a failure with the advice to cycle
    // the power by hand.
    [[noreturn]] void runAuxPowerCycle();
    // Closes the management-processor channel when it was opened.
    void closeChannel();

    // Flash phase. Task kind (0 host task, 1 disk task) to group key to the
    // devices of one task.
    using GroupMap = std::map<int32_t, std::map<std::string, hal::DeviceSet>>;
    using TaskList = std::vector<std::unique_ptr<FlashTask>>;

    // The devices the selection file at the path selects among the candidates.
    hal::DeviceSet readSelection(const std::string& path);
    // Ends the run when a selected device is not itself one of the allowed
    // devices (a device of the same id is another device).
    static void requireAllowed(const hal::DeviceSet& selected, const hal::DeviceSet& allowed);
    // Filters, groups and flashes the devices; always ends by throwing an
    // InstallerExitException carrying the final status.
    [[noreturn]] void runFlash(hal::DeviceSet devices);
    // Removes the devices the option filters and the deferred check refuse
    // and reports them; ends the run when none is left.
    void applyOptionFilters(hal::DeviceSet& devices);
    // Sets every device deferred and moves out, into the answer, those that
    // cannot flash deferred (none with a selection file).
    hal::DeviceSet removeNonDeferred(hal::DeviceSet& devices);
    static GroupMap groupDevices(const hal::DeviceSet& devices);
    // The firmware-image decoder each task copies.
    Decoder makeDecoder();
    // Runs the tasks in order on one worker thread; false when a worker was
    // stopped for its time-out or failed.
    bool runTasks(const TaskList& tasks);
    // The highest task status and the message of the first task that reached
    // it; prints every task's summary.
    int32_t finalStatus(const TaskList& tasks, std::string& message);
    // After a deferred success: asks for the auxiliary power cycle when a
    // listed controller's CPLD revision is not the package's.
    void checkCpldRevisions(const TaskList& tasks);

    const OptionParser& optionParser() const { return optionParser_; }

    // Start-up steps, in the order init runs them. Each ends normally or
    // throws an InstallerExitException; any other failure inside a step
    // becomes a DependencyOrToolException naming the step.
    void registerOptions();
    // Logs the arguments, parses them and validates the options.
    void parseArguments(int argc, char** argv);
    void validateArguments();
    void announceVersion();
    void readTaskXml();
    void readComponentXml();
    // Names the storage library's verbose API log; returns the path.
    std::string setApiVerboseLogPath();
    void reportOsInformation();
    // Mirrors the storage interface's devices into the tree and prints it.
    void discoverDevices();
    // Writes the discovery document of the candidates (the default path when
    // the given one is empty).
    void writeDiscoveryXml(const std::string& path);

    // Four lines: file name and name, version, build, storage library version.
    std::string versionReport();
    static std::string currentDirectory();
    static std::string findTaskXml();
    static std::string findComponentXml();
    // Whether the discovery option must carry an argument (two environment
    // variables decide).
    static bool discoveryArgumentRequired();

    const ComponentXmlHandler& componentXml() const { return componentXml_; }
    const TaskXmlHandler& taskXml() const { return taskXml_; }
    const hal::DeviceSet& candidates() const { return candidates_; }
    DiscoveryRoot& discoveryRoot() { return discoveryRoot_; }

    // The candidate step of start-up: the support filters, the flash kinds
    // and the summary for the host; answers the new tally of devices skipped
    // by the component.
    int32_t identifyCandidates();
    // Fills supportedDevices_ (the devices of a listed model or type) and
    // candidates_ (those that passed every filter) and prints the reports.
    void applySupportFilters();
    // Gives every candidate a flash kind it supports; drops those that have none.
    void resolveFlashKinds();
    // The supported device shown as oldest: the oldest controller, else the
    // oldest other device, else the oldest drive; null when none.
    hal::DeviceBase* oldestDevice() const;
    // The host's candidate-device text: seven tabs, then each supported
    // controller or enclosure processor with its firmware version.
    std::string candidateText() const;
    // How the supported devices compare with the package: 1 some older,
    // 2 some equal, 3 every one newer, 0 no supported device.
    int32_t installerState();

    // Log locations.
    static std::string logDirectory();
    static std::string componentLogPath();
    std::string componentName() const;
    std::string engineeringLogPath(const char* directory) const;

protected:
    SYSTEMTIME startTime_;
    OptionParser optionParser_;
    ComponentXmlHandler componentXml_;
    TaskXmlHandler taskXml_;
    hal::DeviceSet supportedDevices_;
    hal::DeviceSet candidates_;
    ComponentLogger* logger_;
    DiscoveryRoot discoveryRoot_;

private:
    // Channel steps: each answers 0 or a channel status.
    int32_t initializeChannel();
    int32_t createChannel();
    int32_t exchangePacket(uint8_t* request, uint8_t* response);
    int32_t sendPacket(const uint8_t* request);
    int32_t receivePacket(uint8_t* response);

    bool channelReady_ = false;
    uint32_t channelSequence_ = 0;
    void* channelHandle_ = nullptr;
};

} // namespace Ostrel
