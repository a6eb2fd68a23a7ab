// Machines of host bus adapters with drives for the non-RAID drive
// discovery: the adapters a fresh root finds, the drives the discovery
// publishes under one of them, the requests a drive was sent, and faults on
// one drive's command.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "adapter_machine.h"
#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "velk/operations/discover/DiscoverHostBusAdapter.h"
#include "velk/operations/discover/DiscoverNonKorvexPhysicalDrive.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/DeviceAddress.h"

namespace discoverytest {

// A generic SAS adapter "g0" (PCI bus 6) with these targets.
inline std::string GenericAdapter(const std::string& targets)
{
    return Adapter("g0", Pci(0xE0A2, 0x0D20, 0xE0B2, 0x0021), "plainsas",
                   R"("node":{"instanceId":"PCI\\G\\0","location":"PCI bus 6, device 0, function 0"},"targets":[)" +
                       targets + "]");
}

// A SCSI disk target at 0:n:0, \\.\PhysicalDrive<n + 4>, with further members.
inline std::string ScsiTarget(unsigned n, const std::string& rest)
{
    const std::string t = std::to_string(n);
    return R"({"name":"d)" + t + R"(","address":{"path":0,"target":)" + t +
           R"(,"lun":0},"kind":"scsiDisk","objects":["\\\\.\\PhysicalDrive)" + std::to_string(n + 4) + R"("])" +
           (rest.empty() ? "" : "," + rest) + "}";
}

// A SCSI identity; "naa" only when given.
inline std::string Identity(const std::string& serial, const std::string& naa = "")
{
    return R"("identity":{"vendor":"SIMVEND","product":"SIMSAS 1200","revision":"A100","serial":")" + serial + '"' +
           (naa.empty() ? "" : R"(,"naa":")" + naa + '"') + "}";
}

// Fails a command of the named target (every one, or the nth from now).
inline void FailCommand(const std::string& target, const std::string& command, unsigned nth = 0)
{
    sim::Fault fault;
    fault.match.target = target;
    fault.match.command = command;
    fault.match.nth = nth;
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);
}

// The commands the named target was sent, in order.
inline std::vector<std::string> SentTo(const std::string& target)
{
    std::vector<std::string> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.target == target) {
            sent.push_back(record.command);
        }
    }
    return sent;
}

// A SAS adapter "hba0" through its CSMI driver (PCI bus 4) whose phys
// attach the named devices, each on its own phy, with these devices.
inline std::string CsmiAdapter(const std::vector<std::string>& attached, const std::string& devices)
{
    std::string phys;
    for (std::size_t i = 0; i < attached.size(); ++i) {
        phys += std::string(i == 0 ? "" : ",") + R"({"port":)" + std::to_string(i) + R"(,"attached":")" +
                attached[i] + R"("})";
    }
    return Adapter("hba0", Pci(0xE0A2, 0x0D10, 0xE0B2, 0x0011), "LSI_SAS2",
                   R"("node":{"instanceId":"PCI\\H\\0"},"csmi":{"driver":{"name":"simsas2","description":"SAS",)"
                   R"("revision":[2,51,7,1]},"controller":{"serial":"HBA0SERIAL01","slot":3,"bus":4,"device":0,)"
                   R"("function":0,"firmware":[16,0,1,0],"bios":[8,37,0,0]},"sasAddress":"500605B000000000",)"
                   R"("phys":[)" + phys + R"(]},"devices":[)" + devices + "]");
}

// Where a drive sits: its \\.\PhysicalDriveN, or the SAS address of a
// drive behind a CSMI adapter.
inline std::string Place(const DevicePtr& drive)
{
    const std::string& address = dynamic_cast<ConcreteSCSIDevice&>(*drive).GetDeviceAddress();
    Core::SysMod::DeviceAddress fields;
    Core::SysMod::ParseDeviceAddress(address, fields);
    const std::string& path = fields[Core::SysMod::FieldPhysicalDrivePath];
    return path.empty() ? Core::SysMod::GetProtocolAddressTail(address) : path;
}

inline std::map<std::string, DevicePtr> ByPlace(const std::vector<DevicePtr>& drives)
{
    std::map<std::string, DevicePtr> places;
    for (const DevicePtr& drive : drives) {
        places[Place(drive)] = drive;
    }
    return places;
}

// The drives under a device, in its order.
inline std::vector<DevicePtr> Drives(const DevicePtr& parent)
{
    return ChildrenOfType(parent, ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE);
}

class HbaDriveMachine : public AdapterMachine {
protected:
    // The adapters of the loaded machine on the fresh root.
    std::vector<DevicePtr> Adapters() { return Discover<Operations::DiscoverHostBusAdapter>(); }

    // Runs the discovery on the adapter; its drives in the adapter's order.
    static std::vector<DevicePtr> DiscoverDrives(const DevicePtr& adapter)
    {
        Operations::DiscoverNonKorvexPhysicalDrive discovery;
        EXPECT_TRUE(discovery.visit(static_cast<Schema::HostBusAdapter&>(*adapter)).IsSuccess());
        return Drives(adapter);
    }

    // The drives of the machine's only adapter.
    std::vector<DevicePtr> OnlyAdapterDrives()
    {
        const std::vector<DevicePtr> adapters = Adapters();
        EXPECT_EQ(adapters.size(), 1u);
        return adapters.empty() ? std::vector<DevicePtr>() : DiscoverDrives(adapters.front());
    }
};

}  // namespace discoverytest
