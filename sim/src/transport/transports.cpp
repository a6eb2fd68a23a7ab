#include "scsi_pass_through_direct.h"
#include "transport.h"

namespace sim {

const Transport* transportFor(uint32_t controlCode) {
    static const ScsiPassThroughDirect scsiPassThroughDirect;
    static const Transport* const all[] = {&scsiPassThroughDirect};
    for (const Transport* t : all) {
        if (t->controlCode() == controlCode) {
            return t;
        }
    }
    return nullptr;
}

} // namespace sim
