#pragma once

#include <cstdint>

// Reads and changes the process environment.
class EnvironmentInterface {
public:
    virtual ~EnvironmentInterface() = default;

    virtual bool exists(const char* name) = 0;
    // The value, or null when undefined.
    virtual const char* get(const char* name) = 0;
    // 0 on success or when a defined variable is kept (overwrite false); -1 on failure.
    virtual int32_t set(const char* name, const char* value, bool overwrite) = 0;
    virtual int32_t unset(const char* name) = 0;
};
