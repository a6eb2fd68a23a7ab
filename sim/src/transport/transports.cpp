/*
 * Holds one instance of each transport and looks them up by control code or by name. Five of them
 * are DiskRequest entries, each pairing a name and control code with a command name and an answer
 * function. The table is built once, on the first call to allTransports, and every lookup scans it
 * in order.
 */
#include <algorithm>
#include <span>
#include <string>

#include "ata_pass_through_direct.h"
#include "bus_rescan.h"
#include "disk_request.h"
#include "miniport.h"
#include "platform/disk_ioctl.h"
#include "scsi_pass_through_direct.h"
#include "storage_query.h"
#include "transport.h"

namespace sim {

namespace {

std::span<const Transport* const> allTransports() {
    static const ScsiPassThroughDirect scsiPassThroughDirect;
    static const Miniport miniport;
    static const AtaPassThroughDirect ataPassThroughDirect;
    static const StorageQuery storageQuery;
    static const BusRescan busRescan;
    static const DiskRequest diskRequests[] = {
        {"STORAGE_GET_DEVICE_NUMBER", IOCTL_STORAGE_GET_DEVICE_NUMBER, "DEVICE NUMBER", answerDeviceNumber},
        {"DISK_GET_DRIVE_GEOMETRY", IOCTL_DISK_GET_DRIVE_GEOMETRY, "DRIVE GEOMETRY", answerGeometry},
        {"DISK_GET_LENGTH_INFO", IOCTL_DISK_GET_LENGTH_INFO, "LENGTH INFO", answerLength},
        {"DISK_GET_DRIVE_LAYOUT_EX", IOCTL_DISK_GET_DRIVE_LAYOUT_EX, "DRIVE LAYOUT", answerDriveLayout},
        {"VOLUME_GET_VOLUME_DISK_EXTENTS", IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, "VOLUME DISK EXTENTS",
         answerVolumeExtents},
    };
    // A transport not placed in this array is invisible to transportFor and to both name checks.
    static const Transport* const all[] = {&scsiPassThroughDirect, &miniport, &ataPassThroughDirect, &storageQuery,
                                           &busRescan,           &diskRequests[0], &diskRequests[1], &diskRequests[2],
                                           &diskRequests[3],     &diskRequests[4]};
    return all;
}

} // namespace

// The first transport whose control code matches wins; a code that no transport claims gives null.
const Transport* transportFor(uint32_t controlCode) {
    for (const Transport* t : allTransports()) {
        if (t->controlCode() == controlCode) {
            return t;
        }
    }
    return nullptr;
}

bool isDiskRequestName(const std::string& name) {
    return std::any_of(allTransports().begin(), allTransports().end(), [&](const Transport* t) {
        // Only DiskRequest entries take part, and they are matched by their command name, not
        // their transport name.
        const auto* request = dynamic_cast<const DiskRequest*>(t);
        return request != nullptr && name == request->command();
    });
}

bool isFaultTransport(const std::string& name) {
    if (Miniport::knowsSignature(name) || name == kDeferredUpdateTransport) {
        return true;
    }
    // A miniport request is known by its driver's signature, never by the envelope.
    return std::any_of(allTransports().begin(), allTransports().end(), [&](const Transport* t) {
        // The Miniport transport's own name is skipped, so a miniport request is admitted only
        // through the driver signatures checked above.
        return dynamic_cast<const Miniport*>(t) == nullptr && name == t->name();
    });
}

} // namespace sim
