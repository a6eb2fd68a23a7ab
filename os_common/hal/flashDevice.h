#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os_common/generic/IOInterface.h"
#include "os_common/hal/deviceBase.h"

namespace hal {

// Flash kinds.
enum FlashKind : int32_t {
    FlashKindImmediate = 0,  // the new firmware is active without a reboot
    FlashKindDeferred = 1,   // active at the next reset or reboot
    FlashKindNone = 2,       // none chosen yet
};

// A device-tree node that keeps a log of what was done to it during the
// update (written through its WriteInterface side) and the chosen flash kind.
class FlashDeviceBase : public DeviceBase, public OutputStreamableInterface {
public:
    FlashDeviceBase(std::string id, StorageApiInterface* hwInterface);

    // The description with the flash log appended.
    std::string print() const override;
    // Whether the device now reports that firmware revision.
    virtual bool verifyFirmwareRevision(std::string expected);
    virtual bool supportsFlashKind(int32_t kind) const;

    // Stores the kind when the device supports it or the force flag is set;
    // answers whether the device supports it.
    bool setFlashKind(int32_t kind, bool force);

    // Appends the bytes to the flash log; returns the length.
    int write(const char* data, int length) override;
    using OutputStreamableInterface::write;

    std::string flashLog;
    int32_t flashKind = FlashKindNone;
};

// One usable WRITE BUFFER download mode of a drive.
struct WriteBufferModeEntry {
    // 0: chosen by the activation selection; 1: by the deferred-activation selection.
    uint32_t selectionFlag;
    uint8_t mode;
    uint8_t modeSpecificBits;

    bool operator==(const WriteBufferModeEntry&) const = default;
};

// The flashable device family: the node classes that the tree builder creates.
struct FlashDevice {
    class Ctrl;
    class SEP;
    class Disk;
};

// Array controllers and host bus adapters.
class FlashDevice::Ctrl : public FlashDeviceBase {
public:
    using FlashDeviceBase::FlashDeviceBase;

    // Only the deferred kind, and only with an interface.
    bool supportsFlashKind(int32_t kind) const override;
    // Whether drives behind this array controller may be flashed with WRITE
    // BUFFER for that kind.
    virtual bool supportsDirectFlash(int32_t kind) const;
    // The same check, under the name the flash tasks use for choosing the
    // flash-script route.
    bool supportsScriptFlash(int32_t kind) const { return supportsDirectFlash(kind); }
};

// Storage enclosure processors.
class FlashDevice::SEP : public FlashDeviceBase {
public:
    using FlashDeviceBase::FlashDeviceBase;

    bool supportsFlashKind(int32_t kind) const override;
};

// Physical drives: which WRITE BUFFER download modes are usable, and the
// firmware check after a flash.
class FlashDevice::Disk : public FlashDeviceBase {
public:
    // Interface codes.
    static constexpr uint32_t kInterfaceOther = 0x01;
    static constexpr uint32_t kInterfaceSas = 0x02;
    static constexpr uint32_t kInterfaceSata = 0x04;
    static constexpr uint32_t kInterfaceNvme = 0x08;
    // Media codes.
    static constexpr uint32_t kMediaOther = 0x10;
    static constexpr uint32_t kMediaSolidState = 0x20;
    static constexpr uint32_t kMediaRotating = 0x40;

    using FlashDeviceBase::FlashDeviceBase;

    // Up to five reads, 1000 ms apart: ATA IDENTIFY for SATA drives, INQUIRY otherwise.
    bool verifyFirmwareRevision(std::string expected) override;
    bool supportsFlashKind(int32_t kind) const override;
    // The usable modes for the stored flash kind.
    virtual bool getWriteBufferModes(std::vector<WriteBufferModeEntry>& modes) const;
    virtual uint32_t getInterfaceCode() const;
    virtual uint32_t getMediaCode() const;
    // True when every interface bit and every media bit set in the mask
    // equals the drive's code.
    virtual bool matches(uint32_t mask) const;
    virtual bool supportsDirectFlash(int32_t kind) const;
    // A SATA drive served by a generic or CSMI host bus adapter.
    virtual bool isSataBehindHba() const;

    bool supportsScriptFlash(int32_t kind) const { return supportsDirectFlash(kind); }
    uint32_t countWriteBufferModes(int32_t kind) const;
    // The usable modes for a kind, in order of preference; true when any.
    bool collectWriteBufferModes(int32_t kind, std::vector<WriteBufferModeEntry>& modes) const;

private:
    std::vector<uint8_t> collectCandidateModes(int32_t kind) const;
    std::vector<uint8_t> modesFromMask(uint32_t mask) const;
    // The fast mask, or with `full` the fast mask or-ed with the supported modes.
    uint32_t buildModeMask(bool full) const;
    void selectActivationModes(int32_t kind, const std::vector<uint8_t>& candidates,
                               std::vector<WriteBufferModeEntry>& modes) const;
    void selectDeferredActivationModes(const std::vector<uint8_t>& candidates,
                                       std::vector<WriteBufferModeEntry>& modes) const;
    bool revisionMatchesAta(const std::string& expected) const;
    bool revisionMatchesScsi(const std::string& expected) const;
};

} // namespace hal
