#include "velk/operations/write/SepFlashTables.h"

#include <array>
#include <mutex>

#include "velk/commands/EnclosureProductId.h"
#include "velk/core/Device.h"
#include "velk/core/List.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/operations/write/LeadingDecimalNumber.h"
#include "velk/operations/write/OperationReturnList.h"
#include "velk/schema/SchemaAttributes.h"

Common::map<std::string, float> SepMinimumRevisionMap;
Common::map<std::string, FlashProductInfo*> SepFlashProductMap;

namespace {

constexpr uint8_t kModeEF = 0xEF;

// One product's row of both tables.
struct SepProductRow {
    const char* const& productId;
    FlashProductInfo info;
    bool hasMinimum;
    float minimumRevision;
};

const std::array<SepProductRow, 34> SepProductRows = {{
    {Operations::SepProduct01, {7, 0, 0, 0, 1}, true, 1.0f},
    {Operations::SepProduct02, {14, 4096, 0, 0, 1}, true, 0.02f},
    {Operations::SepProduct03, {kModeEF, 0, 135000, 0, 255}, true, 1.2f},
    {Operations::SepProduct04, {kModeEF, 0, 135000, 0, 255}, true, 1.2f},
    {Operations::SepProduct05, {kModeEF, 0, 135000, 1, 1}, true, 0.02f},
    {Operations::SepProduct06, {kModeEF, 0, 135000, 1, 1}, true, 0.02f},
    {Operations::SepProduct07, {kModeEF, 0, 255000, 1, 1}, true, 0.02f},
    {Operations::SepProduct08, {kModeEF, 0, 135000, 1, 1}, true, 0.02f},
    {Operations::SepProduct09, {kModeEF, 0, 135000, 1, 1}, true, 1.2f},
    {Operations::SepProduct10, {kModeEF, 0, 135000, 0, 255}, true, 0.02f},
    {Operations::SepProduct11, {kModeEF, 0, 375000, 0, 255}, true, 0.02f},
    {Operations::SepProduct12, {14, 256, 0, 0, 255}, true, 0.02f},
    {Operations::SepProduct13, {14, 4096, 0, 0, 255}, true, 0.02f},
    {Operations::SepProduct14, {14, 4096, 0, 0, 255}, true, 0.02f},
    {Operations::SepProduct15, {kModeEF, 0, 135000, 0, 255}, true, 0.02f},
    {Operations::SepProduct16, {kModeEF, 0, 135000, 0, 255}, true, 0.02f},
    {Operations::SepProduct17, {kModeEF, 0, 135000, 0, 255}, true, 0.02f},
    {Operations::SepProduct18, {kModeEF, 0, 135000, 0, 255}, true, 0.02f},
    {Operations::SepProduct19, {kModeEF, 0, 135000, 1, 255}, true, 0.02f},
    {Operations::SepProduct20, {kModeEF, 0, 135000, 1, 255}, true, 0.02f},
    {Operations::SepProduct21, {kModeEF, 0, 135000, 1, 255}, true, 0.02f},
    {Operations::SepProduct22, {kModeEF, 0, 135000, 1, 255}, true, 0.02f},
    {Operations::SepProduct23, {kModeEF, 0, 135000, 1, 255}, true, 0.02f},
    {Operations::SepProduct24, {kModeEF, 0, 135000, 1, 255}, true, 0.02f},
    {Operations::SepProduct25, {kModeEF, 0, 135000, 1, 255}, true, 0.02f},
    {Operations::SepProduct26, {kModeEF, 0, 135000, 0, 255}, true, 0.02f},
    {Operations::SepProduct27, {kModeEF, 0, 135000, 0, 255}, true, 0.02f},
    {Operations::SepProduct28, {kModeEF, 0, 135000, 0, 255}, true, 0.0f},
    {Operations::SepProduct29, {kModeEF, 0, 135000, 0, 255}, true, 0.01f},
    {Operations::SepProduct30, {kModeEF, 0, 135000, 0, 255}, true, 0.01f},
    {Operations::SepProduct31, {kModeEF, 0, 135000, 0, 255}, true, 0.01f},
    {Operations::SepProduct32, {kModeEF, 0, 135000, 1, 255}, true, 0.01f},
    {Operations::SepProduct33, {kModeEF, 0, 135000, 0, 255}, true, 0.01f},
    {Operations::GenericSepProductId, {kModeEF, 0, 135000, 0, 255}, false, 0.0f},
}};

// The parameter records the table points at, filled with the table.
std::array<FlashProductInfo, SepProductRows.size()> FlashProductRecords;

std::once_flag FlashProductTableFilled;
std::once_flag MinimumRevisionTableFilled;

bool IsDeviceFlashError(const Core::AttributeSource& result)
{
    return result.GetAttributeText(ATTR_NAME_STATUS) == ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR;
}

const FlashProductInfo* FindFlashProductInfo(const std::string& productId)
{
    BuildFlashProductTable();
    const auto found = SepFlashProductMap.find(productId);
    return found != SepFlashProductMap.end() ? found->second : nullptr;
}

}  // namespace

