#include "velk/core/AttributeConstants.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/operations/identity/ControllerNameRows.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/operations/identity/HostBusAdapterNameRows.h"
#include "velk/operations/identity/EnclosureProductFamilies.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/schema/SchemaAttributes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Operations::ControllerIdentityRecord;
using Operations::ControllerNameRow;

std::vector<const ControllerIdentityRecord*> tableRows()
{
    std::vector<const ControllerIdentityRecord*> rows;
    for (const ControllerIdentityRecord* row = Operations::ControllerIdentityTable; row->vendorId != 0; ++row) {
        rows.push_back(row);
    }
    return rows;
}

template <typename Count>
std::map<std::string, Count> counted(const std::vector<std::string>& values)
{
    std::map<std::string, Count> counts;
    for (const std::string& value : values) {
        ++counts[value];
    }
    return counts;
}

TEST(ProductDataTest, TheIdentityTableKeepsItsShapeAndCounts)
{
    const std::vector<const ControllerIdentityRecord*> rows = tableRows();
    ASSERT_EQ(rows.size(), 74u);
    const ControllerIdentityRecord& end = Operations::ControllerIdentityTable[74];
    EXPECT_EQ(end.subsystemVendorId | end.deviceId | end.subsystemDeviceId | end.reserved | end.anySubsystemDevice, 0);
    EXPECT_TRUE(end.nameCode.empty() && end.firmwareFamily.empty() && end.oemId.empty());

    std::set<uint16_t> vendors;
    std::set<uint16_t> boardVendors;
    std::vector<std::string> names;
    std::vector<std::string> families;
    std::vector<std::string> oemIds;
    for (const ControllerIdentityRecord* row : rows) {
        EXPECT_EQ(row->reserved, 7);
        EXPECT_EQ(row->anySubsystemDevice, row == rows.front() ? 1 : 0) << row->nameCode;
        vendors.insert(row->vendorId);
        boardVendors.insert(row->subsystemVendorId);
        names.push_back(row->nameCode);
        families.push_back(row->firmwareFamily);
        oemIds.push_back(row->oemId);
    }
    EXPECT_EQ(rows.front()->subsystemDeviceId, 0);
    EXPECT_EQ(vendors.size(), 3u);
    EXPECT_EQ(boardVendors.size(), 6u);
    EXPECT_EQ(counted<int>(names).size(), 68u);
    EXPECT_EQ(counted<int>(families), (std::map<std::string, int>{{ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE, 52},
                                                                  {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, 15},
                                                                  {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE, 6},
                                                                  {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, 1}}));
    EXPECT_EQ(counted<int>(oemIds), (std::map<std::string, int>{{ATTR_VALUE_CONTROLLER_OEM_ID_PMC, 35},
                                                                {ATTR_VALUE_CONTROLLER_OEM_ID_XQN, 28},
                                                                {ATTR_VALUE_CONTROLLER_OEM_ID_CISCO, 8},
                                                                {ATTR_VALUE_CONTROLLER_OEM_ID_INSPUR, 2},
                                                                {ATTR_VALUE_CONTROLLER_OEM_ID_QUANTA, 1}}));

    // First-match order shows: two rows carry the same identifiers under different names.
    int sameIdentifiers = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[i]->vendorId == rows[j]->vendorId && rows[i]->deviceId == rows[j]->deviceId &&
                rows[i]->subsystemVendorId == rows[j]->subsystemVendorId &&
                rows[i]->subsystemDeviceId == rows[j]->subsystemDeviceId) {
                ++sameIdentifiers;
                EXPECT_NE(rows[i]->nameCode, rows[j]->nameCode);
            }
        }
    }
    EXPECT_EQ(sameIdentifiers, 1);
}

