#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/hal/storageApiInterface.h"
#include "os_common/hal/storageApiVelk/LibraryDeviceIndex.h"
#include "velk/core/Device.h"
#include "velk/core/OperationReturn.h"

class BmicCommand;
class ScsiCommand;

namespace Interface::SysMod::Command {
struct ATARequest;
struct SCSIRequest;
}

namespace hal {

class CDBInterface;
class ScsiCommandBase;
class SCSIRequestSupport;

// The framework's storage interface over the storage library's device tree.
// Building it binds the interface's identifiers to the library's attribute
// names and values, starts the library and takes hold of its root device.
// Devices are named by the text of their unique-id attribute; every command
// goes through one of the library's pass-through operations.
class StorageApiVelk : public StorageApiInterface {
public:
    using DevicePtr = Common::shared_ptr<Core::Device>;

    // A start-up that could not bind an identifier or start the library.
    class FailedInitializeLibraryException : public RuntimeExceptionBase {
    public:
        FailedInitializeLibraryException(const char* file, int line);
        // Restores the class of an exception built with appended details.
        explicit FailedInitializeLibraryException(const RuntimeExceptionBase& built);
    };

    StorageApiVelk();
    ~StorageApiVelk() override;

    // Tree upkeep.
    void refreshAll() override;
    void refreshDevice(const std::string& id) override;
    void reenumerateAll() override;
    void reenumerateDevice(const std::string& id) override;

    // Queries.
    bool isExternalAttribute(std::string identifier) override;
    bool isLibraryAttribute(std::string identifier) override;
    bool deviceExists(std::string id) override;
    std::string getAttribute(const std::string& id, const std::string& identifier) override;
    void collectDeviceIds(const std::string& parentId, const std::string& typeValue, IdSet& ids) override;
    IdSet getDeviceIds(const std::string& parentId, const std::string& typeValue) override;
    void collectAssociatedIds(const std::string& id, IdSet& ids) override;
    IdSet getAssociatedIds(const std::string& id) override;

    // Device information commands.
    bool SCSI_Inquiry(const std::string& id, uint8_t* buffer, uint32_t& size) override;
    bool SCSI_ModeSense(const std::string& id, uint8_t pageCode, uint8_t subpageCode, uint8_t* buffer,
                        uint32_t size) override;
    bool SCSI_InquiryVPD(const std::string& id, uint8_t pageCode, uint8_t* buffer, uint32_t size) override;
    bool SCSI_ReportSupportedWriteBufferModes(const std::string& id) override;
    bool BMIC_IdentifyController(const std::string& id, uint8_t* buffer) override;
    bool BMIC_IdentifyPhysicalDrive(const std::string& id, uint8_t* buffer) override;
    bool ATA_IdentifyDevice(const std::string& id, uint8_t* buffer, uint32_t& size) override;
    bool ATA_ReadLogExt(const std::string& id, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer,
                        uint32_t& size) override;
    bool ATA_SMARTReadLog(const std::string& id, uint8_t logAddress, uint8_t lastPage, uint8_t* buffer,
                          uint32_t& size) override;

    // Deferred-update commands.
    bool BMIC_WriteDeferredUpdate(const std::string& id, const uint8_t* buffer, int32_t size,
                                  HeartbeatInterface& heartbeat) override;
    bool BMIC_ReadDeferredUpdate(const std::string& id, uint8_t** buffer, uint32_t* size) override;
    bool BMIC_SetDeferredUpdateStatus(const std::string& id, uint32_t status) override;
    bool BMIC_SenseDeferredUpdateStatus(const std::string& id, uint8_t* buffer, uint32_t& size) override;

    // Firmware download commands.
    using StorageApiInterface::SCSI_WriteBuffer;
    bool SCSI_WriteBuffer(const std::string& id, const uint8_t* buffer, uint32_t size, uint8_t mode,
                          uint8_t modeSpecificBits, bool activate, HeartbeatInterface& heartbeat) override;
    bool SCSI_ReadBuffer(const std::string& id, uint8_t mode, uint8_t* buffer, uint32_t& size) override;
    bool ATA_DownloadMicrocode(const std::string& id, const uint8_t* buffer, uint32_t size, uint8_t mode,
                               bool activate, HeartbeatInterface& heartbeat) override;
    bool ATA_DeviceReset(const std::string& id) override;

