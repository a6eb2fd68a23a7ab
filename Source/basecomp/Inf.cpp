/*
 * Opens an INF file through the setup API and gathers what later install steps read from it. The
 * constructor resolves the path, keeps its directory as the source of copied files, opens the INF
 * and calls ReadVersion. ReadVersion reads the [Version] texts and lists the sections that copy
 * files, add services or hold software settings. The service queries use those lists, and
 * FileQueueCallback records queue errors in the process-wide static fields.
 */
#include "Source/basecomp/Inf.h"

#include "Source/basecomp/PathParts.h"
#include "platform/file.h"
#include "platform/profile.h"

std::vector<CStr> CInf::fileErrors_;
int CInf::fileErrorFlag_ = 0;
int CInf::ignoreDeleteErrors_ = 0;
int CInf::needMediaCount_ = 0;

namespace {

constexpr DWORD kPathChars = 260;
constexpr DWORD kVersionChars = 4096;
constexpr DWORD kSectionNameChars = 16384;

// The [Version] line's text; false when it cannot be read.
bool versionText(HINF inf, const WCHAR* key, CStr* text)
{
    const BOOL read = SetupGetLineTextW(nullptr, inf, u"Version", key, text->OpenBuffer(kVersionChars),
                                        kVersionChars, nullptr);
    text->CloseBuffer();
    if (!read) {
        text->clear();
    }
    return read != FALSE;
}

const WCHAR* nonEmpty(const CStr& text)
{
    return text.empty() ? nullptr : text.Text();
}

} // namespace

CInf::CInf(const WCHAR* infPath)
{
    // Each new CInf clears these two flags but keeps fileErrors_ and needMediaCount_.
    ignoreDeleteErrors_ = 0;
    fileErrorFlag_ = 0;
    WCHAR* full = infPath_.OpenBuffer(kPathChars);
    const DWORD length = GetFullPathNameW(infPath, kPathChars, full, nullptr);
    // A result of kPathChars or more means the full path did not fit. The path is then dropped and
    // the INF is never opened.
    infPath_.CloseBuffer(length < kPathChars ? length : 0);
    if (length >= kPathChars) {
        infPath_.clear();
    }
    const PathParts parts = SplitPath(infPath_.Text());
    sourceDirectory_ = parts.drive;
    sourceDirectory_ += parts.directory;
    if (!infPath_.empty()) {
        // With no path, inf_ stays INVALID_HANDLE_VALUE, which IsOpen and ReadVersion test.
        inf_ = SetupOpenInfFileW(infPath_.Text(), nullptr, INF_STYLE_WIN4, nullptr);
    }
    ReadVersion();
}

CInf::~CInf()
{
    if (inf_ != INVALID_HANDLE_VALUE) {
        SetupCloseInfFile(inf_);
    }
}

int CInf::IsOpen()
{
    return inf_ != INVALID_HANDLE_VALUE ? 1 : 0;
}

const WCHAR* CInf::GetSignature()
{
    return nonEmpty(signature_);
}

const WCHAR* CInf::GetClass()
{
    return nonEmpty(className_);
}

const WCHAR* CInf::GetClassGuid()
{
    return nonEmpty(classGuid_);
}

int CInf::ReadVersion()
{
    if (inf_ == INVALID_HANDLE_VALUE) {
        return 0;
    }
    bool read = versionText(inf_, u"Signature", &signature_);
    // Reading stops at the first missing text and leaves the later texts empty. The section lists
    // are collected either way, and only the return value shows the failure.
    if (read) {
        read = versionText(inf_, u"Class", &className_);
    }
    if (read) {
        read = versionText(inf_, u"ClassGUID", &classGuid_);
    }
    CollectCopyFilesSections();
    CollectServiceSections();
    CollectSoftwareSettingsSections();
    return read ? 1 : 0;
}

std::vector<CStr> CInf::sectionNames() const
{
    std::u16string names(kSectionNameChars, u'\0');
    GetPrivateProfileSectionNamesW(names.data(), kSectionNameChars, infPath_.Text());
    std::vector<CStr> list;
    // The profile call fills a list of null-terminated names that ends with an empty one. Each
    // step skips one name and its terminator.
    for (const WCHAR* name = names.data(); *name != u'\0'; name += CStr(name).Length() + 1) {
        list.emplace_back(name);
    }
    return list;
}

