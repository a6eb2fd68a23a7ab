// The controller's own management commands beyond identify: reads answer a
// zero-filled reply of the command's usual size, and where the reply carries
// the size of itself (a little-endian 32-bit field) the field says so; the
// background activity, firmware collection and ROM toggle commands go to
// their state (firmware_commands.cpp), the NVRAM and image flash commands to the flash
// store (flash_store_commands.cpp), the deferred-update commands to the
// engine (deferred_update_commands.cpp); other writes, flashes and control commands are
// taken without effect, the request log keeping what they carried.
#include "sim/ciss_controller.h"

#include "../../scsi/bytes.h"
#include "../../scsi/sense_codes.h"

namespace sim {
namespace {

struct ControllerRead {
    uint8_t opcode;
    uint32_t size;
    uint32_t sizeField;  // 0: the reply carries no size
};

constexpr ControllerRead kReads[] = {
    {0xEE, 17, 0},   {0xED, 4, 0},
    {0xC1, 512, 16},  {0x1E, 512, 0},    {0x59, 512, 44},  {0x80, 256, 0},  {0x72, 512, 0},
    {0xE5, 512, 12},   {0x17, 512, 268}, {0x64, 512, 0},  {0x66, 2048, 704},
    {0x61, 512, 0},   {0x65, 1536, 412}, {0x70, 8192, 1422}, {0x78, 1516, 0},
};

constexpr uint8_t kWrites[] = {0x16, 0x9A, 0x40};

} // namespace

bool CissController::controllerCommand(const scsi::Command& command, scsi::Result& result) const {
    const uint8_t opcode = command.cdb[6];
    if (flashStoreCommand(command, result) || maintenanceCommand(command, result)) {
        return true;
    }
    if (command.cdb[0] == 0x26) {
        for (const ControllerRead& read : kReads) {
            if (read.opcode == opcode) {
                result.dataIn.assign(read.size, 0);
                if (read.sizeField != 0) {
                    scsi::putLittleEndian(result.dataIn, read.sizeField, read.size, 4);
                }
                putControllerMaps(command, result.dataIn);
                if (!putFlagReply(command, result.dataIn)) {
                    // A selector the controller does not answer.
                    result = scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
                    return true;
                }
                putIdentifyDetailsReply(opcode, result.dataIn);
                putSettingsReply(opcode, result.dataIn);
                putCacheReply(command, result.dataIn);
                putNvramPresence(command, result.dataIn);
                if (opcode == 0x61) {
                    putFeaturePages(result.dataIn);
                } else if (opcode == 0x78) {
                    putSensors(result.dataIn);
                } else if (opcode == 0xE5) {
                    putEraseStates(result.dataIn);
                } else if (opcode == 0x59) {
                    putExpansionAbility(result.dataIn);
                }
                return true;
            }
        }
        return false;
    }
    if (firmwareCommand(command, result)) {
        return true;
    }
    for (const uint8_t write : kWrites) {
        if (write == opcode) {
            return true;
        }
    }
    return false;
}

} // namespace sim
