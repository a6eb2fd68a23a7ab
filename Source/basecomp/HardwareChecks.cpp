// The base's checks of the machine's hardware: the system models the
// package depends on, the devices a driver service has enumerated and the
// health driver.
#include <string_view>

#include "Source/basecomp/BaseComponent.h"
#include "Source/basecomp/DependencyFile.h"
#include "Source/basecomp/DeviceHandle.h"
#include "Source/basecomp/ProductSuite.h"
#include "Source/basecomp/RegistryKey.h"

namespace {

constexpr const WCHAR* kSystemModelNotSupported = u"System model not supported.";

// Copies the text into the buffer, cut to its length.
void copyBounded(const WCHAR* text, WCHAR* buffer, DWORD length) {
    if (buffer == nullptr || length == 0) {
        return;
    }
    DWORD i = 0;
    // At most length - 1 characters are copied so the terminator always fits: length 5 gives
    // "Syst".
    for (; text[i] != 0 && i + 1 < length; ++i) {
        buffer[i] = text[i];
    }
    buffer[i] = 0;
}

} // namespace

int CBaseComponent::CheckDependencies(WCHAR* text, DWORD length, const WCHAR*) {
    const bool satisfied = SystemModelDependencySatisfied() != 0;
    // The check is marked done whatever its outcome, and dependencyResult_ keeps that outcome.
    dependencyDone_ = 1;
    if (satisfied) {
        dependencyResult_ = 1;
        return 1;
    }
    copyBounded(kSystemModelNotSupported, text, length);
    dependencyResult_ = 0;
    return 0;
}

int CBaseComponent::CheckServiceDeviceCount(const WCHAR* service) {
    // With no supported devices nothing is counted and the check passes.
    if (supportedDevices_.empty()) {
        return 1;
    }
    CStr path(u"SYSTEM\\CurrentControlSet\\Services\\");
    path += service;
    path += u"\\Enum";
    CRegistryKey key(path.Text());
    DWORD count = 0;
    // A missing Count value fails the check.
    if (key.ReadDword(u"Count", &count) == 0) {
        return 0;
    }
    CStr first;
    // A single enumerated instance whose name contains "LEGACY_" fails the check.
    if (count == 1 && key.ReadString(u"0", &first) != 0 && std::u16string_view(first.Text()).find(u"LEGACY_") != std::u16string_view::npos) {
        return 0;
    }
    DWORD present = 0;
    for (const CStr& hardwareId : supportedDevices_) {
        PnPDeviceEntry found;
        if (FindPresentDevice(hardwareId.Text(), &found) != 0) {
            ++present;
        }
    }
    // The check passes while the service has enumerated at least as many devices as there are
    // supported hardware identifiers present. Count 2 with 3 present gives 0.
    return count >= present ? 1 : 0;
}

int CBaseComponent::IsHealthDriverPresent() {
    CDeviceHandle device;
    // On a terminal-server suite the device is opened through the Global namespace.
    device.Open(IsTerminalServerSuite() != 0 ? u"\\\\.\\Global\\Brlhlth" : u"\\\\.\\Brlhlth");
    const bool present = device.IsValid();
    device.Close();
    return present ? 1 : 0;
}
