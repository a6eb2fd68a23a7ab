/*
 * Reads the AddReg and DelReg registry lines of INF sections and applies them to the registry.
 * readSections walks every section that a key lists, readLine parses each line's root, subkey,
 * value name and flags, and valueOf turns the data fields into registry bytes.
 * installRegistryLines reads all deletions and additions before writing anything, then deletes,
 * then adds, and stops at the first error.
 */
#include "inf_registry.h"

#include "platform/registry_value_types.h"
#include "platform/registry_values.h"
#include "platform/setup_install.h"
#include "text.h"

namespace plat::detail {

namespace {

// kText, kBinary, kMultiText, kExpandText and kDword are values compared under kTypeMask, and
// kDword combines the multi-text and binary bits. kKeepExisting and kKeyOnly are separate bits
// outside the mask.
constexpr DWORD kTypeMask = 0xFFFF0001;
constexpr DWORD kText = 0x00000000;
constexpr DWORD kBinary = 0x00000001;
constexpr DWORD kKeepExisting = 0x00000002;
constexpr DWORD kKeyOnly = 0x00000010;
constexpr DWORD kMultiText = 0x00010000;
constexpr DWORD kExpandText = 0x00020000;
constexpr DWORD kDword = 0x00010001;

// One registry line: its root, subkey, value name, flags and data fields.
struct RegistryLine {
    HKEY root = nullptr;
    std::u16string subkey;
    std::u16string valueName;
    // True when the line has a third field, even an empty one. A line without it names a whole key
    // for deletion rather than a value.
    bool hasValueName = false;
    DWORD flags = 0;
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

// The root a line names; ERROR_NOT_SUPPORTED for a root the machine's
// registry lacks, ERROR_INVALID_DATA for no root at all.
DWORD rootOf(const std::u16string& text, HKEY relativeRoot, HKEY* root) {
    if (equalsIgnoringCase(text, u"HKR")) {
        *root = relativeRoot;
        // HKR needs a relative root, and without one the line is refused with
        // ERROR_INVALID_PARAMETER.
        return relativeRoot != nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    }
    if (equalsIgnoringCase(text, u"HKLM") || equalsIgnoringCase(text, u"HKEY_LOCAL_MACHINE")) {
        *root = HKEY_LOCAL_MACHINE;
        return ERROR_SUCCESS;
    }
    // These roots are recognised but refused.
    for (const char16_t* other : {u"HKCR", u"HKCU", u"HKU", u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER",
                                  u"HKEY_USERS"}) {
        if (equalsIgnoringCase(text, other)) {
            return ERROR_NOT_SUPPORTED;
        }
    }
    return ERROR_INVALID_DATA;
}

template <class T>
void appendBytes(std::vector<BYTE>& data, const T* from, size_t count) {
    // Appends the raw bytes of count elements. For text, the count includes the terminator, so
    // "ab" adds 6 bytes.
    const auto* bytes = reinterpret_cast<const BYTE*>(from);
    data.insert(data.end(), bytes, bytes + count * sizeof(T));
}

// The value's type and data from the line's fields from 5 on.
DWORD valueOf(const INFCONTEXT& context, RegistryLine* line) {
    const DWORD fields = SetupGetFieldCount(&context);
    switch (line->flags & kTypeMask) {
    case kText:
    case kExpandText: {
        // Only field 5 is used, and a missing field stores just a terminator (2 bytes).
        const std::u16string text = infField(context, 5);
        line->type = (line->flags & kTypeMask) == kText ? REG_SZ : REG_EXPAND_SZ;
        appendBytes(line->data, text.c_str(), text.size() + 1);
        return ERROR_SUCCESS;
    }
    case kMultiText:
        line->type = REG_MULTI_SZ;
        // Each field from 5 on is stored with its terminator, and one more empty string ends the
        // list. Fields "a" and "b" give a\0b\0\0, 12 bytes.
        for (DWORD field = 5; field <= fields; ++field) {
            const std::u16string text = infField(context, field);
            appendBytes(line->data, text.c_str(), text.size() + 1);
        }
        appendBytes(line->data, u"", 1);
        return ERROR_SUCCESS;
    case kDword: {
        INT number = 0;
        // A missing field 5 stores zero, while a present field that is not an integer is refused.
        if (fields >= 5 && !SetupGetIntField(&context, 5, &number)) {
            return ERROR_INVALID_DATA;
        }
        line->type = REG_DWORD;
        // A negative integer is stored as its 32-bit two's-complement bit pattern.
        const DWORD value = static_cast<DWORD>(number);
        appendBytes(line->data, &value, 1);
        return ERROR_SUCCESS;
    }
    case kBinary:
        line->type = REG_BINARY;
        for (DWORD field = 5; field <= fields; ++field) {
            const std::u16string text = infField(context, field);
            unsigned byte = 0;
            for (char16_t c : text) {
                const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                           : -1;
                // The check before each shift allows at most two hex digits per field. "7f" gives
                // 127, while "100" is refused at its third digit.
                if (digit < 0 || byte > 0xF) {
                    return ERROR_INVALID_DATA;
                }
                byte = byte * 16 + static_cast<unsigned>(digit);
            }
            // An empty field is refused rather than read as zero, and a line with no data fields
            // stores empty binary data.
            if (text.empty()) {
                return ERROR_INVALID_DATA;
            }
            line->data.push_back(static_cast<BYTE>(byte));
        }
        return ERROR_SUCCESS;
    // Any other value under the type mask is not supported.
    default:
        return ERROR_NOT_SUPPORTED;
    }
}

DWORD readLine(const INFCONTEXT& context, HKEY relativeRoot, bool adding, RegistryLine* line) {
    const DWORD fields = SetupGetFieldCount(&context);
    const DWORD rootError = rootOf(infField(context, 1), relativeRoot, &line->root);
    if (rootError != ERROR_SUCCESS) {
        return rootError;
    }
    line->subkey = infField(context, 2);
    // The value name is read even when absent, and is then empty.
    line->hasValueName = fields >= 3;
    line->valueName = infField(context, 3);
    // An empty flags field leaves the flags at zero.
    if (!infField(context, 4).empty()) {
        INT flags = 0;
        if (!SetupGetIntField(&context, 4, &flags)) {
            return ERROR_INVALID_DATA;
        }
        line->flags = static_cast<DWORD>(flags);
    }
    if (!adding) {
        // DelReg lines accept no flags at all.
        return line->flags == 0 ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
    }
    // AddReg lines may use only type bits, kKeepExisting and kKeyOnly.
    if ((line->flags & ~(kTypeMask | kKeepExisting | kKeyOnly)) != 0) {
        return ERROR_NOT_SUPPORTED;
    }
    // A key-only line carries no data, so its value fields are not parsed.
    return (line->flags & kKeyOnly) != 0 ? ERROR_SUCCESS : valueOf(context, line);
}

DWORD addLine(const RegistryLine& line) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(line.root, line.subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        return static_cast<DWORD>(status);
    }
    // The value is written unless the line is key-only, or kKeepExisting is set and the value
    // already exists. A skipped write returns the create's success.
    if ((line.flags & kKeyOnly) == 0 &&
        !((line.flags & kKeepExisting) != 0 &&
          RegQueryValueExW(key, line.valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)) {
        status = RegSetValueExW(key, line.valueName.c_str(), 0, line.type, line.data.data(),
                                static_cast<DWORD>(line.data.size()));
    }
    // The key is closed on every path after it was created.
    RegCloseKey(key);
    return static_cast<DWORD>(status);
}

// Deletes the key with its subkeys, deepest first.
DWORD deleteTree(HKEY root, const std::u16string& subkey) {
    HKEY key = nullptr;
    // An open failure, including a missing key, is returned as is, and deleteLine turns
    // ERROR_FILE_NOT_FOUND into success.
    LONG status = RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) {
        return static_cast<DWORD>(status);
    }
    std::vector<std::u16string> children;
    WCHAR name[256];
    DWORD chars = 256;
    for (DWORD index = 0; RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) ==
                          ERROR_SUCCESS;
         ++index, chars = 256) {
        children.emplace_back(name, chars);
    }
    // All child names are collected and the key closed before any deletion, so deleting children
    // does not shift the enumeration indexes.
    RegCloseKey(key);
    for (const std::u16string& child : children) {
        // Each child's whole subtree is deleted before its parent, and the first failure stops the
        // walk.
        const DWORD error = deleteTree(root, subkey + u"\\" + child);
        if (error != ERROR_SUCCESS) {
            return error;
        }
    }
    return static_cast<DWORD>(RegDeleteKeyW(root, subkey.c_str()));
}

DWORD deleteLine(const RegistryLine& line) {
    // A line without a value name removes the whole key tree, and a key that is already gone
    // counts as success.
    if (!line.hasValueName) {
        const DWORD error = deleteTree(line.root, line.subkey);
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    HKEY key = nullptr;
    // Otherwise only the value is removed, and a missing key or value counts as success.
    LONG status = RegOpenKeyExW(line.root, line.subkey.c_str(), 0, KEY_SET_VALUE, &key);
    if (status == ERROR_SUCCESS) {
        status = RegDeleteValueW(key, line.valueName.c_str());
        RegCloseKey(key);
    }
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(status);
}

// Every line of the sections that the lines of `key` name, read; the first
// error of a line that cannot be read.
DWORD readSections(HINF inf, PCWSTR section, PCWSTR key, HKEY relativeRoot, std::vector<RegistryLine>* lines) {
    // The key name alone decides whether lines are parsed as additions, ignoring case.
    const bool adding = equalsIgnoringCase(key, u"AddReg");
    for (const std::u16string& name : infListFields(inf, section, key)) {
        INFCONTEXT context{};
        // Every line of each listed section is read in order.
        for (BOOL found = SetupFindFirstLineW(inf, name.c_str(), nullptr, &context); found;
             found = SetupFindNextLine(&context, &context)) {
            RegistryLine line;
            const DWORD error = readLine(context, relativeRoot, adding, &line);
            if (error != ERROR_SUCCESS) {
                // The first unreadable line ends the read, and its error is returned.
                return error;
            }
            lines->push_back(std::move(line));
        }
    }
    return ERROR_SUCCESS;
}

} // namespace

std::u16string infField(const INFCONTEXT& line, DWORD field) {
    DWORD size = 0;
    // The size asked for includes the terminator, so zero or a failed query yields an empty
    // string.
    if (!SetupGetStringFieldW(&line, field, nullptr, 0, &size) || size == 0) {
        return {};
    }
    std::u16string text(size, u'\0');
    SetupGetStringFieldW(&line, field, text.data(), size, nullptr);
    // The terminator written by the second call is dropped.
    text.resize(size - 1);
    return text;
}

std::vector<std::u16string> infListFields(HINF inf, PCWSTR section, PCWSTR key) {
    std::vector<std::u16string> names;
    INFCONTEXT context{};
    // Collects every field of each matching line. "AddReg = a, b" on two lines yields all the
    // names in line order.
    for (BOOL found = SetupFindFirstLineW(inf, section, key, &context); found;
         found = SetupFindNextMatchLineW(&context, key, &context)) {
        const DWORD fields = SetupGetFieldCount(&context);
        for (DWORD field = 1; field <= fields; ++field) {
            names.push_back(infField(context, field));
        }
    }
    return names;
}

DWORD installRegistryLines(HINF inf, PCWSTR section, HKEY relativeRoot) {
    std::vector<RegistryLine> deletions;
    std::vector<RegistryLine> additions;
    // Additions are read only when all deletions were read without error.
    DWORD error = readSections(inf, section, u"DelReg", relativeRoot, &deletions);
    if (error == ERROR_SUCCESS) {
        error = readSections(inf, section, u"AddReg", relativeRoot, &additions);
    }
    // Once a write fails, the remaining lines are skipped, but earlier deletions and additions
    // stay in place.
    for (const RegistryLine& line : deletions) {
        if (error == ERROR_SUCCESS) {
            error = deleteLine(line);
        }
    }
    for (const RegistryLine& line : additions) {
        if (error == ERROR_SUCCESS) {
            error = addLine(line);
        }
    }
    return error;
}

} // namespace plat::detail
