#pragma once

#include <functional>
#include <vector>

#include "Source/basecomp/Str.h"
#include "platform/registry.h"
#include "platform/setup_devices.h"
#include "platform/setup_inf.h"

// A driver or service package described by an INF file: its [Version]
// texts, the sections that copy files, add services and hold software
// settings, and the file operations of its CopyFiles, DelFiles and RenFiles
// lines. A file in use is not a failure: its operation is scheduled for the
// next restart and the reboot flag is raised.
class CInf {
public:
    explicit CInf(const WCHAR* infPath);
    virtual ~CInf();
    CInf(const CInf&) = delete;
    CInf& operator=(const CInf&) = delete;

    virtual int IsOpen();
    // The whole INF: its CopyFiles sections, the device when it is missing
    // and the INF names a class, its services and its software settings.
    // The reboot output (when given) becomes 1 when a file operation was
    // scheduled for the restart or the device asks for one.
    virtual int InstallAll(int* reboot);
    // One section with its ".Services" and ".SoftwareSettings" companions.
    virtual int InstallSection(const WCHAR* section, int* reboot, int ignoreDeleteErrors);
    // Creates the service's root device and installs its driver.
    virtual int InstallDevice(int* reboot);
    // The section's file operations, then its registry part under the root.
    virtual int InstallFromSection(const WCHAR* section, HKEY root);
    virtual int InstallServices(const WCHAR* section);
    // The section's registry part under the service's Device0 key.
    virtual int InstallDeviceParameters(const WCHAR* section);
    virtual int CopyFileList(const WCHAR* section);
    // Shell links of the first CopyFiles section's "BrlStartMenuItems" line
    // in the common programs folder; only on operating systems of major
    // version 4.
    virtual int CreateStartMenuItems();
    // The text, or null when it is empty.
    virtual const WCHAR* GetSignature();
    virtual const WCHAR* GetClass();
    virtual const WCHAR* GetClassGuid();
    // Field 1 of the section's AddService line (no section: the first
    // section that adds a service).
    virtual int GetServiceName(const WCHAR* section, WCHAR* buffer, DWORD size);
    // The StartType of the service-install section the AddService line
    // names; 1 when found.
    virtual int GetServiceStartType(const WCHAR* section, int* startType);
    virtual int CopyFiles(const WCHAR* section);
    virtual int DeleteFiles(const WCHAR* section);
    virtual int RenameFiles(const WCHAR* section);
    virtual int DeleteFileList(const WCHAR* section);
    virtual int RenameFileList(const WCHAR* section);
    // A new root device of the INF's class named `deviceName`, with the
    // INF's last class driver selected for it.
    virtual int CreateDevice(HDEVINFO* set, SP_DEVINFO_DATA* device, const WCHAR* deviceName);
    // Reads the [Version] texts and collects the three section lists.
    virtual int ReadVersion();
    // The sections, in file order, holding a CopyFiles line, an AddService
    // line, or ".SoftwareSettings" in their name (ignoring case).
    virtual int CollectCopyFilesSections();
    virtual int CollectServiceSections();
    virtual int CollectSoftwareSettingsSections();
    virtual int ReadDestinationDirs();
    virtual int CreateFileDirectory(const WCHAR* filePath);
    virtual int CreateDirectoryTree(const WCHAR* directory);
    virtual int CopyToTemporary(const WCHAR* source, CStr* temporary);
    // 1 when a directory was found for the file-list section.
    virtual int GetDestinationDir(const WCHAR* section, CStr* directory);
    virtual int GetDirIdPath(int dirId, CStr* path);

    // Notification handler for a setup file queue; context is the CInf.
    static UINT FileQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);

    bool RebootNeeded() const { return rebootNeeded_ != 0; }
    // Plug-and-play packages name their device after the service and count
    // as present by their root device key.
    void SetPnPMode(int pnpMode) { pnpMode_ = pnpMode; }

    // Shared by every INF of the process.
    static std::vector<CStr> fileErrors_;
    static int fileErrorFlag_;
    static int ignoreDeleteErrors_;
    static int needMediaCount_;

protected:
    // The INF's section names through the profile call, in file order.
    std::vector<CStr> sectionNames() const;
    // Appends to `found` every section that holds a line with the key.
    void collectSectionsWithKey(const WCHAR* key, std::vector<CStr>& found) const;
    // Finds the AddService line of the section, or of the INF's first
    // service section when none is named.
    bool findAddServiceLine(const WCHAR* section, INFCONTEXT* context) const;
    // Runs the list operation on every field of every line of the key.
    int runFileLists(const WCHAR* section, const WCHAR* key, int (CInf::*operation)(const WCHAR*));
    // Runs the step on each line of the file-list section with the list's
    // destination directory, stopping at the first line that fails. A list
    // without a directory fails, an empty one only when `needsDirectory`.
    int forEachListLine(const WCHAR* section, bool needsDirectory,
                        const std::function<int(const INFCONTEXT&, const CStr&)>& step);
    // The steps every install ends with: the start-menu items, the file
    // errors and the reboot output.
    int finishInstall(int result, int* reboot);

    int pnpMode_ = 0;
    HINF inf_ = INVALID_HANDLE_VALUE;
    int rebootNeeded_ = 0;
    CStr signature_;
    CStr className_;
    CStr classGuid_;
    CStr infPath_;
    CStr sourceDirectory_;
    std::vector<CStr> copyFilesSections_;
    std::vector<CStr> serviceSections_;
    std::vector<CStr> settingsSections_;
    std::vector<CStr> destinationDirs_;
};
