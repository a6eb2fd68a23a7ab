#include "Source/basecomp/CmpLog.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/sync.h"

namespace {

constexpr const char16_t* kDefaultLogDirectory = u"%systemdrive%\\ridurerad\\log\\";
constexpr const char16_t* kMainLogName = u"brlsetup.log";
constexpr size_t kMainEntry = 0;
constexpr size_t kVerboseEntry = 1;

// Expands environment references; false when the result needs more than
// MAX_PATH characters.
bool expandDirectory(const std::u16string& directory, std::u16string& expanded)
{
    WCHAR buffer[MAX_PATH] = {};
    const DWORD needed = ExpandEnvironmentStringsW(directory.c_str(), buffer, MAX_PATH);
    if (needed == 0 || needed > MAX_PATH) {
        return false;
    }
    expanded = buffer;
    return true;
}

// "_ZK" followed by a pseudo-random hexadecimal number and ".TMP".
std::u16string makeTempLogName()
{
    std::srand(static_cast<unsigned>(plat::now_time_t()));
    char name[32];
    std::snprintf(name, sizeof name, "_ZK%X.TMP", static_cast<unsigned>(std::rand()) & 0xFFFFu);
    return std::u16string(name, name + std::char_traits<char>::length(name));
}

// Creates every directory level of a path, ignoring those that exist.
void createLogDirectories(const std::u16string& directory)
{
    for (size_t i = 0; i < directory.size(); ++i) {
        if (directory[i] == u'\\' && i > 0 && directory[i - 1] != u':') {
            CreateDirectoryW(directory.substr(0, i).c_str(), nullptr);
        }
    }
    CreateDirectoryW(directory.c_str(), nullptr);
}

std::string vformat(const char* format, va_list arguments)
{
    std::string text(1024, '\0');
    for (;;) {
        va_list copy;
        va_copy(copy, arguments);
        const int needed = std::vsnprintf(text.data(), text.size(), format, copy);
        va_end(copy);
        if (needed < 0) {
            return std::string();
        }
        if (static_cast<size_t>(needed) < text.size()) {
            text.resize(static_cast<size_t>(needed));
            return text;
        }
        text.resize(text.size() + 1024);
    }
}

const char* severityPrefix(DWORD severity)
{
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

std::string locationPrefix(DWORD severity, const char* sourcePath, int line)
{
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    char time[32];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    std::string source = sourcePath != nullptr ? sourcePath : "";
    const size_t slash = source.find_last_of("\\/");
    if (slash != std::string::npos) {
        source.erase(0, slash + 1);
    }
    return "[" + std::string(time) + "]::" + source + "[" + std::to_string(line) + "] " + severityPrefix(severity);
}

} // namespace

CCmpLog::CCmpLog(const WCHAR* fileName, const WCHAR* directory)
{
    std::u16string mainDirectory;
    if (!expandDirectory(kDefaultLogDirectory, mainDirectory)) {
        constructionError_ = ErrorDirectoryTooLong;
        return;
    }
    entries_.push_back(LogFileEntry{mainDirectory, kMainLogName, false, nullptr});

    const std::u16string given = directory != nullptr && directory[0] != 0 ? directory : kDefaultLogDirectory;
    std::u16string verboseDirectory;
    if (!expandDirectory(given, verboseDirectory)) {
        constructionError_ = ErrorDirectoryTooLong;
        return;
    }
    const std::u16string name = fileName != nullptr ? std::u16string(fileName) : makeTempLogName();
    entries_.push_back(LogFileEntry{verboseDirectory, name, false, nullptr});
}

CCmpLog::~CCmpLog()
{
    for (LogFileEntry& entry : entries_) {
        if (entry.opened) {
            CloseHandle(entry.file);
        }
    }
}

bool CCmpLog::openEntry(LogFileEntry& entry)
{
    createLogDirectories(entry.directory);
    const std::u16string path = entry.directory + entry.fileName;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    entry.file = file;
    entry.opened = true;
    return true;
}

DWORD CCmpLog::Open()
{
    if (verbose_ != 0 && entries_.size() > kVerboseEntry && !entries_[kVerboseEntry].opened &&
        !openEntry(entries_[kVerboseEntry])) {
        return ErrorOpenFailed;
    }
    if (entries_.size() > kMainEntry && !entries_[kMainEntry].opened && !openEntry(entries_[kMainEntry])) {
        return ErrorOpenFailed;
    }
    return ErrorNone;
}

DWORD CCmpLog::Close()
{
    DWORD result = ErrorNoFileClosed;
    for (LogFileEntry& entry : entries_) {
        if (entry.opened) {
            if (CloseHandle(entry.file)) {
                result = ErrorNone;
            }
            entry.opened = false;
            entry.file = nullptr;
        }
    }
    return result;
}

void CCmpLog::writeEntry(size_t index, const std::string& text)
{
    if (index >= entries_.size() || !entries_[index].opened || text.empty()) {
        return;
    }
    HANDLE file = entries_[index].file;
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void CCmpLog::Log(DWORD destination, DWORD severity, const char* sourcePath, int line, const char* format, ...)
{
    if (format == nullptr || destination > 4) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformat(format, arguments);
    va_end(arguments);

    const std::string withSeverity = severityPrefix(severity) + text;
    if (destination == 0 || destination == 3 || destination == 4) {
        writeEntry(kMainEntry, withSeverity);
    }
    if (verbose_ == 0) {
        return;
    }
    if (destination == 1 || destination == 3) {
        writeEntry(kVerboseEntry, locationPrefix(severity, sourcePath, line) + text);
    } else if (destination == 2 || destination == 4) {
        writeEntry(kVerboseEntry, withSeverity);
    }
}

void CCmpLog::SetVerbose(DWORD verbose)
{
    verbose_ = verbose;
}

std::u16string CCmpLog::GetVerboseLogDirectory() const
{
    return entries_.size() > kVerboseEntry ? entries_[kVerboseEntry].directory : std::u16string();
}

std::u16string CCmpLog::GetVerboseLogName() const
{
    return entries_.size() > kVerboseEntry ? entries_[kVerboseEntry].fileName : std::u16string();
}
