#pragma once

#include <cstdint>
#include <vector>

#include "Source/basecomp/Str.h"
#include "platform/setup_devices.h"
#include "platform/types.h"

// One present device and the driver installed on it, as the device
// installation calls report them. The device information set belongs to the
// list that enumerated the device, not to the record.
struct W2KDEVINST {
    W2KDEVINST();
    W2KDEVINST(const W2KDEVINST&) = default;
    W2KDEVINST& operator=(const W2KDEVINST&) = default;
    // Destroys the compatible-driver list built for the device when the
    // record has a set.
    virtual ~W2KDEVINST();

    // A device registry property of the device; 0 when the record has no set.
    BOOL GetRegistryProperty(DWORD property, DWORD* type, BYTE* buffer, DWORD size, DWORD* required) const;
    // The driver install parameters' flags masked; 0 when the record has no set.
    DWORD HasDriverFlag(DWORD mask) const;
    // The driver version as "a.b.c.d", most significant part first; empty
    // when the record has no set.
    CStr DriverVersionText() const;

    HDEVINFO set;
    SP_DEVINFO_DATA device;
    SP_DRVINFO_DATA_W driver;
    SP_DRVINFO_DETAIL_DATA_W driverDetail;
    SP_DRVINSTALL_PARAMS driverParams;
};

// The present plug-and-play devices with their installed drivers, in
// enumeration order.
class CWin2000DeviceList {
public:
    CWin2000DeviceList() = default;
    CWin2000DeviceList(const CWin2000DeviceList&) = delete;
    CWin2000DeviceList& operator=(const CWin2000DeviceList&) = delete;
    virtual ~CWin2000DeviceList();

    // All classes at once, or each class of the legacy class table in turn.
    void Enumerate(bool allClasses);
    // Appends the present devices of a class (of every class when null).
    void EnumerateClass(const GUID* setupClass);
    // Destroys every device information set, then empties both lists.
    void Clear();

    size_t Count() const { return devices_.size(); }
    // Null when the index is not below the count.
    const W2KDEVINST* At(size_t index) const;

    // The device's hardware-id list (texts ended by an empty one) into the
    // buffer when `size` bytes hold it: 1. Otherwise the size needed goes
    // into `size`, the buffer stays untouched: 0. No size, or an index past
    // the end: 0.
    int GetHardwareIds(size_t index, WCHAR* buffer, DWORD* size) const;
    // Per device in order, the hardware id that contains the text (ignoring
    // case), upper-cased: the first without "&REV" and "&CC", replaced by a
    // later one exactly as long as the text. A null-ended array of new
    // texts, or null when no device gave one; free it with
    // FreeHardwareIdArray.
    WCHAR** FindHardwareIds(const WCHAR* text) const;
    static void FreeHardwareIdArray(WCHAR** ids);

private:
    std::vector<HDEVINFO> sets_;
    std::vector<W2KDEVINST> devices_;
};
