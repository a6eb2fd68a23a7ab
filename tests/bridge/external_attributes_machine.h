// The attribute cache over the example machine, its drives and controller
// described as a test needs them: the external attributes read through the
// cache, the requests a read sent, and faults on one device's requests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cache_machine.h"
#include "sim/faults.h"
#include "support/hex_text.h"
#include "sim/request_log.h"

namespace externaltest {

using Description = nlohmann::ordered_json;
using Identifier = std::string hal::StorageApiInterface::*;

// The example machine's drives by their framework ids: ctrl0's SAS and SATA
// drives, hba0's SAS and SATA drives, the NVMe drive's first namespace and
// the ATA disk of the generic AHCI adapter (which takes ATA commands directly).
inline constexpr const char* kCtrl0 = bridgetest::kCtrl0;
inline constexpr const char* kCtrl0Sas = bridgetest::kCtrl0Bay0;
inline constexpr const char* kCtrl0Sata = bridgetest::kCtrl0Bay1;
inline constexpr const char* kHbaSas = "NONQJPD:5000C500000000A1";
inline constexpr const char* kHbaSata = "NONQJPD:5000C500000000E1";
inline constexpr const char* kDirectAta = "NONQJPD:ATA0000001";

// A device of the description by its name, wherever it sits.
inline Description& Device(Description& description, const std::string& name)
{
    for (auto& adapter : description["storage"]["adapters"]) {
        if (adapter["name"] == name) return adapter;
        for (const char* list : {"targets", "devices"}) {
            if (!adapter.contains(list)) continue;
            for (auto& device : adapter[list]) {
                if (device["name"] == name) return device;
            }
        }
        if (adapter.contains("ciss")) {
            for (auto& device : adapter["ciss"]["physical"]) {
                if (device["name"] == name) return device;
            }
        }
    }
    throw std::runtime_error("the example machine has no device " + name);
}

// The name of an ATA command a SCSI ATA PASS-THROUGH(16) carries.
inline std::string PassedAtaCommand(const sim::RequestRecord& record)
{
    if (record.command != "ATA PASS-THROUGH(16)" || record.cdb.size() != 16) return {};
    switch (record.cdb[14]) {
    case 0xEC: return "IDENTIFY DEVICE";
    case 0x2F: return "READ LOG EXT";
    case 0xB0: return "SMART READ LOG";
    default: return {};
    }
}

// The requests of one command name since the log was cleared; an ATA
// command counts whether it came as itself or through ATA PASS-THROUGH(16).
inline std::size_t Count(const std::string& command)
{
    std::size_t count = 0;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command == command || PassedAtaCommand(record) == command) ++count;
    }
    return count;
}

// Every request of that command to the device ends in CHECK CONDITION,
// HARDWARE ERROR.
inline void Fail(const std::string& target, const std::string& command)
{
    sim::Fault fault;
    fault.match.target = target;
    fault.match.command = command;
    fault.action.kind = sim::FaultAction::Kind::CheckCondition;
    fault.action.sense.key = 0x04;
    fault.action.sense.asc = 0x44;
    plat::test::faults().add(fault);
}

class ExternalAttributesMachine : public bridgetest::CacheMachine {
protected:
    void SetUp() override {}

    void TearDown() override
    {
        bridgetest::CacheMachine::TearDown();
        std::filesystem::remove(path_);
    }

    // The example machine as `edit` changes it, on the virtual clock, with
    // the storage interface built over it and the tree re-enumerated; the
    // logs cleared.
    void Load(const std::function<void(Description&)>& edit = {})
    {
        const std::filesystem::path sample = testsupport::SampleMachinePath();
        std::ifstream in(sample);
        Description description = Description::parse(in);
        testsupport::AnchorDescriptionPaths(description, sample.parent_path());
        if (edit) edit(description);
        std::ofstream(path_) << description.dump(2);
        LoadMachine(path_.string());
        if (HasFatalFailure()) return;
        cache_ = bridgetest::Cache::create();
        cache_->reenumerateAll();
        commandLog_.clear();
        plat::test::requestLog().clear();
    }

    std::string Get(const std::string& id, Identifier identifier)
    {
        return cache_->getAttribute(id, (*cache_).*identifier);
    }

    // The first drive of a host bus adapter whose interface reads `value`.
    std::string AdapterDriveWith(Identifier value)
    {
        for (const std::string& id : cache_->getDeviceIds("", cache_->NonKorvexDriveAttrNameType)) {
            if (Get(id, &hal::StorageApiInterface::PhysicalDriveAttrInterface) == (*cache_).*value) return id;
        }
        ADD_FAILURE() << "no drive of that interface";
        return {};
    }

    const std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                        ("bridge_external_" + std::to_string(::getpid()) + ".json");
};

}  // namespace externaltest
