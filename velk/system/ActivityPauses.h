#pragma once
// The background-activity pauses the library has sent and not yet taken back,
// counted where the requests go out: each pause a controller (BMIC 0x98, by
// its selector) or a device behind a CSMI adapter took, less each resume it
// took. A flash whose thread is killed cannot send its own resumes; whoever
// cleans up after it reads what is still outstanding here and resumes that.

#include <cstdint>
#include <string>
#include <vector>

#include "velk/commands/BMICRequest.h"

namespace Core::SysMod {

enum class ActivityRoute { Controller, CSMI };

// Pauses still held on one device by one kind of request: a controller's by
// the selector of its pause, a CSMI device's with selector 0.
struct OutstandingPause {
    ActivityRoute route;
    std::string address;
    uint32_t selector;
    unsigned count;
};

// Counts a controller request the controller took (delivered with good
// statuses); any request other than a pause or a resume changes nothing. A
// resume takes back a pause of its own selector first, else any pause of
// the controller, as the controller's pause depth does.
void NoteControllerActivityRequest(const std::string& address, const Interface::SysMod::Command::BMICRequest& request);
// Counts a pause or resume a CSMI adapter took for the device at `address`.
void NoteCSMIActivityRequest(const std::string& address, bool pause);

// The pauses not yet taken back, by route, address and selector.
std::vector<OutstandingPause> OutstandingPauses();

}  // namespace Core::SysMod
