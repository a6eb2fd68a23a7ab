#pragma once

// The typed controller commands: one template over a trait of
// ControllerCommandTraits.h or ControllerFlashTraits.h, which owns the data
// buffer and fills the request block at every send, and thin derived forms
// that fix the data direction or address one physical drive.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "velk/commands/BmicCommand.h"
#include "velk/core/CopyPtr.h"
#include "velk/system/BMICDevice.h"
#include "velk/system/CommandStatus.h"

// The most a 16-bit transfer length of a controller command block carries.
inline constexpr uint32_t kMaxControllerTransferSize = 0xFFFF;

// The reply buffer handling that the controller reads and the logical-drive
// reads share.
namespace ControllerReply {

// Points the command's request at the buffer, whole.
template <class Record>
void PointAt(BmicCommand& command, Common::copy_ptr<Record>& buffer)
{
    Interface::SysMod::Command::BMICRequest& request = *command.GetRequest();
    request.pData = buffer.bytes();
    request.u32DataLength = static_cast<uint32_t>(buffer.byte_size());
}

// The bytes the controller moved in the last send: every path gives them
// back in the request's data length.
inline uint32_t BytesMoved(const BmicCommand& command)
{
    return command.GetRequest()->u32DataLength;
}

// The 32-bit size the reply in the buffer reports at `field`; none when the
// controller did not move the field (or it lies outside the buffer).
template <class Record>
std::optional<uint32_t> ReportedSize(const BmicCommand& command, const Common::copy_ptr<Record>& buffer,
                                     size_t field)
{
    uint32_t value = 0;
    if (field + sizeof value > std::min<size_t>(BytesMoved(command), buffer.byte_size())) {
        return std::nullopt;
    }
    std::memcpy(&value, buffer.bytes() + field, sizeof value);
    return value;
}

// Whether the reply of the last send is cut: the controller moved fewer
// bytes than the buffer asked and than the reply's size field at `field`
// says it holds (than asked, when the reply carries no size or the field was
// not moved).
template <class Record>
bool Cut(const BmicCommand& command, const Common::copy_ptr<Record>& buffer, size_t field)
{
    const uint32_t moved = BytesMoved(command);
    if (moved >= buffer.byte_size()) {
        return false;
    }
    const std::optional<uint32_t> holds = field != 0 ? ReportedSize(command, buffer, field) : std::nullopt;
    return !holds || *holds == 0 || moved < *holds;
}

// Whether the controller had more than the buffer took: it says so by a data
// overrun, or its reply's size field at `field` (0: none) reports more.
template <class Record>
bool Overran(const BmicCommand& command, const Common::copy_ptr<Record>& buffer, size_t field)
{
    if (command.GetRequest()->wCommandStatus == Core::SysMod::CommandStatusDataOverrun) {
        return true;
    }
    const std::optional<uint32_t> holds = field != 0 ? ReportedSize(command, buffer, field) : std::nullopt;
    return holds && *holds > buffer.byte_size();
}

// Sends the command once with its current buffer to learn the opcode's reply
// size. A probe that succeeded and moved the size field is kept for the
// opcode: the size its reply reports there (at most what the command block
// carries), or `size` when it reports none; `size` becomes what is kept. A
// failed or refused probe, or one cut before the field, keeps nothing and
// leaves `size` as it was, so that the next read of the opcode probes again.
// True when the send succeeded.
template <class Record>
bool ProbeSize(BMICDevice& device, BmicCommand& command, Common::copy_ptr<Record>& buffer, uint8_t opcode,
               size_t field, uint32_t& size)
{
    PointAt(command, buffer);
    const bool probed = device.Execute(command);
    const std::optional<uint32_t> reported = ReportedSize(command, buffer, field);
    if (!probed || !reported) {
        return probed;
    }
    if (*reported != 0) {
        size = std::min(*reported, kMaxControllerTransferSize);
    }
    device.SetTransferSize(opcode, size);
    return probed;
}

}  // namespace ControllerReply

