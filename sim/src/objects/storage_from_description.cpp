#include "storage_from_description.h"

#include <cstdio>
#include <map>

#include "ciss_from_description.h"
#include "miniport_from_description.h"
#include "sim/adapter_drivers.h"
#include "sim/ata_device.h"
#include "sim/devnodes.h"
#include "sim/nvme_namespace.h"
#include "sim/request_log.h"
#include "sim/volumes.h"

namespace sim {

std::shared_ptr<Storage> storageFromDescription(const StorageDescription& description) {
    auto storage = std::make_shared<Storage>();
    std::map<std::string, std::shared_ptr<Adapter>> adapters;
    for (const AdapterDescription& a : description.adapters) {
        auto adapter = storage->addAdapter(a.name, a.pci, a.service, a.limits);
        adapters[a.name] = adapter;
        attachMiniport(adapter, a.miniport);
        if (a.ciss) {
            attachCiss(adapter, *a.ciss);
        }
        for (const std::string& name : a.objects) {
            storage->addObject(name, adapter);
        }
        for (const TargetDescription& t : a.targets) {
            if (t.ata) {
                adapter->attach(t.address, std::make_shared<AtaDisk>(t.name, *t.ata, t.disk.images));
            } else if (t.eui64) {
                adapter->attach(t.address,
                                std::make_shared<NvmeNamespace>(t.name, driverOf<NvmeDrive>(*adapter), *t.eui64, t.disk));
            } else {
                // Windows lists what the disk's identification page lists.
                ScsiDiskSettings disk = t.disk;
                disk.designators = t.windows.identifiers;
                adapter->attach(t.address, std::make_shared<ScsiDisk>(t.name, std::move(disk)));
            }
        }
        for (const AdapterDisk& disk : adapterDisks(a)) {
            for (const std::string& name : disk.target->objects) {
                storage->addObject(name, adapter, disk.target->address);
            }
        }
    }
    if (description.devNodes) {
        // An interface path the description does not list as an object
        // opens what its node stands for.
        for (const DeviceInterface& i : description.devNodes->interfaces()) {
            if (!storage->findObject(i.path)) {
                storage->addObject(i.path, adapters.at(i.adapter), i.address);
            }
        }
        storage->setDevNodes(description.devNodes);
    }
    for (const Fault& fault : description.faults) {
        faults().add(fault);
    }
    if (!requestLog().writeTo(description.requestLog)) {
        std::fprintf(stderr, "ostrel: cannot write the request log %s\n", description.requestLog.c_str());
    }
    return storage;
}

} // namespace sim
