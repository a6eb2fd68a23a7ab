#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

// The component log: a main log file ("brlsetup.log") that every installation
// appends to, and a verbose log file in the same folder, written only in
// verbose mode. Texts are written in the ANSI code page.
class CCmpLog {
public:
    struct LogFileEntry {
        std::u16string directory;  // ends in a backslash
        std::u16string fileName;
        bool opened = false;
        HANDLE file = nullptr;
    };

    static constexpr DWORD ErrorNone = 0;
    static constexpr DWORD ErrorNoFileClosed = 102;
    static constexpr DWORD ErrorOpenFailed = 103;
    static constexpr DWORD ErrorDirectoryTooLong = 104;

    // A null or empty directory means "%systemdrive%\ridurerad\log\"; a null
    // name gives the verbose log a generated temporary name.
    CCmpLog(const WCHAR* fileName, const WCHAR* directory);
    virtual ~CCmpLog();

    CCmpLog(const CCmpLog&) = delete;
    CCmpLog& operator=(const CCmpLog&) = delete;

    virtual DWORD Open();
    virtual DWORD Close();
    // Destination 0 main log, 1 verbose log with location, 2 verbose log,
    // 3 main and verbose with location, 4 both; severity 1 warning, 2 error,
    // 3 critical prefix.
    virtual void Log(DWORD destination, DWORD severity, const char* sourcePath, int line, const char* format, ...);
    virtual void SetVerbose(DWORD verbose);

    std::u16string GetVerboseLogDirectory() const;
    std::u16string GetVerboseLogName() const;
    bool IsVerbose() const { return verbose_ != 0; }
    DWORD ConstructionError() const { return constructionError_; }
    const std::vector<LogFileEntry>& Entries() const { return entries_; }

private:
    void writeEntry(size_t index, const std::string& text);
    static bool openEntry(LogFileEntry& entry);

    std::u16string stubVersion_;
    DWORD constructionError_ = ErrorNone;
    std::vector<LogFileEntry> entries_;
    DWORD verbose_ = 0;
};
