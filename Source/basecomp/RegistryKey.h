#pragma once

#include "Source/basecomp/Str.h"
#include "platform/registry.h"
#include "platform/types.h"

// One key of the local or a remote machine's registry. Every operation opens
// the key, does its work and closes it again; answers are 1 for success and
// 0 for failure.
class CRegistryKey {
public:
    explicit CRegistryKey(const WCHAR* path);
    CRegistryKey(const WCHAR* machine, const WCHAR* path);
    CRegistryKey(HKEY root, const WCHAR* path);
    CRegistryKey(HKEY root, const WCHAR* machine, const WCHAR* path);
    ~CRegistryKey();

    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Opens the path with the access mask (KEY_ALL_ACCESS unless set).
    int Open();
    // Creates or opens the path with all access.
    int Create();
    int CreateVolatile();
    void Close();
    int Exists();

    // Each read answers 1 only when the value exists with the type asked
    // for; the output is written only then.
    int ReadDword(const WCHAR* name, DWORD* value);
    int ReadBinary(const WCHAR* name, BYTE* buffer, DWORD size);
    int ReadString(const WCHAR* name, CStr* text);
    // Any type.
    int ReadValue(const WCHAR* name, BYTE* buffer, DWORD size);
    // The value's size in bytes in the open key; 0 when it does not read.
    DWORD ValueSize(const WCHAR* name);

    // The writes create the key when it is missing.
    int WriteDword(const WCHAR* name, DWORD value);
    // Texts (REG_SZ, REG_EXPAND_SZ) are written with their terminator;
    // lists (REG_MULTI_SZ) up to their empty text; a DWORD as 4 bytes.
    int WriteValue(const WCHAR* name, const void* data, DWORD type);
    int DeleteValue(const WCHAR* name);
    // Deletes the key with every subkey below it; 1 when it does not exist.
    // A key whose deletion is refused is given full access and deleted
    // again, a bounded number of times.
    int DeleteTree();
    // Gives the Administrators group and the local system account full
    // control of the key at `path` below `root` on this object's machine;
    // 1 when its new access list was set.
    int GrantFullAccess(HKEY root, const WCHAR* path);

    void SetAccess(REGSAM access) { access_ = access; }
    HKEY Handle() const { return key_; }
    const WCHAR* Path() const { return path_.Text(); }

private:
    int create(DWORD options);
    int connect();
    // Open()'s work, answering the status of the open.
    LSTATUS open();
    // DeleteTree with `attempts` deletions of this key left.
    int deleteTree(int attempts);
    // Opens, queries into the buffer and closes: the query's status.
    LSTATUS query(const WCHAR* name, DWORD* type, BYTE* buffer, DWORD* size);
    int setValue(const WCHAR* name, DWORD type, const BYTE* data, DWORD size);

    HKEY root_;
    HKEY key_ = nullptr;
    HKEY connected_ = nullptr;
    CStr machine_;
    CStr path_;
    REGSAM access_ = KEY_ALL_ACCESS;
};
