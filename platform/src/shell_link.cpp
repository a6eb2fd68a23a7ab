/*
 * Implements the shell link object: a reference-counted link exposing IShellLinkW, whose setters
 * store target, arguments, working directory and description, and IPersistFile, whose Save writes
 * those four values as UTF-8 text lines to a file. createShellLink hands out one interface of a
 * new link. SHGetSpecialFolderPathW answers only the common programs folder, built from
 * ALLUSERSPROFILE.
 */
#include "platform/shell_link.h"

#include <cstring>
#include <string>

#include "platform/environment.h"
#include "platform/file.h"
#include "reference_counted.h"
#include "scheduler.h"
#include "shell_link_object.h"
#include "text.h"

using plat::detail::noteCall;

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

std::u16string textOf(LPCWSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// One link with its two interfaces; it goes when the last reference does.
class ShellLink final : public plat::detail::ReferenceCounted<IShellLinkW, IPersistFile> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // IUnknown is answered with the IShellLinkW pointer, so every IUnknown query on one link
        // yields the same pointer.
        if (iid == IID_IShellLinkW || iid == IID_IUnknown) {
            *object = static_cast<IShellLinkW*>(this);
        } else if (iid == IID_IPersistFile) {
            *object = static_cast<IPersistFile*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // A reference is added only when an interface is handed out.
        AddRef();
        return S_OK;
    }
    HRESULT SetDescription(LPCWSTR description) override {
        description_ = textOf(description);
        return S_OK;
    }
    HRESULT SetWorkingDirectory(LPCWSTR directory) override {
        directory_ = textOf(directory);
        return S_OK;
    }
    HRESULT SetArguments(LPCWSTR arguments) override {
        arguments_ = textOf(arguments);
        return S_OK;
    }
    HRESULT SetPath(LPCWSTR path) override {
        target_ = textOf(path);
        return S_OK;
    }
    HRESULT Save(LPCWSTR fileName, BOOL) override {
        noteCall("IPersistFile::Save");
        // Example with only the target set:
        // "Target=C:\app.exe\r\nArguments=\r\nWorkingDirectory=\r\nDescription=\r\n"; empty fields
        // still get their line.
        const std::string text = plat::detail::utf16ToUtf8(u"Target=" + target_ + u"\r\nArguments=" + arguments_ +
                                                            u"\r\nWorkingDirectory=" + directory_ +
                                                            u"\r\nDescription=" + description_ + u"\r\n");
        // CREATE_ALWAYS replaces any existing file, and share mode 0 keeps other opens of it out
        // while it is written.
        HANDLE file = CreateFileW(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return E_FAIL;
        }
        DWORD written = 0;
        const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        // Closed before the result is judged, so the handle is released after a failed write too.
        CloseHandle(file);
        // A short write counts as failure.
        return wrote && written == text.size() ? S_OK : E_FAIL;
    }

private:
    ~ShellLink() = default;

    std::u16string target_;
    std::u16string arguments_;
    std::u16string directory_;
    std::u16string description_;
};

} // namespace

namespace plat::detail {

HRESULT createShellLink(const IID& iid, void** object) {
    auto* link = new ShellLink;
    const HRESULT result = link->QueryInterface(iid, object);
    // QueryInterface adds a reference only on success, so after this Release the link outlives the
    // call only when the caller received an interface.
    static_cast<IShellLinkW*>(link)->Release();
    return result;
}

} // namespace plat::detail

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int folder, BOOL create) {
    noteCall(__func__);
    if (path == nullptr || folder != CSIDL_COMMON_PROGRAMS) {
        return FALSE;
    }
    WCHAR profile[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(u"ALLUSERSPROFILE", profile, MAX_PATH);
    // The length is used only when the value fitted, so the buffer is never read past its end.
    // Example: "C:\ProgramData" gives "C:\ProgramData\Start Menu\Programs".
    const std::u16string programs =
        std::u16string(profile, length < MAX_PATH ? length : 0) + u"\\Start Menu\\Programs";
    // Zero means the variable is unset and MAX_PATH or more means it did not fit; the joined path
    // must also leave room for its terminator.
    if (length == 0 || length >= MAX_PATH || programs.size() >= MAX_PATH) {
        return FALSE;
    }
    if (create) {
        // The parent "Start Menu" folder is made before "Programs"; failures, such as a folder
        // that already exists, are ignored.
        const std::u16string menu = programs.substr(0, programs.rfind(u'\\'));
        CreateDirectoryW(menu.c_str(), nullptr);
        CreateDirectoryW(programs.c_str(), nullptr);
    }
    plat::detail::copyOut(programs, path, MAX_PATH);
    return TRUE;
}