bool FlashProductInfo::ShouldReset(Core::OperationReturn result) const
{
    if (mode != kModeEF) {
        return false;
    }
    if (result.IsSuccess()) {
        return true;
    }
    if (resetAfterFlashError == 0) {
        return false;
    }
    if (result.HasAttribute(ATTR_NAME_OPERATION_RETURN_LIST)) {
        const Operations::OperationReturnList entries =
            result.GetAttribute(ATTR_NAME_OPERATION_RETURN_LIST).GetValue<Operations::OperationReturnList>();
        for (const Core::OperationReturn& entry : entries) {
            if (!IsDeviceFlashError(entry)) {
                return false;
            }
        }
        return true;
    }
    return IsDeviceFlashError(result);
}

void BuildFlashProductTable()
{
    std::call_once(FlashProductTableFilled, [] {
        for (std::size_t i = 0; i < SepProductRows.size(); ++i) {
            FlashProductRecords[i] = SepProductRows[i].info;
            SepFlashProductMap.insert({SepProductRows[i].productId, &FlashProductRecords[i]});
        }
    });
}

void BuildMinimumRevisionTable()
{
    std::call_once(MinimumRevisionTableFilled, [] {
        for (const SepProductRow& row : SepProductRows) {
            if (row.hasMinimum) {
                SepMinimumRevisionMap.insert({row.productId, row.minimumRevision});
            }
        }
    });
}

std::string GetFlashProductId(Common::shared_ptr<Core::Device> device)
{
    const std::string productId = NormalizeEnclosureProductId(device);
    if (FindFlashProductInfo(productId) == nullptr && Operations::AnySepFlashSwitch != 0) {
        return Operations::GenericSepProductId;
    }
    return productId;
}

bool IsSEPFlashable(Common::shared_ptr<Core::Device> device)
{
    return FindFlashProductInfo(GetFlashProductId(device)) != nullptr;
}

bool IsSEPAtMinimumRevision(Common::shared_ptr<Core::Device> device)
{
    BuildMinimumRevisionTable();
    const auto found = SepMinimumRevisionMap.find(GetFlashProductId(device));
    if (found == SepMinimumRevisionMap.end()) {
        return true;
    }
    const float minimum = found->second;
    const float current = device->HasAttribute(ATTR_NAME_FIRMWARE_REVISION)
                              ? Operations::LeadingDecimalNumber(device->GetAttributeText(ATTR_NAME_FIRMWARE_REVISION))
                              : 0.0f;
    return minimum == 0.0f || minimum <= current;
}

bool IsModeEFSEP(Common::shared_ptr<Core::Device> device)
{
    const FlashProductInfo* info = FindFlashProductInfo(GetFlashProductId(device));
    return info != nullptr && IsSEPAtMinimumRevision(device) && info->mode == kModeEF;
}

void LookupFlashProductInfo(Common::shared_ptr<Core::Device> device, FlashProductInfo& record)
{
    if (const FlashProductInfo* info = FindFlashProductInfo(GetFlashProductId(device))) {
        record = *info;
    }
}
