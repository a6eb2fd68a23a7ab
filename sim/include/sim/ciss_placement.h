// Where a RAID controller's devices sit: a physical device's place and paths
// as its IDENTIFY PHYSICAL DRIVE (0x15) reply reports them, and a box (a
// drive enclosure or backplane) as SENSE BUS PARAMETERS (0x65) reports it.
// Texts are blank-padded in the replies; an empty one leaves its field zero.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// One path from the controller to a device or box.
struct CissPath {
    std::string connector;  // 2 characters
    uint8_t box = 0;        // the box number seen on the path
    std::string longName;   // 8 characters
    bool failed = false;
    // A failed path the controller no longer counts among the present ones.
    bool lost = false;
};

// One phy of a device (an expander's, mostly).
struct CissPhy {
    uint8_t attachedType = 0xFF;  // 0xFF: nothing attached
    uint16_t attachedIndex = 0;   // the attached device's number
    uint8_t negotiatedRate = 0;   // link-rate codes
    uint8_t maximumRate = 0;
    uint8_t physicalRate = 0;
};

// IDENTIFY PHYSICAL DRIVE: connector at 112, box 114, bay 115, box index
// 1220 (255: outside every box, on the controller itself; when not given,
// box 1 if the controller has a box of that index, else 255); the paths by number (0-7) as bit
// maps of present (1736) and failed (1737) paths, the active one at 1738,
// each path's connector at 1739 + 2·i, box at 1755 + i and long name at
// 1951 + 8·i; an expander's product id at 52; the phys counted at 194 with
// their attached type (196 + i), attached device (708 + 2·i) and link rates
// (1224 + i, 2031 + i, 2287 + i) while they fit the reply; the mode of
// the drive's ports at 1946, the connection numbers of its four connectors
// at 1947-1950 (255: none) and the long connector name of its box at 2543.
struct CissPlacement {
    std::string connector = "1I";
    uint8_t box = 1;
    uint8_t bay = 0;
    std::optional<uint8_t> boxIndex;
    std::map<uint8_t, CissPath> paths{{0, CissPath{"1I", 1, "", false}}};
    uint8_t activePath = 0;  // any value; a controller may report one above 7
    std::string expanderProductId;
    std::vector<CissPhy> phys;
    uint8_t portMode = 0;  // 0 RAID, 1 HBA, 2 mixed, or another code
    std::array<uint8_t, 4> connections{0, 0xFF, 0xFF, 0xFF};
    std::string longBoxConnector;  // 8 characters
};

// SENSE BUS PARAMETERS for the selector (second index << 8 | box index):
// the box's enclosure identity (vendor 8, product 16, firmware 32; byte 36
// set when a product is given), box number 105, fault, temperature and
// valid flags 107-109, flags 128 (bit 0 external, bits 13-14 cabling not
// recommended), connector 214, bays 266, serial 268, the special entries
// (count 324, types from 325, numbers from 341), the listed devices (count
// 267, numbers from 373), the paths (present 423, failed 424, active 425,
// connectors from 426, boxes from 442, long names from 1210) and the
// backplane PIC (1190, 1191, 1193, name at 1194). The box's drive map holds
// the physical devices whose placement names its box index.
struct CissBox {
    uint8_t index = 0;
    uint8_t secondIndex = 0;
    std::string vendor;
    std::string product;
    std::string firmware;
    uint8_t number = 0;
    uint8_t faultFlags = 0;
    uint8_t temperatureFlags = 0;
    uint8_t validFlags = 0;
    uint16_t flags = 0;
    std::string connector;
    uint8_t bays = 0;
    std::string serial;
    struct Special {
        uint8_t type = 0;  // 5: backplane PIC
        uint16_t number = 0;
    };
    std::vector<Special> specials;
    std::vector<uint16_t> listed;
    std::map<uint8_t, CissPath> paths;
    uint8_t activePath = 0;
    struct BackplanePic {
        uint8_t application = 0;
        uint8_t bootLoader = 0;
        bool inBootLoader = false;
        std::string productName;
    };
    std::optional<BackplanePic> pic;
};

} // namespace sim
