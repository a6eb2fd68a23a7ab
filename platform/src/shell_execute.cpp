/*
 * Simulates ShellExecuteW without launching anything: each call's arguments are recorded together
 * with the value it returned, and tests read them back through shellExecutions. The returned value
 * depends only on whether the directory exists and whether the named file exists, taken relative
 * to that directory when one is given.
 */
#include "platform/shell_execute.h"

#include <string>

#include "machine_record.h"
#include "platform/file.h"
#include "platform/shell_execute_testing.h"
#include "scheduler.h"

namespace {

plat::detail::MachineRecord<plat::test::ShellExecution>& executions()
{
    static plat::detail::MachineRecord<plat::test::ShellExecution> record;
    return record;
}

std::u16string text(LPCWSTR value)
{
    return value == nullptr ? std::u16string() : std::u16string(value);
}

// A drive letter such as "C:" or a leading backslash makes a path absolute; anything else is
// joined to the directory.
bool isAbsolute(const std::u16string& path)
{
    return (path.size() >= 2 && path[1] == u':') || (!path.empty() && path[0] == u'\\');
}

UINT_PTR answer(const std::u16string& file, const std::u16string& directory)
{
    // A directory that is missing or is not a directory gives SE_ERR_PNF before the file is looked
    // at.
    if (!directory.empty()) {
        const DWORD attributes = GetFileAttributesW(directory.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return SE_ERR_PNF;
        }
    }
    std::u16string path = file;
    // Example: directory "C:\Tools" and file "run.exe" give "C:\Tools\run.exe"; with directory
    // "C:\Tools\" no second backslash is added.
    if (!directory.empty() && !isAbsolute(file)) {
        path = directory;
        if (path.back() != u'\\') {
            path += u'\\';
        }
        path += file;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // An empty file name gives SE_ERR_FNF even when the joined path names an existing directory.
    return file.empty() || attributes == INVALID_FILE_ATTRIBUTES ? SE_ERR_FNF : 42;
}

} // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT showCommand)
{
    plat::detail::noteCall(__func__);
    plat::test::ShellExecution execution{text(verb),      text(file), text(parameters), text(directory),
                                         showCommand, 0};
    execution.result = answer(execution.file, execution.directory);
    // Read before the move, since execution is moved into the record.
    const UINT_PTR result = execution.result;
    executions().add(std::move(execution));
    return reinterpret_cast<HINSTANCE>(result);
}

namespace plat::test {

std::vector<ShellExecution> shellExecutions()
{
    return executions().list();
}

} // namespace plat::test
