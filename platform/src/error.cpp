/*
 * Keeps the last error per thread, so one thread's SetLastError never changes another's
 * GetLastError.
 */
#include "platform/error.h"

#include "scheduler.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

namespace plat::detail {
void setLastErrorInternal(DWORD code) { lastError = code; }
} // namespace plat::detail
