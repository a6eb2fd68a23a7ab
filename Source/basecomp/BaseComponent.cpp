/*
 * Implements the component object the host drives. Initialise reads command-line switches, opens
 * the log, loads the package definition and install.xml, and caches the present devices.
 * GetProperty dispatches numbered queries to the text, version, status and value getters. Install
 * picks the INF, plug-and-play or variant path from installType_ and then runs an optional
 * shell-execute file. presentDevices_ is shared by the hardware checks and the driver update, and
 * is built on first lookup when empty. log_ is owned until a host log is adopted through property
 * 9; after that, Cleanup leaves it alone.
 */
#include "Source/basecomp/BaseComponent.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Source/basecomp/Console.h"
#include "Source/basecomp/FileChecks.h"
#include "Source/basecomp/FileVersionRecord.h"
#include "Source/basecomp/Inf.h"
#include "Source/basecomp/LocalizedMessages.h"
#include "Source/basecomp/PnPDriver.h"
#include "Source/basecomp/ServiceControl.h"
#include "Source/basecomp/TextUtilities.h"
#include "platform/command_line.h"
#include "platform/shell_execute.h"
#include "platform/system_info.h"

namespace {

// Byte size of the hardware-id buffer, 1024 UTF-16 units; BuildPnPDeviceList passes it as the size
// and derives the unit count from it.
constexpr DWORD kHardwareIdBufferBytes = 2048;

size_t textLength(const WCHAR* text) {
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

// Copies the text with its terminator when it is shorter than the buffer.
int copyAnswer(const WCHAR* text, WCHAR* buffer, DWORD length) {
    if (text == nullptr || buffer == nullptr) {
        return 0;
    }
    const size_t size = textLength(text);
    // The terminator needs one more unit: "abc" (3 units) fits a length of 4 but not 3, which
    // answers 0 and leaves the buffer untouched.
    if (size >= length) {
        return 0;
    }
    std::memcpy(buffer, text, (size + 1) * sizeof(WCHAR));
    return 1;
}

// Copies a message into the caller's buffer, cut to its length.
void copyMessage(const WCHAR* text, WCHAR* buffer, DWORD length) {
    if (buffer == nullptr || length == 0) {
        return;
    }
    // Keeps room for the terminator: "abcdefg" with length 5 copies "abcd"; a null text writes an
    // empty string.
    const size_t size = text == nullptr ? 0 : std::min<size_t>(textLength(text), length - 1);
    if (size != 0) {
        std::memcpy(buffer, text, size * sizeof(WCHAR));
    }
    buffer[size] = u'\0';
}

// False for a null text, so a missing command line turns every switch off.
bool containsNoCase(const WCHAR* text, const WCHAR* pattern) {
    return text != nullptr && FindNoCase(text, pattern) >= 0;
}

} // namespace

// Starts with a log of its own whose verbose file gets a temporary name. ownsLog_ starts at 1, so
// Cleanup closes and deletes this log unless a host log was adopted.
CBaseComponent::CBaseComponent() : log_(new CCmpLog(nullptr, nullptr)) {}

CBaseComponent::~CBaseComponent() {
    // Cleanup nulls both pointers, so a Cleanup called before destruction leaves nothing for this
    // call to delete again.
    Cleanup();
}

int CBaseComponent::Initialise() {
    const WCHAR* commandLine = GetCommandLineW();
    // Verbose must be set before Open below, because Open opens the verbose file only while
    // verbose logging is on.
    if (containsNoCase(commandLine, u"/verbose_log")) {
        log_->SetVerbose(1);
    }
    if (containsNoCase(commandLine, u"/consoleout")) {
        OpenConsole();
    }
    // Read once here; InstallPnPDrivers uses it to keep devices whose driver belongs to another
    // service.
    noOverwrite_ = containsNoCase(commandLine, u"/no_overwrite") ? 1 : 0;

    // Opened before the first Log, since lines sent to a file that is not open are dropped.
    log_->Open();
    log_->Log(1, 0, __FILE__, __LINE__, noOverwrite_ != 0 ? "\r\n/no_overwrite DETECTED\r\n"
                                                           : "\r\n/no_overwrite ABSENT\r\n");

    log_->Log(1, 0, __FILE__, __LINE__, "Detecting if 64-bit operating system... \r\n");
    osIs64Bit_ = GetOSBitness();

    // result starts at 1. A missing package file or install.xml is only logged; only a file that
    // is found but fails to read turns it to 0.
    int result = 1;
    WCHAR packageFile[MAX_PATH] = {};
    log_->Log(1, 0, __FILE__, __LINE__, "Locating package definition file %s... ", "");
    if (FindPackageFile(packageFile, MAX_PATH) != 0) {
        log_->Log(2, 0, __FILE__, __LINE__, "Done.\r\n");
        log_->Log(1, 0, __FILE__, __LINE__, "    - Reading package definition file %s... ",
                  AnsiText(packageFile).c_str());
        // ReadPackageDefinition answers 0 on success, so any nonzero code is the failure.
        if (ReadPackageDefinition(packageFile) != 0) {
            log_->Log(2, 0, __FILE__, __LINE__, "Failed!\r\n");
            result = 0;
        } else {
            log_->Log(2, 0, __FILE__, __LINE__, "Done.\r\n");
        }
    } else {
        log_->Log(2, 0, __FILE__, __LINE__, "Failed!\r\n");
    }

    // A relative name, so it is looked for in the current directory.
    const WCHAR* const installXml = u"install.xml";
    log_->Log(1, 0, __FILE__, __LINE__, "Checking for install.xml... ");
    if (!FileExists(installXml)) {
        log_->Log(2, 0, __FILE__, __LINE__, "Not found.\r\n");
    } else {
        log_->Log(2, 0, __FILE__, __LINE__, "Found.\r\n");
        log_->Log(1, 0, __FILE__, __LINE__, "    - Reading installer XML %s... ", AnsiText(installXml).c_str());
        if (ReadInstallXml(installXml) != 0) {
            log_->Log(2, 0, __FILE__, __LINE__, "Failed!\r\n");
            result = 0;
        } else {
            log_->Log(2, 0, __FILE__, __LINE__, "Done.\r\n");
        }
    }

    // Devices are listed only when the package names some; otherwise FindPresentDevice builds the
    // list on its first lookup.
    if (!supportedDevices_.empty()) {
        log_->Log(1, 0, __FILE__, __LINE__, "Building PnP device list... ");
        BuildPnPDeviceList(false);
        log_->Log(2, 0, __FILE__, __LINE__, "Done.\r\n");
    }
    return result;
}

void CBaseComponent::Cleanup() {
    // A host log adopted through property 9 is not owned and is left open for the host.
    if (ownsLog_ != 0 && log_ != nullptr) {
        log_->Close();
        delete log_;
    }
    log_ = nullptr;
    delete packageReader_;
    packageReader_ = nullptr;
}

int CBaseComponent::Install(DWORD first, void* second, WCHAR* message, DWORD length, const WCHAR* language) {
    log_->Log(4, 0, __FILE__, __LINE__, "Initiating installation... ");
    int result = 0;
    // installType_ comes from SetInfFile. The default -1, or any value outside 1 to 3, fails with
    // localized message 0, and its English copy goes to the log.
    switch (installType_) {
    case 1:
        log_->Log(0, 0, __FILE__, __LINE__, "\r\n");
        log_->Log(2, 0, __FILE__, __LINE__, "Type=LEGACY\r\n");
        result = InstallInf(first, second, message, length, language);
        break;
    case 2:
        log_->Log(0, 0, __FILE__, __LINE__, "\r\n");
        log_->Log(2, 0, __FILE__, __LINE__, "Type=PNP\r\n");
        result = InstallPnPDrivers(first, second, message, length, language);
        break;
    case 3:
        // A virtual device installs as a legacy INF does.
        log_->Log(0, 0, __FILE__, __LINE__, "\r\n");
        log_->Log(2, 0, __FILE__, __LINE__, "Type=LEGACY\r\n");
        result = InstallInfVariant(first, second, message, length, language);
        break;
    default:
        copyMessage(GetLocalizedText(0, language), message, length);
        log_->Log(4, 0, __FILE__, __LINE__, "\r\n");
        log_->Log(4, 2, __FILE__, __LINE__, "%s\r\n", AnsiText(GetLocalizedText(0, u"en")).c_str());
        break;
    }
    // The shell-execute file runs after any install path, even a failed one. Its failure replaces
    // the result with 0 and message 8; its success keeps the install result.
    if (shellExecuteFile_[0] != u'\0') {
        log_->Log(1, 0, __FILE__, __LINE__, "Executing ShellExecute command - open %s... ",
                  AnsiText(shellExecuteFile_).c_str());
        const auto shell = reinterpret_cast<UINT_PTR>(
            ShellExecuteW(nullptr, u"open", shellExecuteFile_, nullptr, shellExecuteDirectory_, SW_HIDE));
        // ShellExecuteW reports failure as a value of 32 or less.
        if (shell <= 32) {
            copyMessage(GetLocalizedText(8, language), message, length);
            log_->Log(2, 0, __FILE__, __LINE__, "Failed!\r\n");
            return 0;
        }
        log_->Log(2, 0, __FILE__, __LINE__, "Done.\r\n");
    }
    return result;
}

namespace {

// The INF whole, or its section when one is named; 2 when the package or
// the INF asks for a restart.
int installInfFile(const CStr& infFile, const CStr& section, int pnpMode, int rebootRequired) {
    // An INF that does not open answers 0 and writes no message.
    CInf inf(infFile.Text());
    if (inf.IsOpen() == 0) {
        return 0;
    }
    inf.SetPnPMode(pnpMode);
    int reboot = 0;
    // An empty section name installs the whole INF; otherwise only the named section is installed.
    const int installed =
        section.empty() ? inf.InstallAll(&reboot) : inf.InstallSection(section.Text(), &reboot, 0);
    if (installed == 0) {
        return 0;
    }
    // Example: with rebootRequired_ 0 and the INF reporting reboot 1, the answer is 2.
    return rebootRequired != 0 || reboot != 0 ? 2 : 1;
}

} // namespace

int CBaseComponent::InstallInf(DWORD, void*, WCHAR*, DWORD, const WCHAR*) {
    // Plug-and-play mode 0; the variant below passes 1 with the same file and section.
    return installInfFile(infFile_, infSection_, 0, rebootRequired_);
}

int CBaseComponent::InstallPnPDrivers(DWORD, void*, WCHAR* message, DWORD length, const WCHAR* language) {
    // Without supported devices there is nothing to update, so message 4 goes to both the caller
    // and the log.
    if (supportedDevices_.empty()) {
        copyMessage(GetLocalizedText(4, language), message, length);
        log_->Log(4, 0, __FILE__, __LINE__, "%s\r\n", AnsiText(GetLocalizedText(4, language)).c_str());
        return 0;
    }
    // Collects the hardware ids of the devices to update, then installs them all in one call after
    // the loop.
    CWin2000PnPDriver driver(infFile_.Text(), 0);
    int skipped = 0;
    WCHAR packageService[256] = {};
    // The package INF's service name is read only once, and only when a device first needs the
    // no-overwrite check.
    bool packageServiceRead = false;
    for (const CStr& hardwareId : supportedDevices_) {
        PnPDeviceEntry entry;
        // Ids with no present device are left out and never reach the driver.
        if (!FindPresentDevice(hardwareId.Text(), &entry)) {
            continue;
        }
        // The check runs only with /no_overwrite, a valid device-info set and driver flag 0x100000
        // clear; in any other case the device is updated.
        if (noOverwrite_ != 0 && entry.device.set != nullptr && entry.device.set != INVALID_HANDLE_VALUE &&
            entry.device.HasDriverFlag(0x100000) == 0) {
            // A device whose current driver belongs to another service stays.
            if (!packageServiceRead) {
                CInf(infFile_.Text()).GetServiceName(nullptr, packageService, 256);
                packageServiceRead = true;
            }
            WCHAR currentService[256] = {};
            CInf(entry.device.driverDetail.InfFileName).GetServiceName(nullptr, currentService, 256);
            // Service names are compared ignoring case. A mismatch skips the device and sets
            // skipped, which is passed to Install.
            if (CStr(packageService).CompareNoCase(currentService) != 0) {
                skipped = 1;
                continue;
            }
        }
        driver.AddHardwareId(hardwareId.Text());
    }
    // Only kInstalled succeeds; each failure code selects its own localized message.
    const int result = driver.Install(noOverwrite_, skipped);
    switch (result) {
    case CWin2000PnPDriver::kInstalled:
        // A restart required by the package or reported by the driver update turns success into 2.
        return rebootRequired_ != 0 || driver.RebootNeeded() != 0 ? 2 : 1;
    case CWin2000PnPDriver::kNothingToInstall:
        copyMessage(GetLocalizedText(6, language), message, length);
        return 0;
    case CWin2000PnPDriver::kLibraryNotLoaded:
    case CWin2000PnPDriver::kUpdateFunctionMissing:
        copyMessage(GetLocalizedText(5, language), message, length);
        return 0;
    case CWin2000PnPDriver::kUpdateFailed:
        copyMessage(GetLocalizedText(7, language), message, length);
        return 0;
    // Any other code fails with no message written.
    default:
        return 0;
    }
}

int CBaseComponent::InstallInfVariant(DWORD, void*, WCHAR*, DWORD, const WCHAR*) {
    return installInfFile(infFile_, infSection_, 1, rebootRequired_);
}

int CBaseComponent::GetProperty(DWORD id, void* buffer, DWORD length, const WCHAR* language) {
    // A host that passes no buffer gets no answer, whatever it asks.
    if (buffer == nullptr) {
        return 0;
    }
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
        // Properties 6 to 8 write one DWORD into the buffer and answer 1. Properties 6 and 7 both
        // give silentCapable_; property 8 gives 1.
        const DWORD value = id == 6 ? GetPropertyValue6() : id == 7 ? GetPropertyValue7() : GetPropertyValue8();
        std::memcpy(buffer, &value, sizeof value);
        return 1;
    }
    case 9:
        // Property 9 carries a log object instead of a data buffer.
        AdoptHostLog(static_cast<CCmpLog*>(buffer));
        return 1;
    default:
        return 0;
    }
}

