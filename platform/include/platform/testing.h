// Test control of the platform stand-in.
#pragma once

// Tests link ostrel_platform_testing, which defines this; the component and
// the host must not reach the stand-in's test controls.
#ifndef OSTREL_PLATFORM_TESTING
#error "platform/testing.h is for the tests only"
#endif

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/types.h"

namespace sim {
class RequestLog;
class FaultTable;
struct CissRawReports;
struct CsmiRawReplies;
struct SmpRawReplies;
namespace scsi {
struct RawReplies;
} // namespace scsi
} // namespace sim

namespace plat::test {

// Virtual time: when every thread the stand-in knows is blocked or sleeping
// on the clock, time jumps to the earliest wake-up. Off restores real time
// (time never goes backwards).
//
// Threads due at the same instant wake one at a time, the next once the
// previous one blocks again, in a fixed order: first the threads created
// through the stand-in, in the order they were created; then the threads not
// created through it (the main thread, test threads), in the order they
// became known to it (by their first lock, wait, sleep, thread start or
// switch of the clock). So a test's thread that waits with a time-out sees
// the work its threads did at that instant.
//
// While virtual time is in use, a watchdog ends the process when nothing has
// moved for 20 s of real time (a known thread blocked or busy outside the
// stand-in holds virtual time still), listing every known thread and its
// last stand-in call on stderr.
void useVirtualClock(bool on);
bool virtualClockInUse();
// Sets the watchdog's limit of real time without progress (default 20000).
void setWatchdogLimit(uint32_t milliseconds);
// Moves virtual time forward, waking the sleepers that fall due.
void advance(uint64_t milliseconds);
// Sets the wall clock (UTC, milliseconds since 1970) from now on.
void setWallClock(int64_t unixMilliseconds);

// Switches virtual time on for its lifetime.
class VirtualClockScope {
public:
    VirtualClockScope() { useVirtualClock(true); }
    ~VirtualClockScope() { useVirtualClock(false); }
    VirtualClockScope(const VirtualClockScope&) = delete;
    VirtualClockScope& operator=(const VirtualClockScope&) = delete;
};

void setCommandLine(const std::u16string& commandLine);

// Loads a machine description (JSON); false with a message on failure.
bool loadMachine(const std::string& path, std::string* error = nullptr);
// A fresh default machine: drive C: on a new temporary folder.
void resetMachine();
// The machine restarts: every simulated RAID controller plays the
// deferred-update scripts marked pending against their drives (the plays'
// commands are in the request log).
void reboot();
// The storage starts again as the machine was loaded (its devices'
// replies and state as described), at no cost in virtual time; a handle
// opened before still leads to the devices as they were. The request log
// and the faults are left as they are.
void restartStorage();

// Gives the SCSI logical unit a device object leads to
// ("\\.\PhysicalDrive0") these replies as bytes from now on, in place of
// the ones it was described with; false when the object leads to none.
bool setRawReplies(const std::string& object, const sim::scsi::RawReplies& raw);
// Gives the ATA disk a device object leads to this IDENTIFY DEVICE data as
// bytes from now on (as its "rawReplies"); false when the object leads to none.
bool setIdentifyDeviceReply(const std::string& object, const std::vector<uint8_t>& bytes);
// Gives the RAID controller of the adapter a device object leads to
// ("\\.\Scsi0:") these management reads as bytes by opcode from now on (as
// its "rawReplies"); false when the object leads to none.
bool setManagementReads(const std::string& object, const std::map<uint8_t, std::vector<uint8_t>>& reads);
// Gives the RAID controller of the adapter a device object leads to these
// report-LUNs replies as bytes from now on (as its "rawReplies"); false when
// the object leads to none.
bool setLunReports(const std::string& object, const sim::CissRawReports& reports);
// Gives the CSMI port of the adapter a device object leads to these probe
// replies as bytes from now on (as its "rawReplies"); false when the object
// leads to none.
bool setCsmiReplies(const std::string& object, const sim::CsmiRawReplies& raw);
// Gives the expander at this SAS address, in the domain of the CSMI port of
// the adapter a device object leads to, these SMP response frames as bytes
// from now on (as its "rawReplies"); false when there is no such expander.
bool setSmpReplies(const std::string& object, uint64_t address, const sim::SmpRawReplies& raw);
// Gives the physical device of the RAID controller of the adapter a device
// object leads to that this device number's plain address reaches (a disk,
// an enclosure processor) these replies as bytes from now on (as its
// "rawReplies"); false when there is no such device.
bool setPhysicalRawReplies(const std::string& object, uint16_t number, const sim::scsi::RawReplies& raw);
// Gives the NVMe drive of the adapter a device object leads to this Identify
// Controller data as bytes from now on (as its "rawReplies"); false when the
// object leads to none.
bool setNvmeIdentifyReply(const std::string& object, const std::vector<uint8_t>& bytes);

sim::RequestLog& requestLog();
sim::FaultTable& faults();

} // namespace plat::test
