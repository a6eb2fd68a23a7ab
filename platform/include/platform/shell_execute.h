// Opening a file through the shell. The simulated machine records every
// request and never starts anything.
#pragma once

#include "platform/setup_devices.h"
#include "platform/types.h"

constexpr INT SW_HIDE = 0;
constexpr INT SW_SHOWNORMAL = 1;

constexpr UINT_PTR SE_ERR_FNF = 2;
constexpr UINT_PTR SE_ERR_PNF = 3;

// Above 32 when the file exists (a relative file is taken from the
// directory, else from the current directory); otherwise SE_ERR_FNF, or
// SE_ERR_PNF when the directory does not exist.
HINSTANCE ShellExecuteW(HWND parent, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand);
