/*
 * Collects hardware ids and a driver package's file names, stages those files in one directory,
 * and asks newdev.dll to update the driver of the devices matching each id. Install is the entry
 * point: it loads the library and calls StageFiles, which gathers names into stagedFiles_ through
 * AddStagedFile before copying them. Install then passes the staged INF to the update function
 * once per id. Ids added through AddHardwareId are kept without duplicates, and each update's
 * reboot request is OR'ed into rebootNeeded_.
 */
#include "Source/basecomp/PnPDriver.h"

#include <algorithm>

#include "Source/basecomp/HardwareId.h"
#include "Source/basecomp/ModuleDirectory.h"
#include "platform/error_mode.h"
#include "platform/file.h"
#include "platform/file_attributes.h"
#include "platform/module.h"
#include "platform/newdev.h"
#include "platform/profile.h"
#include "platform/setup_inf.h"

namespace {

constexpr DWORD kPathChars = 260;
constexpr DWORD kListChars = 4096;

// Version-section keys that may name the package's catalog file, each staged when present.
const WCHAR* const kCatalogKeys[] = {u"CatalogFile", u"CatalogFile.nt", u"CatalogFile.ntx86",
                                      u"CatalogFile.ntia64", u"CatalogFile.ntamd64"};

// The field's text, empty when the line has none.
CStr fieldText(const INFCONTEXT& context, DWORD field, DWORD capacity)
{
    // A failed read, such as a missing field, clears the text.
    CStr text;
    const BOOL read = SetupGetStringFieldW(&context, field, text.OpenBuffer(capacity), capacity, nullptr);
    text.CloseBuffer();
    if (!read) {
        text.clear();
    }
    return text;
}

CStr systemDirectory()
{
    CStr directory;
    const UINT length = GetSystemDirectoryW(directory.OpenBuffer(kPathChars), kPathChars);
    // GetSystemDirectoryW returns 0 on failure and the needed size when the buffer is short, so
    // any length not below kPathChars closes the buffer at length 0.
    directory.CloseBuffer(length < kPathChars ? length : 0);
    return directory;
}

} // namespace

CWin2000PnPDriver::CWin2000PnPDriver(const WCHAR* infName, int force)
{
    SetInfName(infName);
    SetForce(force);
}

CWin2000PnPDriver::~CWin2000PnPDriver() = default;

void CWin2000PnPDriver::SetInfName(const WCHAR* infName)
{
    infName_ = infName;
}

void CWin2000PnPDriver::SetForce(int force)
{
    // Any nonzero value becomes 1, the value later passed as the update call's flags.
    force_ = force != 0 ? 1 : 0;
}

void CWin2000PnPDriver::AddHardwareId(const WCHAR* hardwareId)
{
    const CStr id(hardwareId);
    if (std::find(hardwareIds_.begin(), hardwareIds_.end(), id) == hardwareIds_.end()) {
        hardwareIds_.push_back(id);
    }
}

void CWin2000PnPDriver::AddHardwareIdFromIdentifier(const WCHAR* identifier)
{
    AddHardwareId(MakeHardwareId(identifier).Text());
}

int CWin2000PnPDriver::AddStagedFile(const WCHAR* name)
{
    const CStr file(name);
    // Empty and duplicate names are ignored. The second entry is the compressed-file name:
    // "driver.sys" adds "driver.sy_", "a.ab" adds "a.ab_", and "README" adds "README._".
    if (file.empty() || std::find(stagedFiles_.begin(), stagedFiles_.end(), file) != stagedFiles_.end()) {
        return 1;
    }
    stagedFiles_.push_back(file);
    CStr compressed = file;
    const size_t dot = compressed.rfind(u'.');
    if (dot == CStr::npos) {
        compressed += u"._";
    } else if (compressed.size() - dot > 3) {
        compressed.back() = u'_';
    } else {
        compressed += u'_';
    }
    stagedFiles_.push_back(compressed);
    return 1;
}

