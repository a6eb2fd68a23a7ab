#pragma once

#include "Source/basecomp/Str.h"
#include "platform/types.h"

// The plug-and-play hardware identifier an identifier text stands for, by
// its length: 7 characters "*<text>"; 8 "PCI\VEN_<0-3>&DEV_<4-7>";
// 16 "PCI\VEN_<0-3>&DEV_<4-7>&SUBSYS_<12-15><8-11>"; any other length (or no
// text) gives empty text. The characters are used as given.
CStr MakeHardwareId(const WCHAR* identifier);