const WCHAR* CBaseComponent::translatedText(const WCHAR* group, const WCHAR* entry, const WCHAR* language,
                                            bool cdata) const {
    // Answers null until a package definition has been read.
    if (packageReader_ == nullptr) {
        return nullptr;
    }
    const CBrlXMLNode* package = packageReader_->FindChild(nullptr, u"brl_package");
    const CBrlXMLNode* texts = package != nullptr ? packageReader_->FindChild(package, group) : nullptr;
    if (texts == nullptr) {
        return nullptr;
    }
    // Example: a request for "de" finds only an "en" entry and returns the English text; with
    // neither entry the answer is null.
    const CBrlXMLNode* translated = packageReader_->FindChild(texts, entry, u"lang", language);
    if (translated == nullptr) {
        translated = packageReader_->FindChild(texts, entry, u"lang", u"en");
    }
    if (translated == nullptr) {
        return nullptr;
    }
    // Descriptions are read from a #CDATA child and names from the first child; either must be a
    // text node.
    const CBrlXMLNode* text =
        cdata ? packageReader_->FindChild(translated, u"#CDATA") : translated->FirstChild();
    if (text == nullptr || text->Kind() != CBrlXMLNode::KindText) {
        return nullptr;
    }
    return text->Text();
}

int CBaseComponent::GetName(WCHAR* buffer, DWORD length, const WCHAR* language) {
    return copyAnswer(translatedText(u"name", u"name_xlate", language, false), buffer, length);
}

