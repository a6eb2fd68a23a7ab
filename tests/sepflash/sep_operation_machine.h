// The sample machine on the virtual clock for the enclosure-processor flash
// operation: ctrl0's
// physical devices replaced by a disk and the test's enclosure processors,
// hba0's expander given the test's processors too, every processor taking
// the one test image; re-enumerated with the library's operations. What a
// test reads back: the processors as library devices, the requests the
// simulated devices were sent, the controller's background activity and the
// CSMI port's paused SAS addresses. A test that pauses ends with nothing
// paused, hot-plug events included.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "../system/debug_messages.h"
#include "controller/described_controller.h"
#include "platform/testing.h"
#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/csmi_port.h"
#include "sim/enclosure_processor.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "sim/topology.h"
#include "support/sample_machine.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationRegistry.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/RegistrationLists.h"
#include "velk/operations/write/WriteFlashSEPFirmware.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"
#include "write/controller_flash_machine.h"
#include "write/pass_through_machine.h"
#include "sep_description.h"

namespace sepoptest {

using DevicePtr = Common::shared_ptr<Core::Device>;
using Json = nlohmann::ordered_json;
using Arguments = std::vector<std::pair<std::string, std::string>>;
using flashtest::Records;
using passthroughtest::CheckCondition;

// The action code the storage bridge gives its arguments.
inline constexpr int kBridgeAction = 8;

// A processor of ctrl0: device number, product (the device pads it to 16
// characters), revision, placement (box, connector) and restart fields.
struct Processor {
    unsigned number;
    std::string product;
    Json placement = Json::object();
    Json restart = Json::object();
    std::string revision = "0100";
};

// A processor behind hba0's expander, on a virtual phy of its own.
struct HbaProcessor {
    std::string product;
    std::string revision = "0100";
};

inline std::string Ctrl0SepName(unsigned number) { return "ctrl0sep" + std::to_string(number); }
inline std::string HbaSepName(std::size_t index) { return "hba0sepflash" + std::to_string(index); }
// The SAS address of hba0's processor `index`.
inline uint64_t HbaSepAddress(std::size_t index) { return 0x500605B000000E00ull + index; }

inline std::vector<uint8_t> Image(std::size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3 + (i >> 9));
    return bytes;
}

// The memory-path arguments of an image.
inline Arguments InMemory(const std::vector<uint8_t>& image)
{
    return {{ATTR_NAME_BUFFER_ADDRESS, std::to_string(reinterpret_cast<uintptr_t>(image.data()))},
            {ATTR_NAME_BUFFER_SIZE, std::to_string(image.size())}};
}

