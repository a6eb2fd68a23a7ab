/*
 * Builds a record of one file from its size, last write time and version resource, and compares
 * records by file version. The path constructor resolves a relative name against the module's
 * directory. Load then opens the file for its size and local write time, and reads the fixed
 * version numbers and two string-table names. MakeTexts turns the numbers into dotted texts and
 * the write time into locale date and time texts. The numeric constructor only fills fields, so
 * its texts stay empty until MakeTexts is called.
 */
#include "Source/basecomp/FileVersionRecord.h"

#include <cstdio>
#include <vector>

#include "Source/basecomp/ModuleDirectory.h"
#include "Source/basecomp/TextUtilities.h"
#include "platform/clock.h"
#include "platform/date_format.h"
#include "platform/file.h"
#include "platform/file_time.h"
#include "platform/sync.h"
#include "platform/system_info.h"
#include "platform/version_info.h"

namespace {

constexpr size_t kFormattedCharacters = 256;

CStr dottedVersion(DWORD mostSignificant, DWORD leastSignificant)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", HIWORD(mostSignificant), LOWORD(mostSignificant),
                  HIWORD(leastSignificant), LOWORD(leastSignificant));
    CStr version;
    for (const char* c = text; *c != 0; ++c) {
        version.push_back(static_cast<WCHAR>(*c));
    }
    return version;
}

// A string of the version resource's English (United States, Unicode) table.
void readString(const std::vector<char>& block, const char* name, CStr& out)
{
    const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    // A missing string leaves out untouched, so it keeps whatever value it had.
    if (!VerQueryValueA(block.data(), query.c_str(), &value, &length) || value == nullptr) {
        return;
    }
    const auto* text = static_cast<const char*>(value);
    const std::u16string wide = AnsiToWide(std::string_view(text, std::char_traits<char>::length(text)));
    out = wide.c_str();
}

} // namespace

CFileVersionRecord::CFileVersionRecord() = default;

CFileVersionRecord::CFileVersionRecord(DWORD productVersionMS, DWORD productVersionLS, DWORD fileVersionMS,
                                       DWORD fileVersionLS, DWORD writeTimeHigh, DWORD writeTimeLow,
                                       const WCHAR* companyName, int32_t extraValue, DWORD fileSize)
    : companyName_(companyName), fileVersionMS_(fileVersionMS), fileVersionLS_(fileVersionLS),
      productVersionMS_(productVersionMS), productVersionLS_(productVersionLS), writeTimeHigh_(writeTimeHigh),
      writeTimeLow_(writeTimeLow), extraValue_(extraValue), fileSize_(fileSize)
{
}

CFileVersionRecord::CFileVersionRecord(const WCHAR* path)
{
    Reset();
    path_ = path;
    if (path_.empty()) {
        return;
    }
    // Only a second character ':' counts as a full path, so "drv.sys" becomes "<module
    // directory>\drv.sys".
    if (path_.size() < 2 || path_[1] != u':') {
        WCHAR directory[MAX_PATH] = {};
        GetModuleDirectory(directory, MAX_PATH);
        CStr full(directory);
        full += u'\\';
        full += path_;
        path_ = full;
    }
    Load();
}

void CFileVersionRecord::Reset()
{
    for (CStr* text : {&path_, &productVersionText_, &fileVersionText_, &companyName_, &internalName_, &dateText_,
                       &timeText_}) {
        text->clear();
    }
    fileVersionMS_ = fileVersionLS_ = productVersionMS_ = productVersionLS_ = 0;
    writeTimeHigh_ = writeTimeLow_ = 0;
    extraValue_ = 0;
    fileSize_ = 0;
}

int CFileVersionRecord::Load()
{
    if (path_.empty()) {
        return 0;
    }
    HANDLE file = CreateFileW(path_.Text(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        // The end offset is the size; no high-part pointer is passed, so only its low 32 bits are
        // kept.
        fileSize_ = SetFilePointer(file, 0, nullptr, FILE_END);
        FILETIME written = {};
        FILETIME local = {};
        // The write time is stored already converted to local time, so MakeTexts formats it
        // without another conversion.
        if (GetFileTime(file, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local)) {
            writeTimeHigh_ = local.dwHighDateTime;
            writeTimeLow_ = local.dwLowDateTime;
        }
        CloseHandle(file);
    }

    const std::string ansiPath = AnsiText(path_);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(ansiPath.c_str(), &handle);
    // The size and write time set above stay in place when the file has no version resource.
    if (size == 0) {
        return 0;
    }
    std::vector<char> block(size);
    void* value = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoA(ansiPath.c_str(), handle, size, block.data()) &&
        VerQueryValueA(block.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        fileVersionMS_ = fixed->dwFileVersionMS;
        fileVersionLS_ = fixed->dwFileVersionLS;
        productVersionMS_ = fixed->dwProductVersionMS;
        productVersionLS_ = fixed->dwProductVersionLS;
        readString(block, "CompanyName", companyName_);
        readString(block, "InternalName", internalName_);
        MakeTexts();
    }
    // 1 is returned even when reading the resource or its fixed part fails after its size was
    // known; the numbers then stay 0 and MakeTexts is not run.
    return 1;
}

void CFileVersionRecord::MakeTexts()
{
    productVersionText_ = dottedVersion(productVersionMS_, productVersionLS_);
    fileVersionText_ = dottedVersion(fileVersionMS_, fileVersionLS_);

    const FILETIME written = {writeTimeLow_, writeTimeHigh_};
    SYSTEMTIME calendar = {};
    if (!FileTimeToSystemTime(&written, &calendar)) {
        return;
    }
    WCHAR text[kFormattedCharacters] = {};
    // A failed format leaves the earlier date or time text in place. The same buffer serves both
    // calls.
    if (GetDateFormatW(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &calendar, nullptr, text, kFormattedCharacters) > 0) {
        dateText_ = text;
    }
    if (GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, TIME_NOSECONDS, &calendar, nullptr, text, kFormattedCharacters) > 0) {
        timeText_ = text;
    }
}

bool CFileVersionRecord::HasVersion() const
{
    // A file read without a version resource still counts when its write time was read. Its texts
    // are then empty, because MakeTexts never ran.
    return (fileVersionMS_ | fileVersionLS_ | productVersionMS_ | productVersionLS_ | writeTimeHigh_ |
            writeTimeLow_) != 0;
}

CStr CFileVersionRecord::FileVersionText() const
{
    return HasVersion() ? fileVersionText_ : CStr();
}

CStr CFileVersionRecord::ProductVersionText() const
{
    return HasVersion() ? productVersionText_ : CStr();
}

bool CFileVersionRecord::IsSameVersion(const CFileVersionRecord& other) const
{
    return fileVersionMS_ == other.fileVersionMS_ && fileVersionLS_ == other.fileVersionLS_;
}

bool CFileVersionRecord::IsNewerThan(const CFileVersionRecord& other) const
{
    return fileVersionMS_ > other.fileVersionMS_ ||
           (fileVersionMS_ == other.fileVersionMS_ && fileVersionLS_ > other.fileVersionLS_);
}

bool CFileVersionRecord::IsOlderThan(const CFileVersionRecord& first, const CFileVersionRecord& second)
{
    return second.IsNewerThan(first);
}
