#pragma once
// The flash script of a deferred drive update: one buffer that an array
// controller keeps and plays against the drive at its next start-up. It
// holds a 48-byte header (signature "rBlC", the places and sizes of the other
// parts and a CRC-32 of each), a 44-byte status record, a 112-byte request
// record naming this library and the drive, 40-byte instruction records
// (SCSI commands for the drive, commands for the controller) and the image
// the download instructions carry (PyrelLayout.h).
//
// The builder never talks to a device: it reads attributes of the device it
// is given and fills memory. It lays down what every script holds (header,
// status, request, REQUEST SENSE, the WRITE BUFFER download and activation);
// a subclass for a kind of device supplies the identity texts and appends
// its own instructions.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

class Pyrel {
public:
    // The instruction records (PyrelInstructions.h).
    class InstructionInterface;
    class ScsiInstruction;
    class CtrlInstruction;
    class RequestSenseInstruction;
    class WriteBufferInstruction;
    class StartStopUnitInstruction;
    class TestUnitReadyInstruction;
    class CtrlSleepInstruction;
    class CtrlBusDeviceResetInstruction;

    // The download length used when a chunked mode is given a chunk size of 0.
    static constexpr uint32_t kDefaultChunkSize = 32768;

    // Whether the mode downloads the whole image in one instruction (modes 5
    // and 10) rather than in chunks.
    static bool TakesWholeImage(uint32_t mode);

    Pyrel();
    virtual ~Pyrel();
    Pyrel(const Pyrel&) = delete;
    Pyrel& operator=(const Pyrel&) = delete;

    // Builds the script for the device, discarding the previous one. The
    // image may be null (no data area then, or a zero-filled one when a
    // size is given); mode is the WRITE BUFFER mode (its low byte goes into
    // the CDBs), chunkSize the largest data length of one download; flag
    // marks the script for an immediate play.
    virtual void Build(Common::shared_ptr<Core::Device> device, const uint8_t* imageData, uint32_t imageSize,
                       uint32_t mode, bool flag, uint32_t chunkSize);

    // The built buffer, valid until the next Build or Reset or the end of
    // the object.
    const uint8_t* GetScriptData() const;
    std::size_t GetScriptSize() const;

    // Appends an instruction of the script being built.
    void AddInstruction(std::unique_ptr<InstructionInterface> instruction);

    // The readable dump of the built script.
    std::string Dump() const;
    // The readable dump of any script buffer, reading only inside it: the
    // header (or "N/A" for a buffer that starts with its status record),
    // status and request records and each SCSI or controller instruction as
    // a hex dump; a record that does not lie wholly inside the buffer is
    // replaced by "<TRUNCATED>", which ends the dump.
    static std::string DumpScriptBuffer(const uint8_t* buffer, std::size_t size);
    // Rows of 16 bytes, highest address first, with their offset and
    // characters; empty for no bytes.
    static std::string HexDump(const uint8_t* data, std::size_t length);

    // Frees the buffer and every instruction.
    void Reset();

protected:
    virtual void WriteHeader();
    virtual void WriteStatus();
    virtual void WriteRequest(bool flag);
    // REQUEST SENSE, the downloads covering the image (one for modes 5 and
    // 10, else one per chunk) and, for modes 13 and 14, the activation.
    virtual void AddInstructions(const uint8_t* imageData, uint32_t imageSize, uint32_t mode, bool flag,
                                 uint32_t chunkSize);

    // Vendor id (8 characters) then product id (16); empty by default.
    virtual std::string GetDeviceIdentity() const;
    // The device's current firmware revision; empty by default.
    virtual std::string GetFirmwareRevision() const;
    virtual std::string GetSerialNumber() const;
    // The engine version the script needs; empty by default.
    virtual std::string GetFormatVersion() const;
    // The revision the image brings; by default the current one.
    virtual std::string GetComponentVersion() const;
    // This library and its version.
    virtual std::string GetCreator() const;

    // The held device's attribute text; empty when it has none.
    std::string ReadDeviceAttribute(const std::string& name) const;
    const Common::shared_ptr<Core::Device>& GetDevice() const;

private:
    uint8_t* At(std::size_t offset);
    uint32_t ReadLittleEndian(std::size_t offset) const;

    Common::shared_ptr<Core::Device> device;
    std::vector<std::unique_ptr<InstructionInterface>> instructions;
    std::vector<uint8_t> script;
    uint32_t nextDataOffset;
    uint32_t firstChunkOffset;
};