inline Arguments Plus(Arguments arguments, const Arguments& more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

class SepOperationMachine : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir_); }

    void TearDown() override
    {
        if (const auto controller = Ctrl0()) {
            EXPECT_EQ(controller->backgroundActivity().pauseDepth, 0u) << "ctrl0 left paused";
            EXPECT_FALSE(controller->backgroundActivity().hotPlugPaused) << "ctrl0's hot-plug events left paused";
            EXPECT_EQ(controller->backgroundActivity().unmatchedResumes, expectedUnmatchedResumes_);
        }
        if (const auto port = HbaPort()) {
            for (std::size_t i = 0; i < hbaProcessors_; ++i) {
                EXPECT_FALSE(port->paused(HbaSepAddress(i))) << HbaSepName(i) << " left paused";
            }
        }
        plat::test::resetMachine();
        std::filesystem::remove_all(dir_);
    }

    // ctrl0 with disk 0 and these processors, hba0 with these processors
    // besides its own; every processor of both takes `image`. ctrl0 is a
    // model whose bus is rescanned after a reset, or with `noRescanFamily`
    // the sample's own model, of a family that is not.
    void Load(const std::vector<Processor>& processors, const std::vector<HbaProcessor>& hbaProcessors,
              const std::vector<uint8_t>& image, bool noRescanFamily = false)
    {
        std::ofstream(dir_ / "image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        const Json files = Json::array({{{"file", "image.bin"}, {"revision", "0200"}}});
        std::ifstream in(describedtest::SourceRoot() / "examples" / "machine" / "machine.json");
        Json description = Json::parse(in);
        description["clock"] = {{"time", "virtual"}};
        testsupport::AnchorDescriptionPaths(description, describedtest::SourceRoot() / "examples" / "machine");
        for (auto& adapter : description["storage"]["adapters"]) {
            if (adapter.contains("ciss")) {
                if (!noRescanFamily) {
                    adapter["pci"]["device"] = "0C30";
                    adapter["pci"]["subsystem"] = "0301";
                }
                // Boxes whose special entries name the processors, at most
                // 16 a box.
                Json boxes = Json::array();
                for (std::size_t i = 0; i < processors.size(); ++i) {
                    if (i % kProcessorsPerBox == 0) {
                        boxes.push_back({{"index", BoxIndex(i)}, {"product", "SIMBKPL"}, {"specials", Json::array()}});
                    }
                    boxes.back()["specials"].push_back({{"type", 6}, {"number", processors[i].number}});
                }
                adapter["ciss"]["boxes"] = boxes;
                adapter["ciss"]["logical"] = Json::array();
                Json physical = Json::array({Disk()});
                for (std::size_t i = 0; i < processors.size(); ++i) {
                    physical.push_back(Describe(processors[i], BoxIndex(i), files));
                }
                adapter["ciss"]["physical"] = physical;
            }
            if (adapter["name"] == "hba0") {
                AddHbaProcessors(adapter, hbaProcessors, files);
            }
        }
        hbaProcessors_ = hbaProcessors.size();
        std::ofstream(dir_ / "machine.json") << description.dump(2);
        plat::test::resetMachine();
        std::string error;
        ASSERT_TRUE(plat::test::loadMachine((dir_ / "machine.json").string(), &error)) << error;
        Operations::RegisterOperations();
        // With the flash operations their status rule: a CHECK CONDITION of
        // ILLEGAL REQUEST, ASC 0x2C is a device flash error.
        Operations::RegisterFlashOperations();
        // The pairs the component enables, the discovery of the processors
        // in storage enclosures among them.
        for (const Operations::EnablePair& pair : Operations::EnableList()) {
            Core::OperationRegistry::EnableOperation(pair.typeName, pair.operationName);
        }
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Core::Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
        plat::test::requestLog().clear();
        systemtest::debugMessages(2);
    }

    // Each argument as an entry of code 8.
    static void AddArguments(Core::DeviceOperation& operation, const Arguments& arguments)
    {
        for (const auto& [name, value] : arguments) {
            operation.AddArgument(Core::DeviceOperation::Argument(
                Core::DeviceOperation::EnAction(kBridgeAction),
                Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(value))));
        }
    }

    // The operation with the arguments, visiting the device; a failure, with
    // a failed test, when there is no device.
    static Core::OperationReturn Flash(const DevicePtr& device, const Arguments& arguments)
    {
        if (!device) {
            ADD_FAILURE() << "no device to flash";
            return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        }
        Operations::WriteFlashSEPFirmware operation;
        AddArguments(operation, arguments);
        return operation.visit(*device);
    }

    static bool Any(const DevicePtr&) { return true; }
    DevicePtr Controller() { return FindOne(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, Any); }
    // hba0: the adapter with enclosure processors.
    DevicePtr Hba()
    {
        return FindOne(root_, ATTR_VALUE_TYPE_HBA,
                       [](const DevicePtr& hba) { return static_cast<bool>(FindOne(hba, ATTR_VALUE_TYPE_SEP, Any)); });
    }
    DevicePtr Ctrl0Sep(unsigned number)
    {
        return FindOne(Controller(), ATTR_VALUE_TYPE_SEP, [number](const DevicePtr& sep) {
            return dynamic_cast<Schema::SEP&>(*sep).GetDeviceNumber() == number;
        });
    }
    DevicePtr HbaSep(std::size_t index)
    {
        char address[17];
        std::snprintf(address, sizeof address, "%016llX", static_cast<unsigned long long>(HbaSepAddress(index)));
        const std::string tail = std::string(",S:") + address;
        return FindOne(Hba(), ATTR_VALUE_TYPE_SEP, [&tail](const DevicePtr& sep) {
            const std::string id = sep->GetUniqueId();
            return id.size() >= tail.size() && id.compare(id.size() - tail.size(), tail.size(), tail) == 0;
        });
    }

    // The unique-id argument of a processor.
    static std::pair<std::string, std::string> Target(const DevicePtr& sep)
    {
        return {ATTR_NAME_UNIQUE_ID, sep ? sep->GetUniqueId() : std::string("-")};
    }

    static std::shared_ptr<sim::CissController> Ctrl0()
    {
        const std::optional<sim::DeviceObject> object = sim::storage()->findObject("\\\\.\\Scsi1:");
        return object && object->adapter ? sim::driverOf<sim::CissController>(*object->adapter) : nullptr;
    }

    // ctrl0's simulated processor of that number (null while it restarts).
    static std::shared_ptr<sim::EnclosureProcessor> Ctrl0Unit(unsigned number)
    {
        const auto controller = Ctrl0();
        return controller ? std::dynamic_pointer_cast<sim::EnclosureProcessor>(
                                controller->find(sim::CissController::physicalAddress(number)))
                          : nullptr;
    }

    static std::shared_ptr<sim::CsmiPort> HbaPort()
    {
        const std::optional<sim::DeviceObject> object = sim::storage()->findObject("\\\\.\\Scsi2:");
        return object && object->adapter ? sim::driverOf<sim::CsmiPort>(*object->adapter) : nullptr;
    }

    // The WRITE BUFFER requests since the log was cleared, in order.
    static std::vector<sim::RequestRecord> WriteBuffers()
    {
        std::vector<sim::RequestRecord> sent;
        for (const sim::RequestRecord& r : plat::test::requestLog().entries()) {
            if (r.cdb.size() >= 10 && r.cdb[0] == 0x3B) sent.push_back(r);
        }
        return sent;
    }

    static uint8_t Mode(const sim::RequestRecord& r) { return r.cdb[1] & 0x1F; }
    static uint32_t Length(const sim::RequestRecord& r)
    {
        return static_cast<uint32_t>(r.cdb[6] << 16 | r.cdb[7] << 8 | r.cdb[8]);
    }

    // The name of the processor a request's target text addresses
    // ("ctrl0/CISS:" and its address, "hba0/" and its SAS address), else the
    // text itself.
    static std::string DeviceName(const std::string& target)
    {
        static constexpr unsigned kNumbers = 1024;
        static constexpr std::size_t kHbaProcessors = 64;
        for (std::size_t i = 0; i < kHbaProcessors; ++i) {
            if (target == "hba0/" + Hex16(HbaSepAddress(i))) return HbaSepName(i);
        }
        if (target.rfind("ctrl0/CISS:", 0) == 0) {
            for (unsigned n = 0; n < kNumbers; ++n) {
                if (target == "ctrl0/" + sim::CissController::addressText(
                                             sim::CissController::physicalAddress(static_cast<uint16_t>(n)))) {
                    return Ctrl0SepName(n);
                }
            }
        }
        return target;
    }


    // The processor names the WRITE BUFFER requests of the mode went to, in
    // order, each once.
    static std::vector<std::string> TargetsOfMode(uint8_t mode)
    {
        std::vector<std::string> targets;
        for (const sim::RequestRecord& r : WriteBuffers()) {
            const std::string name = DeviceName(r.target);
            if (Mode(r) == mode && (targets.empty() || targets.back() != name)) targets.push_back(name);
        }
        return targets;
    }

    // The request commands since the log was cleared, WRITE BUFFER as
    // "WRITE BUFFER <mode> <device>", the others by their name alone, each
    // run of equal entries once; only those the filter keeps.
    static std::vector<std::string> Sequence(const std::vector<std::string>& kept)
    {
        std::vector<std::string> sent;
        for (const sim::RequestRecord& r : plat::test::requestLog().entries()) {
            std::string entry = r.command;
            if (r.cdb.size() >= 10 && r.cdb[0] == 0x3B) {
                entry = "WRITE BUFFER " + std::to_string(Mode(r)) + " " + DeviceName(r.target);
            }
            bool keep = false;
            for (const std::string& prefix : kept) keep = keep || entry.rfind(prefix, 0) == 0;
            if (keep && (sent.empty() || sent.back() != entry)) sent.push_back(entry);
        }
        return sent;
    }

    // A fault on the WRITE BUFFER requests to the named device, on its nth
    // from now (0: every one).
    static void FaultWriteBuffer(const std::string& target, const sim::FaultAction& action, unsigned nth = 0)
    {
        sim::Fault fault;
        fault.match.target = target;
        fault.match.opcode = 0x3B;
        fault.match.nth = nth;
        fault.action = action;
        plat::test::faults().add(fault);
    }

    static sim::FaultAction Delay(uint32_t milliseconds)
    {
        sim::FaultAction action;
        action.kind = sim::FaultAction::Kind::Delay;
        action.milliseconds = milliseconds;
        return action;
    }

    DevicePtr root_;
    // A run that resumes without having paused leaves this many resumes
    // unmatched at ctrl0.
    unsigned expectedUnmatchedResumes_ = 0;