int CBaseComponent::GetDescription(WCHAR* buffer, DWORD length, const WCHAR* language) {
    return copyAnswer(translatedText(u"description", u"description_xlate", language, true), buffer, length);
}

int CBaseComponent::GetCandidateText(WCHAR* buffer, DWORD length) {
    // The candidate text is the installed file's version, not the package's; an empty version
    // answers 0.
    const CFileVersionRecord installed(installedFilePath_.Text());
    const CStr version = installed.FileVersionText();
    if (version.empty()) {
        return 0;
    }
    return copyAnswer(version.Text(), buffer, length);
}

int CBaseComponent::GetVersion(WCHAR* buffer, DWORD length) {
    if (packageReader_ == nullptr) {
        return 0;
    }
    const CBrlXMLNode* package = packageReader_->FindChild(nullptr, u"brl_package");
    const CBrlXMLNode* version = package != nullptr ? packageReader_->FindChild(package, u"version") : nullptr;
    // The package version is the value attribute of brl_package/version; a missing or empty value
    // answers 0.
    const WCHAR* value = version != nullptr ? version->GetAttribute(u"value") : nullptr;
    if (value == nullptr || value[0] == 0) {
        return 0;
    }
    return copyAnswer(value, buffer, length);
}

int CBaseComponent::GetInstallStatus(InstallStatus* status, DWORD size, const WCHAR* language) {
    // The host's record must hold at least sizeof(InstallStatus) bytes.
    if (status == nullptr || size < sizeof(InstallStatus)) {
        return 0;
    }
    // 1024 units, so messages are cut to 1023 characters plus a terminator.
    constexpr DWORD kTextChars = sizeof status->text / sizeof(WCHAR);
    status->text[0] = u'\0';
    log_->Log(3, 0, __FILE__, __LINE__, "    - Is operating system supported...\r\n ");
    // An unsupported system, or too little disk space below, answers at once with state 7 and its
    // message. The later checks do not run.
    if (!IsOSSupported()) {
        log_->Log(4, 0, __FILE__, __LINE__, "Operating System NOT Supported...\r\n\r\n");
        status->state = 7;
        copyMessage(LocalizedMessages[1][GetLanguageIndex(language)], status->text, kTextChars);
        return 1;
    }
    log_->Log(3, 0, __FILE__, __LINE__, "    - Is necessary disk space available... \r\n");
    if (!HasDiskSpace(nullptr)) {
        log_->Log(4, 0, __FILE__, __LINE__, "Necessary disk space available - No\r\n\r\n");
        status->state = 7;
        copyMessage(LocalizedMessages[2][GetLanguageIndex(language)], status->text, kTextChars);
        return 1;
    }
    log_->Log(4, 0, __FILE__, __LINE__, "Necessary disk space IS available\r\n");
    log_->Log(3, 0, __FILE__, __LINE__, "    - Is hardware present... \r\n");
    const bool present = IsHardwarePresent() != 0;
    log_->Log(4, 0, __FILE__, __LINE__, present ? "Hardware IS present\r\n" : "Hardware NOT present\r\n");
    log_->Log(3, 0, __FILE__, __LINE__, "    - Is component already installed... ");
    const bool installed = IsInstalled() != 0;
    log_->Log(4, 0, __FILE__, __LINE__,
              installed ? "Component IS already installed\r\n" : "Component NOT already installed\r\n");
    log_->Log(3, 0, __FILE__, __LINE__, "    - Is component marked for removal... ");
    const bool marked = IsMarkedForRemoval() != 0;
    log_->Log(4, 0, __FILE__, __LINE__,
              marked ? "Component IS marked for removal\r\n" : "Component NOT marked for removal\r\n");
    log_->Log(3, 0, __FILE__, __LINE__, "    - Installed component version status... ");
    // 0 means older or unknown; the log reports both as Older.
    const int version = CompareInstalledVersion();
    log_->Log(4, 0, __FILE__, __LINE__,
              version == 1   ? "Component version is Same\r\n"
              : version == 2 ? "Component version is Newer\r\n"
                             : "Component version is Older\r\n");
    // CanInstall and CheckDependencies each get a 4096-unit buffer. A first unit left at 0 means
    // they wrote no text.
    std::u16string canText(4096, u'\0');
    const bool allowed = CanInstall(canText.data(), 4096, language) != 0;
    log_->Log(3, 0, __FILE__, __LINE__, "    - Checking dependency list... ");
    std::u16string dependencyText(4096, u'\0');
    const bool dependenciesMet = CheckDependencies(dependencyText.data(), 4096, language) != 0;
    log_->Log(4, 0, __FILE__, __LINE__, dependenciesMet ? "Done.\r\n\r\n" : "Failed!\r\n\r\n");

    // Example: present, allowed, installed and version 2 gives state 3; installed with the
    // hardware absent gives state 4.
    status->state = 8;
    if (present) {
        if (!allowed) {
            status->state = 7;
            if (canText[0] != u'\0') {
                copyMessage(canText.c_str(), status->text, kTextChars);
            }
        }
        // A pending removal overrides the CanInstall outcome with state 7 and message 3.
        if (marked) {
            status->state = 7;
            copyMessage(LocalizedMessages[3][GetLanguageIndex(language)], status->text, kTextChars);
        } else if (allowed) {
            // Not installed gives 5; installed gives 1 when the version is the same, 3 when newer,
            // and 2 when older or unknown.
            status->state = !installed ? 5 : version == 1 ? 1 : version == 2 ? 3 : 2;
        }
    } else {
        status->state = installed ? 4 : 6;
    }
    // Failed dependencies override every state above with 6. Their text replaces any earlier
    // message when they wrote one.
    if (!dependenciesMet) {
        status->state = 6;
        if (dependencyText[0] != u'\0') {
            copyMessage(dependencyText.c_str(), status->text, kTextChars);
        }
    }
    return 1;
}