TEST(ProductDataTest, TheSubsystemIdRowsKeepTheirShapeAndCounts)
{
    std::map<uint32_t, std::vector<std::string>> namesById;
    std::map<std::string, std::pair<std::string, std::string>> byName;
    std::vector<std::string> oemRows;
    for (const ControllerNameRow& row : Operations::ControllerNameRows) {
        namesById[row.subsystemId].push_back(row.nameCode);
        oemRows.push_back(row.oemId);
        const auto [known, added] = byName.insert({row.nameCode, {row.firmwareFamily, row.oemId}});
        EXPECT_EQ(known->second, std::make_pair(std::string(row.firmwareFamily), std::string(row.oemId)))
            << "rows of one name share family and OEM id: " << row.nameCode;
    }
    EXPECT_EQ(namesById.size(), 124u);
    int twice = 0;
    int renamed = 0;
    for (const auto& [id, names] : namesById) {
        ASSERT_LE(names.size(), 2u) << id;
        twice += names.size() == 2 ? 1 : 0;
        renamed += names.size() == 2 && names[0] != names[1] ? 1 : 0;
    }
    EXPECT_EQ(twice, 8);
    EXPECT_EQ(renamed, 7);
    EXPECT_EQ(byName.size(), 110u);
    std::set<std::string> families;
    for (const auto& [name, familyAndOem] : byName) {
        families.insert(familyAndOem.first);
    }
    EXPECT_EQ(families,
              (std::set<std::string>{
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_USTRILA, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OCLANTH, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MARROWEN,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_WEMBRIN, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS}));
    EXPECT_EQ(counted<int>(oemRows), (std::map<std::string, int>{{ATTR_VALUE_CONTROLLER_OEM_ID_XQN, 93},
                                                                 {ATTR_VALUE_CONTROLLER_OEM_ID_PMC, 37},
                                                                 {ATTR_VALUE_CONTROLLER_OEM_ID_CISCO, 2}}));

    // Beside the table: shared names agree on the family; 19 table rows file
    // under another OEM id than the rows here.
    std::set<std::string> shared;
    int otherOem = 0;
    for (const ControllerIdentityRecord* row : tableRows()) {
        const auto found = byName.find(row->nameCode);
        if (found == byName.end()) {
            continue;
        }
        shared.insert(row->nameCode);
        EXPECT_EQ(found->second.first, row->firmwareFamily) << row->nameCode;
        otherOem += found->second.second != row->oemId ? 1 : 0;
    }
    EXPECT_EQ(shared.size(), 26u);
    EXPECT_EQ(otherOem, 19);
    for (const char* generic : {ATTR_VALUE_CONTROLLER_NAME_GENERIC, ATTR_VALUE_CONTROLLER_NAME_GENERIC_SULVANE}) {
        EXPECT_EQ(byName.count(generic), 0u) << generic;
        for (const ControllerIdentityRecord* row : tableRows()) {
            EXPECT_NE(row->nameCode, generic);
        }
    }
}

TEST(ProductDataTest, HostBusAdapterRowsGiveFiveSubsystemIdsANameAndACode)
{
    std::set<std::string> keys;
    std::set<std::string> codes;
    for (const Operations::HostBusAdapterNameRow& row : Operations::HostBusAdapterNameRows) {
        const std::string key = row.subsystemId;
        EXPECT_EQ(std::to_string(std::stoul(key)), key) << "decimal text without leading zeros";
        keys.insert(key);
        codes.insert(row.nameCode);
        const std::string name = row.displayName;
        EXPECT_EQ(name.rfind(" Host Bus Adapter"), name.size() - 17) << name;
        EXPECT_EQ(std::string(row.nameCode).rfind("ATTR_VALUE_HBA_NAME_", 0), 0u);
    }
    EXPECT_EQ(keys.size(), 5u);
    EXPECT_EQ(codes.size(), 5u);
}

}  // namespace

TEST(ProductDataTest, EnclosureProcessorFlashProductsArePaddedIdsAndOneFamily)
{
    std::set<std::string> seen;
    for (std::size_t i = 0; i < Operations::SepFlashProducts.size(); ++i) {
        const std::string id = Operations::SepFlashProducts[i];
        EXPECT_TRUE(seen.insert(id).second) << id;
        if (Operations::SepFlashProducts[i] == Operations::SepProduct27) {
            continue;
        }
        EXPECT_EQ(id.size(), 16u) << id;
        EXPECT_EQ(id.find_last_not_of(' '), 5u) << id;
    }
    EXPECT_EQ(seen.size(), 34u);
    EXPECT_EQ(std::string(Operations::GenericSepProductId).size(), 16u);

    // The one product keyed by an enclosure family of the product normaliser.
    const std::string family = Operations::SepProduct27;
    EXPECT_EQ(family.size(), 10u);
    bool normalised = false;
    for (const auto& row : Operations::EnclosureProductFamilies) {
        normalised = normalised || family == row.familyId;
    }
    EXPECT_TRUE(normalised);
}
