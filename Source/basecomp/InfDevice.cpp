/*
 * Creates a root device for the INF's class and installs its driver. InstallDevice names the
 * device after the first service the INF adds. CreateDevice builds the device and selects a class
 * driver from this INF only. InstallDevice then runs the class installer, updates the driver in
 * plug-and-play mode, reports the device's reboot flags and releases the set CreateDevice made.
 */
#include "Source/basecomp/Inf.h"
#include "platform/error.h"
#include "platform/newdev.h"
#include "platform/setup_device_creation.h"
#include "platform/setup_device_removal.h"

namespace {

constexpr DWORD kServiceNameChars = 254;
constexpr DWORD kHardwareIdBytes = 512;

} // namespace

int CInf::InstallDevice(int* reboot)
{
    CStr name;
    const int named = GetServiceName(nullptr, name.OpenBuffer(kServiceNameChars), kServiceNameChars);
    name.CloseBuffer();
    if (named == 0 || name.empty()) {
        return 0;
    }
    // Non-PnP names get a prefix after upper-casing: service "mysvc" becomes "LEGACY_MYSVC".
    name.ToUpper();
    if (pnpMode_ == 0) {
        CStr legacy(u"LEGACY_");
        legacy += name;
        name = legacy;
    }
    HDEVINFO set = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    int result = CreateDevice(&set, &device, name.Text()) != 0 &&
                         SetupDiCallClassInstaller(DIF_INSTALLDEVICE, set, &device)
                     ? 1
                     : 0;
    if (result != 0 && pnpMode_ != 0) {
        WCHAR ids[kHardwareIdBytes / sizeof(WCHAR)] = {};
        if (SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(ids),
                                              kHardwareIdBytes, nullptr)) {
            // The hardware ID property is a list of strings. Passed as one string, only its first
            // identifier is used.
            result = UpdateDriverForPlugAndPlayDevicesW(nullptr, ids, infPath_.Text(), 0, nullptr) ? 1 : 0;
        }
    }
    // The flags are read even when creation failed; with no device set the read fails and the
    // output is 0.
    if (reboot != nullptr) {
        SP_DEVINSTALL_PARAMS_W params{};
        params.cbSize = sizeof params;
        *reboot = SetupDiGetDeviceInstallParamsW(set, &device, &params) &&
                          (params.Flags & (DI_NEEDREBOOT | DI_NEEDRESTART)) != 0
                      ? 1
                      : 0;
    }
    // CreateDevice can return 0 after it has made the set, so the set is destroyed here on every
    // path.
    if (set != INVALID_HANDLE_VALUE) {
        SetupDiDestroyDeviceInfoList(set);
    }
    return result;
}

int CInf::CreateDevice(HDEVINFO* set, SP_DEVINFO_DATA* device, const WCHAR* deviceName)
{
    GUID setupClass{};
    DWORD classes = 0;
    // A class name that names no class gives no identifier to create with.
    if (!SetupDiClassGuidsFromNameW(className_.Text(), &setupClass, 1, &classes) || classes == 0) {
        return 0;
    }
    *set = SetupDiCreateDeviceInfoList(&setupClass, nullptr);
    if (*set == INVALID_HANDLE_VALUE) {
        return 0;
    }
    device->cbSize = sizeof *device;
    if (!SetupDiCreateDeviceInfoW(*set, deviceName, &setupClass, nullptr, nullptr,
                                  DICD_INHERIT_CLASSDRVS | DICD_GENERATE_ID, device) ||
        !SetupDiRegisterDeviceInfo(*set, device, SPRDI_FIND_DUPS, nullptr, nullptr, nullptr)) {
        return 0;
    }
    SP_DEVINSTALL_PARAMS_W params{};
    params.cbSize = sizeof params;
    if (!SetupDiGetDeviceInstallParamsW(*set, device, &params)) {
        return 0;
    }
    // The INF path is cut to MAX_PATH - 1 characters so the terminator fits in DriverPath.
    const uint64_t length = infPath_.Length() < MAX_PATH ? infPath_.Length() : MAX_PATH - 1;
    std::copy(infPath_.Text(), infPath_.Text() + length, params.DriverPath);
    params.DriverPath[length] = u'\0';
    // DI_ENUMSINGLEINF limits the driver search to the INF named in DriverPath, and DI_NOFILECOPY
    // keeps driver files from being copied.
    params.Flags |= DI_NOFILECOPY | DI_DONOTCALLCONFIGMG | DI_ENUMSINGLEINF;
    if (!SetupDiSetDeviceInstallParamsW(*set, device, &params) ||
        !SetupDiBuildDriverInfoList(*set, device, SPDIT_CLASSDRIVER)) {
        return 0;
    }
    // Each driver is selected in turn: the last one stays selected.
    SP_DRVINFO_DATA_V1_W driver{};
    driver.cbSize = sizeof driver;
    auto* record = reinterpret_cast<PSP_DRVINFO_DATA_W>(&driver);
    for (DWORD index = 0; SetupDiEnumDriverInfoW(*set, device, SPDIT_CLASSDRIVER, index, record); ++index) {
        SetupDiSetSelectedDriverW(*set, device, record);
    }
    // Success needs the enumeration to end normally. An empty class-driver list also gives 1, with
    // nothing selected.
    return GetLastError() == ERROR_NO_MORE_ITEMS ? 1 : 0;
}
