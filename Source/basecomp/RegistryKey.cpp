/*
 * Wraps one registry key path on the local or a remote machine. Each public read, write and delete
 * goes through open or create, which call Close first, connect to the root on the machine and open
 * the path into key_. Each closes both handles again before returning, so key_ is null between
 * calls unless the caller used Open or Create directly. DeleteTree walks the subkeys depth first
 * through new objects that share root, machine and access, and retries a refused deletion after
 * GrantFullAccess.
 */
#include "Source/basecomp/RegistryKey.h"

#include <cstring>

#include "platform/registry_values.h"

namespace {

// This counts bytes, not characters. ReadString's buffer holds 130 characters plus one zeroed
// slot, so a value filling all 260 bytes still ends in a terminator.
constexpr DWORD kStringBufferBytes = 260;
// Characters of a subkey name that the enumeration may write; the buffer has one more zeroed
// character.
constexpr DWORD kSubkeyNameChars = 260;
// Deletions of one key: the first and, each after granting full access, the
// retries of a refused one.
constexpr int kDeleteAttempts = 3;

// Bytes of a value written from `data`: texts with their terminator, lists
// up to their empty text, numbers at their width.
DWORD dataSize(const void* data, DWORD type) {
    const auto* text = static_cast<const WCHAR*>(data);
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // "abc" gives (3 + 1) * 2 = 8 bytes.
        return static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
    // Sums each text with its terminator until an empty text is reached. For "a\0bc\0\0", length
    // becomes 2, then 5, and the answer is (5 + 1) * 2 = 12 bytes, the final empty text included.
    case REG_MULTI_SZ: {
        size_t length = 0;
        while (text[length] != 0) {
            length += std::char_traits<char16_t>::length(text + length) + 1;
        }
        return static_cast<DWORD>((length + 1) * sizeof(WCHAR));
    }
    default:
        // Every other type is written as 4 bytes taken from data.
        return sizeof(DWORD);
    }
}

} // namespace

CRegistryKey::CRegistryKey(const WCHAR* path) : CRegistryKey(HKEY_LOCAL_MACHINE, nullptr, path) {}

CRegistryKey::CRegistryKey(const WCHAR* machine, const WCHAR* path) : CRegistryKey(HKEY_LOCAL_MACHINE, machine, path) {}

CRegistryKey::CRegistryKey(HKEY root, const WCHAR* path) : CRegistryKey(root, nullptr, path) {}

CRegistryKey::CRegistryKey(HKEY root, const WCHAR* machine, const WCHAR* path)
    : root_(root), machine_(machine), path_(path) {}

CRegistryKey::~CRegistryKey() {
    Close();
}

int CRegistryKey::connect() {
    // An empty machine name passes null, which connects to the local registry.
    const WCHAR* machine = machine_.Length() == 0 ? nullptr : machine_.Text();
    return RegConnectRegistryW(machine, root_, &connected_) == ERROR_SUCCESS ? 1 : 0;
}

