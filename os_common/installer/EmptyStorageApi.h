#pragma once

#include <cstdint>
#include <string>

#include "os_common/hal/storageApiInterface.h"

// A storage interface that reaches no hardware: it knows no device, its
// attribute reads answer empty text and every command answers false. The
// process-wide storage interface object is one of these until the storage
// library bridge takes its place.
class EmptyStorageApi : public hal::StorageApiInterface {
public:
    EmptyStorageApi() = default;
    ~EmptyStorageApi() override = default;

    void refreshAll() override {}
    void refreshDevice(const std::string&) override {}
    void reenumerateAll() override {}
    void reenumerateDevice(const std::string&) override {}

    bool isExternalAttribute(std::string) override { return false; }
    bool isLibraryAttribute(std::string) override { return false; }
    bool deviceExists(std::string) override { return false; }
    std::string getAttribute(const std::string&, const std::string&) override { return std::string(); }
    void collectDeviceIds(const std::string&, const std::string&, IdSet&) override {}
    IdSet getDeviceIds(const std::string&, const std::string&) override { return IdSet(); }
    void collectAssociatedIds(const std::string&, IdSet&) override {}
    IdSet getAssociatedIds(const std::string&) override { return IdSet(); }

    bool SCSI_Inquiry(const std::string&, uint8_t*, uint32_t& size) override { return failed(size); }
    bool SCSI_ModeSense(const std::string&, uint8_t, uint8_t, uint8_t*, uint32_t) override { return false; }
    bool SCSI_InquiryVPD(const std::string&, uint8_t, uint8_t*, uint32_t) override { return false; }
    bool SCSI_ReportSupportedWriteBufferModes(const std::string&) override { return false; }
    bool BMIC_IdentifyController(const std::string&, uint8_t*) override { return false; }
    bool BMIC_IdentifyPhysicalDrive(const std::string&, uint8_t*) override { return false; }
    bool BMIC_WriteDeferredUpdate(const std::string&, const uint8_t*, int32_t, HeartbeatInterface&) override
    {
        return false;
    }
    bool BMIC_ReadDeferredUpdate(const std::string&, uint8_t** buffer, uint32_t* size) override
    {
        if (buffer != nullptr) {
            *buffer = nullptr;
        }
        if (size != nullptr) {
            *size = 0;
        }
        return false;
    }
    bool BMIC_SetDeferredUpdateStatus(const std::string&, uint32_t) override { return false; }
    bool BMIC_SenseDeferredUpdateStatus(const std::string&, uint8_t*, uint32_t& size) override
    {
        return failed(size);
    }
    using hal::StorageApiInterface::SCSI_WriteBuffer;
    bool SCSI_WriteBuffer(const std::string&, const uint8_t*, uint32_t, uint8_t, uint8_t, bool,
                          HeartbeatInterface&) override
    {
        return false;
    }
    bool SCSI_ReadBuffer(const std::string&, uint8_t, uint8_t*, uint32_t& size) override { return failed(size); }
    bool BMIC_PauseBackgroundActivity(const std::string&) override { return false; }
    bool BMIC_ResumeBackgroundActivity(const std::string&) override { return false; }
    bool pauseBackgroundActivityAndHotplugEvents(const std::string&) override { return false; }
    bool resumeBackgroundActivityAndHotplugEvents(const std::string&) override { return false; }
    bool ATA_IdentifyDevice(const std::string&, uint8_t*, uint32_t& size) override { return failed(size); }
    bool ATA_ReadLogExt(const std::string&, uint8_t, uint16_t, uint8_t*, uint32_t& size) override
    {
        return failed(size);
    }
    bool ATA_SMARTReadLog(const std::string&, uint8_t, uint8_t, uint8_t*, uint32_t& size) override
    {
        return failed(size);
    }
    bool ATA_DownloadMicrocode(const std::string&, const uint8_t*, uint32_t, uint8_t, bool,
                               HeartbeatInterface&) override
    {
        return false;
    }
    bool ATA_DeviceReset(const std::string&) override { return false; }
    bool flashControllerFirmware(const std::string&, const uint8_t*, uint32_t) override { return false; }
    bool readBootStrap(const std::string&, uint8_t*, uint32_t) override { return false; }
    bool writeBootStrap(const std::string&, const uint8_t*, uint32_t, uint32_t) override { return false; }
    bool flashSepFirmware(const std::string&, const uint8_t*, uint32_t) override { return false; }

private:
    static bool failed(uint32_t& size)
    {
        size = 0;
        return false;
    }
};
