#include "os_common/operating_system/UnameImpl.h"

#include <cstdio>
#include <string>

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

// Longest host name the name lookup accepts (a 128-byte buffer).
constexpr size_t kHostNameBuffer = 128;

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

    const std::string host = plat::hostName();
    if (host.empty() || host.size() >= kHostNameBuffer) {
        return false;
    }
    std::string fullyQualified;
    if (!plat::resolveHostName(host, &fullyQualified)) {
        return false;
    }
    return writeField(record->nodename, fullyQualified);
}

UnameImpl& globalUnameImpl()
{
    static UnameImpl instance;
    return instance;
}
