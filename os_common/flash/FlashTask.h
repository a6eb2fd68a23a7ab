#pragma once

#include <cstdint>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"

namespace Ostrel {

// A unit of flashing work over a list of devices. Every device flash ends by
// throwing one of the outcome exceptions below; its status is the device's
// internal status.
class FlashTask {
public:
    class FlashException;
    class FlashSuccessException;
    class ImmediateFlashSuccessException;
    class FlashDeferredGenericSuccessException;
    class DeferredFlashSuccessException;
    class DeferredFlashSuccessPowerCycleException;
    class DeferredFlashSuccessWithLogException;
    class FlashingInterruptException;
    class FlashNotAllowedException;
    class FlashFailedException;
    class CommandFailureException;
    class UnexpectedErrorException;
    class InternalErrorException;

    virtual ~FlashTask() = default;
};

class FlashTask::FlashException : public RuntimeExceptionBase {
public:
    explicit FlashException(std::string message) : RuntimeExceptionBase(std::move(message), 0) {}
    FlashException(std::string message, std::string file, int32_t line)
        : RuntimeExceptionBase(std::move(message), std::move(file), line)
    {
    }

protected:
    FlashException(std::string message, std::string file, int32_t line, int32_t status)
        : RuntimeExceptionBase(std::move(message), std::move(file), line)
    {
        setExitStatus(status);
    }
};

class FlashTask::FlashSuccessException : public FlashTask::FlashException {
public:
    FlashSuccessException(std::string message, std::string file, int32_t line)
        : FlashException(std::move(message), std::move(file), line)
    {
    }

protected:
    FlashSuccessException(std::string message, std::string file, int32_t line, int32_t status)
        : FlashException(std::move(message), std::move(file), line, status)
    {
    }
};

class FlashTask::ImmediateFlashSuccessException : public FlashTask::FlashSuccessException {
public:
    static constexpr int32_t Status = 20;

    ImmediateFlashSuccessException(std::string file, int32_t line)
        : FlashSuccessException("NDU flashing completed successfully", std::move(file), line, Status)
    {
    }
};

class FlashTask::FlashDeferredGenericSuccessException : public FlashTask::FlashSuccessException {
public:
    static constexpr int32_t Status = 21;

    FlashDeferredGenericSuccessException(std::string message, std::string file, int32_t line)
        : FlashSuccessException(std::move(message), std::move(file), line, Status)
    {
    }

protected:
    FlashDeferredGenericSuccessException(std::string message, std::string file, int32_t line, int32_t status)
        : FlashSuccessException(std::move(message), std::move(file), line, status)
    {
    }
};

class FlashTask::DeferredFlashSuccessException : public FlashTask::FlashDeferredGenericSuccessException {
public:
    DeferredFlashSuccessException(std::string file, int32_t line)
        : FlashDeferredGenericSuccessException("Deferred flashes will be performed on next system reboot",
                                               std::move(file), line, Status)
    {
    }
};

class FlashTask::DeferredFlashSuccessPowerCycleException : public FlashTask::FlashDeferredGenericSuccessException {
public:
    DeferredFlashSuccessPowerCycleException(std::string file, int32_t line)
        : FlashDeferredGenericSuccessException("Deferred flashes will be performed on next system power cycle",
                                               std::move(file), line, Status)
    {
    }
};

// Reads like a deferred success but carries its own status: the immediate
// download was written and its confirmation failed.
class FlashTask::DeferredFlashSuccessWithLogException : public FlashTask::FlashDeferredGenericSuccessException {
public:
    static constexpr int32_t Status = 101;

    DeferredFlashSuccessWithLogException(std::string file, int32_t line)
        : FlashDeferredGenericSuccessException("Deferred flashes will be performed on next system reboot",
                                               std::move(file), line, Status)
    {
    }
};

class FlashTask::FlashingInterruptException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 102;

    FlashingInterruptException(std::string file, int32_t line)
        : FlashException("Flashing interrupted", std::move(file), line, Status)
    {
    }
};

class FlashTask::FlashNotAllowedException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 103;

    FlashNotAllowedException(std::string file, int32_t line)
        : FlashException("Cancelled queued flashes, if any", std::move(file), line, Status)
    {
    }
};

class FlashTask::FlashFailedException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 107;

    FlashFailedException(std::string file, int32_t line)
        : FlashException("Flash failed", std::move(file), line, Status)
    {
    }
    FlashFailedException(std::string message, std::string file, int32_t line)
        : FlashException(std::move(message), std::move(file), line, Status)
    {
    }
};

class FlashTask::CommandFailureException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 130;

    CommandFailureException(std::string file, int32_t line)
        : FlashException("Command failed", std::move(file), line, Status)
    {
    }
    CommandFailureException(std::string message, std::string file, int32_t line)
        : FlashException(std::move(message), std::move(file), line, Status)
    {
    }
};

class FlashTask::UnexpectedErrorException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 140;

    UnexpectedErrorException(std::string file, int32_t line)
        : FlashException("Unexpected error", std::move(file), line, Status)
    {
    }
};

class FlashTask::InternalErrorException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 150;

    InternalErrorException(std::string file, int32_t line)
        : FlashException("Internal error", std::move(file), line, Status)
    {
    }
};

} // namespace Ostrel
