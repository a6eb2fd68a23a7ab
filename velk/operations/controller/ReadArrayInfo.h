#pragma once
// Reads what an array of a RAID controller holds into its attributes at
// every re-enumeration. In the top-down pass it reads its data drives'
// identify data (the smallest usable drive's capacity, reserved area and
// block size, and the alignment the drives need), its label, the layout of
// its logical drives (gaps, alignment, next data offset, free blocks) and
// decides its status from them and from its spares; in the bottom-up pass,
// once its logical drives have been read, its type (data, split-mirror
// primary or backup, cache). Every command goes through the array's BMIC
// side to its controller.

#include <cstdint>
#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class ReadArrayInfo : public Schema::VisitorArray, public Core::CapabilityPublisher, public Core::DeviceOperation {
public:
    ReadArrayInfo();
    ~ReadArrayInfo() override;

    using Core::DeviceOperation::visit;
    // The result fails only through the layout's logical-drive reads; the
    // array then gets no status.
    Core::OperationReturn visit(Schema::Array& array) override;
    std::string GetName() const override;
    int GetKind() const override;

    // Reads each data drive's identify data and publishes the geometry of
    // the smallest usable one, its interface and recording support and the
    // alignment size. False when a drive could not be read or is not usable;
    // sets erasing for a drive running an erase.
    bool ReadDataDrives(Schema::Array& array, bool& erasing);
    // The array number as spreadsheet column letters: 0 A, 25 Z, 26 AA.
    void PublishArrayLabel(Schema::Array& array);
    // Reads the status and configuration of each logical drive of the array
    // into the result and publishes the layout they form. Without usable
    // drives the array has no free blocks.
    void ReadLogicalDriveLayout(Schema::Array& array, bool noUsableDrives, bool& erasing, bool& initializing,
                                Core::OperationReturn& result);
    // No spare of the array has fewer blocks than its data drives.
    bool AreSpareDrivesLargeEnough(Schema::Array& array);
    // A data drive of the array failed by a predictive spare rebuild.
    bool HasPredictiveSpareFailure(Schema::Array& array);
    // The array's type from its logical drives' types; a split-mirror set
    // whose partner set is missing or differs in size is relabelled, the
    // array and its logical drives. A cache array keeps its type.
    void PublishArrayType(Schema::Array& array);
};

}  // namespace Operations