DWORD CBaseComponent::GetPropertyValue6() {
    return static_cast<DWORD>(silentCapable_);
}

DWORD CBaseComponent::GetPropertyValue7() {
    return static_cast<DWORD>(silentCapable_);
}

DWORD CBaseComponent::GetPropertyValue8() {
    return 1;
}

int CBaseComponent::HasDiskSpace(const WCHAR* directory) {
    // A requirement of 0 passes without querying the disk.
    if (requiredDiskSpace_ == 0) {
        return 1;
    }
    const uint64_t freeKilobytes = GetDiskFreeBytes(directory) / 1024;
    // Free bytes are compared in whole kilobytes: 5,000,000 bytes give 4882 KB, which meets 4882
    // but not 4883. The requirement is read as unsigned 32-bit.
    return freeKilobytes >= static_cast<uint64_t>(static_cast<uint32_t>(requiredDiskSpace_)) ? 1 : 0;
}

int CBaseComponent::IsHardwarePresent() {
    // An empty list means the package needs no hardware.
    if (supportedDevices_.empty()) {
        return 1;
    }
    for (const CStr& hardwareId : supportedDevices_) {
        PnPDeviceEntry entry;
        if (FindPresentDevice(hardwareId.Text(), &entry)) {
            return 1;
        }
    }
    return 0;
}