int CWin2000PnPDriver::StageFiles(const WCHAR* directory)
{
    // The INF is read from the module's directory, while every staged name is later copied from
    // the current directory.
    AddStagedFile(infName_.Text());
    WCHAR moduleDirectory[kPathChars] = {};
    GetModuleDirectory(moduleDirectory, kPathChars);
    CStr infPath(moduleDirectory);
    infPath += u'\\';
    infPath += infName_;
    HINF inf = SetupOpenInfFileW(infPath.Text(), nullptr, INF_STYLE_WIN4, nullptr);
    if (inf != INVALID_HANDLE_VALUE) {
        INFCONTEXT line{};
        for (const WCHAR* key : kCatalogKeys) {
            if (SetupFindFirstLineW(inf, u"Version", key, &line)) {
                AddStagedFile(fieldText(line, 1, kPathChars).Text());
            }
        }
        std::u16string names(kListChars, u'\0');
        // The section names arrive as null-terminated strings ended by an empty one, which the
        // loop walks by each name's length plus one.
        GetPrivateProfileSectionNamesW(names.data(), kListChars, infPath.Text());
        std::vector<CStr> fileLists;
        for (const WCHAR* name = names.data(); *name != u'\0'; name += CStr(name).Length() + 1) {
            for (BOOL found = SetupFindFirstLineW(inf, name, u"CopyFiles", &line); found;
                 found = SetupFindNextMatchLineW(&line, u"CopyFiles", &line)) {
                for (DWORD field = 1; field <= SetupGetFieldCount(&line); ++field) {
                    const CStr entry = fieldText(line, field, kListChars);
                    INFCONTEXT first{};
                    // A CopyFiles entry starting with @ names a single file; any other entry
                    // counts as a file-list section only if the INF has a line in it.
                    if (!entry.empty() && entry.front() == u'@') {
                        AddStagedFile(entry.Substring(1, entry.size()).Text());
                    } else if (SetupFindFirstLineW(inf, entry.Text(), nullptr, &first)) {
                        fileLists.push_back(entry);
                    }
                }
            }
        }
        for (const CStr& list : fileLists) {
            for (BOOL found = SetupFindFirstLineW(inf, list.Text(), nullptr, &line); found;
                 found = SetupFindNextLine(&line, &line)) {
                // A file-list line names the destination first and optionally the source second,
                // so the source name is preferred.
                CStr file = fieldText(line, 2, kPathChars);
                if (file.empty()) {
                    file = fieldText(line, 1, kPathChars);
                }
                AddStagedFile(file.Text());
            }
        }
    }
    CreateDirectoryW(directory, nullptr);
    int result = 1;
    for (const CStr& file : stagedFiles_) {
        CStr target(directory);
        target += u'\\';
        target += file;
        // Clearing the attributes lets a read-only earlier copy be overwritten; any failed copy
        // makes the result 0.
        SetFileAttributesW(target.Text(), FILE_ATTRIBUTE_NORMAL);
        if (!CopyFileW(file.Text(), target.Text(), FALSE)) {
            result = 0;
        }
    }
    if (inf != INVALID_HANDLE_VALUE) {
        SetupCloseInfFile(inf);
    }
    return result;
}

int CWin2000PnPDriver::Install(int comparedDrivers, int skippedDevices)
{
    if (hardwareIds_.empty()) {
        // With no ids there is nothing to update, and success is reported only when both caller
        // flags are set.
        return comparedDrivers && skippedDevices ? kInstalled : kNothingToInstall;
    }
    CStr libraryPath = systemDirectory();
    libraryPath += u"\\newdev.dll";
    // Critical-error dialogs are suppressed while the library loads, and the previous mode is
    // restored right after.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    HMODULE library = LoadLibraryW(libraryPath.Text());
    SetErrorMode(previousMode);
    if (library == nullptr) {
        return kLibraryNotLoaded;
    }
    const auto update = reinterpret_cast<UpdateDriverForPlugAndPlayDevicesWFunction>(
        GetProcAddress(library, "UpdateDriverForPlugAndPlayDevicesW"));
    if (update == nullptr) {
        FreeLibrary(library);
        return kUpdateFunctionMissing;
    }
    // The staging directory sits on the system drive: a system directory of "C:\Windows\system32"
    // gives "C:\RIDURERAD\pnpdrvs".
    CStr staging = systemDirectory().Substring(0, 2);
    staging += u"\\RIDURERAD\\pnpdrvs";
    StageFiles(staging.Text());
    CStr stagedInf = staging;
    stagedInf += u'\\';
    stagedInf += infName_;
    bool allUpdated = true;
    // Every id is tried even after a failure; one failed update makes the result kUpdateFailed.
    for (const CStr& id : hardwareIds_) {
        BOOL reboot = FALSE;
        if (!update(nullptr, id.Text(), stagedInf.Text(), static_cast<DWORD>(force_), &reboot)) {
            allUpdated = false;
        }
        rebootNeeded_ |= reboot;
    }
    FreeLibrary(library);
    return allUpdated ? kInstalled : kUpdateFailed;
}
