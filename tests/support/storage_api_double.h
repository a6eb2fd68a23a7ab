#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "os_common/hal/storageApiInterface.h"

namespace haltest {

// A scripted stand-in for the storage interface: a table of devices (ids,
// attributes, children, associations) that answers the interface's queries
// and records every command it is given with its bytes. Attribute values are
// stored under identifier texts, as the interface's callers pass them. A
// command from a killed thread fails unrecorded, as device I/O does.
class StorageApiDouble : public hal::StorageApiInterface {
public:
    struct Device {
        std::string parent;
        std::vector<std::string> alsoUnder;  // further parents that list it as a child
        std::map<std::string, std::string> attributes;
        std::vector<std::string> associated;
        std::vector<uint8_t> inquiry;   // standard INQUIRY data (95 bytes)
        std::vector<uint8_t> identify;  // ATA IDENTIFY DEVICE data (512 bytes)
        std::vector<uint8_t> echoBuffer;
        // The controller's boot-strap area, read and written through
        // readBootStrap and writeBootStrap.
        std::vector<uint8_t> bootStrap = std::vector<uint8_t>(2048, 0);
        // Answered by BMIC_SenseDeferredUpdateStatus (as far as asked); an
        // empty reply fails the call.
        std::vector<uint8_t> statusSense;
        // When not empty, a successful download (SCSI_WriteBuffer outside
        // the echo mode, ATA_DownloadMicrocode) makes this the revision in
        // the INQUIRY (bytes 32-35) and IDENTIFY DEVICE (words 23-26) data.
        std::string revisionAfterDownload;
    };

    struct Command {
        std::string name;
        std::string id;
        uint32_t mode = 0;  // also the status of a status write and the offset of a boot-strap write
        uint32_t modeSpecificBits = 0;
        bool activate = false;
        std::vector<uint8_t> bytes;
    };

    // Adds (or replaces) a device of the given AttrType text below a parent
    // ("" for the library's root).
    Device& add(const std::string& id, const std::string& parent, const std::string& type);
    void remove(const std::string& id);
    void set(const std::string& id, const std::string& identifier, const std::string& value);
    void associate(const std::string& id, const std::string& other);
    Device& device(const std::string& id) { return devices.at(id); }

    // Every command of these names fails from now on.
    std::vector<std::string> failing;
    // Only the nth call (counted from 1) of a command name fails.
    std::map<std::string, int> failingCall;
    // Run by reenumerateAll, to change the table between builds.
    std::function<void()> onReenumerate;
    // Run by reenumerateDevice with the device's id, to change the device
    // while a caller re-reads it.
    std::function<void(const std::string&)> onReenumerateDevice;

    std::vector<Command> commands;
    std::vector<std::string> refreshed;
    int reenumerations = 0;
    int getAttributeCalls = 0;

    void refreshAll() override { refreshed.push_back("*"); }
    void refreshDevice(const std::string& id) override { refreshed.push_back(id); }
    void reenumerateAll() override;
    void reenumerateDevice(const std::string& id) override
    {
        refreshed.push_back("reenumerate " + id);
        if (onReenumerateDevice) {
            onReenumerateDevice(id);
        }
    }

    bool isExternalAttribute(std::string identifier) override;
    bool isLibraryAttribute(std::string identifier) override { return !isExternalAttribute(identifier); }
    bool deviceExists(std::string id) override { return id.empty() || devices.count(id) != 0; }
    std::string getAttribute(const std::string& id, const std::string& identifier) override;
    void collectDeviceIds(const std::string& parentId, const std::string& typeValue, IdSet& ids) override;
    IdSet getDeviceIds(const std::string& parentId, const std::string& typeValue) override;
    void collectAssociatedIds(const std::string& id, IdSet& ids) override;
    IdSet getAssociatedIds(const std::string& id) override;

    bool SCSI_Inquiry(const std::string& id, uint8_t* buffer, uint32_t& size) override;
    bool SCSI_ModeSense(const std::string& id, uint8_t, uint8_t, uint8_t*, uint32_t) override;
    bool SCSI_InquiryVPD(const std::string& id, uint8_t, uint8_t*, uint32_t) override;
    bool SCSI_ReportSupportedWriteBufferModes(const std::string& id) override;
    bool BMIC_IdentifyController(const std::string& id, uint8_t*) override;
    bool BMIC_IdentifyPhysicalDrive(const std::string& id, uint8_t*) override;
    bool BMIC_WriteDeferredUpdate(const std::string& id, const uint8_t* buffer, int32_t size,
                                  HeartbeatInterface& heartbeat) override;
    bool BMIC_ReadDeferredUpdate(const std::string& id, uint8_t**, uint32_t*) override;
    bool BMIC_SetDeferredUpdateStatus(const std::string& id, uint32_t status) override;
    bool BMIC_SenseDeferredUpdateStatus(const std::string& id, uint8_t*, uint32_t&) override;
    using hal::StorageApiInterface::SCSI_WriteBuffer;
    bool SCSI_WriteBuffer(const std::string& id, const uint8_t* buffer, uint32_t size, uint8_t mode,
                          uint8_t modeSpecificBits, bool activate, HeartbeatInterface& heartbeat) override;
    bool SCSI_ReadBuffer(const std::string& id, uint8_t mode, uint8_t* buffer, uint32_t& size) override;
    bool BMIC_PauseBackgroundActivity(const std::string& id) override { return record("BMIC_Pause", id); }
    bool BMIC_ResumeBackgroundActivity(const std::string& id) override { return record("BMIC_Resume", id); }
    bool pauseBackgroundActivityAndHotplugEvents(const std::string& id) override { return record("pause", id); }
    bool resumeBackgroundActivityAndHotplugEvents(const std::string& id) override { return record("resume", id); }
    // Recorded with an empty id; answers false, as no device carries it.
    bool resumeOutstandingPauses() override { return record("resumeOutstandingPauses", ""); }
    bool ATA_IdentifyDevice(const std::string& id, uint8_t* buffer, uint32_t& size) override;
    bool ATA_ReadLogExt(const std::string& id, uint8_t, uint16_t, uint8_t*, uint32_t& size) override;
    bool ATA_SMARTReadLog(const std::string& id, uint8_t, uint8_t, uint8_t*, uint32_t& size) override;
    bool ATA_DownloadMicrocode(const std::string& id, const uint8_t* buffer, uint32_t size, uint8_t mode,
                               bool activate, HeartbeatInterface& heartbeat) override;
    bool ATA_DeviceReset(const std::string& id) override { return record("ATA_DeviceReset", id); }
    bool flashControllerFirmware(const std::string& id, const uint8_t*, uint32_t) override;
    bool readBootStrap(const std::string& id, uint8_t*, uint32_t) override;
    bool writeBootStrap(const std::string& id, const uint8_t*, uint32_t, uint32_t) override;
    bool flashSepFirmware(const std::string& id, const uint8_t*, uint32_t) override;

    // Names of the recorded commands, in order.
    std::vector<std::string> commandNames() const;

private:
    bool record(const std::string& name, const std::string& id, std::vector<uint8_t> bytes = {}, uint32_t mode = 0,
                uint32_t modeSpecificBits = 0, bool activate = false);
    void applyDownloadRevision(const std::string& id);
    void collectDescendants(const std::string& parentId, const std::string& typeValue, IdSet& ids) const;

    std::map<std::string, Device> devices;
    std::map<std::string, int> callCounts;
};

} // namespace haltest
