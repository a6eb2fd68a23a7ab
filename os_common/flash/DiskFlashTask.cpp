/*
 * Flashes firmware into a disk drive by one of two routes, and reports every outcome, success
 * included, by throwing an exception. flashTypedDevice goes through checkBufferSize, which rejects
 * an image larger than the drive's buffer and then picks flashDirect or flashByScript. Both routes
 * walk the write-buffer modes from collectModes in order, trying the next mode when one fails, and
 * throw a failure exception once none is left. Version checks compare the image version with the
 * component description and, after an immediate flash, with the revision the drive reports.
 */
#include "os_common/flash/DiskFlashTask.h"

#include <array>
#include <cstring>
#include <exception>

#include "os_common/flash/pyrel/DdffRecords.h"
#include "os_common/flash/pyrel/SCPyrel.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/storageApiInterface.h"
#include "os_common/image/ImageInterface.h"
#include "os_common/logging/ComponentLogger.h"
#include "os_common/xml/file/ComponentXmlHandler.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\flash\\diskFlashTask";

constexpr int32_t kProgressMask = ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog;

const char* kindText(const hal::FlashDevice::Disk* drive)
{
    return drive->flashKind == hal::FlashKindDeferred ? "deferred" : "immediate";
}

const char* outcomeText(bool ok)
{
    return ok ? "success" : "failure";
}

} // namespace

void DiskFlashTask::flashTypedDevice(hal::FlashDevice::Disk* drive)
{
    checkBufferSize(drive);
}

void DiskFlashTask::checkDevice(hal::DeviceBase* device)
{
    requireInterfaces(device, kSourceFile, __LINE__);
    const std::string& serialNumber = device->getInterface()->PhysicalDriveAttrSerialNumber;
    const std::string expected = device->getAttribute(serialNumber);
    FlashTask::checkDevice(device);

    const std::string name = device->getDisplayName();
    const std::string current = device->getAttribute(serialNumber);
    if (current != expected) {
        logger_->print(ComponentLogger::maskEngineeringLog,
                       "Device %s serial number mismatch: expected <%s> but was <%s>\n", name.c_str(),
                       expected.c_str(), current.c_str());
        throw FlashNotAllowedException(kSourceFile, __LINE__) << "The device's serial number has changed.";
    }

    std::string reason;
    // Both associate checks write into the same reason, and the second runs only when the first
    // passes; judgeAssociateStatus gets the combined verdict.
    const bool associatesOk = device->checkAssociatesStatus(reason) && device->checkAssociatedSubtreeStatus(reason);
    judgeAssociateStatus(device, associatesOk, reason);
}

std::string DiskFlashTask::imageVersion(hal::DeviceBase* device)
{
    const std::string version = FlashTask::imageVersion(device);
    const std::string expected = componentDescription_ != nullptr ? componentDescription_->getVersion() : std::string();
    // A missing component description counts as a mismatch and throws, whatever the image's
    // version.
    if (componentDescription_ == nullptr || version != expected) {
        throw InternalErrorException(kSourceFile, __LINE__)
            << "Firmware file version mismatch with configuration XML file\n"
            << "Expecting " << expected << " but was " << version;
    }
    return version;
}

void DiskFlashTask::checkBufferSize(hal::FlashDevice::Disk* drive)
{
    requireInterfaces(drive, kSourceFile, __LINE__);
    const uint64_t bufferSize =
        stringToUnsigned(drive->getAttribute(drive->getInterface()->PhysicalDriveAttrDevBufSize));
    const uint64_t imageSize = getImage(drive)->size();
    // Example: a 65536-byte buffer with a 131072-byte image throws; a buffer size of 0 skips the
    // check.
    if (bufferSize != 0 && bufferSize < imageSize) {
        throw InternalErrorException("", -1) << "Device " << drive->getId() << " buffer size of " << bufferSize
                                             << " is too small for FW image of size " << imageSize;
    }
    // Drives of the non-Korvex type, and drives that do not support script flash for their flash
    // kind, take the direct route.
    if (drive->isDeviceType(hal::DeviceTypeNonKorvexDrive) || !drive->supportsScriptFlash(drive->flashKind)) {
        flashDirect(drive);
    } else {
        flashByScript(drive);
    }
}

