/*
 * Assembles a DDFF script in one buffer. build writes the header, status and request records into
 * a zeroed fixed area, queues the instructions, enlarges the buffer for the instruction table and
 * the data area, serializes the instructions, copies the image and sets the CRCs last. The header
 * inside the buffer is the shared state: each step reads it with readRecord, updates its own
 * fields and writes it back, so later steps see the sizes and offsets that earlier steps set.
 */
#include "os_common/flash/pyrel/SCPyrel.h"

#include <algorithm>
#include <new>

#include "os_common/flash/pyrel/DdffRecords.h"
#include "os_common/flash/pyrel/PyrelInstruction.h"
#include "os_common/generic/Crc32.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/image/ImageInterface.h"

namespace Ostrel {

namespace {
constexpr const char* kSourceFile = "..\\os_common\\flash\\pyrel\\scPyrel";

uint32_t crcOf(const uint8_t* bytes, uint32_t length)
{
    return Crc32(bytes, length).value();
}
} // namespace

SCPyrel::SCPyrel() = default;

SCPyrel::~SCPyrel() = default;

void SCPyrel::build(hal::DeviceBase& device, const ComponentXmlHandler& component, ImageInterface& image,
                    const std::string& version, int32_t mode, bool immediate, uint64_t maxFixedSize)
{
    if (device.getInterface() == nullptr) {
        throw InvalidNullPointerException(kSourceFile, __LINE__) << "Null pointer to device interface";
    }
    // allocate refuses an existing buffer, so the previous script and its instructions are dropped
    // first.
    clear();
    allocate();

    DDFF_HEADER header{};
    header.dwSignature = ddffSignature;
    header.dwHeaderSize = ddffHeaderSize;
    header.dwStatusOffset = ddffStatusOffset;
    header.dwStatusSize = ddffStatusSize;
    header.dwRequestOffset = ddffRequestOffset;
    // The request size starts at the fixed request part and grows by one slot per instruction in
    // writeInstructions.
    header.dwRequestSize = ddffRequestFixedSize;
    writeRecord(ddffHeaderOffset, header);

    fillStatus(device);
    fillRequest(device, component, version, immediate);
    addInstructions(device, image, mode, immediate, maxFixedSize);
    // The order matters: growBuffer needs the instruction count and the data size that
    // addInstructions stored in the header, writeInstructions needs the request's table offset and
    // slot size, and copyImage places the data after the request size that writeInstructions grew.
    growBuffer();
    writeInstructions();
    copyImage(image);
    computeCrcs();
}

void SCPyrel::clear()
{
    instructions.clear();
    buffer.reset();
    bufferSize = 0;
    nextDataOffset = 0;
}

void SCPyrel::allocate()
{
    if (buffer) {
        throw FailedAllocMemoryException(kSourceFile, __LINE__) << "Invalid allocate of already allocated memory";
    }
    // The () zeroes the area, so every field that no step sets reads as zero.
    buffer.reset(new (std::nothrow) uint8_t[ddffFixedAreaSize]());
    if (!buffer) {
        throw FailedAllocMemoryException(kSourceFile, __LINE__) << "Failed to allocate memory";
    }
    bufferSize = ddffFixedAreaSize;
}

void SCPyrel::queueInstruction(std::unique_ptr<InstructionInterface> instruction)
{
    if (!instruction) {
        throw InvalidNullPointerException(kSourceFile, __LINE__) << "Attempted to queue NULL pointer to instruction";
    }
    instructions.push_back(std::move(instruction));
}

void SCPyrel::growBuffer()
{
    // Fixed area plus one slot per queued instruction plus the data size; e.g. 5 instructions give
    // ddffFixedAreaSize + 5 * ddffInstructionSize + dwDataSize. The old bytes are copied over and
    // the rest is zero.
    const uint64_t size = uint64_t{ddffFixedAreaSize} + uint64_t{ddffInstructionSize} * instructions.size() +
                          readRecord<DDFF_HEADER>(ddffHeaderOffset).dwDataSize;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size]());
    if (!grown) {
        throw FailedAllocMemoryException(kSourceFile, __LINE__);
    }
    std::copy_n(buffer.get(), bufferSize, grown.get());
    buffer = std::move(grown);
    bufferSize = static_cast<uint32_t>(size);
}

