// Firmware download commands of the bridge: WRITE BUFFER of an image in
// segments with its activation, READ BUFFER, ATA DOWNLOAD MICROCODE in
// segments (with a fall-back to one-block segments for a drive that asks for
// more data) and ATA DEVICE RESET. Each holds the bridge lock for its whole
// run and beats the caller's progress sink around the segments. Also the
// send of one drive command by the drive's command path, which the device
// information reads use too.
#include <array>

#include "os_common/generic/HexDump.h"
#include "os_common/hal/command/ataPassThrough16.h"
#include "os_common/hal/command/readWriteBufferBase.h"
#include "os_common/hal/command/scsiCommandBase.h"
#include "os_common/hal/command/scsiRequestSupport.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/hal/storageApiVelk/StorageApiVelkLogLines.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/PrintInterface.h"
#include "os_common/threads/CommonLock.h"

namespace hal {

namespace {

// Each WRITE BUFFER and READ BUFFER segment asks for at most this many bytes; the ATA download's
// first pass uses the same amount counted in blocks.
constexpr uint32_t kSegmentBytes = 32768;
constexpr uint32_t kBlockBytes = 512;
// 32768 / 512 = 64 blocks, the segment length of the ATA download's first pass before any
// fall-back to single blocks.
constexpr uint32_t kSegmentBlocks = kSegmentBytes / kBlockBytes;
// Sense room handed to the raw request on path 2.
constexpr uint32_t kSenseBytes = 32;
// Timeout set on each command object on paths other than 2; the raw request of path 2 is not given
// it here.
constexpr uint32_t kTimeoutSeconds = 30;

// With activate set, a failing last segment in 0x07 or 0x05 is forgiven; 0x0D and 0x0E leave
// activation to a separate 0x0F command.
constexpr uint8_t kModeDownloadSaveSegmented = 0x07;
constexpr uint8_t kModeDownloadSave = 0x05;
constexpr uint8_t kModeDownloadDeferredSelect = 0x0D;
constexpr uint8_t kModeDownloadDeferred = 0x0E;
constexpr uint8_t kModeActivate = 0x0F;
// Together with the deferring modes, the ATA mode whose download may be redone in single blocks.
constexpr uint8_t kAtaModeSegmented = 0x03;

const char* const kFunctionDownloadMicrocode = "hal::StorageApiVelk::ATA_DownloadMicrocode";

// A mode whose download waits for a separate activating command.
bool defersActivation(uint8_t mode)
{
    return mode == kModeDownloadDeferredSelect || mode == kModeDownloadDeferred;
}

std::string modeLabel(const char* command, uint8_t mode)
{
    return std::string(command) + " mode 0x" + toHexString(mode, true);
}

}  // namespace

// Sends one descriptor to a drive and, for data-in, vets the reply. Path 2 fills a raw SCSI
// request with a 32-byte sense area and is the only path that uses transportCode and drqFlag. Any
// other path wraps the descriptor in a command object chosen by direction and sends it as a read
// or a write according to readOperation. The whole caller buffer and length go with the request;
// for a reply, the descriptor's segment offset marks where this command's bytes start in it.
bool StorageApiVelk::sendDriveCommand(DevicePtr drive, int path, uint32_t transportCode,
                                      const CDBInterface& descriptor, uint32_t direction, void* buffer,
                                      uint32_t length, const std::string& label, bool readOperation,
                                      uint8_t* drqFlag, uint32_t* moved)
{
    bool sent = false;
    uint32_t dataInMoved = 0;
    if (path == 2) {
        const SCSIRequestSupport support(&descriptor, direction, buffer, length);
        Interface::SysMod::Command::SCSIRequest request{};
        std::array<uint8_t, kSenseBytes> sense{};
        support.fillRequest(request, sense.data(), kSenseBytes);
        sent = sendScsiRequest(drive, request, label, transportCode, drqFlag);
        // The request's data length, read back after the send, counts the bytes moved.
        dataInMoved = request.u32DataLength;
    } else {
        // One lambda serves the three command types through their common base: it sets the
        // 30-second timeout and fills sent and dataInMoved by reference.
        const auto send = [&](ScsiCommandBase& command) {
            command.SetTimeout(kTimeoutSeconds);
            sent = readOperation ? readScsiCommand(drive, command, label) : writeScsiCommand(drive, command, label);
            dataInMoved = command.GetDataInMoved();
        };
        if (direction == NoData) {
            ScsiNoDataCommand command(&descriptor);
            send(command);
        } else if (direction == DataIn) {
            ScsiDataCommand<DataIn> command(&descriptor, buffer, length);
            send(command);
        } else {
            ScsiDataCommand<DataOut> command(&descriptor, buffer, length);
            send(command);
        }
    }
    // Writes and no-data commands end here with the send's result, and moved is left unwritten.
    if (!sent || direction != DataIn) {
        return sent;
    }
    // Only the bytes the drive moved are its reply, and a reply cut short of
    // what it holds is none.
    const uint8_t* reply = static_cast<const uint8_t*>(buffer) + descriptor.getSegmentOffset();
    const auto asked = static_cast<uint32_t>(descriptor.getSegmentSize());
    if (ReplyCut(descriptor.getReplyLengthField(), reply, asked, dataInMoved)) {
        logline::replyCut(label, dataInMoved, asked);
        return false;
    }
    // moved is written only after a successful read, so callers start it at 0; readDriveData
    // relies on that to report 0 bytes after a failure.
    if (moved != nullptr) {
        *moved = dataInMoved;
    }
    return true;
}

// Fails only when the device is not found; the command path is taken as getCommandPath gives it,
// without a check.
bool StorageApiVelk::findDriveRoute(const std::string& id, DevicePtr& drive, int& path, uint32_t& transportCode)
{
    drive = findLibraryDevice(id);
    if (!drive) {
        return false;
    }
    path = getCommandPath(id, transportCode);
    return true;
}

// Sends the image in 32768-byte segments under one lock, then, for a deferring mode, may send a
// no-data activation. An empty image sends no segments and still counts as a complete download, so
// the activation step can still run.
bool StorageApiVelk::SCSI_WriteBuffer(const std::string& id, const uint8_t* buffer, uint32_t size, uint8_t mode,
                                      uint8_t modeSpecificBits, bool activate, HeartbeatInterface& heartbeat)
{
    CommonLock lock(this, true);
    DevicePtr drive;
    int path = 0;
    uint32_t transportCode = 0;
    if (!findDriveRoute(id, drive, path, transportCode)) {
        return false;
    }
    // The image is only read: the data-out request takes it as its buffer.
    uint8_t* image = const_cast<uint8_t*>(buffer);

    std::string label = modeLabel("SCSI Write Buffer", mode);
    WriteBuffer cdb(kSegmentBytes);
    heartbeat.beat();

    uint64_t offset = 0;
    uint64_t remaining = size;
    bool result = true;
    bool forgive = false;
    // remaining changes only inside nextSegment, so the loop ends once the descriptor has taken
    // the whole image or a send fails.
    while (remaining != 0) {
        cdb.nextSegment(mode, offset, remaining, modeSpecificBits);
        // Each segment passes the whole image and its full size; the descriptor holds which
        // segment is meant.
        result = sendDriveCommand(drive, path, transportCode, cdb, DataOut, image, size, label, false, nullptr);
        // In modes 0x05 and 0x07 with activate, the last segment is the activating one, and its
        // failure is marked to be forgiven below.
        if (remaining == 0 && activate && (mode == kModeDownloadSave || mode == kModeDownloadSaveSegmented)) {
            forgive = !result;
        }
        heartbeat.beat();
        if (!result) {
            break;
        }
    }

    // Activation follows only a complete, successful deferring download. It is sent when activate
    // is asked or, without it, when the drive's interface attribute reads as NVMe.
    if (result && remaining == 0 && defersActivation(mode) &&
        (activate || readLibraryAttribute(drive, toLibraryName(PhysicalDriveAttrInterface)) ==
                         PhysicalDriveAttrInterfaceValueNVME)) {
        label = modeLabel("SCSI Write Buffer", kModeActivate);
        uint64_t activationOffset = 0;
        uint64_t activationSize = 0;
        // Zero offset and zero size turn the descriptor into a no-data 0x0F command.
        cdb.nextSegment(kModeActivate, activationOffset, activationSize, 0);
        result = sendDriveCommand(drive, path, transportCode, cdb, NoData, nullptr, 0, label, false, nullptr);
        // Only a requested activation may be forgiven; the failure of an activation sent only
        // because the drive is NVMe stands.
        if (activate) {
            forgive = !result;
        }
    }
    heartbeat.beat();

    // Take mode 0x05 with activate and three segments, the third of which fails. The loop breaks
    // with result false and forgive true, the activation step is skipped, and the call returns
    // true.
    if (forgive) {
        if (Ostrel::engineeringLogPrinter != nullptr) {
            Ostrel::engineeringLogPrinter->printf("Ignoring failure of last (activating) command on immediate update\n");
        }
        result = true;
    }
    return result;
}

// size enters as the buffer's capacity and leaves as the bytes moved across all segments. Each
// segment gets the whole buffer and capacity, and the descriptor's offset locates its share. A
// capacity of 0 sends nothing and returns true with size 0.
bool StorageApiVelk::SCSI_ReadBuffer(const std::string& id, uint8_t mode, uint8_t* buffer, uint32_t& size)
{
    CommonLock lock(this, true);
    DevicePtr drive;
    int path = 0;
    uint32_t transportCode = 0;
    if (!findDriveRoute(id, drive, path, transportCode)) {
        return false;
    }
    const std::string label = modeLabel("SCSI Read Buffer", mode);
    ReadBuffer cdb(kSegmentBytes);

    const uint32_t capacity = size;
    uint64_t remaining = size;
    uint64_t offset = 0;
    size = 0;
    while (remaining != 0) {
        cdb.nextSegment(mode, offset, remaining);
        uint32_t moved = 0;
        if (!sendDriveCommand(drive, path, transportCode, cdb, DataIn, buffer, capacity, label, true, nullptr,
                              &moved)) {
            // On failure size keeps the bytes moved by the earlier segments.
            return false;
        }
        size += moved;
    }
    return true;
}

// The lock is taken before the buffer checks. The pass loop runs at most twice: first with
// 64-block segments, then once more with one-block segments if the drive still signalled a data
// request and the mode is segmented or deferring. The result is that of the last pass.
bool StorageApiVelk::ATA_DownloadMicrocode(const std::string& id, const uint8_t* buffer, uint32_t size,
                                           uint8_t mode, bool activate, HeartbeatInterface& heartbeat)
{
    CommonLock lock(this, true);
    if (!logline::blockBufferUsable(__LINE__, __FILE__, buffer, size, kFunctionDownloadMicrocode)) {
        return false;
    }

    uint32_t transportCode = 0;
    // The path is fixed once for both passes, while the drive itself is looked up again on each
    // pass.
    const int path = getCommandPath(id, transportCode);
    uint8_t* image = const_cast<uint8_t*>(buffer);
    uint32_t segmentBlocks = kSegmentBlocks;
    bool result = false;
    for (;;) {
        const DevicePtr drive = findLibraryDevice(id);
        if (!drive) {
            return false;
        }
        std::string label = modeLabel("ATA Download Microcode", mode);
        ATADownloadMicrocode cdb;
        cdb.setDefaultSegmentSize(segmentBlocks);
        // Only whole blocks are sent; for example, 102400 bytes make 200 blocks. The buffer check
        // has already refused any size that is not a multiple of 512.
        uint32_t remainingBlocks = size / kBlockBytes;
        uint32_t blockOffset = 0;
        // drq is cleared on each pass and can be set only through path 2's send, so on other paths
        // no second pass is made.
        uint8_t drq = 0;
        result = true;
        heartbeat.beat();

        while (remainingBlocks != 0) {
            cdb.nextSegment(mode, blockOffset, remainingBlocks);
            result = sendDriveCommand(drive, path, transportCode, cdb, DataOut, image, size, label, false, &drq);
            heartbeat.beat();
            if (!result) {
                break;
            }
        }

        // The ATA activation needs both activate and a deferring mode. It has no NVMe case and no
        // forgiving of its failure, and it uses a freshly looked-up path and transport code.
        if (result && activate && defersActivation(mode)) {
            label = modeLabel("ATA Download Microcode", kModeActivate);
            uint32_t activationOffset = 0;
            uint32_t activationBlocks = 0;
            cdb.nextSegment(kModeActivate, activationOffset, activationBlocks);
            uint32_t activationCode = 0;
            const int activationPath = getCommandPath(id, activationCode);
            result = sendDriveCommand(drive, activationPath, activationCode, cdb, NoData, nullptr, 0, label, false,
                                      nullptr);
        }
        heartbeat.beat();

        // A drive that still asks for data after a segment takes the image
        // again in single blocks, once.
        const bool segmentedMode = mode == kAtaModeSegmented || defersActivation(mode);
        // With mode 0x03 and drq left set by the first pass, segmentBlocks becomes 1 and the image
        // is resent; after that pass, segmentBlocks == 1 ends the loop.
        if (drq == 0 || segmentBlocks == 1 || !segmentedMode) {
            break;
        }
        segmentBlocks = 1;
    }
    return result;
}

// A no-data reset sent as a read operation, which on paths other than 2 selects readScsiCommand.
bool StorageApiVelk::ATA_DeviceReset(const std::string& id)
{
    CommonLock lock(this, true);
    DevicePtr drive;
    int path = 0;
    uint32_t transportCode = 0;
    if (!findDriveRoute(id, drive, path, transportCode)) {
        return false;
    }
    const ATADeviceReset cdb;
    return sendDriveCommand(drive, path, transportCode, cdb, NoData, nullptr, 0, "ATA Device Reset", true, nullptr);
}

} // namespace hal
