/*
 * Creates start menu shortcuts named by an INF, and only on systems whose major version is 4.
 * CreateStartMenuItems reads the BrlStartMenuItems line of the first copy-files section, where
 * each field names an item section. For each item section, createItem builds a shell link from the
 * section's Name, Path, Args and WorkingDir lines. It saves the link as "<common
 * programs>\<Group>\<Name>.lnk". Path and WorkingDir are environment-expanded, and an expansion
 * that fails or does not fit becomes empty.
 */
#include "Source/basecomp/Inf.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/shell_link.h"
#include "platform/system_info.h"

namespace {

constexpr DWORD kPathChars = 260;

// The item section's line text of the key (field 1); empty without one.
CStr itemText(HINF inf, const WCHAR* section, const WCHAR* key)
{
    INFCONTEXT line{};
    CStr text;
    if (SetupFindFirstLineW(inf, section, key, &line)) {
        SetupGetStringFieldW(&line, 1, text.OpenBuffer(kPathChars), kPathChars, nullptr);
        text.CloseBuffer();
    }
    return text;
}

CStr expanded(const CStr& text)
{
    CStr result;
    const DWORD length = ExpandEnvironmentStringsW(text.Text(), result.OpenBuffer(kPathChars), kPathChars);
    result.CloseBuffer();
    // Zero means expansion failed; a length above kPathChars is the size that would have been
    // needed, so the text is dropped rather than left cut short.
    if (length == 0 || length > kPathChars) {
        result.clear();
    }
    return result;
}

// One link of an item section, saved below the common programs folder
// when the item names its group.
void createItem(HINF inf, const WCHAR* section)
{
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return;
    }
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        const CStr name = itemText(inf, section, u"Name");
        link->SetDescription(name.Text());
        link->SetPath(expanded(itemText(inf, section, u"Path")).Text());
        link->SetArguments(itemText(inf, section, u"Args").Text());
        link->SetWorkingDirectory(expanded(itemText(inf, section, u"WorkingDir")).Text());
        INFCONTEXT group{};
        WCHAR programs[kPathChars] = {};
        // The link is saved only when a Group line exists and the common programs folder is found;
        // otherwise it is built and released unsaved. Only the group folder itself is created, and
        // a failure there, such as the folder already existing, is ignored.
        if (SetupFindFirstLineW(inf, section, u"Group", &group) &&
            SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, FALSE)) {
            CStr folder(programs);
            folder += u'\\';
            folder += itemText(inf, section, u"Group");
            CreateDirectoryW(folder.Text(), nullptr);
            CStr linkPath = folder;
            linkPath += u'\\';
            linkPath += name;
            linkPath += u".lnk";
            file->Save(linkPath.Text(), TRUE);
        }
        file->Release();
    }
    link->Release();
}

} // namespace

int CInf::CreateStartMenuItems()
{
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // A failed version query or any major version other than 4 returns 1 without creating
    // anything.
    if (!GetVersionExW(&version) || version.dwMajorVersion != 4) {
        return 1;
    }
    // COM is initialized only around the link creation and uninitialized before the success
    // return.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        return 0;
    }
    INFCONTEXT line{};
    if (!copyFilesSections_.empty() &&
        SetupFindFirstLineW(inf_, copyFilesSections_.front().Text(), u"BrlStartMenuItems", &line)) {
        const DWORD fields = SetupGetFieldCount(&line);
        // Fields count from 1; a line "BrlStartMenuItems = A, B" has two fields and creates the
        // links of sections A then B.
        for (DWORD field = 1; field <= fields; ++field) {
            CStr item;
            SetupGetStringFieldW(&line, field, item.OpenBuffer(kPathChars), kPathChars, nullptr);
            item.CloseBuffer();
            createItem(inf_, item.Text());
        }
    }
    CoUninitialize();
    return 1;
}
