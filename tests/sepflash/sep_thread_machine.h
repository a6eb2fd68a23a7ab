// The sample machine with ctrl0's physical devices replaced by enclosure
// processors (and a disk) that take firmware images, and hba0's processor
// taking them too, re-enumerated: the processors as library devices, the
// images in memory, and what the simulated devices were sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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
#include "sim/faults.h"
#include "sim/request_log.h"
#include "sim/topology.h"
#include "velk/core/Device.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/discover/DiscoverSEP.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/StorageEnclosure.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/CommandCache.h"
#include "sep_description.h"

namespace septest {

using DevicePtr = Common::shared_ptr<Core::Device>;
using Json = nlohmann::ordered_json;

// An image whose bytes differ from those of other sizes and seeds.
inline std::vector<uint8_t> Image(std::size_t size, uint8_t seed = 1)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 10));
    return bytes;
}

// What a processor of ctrl0 is: its device number, product (blank-padded
// to 16 characters by the device), revision, SAS address and placement.
struct Processor {
    Processor(unsigned number, std::string product, std::string revision = "0100", std::string naa = "",
              Json placement = Json::object())
        : number(number), product(std::move(product)), revision(std::move(revision)), naa(std::move(naa)),
          placement(std::move(placement))
    {
    }

    unsigned number;
    std::string product;
    std::string revision;
    std::string naa;  // empty: 5000C50000AB and the number in 4 digits
    Json placement;
    // What an accepted activation does to it (none: back at once as it was).
    Json restart = nullptr;
};

// The hba0 processor's SAS address.
inline constexpr const char* kHbaSepAddress = "500605B0000000FE";

class SepThreadMachine : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir_); }

    void TearDown() override
    {
        if (const auto port = HbaPort()) {
            EXPECT_FALSE(port->paused(0x500605B0000000FEull)) << "hba0's processor left paused";
        }
        plat::test::useVirtualClock(false);
        plat::test::resetMachine();
        std::filesystem::remove_all(dir_);
    }

    // ctrl0 holding disk 0 and these processors, hba0's processor being
    // `hbaProduct`; every processor takes `images` with buffer id 0. Then
    // one re-enumeration, with the command cache as given, and virtual time.
    void Load(const std::vector<Processor>& processors, const std::vector<std::vector<uint8_t>>& images,
              const std::string& hbaProduct = "PID-01", bool commandCache = false)
    {
        Json files = Json::array();
        for (std::size_t i = 0; i < images.size(); ++i) {
            const std::string name = "image" + std::to_string(i) + ".bin";
            std::ofstream(dir_ / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(images[i].data()), static_cast<std::streamsize>(images[i].size()));
            files.push_back({{"file", name}, {"revision", "02" + std::to_string(10 + i)}});
        }
        Json physical = Json::array({Disk()});
        for (const Processor& p : processors) physical.push_back(Describe(p, files));
        const auto hbaProcessor = [&](Json& description) {
            for (auto& adapter : description["storage"]["adapters"]) {
                if (adapter["name"] != "hba0") continue;
                for (auto& device : adapter["devices"]) {
                    if (device["name"] != "hba0sep0") continue;
                    device["identity"]["product"] = hbaProduct;
                    device["firmwareImages"] = files;
                }
            }
        };
        std::string error;
        ASSERT_TRUE(describedtest::LoadSampleWithKeys(
            {{"boxes", "[]"}, {"logical", "[]"}, {"physical", physical.dump()}}, dir_ / "machine.json", &error,
            hbaProcessor))
            << error;
        Core::SysMod::SetCommandCacheEnabled(commandCache);
        Operations::RegisterOperations();
        // The flash operations and their device-flash-error status.
        Operations::RegisterFlashOperations();
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Core::Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
        DiscoverProcessors(root_);
        plat::test::requestLog().clear();
        systemtest::debugMessages(2);
        // The pauses between pieces and every wait from here on.
        plat::test::useVirtualClock(true);
    }

    // The processor of ctrl0 with that device number, or hba0's.
    DevicePtr Ctrl0Sep(unsigned number) { return FindSep(root_, false, number); }
    DevicePtr HbaSep() { return FindSep(root_, true, 0); }

    // WRITE BUFFER requests since the log was cleared, as "mode offset length".
    static std::vector<std::string> WriteBuffers()
    {
        std::vector<std::string> sent;
        for (const sim::RequestRecord& r : plat::test::requestLog().entries()) {
            if (r.cdb.size() >= 10 && r.cdb[0] == 0x3B) {
                sent.push_back(std::to_string(r.cdb[1] & 0x1F) + " " + std::to_string(Field24(r.cdb, 3)) + " " +
                               std::to_string(Field24(r.cdb, 6)));
            }
        }
        return sent;
    }

    // The CSMI requests since the log was cleared.
    static std::vector<std::string> Commands(const std::string& prefix)
    {
        std::vector<std::string> sent;
        for (const sim::RequestRecord& r : plat::test::requestLog().entries()) {
            if (r.command.rfind(prefix, 0) == 0) sent.push_back(r.command);
        }
        return sent;
    }

    static std::shared_ptr<sim::CsmiPort> HbaPort()
    {
        const std::optional<sim::DeviceObject> object = sim::storage()->findObject("\\\\.\\Scsi2:");
        return object && object->adapter ? sim::driverOf<sim::CsmiPort>(*object->adapter) : nullptr;
    }

    // A CHECK CONDITION for WRITE BUFFER to the named device, on its nth
    // request from now (0: every one).
    static void FailWriteBuffer(const std::string& target, const sim::scsi::Sense& sense, unsigned nth = 0)
    {
        sim::Fault fault;
        fault.match.target = target;
        fault.match.opcode = 0x3B;
        fault.match.nth = nth;
        fault.action.kind = sim::FaultAction::Kind::CheckCondition;
        fault.action.sense = sense;
        plat::test::faults().add(fault);
    }

    DevicePtr root_;

