// Kernel objects behind file, find and device-object handles.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "scheduler.h"
#include "sim/topology.h"

namespace plat::detail {

struct FileObject : Object {
    FileObject(int fd, bool directory, std::string host)
        : Object(Kind::File), fd(fd), directory(directory), host(std::move(host)) {}
    ~FileObject() override {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int fd;
    bool directory;
    std::string host;
};

struct FindObject : Object {
    FindObject() : Object(Kind::Find) {}
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// An open device object of the simulated machine ("\\.\PhysicalDrive0", …)
// and the access its open was granted.
struct DeviceObjectHandle : Object {
    DeviceObjectHandle(sim::DeviceObject object, DWORD access)
        : Object(Kind::DeviceObject), object(std::move(object)), access(access) {}
    sim::DeviceObject object;
    DWORD access;
};

// A file time (ticks of 100 ns since 1601) of a host file's time stamp.
FILETIME toFileTime(const struct timespec& ts);

// The status of the host file behind a file handle; false with
// ERROR_INVALID_HANDLE when the handle names no open file.
bool statOpenFile(HANDLE file, struct stat& status);

// The system error code for an errno value.
DWORD errorFromErrno(int error);

} // namespace plat::detail
