#pragma once

#include <cstdint>
#include <string>

#include "os_common/flash/FlashTask.h"

namespace Ostrel {

// Flash task for the drives of one host and array.
class DiskFlashTask {
public:
    class PyrelFlashFailedException;
    class DirectFlashFailedException;

    virtual ~DiskFlashTask() = default;
};

class DiskFlashTask::PyrelFlashFailedException : public FlashTask::FlashFailedException {
public:
    PyrelFlashFailedException(std::string file, int32_t line)
        : FlashFailedException("Pyrel flash failed", std::move(file), line)
    {
    }
};

class DiskFlashTask::DirectFlashFailedException : public FlashTask::FlashFailedException {
public:
    DirectFlashFailedException(std::string file, int32_t line)
        : FlashFailedException("Direct flash failed", std::move(file), line)
    {
    }
};

} // namespace Ostrel
