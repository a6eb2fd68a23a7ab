// The device information sets of the setup API: the sets open now, their
// devices and the checks every device call makes.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/setup_devices.h"
#include "sim/devnodes.h"
#include "text.h"

namespace plat::detail {

// A driver of a class-driver list: one model line of the INF that the
// device's driver path names.
struct ClassDriver {
    std::u16string description;
    std::u16string manufacturer;
    std::u16string provider;
    std::u16string infPath;
    std::u16string installSection;
    std::vector<std::u16string> hardwareIds;
    std::string version;  // the INF's DriverVer version, empty without one
};

struct SetDevice {
    size_t node = 0;
    std::optional<GUID> setupClass;
    DWORD flags = 0;
    DWORD flagsEx = 0;
    bool driverListBuilt = false;
    bool removed = false;
    // An element created in the set (platform/setup_device_creation.h).
    bool created = false;
    bool registered = false;
    std::u16string driverPath;
    bool classListBuilt = false;
    std::vector<ClassDriver> classDrivers;
    std::optional<size_t> selectedDriver;
};

struct DeviceSet {
    std::shared_ptr<const sim::DevNodeTree> tree;
    std::optional<GUID> setupClass;  // a set made for the devices of one class
    std::vector<SetDevice> devices;
};

// The sets created and not destroyed yet. Handle values count up in steps
// that keep them apart from small integers and from INVALID_HANDLE_VALUE.
class OpenSets {
public:
    static OpenSets& instance() {
        static auto* sets = new OpenSets;
        return *sets;
    }
    HDEVINFO add(std::shared_ptr<DeviceSet> set) {
        std::lock_guard<std::mutex> guard(mutex_);
        next_ += 16;
        sets_.emplace(next_, std::move(set));
        return reinterpret_cast<HDEVINFO>(next_);
    }
    std::shared_ptr<DeviceSet> find(HDEVINFO handle) {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto it = sets_.find(reinterpret_cast<uintptr_t>(handle));
        return it == sets_.end() ? nullptr : it->second;
    }
    bool remove(HDEVINFO handle) {
        std::lock_guard<std::mutex> guard(mutex_);
        return sets_.erase(reinterpret_cast<uintptr_t>(handle)) == 1;
    }

private:
    std::mutex mutex_;
    uintptr_t next_ = 0x5E70000;
    std::map<uintptr_t, std::shared_ptr<DeviceSet>> sets_;
};

// The setup class of a device node ("LegacyDriver" for the root devices of
// legacy drivers, "ROOT\LEGACY_…"); none for a node without a service.
std::optional<GUID> setupClassOf(const sim::DevNode& node);

// Sets the thread's last error; FALSE.
BOOL failSetupCall(DWORD error);

// The open set a call names, when the thread may do I/O; null with the last
// error set otherwise.
std::shared_ptr<DeviceSet> setCall(HDEVINFO handle);

// The node after `at` in tree order (a node, its children, then its next
// sibling), passing over the children of `at` when `intoChildren` is false;
// DevNodeTree::kNone after the last.
size_t nextInTreeOrder(const sim::DevNodeTree& tree, size_t at, bool intoChildren = true);

// A device call after the checks Windows makes: the thread may do I/O, the
// set is open, the device record is good and names a device of the set.
struct DeviceCall {
    std::shared_ptr<DeviceSet> set;
    SetDevice* device = nullptr;
    const sim::DevNode* node = nullptr;
};

bool deviceCall(HDEVINFO handle, const SP_DEVINFO_DATA* data, DeviceCall* call);

// Fills the caller's record of the set's device at `index`.
void describeDevice(const DeviceSet& set, size_t index, SP_DEVINFO_DATA* data);

// Zeroes a record of the caller but for its size field.
template <class Record>
void clearRecord(Record* record) {
    std::memset(reinterpret_cast<BYTE*>(record) + sizeof(DWORD), 0, sizeof *record - sizeof(DWORD));
}

// Copies a text into a fixed field, cut to fit with its NUL.
template <size_t N>
void copyField(WCHAR (&field)[N], std::u16string_view text) {
    const size_t length = text.size() < N ? text.size() : N - 1;
    std::memcpy(field, text.data(), length * sizeof(WCHAR));
    field[length] = 0;
}

template <size_t N>
void copyField(WCHAR (&field)[N], const std::string& utf8) {
    copyField(field, std::u16string_view(utf8ToUtf16(utf8)));
}

// "a.b.c.d" as four 16-bit parts, most significant first; missing or
// unreadable parts count 0.
DWORDLONG packedVersion(const std::string& text);

// The class-driver lists of new elements (platform/setup_device_creation.h).
BOOL buildClassDrivers(DeviceCall& call);
BOOL enumClassDriver(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD index, PSP_DRVINFO_DATA_W driver);

} // namespace plat::detail
