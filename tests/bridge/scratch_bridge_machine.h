// A bridge over a small machine written for one test: generic SAS adapters
// of chosen PCI subsystem ids, each with one disk, and drive C: in a scratch
// folder of its own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge_machine.h"

namespace bridgetest {

// A generic SAS adapter on "\\.\Scsi<port>:" with one disk whose NAA name
// ends in the port number; the disk's framework id is NONQJPD:<naa>.
inline std::string GenericSasAdapter(int port, const std::string& subsystemVendor, const std::string& subsystem)
{
    const std::string n = std::to_string(port);
    return R"({"name":"gen)" + n + R"(","pci":{"vendor":"E0A2","device":"0D20","subsystemVendor":")" +
           subsystemVendor + R"(","subsystem":")" + subsystem + R"("},"service":"plainsas",)" +
           R"("objects":["\\\\.\\Scsi)" + n + R"(:"],)" +
           R"("node":{"description":"Simulated SAS Adapter","location":"PCI bus )" + n +
           R"(, device 0, function 0","uiNumber":)" + n + "}," +
           R"("targets":[{"name":"gen)" + n + R"(disk","address":{"path":0,"target":1,"lun":0},"kind":"scsiDisk",)" +
           R"("identity":{"vendor":"SIMVEND","product":"SIMDISK 1200","revision":"A100","serial":"GEN)" + n +
           R"(","naa":"5000C5000000000)" + n + R"("},"objects":["\\\\.\\PhysicalDrive)" + n +
           R"("],"busType":"sas"}]})";
}

inline std::string GenericSasDisk(int port)
{
    return "NONQJPD:5000C5000000000" + std::to_string(port);
}

class ScratchBridgeMachine : public BridgeMachine {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("ostrel-bridge-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "c");
    }
    void TearDown() override
    {
        BridgeMachine::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // Writes a machine of these adapters and answers its description's path.
    std::string Describe(const std::vector<std::string>& adapters)
    {
        std::string list;
        for (const std::string& adapter : adapters) list += (list.empty() ? "" : ",") + adapter;
        const std::filesystem::path path = dir_ / "machine.json";
        std::ofstream(path) << R"({"drives":[{"letter":"C","folder":"c"}],"storage":{"adapters":[)" << list
                            << "]}}";
        return path.string();
    }

    // The host folder behind C:.
    std::filesystem::path DriveC() const { return dir_ / "c"; }

    std::filesystem::path dir_;
};

}  // namespace bridgetest
