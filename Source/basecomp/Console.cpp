#include "Source/basecomp/Console.h"

#include <cstdio>
#include <ios>

#include "platform/console.h"

namespace {

constexpr SHORT kScreenBufferLines = 500;

// Binds a standard stream to the console's handle for it, unbuffered. The
// console's handles are the process's own standard streams.
void bindStream(DWORD which, FILE* stream)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

} // namespace

void OpenConsole()
{
    AllocConsole();
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleScreenBufferInfo(output, &info)) {
        info.dwSize.Y = kScreenBufferLines;
        SetConsoleScreenBufferSize(output, info.dwSize);
    }
    bindStream(STD_OUTPUT_HANDLE, stdout);
    bindStream(STD_INPUT_HANDLE, stdin);
    bindStream(STD_ERROR_HANDLE, stderr);
    std::ios::sync_with_stdio(true);
}
