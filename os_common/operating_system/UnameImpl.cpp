#include "os_common/operating_system/UnameImpl.h"

#include <cstdio>
#include <string>

#include "platform/sockets.h"
#include "platform/system_info.h"

namespace {

// Copies at most 39 characters and zero-terminates the last byte; true when
// the whole text fitted.
bool writeField(char* field, const std::string& text)
{
    const size_t bound = UnameRecord::fieldSize - 1;
    const size_t length = text.size() < bound ? text.size() : bound;
    text.copy(field, length);
    field[length] = '\0';
    field[bound] = '\0';
    return text.size() <= bound;
}

std::string formatted(const char* format, unsigned first, unsigned second)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, first, second);
    return buffer;
}

// The host name is taken into a buffer of this many bytes.
constexpr int kHostNameBuffer = 128;

} // namespace

bool UnameImpl::uname(UnameRecord* record)
{
    if (record == nullptr) {
        return false;
    }
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    bool written = writeField(record->machine, std::to_string(system.wProcessorArchitecture));
    written = writeField(record->sysname, "Windows") && written;

    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    const bool haveVersion = GetVersionExW(&version) != FALSE;
    if (haveVersion && written) {
        written = writeField(record->release, formatted("%u.%u", version.dwMajorVersion, version.dwMinorVersion));
        written = writeField(record->version, formatted("SP %u Build %u", version.wServicePackMajor,
                                                        version.dwBuildNumber)) && written;
    }
    if (!haveVersion || !written) {
        return false;
    }

    // The node is the resolved host's official name; every start of the
    // sockets layer is matched by one stop.
    WSADATA sockets{};
    if (WSAStartup(MAKEWORD(2, 2), &sockets) != 0) {
        return false;
    }
    char host[kHostNameBuffer] = {};
    const bool named = plat::gethostname(host, kHostNameBuffer) == 0;
    const plat::HostEntry* resolved = named ? plat::gethostbyname(host) : nullptr;
    if (resolved == nullptr) {
        WSACleanup();
        return false;
    }
    const bool nodeWritten = writeField(record->nodename, resolved->h_name);
    const bool stopped = WSACleanup() == 0;
    return nodeWritten && stopped;
}

UnameImpl& globalUnameImpl()
{
    static UnameImpl instance;
    return instance;
}