template <class Trait>
class ControllerCommand : public BmicCommand {
public:
    using Record = typename Trait::Record;

    static constexpr uint32_t kDataIn = 0;
    static constexpr uint32_t kDataOut = 2;
    static constexpr uint32_t kNoTransfer = 5;

    // A zero-filled buffer of the trait's record.
    ControllerCommand(uint32_t selector, uint8_t indexHigh, uint32_t lengthOverride)
        : buffer(Record{}), lengthOverride(lengthOverride), direction(kDataIn), selector(selector),
          indexHigh(indexHigh)
    {
    }
    // A copy of the caller's buffer, sent whole whatever the trait's record size.
    ControllerCommand(uint32_t selector, uint8_t indexHigh, const Common::copy_ptr<Record>& data,
                      uint32_t lengthOverride)
        : buffer(data), lengthOverride(lengthOverride), direction(kDataIn), selector(selector), indexHigh(indexHigh)
    {
    }
    ~ControllerCommand() override = 0;

    // Fills the request. A read takes the reply size the controller uses for
    // the opcode; the first read of an opcode to a controller learns it: the
    // trait's record size, or, for a trait whose reply carries its size, the
    // size the reply of a first send reports (at most what the command block
    // carries). Such a first send that fails or is cut before the size field
    // leaves the size unlearnt: that read takes the record's size, the next
    // one sends first again. A smaller buffer is replaced by a zero-filled
    // one of that size.
    bool Execute(BMICDevice& device) override
    {
        Interface::SysMod::Command::BMICRequest& request = *GetRequest();
        request.bOpcode = Trait::kOpcode;
        request.u32Selector = selector;
        request.bIndexHigh = indexHigh;
        request.u32Direction = direction;
        request.pData = nullptr;
        request.u32DataLength = 0;
        request.u32LengthOverride = lengthOverride;
        if (direction == kNoTransfer) {
            return device.Execute(*this);
        }
        if (direction == kDataIn) {
            uint32_t size = device.GetTransferSize(Trait::kOpcode);
            if (size == 0) {
                size = sizeof(Record);
                if constexpr (Trait::kSizeField != 0) {
                    const bool probed =
                        ControllerReply::ProbeSize(device, *this, buffer, Trait::kOpcode, Trait::kSizeField, size);
                    if (buffer.byte_size() >= size) {
                        return probed;
                    }
                } else {
                    device.SetTransferSize(Trait::kOpcode, size);
                }
            }
            if (buffer.byte_size() < size) {
                buffer.reset_zero_filled(size);
            }
        }
        ControllerReply::PointAt(*this, buffer);
        return device.Execute(*this);
    }

    // A read of a trait that names or versions a device fails when its reply
    // came back cut.
    bool ReplyCut() const override
    {
        return Trait::kWholeOrNone && direction == kDataIn && ControllerReply::Cut(*this, buffer, Trait::kSizeField);
    }

    const Common::copy_ptr<Record>& GetBuffer() const { return buffer; }
    Common::copy_ptr<Record>& GetBuffer() { return buffer; }

    void SetSelector(uint32_t value) { selector = value; }
    uint32_t GetSelector() const { return selector; }
    void SetIndexHigh(uint8_t value) { indexHigh = value; }
    void SetDirection(uint32_t value) { direction = value; }
    void SetLengthOverride(uint32_t value) { lengthOverride = value; }

private:
    Common::copy_ptr<Record> buffer;
    uint32_t lengthOverride;
    uint32_t direction;
    uint32_t selector;
    uint8_t indexHigh;
};

template <class Trait>
ControllerCommand<Trait>::~ControllerCommand() = default;

// Reads the trait's record from the controller.
template <class Trait>
class SenseControllerCommand : public ControllerCommand<Trait> {
public:
    explicit SenseControllerCommand(uint32_t selector = 0, uint8_t indexHigh = 0, uint32_t lengthOverride = 0)
        : ControllerCommand<Trait>(selector, indexHigh, lengthOverride)
    {
    }
    ~SenseControllerCommand() override = default;
};