int CBaseComponent::IsInstalled() {
    CInf inf(infFile_.Text());
    if (inf.IsOpen()) {
        // The stored service name wins; otherwise the INF's service name is read straight into the
        // string's buffer.
        CStr service = serviceName_;
        if (service.empty()) {
            inf.GetServiceName(nullptr, service.OpenBuffer(MAX_PATH), MAX_PATH);
            service.CloseBuffer();
        }
        if (!service.empty()) {
            CServiceControl control(service.Text());
            // A missing service key, a disabled service or one being deleted all count as not
            // installed.
            if (!control.ServiceKeyExists() || control.IsDisabled() || control.IsMarkedForDeletion()) {
                return 0;
            }
            OSVERSIONINFOW version{};
            version.dwOSVersionInfoSize = sizeof version;
            // Above major version 4, a plug-and-play install type (2) whose INF has a class and
            // class GUID defers to the device-count check.
            GetVersionExW(&version);
            if (version.dwMajorVersion > 4 && inf.GetClass() != nullptr && inf.GetClassGuid() != nullptr &&
                installType_ == 2) {
                return CheckServiceDeviceCount(service.Text());
            }
            return 1;
        }
    }
    // Reached when the INF does not open or names no service; the installed file's presence then
    // decides.
    return FileExists(installedFilePath_.Text()) ? 1 : 0;
}

