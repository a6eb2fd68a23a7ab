#pragma once

#include <cstdint>
#include <vector>

#include "Source/basecomp/CmpLog.h"
#include "Source/basecomp/DeviceInstanceList.h"
#include "Source/basecomp/Str.h"
#include "Source/basecomp/XmlReader.h"
#include "platform/types.h"

// The host's install-state record (property 5): a state and 1024 UTF-16
// characters, at least 2052 bytes.
struct InstallStatus {
    DWORD state;
    WCHAR text[1024];
};

// One operating system, supported by the package or running: the platform
// name ("nt", "nt64", "nt_x86-64" or empty), versions (-1 any) and an
// edition mask (0xFFFF any).
struct OSDescription {
    WCHAR szOSName[64];
    int32_t nMajor;
    int32_t nMinor;
    int32_t nServicePack;
    uint16_t nEdition;
};

// A present device and one of its hardware ids.
struct PnPDeviceEntry {
    W2KDEVINST device;
    CStr hardwareId;
};

// Base of the component object: answers the host's property queries, reads
// the package definition and "install.xml", keeps the present devices and
// owns the component log.
class CBaseComponent {
public:
    CBaseComponent();
    virtual ~CBaseComponent();

    CBaseComponent(const CBaseComponent&) = delete;
    CBaseComponent& operator=(const CBaseComponent&) = delete;

    // Reads the legacy switches of the process command line, opens the log,
    // reads the package definition and "install.xml" and lists the present
    // devices the package supports; 1 on success.
    virtual int Initialise();
    // Deletes the log when it is this component's own, and the package reader.
    virtual void Cleanup();

    // 0 read, 1 a package definition was already read, 3 no root, 4 no path,
    // else the reader's load code.
    virtual int ReadPackageDefinition(const WCHAR* path);
    // 0 read, 3 no root, 4 no path, else the reader's load code.
    virtual int ReadInstallXml(const WCHAR* path);
    // The first "zk*.xml" of the current directory whose top element holds
    // a brl_package element: 1 and its name in the buffer, cut to fit.
    virtual int FindPackageFile(WCHAR* buffer, DWORD length);

    // The base's own installation: 0 failed (a message in the buffer, cut
    // to its length), 1 done, 2 done and a restart is needed. Install runs
    // the path of the install type, then opens the shell-execute file.
    virtual int Install(DWORD, void*, WCHAR* message, DWORD length, const WCHAR* language);
    // Installs the INF file whole, or its install section when one is
    // named; the variant installs it as a plug-and-play package.
    virtual int InstallInf(DWORD, void*, WCHAR* message, DWORD length, const WCHAR* language);
    // Updates the drivers of the present supported devices; with
    // "/no_overwrite" a device whose driver belongs to another service stays.
    virtual int InstallPnPDrivers(DWORD, void*, WCHAR* message, DWORD length, const WCHAR* language);
    virtual int InstallInfVariant(DWORD, void*, WCHAR* message, DWORD length, const WCHAR* language);

    // Identifiers 1 to 9; 1 answered, 0 not. A null buffer is never answered.
    virtual int GetProperty(DWORD id, void* buffer, DWORD length, const WCHAR* language);
    // The text properties copy their text with its terminator only when it
    // is shorter than the buffer; else 0.
    virtual int GetName(WCHAR* buffer, DWORD length, const WCHAR* language);
    virtual int GetDescription(WCHAR* buffer, DWORD length, const WCHAR* language);
    virtual int GetCandidateText(WCHAR* buffer, DWORD length);
    virtual int GetVersion(WCHAR* buffer, DWORD length);
    virtual int GetInstallStatus(InstallStatus* status, DWORD size, const WCHAR* language);
    virtual DWORD GetPropertyValue6();
    virtual DWORD GetPropertyValue7();
    virtual DWORD GetPropertyValue8();

