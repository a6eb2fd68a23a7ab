#pragma once
// The physical drives that sit in a controller's boxes, as SENSE BUS
// PARAMETERS reports each box: the discoveries that publish drives on the
// controller itself leave these to the boxes' drive cages.

#include "velk/schema/ArrayController.h"

class BMICDevice;
class PhysicalDriveMap;

namespace Operations {

// Adds to `drives` the drive map of each present box (a box is present when
// byte 36, 266 or 267 of its reply is set), among the first 16 box indexes
// and no more boxes than byte 160 of the identify data counts. A box that
// does not answer is skipped.
void CollectBoxDrives(BMICDevice& bmic, const Schema::ArrayController::IdentifyReply& identify,
                      PhysicalDriveMap& drives);

}  // namespace Operations
