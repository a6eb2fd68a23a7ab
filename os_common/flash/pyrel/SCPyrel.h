#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/flash/pyrel/PyrelException.h"
#include "os_common/logging/PrintInterface.h"

class ImageInterface;

namespace hal {
class DeviceBase;
}

namespace Ostrel {

class ComponentXmlHandler;

// Builds the deferred-update flash script (DDFF, see DdffRecords.h) of one
// drive: the records that name the component and the drive, the instruction
// table that downloads the firmware image in WRITE BUFFER chunks and restarts
// the drive, and the image itself. A builder owns its buffer and its
// instructions; both stay valid until the next build, clear or destruction.
// It is used on one thread and takes no locks.
class SCPyrel : public NonCopyable {
public:
    OSTREL_PYREL_EXCEPTION(InvalidNullPointerException, "Tried to handle a null pointer")
    OSTREL_PYREL_EXCEPTION(EmptyStringException, "Received an empty string")
    OSTREL_PYREL_EXCEPTION(InvalidStringLengthException, "Received a string with an invalid length")
    OSTREL_PYREL_EXCEPTION(FailedAllocMemoryException, "Memory allocation failed")
    OSTREL_PYREL_EXCEPTION(PyrelOverflowException, "Failed attempt to write past Pyrel command data")

    // Instruction records (PyrelInstruction.h, PyrelScsiInstruction.h,
    // PyrelCtrlInstruction.h).
    class InstructionInterface;
    class ScsiInstruction;
    class WriteBufferInstruction;
    class RequestSenseInstruction;
    class StartStopUnitInstruction;
    class TestUnitReadyInstruction;
    class CtrlInstruction;
    class CtrlSleepInstruction;
    class CtrlBusDeviceResetInstruction;

    // A printer that collects a dump as text.
    class PyrelDump;

    SCPyrel();
    ~SCPyrel() override;

    // Builds the script of one drive from its attributes, the component's
    // file name, the image, the new version text and the WRITE BUFFER mode.
    // maxFixedSize bounds header, status, request and instruction table
    // together: larger download chunks are chosen to stay within it. Every
    // failure is thrown; the builder then holds what was done before it.
    void build(hal::DeviceBase& device, const ComponentXmlHandler& component, ImageInterface& image,
               const std::string& version, int32_t mode, bool immediate, uint64_t maxFixedSize);
    // Deletes the instructions and the buffer.
    void clear();

    // The script built last; null and 0 when there is none.
    const uint8_t* getBuffer() const { return buffer.get(); }
    uint32_t getBufferSize() const { return bufferSize; }

    // Prints a DDFF buffer record by record and field by field; reads only
    // the size bytes at buffer.
    static void dump(const uint8_t* buffer, int32_t size, PrintInterface& printer);

private:
    void allocate();
    void fillStatus(const hal::DeviceBase& device);
    void fillRequest(const hal::DeviceBase& device, const ComponentXmlHandler& component, const std::string& version,
                     bool immediate);
    void setSerialNumber(const hal::DeviceBase& device, char* target);
    void addInstructions(const hal::DeviceBase& device, ImageInterface& image, int32_t mode, bool immediate,
                         uint64_t maxFixedSize);
    void addImageInstructions(const hal::DeviceBase& device, ImageInterface& image, int32_t mode, bool immediate,
                              uint64_t chunkLimit);
    void growBuffer();
    void writeInstructions();
    void copyImage(ImageInterface& image);
    void computeCrcs();

    void queueInstruction(std::unique_ptr<InstructionInterface> instruction);
    static std::string requiredAttribute(const hal::DeviceBase& device, const std::string& identifier);
    static void copyField(char* target, const std::string& text, size_t width, char pad);

    template <typename Record>
    Record readRecord(uint32_t offset) const;
    template <typename Record>
    void writeRecord(uint32_t offset, const Record& record);

    std::vector<std::unique_ptr<InstructionInterface>> instructions;
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t bufferSize = 0;
    // Both count from the start of the data area.
    uint32_t nextDataOffset = 0;
    uint32_t firstDataOffset = 0;
};

template <typename Record>
Record SCPyrel::readRecord(uint32_t offset) const
{
    Record record;
    std::memcpy(&record, buffer.get() + offset, sizeof(record));
    return record;
}

template <typename Record>
void SCPyrel::writeRecord(uint32_t offset, const Record& record)
{
    std::memcpy(buffer.get() + offset, &record, sizeof(record));
}

class SCPyrel::PyrelDump : public PrintInterface {
public:
    PyrelDump() = default;
    ~PyrelDump() override = default;

    using PrintInterface::write;
    // Appends the text; its length.
    int write(const char* text) override;
    // Everything printed so far.
    virtual std::string text() const;

private:
    std::string collected;
};

} // namespace Ostrel
