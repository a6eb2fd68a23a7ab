#pragma once

#include "Source/basecomp/Str.h"

// A Windows path cut into its drive ("C:"), directory (up to and including
// its last backslash), name and extension (from the last dot of the name).
struct PathParts {
    CStr drive;
    CStr directory;
    CStr name;
    CStr extension;
};

PathParts SplitPath(const WCHAR* path);
