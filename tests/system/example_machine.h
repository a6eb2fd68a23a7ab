// The sample machine, with one device of each kind, and the addresses that
// lead the system layer's transports to them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sample_machine.h"
#include "transport_fixture.h"

namespace systemtest {

inline std::string exampleMachinePath() { return testsupport::SampleMachinePath(); }

namespace example {

using namespace Core::SysMod;

inline std::string on(const std::string& node, const std::string& protocol, const std::string& protocolAddress,
                      const std::string& parent = "", const std::string& kind = "") {
    return address({{FieldNodePath, node},
                    {FieldProtocol, protocol},
                    {FieldProtocolAddress, protocolAddress},
                    {FieldParentProtocolAddress, parent.empty() ? protocolAddress : parent},
                    {FieldKind, kind}});
}

const std::string kRaidController = "CISS:0000000000000000";

// The plain SCSI disk.
inline std::string sasDisk() { return on("\\\\.\\Scsi0:", "5", "SCSI:0:1:0"); }
// The RAID controller's SAS drive (device number 0), itself and its volume.
inline std::string raidDrive() { return on("\\\\.\\Scsi1:", "0", "CISS:0000000000000001", kRaidController); }
inline std::string raidController() { return on("\\\\.\\Scsi1:", "0", kRaidController); }
inline std::string raidVolume() { return on("\\\\.\\Scsi1:", "0", "CISS:0000004000000000", kRaidController); }
// The host bus adapter's disk on phy 0.
inline std::string hbaDisk() { return on("\\\\.\\Scsi2:", "3", "CSMI:0:5000C500000000A1"); }
// The PQI controller's drive, by its 8-byte device address.
inline std::string pqiDrive() { return on("\\\\.\\Scsi5:", "4", "CISS:0000004000000001"); }
// The SIS controller's virtual node and the drive reached through it.
inline std::string sisNode() { return on("\\\\.\\Scsi4:", "2", "SCSI:3:0:0"); }
inline std::string sisDrive() { return on("\\\\.\\Scsi4:", "2", "CISS:0000000000000501", "SCSI:3:0:0"); }
inline std::string sisExpander() {
    return on("\\\\.\\Scsi4:", "2", "CISS:500605B0000001FF", "SCSI:3:0:0", "EXPANDER");
}
inline std::string nvmeDrive() { return address({{FieldNodePath, "\\\\.\\Scsi3:"}}); }
// The plain ATA disk, by ATA pass-through directly.
inline std::string ataDisk() {
    return address({{FieldNodePath, "\\\\.\\PhysicalDrive2"}, {FieldProtocol, "5"}, {FieldBusType, "ATA"}});
}

} // namespace example

// Loads a machine once for a suite (`load` answers whether it loaded, and
// why not); each test starts with no faults and an empty request log.
template <bool (*load)(std::string* error)>
class LoadedMachine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        loaded_ = load(&error);
        error_ = error;
    }
    static void TearDownTestSuite() { plat::test::resetMachine(); }
    void SetUp() override {
        ASSERT_TRUE(loaded_) << error_;
        plat::test::faults().clear();
        plat::test::requestLog().clear();
    }

private:
    static inline bool loaded_ = false;
    static inline std::string error_;
};

inline bool loadExampleMachine(std::string* error) { return plat::test::loadMachine(exampleMachinePath(), error); }

// The sample machine.
using ExampleMachine = LoadedMachine<loadExampleMachine>;

} // namespace systemtest
