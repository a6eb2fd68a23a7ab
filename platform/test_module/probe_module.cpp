// A tiny loadable library for the stand-in's own tests: its entry point
// records each call in the machine's environment ("PROBE_EVENTS"), fails the
// attach when "PROBE_FAIL_ATTACH" is set and sleeps 100 ms in the detach when
// "PROBE_SLOW_DETACH" is set. Its value lives in an inline function's static,
// which GCC makes a unique symbol unless told not to.
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/module.h"

namespace probe {

inline int& value() {
    static int stored = 0;
    return stored;
}

void record(const char* event) {
    const char* previous = plat::getenv("PROBE_EVENTS");
    const std::string events = std::string(previous != nullptr ? previous : "") + event;
    SetEnvironmentVariableA("PROBE_EVENTS", events.c_str());
}

} // namespace probe

extern "C" BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        probe::record("A");
        return plat::getenv("PROBE_FAIL_ATTACH") == nullptr ? TRUE : FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        if (plat::getenv("PROBE_SLOW_DETACH") != nullptr) {
            Sleep(100);
        }
        probe::record("D");
    }
    return TRUE;
}

extern "C" int ProbeAnswer() { return 42; }

extern "C" void ProbeSetValue(int v) { probe::value() = v; }

extern "C" int ProbeValue() { return probe::value(); }
