#pragma once

#include <cstdint>

#include "Source/basecomp/Str.h"
#include "platform/types.h"

// One file on disk described by its version resource and its last write:
// the file and product versions as numbers and dotted texts, the company and
// internal names, and the local date and time of the last write. Versions
// compare by the file version only, most significant part first.
class CFileVersionRecord {
public:
    CFileVersionRecord();
    CFileVersionRecord(DWORD productVersionMS, DWORD productVersionLS, DWORD fileVersionMS, DWORD fileVersionLS,
                       DWORD writeTimeHigh, DWORD writeTimeLow, const WCHAR* companyName, int32_t extraValue,
                       DWORD fileSize);
    // Reads the file; a path without a drive letter names a file in the
    // module's directory.
    explicit CFileVersionRecord(const WCHAR* path);

    void Reset();
    // 1 once the file's version resource has a size, else 0.
    int Load();
    void MakeTexts();

    // Any version number or write-time part is non-zero.
    bool HasVersion() const;
    CStr FileVersionText() const;
    CStr ProductVersionText() const;
    const CStr& CompanyName() const { return companyName_; }
    const CStr& InternalName() const { return internalName_; }
    const CStr& DateText() const { return dateText_; }
    const CStr& TimeText() const { return timeText_; }
    int32_t ExtraValue() const { return extraValue_; }
    DWORD FileSize() const { return fileSize_; }

    bool IsSameVersion(const CFileVersionRecord& other) const;
    bool IsNewerThan(const CFileVersionRecord& other) const;
    static bool IsOlderThan(const CFileVersionRecord& first, const CFileVersionRecord& second);

private:
    CStr path_;
    CStr productVersionText_;
    CStr fileVersionText_;
    CStr companyName_;
    CStr internalName_;
    CStr dateText_;
    CStr timeText_;
    DWORD fileVersionMS_ = 0;
    DWORD fileVersionLS_ = 0;
    DWORD productVersionMS_ = 0;
    DWORD productVersionLS_ = 0;
    DWORD writeTimeHigh_ = 0;  // local file time
    DWORD writeTimeLow_ = 0;
    int32_t extraValue_ = 0;
    DWORD fileSize_ = 0;
};
