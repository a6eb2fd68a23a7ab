#pragma once

#include <cstddef>

#include "platform/types.h"

// The file version of the process's executable as "major.minor.build.revision";
// false when the executable carries no version resource.
bool GetModuleVersionText(WCHAR* buffer, size_t size);

// The local time as the log's timestamp: the system locale's short date, a
// space and the time in 24-hour form without a time marker (at most 255
// characters).
void GetLogTimestamp(WCHAR* buffer, size_t size);

// The local time of day in 24-hour form without a time marker.
void GetLogTime(WCHAR* buffer, size_t size);

// Creates every folder of a path, from the drive down, ignoring those that
// already exist.
void CreateLogDirectories(const WCHAR* path);
