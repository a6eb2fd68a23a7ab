// INF files through the setup API: sections, lines and fields.
//
// An INF is read whole when opened: "[name]" starts a section (sections of
// the same name, matched ignoring case, are joined); a line holds an
// optional key before "=" and fields separated by commas; ";" starts a
// comment outside quotes; a backslash ending a line joins the next one;
// "..." quotes a field ("" is a quote inside it); "%name%" is replaced by
// the [Strings] entry of that name ("%%" is a percent sign). Keys and
// section names match ignoring case. UTF-16 (with its mark), UTF-8 (with its
// mark) and Windows-1252 files are read.
#pragma once

#include "platform/types.h"

using HINF = PVOID;
using PUINT = UINT*;
using PINT = INT*;

struct INFCONTEXT {
    PVOID Inf;
    PVOID CurrentInf;
    UINT Section;
    UINT Line;
};
using PINFCONTEXT = INFCONTEXT*;

// What a file-queue notification names (its first parameter).
struct FILEPATHS_W {
    PCWSTR Target;
    PCWSTR Source;
    UINT Win32Error;
    DWORD Flags;
};

constexpr UINT SPFILENOTIFY_DELETEERROR = 0x07;
constexpr UINT SPFILENOTIFY_COPYERROR = 0x0D;
constexpr UINT SPFILENOTIFY_NEEDMEDIA = 0x0E;
constexpr UINT SPFILENOTIFY_FILEOPDELAYED = 0x14;
constexpr UINT FILEOP_DOIT = 1;
constexpr UINT FILEOP_SKIP = 2;

constexpr DWORD INF_STYLE_NONE = 0x0;
constexpr DWORD INF_STYLE_OLDNT = 0x1;
constexpr DWORD INF_STYLE_WIN4 = 0x2;

constexpr DWORD ERROR_EXPECTED_SECTION_NAME = 0xE0000000u;
constexpr DWORD ERROR_BAD_SECTION_NAME_LINE = 0xE0000001u;
constexpr DWORD ERROR_WRONG_INF_STYLE = 0xE0000100u;
constexpr DWORD ERROR_SECTION_NOT_FOUND = 0xE0000101u;
constexpr DWORD ERROR_LINE_NOT_FOUND = 0xE0000102u;

// INVALID_HANDLE_VALUE with the last error when the file cannot be read or,
// asked for INF_STYLE_WIN4, its [Version] section has no Signature of
// "$Windows NT$", "$Windows 95$" or "$Chicago$" (ERROR_WRONG_INF_STYLE). A
// line that cannot be read sets errorLine (1-based) and gives
// ERROR_BAD_SECTION_NAME_LINE or ERROR_EXPECTED_SECTION_NAME.
HINF SetupOpenInfFileW(PCWSTR fileName, PCWSTR infClass, DWORD infStyle, PUINT errorLine);
void SetupCloseInfFile(HINF inf);

// The first line of the section (with a key: the first line of that key).
BOOL SetupFindFirstLineW(HINF inf, PCWSTR section, PCWSTR key, PINFCONTEXT context);
BOOL SetupFindNextLine(const INFCONTEXT* context, PINFCONTEXT next);
BOOL SetupFindNextMatchLineW(const INFCONTEXT* context, PCWSTR key, PINFCONTEXT next);
// The line's fields from 1 on, joined by commas. With a context the line is
// that one, else the first line of key in section of inf. required (when
// given) is the size needed with the zero; a null buffer only asks for it.
BOOL SetupGetLineTextW(const INFCONTEXT* context, HINF inf, PCWSTR section, PCWSTR key, PWSTR buffer,
                       DWORD size, PDWORD required);
// Field 0 is the key (empty text on a line without one).
DWORD SetupGetFieldCount(const INFCONTEXT* context);
BOOL SetupGetStringFieldW(const INFCONTEXT* context, DWORD field, PWSTR buffer, DWORD size, PDWORD required);
// Decimal, or hexadecimal after "0x"; a trailing "h" also marks hexadecimal.
BOOL SetupGetIntField(const INFCONTEXT* context, DWORD field, PINT value);