int CBaseComponent::IsMarkedForRemoval() {
    CInf inf(infFile_.Text());
    WCHAR service[MAX_PATH] = {};
    // Without a service name nothing can be marked for removal.
    if (!inf.GetServiceName(nullptr, service, MAX_PATH) || service[0] == u'\0') {
        return 0;
    }
    return CServiceControl(service).IsMarkedForDeletion() ? 1 : 0;
}

int CBaseComponent::CompareInstalledVersion() {
    const CFileVersionRecord installed(installedFilePath_.Text());
    if (!installed.HasVersion()) {
        return 0;
    }
    WCHAR version[255] = {};
    if (!GetVersion(version, 255)) {
        return 0;
    }
    // Up to four decimal parts a.b.c.d, the missing ones 0.
    DWORD parts[4] = {};
    const WCHAR* text = version;
    for (DWORD& part : parts) {
        // Digits accumulate into the current part, and parsing stops at the first character that
        // is neither a digit nor a dot. Example: "5.1.2600" gives {5, 1, 2600, 0}.
        for (; *text >= u'0' && *text <= u'9'; ++text) {
            part = part * 10 + static_cast<DWORD>(*text - u'0');
        }
        if (*text != u'.') {
            break;
        }
        ++text;
    }
    // Packs major and minor into the high DWORD and build and revision into the low one. Example:
    // 5.1.2600.0 gives 0x00050001 and 0x0A280000; the second and fourth parts are masked to 16
    // bits.
    const CFileVersionRecord package(0, 0, (parts[0] << 16) | (parts[1] & 0xFFFF), (parts[2] << 16) | (parts[3] & 0xFFFF),
                                     0, 0, nullptr, 0, 0);
    if (installed.IsSameVersion(package)) {
        return 1;
    }
    // Sameness is checked first, so only a differing installed version can be reported newer (2);
    // anything else is 0.
    return installed.IsNewerThan(package) ? 2 : 0;
}

