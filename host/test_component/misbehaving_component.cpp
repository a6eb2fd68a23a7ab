// A component that misbehaves as the machine's environment variable
// "MISBEHAVE" asks, for the end-to-end tests of the host's own statuses:
// "version" answers an interface version the host does not know; "overrun"
// fills the whole text buffer Install is given and writes its terminator one
// unit past the end.
#include <cstdint>
#include <cstring>

#include "platform/environment.h"
#include "platform/types.h"

namespace {

bool asked(const char* behaviour) {
    const char* value = plat::getenv("MISBEHAVE");
    return value != nullptr && std::strcmp(value, behaviour) == 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int GetInterfaceVersion(int* version) {
    *version = asked("version") ? 99 : 100;
    return 1;
}

__attribute__((visibility("default"))) int GetProperty(UINT, void*, UINT, void*) { return 0; }

__attribute__((visibility("default"))) int Install(UINT, void*, WCHAR* text, UINT capacity, void*) {
    if (asked("overrun")) {
        for (UINT i = 0; i < capacity; ++i) {
            text[i] = u'x';
        }
        text[capacity] = 0;
    }
    return 3;
}

} // extern "C"
