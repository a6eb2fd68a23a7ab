// The platform's table of boot controllers (initial program load), which the
// firmware of some platforms keeps among its update records. Windows keeps
// none; the stand-in keeps one only while a test has given it one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct BootControllerRecord {
    uint8_t bus = 0;
    uint32_t identifier = 0;  // as the firmware stores it: the controller's, byte-reversed
    std::string description;
    std::string location;
};

// Whether the platform keeps the table at all.
bool KeepsBootControllerTable();
// The first `maxEntries` records of the table with this signature; none when
// the platform keeps no such table.
std::vector<BootControllerRecord> ReadBootControllerTable(const std::string& signature, std::size_t maxEntries);

} // namespace plat