// Writes the caller's data to the controller.
template <class Trait>
class SetControllerCommand : public ControllerCommand<Trait> {
public:
    explicit SetControllerCommand(const Common::copy_ptr<typename Trait::Record>& data, uint32_t selector = 0,
                                  uint8_t indexHigh = 0, uint32_t lengthOverride = 0)
        : ControllerCommand<Trait>(selector, indexHigh, data, lengthOverride)
    {
        this->SetDirection(ControllerCommand<Trait>::kDataOut);
    }
    ~SetControllerCommand() override = default;
};

// A command without data; its zero-filled buffer is never transferred.
template <class Trait>
class NoTransferControllerCommand : public ControllerCommand<Trait> {
public:
    explicit NoTransferControllerCommand(uint32_t selector = 0, uint8_t indexHigh = 0, uint32_t lengthOverride = 0)
        : ControllerCommand<Trait>(selector, indexHigh, lengthOverride)
    {
        this->SetDirection(ControllerCommand<Trait>::kNoTransfer);
    }
    ~NoTransferControllerCommand() override = default;
};

// Sends a command without data, with its repeats, where its outcome changes
// nothing for the caller.
template <class Trait>
void SendUnchecked(BMICDevice& device, uint32_t selector = 0)
{
    NoTransferControllerCommand<Trait> command(selector);
    command.Send(device);
}

// A physical drive's number in a controller command: its low byte in bits 24
// to 31 of the selector, its high byte in the index-high byte.
inline constexpr uint32_t PhysicalDriveSelector(uint16_t driveNumber)
{
    return static_cast<uint32_t>(driveNumber & 0xFF) << 24;
}
inline constexpr uint8_t PhysicalDriveIndexHigh(uint16_t driveNumber)
{
    return static_cast<uint8_t>(driveNumber >> 8);
}

// Reads the trait's record about one physical drive. Both values of N build
// the same request.
template <class Trait, int N>
class SensePhysicalDriveCommand : public ControllerCommand<Trait> {
public:
    explicit SensePhysicalDriveCommand(uint16_t driveNumber, uint32_t lengthOverride = 0)
        : ControllerCommand<Trait>(PhysicalDriveSelector(driveNumber), PhysicalDriveIndexHigh(driveNumber),
                                   lengthOverride)
    {
    }
    SensePhysicalDriveCommand(uint16_t driveNumber, const Common::copy_ptr<typename Trait::Record>& reply,
                              uint32_t lengthOverride = 0)
        : ControllerCommand<Trait>(PhysicalDriveSelector(driveNumber), PhysicalDriveIndexHigh(driveNumber), reply,
                                   lengthOverride)
    {
    }
    ~SensePhysicalDriveCommand() override = default;
};

// Writes the caller's data about one physical drive.
template <class Trait, int N>
class SetPhysicalDriveCommand : public ControllerCommand<Trait> {
public:
    SetPhysicalDriveCommand(uint16_t driveNumber, const Common::copy_ptr<typename Trait::Record>& data,
                            uint32_t lengthOverride = 0)
        : ControllerCommand<Trait>(PhysicalDriveSelector(driveNumber), PhysicalDriveIndexHigh(driveNumber), data,
                                   lengthOverride)
    {
        this->SetDirection(ControllerCommand<Trait>::kDataOut);
    }
    ~SetPhysicalDriveCommand() override = default;
};

// A read of the trait's record with a sub-code in the selector, stored at
// every send.
template <class Base, class Trait, uint32_t SubCode>
class SenseEncryptionClass : public Base {
public:
    SenseEncryptionClass() = default;
    ~SenseEncryptionClass() override = default;

    bool Execute(BMICDevice& device) override
    {
        this->SetSelector(SubCode);
        return Base::Execute(device);
    }
};
