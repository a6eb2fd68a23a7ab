/*
 * Simulates driver installation: a call succeeds only when the INF path names an existing file
 * that is not a directory and a present device lists the hardware id. Each call that passes the
 * null check is stored in a shared record, succeeded or not. driverUpdates returns that record as
 * a list for tests to inspect. The outcome is reported through SetLastError as well as the return
 * value.
 */
#include "platform/newdev.h"

#include <string>
#include <vector>

#include "machine_record.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/newdev_testing.h"
#include "scheduler.h"
#include "text.h"

using plat::detail::noteCall;

namespace {

// A function-local static, so the record is built on first use and every call in the file shares
// it.
plat::detail::MachineRecord<plat::test::DriverUpdate>& updates()
{
    static plat::detail::MachineRecord<plat::test::DriverUpdate> record;
    return record;
}

// Whether a present device lists the hardware id.
bool devicePresent(LPCWSTR hardwareId)
{
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool found = false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; !found && SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        DWORD size = 0;
        // A size query only. This call is expected to fail, and `size` receives the byte count of
        // the hardware-id list.
        SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, nullptr, nullptr, 0, &size);
        // Two extra zeroed WCHARs make sure the multi-string ends in an empty string, even when
        // `size` is 0 or the stored list lacks its terminators, so the scan below always stops
        // inside the buffer.
        std::vector<WCHAR> ids(size / sizeof(WCHAR) + 2, u'\0');
        if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, nullptr,
                                               reinterpret_cast<BYTE*>(ids.data()), size, nullptr)) {
            // Devices whose hardware ids cannot be read are skipped rather than ending the search.
            continue;
        }
        // Walks the multi-string: each id is followed by its null, and the list ends at an empty
        // id. For "A\0B\0\0" the loop visits "A", then "B", then stops.
        for (const WCHAR* id = ids.data(); *id != u'\0'; id += plat::detail::wideLength(id) + 1) {
            if (plat::detail::equalsIgnoringCase(id, hardwareId)) {
                found = true;
                break;
            }
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

} // namespace

BOOL UpdateDriverForPlugAndPlayDevicesW(HWND, LPCWSTR hardwareId, LPCWSTR infPath, DWORD installFlags,
                                        LPBOOL rebootRequired)
{
    noteCall(__func__);
    // Cleared before any check, so the caller sees FALSE even when the call fails.
    if (rebootRequired != nullptr) {
        *rebootRequired = FALSE;
    }
    if (hardwareId == nullptr || infPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // succeeded is filled in once the checks below have run, so failed attempts are recorded too.
    plat::test::DriverUpdate update{hardwareId, infPath, installFlags, false};
    const DWORD attributes = GetFileAttributesW(infPath);
    DWORD error = ERROR_SUCCESS;
    // The file is checked first. A missing INF reports ERROR_FILE_NOT_FOUND even when the device
    // is also absent.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = ERROR_FILE_NOT_FOUND;
    } else if (!devicePresent(hardwareId)) {
        error = ERROR_NO_SUCH_DEVINST;
    }
    update.succeeded = error == ERROR_SUCCESS;
    updates().add(std::move(update));
    // Also called on success, so the last error becomes ERROR_SUCCESS instead of keeping an older
    // value.
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

namespace plat::test {

std::vector<DriverUpdate> driverUpdates()
{
    return updates().list();
}

} // namespace plat::test
