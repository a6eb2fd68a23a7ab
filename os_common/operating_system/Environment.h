#pragma once

#include "os_common/operating_system/EnvironmentInterface.h"

namespace SystemInterface {

// The process environment of the run-time library. A null name is never
// defined; setting a variable to an empty value removes it.
class Environment : public EnvironmentInterface {
public:
    bool exists(const char* name) override;
    const char* get(const char* name) override;
    int32_t set(const char* name, const char* value, bool overwrite) override;
    int32_t unset(const char* name) override;
};

// The process-wide instance.
Environment& globalEnvironment();

} // namespace SystemInterface
