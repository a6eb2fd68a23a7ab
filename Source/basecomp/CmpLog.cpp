/*
 * Writes component log lines to up to two files. The main log has a fixed name in the default log
 * directory; the verbose log's name is either given or made from a temporary file name. The
 * constructor builds both entries in a growable array, Open opens them, Log formats a line and
 * routes it by destination, and Close releases the handles. Lines sent to an entry that is not
 * open are dropped. The verbose file is opened, written and closed only while verbose_ is set, so
 * SetVerbose must precede Open. MoveVerboseLog either renames the verbose file or appends it to an
 * existing file and deletes it.
 */
#include "Source/basecomp/CmpLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Source/basecomp/LogUtilities.h"
#include "Source/basecomp/TextUtilities.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "platform/temp_file.h"

namespace {

// Environment references in this directory are expanded at construction.
constexpr const char16_t* kDefaultLogDirectory = u"%systemdrive%\\ridurerad\\log\\";
constexpr const char16_t* kMainLogName = u"brlsetup.log";
// File-name capacity in units; MoveVerboseLog refuses longer names.
constexpr size_t kFileNameCharacters = 256;
constexpr size_t kTimeCharacters = 256;

constexpr const char* kRule = "===========================================================================";

// Copies a text into a fixed buffer of `size` characters, cut to fit.
template <size_t size>
void copyInto(WCHAR (&buffer)[size], std::u16string_view text)
{
    // One unit is kept for the terminator, so a 300-unit text in a 256-unit buffer keeps 255.
    const size_t count = std::min(text.size(), size - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = 0;
}

// Expands environment references; false when the result needs more than
// MAX_PATH characters.
bool expandDirectory(const WCHAR* directory, WCHAR (&expanded)[MAX_PATH])
{
    // The system returns the units needed including the terminator, or 0 on failure; a value above
    // MAX_PATH means the text did not fit.
    const DWORD needed = ExpandEnvironmentStringsW(directory, expanded, MAX_PATH);
    return needed != 0 && needed <= MAX_PATH;
}

// The stem and extension of a temporary file name in the current directory
// with the prefix "_ZK"; empty when the system gives none.
void MakeTempLogName(WCHAR (&name)[kFileNameCharacters])
{
    name[0] = 0;
    // The unique number comes from rand, seeded with the current time. A nonzero number only
    // builds a name; 0 makes the system create the file.
    std::srand(static_cast<unsigned>(plat::now_time_t()));
    WCHAR path[MAX_PATH] = {};
    if (GetTempFileNameW(u".", u"_ZK", static_cast<UINT>(std::rand()), path) == 0) {
        return;
    }
    std::u16string_view file = path;
    // Keeps only the file part of the returned path. Rejoining stem and extension leaves it as
    // returned, and a name without a dot stays whole.
    const size_t slash = file.find_last_of(u"\\/:");
    if (slash != std::u16string_view::npos) {
        file.remove_prefix(slash + 1);
    }
    const size_t dot = file.rfind(u'.');
    std::u16string joined(file.substr(0, dot));
    if (dot != std::u16string_view::npos) {
        joined += u'.';
        joined += file.substr(dot + 1);
    }
    copyInto(name, joined);
}

std::u16string pathOf(const CCmpLog::LogFileEntry& entry)
{
    return std::u16string(entry.directory) + entry.fileName;
}

HANDLE openLogFile(const std::u16string& path)
{
    // OPEN_ALWAYS keeps any existing content, and shared read and write let other handles open the
    // same file.
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Creates the entry's folders and opens its file, kept when present.
bool openEntry(CCmpLog::LogFileEntry& entry)
{
    // Folders are created first so a log in a new directory can open.
    CreateLogDirectories(entry.directory);
    HANDLE file = openLogFile(pathOf(entry));
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    entry.file = file;
    entry.opened = 1;
    return true;
}

// The whole content of an open file, read from its beginning; false when a
// read fails.
bool readWhole(HANDLE file, std::string& content)
{
    // Rewinds first, because after appends the handle sits at the end.
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return false;
    }
    content.clear();
    char chunk[4096];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
            return false;
        }
        if (read == 0) {
            return true;
        }
        content.append(chunk, read);
    }
}

std::string vformat(const char* format, va_list arguments)
{
    // Starts at 1024 bytes and grows by 1024 until the text and its terminator fit: 1500
    // characters fail at 1024 and fit at 2048. A fresh copy of the arguments is needed per
    // attempt, and a format error gives an empty string.
    std::vector<char> text(1024);
    for (;;) {
        va_list copy;
        va_copy(copy, arguments);
        const int needed = std::vsnprintf(text.data(), text.size(), format, copy);
        va_end(copy);
        if (needed < 0) {
            return std::string();
        }
        if (static_cast<size_t>(needed) < text.size()) {
            return std::string(text.data(), static_cast<size_t>(needed));
        }
        text.resize(text.size() + 1024);
    }
}

std::string format(const char* pattern, ...)
{
    va_list arguments;
    va_start(arguments, pattern);
    std::string text = vformat(pattern, arguments);
    va_end(arguments);
    return text;
}

