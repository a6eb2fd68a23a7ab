#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "os_common/hal/storageApiIdentifiers.h"
#include "os_common/threads/CommonRecursiveMutex.h"
#include "os_common/threads/HeartbeatInterface.h"
#include "os_common/threads/SynchronizableBase.h"
#include "os_dep_windows/synchronization/CommonConditionVariable.h"
#include "os_dep_windows/synchronization/CommonMutex.h"

namespace hal {

// The one abstract door through which the framework reaches storage
// hardware. Devices are named by id text (the empty id is the storage
// library's root), attributes by identifier text. Hardware operations answer
// false for a failed command and never throw for it; command descriptors
// throw for bad parameters before anything is sent.
//
// The implementation holds the recursive lock (lock/unlock) for the whole of
// every operation from refreshAll on; callers may hold it across several.
class StorageApiInterface
    : public SynchronizableBase<CommonRecursiveMutex<CommonMutex, CommonConditionVariable>> {
public:
    // An ordered set of device ids.
    using IdSet = std::set<std::string>;

    // Every identifier and its symbol-table entry hold "::hal::STORAGE_API::"
    // followed by the symbol until an implementation binds them.
    StorageApiInterface();
    ~StorageApiInterface() override;

    StorageApiInterface(const StorageApiInterface&) = delete;
    StorageApiInterface& operator=(const StorageApiInterface&) = delete;

    // Re-read attributes from the hardware; cached values are forgotten.
    virtual void refreshAll() = 0;
    virtual void refreshDevice(const std::string& id) = 0;
    // Rediscover the device tree (devices may appear or vanish).
    virtual void reenumerateAll() = 0;
    virtual void reenumerateDevice(const std::string& id) = 0;

    virtual bool isExternalAttribute(std::string identifier) = 0;
    virtual bool isLibraryAttribute(std::string identifier) = 0;
    virtual bool deviceExists(std::string id) = 0;
    // The device's value of an attribute; empty when device or attribute is absent.
    virtual std::string getAttribute(const std::string& id, const std::string& identifier) = 0;
    // Empty type value: the parent's direct children; otherwise every
    // descendant whose type attribute equals the value.
    virtual void collectDeviceIds(const std::string& parentId, const std::string& typeValue, IdSet& ids) = 0;
    virtual IdSet getDeviceIds(const std::string& parentId, const std::string& typeValue) = 0;
    virtual void collectAssociatedIds(const std::string& id, IdSet& ids) = 0;
    virtual IdSet getAssociatedIds(const std::string& id) = 0;

    // Standard INQUIRY (allocation length 95); the size becomes 95 on success, 0 on failure.
    virtual bool SCSI_Inquiry(const std::string& id, uint8_t* buffer, uint32_t& size) = 0;
    virtual bool SCSI_ModeSense(const std::string& id, uint8_t pageCode, uint8_t subpageCode, uint8_t* buffer,
                                uint32_t size) = 0;
    virtual bool SCSI_InquiryVPD(const std::string& id, uint8_t pageCode, uint8_t* buffer, uint32_t size) = 0;
    // Logs the device's WRITE BUFFER modes; always answers false.
    virtual bool SCSI_ReportSupportedWriteBufferModes(const std::string& id) = 0;
    // 1024-byte identify block into the buffer.
    virtual bool BMIC_IdentifyController(const std::string& id, uint8_t* buffer) = 0;
    // 2560-byte identify block, sent to the drive's controller.
    virtual bool BMIC_IdentifyPhysicalDrive(const std::string& id, uint8_t* buffer) = 0;
    // Writes a deferred-update flash script in chunks, one beat per chunk.
    virtual bool BMIC_WriteDeferredUpdate(const std::string& id, const uint8_t* buffer, int32_t size,
                                          HeartbeatInterface& heartbeat) = 0;
    // Reads the deferred-update area into a new array that the caller deletes.
    virtual bool BMIC_ReadDeferredUpdate(const std::string& id, uint8_t** buffer, uint32_t* size) = 0;
    virtual bool BMIC_SetDeferredUpdateStatus(const std::string& id, uint32_t status) = 0;
    // The deferred-update status block into the buffer, at most size bytes;
    // size becomes the bytes the controller moved.
    virtual bool BMIC_SenseDeferredUpdateStatus(const std::string& id, uint8_t* buffer, uint32_t& size) = 0;
    // Operation 26 with a do-nothing heartbeat.
    virtual bool SCSI_WriteBuffer(const std::string& id, const uint8_t* buffer, uint32_t size, uint8_t mode,
                                  uint8_t modeSpecificBits, bool activate);
    // Sends the image segment after segment, one beat per segment.
    virtual bool SCSI_WriteBuffer(const std::string& id, const uint8_t* buffer, uint32_t size, uint8_t mode,
                                  uint8_t modeSpecificBits, bool activate, HeartbeatInterface& heartbeat) = 0;
    // The size is the buffer's length on entry and the bytes read on return.
    virtual bool SCSI_ReadBuffer(const std::string& id, uint8_t mode, uint8_t* buffer, uint32_t& size) = 0;
    virtual bool BMIC_PauseBackgroundActivity(const std::string& id) = 0;
    virtual bool BMIC_ResumeBackgroundActivity(const std::string& id) = 0;
    virtual bool pauseBackgroundActivityAndHotplugEvents(const std::string& id) = 0;
    virtual bool resumeBackgroundActivityAndHotplugEvents(const std::string& id) = 0;
    // Sends one resume for each background-activity pause the library sent
    // (on any thread, for any caller) and no resume has taken back: a
    // controller's with the selector of its pause, a device's behind a CSMI
    // adapter through that adapter. False when a resume failed.
    virtual bool resumeOutstandingPauses() = 0;
    // The ATA reads set the size to 0 on failure, to the bytes read on success.
    virtual bool ATA_IdentifyDevice(const std::string& id, uint8_t* buffer, uint32_t& size) = 0;
    virtual bool ATA_ReadLogExt(const std::string& id, uint8_t logAddress, uint16_t pageNumber, uint8_t* buffer,
                                uint32_t& size) = 0;
    virtual bool ATA_SMARTReadLog(const std::string& id, uint8_t logAddress, uint8_t lastPage, uint8_t* buffer,
                                  uint32_t& size) = 0;
    virtual bool ATA_DownloadMicrocode(const std::string& id, const uint8_t* buffer, uint32_t size, uint8_t mode,
                                       bool activate, HeartbeatInterface& heartbeat) = 0;
    // Writes a pattern to the echo buffer and reads it back (at most 4096
    // bytes, whole 512-byte blocks; the tested size is written back).
    virtual bool SCSI_EchoBufferTest(const std::string& id, uint32_t& size);
    virtual bool ATA_DeviceReset(const std::string& id) = 0;
    virtual bool flashControllerFirmware(const std::string& id, const uint8_t* image, uint32_t size) = 0;
    virtual bool readBootStrap(const std::string& id, uint8_t* buffer, uint32_t size) = 0;
    virtual bool writeBootStrap(const std::string& id, const uint8_t* data, uint32_t size, uint32_t offset) = 0;
    virtual bool flashSepFirmware(const std::string& id, const uint8_t* image, uint32_t size) = 0;

    // Symbol (for example "CtrlAttrFirmware") to the identifier's current text.
    std::map<std::string, std::string> symbols;

#define HAL_DECLARE_IDENTIFIER(name) std::string name;
    HAL_STORAGE_API_IDENTIFIERS(HAL_DECLARE_IDENTIFIER)
#undef HAL_DECLARE_IDENTIFIER
};

} // namespace hal