LSTATUS CRegistryKey::open() {
    // Closing first releases handles that an earlier Open or Create left, so a repeated open does
    // not leak them.
    Close();
    // An empty path is refused before any connection is made.
    if (path_.Length() == 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (connect() == 0) {
        // A failed connection is reported as a bad network path, which deleteTree does not count
        // as a missing key.
        return ERROR_BAD_NETPATH;
    }
    const LSTATUS status = RegOpenKeyExW(connected_, path_.Text(), 0, access_, &key_);
    if (status != ERROR_SUCCESS) {
        // Close also releases connected_, so a failed open leaves no handle behind.
        Close();
    }
    return status;
}

int CRegistryKey::Open() {
    return open() == ERROR_SUCCESS ? 1 : 0;
}

int CRegistryKey::create(DWORD options) {
    Close();
    if (path_.Length() == 0 || connect() == 0) {
        return 0;
    }
    DWORD disposition = 0;
    // Creation always asks for all access, whatever SetAccess set.
    if (RegCreateKeyExW(connected_, path_.Text(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key_,
                        &disposition) != ERROR_SUCCESS) {
        Close();
        return 0;
    }
    return 1;
}

int CRegistryKey::Create() {
    return create(REG_OPTION_NON_VOLATILE);
}

int CRegistryKey::CreateVolatile() {
    return create(REG_OPTION_VOLATILE);
}

void CRegistryKey::Close() {
    // Each handle is released on its own, because open can fail after connecting.
    if (key_ != nullptr) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
    if (connected_ != nullptr) {
        RegCloseKey(connected_);
        connected_ = nullptr;
    }
}

int CRegistryKey::Exists() {
    // Exists opens with the access mask, so a key that refuses that mask reads as missing.
    const int opened = Open();
    Close();
    return opened;
}

LSTATUS CRegistryKey::query(const WCHAR* name, DWORD* type, BYTE* buffer, DWORD* size) {
    // A key that does not open is reported as missing. The handles are held only for this one
    // read, since the key is closed right after.
    if (Open() == 0) {
        return ERROR_FILE_NOT_FOUND;
    }
    const LSTATUS status = RegQueryValueExW(key_, name, nullptr, type, buffer, size);
    Close();
    return status;
}

int CRegistryKey::ReadDword(const WCHAR* name, DWORD* value) {
    DWORD type = 0;
    DWORD read = 0;
    // A value larger than 4 bytes does not fit and fails the query, so ReadDword answers 0.
    DWORD size = sizeof read;
    if (query(name, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS || type != REG_DWORD) {
        return 0;
    }
    *value = read;
    return 1;
}

int CRegistryKey::ReadBinary(const WCHAR* name, BYTE* buffer, DWORD size) {
    DWORD type = 0;
    return query(name, &type, buffer, &size) == ERROR_SUCCESS && type == REG_BINARY ? 1 : 0;
}

int CRegistryKey::ReadString(const WCHAR* name, CStr* text) {
    WCHAR buffer[kStringBufferBytes / sizeof(WCHAR) + 1] = {};
    DWORD type = 0;
    DWORD size = kStringBufferBytes;
    // An REG_EXPAND_SZ value, or any other type but REG_SZ, answers 0.
    if (query(name, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS || type != REG_SZ) {
        return 0;
    }
    *text = buffer;
    return 1;
}

int CRegistryKey::ReadValue(const WCHAR* name, BYTE* buffer, DWORD size) {
    DWORD type = 0;
    return query(name, &type, buffer, &size) == ERROR_SUCCESS ? 1 : 0;
}

DWORD CRegistryKey::ValueSize(const WCHAR* name) {
    DWORD size = 0;
    // Unlike the other reads, this uses key_ as it is. It answers 0 unless Open or Create was
    // called first and the key not yet closed.
    if (key_ == nullptr || RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return 0;
    }
    return size;
}

int CRegistryKey::setValue(const WCHAR* name, DWORD type, const BYTE* data, DWORD size) {
    // Create also opens an existing key, so a write creates the path only when it is missing.
    if (Create() == 0) {
        return 0;
    }
    const LSTATUS status = RegSetValueExW(key_, name, 0, type, data, size);
    Close();
    return status == ERROR_SUCCESS ? 1 : 0;
}

int CRegistryKey::WriteDword(const WCHAR* name, DWORD value) {
    return setValue(name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

int CRegistryKey::WriteValue(const WCHAR* name, const void* data, DWORD type) {
    return setValue(name, type, static_cast<const BYTE*>(data), dataSize(data, type));
}

int CRegistryKey::DeleteValue(const WCHAR* name) {
    if (Open() == 0) {
        return 0;
    }
    const LSTATUS status = RegDeleteValueW(key_, name);
    Close();
    return status == ERROR_SUCCESS ? 1 : 0;
}

int CRegistryKey::DeleteTree() {
    return deleteTree(kDeleteAttempts);
}

int CRegistryKey::deleteTree(int attempts) {
    // A key that exists but does not open with the access mask is not gone.
    const LSTATUS opened = open();
    if (opened != ERROR_SUCCESS) {
        return opened == ERROR_FILE_NOT_FOUND ? 1 : 0;
    }
    // Each pass asks for index 0, because a deleted child moves the next one to the front. The
    // loop ends once enumeration fails, which happens when no subkeys are left.
    for (;;) {
        WCHAR child[kSubkeyNameChars + 1] = {};
        DWORD length = kSubkeyNameChars;
        if (RegEnumKeyExW(key_, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        CStr childPath(path_);
        childPath += u"\\";
        childPath += child;
        // The child opens its own handles, while this key's handles stay open during the
        // recursion.
        CRegistryKey subkey(root_, machine_.Text(), childPath.Text());
        subkey.SetAccess(access_);
        // The child's DeleteTree gives it its own full count of attempts.
        if (subkey.DeleteTree() == 0) {
            Close();
            return 0;
        }
    }
    // The deletion goes through the connected root with the full path, once the subkeys are gone.
    const LSTATUS status = RegDeleteKeyW(connected_, path_.Text());
    Close();
    if (status == ERROR_SUCCESS) {
        return 1;
    }
    // Only a refusal is retried. With 3 attempts, a key is tried once and then at most twice more.
    if (status != ERROR_ACCESS_DENIED || attempts <= 1) {
        return 0;
    }
    // The grant uses this object's machine through GrantFullAccess's own connection.
    GrantFullAccess(root_, path_.Text());
    return deleteTree(attempts - 1);
}
