// Volumes: the machine's volume names ("\\?\Volume{…}\") and the paths each
// is mounted at (drive-letter roots "C:\" first, then folder mount points).
#pragma once

#include "platform/types.h"

// Volume enumeration; INVALID_HANDLE_VALUE / FALSE with ERROR_NO_MORE_FILES
// when there are (no more) volumes, ERROR_FILENAME_EXCED_RANGE when the name
// does not fit.
HANDLE FindFirstVolumeA(LPSTR volumeName, DWORD length);
BOOL FindNextVolumeA(HANDLE find, LPSTR volumeName, DWORD length);
BOOL FindVolumeClose(HANDLE find);
// The mount paths of a volume as NUL-terminated strings followed by one more
// NUL. `returnLength` receives the characters needed; ERROR_MORE_DATA when
// `length` is too small, ERROR_INVALID_NAME for a name that is not a volume.
BOOL GetVolumePathNamesForVolumeNameA(LPCSTR volumeName, LPSTR volumePathNames, DWORD length,
                                      PDWORD returnLength);
