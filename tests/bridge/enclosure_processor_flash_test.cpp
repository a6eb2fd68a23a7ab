// The bridge's enclosure-processor flash on the example machine, whose
// processors behind ctrl0 and behind hba0 take the test's image: the
// library's flash run on the processor through its controller's operation,
// serially and without reset, the processor then carrying the image; a
// refused download; a controller that does not offer the flash.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge_machine.h"
#include "sim/csmi_port.h"
#include "sim/enclosure_processor.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "write/controller_flash_machine.h"
#include "write/pass_through_machine.h"

namespace {

using bridgetest::kCtrl0;

constexpr const char* kCtrl0Processor = "AC:2993686580,S:3";
constexpr const char* kHba0 = "HBA:2405799005";
constexpr const char* kHba0Processor = "HBA:2405799005,S:500605B0000000FE";
constexpr uint64_t kHba0ProcessorAddress = 0x500605B0000000FEull;
constexpr uint8_t kDownloadMode = 14;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::shared_ptr<sim::EnclosureProcessor> Ctrl0Processor()
{
    const auto controller = flashtest::SimulatedCtrl0();
    return controller ? std::dynamic_pointer_cast<sim::EnclosureProcessor>(
                            controller->find(sim::CissController::physicalAddress(3)))
                      : nullptr;
}

std::shared_ptr<sim::CsmiPort> Hba0Port()
{
    const std::optional<sim::DeviceObject> object = sim::storage()->findObject("\\\\.\\Scsi2:");
    return object && object->adapter ? sim::driverOf<sim::CsmiPort>(*object->adapter) : nullptr;
}

std::shared_ptr<sim::EnclosureProcessor> Hba0Processor()
{
    const auto port = Hba0Port();
    return port ? std::dynamic_pointer_cast<sim::EnclosureProcessor>(port->domain().find(kHba0ProcessorAddress))
                : nullptr;
}

// The commands sent since the log was cleared, WRITE BUFFER with its mode,
// each run of equal entries once; only those of the kept names.
std::vector<std::string> Sequence()
{
    std::vector<std::string> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        std::string entry = record.command;
        if (record.cdb.size() >= 10 && record.cdb[0] == 0x3B) {
            entry = "WRITE BUFFER " + std::to_string(record.cdb[1] & 0x1F);
        }
        const bool kept = entry.rfind("WRITE BUFFER", 0) == 0 || entry.rfind("CSMI", 0) == 0 ||
                          entry == flashtest::kPause || entry == flashtest::kResume;
        if (kept && (sent.empty() || sent.back() != entry)) sent.push_back(entry);
    }
    return sent;
}

class EnclosureProcessorFlash : public bridgetest::BridgeMachine {
protected:
    void SetUp() override { LoadWithImages([](nlohmann::ordered_json&) {}); }

