/*
 * SetFileAttributesW changes nothing and succeeds exactly when GetFileAttributesW finds the path.
 */
#include "platform/file_attributes.h"

#include "platform/file.h"
#include "scheduler.h"

BOOL SetFileAttributesW(LPCWSTR path, DWORD)
{
    plat::detail::noteCall(__func__);
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}
