// The sockets layer, as far as the system uses it: start-up, the host name
// and its resolution, answered from the simulated machine.
#pragma once

#include "platform/types.h"

constexpr int SOCKET_ERROR = -1;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSAEFAULT = 10014;

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
using LPWSADATA = WSADATA*;

// 0 on success; only version 2.x is offered.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();

namespace plat {

// A resolved host: its fully qualified name.
struct HostEntry {
    char* h_name;
};

// gethostname over the machine's host name: 0, or SOCKET_ERROR when the
// buffer is too small or the layer is not started.
int gethostname(char* name, int length);
// gethostbyname over the machine's names: null (WSAHOST_NOT_FOUND) when the
// name does not resolve. The entry stays valid until the next call on the
// same thread.
const HostEntry* gethostbyname(const char* name);

} // namespace plat
