#pragma once
// The reserved information sectors (RIS) of a drive behind an array
// controller: the area where the controller that created the drive's
// configuration recorded itself. One object reads the area once, when it is
// built.

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/CopyPtr.h"
#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}
namespace Schema {
class PhysicalDrive;
}

class PhysicalDriveRIS {
public:
    // The most blocks an area may claim (1 MiB); a larger count is not read.
    static constexpr uint32_t kMaxBlocks = 2048;

    // Identifies the drive through its controller, then reads the area the
    // identify data names. The drive must be attached below its controller.
    explicit PhysicalDriveRIS(Schema::PhysicalDrive& drive);
    ~PhysicalDriveRIS();

    PhysicalDriveRIS(const PhysicalDriveRIS&) = delete;
    PhysicalDriveRIS& operator=(const PhysicalDriveRIS&) = delete;

    // The area's signature, version (9 to 259) and CRC-32 over its claimed
    // length are right, judged only on the bytes read.
    bool IsValid() const;
    // Each getter answers from the bytes read only: a field beyond them
    // gives the part inside them (text) or 0.
    std::string GetCreatingControllerSerialNumber() const;
    uint8_t GetCreatingControllerDriveBox() const;
    uint8_t GetCreatingControllerDriveBay() const;
    uint8_t GetCreatingControllerDriveIndex() const { return driveIndex_; }

private:
    void Read();
    void ReadSectors();
    uint8_t ByteAt(std::size_t offset) const;

    bool valid_;
    uint8_t driveIndex_;
    Common::shared_ptr<Core::Device> driveHandle_;
    Schema::PhysicalDrive* drive_;
    Common::shared_ptr<Core::Device> controllerHandle_;
    Common::copy_ptr<unsigned char> identify_;
    std::vector<uint8_t> data_;
    // How many bytes of data_ the drive delivered.
    std::size_t bytesRead_;
};