int CBaseComponent::CanInstall(WCHAR*, DWORD, const WCHAR*) {
    return 1;
}

void CBaseComponent::SetSilentCapable(int32_t value) {
    silentCapable_ = value;
}

void CBaseComponent::SetRequiredDiskSpace(int32_t kilobytes) {
    requiredDiskSpace_ = kilobytes;
}

void CBaseComponent::SetRebootRequired(int32_t value) {
    rebootRequired_ = value;
}

void CBaseComponent::SetInstalledFilePath(const WCHAR* path) {
    installedFilePath_ = path;
}

// The install type chosen here selects the path Install takes.
void CBaseComponent::SetInfFile(const WCHAR* infFile, int32_t installType) {
    infFile_ = infFile;
    installType_ = installType;
}

void CBaseComponent::AddSupportedDevice(const WCHAR* hardwareId) {
    supportedDevices_.emplace_back(hardwareId);
}

void CBaseComponent::AddSupportedOS(const OSDescription& os) {
    supportedOS_.push_back(os);
}

const WCHAR* CBaseComponent::GetInfFile() {
    return infFile_.Text();
}

void CBaseComponent::AdoptHostLog(CCmpLog* hostLog) {
    // Nothing changes unless this component logs verbosely; a non-verbose component keeps its own
    // log.
    if (log_ == nullptr || !log_->IsVerbose()) {
        return;
    }
    // Merges this component's verbose lines into the host's verbose file while log_ still points
    // at the component's own log. The lines are appended when that file already exists.
    log_->MoveVerboseLog(hostLog->GetVerboseLogName(), hostLog->GetVerboseLogDirectory());
    // ownsLog_ becomes 0 below, so Cleanup never deletes the host's log.
    if (ownsLog_ != 0) {
        log_->Close();
        delete log_;
    }
    log_ = hostLog;
    ownsLog_ = 0;

    // The host's verbose file is then renamed, in its own directory, to the package file name plus
    // ".exe.log", cut to MAX_PATH - 1 units.
    const std::u16string name = std::u16string(packageFileName_) + u".exe.log";
    WCHAR target[MAX_PATH] = {};
    const size_t length = name.size() < MAX_PATH ? name.size() : MAX_PATH - 1;
    std::memcpy(target, name.data(), length * sizeof(WCHAR));
    const std::u16string directory = log_->GetVerboseLogDirectory();
    log_->MoveVerboseLog(target, directory.c_str());
}

