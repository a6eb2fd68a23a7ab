/*
 * Implements the environment interface with the platform getenv and the run-time's _putenv_s;
 * unset is a set to the empty value, which that call treats as removal.
 */
#include "os_common/operating_system/Environment.h"

#include "platform/environment.h"

namespace SystemInterface {

bool Environment::exists(const char* name)
{
    return get(name) != nullptr;
}

const char* Environment::get(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    return plat::getenv(name);
}

int32_t Environment::set(const char* name, const char* value, bool overwrite)
{
    if (name == nullptr) {
        return -1;
    }
    if (!overwrite && exists(name)) {
        return 0;
    }
    // A null value is written as empty, so it removes the variable just as unset does.
    return _putenv_s(name, value != nullptr ? value : "") == 0 ? 0 : -1;
}

int32_t Environment::unset(const char* name)
{
    return set(name, "", true);
}

Environment& globalEnvironment()
{
    static Environment instance;
    return instance;
}

} // namespace SystemInterface
