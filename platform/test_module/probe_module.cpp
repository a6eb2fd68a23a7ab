// A tiny loadable library for the stand-in's own tests: its entry point
// records each call in the machine's environment ("PROBE_EVENTS"), and fails
// the attach when "PROBE_FAIL_ATTACH" is set.
#include <string>

#include "platform/environment.h"
#include "platform/module.h"

namespace {

void record(const char* event) {
    const char* previous = plat::getenv("PROBE_EVENTS");
    const std::string events = std::string(previous != nullptr ? previous : "") + event;
    SetEnvironmentVariableA("PROBE_EVENTS", events.c_str());
}

} // namespace

extern "C" BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        record("A");
        return plat::getenv("PROBE_FAIL_ATTACH") == nullptr ? TRUE : FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        record("D");
    }
    return TRUE;
}

extern "C" int ProbeAnswer() { return 42; }
