#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "installer/startup_fixture.h"
#include "os_common/flash/FlashTask.h"
#include "os_common/image/Decoder.h"
#include "os_common/threads/TaskPool.h"
#include "os_common/threads/TaskQueue.h"
#include "os_common/ui/OptionParser.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "os_dep_windows/threads/CommonThread.h"
#include "platform/testing.h"
#include "selection/filter_tree_fixture.h"

namespace flashtest {

// The file name the firmware file lookup chooses for a device: the fields
// kind ('t'), product id ('i', left out when empty) and version ('v') in
// hexadecimal text, then ".fw".
inline std::string firmwareFileName(const std::string& kind, const std::string& productId,
                                    const std::string& version)
{
    std::string fields = "t" + kind + std::string(1, '\0');
    if (!productId.empty()) {
        fields += "i" + productId + std::string(1, '\0');
    }
    fields += "v" + version;
    std::string name;
    for (unsigned char byte : fields) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        name += hex;
    }
    return name + ".fw";
}

// A machine for flashing on the scripted storage interface, with what a
// flash task is built from: an image directory, the component description
// (version "1.00"), a logger whose streams the tests read, the options the
// engine reads and a decoder. Time runs on the virtual clock.
//
// Build the machine with controller, sep and drive (from the tree fixture),
// then build(); drive models and subsystem ids decide the image lookup.
class FlashFixture : public selectiontest::FilterTree {
protected:
    static constexpr const char* imageDirectory = "C:\\fw";

    void SetUp() override
    {
        plat::test::resetMachine();
        _wmkdir(u"C:\\fw");
        description.parse(installertest::componentXml());
        options.addLongOption("force-ignore-bad-dev-status", OptionParser::noArgument, "");
        options.addLongOption("force-ignore-timeouts", OptionParser::noArgument, "");
    }

    // A drive of the maker with a model ("XQ " and the product id the lookup
    // uses) and firmware.
    void modelDrive(const std::string& id, const std::string& parent, const std::string& model,
                    const std::string& firmware = "1.00", const std::string& interface = "")
    {
        drive(id, parent, interface.empty() ? api.PhysicalDriveAttrInterfaceValueSAS : interface, firmware);
        api.set(id, api.PhysicalDriveAttrModel, "XQ " + model);
    }

    // Writes a file of the given bytes into the image directory.
    void addImage(const std::string& name, const std::string& bytes)
    {
        installertest::writeFile(u"C:\\fw\\" + std::u16string(name.begin(), name.end()), bytes);
    }

    // Options as the host gives them, for example "/force-ignore-bad-dev-status".
    void giveOptions(std::vector<std::string> args)
    {
        args.insert(args.begin(), "host");
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        options.parse(static_cast<int>(argv.size()), argv.data());
    }

    // A task of class Task over the devices of the ids, built as the
    // installer builds it.
    template <typename Task>
    std::unique_ptr<Task> makeTask(const std::vector<std::string>& ids)
    {
        return std::make_unique<Task>(setOf(ids), decoder, imageDirectory, &description, nullptr, logger.get(),
                                      &options);
    }

    // Runs the tasks in order on one worker of the task pool, as the
    // installer does; whether no task timed out.
    bool runOnPool(const std::vector<TaskInterface*>& tasks)
    {
        TaskQueue queue;
        for (TaskInterface* task : tasks) {
            queue.push(task);
        }
        TaskPool<CommonThread> pool(1, !options.isSet("force-ignore-timeouts"));
        return pool.run(&queue);
    }

    // What each stream received, with its line ends back to "\n".
    std::string host() const { return unix(logger->hostStream()->getHistory()); }
    std::string console() const { return unix(logger->consoleText()); }
    std::string engineeringLog() const { return unix(logger->engineeringLog()->getHistory()); }

    static std::string unix(std::string text)
    {
        std::erase(text, '\r');
        return text;
    }

    plat::test::VirtualClockScope clock;
    std::unique_ptr<installertest::TestLogger> logger = std::make_unique<installertest::TestLogger>();
    Ostrel::ComponentXmlHandler description;
    OptionParser options;
    Ostrel::Decoder decoder{0, 0, 64, logger.get()};
};

} // namespace flashtest
