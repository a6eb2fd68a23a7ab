/*
 * Collects the present devices into records. Each EnumerateClass call gets one device information
 * set and keeps it in sets_ until Clear. For each device, it builds a driver list holding only the
 * installed driver and copies that driver, its install parameters and its detail into a working
 * record, which is appended by value. Records refer to their set, so they are usable only until
 * Clear. GetHardwareIds reads a registry property through a record, and FindHardwareIds builds on
 * it, returning an array from the heap that FreeHardwareIdArray frees.
 */
#include "Source/basecomp/DeviceInstanceList.h"

#include <cstring>
#include <string>

#include "platform/error.h"

namespace {

// The setup classes enumerated one by one when not all classes are asked.
constexpr GUID kLegacyClasses[] = {
    {0x4D36E97B, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x4D36E972, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x4D36E96A, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x4D36E968, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x4D36E97D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x4D36E971, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}},
    {0x6BDD1FC1, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}},
    {0x4D36E964, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x4D36E966, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x4D36E969, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x30EF7132, 0xD858, 0x4A0C, {0xAC, 0x24, 0xB9, 0x02, 0x8A, 0x5C, 0xCA, 0x3F}},
    {0x4D36E970, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x4D36E976, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
    {0x50127DC3, 0x0F36, 0x415E, {0xA6, 0xCC, 0x4C, 0xB3, 0xBE, 0x91, 0x0B, 0x65}},
    {0x4D36E97E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}},
};

constexpr DWORD kHardwareIdBufferBytes = 4096;

// Zeroes a record but for its size field, which it sets.
template <class Record>
void resetRecord(Record& record) {
    // The setup calls check cbSize against the record's own size, so it must be set after the
    // zeroing.
    std::memset(&record, 0, sizeof record);
    record.cbSize = sizeof record;
}

// Copies Length()+1 units so the end mark comes along; freed with delete[] in FreeHardwareIdArray.
WCHAR* copyText(const CStr& text) {
    auto* copy = new WCHAR[text.Length() + 1];
    std::memcpy(copy, text.Text(), (text.Length() + 1) * sizeof(WCHAR));
    return copy;
}

} // namespace

W2KDEVINST::W2KDEVINST() : set(nullptr) {
    resetRecord(device);
    resetRecord(driver);
    resetRecord(driverDetail);
    resetRecord(driverParams);
}

W2KDEVINST::~W2KDEVINST() {
    if (set != nullptr) {
        SetupDiDestroyDriverInfoList(set, &device, SPDIT_COMPATDRIVER);
    }
}

BOOL W2KDEVINST::GetRegistryProperty(DWORD property, DWORD* type, BYTE* buffer, DWORD size, DWORD* required) const {
    if (set == nullptr) {
        return FALSE;
    }
    // A copy, because the setup call takes a pointer it may write through while this method is
    // const.
    SP_DEVINFO_DATA element = device;
    return SetupDiGetDeviceRegistryPropertyW(set, &element, property, type, buffer, size, required);
}

DWORD W2KDEVINST::HasDriverFlag(DWORD mask) const {
    return set == nullptr ? 0 : driverParams.Flags & mask;
}

CStr W2KDEVINST::DriverVersionText() const {
    CStr text;
    if (set == nullptr) {
        return text;
    }
    for (int shift = 48; shift >= 0; shift -= 16) {
        const std::string part = std::to_string((driver.DriverVersion >> shift) & 0xFFFF);
        text.append(part.begin(), part.end());
        if (shift > 0) {
            text += u'.';
        }
    }
    return text;
}

CWin2000DeviceList::~CWin2000DeviceList() {
    Clear();
}

void CWin2000DeviceList::Enumerate(bool allClasses) {
    if (allClasses) {
        EnumerateClass(nullptr);
        return;
    }
    for (const GUID& setupClass : kLegacyClasses) {
        EnumerateClass(&setupClass);
    }
}