std::vector<hal::WriteBufferModeEntry> DiskFlashTask::collectModes(hal::FlashDevice::Disk* drive)
{
    std::vector<hal::WriteBufferModeEntry> modes;
    // A failed query throws; a successful query with no modes sends the callers' loops straight to
    // their failure exceptions.
    if (!drive->getWriteBufferModes(modes)) {
        throw UnexpectedErrorException(kSourceFile, __LINE__)
            << "no Write Buffer modes available for " << "online "
            << (drive->flashKind == hal::FlashKindImmediate ? "immediate flash\n" : "deferred flash\n");
    }
    return modes;
}

void DiskFlashTask::flashByScript(hal::FlashDevice::Disk* drive)
{
    requireInterfaces(drive, kSourceFile, __LINE__);
    hal::StorageApiInterface& storage = *drive->getInterface();
    const std::string id = drive->getId();
    const bool immediate = drive->flashKind != hal::FlashKindDeferred;
    const std::vector<hal::WriteBufferModeEntry> modes = collectModes(drive);
    // A CtrlAttr4KiBPyrel value of exactly "0" chooses the smaller script limit; any other value,
    // empty included, chooses the larger one.
    const uint64_t scriptLimit =
        drive->host->getAttribute(storage.CtrlAttr4KiBPyrel) == "0" ? smallScriptLimit : largeScriptLimit;

    // One script object is rebuilt for each mode, so the dump after the loop shows its state after
    // the last build.
    SCPyrel script;
    for (const hal::WriteBufferModeEntry& entry : modes) {
        logger_->print(kProgressMask, "Build %s mode 0x0%X DDFF buffer: ", kindText(drive),
                       static_cast<unsigned>(entry.mode));
        beat();
        ImageInterface* image = getImage(drive);
        beat();
        // The version check refuses a task without a component description.
        const std::string version = imageVersion(drive);
        try {
            script.build(*drive, *componentDescription_, *image, version, entry.mode, immediate, scriptLimit);
        } catch (const std::exception& e) {
            logger_->print(kProgressMask, "failure\n");
            throw PyrelFlashFailedException(kSourceFile, __LINE__) << "Error when building Pyrel object\n"
                                                                   << e.what();
        }
        beat();
        logger_->print(kProgressMask, "success\n");
        logger_->print(kProgressMask, "Write DDFF buffer to disk : ");
        if (!storage.BMIC_WriteDeferredUpdate(id, script.getBuffer(), static_cast<int32_t>(script.getBufferSize()),
                                              *this)) {
            logger_->print(kProgressMask, "failure\n");
            throw CommandFailureException(kSourceFile, __LINE__)
                << "Device " << id << " of type " << drive->getDeviceType() << " failed BMIC WriteDeferredUpdate";
        }
        logger_->print(kProgressMask, "success\n");

        logger_->print(kProgressMask, "Set DDFF buffer state to PENDING : ");
        const bool pending = storage.BMIC_SetDeferredUpdateStatus(id, deferredStatusPending);
        logger_->print(kProgressMask, "%s\n", outcomeText(pending));
        // A refused PENDING state moves on to the next mode.
        if (!pending) {
            continue;
        }
        // A deferred flash counts as queued once PENDING is set. senseDeferredStatus only decides
        // whether the extra log line is printed, though it can still throw.
        if (!immediate) {
            if (senseDeferredStatus(drive)) {
                logger_->print(kProgressMask, "Deferred DDFF flash queued successfully\n");
            }
            throw DeferredFlashSuccessException(kSourceFile, __LINE__);
        }
        if (drive->verifyFirmwareRevision(imageVersion(drive))) {
            logger_->print(kProgressMask, "Immediate DDFF flash confirmed successfully\n");
            throw ImmediateFlashSuccessException(kSourceFile, __LINE__);
        }
        // An immediate flash whose revision does not show yet may still count as a success on
        // reboot for the drives activatesOnReboot accepts; otherwise the next mode is tried.
        if (activatesOnReboot(drive, entry.mode)) {
            logger_->print(kProgressMask,
                           "Immediate DDFF flash confirmation failed, firmware may activate on reboot\n");
            throw DeferredFlashSuccessWithLogException(kSourceFile, __LINE__);
        }
        logger_->print(kProgressMask, "Immediate DDFF flash confirmation failed\n");
    }

    // Every mode failed: the status is set to direct flash and the last script is dumped to the
    // engineering log before the failure is thrown.
    beat();
    storage.BMIC_SetDeferredUpdateStatus(id, deferredStatusDirectFlash);
    beat();
    SCPyrel::PyrelDump dump;
    SCPyrel::dump(script.getBuffer(), static_cast<int32_t>(script.getBufferSize()), dump);
    logger_->print(ComponentLogger::maskEngineeringLog, "%s", dump.text().c_str());
    beat();
    throw PyrelFlashFailedException(kSourceFile, __LINE__) << "Device " << drive->getDisplayName() << " of type "
                                                           << drive->getDeviceType() << " failed to flash ";
}

