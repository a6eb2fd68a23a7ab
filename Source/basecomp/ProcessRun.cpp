/*
 * Runs a command line in a given directory and waits for it to end, restoring the caller's current
 * directory afterwards.
 */
#include "Source/basecomp/ProcessRun.h"

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/sync.h"

namespace {

constexpr DWORD kPathChars = 260;

} // namespace

int RunProcessAndWait(const WCHAR* commandLine, const WCHAR* directory, int32_t* exitCode, DWORD timeout)
{
    // Returns 0 without doing anything when an argument is null; otherwise returns 1 exactly when
    // the process started, leaving exitCode untouched if it did not.
    if (commandLine == nullptr || directory == nullptr || exitCode == nullptr) {
        return 0;
    }
    WCHAR previous[kPathChars] = {};
    GetCurrentDirectoryW(kPathChars, previous);
    SetCurrentDirectoryW(directory);

    // The command line is handed over writable, as process creation wants it.
    const std::u16string text(commandLine);
    std::vector<WCHAR> line(text.begin(), text.end());
    line.push_back(0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // An empty directory is passed as null, so the child starts in the current directory.
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE,
                       nullptr, directory[0] != 0 ? directory : nullptr, &startup, &process);
    if (started != 0) {
        DWORD code = 0;
        // A zero timeout skips waiting; that, a wait that ends any other way, or an unreadable
        // exit code gives -1.
        if (timeout != 0 && WaitForSingleObject(process.hProcess, timeout) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(process.hProcess, &code) != 0) {
            *exitCode = static_cast<int32_t>(code);
        } else {
            *exitCode = -1;
        }
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    SetCurrentDirectoryW(previous);
    return started != 0 ? 1 : 0;
}