void CWin2000DeviceList::EnumerateClass(const GUID* setupClass) {
    // With no class, every class is asked for; otherwise only present devices of that class.
    const DWORD flags = setupClass == nullptr ? DIGCF_PRESENT | DIGCF_ALLCLASSES : DIGCF_PRESENT;
    const HDEVINFO set = SetupDiGetClassDevsW(setupClass, nullptr, nullptr, flags);
    sets_.push_back(set);

    W2KDEVINST working;
    SP_DEVINFO_DATA element;
    resetRecord(element);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &element); ++index) {
        // A device whose driver cannot be read keeps zeroed driver fields,
        // never those of the device before it.
        resetRecord(working.driver);
        resetRecord(working.driverDetail);
        resetRecord(working.driverParams);

        SP_DEVINSTALL_PARAMS_W params;
        resetRecord(params);
        if (SetupDiGetDeviceInstallParamsW(set, &element, &params)) {
            // With this flag the built list holds only the installed driver, so index 0 below is
            // that driver.
            params.FlagsEx |= DI_FLAGSEX_INSTALLEDDRIVER;
            if (SetupDiSetDeviceInstallParamsW(set, &element, &params) &&
                SetupDiBuildDriverInfoList(set, &element, SPDIT_COMPATDRIVER)) {
                SP_DRVINFO_DATA_W driver;
                resetRecord(driver);
                if (SetupDiEnumDriverInfoW(set, &element, SPDIT_COMPATDRIVER, 0, &driver)) {
                    working.driver = driver;
                    SP_DRVINSTALL_PARAMS driverParams;
                    resetRecord(driverParams);
                    if (SetupDiGetDriverInstallParamsW(set, &element, &driver, &driverParams)) {
                        working.driverParams = driverParams;
                    }
                    // A detail longer than the record still fills its fixed
                    // part; only the hardware-id list is cut short.
                    SP_DRVINFO_DETAIL_DATA_W detail;
                    resetRecord(detail);
                    DWORD required = 0;
                    if (SetupDiGetDriverInfoDetailW(set, &element, &driver, &detail, sizeof detail, &required) ||
                        GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
                        working.driverDetail = detail;
                    }
                }
            }
        }
        // Set and device are filled even when the driver steps failed, so every appended record
        // has its set.
        working.set = set;
        working.device = element;
        devices_.push_back(working);
    }
}

void CWin2000DeviceList::Clear() {
    for (HDEVINFO set : sets_) {
        SetupDiDestroyDeviceInfoList(set);
    }
    sets_.clear();
    devices_.clear();
}

const W2KDEVINST* CWin2000DeviceList::At(size_t index) const {
    return index < devices_.size() ? &devices_[index] : nullptr;
}

int CWin2000DeviceList::GetHardwareIds(size_t index, WCHAR* buffer, DWORD* size) const {
    if (size == nullptr || index >= devices_.size()) {
        return 0;
    }
    const W2KDEVINST& entry = devices_[index];
    DWORD type = 0;
    DWORD required = 0;
    // A first call with no buffer only learns the size the list needs.
    entry.GetRegistryProperty(SPDRP_HARDWAREID, &type, nullptr, 0, &required);
    // A missing or too small buffer leaves the buffer untouched and reports the needed size
    // instead.
    if (buffer != nullptr && *size >= required) {
        return entry.GetRegistryProperty(SPDRP_HARDWAREID, &type, reinterpret_cast<BYTE*>(buffer), *size, nullptr)
                   ? 1
                   : 0;
    }
    *size = required;
    return 0;
}

WCHAR** CWin2000DeviceList::FindHardwareIds(const WCHAR* text) const {
    CStr wanted(text);
    wanted.ToUpper();
    std::vector<CStr> found;
    for (size_t index = 0; index < devices_.size(); ++index) {
        // 2048 zeroed units; a device whose list needs more than 4096 bytes fails GetHardwareIds
        // and is skipped.
        WCHAR list[kHardwareIdBufferBytes / sizeof(WCHAR)] = {};
        DWORD size = kHardwareIdBufferBytes;
        if (GetHardwareIds(index, list, &size) == 0) {
            continue;
        }
        const size_t units = kHardwareIdBufferBytes / sizeof(WCHAR);
        // Forcing the last unit to zero keeps the scan below inside the buffer even if the list
        // filled it.
        list[units - 1] = 0;
        bool taken = false;
        CStr chosen;
        // Each step moves past one text and its end mark; an empty text ends the list. For wanted
        // "USB\VID_1" and ids "USB\VID_1&REV_2", "USB\VID_1&X", "USB\VID_1": the first is skipped
        // for &REV, the second is taken, and the third replaces it.
        for (size_t at = 0; at < units && list[at] != 0;) {
            CStr id(list + at);
            at += id.Length() + 1;
            id.ToUpper();
            if (id.find(wanted) == CStr::npos) {
                continue;
            }
            if (!taken) {
                if (id.find(u"&REV") == CStr::npos && id.find(u"&CC") == CStr::npos) {
                    chosen = id;
                    taken = true;
                }
            } else if (id.Length() == wanted.Length()) {
                chosen = id;
            }
        }
        if (taken) {
            found.push_back(chosen);
        }
    }
    if (found.empty()) {
        return nullptr;
    }
    // One slot more than the matches, for the null that ends the array.
    auto** ids = new WCHAR*[found.size() + 1];
    for (size_t i = 0; i < found.size(); ++i) {
        ids[i] = copyText(found[i]);
    }
    ids[found.size()] = nullptr;
    return ids;
}

void CWin2000DeviceList::FreeHardwareIdArray(WCHAR** ids) {
    if (ids == nullptr) {
        return;
    }
    for (WCHAR** at = ids; *at != nullptr; ++at) {
        delete[] *at;
    }
    delete[] ids;
}
