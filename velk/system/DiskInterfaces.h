#pragma once
// The present disk interfaces of the system, listed once for a scan of an
// adapter's disks and looked up by device-instance id, so that a scan reads
// each interface's id once however many disks the adapter has.

#include <string>
#include <unordered_map>

namespace Core::SysMod {

class DiskInterfaces {
public:
    // Lists the interfaces; none when the list cannot be read.
    DiskInterfaces();

    // The path of the first listed interface whose device-instance id
    // equals the given one, ignoring case.
    bool Find(const std::string& deviceId, std::string& path) const;

private:
    std::unordered_map<std::string, std::u16string> pathsById_;  // by upper-case id
};

}  // namespace Core::SysMod
