/*
 * Simulates Winsock start-up and host lookup: WSAStartup and WSACleanup keep a process-wide count,
 * and gethostname and gethostbyname fail with WSANOTINITIALISED while it is zero. Errors are kept
 * per thread for WSAGetLastError, and names come from the simulated machine.
 */
#include "platform/sockets.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/system_info.h"

namespace {

thread_local int lastSocketError = 0;
// Start-ups not yet matched by a clean-up, process-wide as on Windows.
std::atomic<int> startups{0};

} // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
    if (data == nullptr) {
        return WSAEFAULT;
    }
    std::memset(data, 0, sizeof *data);
    data->wHighVersion = MAKEWORD(2, 2);
    // The low byte is the requested major version: MAKEWORD(1, 1) is refused, MAKEWORD(2, 0)
    // accepted; a refusal is not counted as a start-up.
    if ((versionRequested & 0xFF) < 2) {
        data->wVersion = MAKEWORD(2, 2);
        return WSAVERNOTSUPPORTED;
    }
    data->wVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "Simulated sockets 2.2");
    std::strcpy(data->szSystemStatus, "Running");
    ++startups;
    return 0;
}

int WSACleanup() {
    int current = startups.load();
    // Decrements only while the count is positive; a failed exchange reloads current and rechecks
    // it, so concurrent clean-ups never take the count below zero.
    while (current > 0 && !startups.compare_exchange_weak(current, current - 1)) {
    }
    if (current <= 0) {
        lastSocketError = WSANOTINITIALISED;
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAGetLastError() { return lastSocketError; }

namespace plat {

int gethostname(char* name, int length) {
    if (startups.load() <= 0) {
        lastSocketError = WSANOTINITIALISED;
        return SOCKET_ERROR;
    }
    const std::string host = hostName();
    // The buffer must hold the name and its terminator: a 5-character name needs a length of at
    // least 6.
    if (name == nullptr || length <= 0 || host.size() + 1 > static_cast<size_t>(length)) {
        lastSocketError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    std::memcpy(name, host.c_str(), host.size() + 1);
    return 0;
}

const HostEntry* gethostbyname(const char* name) {
    // Per-thread storage: the returned entry stays valid until this thread's next call, and only
    // h_name is filled.
    thread_local std::string resolved;
    thread_local HostEntry entry{};
    if (startups.load() <= 0) {
        lastSocketError = WSANOTINITIALISED;
        return nullptr;
    }
    if (name == nullptr || !resolveHostName(name, &resolved)) {
        lastSocketError = WSAHOST_NOT_FOUND;
        return nullptr;
    }
    entry.h_name = resolved.data();
    return &entry;
}

} // namespace plat
