#include "Source/basecomp/BaseComponent.h"

#include <cstring>

#include "platform/command_line.h"

namespace {

// Case-insensitive search of an ASCII switch in a wide command line.
bool containsNoCase(const WCHAR* text, const char* pattern)
{
    if (text == nullptr) {
        return false;
    }
    const size_t patternLength = std::strlen(pattern);
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    for (const WCHAR* start = text; *start != 0; ++start) {
        size_t i = 0;
        while (i < patternLength && start[i] != 0 &&
               lower(start[i]) == lower(static_cast<char16_t>(static_cast<unsigned char>(pattern[i])))) {
            ++i;
        }
        if (i == patternLength) {
            return true;
        }
    }
    return false;
}

} // namespace

CBaseComponent::CBaseComponent() : log_(new CCmpLog(nullptr, nullptr)) {}

CBaseComponent::~CBaseComponent()
{
    Cleanup();
}

int CBaseComponent::Initialise()
{
    const WCHAR* commandLine = GetCommandLineW();
    if (containsNoCase(commandLine, "/verbose_log")) {
        log_->SetVerbose(1);
    }
    noOverwrite_ = containsNoCase(commandLine, "/no_overwrite") ? 1 : 0;

    log_->Open();
    log_->Log(1, 0, __FILE__, __LINE__, noOverwrite_ != 0 ? "\r\n/no_overwrite DETECTED\r\n"
                                                           : "\r\n/no_overwrite ABSENT\r\n");
    return 1;
}

void CBaseComponent::Cleanup()
{
    if (ownsLog_ != 0 && log_ != nullptr) {
        log_->Close();
        delete log_;
    }
    log_ = nullptr;
}

int CBaseComponent::GetProperty(DWORD id, void* buffer, DWORD length, const WCHAR* language)
{
    switch (id) {
    case 1:
        return GetName(static_cast<WCHAR*>(buffer), length, language);
    case 2:
        return GetDescription(static_cast<WCHAR*>(buffer), length, language);
    case 3:
        return GetCandidateText(static_cast<WCHAR*>(buffer), length);
    case 4:
        return GetVersion(static_cast<WCHAR*>(buffer), length);
    case 5:
        return GetInstallStatus(static_cast<InstallStatus*>(buffer), length, language);
    case 6:
    case 7:
    case 8: {
        if (buffer == nullptr) {
            return 0;
        }
        const DWORD value = id == 6 ? GetPropertyValue6() : id == 7 ? GetPropertyValue7() : GetPropertyValue8();
        std::memcpy(buffer, &value, sizeof value);
        return 1;
    }
    default:
        return 0;
    }
}

// The name, description and version come from the package definition, which
// this base does not read: they are not answered.
int CBaseComponent::GetName(WCHAR*, DWORD, const WCHAR*)
{
    return 0;
}

int CBaseComponent::GetDescription(WCHAR*, DWORD, const WCHAR*)
{
    return 0;
}

int CBaseComponent::GetVersion(WCHAR*, DWORD)
{
    return 0;
}

DWORD CBaseComponent::GetPropertyValue6()
{
    return static_cast<DWORD>(silentCapable_);
}

DWORD CBaseComponent::GetPropertyValue7()
{
    return static_cast<DWORD>(silentCapable_);
}

DWORD CBaseComponent::GetPropertyValue8()
{
    return 1;
}
