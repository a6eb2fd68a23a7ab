// The per-type operation registries and the library's registration lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "device_test_support.h"
#include "velk/commands/SCSIStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/OperationCreatorTable.h"
#include "velk/operations/RegisterOperations.h"

namespace {

using namespace velktest;
using Registry = Core::OperationRegistry;

// A creator of TestOperations of one name; it counts what it creates.
class NamedCreator : public DeviceOperationCreatorBase {
public:
    // Builds each operation from the stored name, kind and run mask, so one creator gives many
    // equal operations, each a separate object.
    NamedCreator(const std::string& name, int kind, int runMask) : name_(name), kind_(kind), runMask_(runMask) {}
    Common::shared_ptr<Core::DeviceOperation> Create() override {
        // Counts every Create call made on this creator.
        ++created;
        return Common::shared_ptr<Core::DeviceOperation>(new TestOperation(name_, kind_, runMask_));
    }
    int created = 0;

private:
    std::string name_;
    int kind_;
    int runMask_;
};

Common::shared_ptr<DeviceOperationCreatorBase> Creator(const std::string& name) {
    // Each call makes a new creator with read kind and run mask 7. Registering the same name twice
    // therefore passes two distinct creator objects.
    return Common::shared_ptr<DeviceOperationCreatorBase>(new NamedCreator(name, Core::DeviceOperation::KIND_READ, 7));
}

std::vector<std::string> NamesOf(Registry::OperationList& list) {
    std::vector<std::string> names;
    // Names are returned in list order, so comparisons check order as well as content.
    for (auto it = list.begin(); it != list.end(); ++it) names.push_back((*it)->GetName());
    return names;
}

// Only type A has a prefix. It is the one type whose device is built in these tests.
struct RegATag { static constexpr const char* kType = "TEST_REG_A"; static constexpr const char* kPrefix = "A"; };
struct RegBTag { static constexpr const char* kType = "TEST_REG_B"; };
struct RegCTag { static constexpr const char* kType = "TEST_REG_C"; };
using TypeA = TestDevice<RegATag>;
using TypeB = TestDevice<RegBTag>;
using TypeC = TestDevice<RegCTag>;

TEST(OperationRegistry, RegistersEnablesAndRefusesAsItsTablesSay) {
    // Rows are added A, B, C, and FindRegistry later returns rising indices in that order.
    Registry::AddRegistry(RegATag::kType, &TypeA::Registry());
    Registry::AddRegistry(RegBTag::kType, &TypeB::Registry());
    Registry::AddRegistry(RegCTag::kType, &TypeC::Registry());
    ASSERT_GE(Registry::FindRegistry(RegATag::kType), 0);
    EXPECT_LT(Registry::FindRegistry(RegATag::kType), Registry::FindRegistry(RegBTag::kType));
    // The lookup is exact. Different letter case or a trailing space gives -1, the same as an
    // unknown type.
    EXPECT_EQ(Registry::FindRegistry("test_reg_a"), -1);
    EXPECT_EQ(Registry::FindRegistry("TEST_REG_A "), -1);

    // The creator count is process-wide, so it is checked against this baseline.
    const std::size_t creatorsBefore = Registry::GetCreatorCount();
    // First registration of a pair, disabled; the same pair again enabled changes nothing.
    Registry::RegisterOperation(RegATag::kType, Creator("OPERATION_REG_ONE"), false);
    Registry::RegisterOperation(RegATag::kType, Creator("OPERATION_REG_ONE"), true);
    // Neither call put OPERATION_REG_ONE into A's list. The enabled flag of the repeat is ignored.
    EXPECT_TRUE(NamesOf(TypeA::Registry()).empty());
    // One operation for two types: one creator, one instance per enabling type.
    Registry::RegisterOperation(RegATag::kType, Creator("OPERATION_REG_TWO"), true);
    Registry::RegisterOperation(RegBTag::kType, Creator("OPERATION_REG_TWO"), true);
    // Registering OPERATION_REG_ONE twice and OPERATION_REG_TWO for two types adds 2 creators in
    // all, one per operation name.
    EXPECT_EQ(Registry::GetCreatorCount(), creatorsBefore + 2);
    ASSERT_EQ(NamesOf(TypeB::Registry()), std::vector<std::string>{"OPERATION_REG_TWO"});
    // A and B each hold their own instance of OPERATION_REG_TWO, not a shared object.
    EXPECT_NE(TypeA::Registry().begin()->get(), TypeB::Registry().begin()->get());

    // Enabling appends at the end, once.
    Registry::EnableOperation(RegATag::kType, "OPERATION_REG_ONE");
    // The repeat adds nothing, and enabling OPERATION_REG_TWO, which is already listed, adds
    // nothing either, so A ends with two entries in the order they were first enabled.
    Registry::EnableOperation(RegATag::kType, "OPERATION_REG_ONE");
    Registry::EnableOperation(RegATag::kType, "OPERATION_REG_TWO");
    EXPECT_EQ(NamesOf(TypeA::Registry()), (std::vector<std::string>{"OPERATION_REG_TWO", "OPERATION_REG_ONE"}));

    // Enabling before registering adds nothing, and a later disabled registration keeps it off.
    Registry::EnableOperation(RegCTag::kType, "OPERATION_REG_ONE");
    // An unknown type name is accepted without effect.
    Registry::EnableOperation("TEST_REG_UNKNOWN", "OPERATION_REG_ONE");
    Registry::RegisterOperation(RegCTag::kType, Creator("OPERATION_REG_ONE"), false);
    EXPECT_GE(Registry::FindRegistry(RegCTag::kType), 0);
    EXPECT_TRUE(NamesOf(TypeC::Registry()).empty());
    // The lowercase type name matches no row, so C's list stays empty here too.
    Registry::EnableOperation("test_reg_c", "OPERATION_REG_ONE");
    EXPECT_TRUE(NamesOf(TypeC::Registry()).empty());

    // A device of the type sees its type's list.
    TypeA device("x");
    // Seen through the registry interface, a device's Begin points at the first element of its
    // type's static list.
    Registry& view = device;
    EXPECT_EQ(view.Begin()->get(), TypeA::Registry().begin()->get());
}

TEST(OperationRegistry, TypeWithoutRegistryRowKeepsItsPairRecordedOnly) {
    Common::shared_ptr<NamedCreator> creator(new NamedCreator("OPERATION_REG_ORPHAN", 0, 7));
    // The pair is recorded even though the type has no row from AddRegistry.
    Registry::RegisterOperation("TEST_REG_NO_ROW", creator, true);
    EXPECT_EQ(Registry::FindRegistry("TEST_REG_NO_ROW"), -1);
    // AddOperationName returns false for the pair already recorded and true for a new name of the
    // same type.
    EXPECT_FALSE(Registry::AddOperationName("TEST_REG_NO_ROW", "OPERATION_REG_ORPHAN"));
    EXPECT_TRUE(Registry::AddOperationName("TEST_REG_NO_ROW", "OPERATION_REG_OTHER"));
    // A 100-character operation name is refused.
    EXPECT_FALSE(Registry::AddOperationName("TEST_REG_NO_ROW", std::string(100, 'X')));
}

TEST(OperationRegistration, RegistersOncePerProcessWithItsStatusRules) {
    // Counts status rules with exactly these field values and this text. A result of 1 means the
    // rule exists and was not added twice.
    auto countRule = [](unsigned char asc, const std::string& text) {
        int count = 0;
        auto& rules = SCSIStatus::StatusRules();
        for (auto it = rules.begin(); it != rules.end(); ++it) {
            if (it->commandStatus == 0xFFFF && it->scsiStatus == 0x02 && it->senseKey == 0x05 && it->asc == asc &&
                it->ascq == 0xFF && text == it->text) {
                ++count;
            }
        }
        return count;
    };
    Operations::RegisterOperations();
    const std::size_t rules = SCSIStatus::StatusRules().size();
    const std::size_t creators = Registry::GetCreatorCount();
    // The second call must add neither creators nor status rules.
    Operations::RegisterOperations();
    EXPECT_EQ(Registry::GetCreatorCount(), creators);
    EXPECT_EQ(SCSIStatus::StatusRules().size(), rules);
    EXPECT_EQ(countRule(0x24, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB), 1);
    EXPECT_EQ(countRule(0x26, ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST), 1);

    Operations::RegisterFlashOperations();
    const std::size_t flashCreators = Registry::GetCreatorCount();
    Operations::RegisterFlashOperations();
    // Returns false because the flash rule is already present after RegisterFlashOperations. The
    // count below confirms that there is still one copy.
    EXPECT_FALSE(Operations::RegisterFlashStatusRule());
    EXPECT_EQ(countRule(0x2C, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR), 1);
    EXPECT_EQ(Registry::GetCreatorCount(), flashCreators);

    // The registry rows exist for the seventeen types, in the list's order.
    int previous = -1;
    std::set<std::string> seen;
    for (const Operations::RegistrationRow& row : Operations::FirstRegistrationList()) {
        // A type can appear in many rows. Only its first appearance is checked, so each type is
        // compared once against the type before it.
        if (!seen.insert(row.typeName).second) continue;
        const int index = Registry::FindRegistry(row.typeName);
        EXPECT_GT(index, previous) << row.typeName;
        previous = index;
    }
    // The first list names 17 distinct types.
    EXPECT_EQ(seen.size(), 17u);
}

// A command that reached its device with CHECK CONDITION / ILLEGAL REQUEST.
struct IllegalRequest : SCSIStatus {
    // Fills the status fields directly, so GetStatusText is tested without sending a command.
    IllegalRequest(unsigned short commandStatus, unsigned char asc, unsigned char ascq) {
        bDeviceReached = true;
        i32LowLevelStatus = 0;
        wCommandStatus = commandStatus;
        bScsiStatus = 0x02;
        bSenseKey = 0x05;
        bASC = asc;
        bASCQ = ascq;
    }
};

// The sense rules hold whatever command status the transport reports (a
// controller reports 1, the pass-through paths 0), but not over the default
// rules for a data underrun or overrun and a failed controller command.
TEST(OperationRegistration, InvalidFieldAndFlashRulesMatchAnyCommandStatus) {
    // Calling again is harmless, because the earlier test shows repeated registration adds
    // nothing.
    Operations::RegisterOperations();
    Operations::RegisterFlashOperations();
    struct Case {
        unsigned short commandStatus;
        unsigned char asc;
        unsigned char ascq;
        const char* text;
    };
    // Command statuses 0, 1, 0xFF and 0x1234 with ASC 0x24, 0x26 or 0x2C give the matching sense
    // text whatever the ASCQ (0x00, 0x01, 0x05, 0x7E). Statuses 2 and 3 give SUCCESS, status 4
    // gives FAILURE, and ASC 0x25, which no case here maps to a text, gives FAILURE.
    const Case cases[] = {
        {0x0000, 0x24, 0x00, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB},
        {0x0001, 0x24, 0x7E, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB},
        {0x00FF, 0x24, 0x00, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB},
        {0x0001, 0x26, 0x01, ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST},
        {0x0000, 0x26, 0x00, ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST},
        {0x0001, 0x2C, 0x00, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR},
        {0x0000, 0x2C, 0x05, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR},
        {0x1234, 0x2C, 0x00, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR},
        {0x0002, 0x24, 0x00, ATTR_VALUE_STATUS_SUCCESS},
        {0x0003, 0x2C, 0x00, ATTR_VALUE_STATUS_SUCCESS},
        {0x0004, 0x26, 0x00, ATTR_VALUE_STATUS_FAILURE},
        {0x0001, 0x25, 0x00, ATTR_VALUE_STATUS_FAILURE},
    };
    for (const Case& c : cases) {
        IllegalRequest status(c.commandStatus, c.asc, c.ascq);
        EXPECT_EQ(status.GetStatusText(), c.text) << c.commandStatus << " " << int(c.asc);
    }
}

// The values this test expects for one operation class: its name, kind and run mask. These are
// checked against the library's own creators.
struct CatalogueEntry {
    const char* className;
    const char* name;
    int kind;
    int runMask;
};

// Sorted by kind, then class name. It holds 66 distinct classes, as the next test checks.
const CatalogueEntry kCatalogue[] = {
    {"DiscoverArray", "OPERATION_DISCOVER_ARRAYS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverArrayController", "OPERATION_DISCOVER_ARRAY_CONTROLLERS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverDiskExtent", "OPERATION_DISCOVER_DISK_EXTENTS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverDriveCage", "OPERATION_DISCOVER_DRIVE_CAGES", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverExpander", "OPERATION_DISCOVER_EXPANDERS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverExternalArrayController", "OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverHostBusAdapter", "OPERATION_DISCOVER_HOST_BUS_ADAPTERS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverLogicalDrive", "OPERATION_DISCOVER_LOGICAL_DRIVES", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverMirrorGroup", "OPERATION_DISCOVER_MIRROR_GROUPS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverNonKorvexPhysicalDrive", "OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverParityGroup", "OPERATION_DISCOVER_PARITY_GROUPS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverPhy", "OPERATION_DISCOVER_PHYS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverPhysicalDrive", "OPERATION_DISCOVER_PHYSICAL_DRIVES", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverPorts", "OPERATION_DISCOVER_PORTS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverRemoteVolumes", "OPERATION_DISCOVER_REMOTE_VOLUMES", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverSEP", "OPERATION_DISCOVER_SEPS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverSensors", "OPERATION_DISCOVER_SENSORS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverStorageEnclosure", "OPERATION_DISCOVER_STORAGE_ENCLOSURES", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverStorageVolume", "OPERATION_DISCOVER_STORAGE_VOLUMES", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverTapeDrive", "OPERATION_DISCOVER_TAPE_DRIVES", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"DiscoverTasks", "OPERATION_DISCOVER_TASKS", Core::DeviceOperation::KIND_DISCOVER, 7},
    {"ReadArrayControllerBootableStatus", "OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS", Core::DeviceOperation::KIND_READ, 7},
    {"ReadArrayControllerInfo", "OPERATION_READ_ARRAY_CONTROLLER_INFO", Core::DeviceOperation::KIND_READ, 15},
    {"ReadArrayInfo", "OPERATION_READ_ARRAY_INFO", Core::DeviceOperation::KIND_READ, 15},
    {"ReadExpandRebuildInfo", "OPERATION_READ_EXPAND_REBUILD_INFO", Core::DeviceOperation::KIND_READ, 0},
    {"ReadExtendedInfo", "OPERATION_READ_EXTENDED_INFO", Core::DeviceOperation::KIND_READ, 7},
    {"ReadLogicalDriveInfo", "OPERATION_READ_LOGICAL_DRIVE_INFO", Core::DeviceOperation::KIND_READ, 15},
    {"ReadPhysicalDriveInfo", "OPERATION_READ_PHYSICAL_DRIVE_INFO", Core::DeviceOperation::KIND_READ, 7},
    {"SendATACommand", "OPERATION_SEND_ATA_COMMAND", Core::DeviceOperation::KIND_READ, 0},
    {"SendSMPCommand", "OPERATION_SEND_SMP_COMMAND", Core::DeviceOperation::KIND_READ, 0},
    {"SenseDeferredUpdate", "OPERATION_SENSE_DEFERRED_UPDATE_STATUS", Core::DeviceOperation::KIND_READ, 7},
    {"AssociationArrayControllerPhysicalDrive", "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE", Core::DeviceOperation::KIND_ASSOCIATION, 7},
    {"AssociationArrayPhysicalDrive", "OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE", Core::DeviceOperation::KIND_ASSOCIATION, 7},
    {"AssociationMirrorGroupPhysicalDrive", "OPERATION_ASSOCIATION_MIRROR_GROUP_PHYSICAL_DRIVE", Core::DeviceOperation::KIND_ASSOCIATION, 7},
    {"AssociationParityGroupPhysicalDrive", "OPERATION_ASSOCIATION_PARITY_GROUP_PHYSICAL_DRIVE", Core::DeviceOperation::KIND_ASSOCIATION, 7},
    {"AssociationPhysicalDrivePhysicalDrive", "OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE", Core::DeviceOperation::KIND_ASSOCIATION, 7},
    {"AssociationPortDevice", "OPERATION_ASSOCIATION_PORT_DEVICE", Core::DeviceOperation::KIND_ASSOCIATION, 7},
    {"AssociationRemoteVolumeExternalController", "OPERATION_ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER", Core::DeviceOperation::KIND_ASSOCIATION, 7},
    {"AssociationStorageVolumeDevice", "OPERATION_ASSOCIATION_STORAGE_VOLUME_DEVICE", Core::DeviceOperation::KIND_ASSOCIATION, 7},
    {"PhysicalDriveWriteDeferredUpdate", "OPERATION_PHYSICAL_DRIVE_WRITE_DEFERRED_UPDATE", Core::DeviceOperation::KIND_WRITE, 7},
    {"ReadBMICCommand", "OPERATION_READ_BMIC_COMMAND", Core::DeviceOperation::KIND_WRITE, 0},
    {"ReadDeviceLEDInfo", "OPERATION_READ_DEVICE_LED_INFO", Core::DeviceOperation::KIND_WRITE, 7},
    {"ReadNVRAM", "OPERATION_READ_NVRAM", Core::DeviceOperation::KIND_WRITE, 7},
    {"ReadSCSICommand", "OPERATION_READ_SCSI_COMMAND", Core::DeviceOperation::KIND_WRITE, 0},
    {"RequeryPhysicalDevice", "OPERATION_REQUERY_PHYSICAL_DEVICE", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteAllowedControllerDiscovery", "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteBMICCommand", "OPERATION_WRITE_BMIC_COMMAND", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteBackgroundActivity", "OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteBusRescanType", "OPERATION_WRITE_BUS_RESCAN_TYPE", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteCacheSettings", "OPERATION_WRITE_CACHE_SETTINGS", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteDeviceBlink", "OPERATION_WRITE_DEVICE_BLINK", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteFlashArrayControllerFirmware", "OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteFlashBackplanePIC", "OPERATION_WRITE_FLASH_BACKPLANE_PIC", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteFlashDriveDrayle", "OPERATION_WRITE_FLASH_DRIVE_DRAYLE", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteFlashFBWC", "OPERATION_WRITE_FLASH_FBWC", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteFlashNVRAM", "OPERATION_WRITE_FLASH_NVRAM", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteFlashPhysicalDrive", "OPERATION_WRITE_FLASH_PHYSICAL_DRIVE", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteFlashSEPFirmware", "OPERATION_WRITE_FLASH_SEP_FIRMWARE", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteFlashSESFirmware", "OPERATION_WRITE_FLASH_SES_FIRMWARE", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteFlashTapeDrive", "OPERATION_WRITE_FLASH_TAPE_DRIVE", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteResetSEP", "OPERATION_WRITE_RESET_SEP", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteSCSICommand", "OPERATION_WRITE_SCSI_COMMAND", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteSetCapabilityMask", "OPERATION_WRITE_SET_CAPABILITY_MASK", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteSoftResetArrayController", "OPERATION_WRITE_SOFT_RESET_ARRAY_CONTROLLER", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteStorageReenumerate", "OPERATION_WRITE_REENUMERATE", Core::DeviceOperation::KIND_WRITE, 7},
    {"WriteToggleActiveRomImage", "OPERATION_WRITE_TOGGLE_ACTIVE_ROM_IMAGE", Core::DeviceOperation::KIND_WRITE, 7},
};

// A linear search by class name. An unknown name gives an empty pointer, matching what
// FindOperationCreator returns for an unknown class.
Common::shared_ptr<DeviceOperationCreatorBase> CatalogueCreator(const std::string& className) {
    for (const CatalogueEntry& entry : kCatalogue) {
        if (className == entry.className) {
            return Common::shared_ptr<DeviceOperationCreatorBase>(
                new NamedCreator(entry.name, entry.kind, entry.runMask));
        }
    }
    return Common::shared_ptr<DeviceOperationCreatorBase>();
}

TEST(OperationRegistration, ListsNameOnlyCatalogueClasses) {
    std::set<std::string> classes;
    for (const CatalogueEntry& entry : kCatalogue) classes.insert(entry.className);
    // The two lists have 104 rows in all but name only 66 classes, so many classes are registered
    // for more than one type.
    EXPECT_EQ(classes.size(), 66u);
    EXPECT_EQ(Operations::FirstRegistrationList().size(), 84u);
    EXPECT_EQ(Operations::SecondRegistrationList().size(), 20u);
    EXPECT_EQ(Operations::EnableList().size(), 37u);
    for (const Operations::RegistrationRow& row : Operations::SecondRegistrationList()) {
        // No row in the second list enables its operation. Its operations reach type lists only
        // through the enable list.
        EXPECT_FALSE(row.enabled) << row.className;
    }
    for (const auto* list : {&Operations::FirstRegistrationList(), &Operations::SecondRegistrationList()}) {
        // Every class that either list names must exist in the catalogue.
        for (const Operations::RegistrationRow& row : *list) EXPECT_TRUE(classes.count(row.className)) << row.className;
    }
}

// Every class named by either registration list is part of the library: its
// creator makes an operation with the catalogue's name, kind and run mask.
TEST(OperationRegistration, EveryListedClassMakesItsCatalogueOperation) {
    std::map<std::string, const CatalogueEntry*> catalogue;
    for (const CatalogueEntry& entry : kCatalogue) catalogue[entry.className] = &entry;
    std::set<std::string> made;
    for (const auto* list : {&Operations::FirstRegistrationList(), &Operations::SecondRegistrationList()}) {
        for (const Operations::RegistrationRow& row : *list) {
            // A class named by several rows is checked only once. The final size check then
            // compares distinct classes with the catalogue.
            if (!made.insert(row.className).second) continue;
            Common::shared_ptr<DeviceOperationCreatorBase> creator = Operations::FindOperationCreator(row.className);
            ASSERT_TRUE(creator) << row.className;
            Common::shared_ptr<Core::DeviceOperation> operation = creator->Create();
            ASSERT_TRUE(operation) << row.className;
            // at() fails loudly if the library lists a class the catalogue lacks.
            const CatalogueEntry& entry = *catalogue.at(row.className);
            EXPECT_EQ(operation->GetName(), entry.name) << row.className;
            EXPECT_EQ(operation->GetKind(), entry.kind) << row.className;
            EXPECT_EQ(operation->GetRunMask(), entry.runMask) << row.className;
        }
    }
    // Equal sizes plus the loop above mean every catalogue class is named by some list.
    EXPECT_EQ(made.size(), catalogue.size());
    EXPECT_FALSE(Operations::FindOperationCreator("NoSuchOperation"));
}

TEST(OperationRegistration, ListsAndEnableListGiveEachTypeItsOrderedOperations) {
    // Catalogue creators are used so the resulting type lists hold test operations with the
    // catalogue names, in registration-plus-enable order.
    Operations::RegisterRows(Operations::FirstRegistrationList(), &CatalogueCreator);
    Operations::RegisterRows(Operations::SecondRegistrationList(), &CatalogueCreator);
    // Applied after both lists, so operations registered disabled by the second list are appended
    // in enable-list order.
    for (const Operations::EnablePair& pair : Operations::EnableList()) {
        Registry::EnableOperation(pair.typeName, pair.operationName);
    }

    // Expected names per type, in list order. Three types end with an empty list.
    const std::map<std::string, std::vector<std::string>> expected = {
    {"ATTR_VALUE_TYPE_MOD_ROOT", {"OPERATION_DISCOVER_ARRAY_CONTROLLERS", "OPERATION_DISCOVER_HOST_BUS_ADAPTERS", "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY"}},
    {"ATTR_VALUE_TYPE_ARRAY", {"OPERATION_READ_ARRAY_INFO", "OPERATION_DISCOVER_LOGICAL_DRIVES", "OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE"}},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", {"OPERATION_READ_ARRAY_CONTROLLER_INFO", "OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS", "OPERATION_DISCOVER_PORTS", "OPERATION_DISCOVER_SENSORS", "OPERATION_DISCOVER_ARRAYS", "OPERATION_DISCOVER_STORAGE_ENCLOSURES", "OPERATION_DISCOVER_PHYSICAL_DRIVES", "OPERATION_DISCOVER_TAPE_DRIVES", "OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS", "OPERATION_DISCOVER_REMOTE_VOLUMES", "OPERATION_DISCOVER_STORAGE_VOLUMES", "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE", "OPERATION_DISCOVER_EXPANDERS", "OPERATION_READ_BMIC_COMMAND", "OPERATION_WRITE_BMIC_COMMAND", "OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE", "OPERATION_WRITE_FLASH_SEP_FIRMWARE", "OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE", "OPERATION_WRITE_SCSI_COMMAND"}},
    {"ATTR_VALUE_TYPE_DRIVE_CAGE", {"OPERATION_DISCOVER_PHYSICAL_DRIVES", "OPERATION_DISCOVER_TAPE_DRIVES"}},
    {"ATTR_VALUE_TYPE_EXPANDER", {}},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", {"OPERATION_READ_LOGICAL_DRIVE_INFO", "OPERATION_READ_EXPAND_REBUILD_INFO", "OPERATION_DISCOVER_MIRROR_GROUPS", "OPERATION_DISCOVER_PARITY_GROUPS"}},
    {"ATTR_VALUE_TYPE_MIRROR_GROUP", {"OPERATION_ASSOCIATION_MIRROR_GROUP_PHYSICAL_DRIVE"}},
    {"ATTR_VALUE_TYPE_PARITY_GROUP", {"OPERATION_ASSOCIATION_PARITY_GROUP_PHYSICAL_DRIVE"}},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", {"OPERATION_READ_PHYSICAL_DRIVE_INFO", "OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE", "OPERATION_READ_SCSI_COMMAND", "OPERATION_WRITE_SCSI_COMMAND", "OPERATION_SEND_ATA_COMMAND"}},
    {"ATTR_VALUE_TYPE_TAPE_DRIVE", {}},
    {"ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE", {"OPERATION_READ_EXTENDED_INFO", "OPERATION_WRITE_SCSI_COMMAND", "OPERATION_SEND_ATA_COMMAND"}},
    {"ATTR_VALUE_TYPE_PORT", {"OPERATION_ASSOCIATION_PORT_DEVICE"}},
    {"ATTR_VALUE_TYPE_SEP", {}},
    {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", {"OPERATION_DISCOVER_DRIVE_CAGES", "OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES", "OPERATION_DISCOVER_SEPS", "OPERATION_DISCOVER_EXPANDERS"}},
    {"ATTR_VALUE_TYPE_HBA", {"OPERATION_DISCOVER_STORAGE_ENCLOSURES", "OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES", "OPERATION_DISCOVER_STORAGE_VOLUMES", "OPERATION_WRITE_FLASH_SEP_FIRMWARE"}},
    {"ATTR_VALUE_TYPE_STORAGE_VOLUME", {"OPERATION_ASSOCIATION_STORAGE_VOLUME_DEVICE", "OPERATION_DISCOVER_DISK_EXTENTS"}},
    {"ATTR_VALUE_TYPE_REMOTE_VOLUME", {"OPERATION_ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER"}},
    };
    std::map<std::string, Registry::OperationList*> lists;
    for (const Operations::RegistrationRow& row : Operations::FirstRegistrationList()) {
        // Several rows share a type, but they all point at that type's one list, so the map keeps
        // one entry per type.
        lists[row.typeName] = &row.operations();
    }
    // The 17 types of the first list are exactly the types expected here.
    ASSERT_EQ(lists.size(), expected.size());
    for (const auto& [type, names] : expected) EXPECT_EQ(NamesOf(*lists[type]), names) << type;
}

TEST(OperationRegistration, PortModeNumbersAboveTwoReadAsUnknown) {
    // Modes 0, 1 and 2 map to named values. Both 3 and 255 give UNKNOWN, which checks the first
    // value above the range and the largest byte.
    const std::vector<std::tuple<unsigned char, std::string, std::string>> cases = {
        {0, ATTR_VALUE_PORT_MODE_KORVEX, ATTR_VALUE_PENDING_PORT_MODE_KORVEX},
        {1, ATTR_VALUE_PORT_MODE_HBA, ATTR_VALUE_PENDING_PORT_MODE_HBA},
        {2, ATTR_VALUE_PORT_MODE_MIXED, ATTR_VALUE_PENDING_PORT_MODE_MIXED},
        {3, ATTR_VALUE_PORT_MODE_UNKNOWN, ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN},
        {255, ATTR_VALUE_PORT_MODE_UNKNOWN, ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN},
    };
    for (const auto& [mode, current, pending] : cases) {
        EXPECT_EQ(Operations::GetPortModeValue(mode), current) << int(mode);
        EXPECT_EQ(Operations::GetPendingPortModeValue(mode), pending) << int(mode);
    }
}

}  // namespace