int CBaseComponent::BuildPnPDeviceList(bool firstOnly) {
    // Each call starts again from a fresh enumeration and drops the previous entries.
    presentDevices_.clear();
    deviceList_.Clear();
    deviceList_.Enumerate(true);
    for (size_t index = 0; index < deviceList_.Count(); ++index) {
        WCHAR ids[kHardwareIdBufferBytes / sizeof(WCHAR)] = {};
        DWORD size = kHardwareIdBufferBytes;
        // A list that does not fit the buffer gives no ids.
        if (deviceList_.GetHardwareIds(index, ids, &size) == 0) {
            continue;
        }
        const size_t units = kHardwareIdBufferBytes / sizeof(WCHAR);
        // Forcing the last unit to 0 ends the scan even when the id list lacks its closing empty
        // string.
        ids[units - 1] = 0;
        // The ids are consecutive terminated strings ending with an empty one; each step skips one
        // id and its terminator. Example: "X&REV_01" then "X" keeps only "X", unless firstOnly is
        // set.
        for (size_t at = 0; at < units && ids[at] != 0;) {
            CStr id(ids + at);
            at += id.Length() + 1;
            if (firstOnly || (id.find(u"&REV") == CStr::npos && id.find(u"&CC") == CStr::npos)) {
                presentDevices_.push_back(PnPDeviceEntry{*deviceList_.At(index), id});
            }
            if (firstOnly) {
                break;
            }
        }
    }
    return 1;
}

int CBaseComponent::FindPresentDevice(const WCHAR* hardwareId, PnPDeviceEntry* found) {
    // An empty list is rebuilt with every id first; when no device is present, this rebuild
    // happens on every lookup.
    if (presentDevices_.empty()) {
        BuildPnPDeviceList(false);
    }
    for (const PnPDeviceEntry& entry : presentDevices_) {
        if (entry.hardwareId.CompareNoCase(hardwareId) == 0) {
            if (found != nullptr) {
                *found = entry;
            }
            return 1;
        }
    }
    return 0;
}

int CBaseComponent::CountMatchingDevices(const WCHAR* text) {
    // Rebuilds with first ids only. The list stays that way afterwards, and FindPresentDevice does
    // not rebuild it because it is not empty.
    BuildPnPDeviceList(true);
    CStr wanted(text);
    wanted.ToLower();
    int count = 0;
    for (const PnPDeviceEntry& entry : presentDevices_) {
        CStr id(entry.hardwareId);
        id.ToLower();
        // Both sides are lowered, so matching ignores case. Any substring counts, and each device
        // counts at most once because it has one entry here.
        if (id.find(wanted) != CStr::npos) {
            ++count;
        }
    }
    return count;
}