void SCPyrel::writeInstructions()
{
    DDFF_HEADER header = readRecord<DDFF_HEADER>(ddffHeaderOffset);
    DDFF_REQUEST request = readRecord<DDFF_REQUEST>(ddffRequestOffset);
    request.dwInstructionCount = 0;
    for (const auto& instruction : instructions) {
        const uint8_t* record = instruction->serialize();
        if (record == nullptr) {
            throw InvalidNullPointerException(kSourceFile, __LINE__) << "Unexpected NULL pointer to instruction";
        }
        // Only recordSize bytes are copied: a shorter record leaves the rest of its slot zero from
        // growBuffer, and a longer one is refused.
        const uint32_t size = instruction->recordSize();
        if (size > request.dwInstructionSize) {
            throw PyrelOverflowException(kSourceFile, __LINE__) << "Oversized instruction";
        }
        // Slot n starts at requestOffset + dwInstructionOff + n * dwInstructionSize; e.g. the
        // third record starts at requestOffset + dwInstructionOff + 2 * dwInstructionSize.
        const uint64_t position = uint64_t{header.dwRequestOffset} + request.dwInstructionOff +
                                  uint64_t{request.dwInstructionSize} * request.dwInstructionCount;
        if (position + size > bufferSize) {
            throw PyrelOverflowException(kSourceFile, __LINE__) << "Not enough space allocated for instruction";
        }
        std::copy_n(record, size, buffer.get() + position);
        header.dwRequestSize += request.dwInstructionSize;
        ++request.dwInstructionCount;
    }
    writeRecord(ddffHeaderOffset, header);
    writeRecord(ddffRequestOffset, request);
}

void SCPyrel::copyImage(ImageInterface& image)
{
    const uint8_t* bytes = image.data();
    if (bytes == nullptr) {
        throw InvalidNullPointerException(kSourceFile, __LINE__) << "Null pointer to FW image";
    }
    DDFF_HEADER header = readRecord<DDFF_HEADER>(ddffHeaderOffset);
    // The data area follows the request and its table; the image goes firstDataOffset bytes into
    // it, after the room kept for the REQUEST SENSE data.
    header.dwDataOffset = header.dwRequestOffset + header.dwRequestSize;
    writeRecord(ddffHeaderOffset, header);
    const uint64_t length = image.size();
    if (bufferSize < uint64_t{header.dwDataOffset} + firstDataOffset + length) {
        throw PyrelOverflowException(kSourceFile, __LINE__) << "Not enough memory allocated for FW image";
    }
    std::copy_n(bytes, length, buffer.get() + header.dwDataOffset + firstDataOffset);
}

void SCPyrel::computeCrcs()
{
    DDFF_HEADER header = readRecord<DDFF_HEADER>(ddffHeaderOffset);
    header.dwStatusCRC = crcOf(buffer.get() + ddffStatusOffset, ddffStatusSize);
    header.dwRequestCRC = crcOf(buffer.get() + ddffRequestOffset, header.dwRequestSize);
    header.dwDataCRC = crcOf(buffer.get() + header.dwDataOffset, header.dwDataSize);
    // Written before the header CRC is taken, because that CRC is read from the buffer and not
    // from this copy.
    writeRecord(ddffHeaderOffset, header);
    // Last: the header's own CRC covers the three above.
    constexpr uint32_t covered = offsetof(DDFF_HEADER, dwStatusOffset);
    header.dwCRC = crcOf(buffer.get() + covered, ddffHeaderSize - covered);
    writeRecord(ddffHeaderOffset, header);
}

} // namespace Ostrel
