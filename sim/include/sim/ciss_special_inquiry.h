// What a RAID controller's PASS-THROUGH SPECIAL INQUIRY (0x92, 802 bytes)
// tells of one physical device beyond its standard INQUIRY data (from byte
// 14) and serial number (284): the device type the controller gives it
// (280), the maker's identity block (vendor 554, product 562, revision 578)
// and a tape drive's recovery mode. A drive that supports the mode carries
// "DR-" at byte 58 (its INQUIRY data's byte 44); while the mode is on it
// presents itself as a CD/DVD device (peripheral device type 5 at byte 14).
// Texts are blank-padded; an empty one leaves its field zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

struct CissSpecialInquiry {
    enum class RecoveryMode { Unsupported, Disabled, Enabled };
    RecoveryMode recoveryMode = RecoveryMode::Unsupported;
    std::optional<uint8_t> deviceType;  // byte 280; absent, the device's peripheral device type
    std::string makerVendor;            // 8 characters
    std::string makerProduct;           // 16 characters
    std::string makerRevision;          // 4 characters
};

} // namespace sim
