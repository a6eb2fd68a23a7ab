// Storage sections (JSON text) of small machines that the transport tests of
// the stand-in and of the storage library both drive.
#pragma once

#include <string>

namespace storagemachines {

// One NVMe drive behind its miniport driver at "\\.\Scsi3:", also reachable
// by its device interface path.
inline const char* const kNvmeDrive = R"({
  "adapters": [{
    "name": "nvme0",
    "pci": {"vendor": "144D", "device": "A808", "subsystemVendor": "144D", "subsystem": "A801"},
    "service": "STORNVME",
    "objects": ["\\\\.\\Scsi3:", "\\\\?\\pci#ven_144d&dev_a808#4&2b3c4d5e&0&0020#{2accfe60-c130-11d2-b082-00a0c91efb8b}"],
    "nvme": {
      "vendor": "144D", "subsystemVendor": "144D", "serial": "S4EWNX0N123456", "model": "SIMNVME 960",
      "firmware": "2B2QEXM7", "ieeeOui": "002538",
      "health": {"temperatureKelvin": 318, "availableSpare": 98, "percentageUsed": 3, "powerOnHours": 12345}
    }
  }]
})";

// A SAS host bus adapter at "\\.\Scsi2:" whose CSMI driver reaches a disk on
// phy 0 and, by a wide port on phys 1 and 2, an expander with a disk and a
// virtual phy to a second disk; phy 3 attaches nothing.
inline const char* const kCsmiHba = R"({
  "adapters": [{
    "name": "hba0",
    "pci": {"vendor": "1000", "device": "0097", "subsystemVendor": "1590", "subsystem": "00E4"},
    "service": "LSI_SAS2",
    "objects": ["\\\\.\\Scsi2:", "\\\\?\\pci#ven_1000&dev_0097#4&1a2b3c4d&0&00e0#{2accfe60-c130-11d2-b082-00a0c91efb8b}"],
    "csmi": {
      "driver": {"name": "simsas2", "description": "Simulated SAS HBA driver", "revision": [2, 51, 7, 1]},
      "controller": {"serial": "HBA0SERIAL01", "slot": 3, "bus": 4, "device": 0, "function": 0,
                     "firmware": [16, 0, 1, 0], "bios": [8, 37, 0, 0]},
      "sasAddress": "500605B000000000",
      "phys": [{"port": 0, "attached": "diskA"}, {"port": 1, "attached": "exp0"},
               {"port": 1, "attached": "exp0"}, {"port": 2}]
    },
    "devices": [
      {"name": "diskA", "address": "5000C500000000A1", "kind": "scsiDisk",
       "identity": {"vendor": "SIMVEND", "product": "SIMSAS A", "revision": "A100", "serial": "SASA0001"}},
      {"name": "exp0", "address": "500605B0000000FF", "kind": "expander",
       "phys": [{"attached": "hba0"}, {"attached": "hba0"}, {"attached": "diskB", "linkRate": "12"},
                {"attached": "diskC", "virtual": true}]},
      {"name": "diskB", "address": "5000C500000000B1", "kind": "scsiDisk",
       "identity": {"vendor": "SIMVEND", "product": "SIMSAS B", "revision": "B200", "serial": "SASB0001"}},
      {"name": "diskC", "address": "500605B0000000FE", "kind": "scsiDisk",
       "identity": {"vendor": "SIMVEND", "product": "SIMSAS C", "revision": "C300", "serial": "SASC0001"}}
    ]
  }]
})";

// A SIS controller at "\\.\Scsi4:" with its virtual node at 3:0:0 (listed
// in its own report when `reportsNode`), a disk and an expander.
inline std::string sisController(bool reportsNode) {
    return std::string(R"({
  "adapters": [{
    "name": "sis0",
    "pci": {"vendor": "9005", "device": "028F", "subsystemVendor": "9005", "subsystem": "0800"},
    "service": "ARCHBA",
    "objects": ["\\\\.\\Scsi4:", "\\\\?\\pci#ven_9005&dev_028f#4&3c4d5e6f&0&0030#{2accfe60-c130-11d2-b082-00a0c91efb8b}"],
    "sis": {"node": {"path": 3, "target": 0, "lun": 0}, "reportsNode": )") +
           (reportsNode ? "true" : "false") + R"(,
            "nodeIdentity": {"vendor": "SIMVEND", "product": "SIMSIS VNODE", "revision": "1.00", "serial": "SISNODE1"}},
    "devices": [
      {"name": "sisdisk0", "address": "0000000000000501", "kind": "scsiDisk",
       "identity": {"vendor": "SIMVEND", "product": "SIMSIS DISK", "revision": "C100", "serial": "SISD0001"}},
      {"name": "sisexp0", "address": "500605B0000001FF", "kind": "expander", "phys": [{}, {}, {}]}
    ]
  }]
})";
}

}  // namespace storagemachines
