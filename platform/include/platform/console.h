// The process console. The simulated machine's console is the process's own
// standard streams: allocating it succeeds once per process, its screen
// buffer starts at 80 columns by 300 lines, and every call is recorded.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

struct COORD {
    SHORT X;
    SHORT Y;
};

struct SMALL_RECT {
    SHORT Left;
    SHORT Top;
    SHORT Right;
    SHORT Bottom;
};

struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};

// FALSE with ERROR_ACCESS_DENIED once the process has its console.
BOOL AllocConsole();
// The console's handle of a standard stream; INVALID_HANDLE_VALUE with
// ERROR_INVALID_HANDLE for any other number.
HANDLE GetStdHandle(DWORD which);
// The output handles take these; the buffer is at least 1 by 1 and at most
// 32766 by 32766 (ERROR_INVALID_PARAMETER otherwise).
BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info);
BOOL SetConsoleScreenBufferSize(HANDLE console, COORD size);

namespace plat {

// The console calls so far, oldest first: "AllocConsole",
// "GetStdHandle -11", "GetConsoleScreenBufferInfo -11",
// "SetConsoleScreenBufferSize -11 80x500" (a failed call ends in " failed").
std::vector<std::string> consoleCalls();

} // namespace plat
