#include "ata_pass_through_direct.h"
#include "bus_rescan.h"
#include "miniport.h"
#include "scsi_pass_through_direct.h"
#include "storage_query.h"
#include "transport.h"

namespace sim {

const Transport* transportFor(uint32_t controlCode) {
    static const ScsiPassThroughDirect scsiPassThroughDirect;
    static const Miniport miniport;
    static const AtaPassThroughDirect ataPassThroughDirect;
    static const StorageQuery storageQuery;
    static const BusRescan busRescan;
    static const Transport* const all[] = {&scsiPassThroughDirect, &miniport, &ataPassThroughDirect, &storageQuery,
                                           &busRescan};
    for (const Transport* t : all) {
        if (t->controlCode() == controlCode) {
            return t;
        }
    }
    return nullptr;
}

} // namespace sim
