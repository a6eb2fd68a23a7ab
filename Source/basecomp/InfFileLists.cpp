/*
 * Carries out the CopyFiles, DelFiles and RenFiles lines of an INF section, where each field of
 * such a line names a file-list section. runFileLists first loads the [DestinationDirs] table,
 * then hands each list to its operation. The operation finds the list's directory through
 * GetDestinationDir and applies one step per line through forEachListLine. A file in use is not an
 * error: its copy, delete or rename is scheduled for the next restart with MoveFileExW, and
 * rebootNeeded_ is set.
 */
#include <cstdlib>
#include <functional>

#include "Source/basecomp/Inf.h"
#include "Source/basecomp/PathParts.h"
#include "platform/delayed_moves.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/temp_names.h"

namespace {

constexpr DWORD kNameChars = 256;
constexpr DWORD kLongNameChars = 512;
constexpr DWORD kDirectoryChars = 260;

// The field's text; false when the line has no such field or it does not fit.
bool fieldText(const INFCONTEXT& context, DWORD field, DWORD capacity, CStr* text)
{
    // Field 0 gives the line's key, which ReadDestinationDirs uses to name each directory.
    const BOOL read = SetupGetStringFieldW(&context, field, text->OpenBuffer(capacity), capacity, nullptr);
    text->CloseBuffer();
    if (!read) {
        text->clear();
    }
    return read != FALSE;
}

int intField(const INFCONTEXT& context, DWORD field)
{
    INT value = 0;
    // A missing or non-numeric field counts as 0.
    return SetupGetIntField(&context, field, &value) ? value : 0;
}

// A backslash goes between them unless the directory ends in one or the
// name begins with one.
CStr JoinPath(const CStr& directory, const CStr& name)
{
    CStr path = directory;
    // "C:\dir" and "a.sys" give "C:\dir\a.sys"; "C:\dir\" and "a.sys" give the same path without
    // adding a separator.
    if (!(!directory.empty() && directory.back() == u'\\') && !(!name.empty() && name.front() == u'\\')) {
        path += u'\\';
    }
    path += name;
    return path;
}

bool inUse(DWORD error)
{
    // These three errors are taken to mean the file is held elsewhere, which sends the operation
    // to the restart.
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// ERROR_SUCCESS when the directory was made or already exists, else the
// error of the attempt.
DWORD createDirectory(const WCHAR* directory)
{
    if (CreateDirectoryW(directory, nullptr)) {
        return ERROR_SUCCESS;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : error;
}

CStr environmentValue(const WCHAR* name)
{
    CStr value;
    const DWORD length = GetEnvironmentVariableW(name, value.OpenBuffer(kDirectoryChars), kDirectoryChars);
    value.CloseBuffer(length < kDirectoryChars ? length : 0);
    // GetEnvironmentVariableW returns 0 for an unset variable and the needed size when the value
    // does not fit. Both cases give empty text.
    if (length == 0 || length >= kDirectoryChars) {
        value.clear();
    }
    return value;
}

} // namespace

int CInf::runFileLists(const WCHAR* section, const WCHAR* key, int (CInf::*operation)(const WCHAR*))
{
    // Without any destination directory no list runs and the whole operation fails.
    if (!ReadDestinationDirs()) {
        return 0;
    }
    int result = 1;
    INFCONTEXT line{};
    for (BOOL found = SetupFindFirstLineW(inf_, section, key, &line); found;
         found = SetupFindNextMatchLineW(&line, key, &line)) {
        const DWORD fields = SetupGetFieldCount(&line);
        for (DWORD field = 1; field <= fields; ++field) {
            CStr list;
            fieldText(line, field, kLongNameChars, &list);
            // The &= keeps every list running after one fails. The result is 1 only when every
            // list succeeded, and also 1 when the key has no line.
            result &= (this->*operation)(list.Text()) != 0 ? 1 : 0;
        }
    }
    return result;
}

int CInf::CopyFiles(const WCHAR* section)
{
    return runFileLists(section, u"CopyFiles", &CInf::CopyFileList);
}

int CInf::DeleteFiles(const WCHAR* section)
{
    return runFileLists(section, u"DelFiles", &CInf::DeleteFileList);
}

int CInf::RenameFiles(const WCHAR* section)
{
    return runFileLists(section, u"RenFiles", &CInf::RenameFileList);
}

int CInf::forEachListLine(const WCHAR* section, bool needsDirectory,
                          const std::function<int(const INFCONTEXT&, const CStr&)>& step)
{
    CStr directory;
    const bool found = GetDestinationDir(section, &directory) != 0;
    if (!found && needsDirectory) {
        return 0;
    }
    INFCONTEXT line{};
    for (BOOL more = SetupFindFirstLineW(inf_, section, nullptr, &line); more; more = SetupFindNextLine(&line, &line)) {
        // Testing found inside the loop makes a list with lines but no directory fail even when
        // needsDirectory is false, while an empty list passes.
        if (!found || !step(line, directory)) {
            return 0;
        }
    }
    return 1;
}

int CInf::CopyFileList(const WCHAR* section)
{
    // An empty list needs no directory.
    return forEachListLine(section, false, [this](const INFCONTEXT& line, const CStr& directory) {
        CStr targetName;
        fieldText(line, 1, kNameChars, &targetName);
        const CStr target = JoinPath(directory, targetName);
        // The target's directory tree is made before the copy; if that fails, the list fails.
        if (!CreateFileDirectory(target.Text())) {
            return 0;
        }
        CStr sourceName;
        if (!fieldText(line, 2, kNameChars, &sourceName) || sourceName.empty()) {
            // When the source field is missing or empty, the source has the target's name.
            sourceName = targetName;
        }
        CStr source = sourceDirectory_;
        source += sourceName;
        const int flag = intField(line, 4);
        // A field-4 value of 16 or 0x10000 keeps an existing target. CopyFileW then fails with
        // ERROR_FILE_EXISTS, which counts as success below.
        const bool noOverwrite = flag == 16 || flag == 0x10000;
        if (CopyFileW(source.Text(), target.Text(), noOverwrite ? TRUE : FALSE)) {
            return 1;
        }
        const DWORD error = GetLastError();
        // A target in use or mapped is replaced at restart: the source is copied to a temporary
        // file beside the source, and a delayed move over the target is scheduled.
        if (inUse(error) || error == ERROR_USER_MAPPED_FILE) {
            CStr temporary;
            if (!CopyToTemporary(source.Text(), &temporary) ||
                !MoveFileExW(temporary.Text(), target.Text(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
                return 0;
            }
            rebootNeeded_ = 1;
            return 1;
        }
        return error == ERROR_FILE_EXISTS && noOverwrite ? 1 : 0;
    });
}

int CInf::DeleteFileList(const WCHAR* section)
{
    return forEachListLine(section, true, [this](const INFCONTEXT& line, const CStr& directory) {
        CStr name;
        if (!fieldText(line, 1, kLongNameChars, &name)) {
            return 0;
        }
        const CStr path = JoinPath(directory, name);
        const int flag = intField(line, 4);
        // A field-4 value of 1 or 0x10000 schedules the delete for the restart instead of deleting
        // now.
        const bool atRestart = flag == 1 || flag == 0x10000;
        const BOOL done = atRestart ? MoveFileExW(path.Text(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)
                                    : DeleteFileW(path.Text());
        if (done) {
            rebootNeeded_ |= atRestart ? 1 : 0;
            return 1;
        }
        const DWORD error = GetLastError();
        // A file that is already gone counts as deleted.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return 1;
        }
        if (!inUse(error) || !MoveFileExW(path.Text(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            return 0;
        }
        rebootNeeded_ = 1;
        return 1;
    });
}

int CInf::RenameFileList(const WCHAR* section)
{
    return forEachListLine(section, true, [this](const INFCONTEXT& line, const CStr& directory) {
        // Only lines with exactly two fields are accepted: field 1 is the new name and field 2 the
        // old one, both in the list's directory.
        if (SetupGetFieldCount(&line) != 2) {
            return 0;
        }
        CStr newName;
        CStr oldName;
        fieldText(line, 1, kNameChars, &newName);
        fieldText(line, 2, kNameChars, &oldName);
        const CStr newPath = JoinPath(directory, newName);
        const CStr oldPath = JoinPath(directory, oldName);
        if (MoveFileW(oldPath.Text(), newPath.Text())) {
            return 1;
        }
        if (!inUse(GetLastError()) ||
            !MoveFileExW(oldPath.Text(), newPath.Text(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
            return 0;
        }
        rebootNeeded_ = 1;
        return 1;
    });
}

int CInf::ReadDestinationDirs()
{
    // The table is read once per CInf and kept as flat key, directory pairs in destinationDirs_.
    if (!destinationDirs_.empty()) {
        return 1;
    }
    INFCONTEXT line{};
    for (BOOL found = SetupFindFirstLineW(inf_, u"DestinationDirs", nullptr, &line); found;
         found = SetupFindNextLine(&line, &line)) {
        CStr directory;
        const DWORD fields = SetupGetFieldCount(&line);
        for (DWORD field = 1; field <= fields; ++field) {
            CStr part;
            INT dirId = 0;
            // A numeric field is a directory id and anything else is literal text. The parts are
            // joined in order, so "MyList = 11, sub" gives "<SystemRoot>\system32\sub".
            if (SetupGetIntField(&line, field, &dirId)) {
                GetDirIdPath(dirId, &part);
            } else {
                fieldText(line, field, kDirectoryChars, &part);
            }
            directory = directory.empty() ? part : JoinPath(directory, part);
        }
        // A line whose fields all give empty text is left out.
        if (!directory.empty()) {
            CStr key;
            fieldText(line, 0, kLongNameChars, &key);
            destinationDirs_.push_back(key);
            destinationDirs_.push_back(directory);
        }
    }
    return destinationDirs_.empty() ? 0 : 1;
}

int CInf::GetDestinationDir(const WCHAR* section, CStr* directory)
{
    directory->clear();
    // With a single pair, that directory serves every list whatever its key.
    if (destinationDirs_.size() == 2) {
        *directory = destinationDirs_[1];
        return 1;
    }
    const CStr name(section);
    for (size_t i = 0; i + 1 < destinationDirs_.size(); i += 2) {
        if (destinationDirs_[i] == name) {
            *directory = destinationDirs_[i + 1];
            return 1;
        }
    }
    // When no key matches the name exactly, the DefaultDestDir entry is the fallback.
    for (size_t i = 0; i + 1 < destinationDirs_.size(); i += 2) {
        if (destinationDirs_[i] == CStr(u"DefaultDestDir")) {
            *directory = destinationDirs_[i + 1];
            return 1;
        }
    }
    return 0;
}

int CInf::GetDirIdPath(int dirId, CStr* path)
{
    struct DirId {
        int id;
        const WCHAR* variable;
        const WCHAR* tail;
    };
    static const DirId kDirIds[] = {
        {10, u"SystemRoot", u""},
        {11, u"SystemRoot", u"\\system32"},
        {12, u"SystemRoot", u"\\system32\\drivers"},
        {17, u"SystemRoot", u"\\inf"},
        {18, u"SystemRoot", u"\\help"},
        {20, u"SystemRoot", u"\\fonts"},
        {24, u"SystemDrive", u""},
        {50, u"SystemRoot", u"\\system"},
        {16406, u"ALLUSERSPROFILE", u""},
        {16407, u"ALLUSERSPROFILE", u"\\Start Menu\\Programs"},
        {16408, u"ALLUSERSPROFILE", u"\\Start Menu\\Programs\\Startup"},
        {16409, u"ALLUSERSPROFILE", u"\\Desktop"},
        {16415, u"ALLUSERSPROFILE", u"\\Favorites"},
        {16419, u"ALLUSERSPROFILE", u"\\Application Data"},
        {16422, u"ProgramFiles", u""},
        {16427, u"ProgramFiles", u"\\Common"},
    };
    path->clear();
    for (const DirId& entry : kDirIds) {
        // An unknown id leaves the path empty but still returns 1. An unset variable leaves only
        // the tail, such as "\system32" for id 11.
        if (entry.id == dirId) {
            *path = environmentValue(entry.variable);
            *path += entry.tail;
            break;
        }
    }
    return 1;
}

int CInf::CreateFileDirectory(const WCHAR* filePath)
{
    const PathParts parts = SplitPath(filePath);
    CStr directory = parts.drive;
    directory += parts.directory;
    return CreateDirectoryTree(directory.Text());
}

int CInf::CreateDirectoryTree(const WCHAR* directory)
{
    const DWORD error = createDirectory(directory);
    // Only a missing parent leads to recursion; any other failure ends here.
    if (error != ERROR_PATH_NOT_FOUND) {
        return error == ERROR_SUCCESS ? 1 : 0;
    }
    CStr path(directory);
    // The trailing separator is dropped so rfind finds the parent's: "C:\a\b\" gives the parent
    // "C:\a\".
    if (!path.empty() && path.back() == u'\\') {
        path.pop_back();
    }
    const size_t slash = path.rfind(u'\\');
    if (slash == CStr::npos) {
        // A path with no separator left has no parent to make and is treated as done.
        return 1;
    }
    // Once the parents exist the directory itself is created once more; a
    // path whose root cannot be made stops here instead of trying again.
    const CStr parent = path.Substring(0, slash + 1);
    return CreateDirectoryTree(parent.Text()) && createDirectory(directory) == ERROR_SUCCESS ? 1 : 0;
}

int CInf::CopyToTemporary(const WCHAR* source, CStr* temporary)
{
    const PathParts parts = SplitPath(source);
    CStr directory = parts.drive;
    directory += parts.directory;
    // The temporary name sits in the source's directory and starts with the source's name.
    // _wtempnam allocates it with malloc, hence the free.
    WCHAR* name = _wtempnam(directory.Text(), parts.name.Text());
    if (name == nullptr) {
        return 0;
    }
    *temporary = name;
    std::free(name);
    *temporary += parts.extension;
    // After the source's extension is appended, the copy overwrites any file that already has that
    // name.
    return CopyFileW(source, temporary->Text(), FALSE) ? 1 : 0;
}
