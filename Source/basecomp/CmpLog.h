#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

// The component log: a main log file ("brlsetup.log") that every installation
// appends to, and a verbose log file in the same folder, written only in
// verbose mode. Texts are written in the ANSI code page.
//
// The host may hand its own log object over to the component, which then
// calls it and reads its fields directly; so the object has a fixed 64-bit
// layout (checked below) and its virtual operations keep their order.
class CCmpLog {
public:
    // One log file: the file's path is the directory followed directly by the
    // file name.
    struct LogFileEntry {
        WCHAR directory[MAX_PATH];  // ends in a backslash
        WCHAR fileName[256];
        DWORD opened;
        HANDLE file;
    };

    static constexpr DWORD ErrorNone = 0;
    static constexpr DWORD ErrorNoFileClosed = 102;
    static constexpr DWORD ErrorOpenFailed = 103;
    static constexpr DWORD ErrorDirectoryTooLong = 104;

    static constexpr size_t MainEntry = 0;
    static constexpr size_t VerboseEntry = 1;

    // A null or empty directory means "%systemdrive%\ridurerad\log\"; a null
    // name gives the verbose log a generated temporary name.
    CCmpLog(const WCHAR* fileName, const WCHAR* directory);
    // Frees the entries; the files are not closed here (Close does that).
    virtual ~CCmpLog();

    CCmpLog(const CCmpLog&) = delete;
    CCmpLog& operator=(const CCmpLog&) = delete;

    // Opens the verbose log (verbose mode only) and the main log, creating
    // their folders; 0, or 103 when a file does not open.
    virtual DWORD Open();
    // 0 when a file was closed, 102 when none was.
    virtual DWORD Close();
    // The banners that open a session in the verbose and the main log.
    virtual void WriteSessionHeader();
    // Destination 0 main log, 1 verbose log with location, 2 verbose log,
    // 3 main and verbose with location, 4 both; severity 1 warning, 2 error,
    // 3 critical prefix. The format and its texts are ANSI text (see
    // AnsiText for wide texts).
    virtual void Log(DWORD destination, DWORD severity, const char* sourcePath, int line, const char* format, ...);
    // The banner that ends a session, with its return code.
    virtual void WriteSessionEnd(int returnCode);
    virtual void SetVerbose(DWORD verbose);

    // Moves the verbose log to the file `name` in `directory`; onto an
    // existing file the verbose log's content is appended there instead.
    void MoveVerboseLog(const WCHAR* name, const WCHAR* directory);
    // The verbose log's directory and file name (empty text without one).
    const WCHAR* GetVerboseLogDirectory() const;
    const WCHAR* GetVerboseLogName() const;
    bool IsVerbose() const { return verbose_ != 0; }
    DWORD ConstructionError() const { return constructionError_; }

private:
    friend struct CmpLogLayout;

    size_t entryCount() const { return static_cast<size_t>(entriesEnd_ - entries_); }
    LogFileEntry* entry(size_t index) const { return index < entryCount() ? &entries_[index] : nullptr; }
    void appendEntry(const LogFileEntry& added);
    void writeEntry(size_t index, const char* text, size_t length) const;

    const WCHAR* stubVersion_ = nullptr;  // shown in the verbose session header
    DWORD constructionError_ = ErrorNone;
    LogFileEntry* entries_ = nullptr;  // entry 0 the main log, entry 1 the verbose log
    LogFileEntry* entriesEnd_ = nullptr;
    LogFileEntry* entriesReserved_ = nullptr;
    [[maybe_unused]] uint64_t reserved_[2] = {};  // held for the shared layout
    DWORD verbose_ = 0;
};

// The layout both sides of the host boundary share.
struct CmpLogLayout {
    static_assert(sizeof(void*) == 8, "the component log's layout is the 64-bit one");
    static_assert(offsetof(CCmpLog::LogFileEntry, directory) == 0);
    static_assert(offsetof(CCmpLog::LogFileEntry, fileName) == 520);
    static_assert(offsetof(CCmpLog::LogFileEntry, opened) == 1032);
    static_assert(offsetof(CCmpLog::LogFileEntry, file) == 1040);
    static_assert(sizeof(CCmpLog::LogFileEntry) == 1048);

// The object has a table of virtual operations, so it is not standard-layout;
// the compiler still places its fields at fixed offsets, which these check.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(CCmpLog, stubVersion_) == 8);
    static_assert(offsetof(CCmpLog, constructionError_) == 16);
    static_assert(offsetof(CCmpLog, entries_) == 24);
    static_assert(offsetof(CCmpLog, entriesEnd_) == 32);
    static_assert(offsetof(CCmpLog, entriesReserved_) == 40);
    static_assert(offsetof(CCmpLog, reserved_) == 48);
    static_assert(offsetof(CCmpLog, verbose_) == 64);
#pragma GCC diagnostic pop
    static_assert(sizeof(CCmpLog) == 72);
};
