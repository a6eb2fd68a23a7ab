#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/installer/StatusInterface.h"

namespace Ostrel {

// The fixed table from internal exit statuses to the four statuses the
// Kestrum host understands, and the host's sentence for each of them.
class KestrumStatus : public StatusInterface {
public:
    class UnknownExitStatusException;
    class InvalidMapOverrideException;

    // Host statuses.
    static constexpr int32_t HostFatalError = 0;
    static constexpr int32_t HostUpdated = 1;
    static constexpr int32_t HostRebootRequired = 2;
    static constexpr int32_t HostNotAttempted = 3;

    KestrumStatus() = default;

    int32_t map(int32_t internal) const override;
    void insert(int32_t internal, int32_t host) override;
    Mapping find(int32_t internal) const override;
    bool contains(int32_t internal) const override;
    std::string text(int32_t host) const override;

    // Inserts the fourteen pairs of the installer's statuses, in their
    // registration order. A second call on the same map throws
    // InvalidMapOverrideException for the first pair.
    void initialize();

private:
    std::map<int32_t, int32_t> statuses_;
};

class KestrumStatus::UnknownExitStatusException : public RuntimeExceptionBase {
public:
    UnknownExitStatusException(std::string file, int32_t line)
        : RuntimeExceptionBase("The exit status cannot be mapped to any known Kestrum status", std::move(file), line)
    {
    }
};

class KestrumStatus::InvalidMapOverrideException : public RuntimeExceptionBase {
public:
    explicit InvalidMapOverrideException(std::string file)
        : RuntimeExceptionBase("The exit status cannot be re-mapped without first being unmapped", std::move(file), 21)
    {
    }
};

} // namespace Ostrel
