/*
 * SCSI instructions: ScsiInstruction keeps a CDB of 6 to 16 bytes, sense bytes and parameter
 * flags, and serialize lays them out after the common fields in the zeroed record it owns. The
 * subclasses fix timeout, flags and repeats and take their CDB from a hal command object.
 */
#include "os_common/flash/pyrel/PyrelScsiInstruction.h"

#include <algorithm>
#include <cstring>

#include "os_common/flash/pyrel/DdffRecords.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\flash\\pyrel\\pyrelScsiInstruction";

// Shared by the three fixed-command subclasses below.
constexpr uint8_t kTimeoutSeconds = 60;
constexpr uint16_t kFlagsFixedCommand = 0x0001;
// Commands that wait for the drive to come back are repeated.
constexpr uint16_t kRepeatCount = 120;
constexpr uint16_t kRepeatDelay = 500;

} // namespace

SCPyrel::ScsiInstruction::ScsiInstruction(uint8_t timeout, uint16_t flags, uint16_t repeatCount,
                                          uint16_t repeatDelay)
    : InstructionInterface(ddffScsiTag, timeout, flags, repeatCount, repeatDelay)
{
}

const uint8_t* SCPyrel::ScsiInstruction::serialize()
{
    // No CDB yet means no record, and writeInstructions treats that null as an error.
    if (cdbLength == 0) {
        return nullptr;
    }
    uint8_t* out = zeroedRecord("Memory allocation for Pyrel scsi instruction failed.\n");
    DDFF_SCSI_INST fields{};
    fillCommonFields(fields);
    fields.dwSCSIParameterFlags = parameterFlags;
    fields.bKey = senseKey;
    fields.bASC = senseCode;
    fields.bASCQ = senseQualifier;
    fields.bCDBLength = cdbLength;
    // Only the set CDB bytes are copied; setCdb keeps cdbLength at 16 or less, and the rest of the
    // record's CDB stays zero from the {} initializer.
    std::copy_n(cdb.begin(), cdbLength, fields.bCDB);
    std::memcpy(out, &fields, sizeof(fields));
    return out;
}

uint32_t SCPyrel::ScsiInstruction::recordSize() const
{
    return cdbLength == 0 ? 0 : ddffInstructionSize;
}

void SCPyrel::ScsiInstruction::reset()
{
    // The qualified call runs clearCdb as defined here, even if a subclass overrides it.
    InstructionInterface::reset();
    ScsiInstruction::clearCdb();
}

void SCPyrel::ScsiInstruction::clearCdb()
{
    cdb.fill(0);
    cdbLength = 0;
    senseKey = 0;
    senseCode = 0;
    senseQualifier = 0;
    parameterFlags = 0;
}

void SCPyrel::ScsiInstruction::setCdb(const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr) {
        throw InvalidScsiCdbException(kSourceFile, __LINE__) << "Non-null scsi cdb expected\n";
    }
    if (length < MinCdbLength || length > MaxCdbLength) {
        throw InvalidScsiCdbSizeException(kSourceFile, __LINE__)
            << "scsi cdb length should be between " << MinCdbLength << " and " << MaxCdbLength << "\n";
    }
    // Zeroing first clears bytes left by a longer earlier CDB: a 10-byte CDB set after a 16-byte
    // one leaves bytes 10 to 15 at zero.
    cdb.fill(0);
    std::copy_n(bytes, length, cdb.begin());
    cdbLength = static_cast<uint8_t>(length);
}

SCPyrel::WriteBufferInstruction::WriteBufferInstruction() : ScsiInstruction(0, 0, 0, 0) {}

SCPyrel::RequestSenseInstruction::RequestSenseInstruction()
    : ScsiInstruction(kTimeoutSeconds, kFlagsFixedCommand, 0, 0)
{
    // The member command is built after the base and before this body, so its CDB is ready here.
    setCdb(command.getCdb(), command.getCdbLength());
    // Byte 4 of the CDB is the allocation length.
    setDataLength(command.cdb[4]);
}

SCPyrel::StartStopUnitInstruction::StartStopUnitInstruction()
    : ScsiInstruction(kTimeoutSeconds, kFlagsFixedCommand, kRepeatCount, kRepeatDelay)
{
    setCdb(command.getCdb(), command.getCdbLength());
}

SCPyrel::TestUnitReadyInstruction::TestUnitReadyInstruction()
    : ScsiInstruction(kTimeoutSeconds, kFlagsFixedCommand, kRepeatCount, kRepeatDelay)
{
    setCdb(command.getCdb(), command.getCdbLength());
}

} // namespace Ostrel
