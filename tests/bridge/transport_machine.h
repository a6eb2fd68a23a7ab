// The example machine with a bridge whose device look-ups, sends, judgements
// and log writers a test calls directly, and the requests and faults of the
// simulated devices those sends reach.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge_machine.h"
#include "platform/thread.h"
#include "sim/faults.h"
#include "write/pass_through_machine.h"

namespace transporttest {

using passthroughtest::CheckCondition;
using passthroughtest::Fail;
using passthroughtest::Sent;
using passthroughtest::SystemError;

// The drives of the example machine by the adapter that reaches them.
inline constexpr const char* kCsmiDrive = "NONQJPD:5000C500000000A1";     // hba0
inline constexpr const char* kNvmeDrive = "NONQJPD:S4EWNX0N123456";       // nvme0
inline constexpr const char* kGenericSasDrive = "NONQJPD:5000C5001234ABCD";  // sas0
inline constexpr const char* kDirectAtaDrive = "NONQJPD:ATA0000001";      // ahci0

class TransportProbe : public hal::StorageApiVelk {
public:
    using StorageApiVelk::ataRequestSucceeded;
    using StorageApiVelk::findAncestorOfType;
    using StorageApiVelk::findControllerParent;
    using StorageApiVelk::findLibraryDevice;
    using StorageApiVelk::getCommandPath;
    using StorageApiVelk::logAtaStatus;
    using StorageApiVelk::logBytes;
    using StorageApiVelk::logRequestStatus;
    using StorageApiVelk::logSenseData;
    using StorageApiVelk::logTaskFiles;
    using StorageApiVelk::readBmicCommand;
    using StorageApiVelk::readLibraryAttribute;
    using StorageApiVelk::readScsiCommand;
    using StorageApiVelk::scsiRequestSucceeded;
    using StorageApiVelk::sendAtaRequest;
    using StorageApiVelk::sendScsiCommand;
    using StorageApiVelk::sendScsiRequest;
    using StorageApiVelk::writeScsiCommand;
};

class TransportMachine : public bridgetest::BridgeMachine {
protected:
    void SetUp() override
    {
        LoadMachine(testsupport::SampleMachinePath());
        if (HasFatalFailure()) return;
        bridge_ = std::make_unique<TransportProbe>();
        bridge_->reenumerateAll();
        commandLog_.clear();
        hostLog_.clear();
        plat::test::requestLog().clear();
    }

    TransportProbe& Probe() { return static_cast<TransportProbe&>(*bridge_); }

    // "<thread id>: ", the head of the calling thread's log lines.
    static std::string Head() { return std::to_string(GetCurrentThreadId()) + ": "; }
};

}  // namespace transporttest
