#pragma once

#include <cstdint>

#include "velk/commands/BmicCommand.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/DriveMap.h"
#include "velk/commands/LogicalDriveTraits.h"
#include "velk/core/CopyPtr.h"
#include "velk/system/BMICDevice.h"

// A controller command addressed to one logical drive: the low byte of the
// drive's number goes in the request's unit byte, the high byte in its
// index-high byte. The command owns its data buffer, zero-filled at the
// trait record's size. A read learns the reply size the controller really
// uses once per opcode: on controllers with more than 32 logical or 128
// physical drives the first read is sent once to read the size field of its
// reply, and the buffer grows to that size before the real send; until such
// a first send moves its size field, every read sends one.
template <class Trait>
class LogicalDriveCommand : public BmicCommand {
public:
    using Record = typename Trait::Record;

    LogicalDriveCommand(uint16_t logicalDrive, uint32_t lengthOverride)
        : logicalDrive(logicalDrive), lengthOverride(lengthOverride),
          buffer(Common::copy_ptr<Record>::ZeroFilled(sizeof(Record))), direction(0)
    {
    }
    ~LogicalDriveCommand() override = 0;

    bool Execute(BMICDevice& device) override
    {
        Interface::SysMod::Command::BMICRequest& request = *GetRequest();
        request.bOpcode = Trait::kOpcode;
        request.bUnit = static_cast<uint8_t>(logicalDrive);
        request.bIndexHigh = static_cast<uint8_t>(logicalDrive >> 8);
        request.u32Selector = 0;
        request.u32Direction = direction;
        request.pData = nullptr;
        request.u32DataLength = 0;
        request.u32LengthOverride = lengthOverride;
        if (direction != kNoTransfer) {
            if (direction == kDataIn) {
                SizeReply(device);
            }
            ControllerReply::PointAt(*this, buffer);
        }
        return device.Execute(*this);
    }

    // A read of a trait that names or versions a device fails when its reply
    // came back cut.
    bool ReplyCut() const override
    {
        return Trait::kWholeOrNone && direction == kDataIn && ControllerReply::Cut(*this, buffer, Trait::kSizeField);
    }

    uint16_t GetLogicalDrive() const { return logicalDrive; }
    const Common::copy_ptr<Record>& GetBuffer() const { return buffer; }
    Common::copy_ptr<Record>& GetBuffer() { return buffer; }

protected:
    static constexpr uint32_t kDataIn = 0;
    static constexpr uint32_t kDataOut = 2;
    static constexpr uint32_t kNoTransfer = 5;

    uint16_t logicalDrive;
    uint32_t lengthOverride;
    Common::copy_ptr<Record> buffer;
    uint32_t direction;

private:
    // The stored size of this opcode's reply, learnt by a first send when the
    // controller's replies may be longer than the record; the buffer grows
    // (zero-filled) to it. A first send that fails or is cut before the size
    // field learns nothing: this read takes the record's size, the next one
    // sends first again.
    void SizeReply(BMICDevice& device)
    {
        uint32_t size = device.GetTransferSize(Trait::kOpcode);
        if (size == 0) {
            size = sizeof(Record);
            if (Trait::kSizeField != 0 && (device.GetMaxLogicalDrives() > DriveMapLimits::kLegacyLogicalDrives ||
                                           device.GetMaxPhysicalDrives() > DriveMapLimits::kLegacyPhysicalDrives)) {
                ControllerReply::ProbeSize(device, *this, buffer, Trait::kOpcode, Trait::kSizeField, size);
            } else {
                device.SetTransferSize(Trait::kOpcode, size);
            }
        }
        if (buffer.byte_size() < size) {
            buffer = Common::copy_ptr<Record>::ZeroFilled(size);
        }
    }
};

template <class Trait>
LogicalDriveCommand<Trait>::~LogicalDriveCommand() = default;

// Reads the trait's record from one logical drive.
template <class Trait>
class SenseLogicalDriveCommand : public LogicalDriveCommand<Trait> {
public:
    explicit SenseLogicalDriveCommand(uint16_t logicalDrive, uint32_t lengthOverride = 0)
        : LogicalDriveCommand<Trait>(logicalDrive, lengthOverride)
    {
    }
    ~SenseLogicalDriveCommand() override = default;
};

// Writes the trait's record, as given, to one logical drive.
template <class Trait>
class SetLogicalDriveCommand : public LogicalDriveCommand<Trait> {
public:
    SetLogicalDriveCommand(uint16_t logicalDrive, const Common::copy_ptr<typename Trait::Record>& data,
                           uint32_t lengthOverride = 0)
        : LogicalDriveCommand<Trait>(logicalDrive, lengthOverride)
    {
        this->buffer = data;
        this->direction = LogicalDriveCommand<Trait>::kDataOut;
    }
    ~SetLogicalDriveCommand() override = default;
};