bool DiskFlashTask::senseDeferredStatus(hal::FlashDevice::Disk* drive)
{
    requireInterfaces(drive, kSourceFile, __LINE__);
    std::array<uint8_t, statusSenseSize> reply{};
    // size starts as the reply capacity and is checked afterwards as the length received.
    uint32_t size = statusSenseSize;
    if (!drive->getInterface()->BMIC_SenseDeferredUpdateStatus(drive->getId(), reply.data(), size)) {
        throw CommandFailureException(kSourceFile, __LINE__) << "Device " << drive->getId() << " of type "
                                                             << drive->getDeviceType()
                                                             << " failed BMIC SenseDeferredUpdateStatus";
    }
    if (size < statusSenseMinimum) {
        throw UnexpectedErrorException(kSourceFile, __LINE__) << "Device " << drive->getId() << " of type "
                                                              << drive->getDeviceType()
                                                              << " truncated SenseDeferredUpdateStatus buffer";
    }
    // A reply that still begins with the script's header is not the
    // controller's report of it.
    uint32_t signature = 0;
    // Copied rather than cast, so the compare needs no alignment; it reads the first four bytes in
    // the machine's byte order.
    std::memcpy(&signature, reply.data(), sizeof signature);
    if (signature == ddffSignature) {
        return false;
    }
    // Four bytes at the revision offset must equal the whole image version, so only a
    // four-character version can match.
    const std::string revision(reinterpret_cast<const char*>(reply.data() + statusSenseRevisionOffset), 4);
    return revision == imageVersion(drive);
}

uint8_t DiskFlashTask::ataDownloadMode(const hal::FlashDevice::Disk* drive, uint8_t mode)
{
    // The mapping applies only to a SATA drive behind an HBA, where mode 0x05 becomes 0x07, for
    // example; every other drive keeps its mode.
    if (drive == nullptr || !drive->isSataBehindHba()) {
        return mode;
    }
    switch (mode) {
    case 0x07:
        return 0x03;  // download with offsets and save
    case 0x05:
        return 0x07;  // download and save
    default:
        return mode;
    }
}