const char* severityPrefix(DWORD severity)
{
    // Severity 0 and values above 3 add no prefix.
    switch (severity) {
    case 1:
        return "**WARNING** - ";
    case 2:
        return "**ERROR** - ";
    case 3:
        return "**CRITICAL** - ";
    default:
        return "";
    }
}

std::string logTime()
{
    WCHAR time[kTimeCharacters] = {};
    GetLogTime(time, kTimeCharacters);
    return AnsiText(time);
}

// "[time]::file.ext[line] " and the severity prefix.
std::string locationPrefix(DWORD severity, const char* sourcePath, int line)
{
    std::string source = sourcePath != nullptr ? sourcePath : "";
    const size_t slash = source.find_last_of("\\/");
    if (slash != std::string::npos) {
        source.erase(0, slash + 1);
    }
    return format("[%s]::%s[%d] ", logTime().c_str(), source.c_str(), line) + severityPrefix(severity);
}

// The name and extension of the process's executable.
std::string executableName()
{
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string_view name = path;
    const size_t slash = name.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    return AnsiText(name);
}

} // namespace

CCmpLog::CCmpLog(const WCHAR* fileName, const WCHAR* directory)
{
    // The main entry is appended first and the verbose one second. A directory too long to expand
    // sets constructionError_ and returns, so the later entries are left out.
    LogFileEntry main{};
    if (!expandDirectory(kDefaultLogDirectory, main.directory)) {
        constructionError_ = ErrorDirectoryTooLong;
        return;
    }
    copyInto(main.fileName, kMainLogName);
    appendEntry(main);

    LogFileEntry verbose{};
    // A null or empty directory puts the verbose file in the default log directory; a null name
    // gets a temporary name instead.
    const WCHAR* given = directory != nullptr && directory[0] != 0 ? directory : kDefaultLogDirectory;
    if (!expandDirectory(given, verbose.directory)) {
        constructionError_ = ErrorDirectoryTooLong;
        return;
    }
    if (fileName != nullptr) {
        copyInto(verbose.fileName, fileName);
    } else {
        MakeTempLogName(verbose.fileName);
    }
    appendEntry(verbose);
}

CCmpLog::~CCmpLog()
{
    delete[] entries_;
}

void CCmpLog::appendEntry(const LogFileEntry& added)
{
    // The array doubles when full, starting at 2: 0 entries grow to 2, then 2 grow to 4.
    if (entriesEnd_ == entriesReserved_) {
        const size_t count = entryCount();
        const size_t capacity = std::max<size_t>(2, count * 2);
        auto* grown = new LogFileEntry[capacity];
        std::copy(entries_, entriesEnd_, grown);
        delete[] entries_;
        entries_ = grown;
        entriesEnd_ = grown + count;
        entriesReserved_ = grown + capacity;
    }
    *entriesEnd_++ = added;
}

DWORD CCmpLog::Open()
{
    LogFileEntry* verbose = entry(VerboseEntry);
    // Verbose opens first and only while verbose logging is on; if it fails, the main file is not
    // opened.
    if (verbose_ != 0 && verbose != nullptr && verbose->opened == 0 && !openEntry(*verbose)) {
        return ErrorOpenFailed;
    }
    LogFileEntry* main = entry(MainEntry);
    if (main != nullptr && main->opened == 0 && !openEntry(*main)) {
        return ErrorOpenFailed;
    }
    return ErrorNone;
}

DWORD CCmpLog::Close()
{
    // Answers ErrorNoFileClosed unless at least one CloseHandle succeeds. Each entry is marked
    // closed even when CloseHandle fails.
    DWORD result = ErrorNoFileClosed;
    const auto close = [&result](LogFileEntry* closed) {
        if (closed == nullptr || closed->opened == 0) {
            return;
        }
        if (CloseHandle(closed->file)) {
            result = ErrorNone;
        }
        closed->opened = 0;
        closed->file = nullptr;
    };
    if (verbose_ != 0) {
        close(entry(VerboseEntry));
    }
    close(entry(MainEntry));
    return result;
}