    void TearDown() override
    {
        if (const auto controller = flashtest::SimulatedCtrl0()) {
            EXPECT_EQ(controller->backgroundActivity().pauseDepth, 0u) << "ctrl0 left paused";
            EXPECT_FALSE(controller->backgroundActivity().hotPlugPaused) << "ctrl0's hot-plug events left paused";
        }
        if (const auto port = Hba0Port()) {
            EXPECT_FALSE(port->paused(kHba0ProcessorAddress)) << "hba0's processor left paused";
        }
        bridgetest::BridgeMachine::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // The example machine whose two processors take the image, ctrl0 as
    // `change` leaves its description.
    void LoadWithImages(const std::function<void(nlohmann::ordered_json&)>& change)
    {
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "sep.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
        const std::filesystem::path sample = testsupport::SampleMachinePath();
        std::ifstream in(sample);
        nlohmann::ordered_json description = nlohmann::ordered_json::parse(in);
        testsupport::AnchorDescriptionPaths(description, sample.parent_path());
        const nlohmann::json images = nlohmann::json::array({{{"file", "sep.bin"}, {"revision", "0200"}}});
        for (auto& adapter : description["storage"]["adapters"]) {
            if (adapter["name"] == "ctrl0") {
                change(adapter);
                for (auto& device : adapter["ciss"]["physical"]) {
                    if (device["name"] == "ctrl0sep0") device["firmwareImages"] = images;
                }
            }
            if (adapter["name"] == "hba0") {
                for (auto& device : adapter["devices"]) {
                    if (device["name"] == "hba0sep0") device["firmwareImages"] = images;
                }
            }
        }
        std::ofstream(dir_ / "machine.json") << description.dump(2);
        Load((dir_ / "machine.json").string());
        plat::test::requestLog().clear();
    }

    bool Flash(const std::string& id)
    {
        return Bridge().flashSepFirmware(id, image_.data(), static_cast<uint32_t>(image_.size()));
    }

    const std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("bridge_sep_flash_" + std::to_string(::getpid()));
    const std::vector<uint8_t> image_ = flashtest::Image(10000, 4);
};

// Behind ctrl0 the controller is paused around the download, behind hba0 the
// processor itself; the image goes down in mode 14 and is not activated, and
// the processor keeps it.
TEST_F(EnclosureProcessorFlash, EachProcessorIsFlashedThroughItsController)
{
    struct Case {
        const char* processor;
        const char* controller;
        std::shared_ptr<sim::EnclosureProcessor> (*unit)();
        std::vector<std::string> sent;
    };
    const std::string download = "WRITE BUFFER " + std::to_string(kDownloadMode);
    const std::vector<Case> cases = {
        {kCtrl0Processor, kCtrl0, Ctrl0Processor, {flashtest::kPause, download, flashtest::kResume}},
        {kHba0Processor, kHba0, Hba0Processor, {"CSMI PAUSE ACTIVITY", download, "CSMI RESUME ACTIVITY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processor);
        plat::test::requestLog().clear();
        commandLog_.clear();
        ASSERT_TRUE(c.unit());
        EXPECT_TRUE(Flash(c.processor));
        EXPECT_EQ(c.unit()->savedImage(), image_);
        EXPECT_EQ(c.unit()->restarts(), 0u);
        EXPECT_EQ(Sequence(), c.sent);

        const std::string log = commandLog_.text();
        const std::string label = c.processor + std::string(" SEP Flash");
        EXPECT_TRUE(Contains(log, ": Sending" + label + " request to device " + c.processor + " via " +
                                      c.controller + "\n"))
            << log;
        EXPECT_TRUE(Contains(log, ": " + label + " request succeeded\n")) << log;
        EXPECT_EQ(hostLog_.text(), "");
    }
}

// A download the processor refuses answers false; the failed result goes to
// both logs and the controller is resumed all the same.
TEST_F(EnclosureProcessorFlash, ARefusedDownloadIsLoggedToBothLogs)
{
    passthroughtest::Fail("ctrl0sep0", "WRITE BUFFER", passthroughtest::CheckCondition(0x04, 0x44));
    EXPECT_FALSE(Flash(kCtrl0Processor));
    EXPECT_EQ(Ctrl0Processor()->savedImage(), std::vector<uint8_t>{});
    const std::string failed = std::string(": ") + kCtrl0Processor + " SEP Flash request failed\n";
    for (const bridgetest::CapturePrinter* log : {&commandLog_, &hostLog_}) {
        EXPECT_TRUE(Contains(log->text(), failed)) << log->text();
        EXPECT_TRUE(Contains(log->text(), std::string("\tATTR_NAME_UNIQUE_ID = ") + kCtrl0Processor + "\n"))
            << log->text();
    }
}

// A controller whose firmware is too old for the enclosure-processor flash
// (a model of a family that needs 0.02 at least, running 0.01) does not offer
// it: its own id names it in the log, and nothing is sent.
TEST_F(EnclosureProcessorFlash, AControllerWithoutTheFlashAnswersFalse)
{
    TearDown();
    LoadWithImages([](nlohmann::ordered_json& ctrl0) {
        ctrl0["pci"]["device"] = "0C20";
        ctrl0["pci"]["subsystem"] = "0201";
        ctrl0["ciss"]["firmware"] = "0.01";
    });
    EXPECT_FALSE(Flash(kCtrl0Processor));
    EXPECT_TRUE(Contains(commandLog_.text(),
                         std::string("Device ") + kCtrl0 + " does not support OPERATION_WRITE_FLASH_SEP_FIRMWARE\n"))
        << commandLog_.text();
    EXPECT_TRUE(Sequence().empty());
    EXPECT_EQ(hostLog_.text(), "");
}

// A second processor on ctrl0, of a product that needs revision 1.0, runs
// 0.99, while ctrl0sep0 keeps the controller offering the flash: the run
// sends it nothing and the bridge answers false, the refusal and its reason
// in both logs, so the flash task reports it not flashed. ctrl0sep0 is still
// flashed.
TEST_F(EnclosureProcessorFlash, AProcessorBelowItsMinimumRevisionAnswersFalse)
{
    TearDown();
    LoadWithImages([](nlohmann::ordered_json& ctrl0) {
        nlohmann::ordered_json old;
        for (const auto& device : ctrl0["ciss"]["physical"]) {
            if (device["name"] == "ctrl0sep0") old = device;
        }
        old["name"] = "ctrl0sepold";
        old["number"] = 12;
        old["identity"]["product"] = Operations::SepProduct01;
        old["identity"]["revision"] = "0.99";
        old["identity"]["serial"] = "CTRLSEPOLD01";
        old["identity"]["naa"] = "5000C500000000EC";
        ctrl0["ciss"]["physical"].push_back(old);
        ctrl0["ciss"]["boxes"][0]["specials"].push_back({{"type", 6}, {"number", 12}});
    });
    const std::string old = std::string(kCtrl0) + ",S:12";
    EXPECT_FALSE(Flash(old));
    EXPECT_TRUE(Sequence().empty());
    for (const bridgetest::CapturePrinter* log : {&commandLog_, &hostLog_}) {
        EXPECT_TRUE(Contains(log->text(), ": " + old + " SEP Flash request failed\n")) << log->text();
        EXPECT_TRUE(Contains(log->text(), "\tATTR_NAME_UNAVAILABLE_REASON = "
                                          "ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION\n"))
            << log->text();
    }
    EXPECT_TRUE(Flash(kCtrl0Processor));
    EXPECT_EQ(Ctrl0Processor()->savedImage(), image_);
}

// An absent processor answers false and writes no line of the flash.
TEST_F(EnclosureProcessorFlash, AnAbsentProcessorAnswersFalse)
{
    EXPECT_FALSE(Flash("AC:2993686580,S:99"));
    EXPECT_FALSE(Contains(commandLog_.text(), "SEP Flash")) << commandLog_.text();
    EXPECT_TRUE(plat::test::requestLog().entries().empty());
}

// A drive or a controller named in place of a processor is flashed nothing:
// the run refuses it and answers false.
TEST_F(EnclosureProcessorFlash, ADeviceThatIsNoProcessorIsFlashedNothing)
{
    for (const char* id : {bridgetest::kCtrl0Bay0, kCtrl0, kHba0}) {
        SCOPED_TRACE(id);
        hostLog_.clear();
        EXPECT_FALSE(Flash(id));
        EXPECT_TRUE(Contains(hostLog_.text(), std::string(": ") + id + " SEP Flash request failed\n"))
            << hostLog_.text();
    }
    EXPECT_TRUE(Sequence().empty());
}

}  // namespace
