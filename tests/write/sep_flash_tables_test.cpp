// The enclosure-processor flash tables read for ctrl0's simulated processors:
// the flash product id (the generic row while the any-processor flash is
// on), flashable, at the minimum revision, resettable with mode 15, the
// record a flash copies, and the record's reset rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sep_machine.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/operations/write/OperationReturnList.h"
#include "velk/operations/write/SepFlashTables.h"

namespace {

using namespace septest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

class SepFlashTables : public SepMachine {
protected:
    void SetUp() override
    {
        LoadProcessors({Processor(3, "SIMSEP 12G      ")});
        sep_ = Sep(3);
        // A missing processor fails the test here, before its body runs.
        ASSERT_TRUE(sep_);
    }

    void TearDown() override
    {
        Operations::AnySepFlashSwitch = 1;
        SepMachine::TearDown();
    }

    // The processor as if it reported the product id and, unless absent,
    // the firmware revision.
    void Report(const std::string& product, const char* revision)
    {
        sep_->AddAttribute(Attribute(ATTR_NAME_PRODUCT_ID, Core::AttributeValue(product)));
        sep_->RemoveAttribute(ATTR_NAME_FIRMWARE_REVISION);
        if (revision != nullptr) {
            sep_->AddAttribute(Attribute(ATTR_NAME_FIRMWARE_REVISION, Core::AttributeValue(std::string(revision))));
        }
    }

    DevicePtr sep_;
};

struct ProductCase {
    const char* name;
    std::string product;
    const char* revision;  // null: no revision attribute
    bool anySepFlash;
    std::string flashProductId;
    bool flashable;
    bool atMinimum;
    bool modeEF;
};

TEST_F(SepFlashTables, TheFlashProductIdAndThePredicatesFollowTheProductsRows)
{
    const std::string unknown = "SIMSEP 12G      ";
    const std::string paddedFamily = std::string(Operations::SepProduct27) + "      ";
    const std::vector<ProductCase> cases = {
        {"discovered as described", unknown, "0100", true, Operations::GenericSepProductId, true, true, true},
        {"unknown, any-processor flash off", unknown, "0100", false, unknown, false, true, false},
        {"below its minimum 1.0", Operations::SepProduct01, "0.99", true, Operations::SepProduct01, true, false, false},
        {"at its minimum 1.0", Operations::SepProduct01, "1.00", true, Operations::SepProduct01, true, true, false},
        {"no revision below 1.0", Operations::SepProduct01, nullptr, true, Operations::SepProduct01, true, false, false},
        {"1.2 reaches 1.2", Operations::SepProduct03, "1.2", true, Operations::SepProduct03, true, true, true},
        {"1.1 below 1.2", Operations::SepProduct03, "1.1", true, Operations::SepProduct03, true, false, false},
        {"a revision beginning with a letter is 0", Operations::SepProduct02, "A100", true, Operations::SepProduct02,
         true, false, false},
        {"mode 14 is not reset with mode 15", Operations::SepProduct02, "0.02", true, Operations::SepProduct02, true,
         true, false},
        {"a minimum of 0 passes without a revision", Operations::SepProduct28, nullptr, true,
         Operations::SepProduct28, true, true, true},
        {"an exponent", Operations::SepProduct01, "1e0", true, Operations::SepProduct01, true, true, false},
        {"the six-bay backplane family", "BPE 6SFF", "0.02", false, Operations::SepProduct27, true, true, true},
        {"the family id blank-padded", paddedFamily, "0.02", false, paddedFamily, false, true, false},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.name);
        Operations::AnySepFlashSwitch = c.anySepFlash ? 1 : 0;
        Report(c.product, c.revision);
        EXPECT_EQ(GetFlashProductId(sep_), c.flashProductId);
        EXPECT_EQ(IsSEPFlashable(sep_), c.flashable);
        EXPECT_EQ(IsSEPAtMinimumRevision(sep_), c.atMinimum);
        EXPECT_EQ(IsModeEFSEP(sep_), c.modeEF);
    }
}

TEST_F(SepFlashTables, ALookupCopiesTheProductsWholeRecordOrLeavesTheRecordAlone)
{
    const FlashProductInfo defaults{0xEF, 4096, 20, 0, 255};
    const auto lookedUp = [&](const std::string& product) {
        Report(product, "0100");
        FlashProductInfo record = defaults;
        LookupFlashProductInfo(sep_, record);
        return std::vector<unsigned>{record.mode, record.transferSize, record.postResetDelay,
                                     record.resetAfterFlashError, record.ordering};
    };
    EXPECT_EQ(lookedUp(Operations::SepProduct12), (std::vector<unsigned>{14, 256, 0, 0, 255}));
    EXPECT_EQ(lookedUp(Operations::SepProduct07), (std::vector<unsigned>{0xEF, 0, 255000, 1, 1}));
    EXPECT_EQ(lookedUp("SIMSEP 12G      "), (std::vector<unsigned>{0xEF, 0, 135000, 0, 255}));
    Operations::AnySepFlashSwitch = 0;
    EXPECT_EQ(lookedUp("SIMSEP 12G      "), (std::vector<unsigned>{0xEF, 4096, 20, 0, 255}));
}

Core::OperationReturn ListOf(const std::vector<const char*>& statuses)
{
    Operations::OperationReturnList list;
    for (const char* status : statuses) {
        list.push_back(Core::OperationReturn(status));
    }
    Core::OperationReturn result(ATTR_VALUE_STATUS_OPERATION_RETURN_LIST);
    result.AddAttribute(Attribute(ATTR_NAME_OPERATION_RETURN_LIST, Core::AttributeValue(list)));
    return result;
}

struct ResetCase {
    const char* name;
    FlashProductInfo record;
    Core::OperationReturn result;
    bool reset;
};

TEST(SepFlashRecord, TheResetRuleResetsModeEFAfterSuccessAndAfterDeviceFlashErrorsWhereAllowed)
{
    const FlashProductInfo mode14{14, 4096, 0, 1, 255};
    const FlashProductInfo strict{0xEF, 0, 135000, 0, 255};
    const FlashProductInfo lenient{0xEF, 0, 135000, 1, 1};
    const Core::OperationReturn flashError(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
    const std::vector<ResetCase> cases = {
        {"mode 14, success", mode14, Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS), false},
        {"mode 14, device flash error", mode14, flashError, false},
        {"success", strict, Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS), true},
        {"device flash error, not allowed", strict, flashError, false},
        {"device flash error, allowed", lenient, flashError, true},
        {"another failure, allowed", lenient, Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE), false},
        {"two device flash errors in the list", lenient,
         ListOf({ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR}), true},
        {"a device flash error and another failure", lenient,
         ListOf({ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, ATTR_VALUE_STATUS_FAILURE}), false},
        {"an empty list", lenient, ListOf({}), true},
        {"a list, not allowed", strict, ListOf({ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR}), false},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record.ShouldReset(c.result), c.reset);
    }
}

}  // namespace