    // 1 when the supported list is empty or an entry matches the running
    // system's name, version, service pack and edition mask.
    virtual int IsOSSupported();
    // 1 when no space is required or the directory's volume (none: the
    // system drive) has the required kilobytes free for the caller.
    virtual int HasDiskSpace(const WCHAR* directory);
    // 1 when no devices are listed or one of them is present.
    virtual int IsHardwarePresent();
    // The INF's service (the stored one, else its first AddService) exists,
    // is enabled and not being deleted (and, for a plug-and-play class
    // package, runs every supported device); without a service, the
    // installed file exists.
    virtual int IsInstalled();
    // The service of the INF's first AddService line is being deleted.
    virtual int IsMarkedForRemoval();
    // The installed file's version against the package version: 0 older
    // (or either unknown), 1 same, 2 newer.
    virtual int CompareInstalledVersion();
    // The base allows every install and writes no text.
    virtual int CanInstall(WCHAR* text, DWORD length, const WCHAR* language);
    // 1 when "dependency.xml" of the current directory is absent or names a
    // platform whose model is the computer's; else 0 and "System model not
    // supported." in the text.
    virtual int CheckDependencies(WCHAR* text, DWORD length, const WCHAR* language);

    virtual void SetSilentCapable(int32_t value);
    virtual void SetRequiredDiskSpace(int32_t kilobytes);
    virtual void SetRebootRequired(int32_t value);
    virtual void SetInstalledFilePath(const WCHAR* path);
    virtual void SetInfFile(const WCHAR* infFile, int32_t installType);
    virtual void AddSupportedDevice(const WCHAR* hardwareId);
    virtual void AddSupportedOS(const OSDescription& os);
    virtual const WCHAR* GetInfFile();
    // 1 when the operating system is 64-bit (IA-64, x64 or 32-bit on 64-bit).
    virtual int GetOSBitness();
    // The running system's major and minor version into the component.
    void BRL_OSVersion();
    // 1 when the service's enumerated device count covers the supported
    // devices present (and its only device is not its legacy root device).
    int CheckServiceDeviceCount(const WCHAR* service);
    // 1 with the server level of a server core system in *level; else 0 and -1.
    int GetRegOSEdition(int32_t* level);
    // 1 when the health driver's device opens.
    int IsHealthDriverPresent();

    // Property 9: the host's own log becomes this component's log, when
    // this component logs verbosely; its verbose file takes this
    // component's verbose lines and the name "<package file name>.exe.log".
    void AdoptHostLog(CCmpLog* hostLog);

    // Lists the hardware ids of the present devices: each device's first
    // id, or every id without "&REV" and "&CC". Answers 1.
    int BuildPnPDeviceList(bool firstOnly);
    // The present device with this hardware id (ignoring case); 1 found.
    int FindPresentDevice(const WCHAR* hardwareId, PnPDeviceEntry* found);
    // The devices whose first hardware id contains the text (ignoring case).
    int CountMatchingDevices(const WCHAR* text);

    CCmpLog* GetLog() const { return log_; }
    bool NoOverwrite() const { return noOverwrite_ != 0; }

protected:
    int32_t dependencyDone_ = 0;
    int32_t dependencyResult_ = 1;
    int32_t noOverwrite_ = 0;
    int32_t osMajor_ = 0;
    int32_t osMinor_ = 0;
    CStr infFile_;
    CStr infSection_;
    CStr serviceName_;
    int32_t installType_ = -1;
    WCHAR packageFileName_[128] = {};
    WCHAR shellExecuteFile_[MAX_PATH] = {};
    WCHAR shellExecuteDirectory_[MAX_PATH] = {};
    int32_t silentCapable_ = 1;
    int32_t rebootRequired_ = 0;
    int32_t osIs64Bit_ = 0;
    int32_t requiredDiskSpace_ = 0;
    CStr installedFilePath_;
    CWin2000DeviceList deviceList_;
    CBrlXMLReader* packageReader_ = nullptr;
    std::vector<OSDescription> supportedOS_;
    std::vector<CStr> supportedDevices_;
    std::vector<PnPDeviceEntry> presentDevices_;
    std::vector<CStr> supportedScsiIds_;
    int32_t ownsLog_ = 1;
    CCmpLog* log_;

private:
    // The first child text of brl_package/<group>/<entry> in the language,
    // else in "en".
    const WCHAR* translatedText(const WCHAR* group, const WCHAR* entry, const WCHAR* language, bool cdata) const;
};