void CInf::collectSectionsWithKey(const WCHAR* key, std::vector<CStr>& found) const
{
    for (const CStr& name : sectionNames()) {
        INFCONTEXT context{};
        // The names come from the profile call, while the key test goes through the open INF
        // handle.
        if (SetupFindFirstLineW(inf_, name.Text(), key, &context)) {
            found.push_back(name);
        }
    }
}

int CInf::CollectCopyFilesSections()
{
    collectSectionsWithKey(u"CopyFiles", copyFilesSections_);
    return 1;
}

int CInf::CollectServiceSections()
{
    collectSectionsWithKey(u"AddService", serviceSections_);
    return 1;
}

int CInf::CollectSoftwareSettingsSections()
{
    for (const CStr& name : sectionNames()) {
        // A FindNoCase result of 0 or more means the text appears anywhere in the name, not only
        // at its end.
        if (name.FindNoCase(u".SoftwareSettings") >= 0) {
            settingsSections_.push_back(name);
        }
    }
    return 1;
}

bool CInf::findAddServiceLine(const WCHAR* section, INFCONTEXT* context) const
{
    if (section == nullptr) {
        if (serviceSections_.empty()) {
            return false;
        }
        section = serviceSections_.front().Text();
    }
    return SetupFindFirstLineW(inf_, section, u"AddService", context) != FALSE;
}

int CInf::GetServiceName(const WCHAR* section, WCHAR* buffer, DWORD size)
{
    INFCONTEXT context{};
    if (!findAddServiceLine(section, &context)) {
        return 0;
    }
    return SetupGetStringFieldW(&context, 1, buffer, size, nullptr) ? 1 : 0;
}

int CInf::GetServiceStartType(const WCHAR* section, int* startType)
{
    INFCONTEXT context{};
    if (!findAddServiceLine(section, &context)) {
        return 0;
    }
    WCHAR installSection[255] = {};
    // Field 3 of the AddService line names the service-install section. The same context is then
    // moved to that section's StartType line.
    if (!SetupGetStringFieldW(&context, 3, installSection, 255, nullptr) ||
        !SetupFindFirstLineW(inf_, installSection, u"StartType", &context)) {
        return 0;
    }
    INT value = 0;
    if (!SetupGetIntField(&context, 1, &value)) {
        return 0;
    }
    *startType = value;
    return 1;
}

UINT CInf::FileQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR /*param2*/)
{
    const auto* paths = reinterpret_cast<const FILEPATHS_W*>(param1);
    switch (notification) {
    case SPFILENOTIFY_DELETEERROR:
        // Delete errors are skipped either way; ignoreDeleteErrors_ only keeps them from being
        // logged and flagged.
        if (!ignoreDeleteErrors_) {
            CStr message = u"File Delete Error: ";
            message += CStr(paths != nullptr ? paths->Target : nullptr);
            fileErrors_.push_back(message);
            fileErrorFlag_ = 1;
        }
        return FILEOP_SKIP;
    case SPFILENOTIFY_COPYERROR: {
        CStr message = u"File Copy Error: ";
        message += CStr(paths != nullptr ? paths->Source : nullptr);
        message += u" --> ";
        message += CStr(paths != nullptr ? paths->Target : nullptr);
        fileErrors_.push_back(message);
        fileErrorFlag_ = 1;
        return FILEOP_SKIP;
    }
    case SPFILENOTIFY_NEEDMEDIA:
        // The first media request goes ahead; each later one raises the error flag and skips the
        // file.
        if (++needMediaCount_ > 1) {
            fileErrorFlag_ = 1;
            return FILEOP_SKIP;
        }
        return FILEOP_DOIT;
    case SPFILENOTIFY_FILEOPDELAYED:
        // A delayed operation marks the CInf given as context as needing a reboot; without a
        // context the operation is only allowed.
        if (context != nullptr) {
            static_cast<CInf*>(context)->rebootNeeded_ = 1;
        }
        return FILEOP_DOIT;
    default:
        return FILEOP_DOIT;
    }
}