    // Controller and enclosure-processor operations.
    bool BMIC_PauseBackgroundActivity(const std::string& id) override;
    bool BMIC_ResumeBackgroundActivity(const std::string& id) override;
    bool resumeOutstandingPauses() override;
    bool pauseBackgroundActivityAndHotplugEvents(const std::string& id) override;
    bool resumeBackgroundActivityAndHotplugEvents(const std::string& id) override;
    bool flashControllerFirmware(const std::string& id, const uint8_t* image, uint32_t size) override;
    bool readBootStrap(const std::string& id, uint8_t* buffer, uint32_t size) override;
    bool writeBootStrap(const std::string& id, const uint8_t* data, uint32_t size, uint32_t offset) override;
    bool flashSepFirmware(const std::string& id, const uint8_t* image, uint32_t size) override;

    // The library's name or value text of an identifier; any other text,
    // the empty one included, comes back unchanged. Takes no lock: the map
    // is frozen once the bridge is built.
    std::string toLibraryName(const std::string& identifier) const;

protected:
    // ---- Tree upkeep and result logging (StorageApiVelkTree.cpp).
    void refreshLibraryDevice(DevicePtr device);
    void reenumerateLibraryDevice(DevicePtr device);
    void resetGenericHbas(DevicePtr device);
    void logOperationReturn(const Core::OperationReturn& result, const std::string& request, int& depth);

    // ---- Queries (StorageApiVelkQueries.cpp).
    // The root for the empty id; empty when no present device carries the id.
    DevicePtr findLibraryDevice(const std::string& id);
    // The attribute's text, trimmed; empty when the device lacks it.
    std::string readLibraryAttribute(DevicePtr device, const std::string& name);

    // ---- Command transport (StorageApiVelkTransport.cpp, StorageApiVelkCommandLog.cpp).
    // The request as SCSIRequestSupport::fillRequest left it, with a zeroed
    // 32-byte sense buffer; it keeps the status words and sense of the send,
    // and a read's data length becomes the bytes the device moved.
    bool sendScsiRequest(DevicePtr device, Interface::SysMod::Command::SCSIRequest& request,
                         const std::string& label, uint32_t transportCode, uint8_t* drqFlag);
    bool sendAtaRequest(DevicePtr device, Interface::SysMod::Command::ATARequest* request, const std::string& label,
                        uint8_t* drqFlag);
    bool sendScsiCommand(DevicePtr device, ScsiCommand& command, const std::string& operationName,
                         const std::string& label, const uint8_t* cdb, uint32_t cdbLength);
    bool sendBmicCommand(DevicePtr device, BmicCommand& command, const std::string& operationName,
                         const std::string& label);
    bool writeScsiCommand(DevicePtr device, ScsiCommandBase& command, const std::string& label);
    bool readScsiCommand(DevicePtr device, ScsiCommandBase& command, const std::string& label);
    bool writeBmicCommand(DevicePtr device, BmicCommand& command, const std::string& label);
    bool readBmicCommand(DevicePtr device, BmicCommand& command, const std::string& label);
    // Whether the device offers the pass-through operation; the command log
    // names a device that does not.
    bool offersOperation(DevicePtr device, const std::string& operationName);
    // Path 0 (none), 1 (array controller) or 2 (host bus adapter); the
    // transport code travels with a path-2 request.
    int getCommandPath(const std::string& id, uint32_t& transportCode);
    DevicePtr findControllerParent(const std::string& id);
    DevicePtr findAncestorOfType(const std::string& id, const std::string& typeValue);

