#pragma once

#include <functional>
#include <vector>

#include "Source/basecomp/Str.h"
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
    virtual int CopyFileList(const WCHAR* section);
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
    // Runs the list operation on every field of every line of the key.
    int runFileLists(const WCHAR* section, const WCHAR* key, int (CInf::*operation)(const WCHAR*));
    // Runs the step on each line of the file-list section with the list's
    // destination directory, stopping at the first line that fails. A list
    // without a directory fails, an empty one only when `needsDirectory`.
    int forEachListLine(const WCHAR* section, bool needsDirectory,
                        const std::function<int(const INFCONTEXT&, const CStr&)>& step);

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
