// Shell links through COM (CLSID_ShellLink with IShellLinkW and
// IPersistFile) and the shell's special folders.
//
// The simulated machine keeps no binary link format: a saved link is a
// UTF-8 text file of the lines "Target=", "Arguments=", "WorkingDirectory="
// and "Description=", each followed by its text and CR LF.
#pragma once

#include "platform/types.h"
#include "platform/wmi.h"

struct HWND__;
using HWND = HWND__*;

extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkW;
extern const IID IID_IPersistFile;

struct IShellLinkW : IUnknown {
    virtual HRESULT SetDescription(LPCWSTR description) = 0;
    virtual HRESULT SetWorkingDirectory(LPCWSTR directory) = 0;
    virtual HRESULT SetArguments(LPCWSTR arguments) = 0;
    virtual HRESULT SetPath(LPCWSTR path) = 0;

protected:
    ~IShellLinkW() = default;
};

struct IPersistFile : IUnknown {
    // Writes the link to the file (replacing it); E_FAIL when it cannot be
    // written.
    virtual HRESULT Save(LPCWSTR fileName, BOOL remember) = 0;

protected:
    ~IPersistFile() = default;
};

constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;

// CSIDL_COMMON_PROGRAMS only: "<ALLUSERSPROFILE>\Start Menu\Programs",
// created first when `create` is set. FALSE for any other folder.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create);
