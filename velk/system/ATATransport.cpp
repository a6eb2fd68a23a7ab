/*
 * Sends ATA commands held in an ATARequest to a drive by one of two paths, and reports the drive's
 * returned registers in one common layout. SendATACommand picks the path from the address fields.
 * sendWrapped builds an ATA PASS-THROUGH(16) CDB, sends it as a SCSI request and reads the
 * registers from descriptor or fixed sense. sendDirect hands the task files to SendATAPassThrough
 * and reads the registers back from the returned task files. Both paths fill returnedRegisters
 * through an overload of readRegisters, so callers see the same slot order either way.
 */
#include "velk/system/ATATransport.h"

#include "velk/commands/SCSIRequest.h"
#include "velk/system/DeviceControl.h"
#include "velk/system/OpenAddress.h"
#include "velk/system/SCSITransport.h"
#include "velk/system/ShortWrite.h"
#include "velk/system/TransportTrace.h"

#include "platform/ata_pass_through.h"

#include <algorithm>
#include <cstring>

namespace Core::SysMod {

namespace {

using Interface::SysMod::Command::ATARequest;
using Interface::SysMod::Command::ATATaskFile;

constexpr uint32_t ATACdbSize = 16;
constexpr uint32_t LocalSenseSize = 64;
constexpr uint32_t BlockSize = 512;

// Slots of ATARequest::returnedRegisters.
enum Register : std::size_t {
    RegError = 0,
    RegCountHigh = 1,
    RegCountLow = 2,
    RegLba31_24 = 3,
    RegLba7_0 = 4,
    RegLba39_32 = 5,
    RegLba15_8 = 6,
    RegLba47_40 = 7,
    RegLba23_16 = 8,
    RegDevice = 9,
    RegStatus = 10,
    RegisterCount = 11,
};

constexpr uint8_t AtaStatusError = 0x01;

// Matches descriptor sense (72h/73h) whose first descriptor, at byte 8, is the ATA Status Return
// descriptor (code 09h, length 0Ch). At least 22 bytes are needed because the status byte is
// sense[21].
bool isDescriptorWithAtaStatus(const uint8_t* sense, uint32_t length)
{
    return length >= 22 && (sense[0] == 0x72 || sense[0] == 0x73) && sense[7] != 0 && sense[8] == 0x09 &&
           sense[9] == 0x0C;
}

// Matches fixed-format sense (70h/71h) that holds at least `needed` bytes.
bool isFixed(const uint8_t* sense, uint32_t length, uint32_t needed)
{
    return length >= needed && (sense[0] == 0x70 || sense[0] == 0x71);
}

// Fixed sense carries the ATA registers only with ATA PASS THROUGH
// INFORMATION AVAILABLE (00h/1Dh); any other fixed sense is a refusal of the
// command block, whatever its information bytes hold.
bool isFixedWithAtaStatus(const uint8_t* sense, uint32_t length)
{
    return isFixed(sense, length, 14) && sense[12] == 0x00 && sense[13] == 0x1D;
}

// The device's registers as the sense data of ATA PASS-THROUGH(16) returns them.
void readRegisters(ATARequest& request, const uint8_t* sense, uint32_t length)
{
    // Registers are cleared first, so sense in any other format leaves every slot 0.
    std::memset(request.returnedRegisters, 0, sizeof request.returnedRegisters);
    request.bSenseResponseCode = 0;
    if (isDescriptorWithAtaStatus(sense, length)) {
        // Bytes 11 to 21 of the sense are the eleven slots in order, error first and status last.
        std::memcpy(request.returnedRegisters, sense + 11, RegisterCount);
    } else if (isFixed(sense, length, 12)) {
        uint8_t* r = request.returnedRegisters;
        r[RegError] = sense[3];
        r[RegStatus] = sense[4];
        r[RegDevice] = sense[5];
        r[RegCountLow] = sense[6];
        // Byte 8 holds the extend and upper-bytes-nonzero flags, kept in the
        // LBA (47:40) slot for the callers that read them there; bytes 9 to 11
        // are LBA (7:0), (15:8) and (23:16), low byte first.
        if (sense[7] >= 4) {
            r[RegLba47_40] = sense[8];
            r[RegLba7_0] = sense[9];
            r[RegLba15_8] = sense[10];
            r[RegLba23_16] = sense[11];
        }
    }
    request.bSenseResponseCode = length != 0 ? sense[0] : 0;
}

// The registers of ATA pass-through directly, from the returned task files.
void readRegisters(ATARequest& request, const uint8_t* previous, const uint8_t* current)
{
    // The current task file supplies the low-order bytes and the previous one the high-order
    // bytes. Offsets follow ATATaskFile, so current[6], where bCommand went in, comes back as the
    // status.
    uint8_t* r = request.returnedRegisters;
    r[RegError] = current[0];
    r[RegCountLow] = current[1];
    r[RegLba7_0] = current[2];
    r[RegLba15_8] = current[3];
    r[RegLba23_16] = current[4];
    r[RegDevice] = current[5];
    r[RegStatus] = current[6];
    r[RegCountHigh] = previous[1];
    r[RegLba31_24] = previous[2];
    r[RegLba39_32] = previous[3];
    r[RegLba47_40] = previous[4];
    request.bSenseResponseCode = 0;
}

// ATA PASS-THROUGH(16) as a SCSI request to the device of the address. The
// command block asks for a check condition that carries the registers, so
// the ATA status in its sense data decides.
bool sendWrapped(const NodeHandle& node, const DeviceAddress& fields, ATARequest& request, uint32_t* transferred)
{
    uint8_t cdb[ATACdbSize];
    BuildATAPassThroughCDB(request, cdb, sizeof cdb);
    uint8_t sense[LocalSenseSize] = {};
    Interface::SysMod::Command::SCSIRequest scsi{};
    scsi.u32Direction = request.u32Direction;
    scsi.u32Timeout = request.u32Timeout;
    scsi.pCdb = cdb;
    scsi.u8CdbLength = sizeof cdb;
    scsi.pData = request.pData;
    scsi.u32DataLength = request.u32DataLength;
    scsi.pSense = sense;
    scsi.u32SenseLength = sizeof sense;
    scsi.bScsiStatus = request.bScsiStatus;
    // The call's return value is not used. The outcome is decided below from the copied statuses
    // and the sense.
    SendSCSICommand(node, fields, scsi, nullptr, transferred);
    request.bScsiStatus = scsi.bScsiStatus;
    request.wCommandStatus = scsi.wCommandStatus;
    request.i32LowLevelStatus = scsi.i32LowLevelStatus;
    if (request.pSense != nullptr) {
        // The caller gets at most 64 bytes, the size of the local buffer, even when its own buffer
        // is larger.
        std::memcpy(request.pSense, sense, std::min(request.u32SenseLength, LocalSenseSize));
    }
    // Registers are read from the whole local buffer, which starts zeroed, so bytes the device did
    // not return read as 0.
    readRegisters(request, sense, sizeof sense);
    if (IsShortWrite(request)) {
        return false;
    }
    // The device answers with the check condition the command block asks for,
    // which plain SCSI pass-through counts as a failure: that the request
    // reached the device is what counts here.
    return request.i32LowLevelStatus == 0 && request.bScsiStatus != 0 && IsATACommandSuccessful(sense, sizeof sense);
}

bool sendDirect(const NodeHandle& node, ATARequest& request, uint32_t* transferred)
{
    uint32_t lowLevelStatus = 0;
    ATA_PASS_THROUGH_DIRECT record{};
    const bool ok = SendATAPassThrough(lowLevelStatus, node, request.u32Direction, request.previousTaskFile,
                                       request.currentTaskFile, request.pData, request.u32DataLength,
                                       request.u32Timeout, request.pSense, request.u32SenseLength, &record);
    // Direct pass-through has no SCSI or command status, so both are reported as 0.
    request.bScsiStatus = 0;
    request.wCommandStatus = 0;
    request.i32LowLevelStatus = static_cast<int32_t>(lowLevelStatus);
    if (!ok) {
        return false;
    }
    readRegisters(request, record.PreviousTaskFile, record.CurrentTaskFile);
    if (transferred != nullptr) {
        *transferred = std::min(record.DataTransferLength, request.u32DataLength);
    }
    // An ATA status with bit 0 (ERR) set fails the request even though the driver call went
    // through. By this point, registers and `transferred` are already filled.
    if ((request.returnedRegisters[RegStatus] & AtaStatusError) != 0) {
        return false;
    }
    // The driver lowers the transfer length to the bytes the drive took.
    if (TookShort(request.u32Direction, record.DataTransferLength, request.u32DataLength)) {
        MarkShortWrite(request);
        return false;
    }
    return true;
}

}  // namespace

bool BuildATAPassThroughCDB(const ATARequest& request, uint8_t* cdb, uint32_t size)
{
    if (size != ATACdbSize) {
        return false;
    }
    const ATATaskFile& previous = request.previousTaskFile;
    const ATATaskFile& current = request.currentTaskFile;
    // Only whole 512-byte blocks count: 4096 bytes give 8, and 100 bytes give 0.
    const uint32_t blocks = request.u32DataLength / BlockSize;
    // Uses SAT protocol 4 (PIO data-in) for reads, 5 (PIO data-out) for any direction WritesData
    // accepts, and 3 (non-data) otherwise.
    const uint8_t protocol = request.u32Direction == DirectionIn ? 4 : WritesData(request.u32Direction) ? 5 : 3;
    cdb[0] = 0x85;
    // The protocol goes in bits 4 to 1 and EXTEND in bit 0, so a read gives 4 * 2 + 1 = 9.
    cdb[1] = static_cast<uint8_t>(protocol * 2 + 1);
    // Both values set CK_COND, so the registers come back in a check condition, and count the
    // length in blocks from the count field. T_DIR, for device to host, is set only for reads
    // (0x2E rather than 0x26).
    cdb[2] = request.u32Direction == DirectionIn ? 0x2E : 0x26;
    cdb[3] = previous.bFeature;
    cdb[4] = current.bFeature;
    // The count fields fall back to the block count only when the caller left them 0. For example,
    // 4096 bytes with both counts 0 give cdb[5] = 0 and cdb[6] = 8.
    cdb[5] = previous.bCount != 0 ? previous.bCount : static_cast<uint8_t>(blocks >> 8);
    cdb[6] = current.bCount != 0 ? current.bCount : static_cast<uint8_t>(blocks);
    cdb[7] = previous.bLbaLow;
    cdb[8] = current.bLbaLow;
    cdb[9] = previous.bLbaMid;
    cdb[10] = current.bLbaMid;
    cdb[11] = previous.bLbaHigh;
    cdb[12] = current.bLbaHigh;
    cdb[13] = current.bDevice;
    cdb[14] = current.bCommand;
    cdb[15] = 0;
    return true;
}

bool IsATACommandSuccessful(const uint8_t* sense, uint32_t senseLength)
{
    if (sense == nullptr || senseLength == 0) {
        return false;
    }
    if (isDescriptorWithAtaStatus(sense, senseLength)) {
        // The status is the last register byte of the ATA Status Return descriptor.
        return (sense[21] & AtaStatusError) == 0;
    }
    if (isFixed(sense, senseLength, 5)) {
        // Byte 4 of fixed sense holds the status. With only 5 to 13 bytes, isFixedWithAtaStatus
        // cannot reach ASC/ASCQ, so the answer is false.
        return isFixedWithAtaStatus(sense, senseLength) && (sense[4] & AtaStatusError) == 0;
    }
    // Sense in no recognised format counts as success only when its first byte is 0, as in an
    // all-zero buffer.
    return sense[0] == 0;
}

bool SendATAPassThrough(uint32_t& lowLevelStatus, const NodeHandle& node, uint32_t direction,
                        const ATATaskFile& previous, const ATATaskFile& current, void* data, uint32_t dataLength,
                        uint32_t timeout, uint8_t* sense, uint32_t senseSize, ATA_PASS_THROUGH_DIRECT* returned)
{
    if (!IsNodeOpen(node)) {
        lowLevelStatus = node.lastError;
        return false;
    }
    ATA_PASS_THROUGH_DIRECT record{};
    record.Length = sizeof record;
    // Every request is marked DRDY-required and 48-bit, whatever the command. A data flag is added
    // only for a read or a write direction.
    record.AtaFlags = ATA_FLAGS_DRDY_REQUIRED | ATA_FLAGS_48BIT_COMMAND;
    if (direction == DirectionIn) {
        record.AtaFlags |= ATA_FLAGS_DATA_IN;
    } else if (WritesData(direction)) {
        record.AtaFlags |= ATA_FLAGS_DATA_OUT;
    }
    record.DataTransferLength = dataLength;
    // A zero timeout is sent as 1 second.
    record.TimeOutValue = timeout == 0 ? 1 : timeout;
    record.DataBuffer = data;
    std::memcpy(record.PreviousTaskFile, &previous, sizeof record.PreviousTaskFile);
    std::memcpy(record.CurrentTaskFile, &current, sizeof record.CurrentTaskFile);

    DWORD bytes = 0;
    const bool ok = DeviceControl(node.handle, IOCTL_ATA_PASS_THROUGH_DIRECT, &record, sizeof record, &record,
                                  sizeof record, &bytes, lowLevelStatus, DeviceControlTries);
    if (sense != nullptr) {
        // The sense buffer receives the returned current task file, so sense[6] is the ATA status.
        // It is filled whether or not the call went through.
        std::memcpy(sense, record.CurrentTaskFile, std::min<std::size_t>(senseSize, sizeof record.CurrentTaskFile));
    }
    if (returned != nullptr) {
        *returned = record;
    }
    return ok;
}

bool SendATARequest(const std::string& address, ATARequest& request, uint32_t* transferred)
{
    DeviceAddress fields;
    NodeHandle node;
    OpenAddress(address, fields, node);
    return SendATACommand(node, fields, request, transferred);
}

bool SendATACommand(const NodeHandle& node, const DeviceAddress& fields, ATARequest& request, uint32_t* transferred)
{
    const std::string& protocolAddress = fields[FieldProtocolAddress];
    if (!protocolAddress.empty()) {
        // Only the first four characters are compared, so any protocol address starting with
        // "CISS" or "CSMI" takes the wrapped path.
        if (protocolAddress.compare(0, 4, "CISS") != 0 && protocolAddress.compare(0, 4, "CSMI") != 0) {
            request.i32LowLevelStatus = static_cast<int32_t>(ERROR_INVALID_PARAMETER);
            return false;
        }
        return sendWrapped(node, fields, request, transferred);
    }
    if (fields[FieldBusType] == "SCSI" || fields[FieldBusType] == "SCSIPT") {
        // The SCSI protocol is set on a copy, so the caller's fields stay unchanged.
        DeviceAddress onDiskNode = fields;
        onDiskNode[FieldProtocol] = std::to_string(ProtocolSCSI);
        return sendWrapped(node, onDiskNode, request, transferred);
    }
    return sendDirect(node, request, transferred);
}

}  // namespace Core::SysMod
