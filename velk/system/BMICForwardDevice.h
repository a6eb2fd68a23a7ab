#pragma once

#include "velk/system/BMICDevice.h"

// The BMIC side of every device below an array controller: each operation
// goes to the parent device's BMIC side, up the tree to the controller's own.
// A device without parent, or whose parent has no BMIC side, answers 0 or
// false.
class BMICForwardDevice : public BMICDevice {
public:
    uint16_t GetMaxLogicalDrives() override;
    uint16_t GetMaxPhysicalDrives() override;
    bool Execute(BmicCommand& command) override;
    uint32_t GetTransferSize(uint8_t opcode) override;
    void SetTransferSize(uint8_t opcode, uint32_t size) override;
};
