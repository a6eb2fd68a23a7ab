#include "velk/operations/identity/SEPNameRows.h"

namespace Operations {

const char* const DefaultSEPName = "SEP";

// The backplanes' and enclosures' processors of the product families, the
// sample machine's processors, two SAS switches and two storage I/O modules.
const std::array<EnclosureNameRow, 13> SEPNameRows = {{
    {"SIMSEP 12G      ", "Simulated 12G Enclosure Processor"},
    {"SIMBKPL         ", "Simulated Backplane Enclosure Processor"},
    {"SIMJBOD 2U24    ", "Simulated 2U 24-Bay Enclosure Processor"},
    {"BPA 8SFF        ", "8-Bay SFF Backplane Enclosure Processor"},
    {"BPB 10SFF       ", "10-Bay SFF Backplane Enclosure Processor"},
    {"BPC 12LFF       ", "12-Bay LFF Backplane Enclosure Processor"},
    {"BPD 24SFF       ", "24-Bay SFF Backplane Enclosure Processor"},
    {"ENCL 12LFF I    ", "12-Bay LFF Internal Enclosure Processor"},
    {"ENCL 24SFF X    ", "24-Bay SFF External Enclosure Processor"},
    {"SASSW 6G        ", "6Gb SAS Switch"},
    {"SASSW 12G       ", "12Gb SAS Switch"},
    {"SIOM 2P         ", "Two-Port Storage I/O Module"},
    {"SIOM 4P         ", "Four-Port Storage I/O Module"},
}};

}  // namespace Operations
