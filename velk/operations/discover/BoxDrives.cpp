/*
 * Gathers the drive maps of a controller's boxes. It sends SENSE BUS PARAMETERS for each box index
 * and merges the maps of the boxes whose reply marks them present.
 */
#include "velk/operations/discover/BoxDrives.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/DriveMapInstances.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/DriveMapSets.h"

namespace Operations {

namespace {

constexpr std::size_t kBoxCountByte = 160;
constexpr uint32_t kBoxIndexes = 16;
constexpr std::size_t kBoxPresence[] = {36, 266, 267};

}  // namespace

void CollectBoxDrives(BMICDevice& bmic, const Schema::ArrayController::IdentifyReply& identify,
                      PhysicalDriveMap& drives)
{
    const uint8_t boxes = ReplyByte(identify, kBoxCountByte);
    uint32_t found = 0;
    // The loop ends once it has found as many present boxes as the identify byte counts. With a
    // count of 2 and boxes 0 and 3 present, indexes 4 to 15 are never asked; a count of 0 sends no
    // command at all.
    for (uint32_t box = 0; box < kBoxIndexes && found < boxes; ++box) {
        SenseControllerCommand<SenseBusParametersTrait> bus(box);
        if (!bus.Send(bmic)) {
            // A box that fails to answer is not counted, so a later index can still fill the
            // count.
            continue;
        }
        bool present = false;
        for (const std::size_t at : kBoxPresence) {
            present = present || ReplyByte(bus.GetBuffer(), at) != 0;
        }
        if (present) {
            AddDrives(drives, DriveMaps::BusParametersMap200(bmic, bus.GetBuffer()));
            ++found;
        }
    }
}

}  // namespace Operations