void DiskFlashTask::flashDirect(hal::FlashDevice::Disk* drive)
{
    requireInterfaces(drive, kSourceFile, __LINE__);
    hal::StorageApiInterface& storage = *drive->getInterface();
    const std::string id = drive->getId();
    const bool immediate = drive->flashKind != hal::FlashKindDeferred;
    const bool arrayDrive = drive->isDeviceType(hal::DeviceTypePhysicalDrive);
    const bool sata = drive->matches(hal::FlashDevice::Disk::kInterfaceSata);
    const bool ataDownload = drive->isSataBehindHba();

    beat();
    if (arrayDrive) {
        storage.BMIC_SetDeferredUpdateStatus(id, deferredStatusDirectFlash);
    }
    beat();
    const std::vector<hal::WriteBufferModeEntry> modes = collectModes(drive);
    beat();
    ImageInterface* image = getImage(drive);
    beat();
    const uint8_t* bytes = image->data();
    const uint32_t size = static_cast<uint32_t>(image->size());

    for (const hal::WriteBufferModeEntry& entry : modes) {
        beat();
        // The mapped mode is the one that is sent and logged, and later passed to
        // activatesOnReboot and to the 0x0E check.
        const uint8_t mode = ataDownloadMode(drive, entry.mode);
        logger_->print(kProgressMask, "Start direct %s mode 0x0%X flash : ", kindText(drive),
                       static_cast<unsigned>(mode));
        beat();
        bool ok = false;
        if (ataDownload) {
            // ATA downloads are repeated up to ataDownloadAttempts times until one succeeds; the
            // SCSI write buffer gets one attempt per mode.
            for (int attempt = 0; attempt < ataDownloadAttempts && !ok; ++attempt) {
                ok = storage.ATA_DownloadMicrocode(id, bytes, size, mode, immediate, *this);
            }
        } else {
            ok = storage.SCSI_WriteBuffer(id, bytes, size, mode, entry.modeSpecificBits, immediate, *this);
        }
        beat();
        logger_->print(kProgressMask, "%s\n", outcomeText(ok));

        if (ok && immediate) {
            if (drive->verifyFirmwareRevision(imageVersion(drive))) {
                logger_->print(kProgressMask, "Immediate flash confirmed successfully\n");
            } else if (activatesOnReboot(drive, mode)) {
                logger_->print(kProgressMask,
                               "Immediate flash confirmation failed, firmware may activate on reboot\n");
                throw DeferredFlashSuccessWithLogException(kSourceFile, __LINE__);
            } else {
                logger_->print(kProgressMask, "Immediate flash confirmation failed\n");
                // An unconfirmed immediate flash is treated as a failure, so the next mode is
                // tried.
                ok = false;
            }
        }
        if (!ok) {
            continue;
        }
        if (!immediate) {
            // A deferred SATA flash in mode 0x0E throws the power-cycle form of deferred success.
            if (sata && mode == 0x0E) {
                throw DeferredFlashSuccessPowerCycleException(kSourceFile, __LINE__);
            }
            throw DeferredFlashSuccessException(kSourceFile, __LINE__);
        }
        // Only an array drive on a controller whose mode is CtrlAttrControllerModeValueQj is
        // marked as immediately done.
        if (arrayDrive &&
            drive->host->getAttribute(storage.CtrlAttrControllerMode) == storage.CtrlAttrControllerModeValueQj) {
            storage.BMIC_SetDeferredUpdateStatus(id, deferredStatusImmediateDone);
        }
        throw ImmediateFlashSuccessException(kSourceFile, __LINE__);
    }

    if (sata) {
        logger_->print(kProgressMask, "Quiesce disk before retrying flash, or perform flash offline\n");
    }
    throw DirectFlashFailedException(kSourceFile, __LINE__) << "Device " << drive->getDisplayName() << " of type "
                                                            << drive->getDeviceType() << " failed to flash ";
}

bool DiskFlashTask::activatesOnReboot(hal::FlashDevice::Disk* drive, uint8_t mode)
{
    if (drive == nullptr || drive->getInterface() == nullptr) {
        return false;
    }
    const hal::StorageApiInterface& storage = *drive->getInterface();
    // All four must hold: a SAS drive, an SPC revision attribute of "6", mode 0x05 or 0x07, and an
    // ActivateUcode attribute of "0". A null drive or a missing interface gives false.
    return drive->matches(hal::FlashDevice::Disk::kInterfaceSas) &&
           drive->getAttribute(storage.PhysicalDriveAttrSPCRev) == "6" && (mode == 0x05 || mode == 0x07) &&
           drive->getAttribute(storage.PhysicalDriveAttrActivateUcode) == "0";
}

} // namespace Ostrel
