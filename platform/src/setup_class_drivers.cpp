// The class-driver lists of new elements: the model lines of one INF.
#include <string>
#include <vector>

#include "device_sets.h"
#include "inf_registry.h"
#include "platform/setup_device_creation.h"
#include "platform/setup_device_removal.h"
#include "platform/setup_inf.h"
#include "text.h"

namespace plat::detail {

namespace {

// Compared case-insensitively as a prefix of each decoration field on a [Manufacturer] line, so
// both "ntamd64" and "NTamd64.10.0" select a decorated models section.
constexpr const char16_t* kPlatformDecoration = u"NTamd64";

// Field `field` of the first [Version] line whose key is `key`, or empty text when the INF has no
// such line.
std::u16string versionText(HINF inf, PCWSTR key, DWORD field) {
    INFCONTEXT line{};
    return SetupFindFirstLineW(inf, u"Version", key, &line) ? infField(line, field) : std::u16string();
}

// Whether the INF's Class names the setup class.
bool ofClass(HINF inf, const GUID& setupClass) {
    const std::u16string name = versionText(inf, u"Class", 1);
    GUID classes[4];
    DWORD count = 0;
    // The Class name is resolved into at most four GUIDs; a failed lookup, including one that
    // would need more than four slots, counts as not of the class.
    if (!SetupDiClassGuidsFromNameW(name.c_str(), classes, 4, &count)) {
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (classes[i] == setupClass) {
            return true;
        }
    }
    return false;
}

// The models section of a [Manufacturer] line: the one decorated for this
// platform when the line names it, else the plain one when the line names
// no decoration.
std::u16string modelsSection(const INFCONTEXT& line) {
    // Field 1 is the models section and later fields are decorations. Example:
    // "Maker=Models,NTamd64.10.0" gives "Models.NTamd64.10.0", "Maker=Models" gives "Models", and
    // "Maker=Models,NTx86" gives empty text, so addModels skips that maker.
    const std::u16string models = infField(line, 1);
    const DWORD fields = SetupGetFieldCount(&line);
    for (DWORD field = 2; field <= fields; ++field) {
        const std::u16string decoration = infField(line, field);
        if (upper(decoration).rfind(upper(kPlatformDecoration), 0) == 0) {
            return models + u"." + decoration;
        }
    }
    return fields <= 1 ? models : std::u16string();
}

// Appends one ClassDriver per line of every models section the [Manufacturer] lines lead to.
// Provider and version are read from [Version] once and shared by all entries; DriverVer is read
// at field 2, the version part that follows the date.
void addModels(HINF inf, const std::u16string& infPath, std::vector<ClassDriver>* drivers) {
    const std::u16string provider = versionText(inf, u"Provider", 1);
    const std::string version = utf16ToUtf8(versionText(inf, u"DriverVer", 2));
    INFCONTEXT maker{};
    for (BOOL found = SetupFindFirstLineW(inf, u"Manufacturer", nullptr, &maker); found;
         found = SetupFindNextLine(&maker, &maker)) {
        const std::u16string models = modelsSection(maker);
        INFCONTEXT model{};
        // An empty section name ends the inner loop before any search, so a maker with no section
        // for this platform adds nothing.
        for (BOOL more = !models.empty() && SetupFindFirstLineW(inf, models.c_str(), nullptr, &model); more;
             more = SetupFindNextLine(&model, &model)) {
            ClassDriver driver;
            // A model line reads "description=install section,hardware id,...", so the key is
            // field 0 and the install section is field 1.
            driver.description = infField(model, 0);
            driver.manufacturer = infField(maker, 0);
            driver.provider = provider;
            driver.infPath = infPath;
            driver.installSection = infField(model, 1);
            driver.version = version;
            const DWORD fields = SetupGetFieldCount(&model);
            // Empty id fields are dropped, so "Desc=Sect,,ID" yields the single id "ID".
            for (DWORD field = 2; field <= fields; ++field) {
                if (!infField(model, field).empty()) {
                    driver.hardwareIds.push_back(infField(model, field));
                }
            }
            drivers->push_back(std::move(driver));
        }
    }
}

// Fills the fields shared by the V1 and V2 driver records. Reserved holds index plus one, so
// SetupDiSetSelectedDriverW can reject zero as naming no driver and map the value back to a list
// position.
template <class Record>
void describeDriver(const ClassDriver& driver, size_t index, Record* record) {
    clearRecord(record);
    record->DriverType = SPDIT_CLASSDRIVER;
    record->Reserved = index + 1;
    copyField(record->Description, std::u16string_view(driver.description));
    copyField(record->MfgName, std::u16string_view(driver.manufacturer));
    copyField(record->ProviderName, std::u16string_view(driver.provider));
}

} // namespace

// Rebuilds the class list from the one INF in driverPath, which needs DI_ENUMSINGLEINF and a path
// set through the install params. The INF is opened before the list is cleared, so a failed open
// keeps the previous list and selection. An INF of another class still returns TRUE, with an empty
// but built list.
BOOL buildClassDrivers(DeviceCall& call) {
    SetDevice& device = *call.device;
    if ((device.flags & DI_ENUMSINGLEINF) == 0 || device.driverPath.empty()) {
        return failSetupCall(ERROR_NOT_SUPPORTED);
    }
    HINF inf = SetupOpenInfFileW(device.driverPath.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    device.classDrivers.clear();
    // The selection is an index into the list, so it is dropped together with the list it was
    // chosen from.
    device.selectedDriver.reset();
    if (device.setupClass && ofClass(inf, *device.setupClass)) {
        addModels(inf, device.driverPath, &device.classDrivers);
    }
    SetupCloseInfFile(inf);
    device.classListBuilt = true;
    return TRUE;
}

BOOL enumClassDriver(HDEVINFO handle, PSP_DEVINFO_DATA data, DWORD index, PSP_DRVINFO_DATA_W driver) {
    DeviceCall call;
    if (!deviceCall(handle, data, &call)) {
        return FALSE;
    }
    // Either record layout is accepted; only V2 has DriverVersion, so a V1 record is filled
    // through its own type and never written past its size.
    if (driver == nullptr ||
        (driver->cbSize != sizeof(SP_DRVINFO_DATA_V1_W) && driver->cbSize != sizeof(SP_DRVINFO_DATA_V2_W))) {
        return failSetupCall(ERROR_INVALID_USER_BUFFER);
    }
    const std::vector<ClassDriver>& drivers = call.device->classDrivers;
    // Past the last driver, or before any list is built, the answer is ERROR_NO_MORE_ITEMS, which
    // ends a caller's enumeration loop.
    if (!call.device->classListBuilt || index >= drivers.size()) {
        return failSetupCall(ERROR_NO_MORE_ITEMS);
    }
    if (driver->cbSize == sizeof(SP_DRVINFO_DATA_V1_W)) {
        describeDriver(drivers[index], index, reinterpret_cast<SP_DRVINFO_DATA_V1_W*>(driver));
    } else {
        describeDriver(drivers[index], index, driver);
        driver->DriverVersion = packedVersion(drivers[index].version);
    }
    return TRUE;
}

} // namespace plat::detail
