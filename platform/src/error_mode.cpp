/*
 * SetErrorMode stores the new mode and returns the previous one, starting from zero.
 */
#include "platform/error_mode.h"

#include <atomic>

#include "scheduler.h"

UINT SetErrorMode(UINT mode)
{
    plat::detail::noteCall(__func__);
    static std::atomic<UINT> current{0};
    return current.exchange(mode);
}
