/*
 * Starts programs described by the simulated machine without running any code. CreateProcessW
 * finds the program by the name it is given or by the first element of the command line. It then
 * starts a thread that sleeps for the program's run time and returns its exit code. The process
 * handle is a second handle to that thread's scheduler object, so waiting on it or asking its exit
 * code acts on the thread. The process id and the thread id are both the thread's id.
 */
#include "platform/process.h"

#include <memory>
#include <string>
#include <string_view>

#include "path_mapping.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/thread.h"
#include "scheduler.h"
#include "sim/machine.h"
#include "text.h"

using plat::detail::noteCall;

namespace {

// Allocated once per process and passed to the thread, which takes ownership of it.
struct Run {
    DWORD exitCode;
    DWORD milliseconds;
};

// A simulated process: a thread of the stand-in that runs for the
// program's time and ends with its exit code. A program of no time ends
// without sleeping: Sleep(0) would count as idle polling and let virtual time
// run past a waiter's time-out before the program had ended.
DWORD runProgram(LPVOID argument) {
    // Owning the Run here frees it when the thread returns.
    const std::unique_ptr<Run> run(static_cast<Run*>(argument));
    if (run->milliseconds != 0) {
        Sleep(run->milliseconds);
    }
    return run->exitCode;
}

// The program a command line starts with.
std::u16string_view firstElement(std::u16string_view commandLine) {
    if (!commandLine.empty() && commandLine.front() == u'"') {
        const size_t end = commandLine.find(u'"', 1);
        // A quoted program name is the text between the quotes. With no closing quote, it is the
        // rest of the line.
        return commandLine.substr(1, end == std::u16string_view::npos ? std::u16string_view::npos : end - 1);
    }
    // An unquoted name ends at the first space or tab: "tool.exe /q" gives "tool.exe".
    return commandLine.substr(0, commandLine.find_first_of(u" \t"));
}

// The described program of this name, or null.
const sim::Program* findProgram(const sim::Machine& machine, std::u16string_view name) {
    std::u16string candidates[2] = {std::u16string(name), std::u16string()};
    const size_t lastElement = name.find_last_of(u"\\/");
    // The dot search starts at the last separator, so dots in folder names don't count.
    // "C:\v1.2\tool" also tries "C:\v1.2\tool.exe", while "tool.cmd" is tried only as given.
    if (name.find(u'.', lastElement == std::u16string_view::npos ? 0 : lastElement) == std::u16string_view::npos) {
        candidates[1] = std::u16string(name) + u".exe";
    }
    for (const std::u16string& candidate : candidates) {
        if (candidate.empty()) {
            continue;
        }
        // Both sides go through normalise against the machine's current directory, so relative
        // names and either slash kind compare equal. The first matching program wins, and the bare
        // name is tried before the ".exe" form.
        const plat::detail::MappedPath wanted = plat::detail::normalise(candidate);
        if (wanted.error != ERROR_SUCCESS) {
            continue;
        }
        for (const sim::Program& program : machine.programs) {
            // Program paths are stored in UTF-8.
            const plat::detail::MappedPath described = plat::detail::normalise(plat::detail::utf8ToUtf16(program.path));
            if (plat::detail::equalsIgnoringCase(described.windows, wanted.windows)) {
                return &program;
            }
        }
    }
    return nullptr;
}

} // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation) {
    noteCall(__func__);
    if ((applicationName == nullptr && commandLine == nullptr) || startupInfo == nullptr ||
        processInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string_view name =
        applicationName != nullptr ? std::u16string_view(applicationName) : firstElement(commandLine);
    const auto machine = sim::currentMachine();
    const sim::Program* program = findProgram(*machine, name);
    if (program == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (currentDirectory != nullptr) {
        const DWORD attributes = GetFileAttributesW(currentDirectory);
        // A directory that is given must exist and be a directory, or the call fails with
        // ERROR_DIRECTORY.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    }
    auto run = std::make_unique<Run>(Run{program->exitCode, program->runMilliseconds});
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, runProgram, run.get(), 0, &threadId);
    // On this path the unique_ptr still owns the Run and frees it. No last error is set here.
    if (thread == nullptr) {
        return FALSE;
    }
    // Ownership passes to runProgram only once the thread exists.
    run.release();
    // The process handle and the thread handle name the same running program.
    plat::detail::Scheduler& s = plat::detail::Scheduler::instance();
    HANDLE process = nullptr;
    {
        // The thread's object is looked up and the process handle is added under one hold of the
        // scheduler mutex.
        plat::detail::Scheduler::Lock lock(s.mutex());
        plat::detail::Object* object = s.reference(lock, thread);
        process = s.addHandle(object);
    }
    processInformation->hProcess = process;
    processInformation->hThread = thread;
    processInformation->dwProcessId = threadId;
    processInformation->dwThreadId = threadId;
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    noteCall(__func__);
    // The process handle names the thread's object, so the thread's exit code serves as the
    // process's.
    return GetExitCodeThread(process, exitCode);
}