private:
    static constexpr std::size_t kProcessorsPerBox = 16;

    static Json Disk()
    {
        return Json::parse(R"({"name":"ctrl0disk0","number":0,"kind":"scsiDisk","identity":{"vendor":"SIMVEND",)"
                           R"("product":"SIMSAS 1200","revision":"A100","serial":"RAIDDISK0",)"
                           R"("naa":"5000C50000AB0F00"}})");
    }

    static unsigned BoxIndex(std::size_t position) { return 1 + static_cast<unsigned>(position / kProcessorsPerBox); }

    static Json Placement(const Processor& p, unsigned boxIndex)
    {
        Json placement = p.placement;
        placement["boxIndex"] = boxIndex;
        return placement;
    }

    static Json Describe(const Processor& p, unsigned boxIndex, const Json& files)
    {
        Json processor = septest::ProcessorDescription(p.number, p.product, p.revision, Placement(p, boxIndex), files);
        if (!p.restart.empty()) processor["restart"] = p.restart;
        return processor;
    }

    // Each processor behind an expander of its own on a port of its own.
    static void AddHbaProcessors(Json& adapter, const std::vector<HbaProcessor>& processors, const Json& files)
    {
        for (std::size_t i = 0; i < processors.size(); ++i) {
            const std::string expander = "hba0sepexpander" + std::to_string(i);
            adapter["csmi"]["phys"].push_back({{"port", 3 + i}, {"attached", expander}});
            adapter["devices"].push_back({{"name", expander},
                                          {"address", Hex16(HbaSepAddress(i) - 0x100)},
                                          {"kind", "expander"},
                                          {"phys",
                                           Json::array({{{"attached", "hba0"}},
                                                        {{"attached", HbaSepName(i)}, {"virtual", true}}})}});
            adapter["devices"].push_back({{"name", HbaSepName(i)},
                                          {"address", Hex16(HbaSepAddress(i))},
                                          {"kind", "enclosure"},
                                          {"identity",
                                           {{"vendor", "SIMVEND"},
                                            {"product", processors[i].product},
                                            {"revision", processors[i].revision},
                                            {"serial", "SEPFLASH" + std::to_string(i)}}},
                                          {"firmwareImages", files}});
        }
    }

    static std::string Hex16(uint64_t value)
    {
        char text[17];
        std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
        return text;
    }

    // The first device below `device`, depth-first, of the type that the
    // predicate accepts.
    template <class Predicate>
    static DevicePtr FindOne(const DevicePtr& device, const std::string& type, Predicate accepts)
    {
        if (!device) return DevicePtr();
        for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
            const DevicePtr child = *it;
            if (child->GetAttributeText(ATTR_NAME_TYPE) == type && accepts(child)) return child;
            if (const DevicePtr found = FindOne(child, type, accepts)) return found;
        }
        return DevicePtr();
    }

    std::size_t hbaProcessors_ = 0;
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("ostrel-sepoperation-" + std::to_string(::getpid()));
};

}  // namespace sepoptest
