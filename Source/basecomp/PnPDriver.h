#pragma once

#include <vector>

#include "Source/basecomp/Str.h"

// Installs a plug-and-play driver package on the present devices with the
// given hardware ids: the INF, its catalogs and the files its copy sections
// name are staged on the system drive, then "newdev.dll" updates the driver
// of the devices of each id from the staged INF.
class CWin2000PnPDriver {
public:
    static constexpr int kInstalled = 0;
    static constexpr int kNothingToInstall = 1;
    static constexpr int kLibraryNotLoaded = 2;
    static constexpr int kUpdateFunctionMissing = 3;
    static constexpr int kUpdateFailed = 4;

    CWin2000PnPDriver(const WCHAR* infName, int force);
    virtual ~CWin2000PnPDriver();

    void SetInfName(const WCHAR* infName);
    void SetForce(int force);
    void AddHardwareId(const WCHAR* hardwareId);
    void AddHardwareIdFromIdentifier(const WCHAR* identifier);
    // comparedDrivers: each device's installed driver was compared with the
    // package; skippedDevices: a device was left out because its driver
    // belongs to another service.
    int Install(int comparedDrivers, int skippedDevices);
    int RebootNeeded() const { return rebootNeeded_; }
    // 1 when every staged file was copied into the directory.
    int StageFiles(const WCHAR* directory);
    // Adds the name and its compressed-file variant; always 1.
    int AddStagedFile(const WCHAR* name);

protected:
    std::vector<CStr> hardwareIds_;
    std::vector<CStr> stagedFiles_;
    CStr infName_;
    int rebootNeeded_ = 0;
    int force_ = 0;
};
