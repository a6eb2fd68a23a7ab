#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/installer/Installer.h"

namespace Ostrel {

// Ends a run of the installer with an internal exit status. The subclasses
// have an empty message: the detail the thrower appends is their only text.
class Installer::InstallerExitException : public RuntimeExceptionBase {
public:
    static constexpr int32_t DefaultStatus = 3;

    explicit InstallerExitException(std::string message)
        : RuntimeExceptionBase(std::move(message), DefaultStatus)
    {
    }

    InstallerExitException(std::string message, std::string file, int32_t line)
        : RuntimeExceptionBase(std::move(message), std::move(file), line)
    {
        setExitStatus(DefaultStatus);
    }

    // The flash phase ends with the run's final status.
    using RuntimeExceptionBase::setExitStatus;

protected:
    InstallerExitException(std::string file, int32_t line, int32_t status)
        : RuntimeExceptionBase(std::string(), std::move(file), line)
    {
        setExitStatus(status);
    }

    InstallerExitException(const std::exception& caught, int32_t status) : RuntimeExceptionBase(caught)
    {
        setExitStatus(status);
    }
};

// The option filters left no device to flash and none carried newer firmware.
class Installer::FlashNotRequiredException : public Installer::InstallerExitException {
public:
    static constexpr int32_t Status = 2;

    explicit FlashNotRequiredException(std::string file) : InstallerExitException(std::move(file), 973, Status) {}
};

// The run ended without attempting a flash (discovery only, power-cycle
// request, every device refused for newer firmware).
class Installer::NoFlashAttemptMadeException : public Installer::InstallerExitException {
public:
    static constexpr int32_t Status = 3;

    NoFlashAttemptMadeException(std::string file, int32_t line) : InstallerExitException(std::move(file), line, Status)
    {
    }
};

// Help or version text was printed.
class Installer::EarlyReturnSuccess : public Installer::InstallerExitException {
public:
    static constexpr int32_t Status = 10;

    EarlyReturnSuccess(std::string file, int32_t line) : InstallerExitException(std::move(file), line, Status) {}
};

// An environment, tool or unexpected failure inside the installer.
class Installer::DependencyOrToolException : public Installer::InstallerExitException {
public:
    static constexpr int32_t Status = 106;

    DependencyOrToolException(std::string file, int32_t line) : InstallerExitException(std::move(file), line, Status)
    {
    }

    // Reports a caught failure as the installer's own: its text becomes the
    // message, with no location.
    explicit DependencyOrToolException(const std::exception& caught) : InstallerExitException(caught, Status) {}
};

} // namespace Ostrel