private:
    static uint32_t Field24(const std::vector<uint8_t>& cdb, std::size_t at)
    {
        return static_cast<uint32_t>(cdb[at] << 16 | cdb[at + 1] << 8 | cdb[at + 2]);
    }

    static Json Disk()
    {
        return Json::parse(R"({"name":"ctrl0disk0","number":0,"kind":"scsiDisk","identity":{"vendor":"SIMVEND",)"
                           R"("product":"SIMSAS 1200","revision":"A100","serial":"RAIDDISK0","naa":"5000C50000AB0F00"}})");
    }

    // On the controller itself (box index 255) unless the placement says otherwise.
    static Json Describe(const Processor& p, const Json& files)
    {
        Json placement = p.placement;
        if (!placement.contains("boxIndex")) placement["boxIndex"] = 255;
        Json processor = septest::ProcessorDescription(p.number, p.product, p.revision, placement, files, p.naa);
        if (!p.restart.is_null()) processor["restart"] = p.restart;
        return processor;
    }

    // The processors' own discovery, which the re-enumeration may leave out:
    // on the array controllers and in the host bus adapters' enclosures.
    static void DiscoverProcessors(const DevicePtr& device)
    {
        std::vector<DevicePtr> children;
        for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) children.push_back(*it);
        for (const DevicePtr& child : children) {
            const std::string type = child->GetAttributeText(ATTR_NAME_TYPE);
            Operations::DiscoverSEP discover;
            if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
                discover.visit(dynamic_cast<Schema::ArrayController&>(*child));
            } else if (type == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE && !FindSep(child, true, 0, true)) {
                // Its processor, unless the re-enumeration has published it.
                discover.visit(dynamic_cast<Schema::StorageEnclosure&>(*child));
            } else {
                DiscoverProcessors(child);
            }
        }
    }

    static DevicePtr FindSep(const DevicePtr& device, bool belowHba, unsigned number, bool insideHba = false)
    {
        for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
            const DevicePtr child = *it;
            const std::string type = child->GetAttributeText(ATTR_NAME_TYPE);
            const bool inside = insideHba || type == ATTR_VALUE_TYPE_HBA;
            if (type == ATTR_VALUE_TYPE_SEP && inside == belowHba &&
                (belowHba || dynamic_cast<Schema::SEP&>(*child).GetDeviceNumber() == number)) {
                return child;
            }
            if (const DevicePtr found = FindSep(child, belowHba, number, inside)) return found;
        }
        return DevicePtr();
    }

    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("ostrel-septhreads-" + std::to_string(::getpid()));
};

}  // namespace septest
