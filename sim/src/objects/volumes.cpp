#include "sim/volumes.h"

#include <algorithm>
#include <cctype>

#include "object_name.h"

namespace sim {

std::vector<AdapterDisk> adapterDisks(const AdapterDescription& adapter) {
    std::vector<AdapterDisk> disks;
    for (size_t t = 0; t < adapter.targets.size(); ++t) {
        disks.push_back({&adapter.targets[t], "/targets/" + std::to_string(t)});
    }
    if (adapter.ciss) {
        for (size_t l = 0; l < adapter.ciss->logical.size(); ++l) {
            if (adapter.ciss->logical[l].shown) {
                disks.push_back({&adapter.ciss->logical[l].target, "/ciss/logical/" + std::to_string(l)});
            }
        }
    }
    return disks;
}

std::optional<uint32_t> diskNumber(const TargetDescription& target) {
    static const std::string prefix = "PHYSICALDRIVE";
    for (const std::string& name : target.objects) {
        const std::string key = objectKey(name);
        const std::string digits = key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : "";
        const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
        if (!digits.empty() && digits.size() <= 9 && std::all_of(digits.begin(), digits.end(), digit)) {
            return static_cast<uint32_t>(std::stoul(digits));
        }
    }
    return std::nullopt;
}

uint32_t diskBlockLength(const TargetDescription& target) { return target.ata ? 512 : target.disk.blockLength; }

uint64_t diskBlocks(const TargetDescription& target) { return target.ata ? target.ata->sectors : target.disk.blocks; }

std::vector<Volume> volumes(const Machine& machine) {
    std::vector<Volume> all;
    const auto find = [&](const std::string& name) {
        const std::string key = objectKey(name);
        return std::find_if(all.begin(), all.end(), [&](const Volume& v) { return objectKey(v.name) == key; });
    };
    for (const AdapterDescription& adapter : machine.storage.adapters) {
        for (const AdapterDisk& disk : adapterDisks(adapter)) {
            const TargetDescription& target = *disk.target;
            for (const PartitionDescription& p : target.windows.partitions) {
                if (p.volume.empty()) {
                    continue;
                }
                auto it = find(p.volume);
                if (it == all.end()) {
                    all.push_back(Volume{p.volume, {}, {}});
                    it = all.end() - 1;
                }
                it->extents.push_back(VolumeExtent{&target, &p});
            }
        }
    }
    for (const Drive& drive : machine.drives) {
        if (!drive.volume.empty() && find(drive.volume) == all.end()) {
            const bool root = drive.volume.back() == '\\';
            all.push_back(Volume{root ? drive.volume : drive.volume + "\\", {}, {}});
        }
    }
    for (Volume& volume : all) {
        for (const Drive& drive : machine.drives) {
            if (!drive.volume.empty() && objectKey(drive.volume) == objectKey(volume.name)) {
                volume.paths.push_back(std::string(1, drive.letter) + ":\\");
            }
        }
        for (const VolumeExtent& extent : volume.extents) {
            for (const std::string& path : extent.partition->mountPoints) {
                if (std::find(volume.paths.begin(), volume.paths.end(), path) == volume.paths.end()) {
                    volume.paths.push_back(path);
                }
            }
        }
    }
    return all;
}

} // namespace sim
