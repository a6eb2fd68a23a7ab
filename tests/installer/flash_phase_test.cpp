/*
 * Drives the installer's flash phase against a scripted storage interface and a simulated machine.
 * It covers option filtering of candidates, grouping of devices, the final status chosen from task
 * outcomes, CPLD power-cycle handling, clean-up after a killed task, selection files, and the
 * component's clean-up on unload. FlashPhase installs the storage double as the global storage
 * interface and makes a fresh logger and installer. start() must run before calls that read
 * options or candidates, because it parses the options, reads the package XML and sets the
 * candidate set. exitOf answers -1 when its call returns, or else the thrown exit status and
 * details.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "os_common/flash/DiskFlashTask.h"
#include "os_common/flash/FlashTask.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/image/Decoder.h"
#include "os_common/installer/ComponentExports.h"
#include "os_common/installer/ComponentMain.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/installer/KestrumStatus.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/testing.h"
#include "platform/thread.h"
#include "selection/filter_tree_fixture.h"
#include "sim/machine.h"
#include "sim/management_processor.h"
#include "startup_fixture.h"

namespace {

using installertest::exitOf;
using Ostrel::FlashTask;
using selectiontest::idsOf;

// A task whose outcome the test sets, as a run of its devices would.
class OutcomeTask : public Ostrel::DiskFlashTask {
public:
    using DiskFlashTask::DiskFlashTask;

    // Writes the task's status and message directly, so finalStatus and checkCpldRevisions read
    // them as if the task's devices had been flashed.
    void setOutcome(int32_t outcome, const std::string& message)
    {
        status = outcome;
        statusMessage_ = message;
    }
};

// The flash phase of an installer over a machine on the scripted storage
// interface, with the package at version 1.00 in C:\ (no firmware files, so
// every image version is the package's).
class FlashPhase : public selectiontest::FilterTree {
protected:
    void SetUp() override
    {
        plat::test::resetMachine();
        installertest::writeFile(u"C:\\ZK100234.xml", installertest::componentXml());
        logger = std::make_unique<installertest::TestLogger>();
        installer = std::make_unique<installertest::TestInstaller>(logger.get());
        // Cleared again in TearDown, so nothing after the test reaches this fixture's storage
        // double once it is destroyed.
        storageInterfaceObject() = &api;
        // The interrupt flag is static, so a flag left set by an earlier test would carry over
        // into this one.
        FlashTask::interruptRequested = false;
    }

    void TearDown() override
    {
        storageInterfaceObject() = nullptr;
        installer.reset();
    }

    // The options (and the package) of a run, then the candidates.
    void start(std::vector<std::string> args, const std::vector<std::string>& candidates)
    {
        installer->registerOptions();
        // parseArguments takes the first element as the program name, so real options start at the
        // second.
        args.insert(args.begin(), "host");
        std::vector<char*> argv;
        for (std::string& arg : args) {
            // The pointers refer into args, which lives until start returns, after parseArguments
            // is done with them.
            argv.push_back(arg.data());
        }
        installer->parseArguments(static_cast<int>(argv.size()), argv.data());
        installer->readComponentXml();
        installer->candidateSet() = setOf(candidates);
    }

    // A fresh installer and logger over the same machine, for the next case.
    void renew()
    {
        // The old installer is destroyed first because it holds the old logger's pointer.
        // Replacing the logger first would leave that installer with a dangling pointer while it
        // is destroyed.
        installer.reset();
        logger = std::make_unique<installertest::TestLogger>();
        installer = std::make_unique<installertest::TestInstaller>(logger.get());
    }

    int32_t flashKind(const std::string& id) { return dynamic_cast<hal::FlashDeviceBase*>(node(id))->flashKind; }

    std::unique_ptr<OutcomeTask> task(const std::vector<std::string>& ids, int32_t outcome = 0,
                                      const std::string& message = "")
    {
        // Only the device set and the outcome matter to the callers. The other collaborators are
        // left null.
        auto made = std::make_unique<OutcomeTask>(setOf(ids), decoder, ".", nullptr, nullptr, logger.get(), nullptr);
        made->setOutcome(outcome, message);
        return made;
    }

    static std::string unix(std::string text)
    {
        // Carriage returns are removed, so expected texts can use plain \n line ends.
        std::erase(text, '\r');
        return text;
    }
    std::string host() const { return unix(logger->hostStream()->getHistory()); }
    std::string engineeringLog() const { return unix(logger->engineeringLog()->getHistory()); }

    plat::test::VirtualClockScope clock;
    std::unique_ptr<installertest::TestLogger> logger;
    std::unique_ptr<installertest::TestInstaller> installer;
    Ostrel::Decoder decoder{0, 0, 64, nullptr};
};

// C1 array controller at 0.50 with the maker's drives D1 (0.50), D2 (1.00,
// the package's version) and D3 (2.00, newer), and D4 of another vendor.
// No drive has download modes, so none can flash deferred.
class OptionFilters : public FlashPhase {
protected:
    void SetUp() override
    {
        FlashPhase::SetUp();
        controller("C1");
        api.set("C1", api.CtrlAttrFirmware, "0.50");
        drive("D1", "C1", api.PhysicalDriveAttrInterfaceValueSAS, "0.50");
        drive("D2", "C1", api.PhysicalDriveAttrInterfaceValueSAS, "1.00");
        drive("D3", "C1", api.PhysicalDriveAttrInterfaceValueSAS, "2.00");
        // The trailing false makes D4 another vendor's drive, the one the vendor filter refuses
        // without /f.
        drive("D4", "C1", api.PhysicalDriveAttrInterfaceValueSAS, "0.50", false);
        build();
        // The selection file picks only D1. It is used by the last case together with /deferred.
        installertest::writeFile(u"C:\\select.xml",
                                 "<xq_rom_discovery><takes_effect value=\"immediate\"/><devices>"
                                 "<device id=\"D1\"><fw_item><action value=\"flash\"/><takes_effect "
                                 "value=\"immediate\"/></fw_item></device></devices></xq_rom_discovery>");
    }
};

TEST_F(OptionFilters, EachOptionDecidesWhichFilterRuns)
{
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> candidates;
        std::vector<std::string> kept;  // empty when the run ends
        int32_t exit;                   // -1 when it goes on
        std::string reported;           // a line the host received
    };
    const std::vector<std::string> all = {"C1", "D1", "D2", "D3", "D4"};
    // Without options, only D4 is dropped. /s also drops D2 (at the package's version) and D3
    // (newer). /g lets D3 back in, /e lets D2 back in, and /f keeps all. The run ends when nothing
    // is left: D2 alone gives FlashNotRequired, D2 with D3 gives NoFlashAttemptMade, and no
    // candidates gives FlashNotRequired. /deferred keeps only C1 unless a selection file is given.
    const Case cases[] = {
        {{}, all, {"C1", "D1", "D2", "D3"}, -1, "The following 1 device(s) will not be updated\n"},
        {{"/s"}, all, {"C1", "D1"}, -1, "Device(s) have newer firmware versions and can only be updated"},
        {{"/f"}, all, all, -1, ""},
        {{"/s"}, all, {"C1", "D1"}, -1, "Device(s) are up-to-date and can only be updated with /force or /rewrite"},
        {{"/s", "/g"}, all, {"C1", "D1", "D3"}, -1, ""},
        {{"/s", "/e"}, all, {"C1", "D1", "D2"}, -1, ""},
        {{"/s", "/f"}, all, all, -1, ""},
        {{"/s"}, {"D2"}, {}, Ostrel::Installer::FlashNotRequiredException::Status, ""},
        {{"/s"}, {"D2", "D3"}, {}, Ostrel::Installer::NoFlashAttemptMadeException::Status, ""},
        {{}, {}, {}, Ostrel::Installer::FlashNotRequiredException::Status, ""},
        {{"/deferred"}, all, {"C1"}, -1, "does not support deferred flashing\n"},
        {{"/deferred", "/u", "C:\\select.xml"}, all, {"C1", "D1", "D2", "D3"}, -1, ""},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& option : c.options) {
            label += option + " ";
        }
        SCOPED_TRACE(label + "on " + std::to_string(c.candidates.size()) + " devices");
        renew();
        for (const std::string& id : all) {
            // The tree is shared across cases, so a deferred kind set by an earlier /deferred case
            // is cleared first.
            dynamic_cast<hal::FlashDeviceBase*>(node(id))->flashKind = hal::FlashKindNone;
        }
        start(c.options, c.candidates);
        hal::DeviceSet devices = installer->candidates();
        const auto [status, details] = exitOf([&] { installer->applyOptionFilters(devices); });
        EXPECT_EQ(status, c.exit) << details;
        if (c.exit == -1) {
            EXPECT_EQ(idsOf(devices), c.kept);
            // Each case has a fresh logger, so the count is only this case's refusals. For
            // example, /s on five candidates keeps two and counts three.
            EXPECT_EQ(logger->getCount(ComponentLogger::countSkippedByComponent),
                      static_cast<int32_t>(c.candidates.size() - c.kept.size()));
        }
        // An empty expected line is found at position 0, so those cases check nothing on the host
        // text.
        EXPECT_NE(host().find(c.reported), std::string::npos) << host();
        // With the deferred option every kept device flashes deferred, with
        // a selection file even one that cannot.
        if (!c.kept.empty() && !c.options.empty() && c.options.front() == "/deferred") {
            // Only the last kept device is checked: D3 when a selection file is given, C1
            // otherwise.
            EXPECT_EQ(flashKind(c.kept.back()), hal::FlashKindDeferred);
        }
    }
}

// One device refused by each filter: the blocks go vendor, downgrade, rewrite.
TEST_F(OptionFilters, RefusedDeviceBlocksComeInTheirFiltersOrder)
{
    start({"/s"}, {"C1", "D1", "D2", "D3", "D4"});
    hal::DeviceSet devices = installer->candidates();
    installer->applyOptionFilters(devices);
    const std::string text = host();
    const size_t vendor = text.find("Non-XQ devices require /force on command-line");
    const size_t downgrade = text.find("Device(s) have newer firmware versions");
    const size_t rewrite = text.find("Device(s) are up-to-date");
    ASSERT_NE(rewrite, std::string::npos) << text;
    EXPECT_LT(vendor, downgrade) << text;
    EXPECT_LT(downgrade, rewrite) << text;
    size_t blocks = 0;
    for (size_t at = text.find("The following 1 device(s) will not be updated\n"); at != std::string::npos;
         at = text.find("The following 1 device(s) will not be updated\n", at + 1)) {
        ++blocks;
    }
    // Each of the three filters refuses one device (D4, D3 and D2), so each prints its own header.
    EXPECT_EQ(blocks, 3u) << text;
}

TEST_F(FlashPhase, DevicesGroupByHostAndArray)
{
    controller("C1");
    sep("S1", "C1", "XQ Encl");
    drive("D1", "C1", api.PhysicalDriveAttrInterfaceValueSAS);
    drive("D2", "C1", api.PhysicalDriveAttrInterfaceValueSAS);
    drive("D3", "C1", api.PhysicalDriveAttrInterfaceValueSAS);
    drive("D4", "C1", api.PhysicalDriveAttrInterfaceValueSAS);
    api.add("A1", "C1", api.ArrayAttrNameType);
    api.add("A2", "C1", api.ArrayAttrNameType);
    api.associate("D1", "A1");
    api.associate("D2", "A2");
    api.associate("D4", "A1");
    // A port and a storage volume beside D1's array do not split its group.
    api.add("P1", "C1", api.PortAttrNameType);
    api.add("L1", "C1", api.LunAttrNameType);
    api.associate("D1", "P1");
    api.associate("D1", "L1");
    hba("H1");
    drive("D5", "H1", api.PhysicalDriveAttrInterfaceValueSAS);
    api.add("N1", "", api.HbaAttrAdapterTypeValueNVMe);
    build();
    // D1's associates are array A1, port P1 and volume L1. Only the array counts toward grouping.
    ASSERT_EQ(node("D1")->getAssociates().size(), 3u);

    const Ostrel::Installer::GroupMap groups =
        Ostrel::Installer::groupDevices(setOf({"C1", "S1", "D1", "D2", "D3", "D4", "H1", "D5", "N1"}));
    // The first map holds the host devices, each keyed by its own id: C1 with one more member
    // (S1), and H1 alone. The second holds the drives. A drive in an array is keyed by controller
    // id, an underscore and array id. D3, in no array, is keyed by the controller alone. D5 is
    // keyed by H1, and the NVMe adapter N1 by its own id.
    ASSERT_EQ(groups.size(), 2u);
    std::vector<std::string> hostGroups;
    for (const auto& [key, devices] : groups.at(0)) {
        hostGroups.push_back(key + ":" + idsOf(devices).front() + "+" + std::to_string(devices.size() - 1));
    }
    EXPECT_EQ(hostGroups, (std::vector<std::string>{"C1:C1+1", "H1:H1+0"}));
    std::vector<std::string> diskGroups;
    for (const auto& [key, devices] : groups.at(1)) {
        std::string ids;
        for (const std::string& id : idsOf(devices)) {
            ids += id;
        }
        diskGroups.push_back(key + ":" + ids);
    }
    EXPECT_EQ(diskGroups, (std::vector<std::string>{"C1:D3", "C1_A1:D1D4", "C1_A2:D2", "H1:D5", "N1:N1"}));
}

TEST_F(FlashPhase, FinalStatusIsTheHighestWithTheFirstMessage)
{
    struct Case {
        std::vector<std::pair<int32_t, std::string>> tasks;
        int32_t deferredSuccesses;
        int32_t status;
        std::string message;
        int32_t external;
    };
    // The highest outcome wins, and the message comes from the first task with that outcome, e.g.
    // "at reboot" over "later". A queued deferred success counted before an interrupt turns 102
    // into 101, which the host sees as 2.
    const Case cases[] = {
        {{}, 0, 0, "", 1},
        {{{20, "now"}, {21, "at reboot"}, {21, "later"}}, 0, 21, "at reboot", 2},
        {{{107, "failed"}, {20, "now"}}, 0, 107, "failed", 0},
        // Interrupted after a deferred update was queued: a reboot still
        // completes the update.
        {{{21, "at reboot"}, {102, "interrupted"}}, 1, 101, "interrupted", 2},
        {{{102, "interrupted"}}, 0, 102, "interrupted", 3},
    };
    controller("C1");
    build();
    Ostrel::KestrumStatus map;
    map.initialize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        logger->clearCounts();
        // The power-cycle-needed count stands for deferred successes already recorded before
        // finalStatus runs.
        logger->addCount(ComponentLogger::countPowerCycleNeeded, c.deferredSuccesses);
        Ostrel::Installer::TaskList tasks;
        for (const auto& [outcome, message] : c.tasks) {
            tasks.push_back(task({}, outcome, message));
        }
        // A starting text shows that finalStatus always overwrites the message, even with an empty
        // one when there are no tasks.
        std::string message = "stale";
        EXPECT_EQ(installer->finalStatus(tasks, message), c.status);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(map.map(c.status), c.external);
    }
    // finalStatus logs each task's device list. Tasks over no devices log an empty list.
    EXPECT_NE(engineeringLog().find("Devices []: "), std::string::npos) << engineeringLog();
}

TEST_F(FlashPhase, AListedControllerBelowThePackagesCpldAsksForAPowerCycle)
{
    struct Case {
        std::string subsystemId;
        std::string revision;
        bool required;
    };
    const Case cases[] = {
        {"E0B10101", "1", true},   // listed, older CPLD
        {"e0b10101", "1", true},   // the product id is compared upper-cased
        {"E0B10101", "2", false},  // listed, the package's CPLD
        {"E0B10C01", "1", false},  // not listed
    };
    const std::string advice = "\nFirmware and CPLD is updated successfully.\n"
                               "Component could not send AUX Power Cycle request.\n"
                               "Please perform a complete power cycle (un-plug and re-plug the power cord) to the "
                               "server for CPLD upgrade to take effect.\n";
    drive("D1", "", api.PhysicalDriveAttrInterfaceValueSAS);
    // One controller per case, C0 to C3, all in one tree built once before the loop.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string id = "C" + std::to_string(i);
        controller(id);
        api.set(id, api.CtrlAttrSubSystemIdHex, cases[i].subsystemId);
        api.set(id, api.CtrlAttrCPLDRevision, cases[i].revision);
    }
    build();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.subsystemId + " " + c.revision);
        renew();
        Ostrel::Installer::TaskList tasks;
        // The drive's task rides along in each case and must add nothing of its own to the logs or
        // the host text.
        tasks.push_back(task({"C" + std::to_string(i)}, 21));
        tasks.push_back(task({"D1"}, 21));
        installer->checkCpldRevisions(tasks);

        const bool listed = c.subsystemId != "E0B10C01";
        // Only listed controllers are logged. The logged id has its two halves swapped, and both
        // letter cases give 0101E0B1. Revision '2' is the package's.
        EXPECT_EQ(engineeringLog().find("Controller 0101E0B1 CPLD revision: '" + c.revision +
                                        "' Available CPLD Revision: '2'\n") != std::string::npos,
                  listed)
            << engineeringLog();
        EXPECT_EQ(engineeringLog().find("AUX Power Cycle is required.\n") != std::string::npos, c.required);
        // No channel was opened: no request, and the host is told what to do.
        EXPECT_EQ(engineeringLog().find("try #"), std::string::npos);
        EXPECT_EQ(host() == advice, c.required) << host();
    }

    // On a machine with a management processor the open channel carries the
    // request, and the host hears that it went out.
    auto machine = sim::Machine::makeDefault();
    machine->managementProcessor = sim::ManagementProcessorDescription{};
    sim::setCurrentMachine(std::move(machine));
    renew();
    installer->openChannel();
    Ostrel::Installer::TaskList tasks;
    tasks.push_back(task({"C0"}, 21));
    installer->checkCpldRevisions(tasks);
    EXPECT_NE(engineeringLog().find("try #0: Host Reset Aux Power Cycle request retunred 1\n"), std::string::npos)
        << engineeringLog();
    EXPECT_EQ(host(), "AUX Power Cycle request sent successfully.\n");
    installer->closeChannel();
}

TEST_F(FlashPhase, AKilledTaskLeavesNoControllerPaused)
{
    controller("C1");
    drive("D1", "C1", api.PhysicalDriveAttrInterfaceValueSAS);
    drive("D2", "C1", api.PhysicalDriveAttrInterfaceValueSAS);
    api.add("A1", "C1", api.ArrayAttrNameType);
    api.associate("D1", "A1");
    build();
    // D1's pre-flash check never comes back; its task is killed on time-out.
    api.onReenumerateDevice = [](const std::string& id) {
        if (id == "D1") {
            Sleep(1000 * 1000);
        }
    };
    start({"/f"}, {"D1", "D2"});

    testing::internal::CaptureStderr();
    const auto [status, details] = exitOf([&] { installer->flash(); });
    const std::string errors = testing::internal::GetCapturedStderr();
    // The killed thread is abandoned but still running. Waiting for it keeps it from touching the
    // double during the checks or after teardown.
    while (plat::abandonedThreadCount() != 0) {
        Sleep(1);
    }
    // A killed task makes the whole flash end with 106 and the fixed text about unconfirmed
    // flashes.
    EXPECT_EQ(status, 106);
    EXPECT_EQ(details, "Not all threads completed successfully. Any active/pending flashes could have timed-out and "
                       "can not be confirmed successful. See log for details");
    EXPECT_NE(errors.find(" Timed Out; Killing...\n"), std::string::npos) << errors;

    std::vector<std::string> background;
    // Only the pause and resume traffic is kept from the full command log.
    for (const auto& command : api.commands) {
        if (command.name == "BMIC_Pause" || command.name == "BMIC_Resume" ||
            command.name == "resumeOutstandingPauses") {
            background.push_back(command.name);
        }
    }
    // D2's task ran first. The killed task's own resume never reached the
    // controller; the installer's clean-up has the storage interface resume
    // what is still paused, and the next task on the controller pauses and
    // resumes it again.
    EXPECT_EQ(background,
              (std::vector<std::string>{"BMIC_Pause", "BMIC_Resume", "BMIC_Pause", "resumeOutstandingPauses"}));
    api.commands.clear();
    {
        // Constructing the control pauses the controller and destroying it resumes it, which shows
        // the controller is free again.
        FlashTask::BackgroundActivityControl next(node("C1"));
    }
    EXPECT_EQ(api.commandNames(), (std::vector<std::string>{"BMIC_Pause", "BMIC_Resume"}));
}

TEST_F(FlashPhase, TheSelectionPicksAmongTheCandidates)
{
    controller("C1");
    drive("D1", "C1", api.PhysicalDriveAttrInterfaceValueSAS);
    drive("D2", "C1", api.PhysicalDriveAttrInterfaceValueSAS);
    build();
    // The file selects C1 and the given device, and turns on the deferred user option.
    const auto selection = [](const std::string& id) {
        return "<xq_rom_discovery><takes_effect value=\"immediate\"/><user_options><user_option name=\"Use "
               "deferred update on selected devices\" value=\"true\"/></user_options><devices>"
               "<device id=\"C1\"><fw_item><action value=\"flash\"/><takes_effect value=\"immediate\"/></fw_item>"
               "</device><device id=\"" + id + "\"><fw_item><action value=\"flash\"/><takes_effect "
               "value=\"immediate\"/></fw_item></device></devices></xq_rom_discovery>";
    };
    installertest::writeFile(u"C:\\select.xml", selection("D1"));
    start({"/u", "C:\\select.xml"}, {"C1", "D1", "D2"});

    const hal::DeviceSet selected = installer->readSelection("C:\\select.xml");
    EXPECT_EQ(idsOf(selected), (std::vector<std::string>{"C1", "D1"}));
    // D2, a candidate the file leaves out, is counted as skipped by the user.
    EXPECT_EQ(logger->getCount(ComponentLogger::countSkippedByUser), 1);
    // The deferred option reaches only the device that can flash deferred.
    EXPECT_EQ(flashKind("C1"), hal::FlashKindDeferred);
    EXPECT_EQ(flashKind("D1"), hal::FlashKindNone);

    // A device that is no candidate cannot be selected.
    installertest::writeFile(u"C:\\select.xml", selection("D2"));
    // D2 is now named in the file but is no longer a candidate, so flash() fails with nested
    // details from each level.
    installer->candidateSet() = setOf({"C1", "D1"});
    const auto [status, details] = exitOf([&] { installer->flash(); });
    EXPECT_EQ(status, 106);
    EXPECT_NE(details.find("Error: selected device was not found"), std::string::npos) << details;
    EXPECT_NE(details.find("Could not find device D2"), std::string::npos) << details;
    EXPECT_NE(details.find("exception while running installer"), std::string::npos) << details;
}

TEST_F(FlashPhase, ASelectedDeviceMustBeTheCandidateItself)
{
    controller("C1");
    drive("D1", "C1", api.PhysicalDriveAttrInterfaceValueSAS);
    drive("D2", "C1", api.PhysicalDriveAttrInterfaceValueSAS);
    build();
    // A second tree over the same machine: devices of the same ids that are
    // not the candidates.
    Ostrel::DiscoveryRoot other;
    // Building from the same storage interface makes new device objects that have the same ids as
    // the fixture's tree.
    Ostrel::buildDeviceTree(other, &api);
    hal::DeviceSet all;
    other.rootDevice.collectSubtree(all);
    hal::DeviceBase* lookalike = nullptr;
    for (hal::DeviceBase* device : all) {
        // Keeps the last device whose id is D1.
        lookalike = device->getId() == "D1" ? device : lookalike;
    }
    ASSERT_NE(lookalike, nullptr);

    const hal::DeviceSet candidates = setOf({"C1", "D1"});
    struct Case {
        const char* name;
        hal::DeviceSet selected;
        hal::DeviceBase* refused;
    };
    const Case cases[] = {
        {"the candidates", setOf({"C1", "D1"}), nullptr},
        {"no candidate", setOf({"C1", "D2"}), node("D2")},
        {"another device of a candidate's id", hal::DeviceSet{lookalike}, lookalike},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // requireAllowed compares device objects, not ids, so a lookalike with a candidate's id is
        // refused. The details name the refused object by the address that ostream prints for it.
        const auto [status, details] =
            exitOf([&] { Ostrel::Installer::requireAllowed(c.selected, candidates); });
        if (c.refused == nullptr) {
            EXPECT_EQ(status, -1) << details;
            continue;
        }
        std::ostringstream address;
        address << static_cast<const void*>(c.refused);
        EXPECT_EQ(status, 106);
        EXPECT_NE(details.find("\tInvalid device " + address.str()), std::string::npos) << details;
    }
}

TEST(FlashPhaseCleanUp, ALogThatCannotBeDeletedKeepsTheRunsStatus)
{
    plat::test::resetMachine();
    plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe");
    installertest::writeFile(u"C:\\ZK100234.xml", installertest::componentXml());
    // Attaching initializes the component main that the rest of the test reads.
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    ComponentMain& main = *getComponentMain();
    ASSERT_TRUE(main.IsInitialized());
    // The host stops taking text just as the deleted log is announced.
    auto* host = dynamic_cast<ComponentLogger::HostStream*>(main.Logger().hostStream());
    ASSERT_NE(host, nullptr);
    // Every write to the host now throws, so the clean-up's announcement of the deleted log fails.
    host->setFunction([](const std::u16string&) { throw std::runtime_error("host gone"); });

    // The run's status 1 and its success text survive, and the clean-up error is appended after
    // them in the details.
    main.CleanUpRun();
    EXPECT_EQ(main.GetExitStatus(), 1);
    const std::string details = main.GetDetails();
    EXPECT_NE(details.find("Selected devices updated successfully.\n"), std::string::npos) << details;
    EXPECT_NE(details.find("Error when cleaning: "), std::string::npos) << details;
    // The real callback is restored before detaching, so the detach's own output does not throw.
    host->setFunction(componentLogCallback);
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}

TEST(FlashPhaseCleanUp, ASecondRunInTheSameSecondReplacesTheEngineeringLog)
{
    plat::test::resetMachine();
    plat::test::VirtualClockScope clock;
    // The virtual clock keeps both runs in the same second, so both ask for the same engineering
    // log path.
    plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe /verbose_log");
    installertest::writeFile(u"C:\\ZK100234.xml", installertest::componentXml());
    std::string path;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
        auto* file = dynamic_cast<ComponentLogger::EngineeringLog*>(getComponentMain()->Logger().engineeringLog());
        ASSERT_NE(file, nullptr);
        // Both runs must use one path. The first run records it, and the second must match it.
        EXPECT_TRUE(path.empty() || path == file->getPath());
        path = file->getPath();
        DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    }
    const std::string log = installertest::readFile(std::u16string(path.begin(), path.end()));
    // "Internal Exit Status" appears exactly once, so the second run replaced the log rather than
    // appending to it.
    EXPECT_EQ(log.find("Internal Exit Status"), log.rfind("Internal Exit Status")) << log;
    EXPECT_NE(log.find("Internal Exit Status"), std::string::npos) << log;
}

} // namespace
