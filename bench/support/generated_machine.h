// Machine descriptions made for the benchmarks: a machine of many drives
// (RAID controllers with their drives, SAS host bus adapters whose drives sit
// behind expanders) and a machine of many enclosure processors on one RAID
// controller, both on the virtual clock. Each is written as a strict
// description into a folder of its own, so the loader checks every field.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace benchsupport {

// A fresh folder below the system's temporary folder, removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The counts a drive machine is made of.
struct DriveMachineShape {
    std::size_t drives = 0;
    std::size_t raidControllers = 0;
    std::size_t hostBusAdapters = 0;
    std::size_t expanders = 0;
};

// The shape of a machine of `drives` drives: half of them (rounded up) on
// RAID controllers of at most 256 drives each, the rest on SAS host bus
// adapters of eight expanders of 24 drives each; every fourth drive SATA.
DriveMachineShape driveMachineShape(std::size_t drives);

// Writes that machine's description into `folder` and returns its path.
std::string writeDriveMachine(const std::filesystem::path& folder, std::size_t drives);

// Writes a machine of one RAID controller with `processors` enclosure
// processors of `product` (one to a box, boxes numbered from 1), each taking
// `image` and back `absentMilliseconds` after its activation, and returns
// its path.
std::string writeProcessorMachine(const std::filesystem::path& folder, std::size_t processors,
                                  const std::string& product, const std::filesystem::path& image,
                                  unsigned absentMilliseconds);

}  // namespace benchsupport
