#include "velk/operations/identity/EnclosureNameRows.h"

namespace Operations {

const char* const DefaultEnclosureName = "Storage Enclosure";

// The enclosures and backplanes of the product families, the sample
// machine's backplane and enclosure processor, and one model that reports
// its id without padding.
const std::array<EnclosureNameRow, 20> EnclosureNameRows = {{
    {"ENCL 12LFF I    ", "12-Bay LFF Internal Drive Enclosure"},
    {"ENCL 24SFF I    ", "24-Bay SFF Internal Drive Enclosure"},
    {"ENCL 24SFF X    ", "24-Bay SFF External Drive Enclosure"},
    {"BPA 4LFF        ", "4-Bay LFF Backplane"},
    {"BPA 8SFF        ", "8-Bay SFF Backplane"},
    {"BPA 12LFF       ", "12-Bay LFF Backplane"},
    {"BPA 2SFF        ", "2-Bay SFF Rear Backplane"},
    {"BPB 8SFF        ", "8-Bay SFF Backplane, Second Generation"},
    {"BPB 10SFF       ", "10-Bay SFF Backplane"},
    {"BPB 2NVME       ", "2-Bay NVMe Backplane"},
    {"BPC 8LFF        ", "8-Bay LFF Backplane"},
    {"BPC 12LFF       ", "12-Bay LFF Backplane, Second Generation"},
    {"BPD 24SFF       ", "24-Bay SFF Backplane"},
    {"BPD 16SFF       ", "16-Bay SFF Backplane"},
    {"BPD 8NVME       ", "8-Bay NVMe Backplane"},
    {"BPE 6SFF        ", "6-Bay SFF Backplane"},
    {"SIMBKPL         ", "Simulated SAS Backplane"},
    {"SIMSEP 12G      ", "Simulated 12G Drive Enclosure"},
    {"SIMJBOD 2U24    ", "Simulated 2U 24-Bay External Enclosure"},
    {"BPA 8SFF R", "8-Bay SFF Rear Backplane"},
}};

}  // namespace Operations