    // ---- Drive command by path (StorageApiVelkDownload.cpp).
    // The descriptor's command to the drive: on path 2 a library request with
    // its own sense buffer, carrying the transport code and the DRQ flag; on
    // paths 0 and 1 a framework command of 30 seconds through the read or
    // write pass-through operation. A read fails when its reply is cut short
    // of what the descriptor's length field says it holds; else `moved`
    // (when set) takes the data bytes the drive moved.
    bool sendDriveCommand(DevicePtr drive, int path, uint32_t transportCode, const CDBInterface& descriptor,
                          uint32_t direction, void* buffer, uint32_t length, const std::string& label,
                          bool readOperation, uint8_t* drqFlag, uint32_t* moved = nullptr);
    // The drive's library device and its command path; false when the tree
    // holds no such drive.
    bool findDriveRoute(const std::string& id, DevicePtr& drive, int& path, uint32_t& transportCode);

    // ---- Drive reads and drive addressing (StorageApiVelkInformation.cpp).
    // Reads the drive's reply into the buffer, of `size` bytes, by the
    // drive's command path; `size` becomes the data bytes the drive moved (0
    // when the read failed), and on success the first of them go to the
    // command log.
    bool readDriveData(const std::string& id, DevicePtr drive, const CDBInterface& descriptor, uint8_t* buffer,
                       uint32_t& size, const std::string& label);
    // The controller parent of the drive of the id and the drive's number
    // text; false when the drive, its controller parent or the number is
    // missing.
    bool findDriveController(const std::string& id, DevicePtr& controller, std::string& driveNumber);

    // Command-log writers; each writes nothing while the command log is unset.
    void logBytes(const std::string& label, const uint8_t* bytes, uint32_t count);
    void logPreviousTaskFile(const Interface::SysMod::Command::ATARequest& request);
    void logCurrentTaskFile(const Interface::SysMod::Command::ATARequest& request);
    void logTaskFiles(const Interface::SysMod::Command::ATARequest& request);
    void logRequestStatus(bool verdict, bool result, const Interface::SysMod::Command::SCSIRequest& request,
                          const std::string& label);
    void logAtaStatus(bool verdict, bool result, const Interface::SysMod::Command::ATARequest& request,
                      const std::string& label);
    void logSenseData(const uint8_t* sense, uint32_t length);
    static bool scsiRequestSucceeded(bool verdict, const Interface::SysMod::Command::SCSIRequest& request);
    // Whether the completion is a refusal: CHECK CONDITION with the sense
    // key ILLEGAL REQUEST.
    static bool scsiRequestRefused(const Interface::SysMod::Command::SCSIRequest& request);

    // Set by each SCSI request or command that the device refused (CHECK
    // CONDITION, ILLEGAL REQUEST) or that its ATA route cannot carry; never
    // cleared by a send, so that a caller clears it before the commands it
    // asks about.
    bool commandRefused = false;
    static bool ataRequestSucceeded(const Interface::SysMod::Command::ATARequest& request, uint8_t* drqFlag);

private:
    // ---- Controller and enclosure-processor operations (StorageApiVelkController.cpp).
    // Argument names and texts, in the order the operation receives them.
    using OperationArguments = std::vector<std::pair<std::string, std::string>>;
    // Sends a background-activity command to the device of the id under the label.
    bool sendBackgroundCommand(const std::string& id, BmicCommand& command, const std::string& label);
    // Pauses or resumes the background activity and hot-plug events of the device of the id.
    bool setBackgroundActivity(const std::string& id, bool pause);
    // The owner's named operation, given the arguments and performed on the
    // target; its result is logged under the label. False when the owner does
    // not offer the operation or the run did not succeed.
    bool performOperation(DevicePtr owner, DevicePtr target, const std::string& operationName,
                          const OperationArguments& arguments, const std::string& label);

    // ---- Start-up (StorageApiVelk.cpp, StorageApiVelkBindings.cpp, StorageApiVelkStartup.cpp).
    static void configureLibrary();

    DevicePtr libraryRoot;
    std::map<std::string, std::string> libraryNames;
    // The devices of the tree below the root by unique id (findLibraryDevice).
    LibraryDeviceIndex deviceIndex;
};

} // namespace hal