void CCmpLog::writeEntry(size_t index, const char* text, size_t length) const
{
    const LogFileEntry* target = entry(index);
    if (target == nullptr || target->opened == 0 || length == 0) {
        return;
    }
    // Seeking to the end on every write keeps lines after anything written through another handle
    // to the same file.
    SetFilePointer(target->file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(target->file, text, static_cast<DWORD>(length), &written, nullptr);
}

void CCmpLog::WriteSessionHeader()
{
    WCHAR timestamp[kTimeCharacters] = {};
    GetLogTimestamp(timestamp, kTimeCharacters);
    WCHAR version[kTimeCharacters] = {};
    GetModuleVersionText(version, kTimeCharacters);
    const std::string executable = executableName();
    const std::string versionText = AnsiText(version);
    const std::string time = AnsiText(timestamp);

    const LogFileEntry* verbose = entry(VerboseEntry);
    if (verbose_ != 0 && verbose != nullptr && verbose->opened != 0) {
        // An unset stub version prints as an empty field.
        const std::string stub = AnsiText(stubVersion_ != nullptr ? stubVersion_ : u"");
        const std::string header = format("%s\r\nSource:          %s\r\nVersion:         %s\r\nStub Version:    %s\r\n"
                                          "Log Date:        %s\r\n\r\nVerbose Log Session Start ...\r\n\r\n",
                                          kRule, executable.c_str(), versionText.c_str(), stub.c_str(), time.c_str());
        writeEntry(VerboseEntry, header.data(), header.size());
    }
    // The main header has the same block without the stub version line.
    const std::string header = format("%s\r\nSource:          %s\r\nVersion:         %s\r\nLog Date:        %s\r\n"
                                      "\r\nLog Session Start...\r\n\r\n",
                                      kRule, executable.c_str(), versionText.c_str(), time.c_str());
    writeEntry(MainEntry, header.data(), header.size());
}

void CCmpLog::Log(DWORD destination, DWORD severity, const char* sourcePath, int line, const char* pattern, ...)
{
    // Destinations run from 0 to 4; a larger value or a null pattern writes nothing.
    if (pattern == nullptr || destination > 4) {
        return;
    }
    va_list arguments;
    va_start(arguments, pattern);
    const std::string text = vformat(pattern, arguments);
    va_end(arguments);

    const std::string withSeverity = severityPrefix(severity) + text;
    // 0 writes main only; 1 writes verbose with time and location; 2 writes verbose plain; 3
    // writes both with verbose located; 4 writes both with verbose plain. The main file never gets
    // the location.
    if (destination == 0 || destination == 3 || destination == 4) {
        writeEntry(MainEntry, withSeverity.data(), withSeverity.size());
    }
    if (verbose_ == 0) {
        return;
    }
    if (destination == 1 || destination == 3) {
        const std::string located = locationPrefix(severity, sourcePath, line) + text;
        writeEntry(VerboseEntry, located.data(), located.size());
    } else if (destination == 2 || destination == 4) {
        writeEntry(VerboseEntry, withSeverity.data(), withSeverity.size());
    }
}

void CCmpLog::WriteSessionEnd(int returnCode)
{
    const std::string end = format("\r\n\r\nLog Session End. [%s]\r\nReturn Code (%d)\r\n%s\r\n\r\n", logTime().c_str(),
                                   returnCode, kRule);
    if (verbose_ != 0) {
        writeEntry(VerboseEntry, end.data(), end.size());
    }
    writeEntry(MainEntry, end.data(), end.size());
}

void CCmpLog::SetVerbose(DWORD verbose)
{
    verbose_ = verbose;
}

void CCmpLog::MoveVerboseLog(const WCHAR* name, const WCHAR* directory)
{
    LogFileEntry* verbose = entry(VerboseEntry);
    const std::u16string newName = name != nullptr ? name : u"";
    const std::u16string newDirectory = directory != nullptr ? directory : u"";
    // Nothing moves without a verbose entry, with an empty name, or when the target is already the
    // current file.
    if (verbose == nullptr || newName.empty() ||
        (newName == verbose->fileName && newDirectory == verbose->directory)) {
        return;
    }
    const std::u16string target = newDirectory + newName;
    // The same limits as the entry's buffers, so a longer path or name is refused.
    if (target.size() >= MAX_PATH || newName.size() >= kFileNameCharacters) {
        return;
    }
    const std::string targetAnsi = AnsiText(target);
    const std::string sourceAnsi = AnsiText(pathOf(*verbose));

    // When the target does not exist, the file is closed so it can be moved, and the target is
    // then reopened. The entry takes the new name and directory only when the move succeeds.
    if (GetFileAttributesA(targetAnsi.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (verbose->opened != 0) {
            CloseHandle(verbose->file);
            verbose->opened = 0;
            verbose->file = nullptr;
        }
        if (MoveFileA(sourceAnsi.c_str(), targetAnsi.c_str())) {
            copyInto(verbose->fileName, newName);
            copyInto(verbose->directory, newDirectory);
        }
        CreateLogDirectories(newDirectory.c_str());
        HANDLE file = openLogFile(target);
        if (file != INVALID_HANDLE_VALUE) {
            verbose->file = file;
            verbose->opened = 1;
        }
        return;
    }
    // When the target exists, the old content is appended to it and the old file deleted. This
    // happens only if the verbose file is open, the target opens, and the content reads back
    // non-empty.
    if (verbose->opened == 0) {
        return;
    }
    HANDLE file = openLogFile(target);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string content;
    if (!readWhole(verbose->file, content) || content.empty()) {
        CloseHandle(file);
        return;
    }
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(verbose->file);
    DeleteFileA(sourceAnsi.c_str());
    // The entry now writes to the target, while its stored name and directory keep their old
    // values.
    verbose->file = file;
}

const WCHAR* CCmpLog::GetVerboseLogDirectory() const
{
    const LogFileEntry* verbose = entry(VerboseEntry);
    return verbose != nullptr ? verbose->directory : u"";
}

const WCHAR* CCmpLog::GetVerboseLogName() const
{
    const LogFileEntry* verbose = entry(VerboseEntry);
    return verbose != nullptr ? verbose->fileName : u"";
}
