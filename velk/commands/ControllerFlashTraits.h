#pragma once

// The controller commands that flash, update or control: deferred updates,
// background activity, firmware images handed to the controller, and resets.
// Fields as in ControllerCommandTraits.h; none of these carries a size field.

#include "velk/commands/ControllerCommandTraits.h"

// Deferred drive updates.
struct SenseDeferredUpdateStatusTrait : ControllerTrait<0x27, _DEFERRED_UPDATE_STATUS> {};
// Data: one 32-bit status value.
struct SetDeferredUpdateStatusTrait : ControllerTrait<0x37, ControllerRecord<4>> {};
struct ReadDeferredUpdateTrait : ControllerTrait<0x26, ControllerRecord<32768>> {};
// Senders pass 32768 bytes of data; the record's size is not what is sent.
struct WriteDeferredUpdateTrait : ControllerTrait<0x36, ControllerRecord<204>> {};

// Background activity around a flash.
struct PauseBackgroundActivityTrait : ControllerTrait<0x98, ControllerRecord<512>> {};
struct ResumeBackgroundActivityTrait : ControllerTrait<0x99, ControllerRecord<512>> {};

// Images flashed through the controller.
struct NVRAMPassThroughTrait : ControllerTrait<0x46, ControllerRecord<256>> {};
struct CollectBufferTrait : ControllerTrait<0xD2, ControllerRecord<16384>> {};
struct FreeCollectedBufferTrait : ControllerTrait<0xD3, ControllerRecord<512>> {};
struct FlashControllerFirmwareTrait : ControllerTrait<0xF7, ControllerRecord<512>> {};
struct FlashFBWCTrait : ControllerTrait<0x6C, ControllerRecord<49152>> {};
struct FlashDriveDrayleTrait : ControllerTrait<0x6C, ControllerRecord<32768>> {};
struct FlashCorvelBackplaneTrait : ControllerTrait<0x6C, ControllerRecord<512>> {};

// Controller control.
struct ToggleActiveRomTrait : ControllerTrait<0xFC, ControllerRecord<512>> {};
struct SoftResetControllerTrait : ControllerTrait<0x40, ControllerRecord<512>> {};
