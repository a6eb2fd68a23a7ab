#include <gtest/gtest.h>

#include "os_common/hal/storageApiExtension/StorageApiExtension.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "support/storage_api_double.h"

using haltest::StorageApiDouble;

TEST(StorageApiInterface, FreshIdentifiersHoldTheirQualifiedSymbol)
{
    StorageApiDouble api;
    EXPECT_EQ("::hal::STORAGE_API::AttrType", api.AttrType);
    EXPECT_EQ("::hal::STORAGE_API::PhysicalDriveAttrSuppGPLLogQWMaskC0", api.PhysicalDriveAttrSuppGPLLogQWMaskC0);
    ASSERT_EQ(193u, api.symbols.size());
    EXPECT_EQ(api.AttrType, api.symbols.at("AttrType"));

    // Values: symbols ending in NameType or True/False, or containing Value.
    int values = 0;
    for (const auto& [symbol, text] : api.symbols) {
        EXPECT_EQ("::hal::STORAGE_API::" + symbol, text);
        const bool value = symbol.find("Value") != std::string::npos ||
                           (symbol.size() > 8 && symbol.compare(symbol.size() - 8, 8, "NameType") == 0) ||
                           symbol.ends_with("True") || symbol.ends_with("False");
        values += value ? 1 : 0;
    }
    EXPECT_EQ(66, values);
}

TEST(StorageApiInterface, ExternalIdentifiersOfTheDouble)
{
    StorageApiDouble api;
    int external = 0;
    for (const auto& [symbol, text] : api.symbols) {
        external += api.isExternalAttribute(text) ? 1 : 0;
        EXPECT_NE(api.isExternalAttribute(text), api.isLibraryAttribute(text)) << symbol;
    }
    EXPECT_EQ(26, external);
    EXPECT_TRUE(api.isExternalAttribute(api.PhysicalDriveAttrFirmware));
    EXPECT_TRUE(api.isExternalAttribute(api.PhysicalDriveAttrVendorValueXQ));
    EXPECT_TRUE(api.isExternalAttribute(api.CtrlAttr4KiBPyrel));
    EXPECT_FALSE(api.isExternalAttribute(api.CtrlAttrFirmware));
}

TEST(StorageApiInterface, DoubleRefusesAnEmptyIdentifierAsTheCacheDoes)
{
    using Invalid = hal::StorageApiExtension<hal::StorageApiVelk>::InvalidAttributeIdentiferException;
    StorageApiDouble api;
    api.add("d", "", api.PhysicalDriveAttrNameType);
    // Every identifier bound: nothing to suggest.
    try {
        api.getAttribute("d", "");
        ADD_FAILURE() << "no exception";
    } catch (const Invalid& e) {
        EXPECT_EQ("Invalid/uninitialized attribute identifier", e.message());
        EXPECT_EQ("Attribute uninitialized. May have asked for: ", e.details());
        EXPECT_EQ(0, e.exitStatus());
    }
    EXPECT_EQ(0, api.getAttributeCalls);

    // Identifiers left empty are named by symbol, in symbol order.
    api.symbols["PhysicalDriveAttrModel"].clear();
    api.symbols["CtrlAttrSlot"].clear();
    try {
        api.getAttribute("d", "");
        ADD_FAILURE() << "no exception";
    } catch (const Invalid& e) {
        EXPECT_EQ("Attribute uninitialized. May have asked for: CtrlAttrSlot,PhysicalDriveAttrModel", e.details());
    }
}

TEST(StorageApiInterface, EchoBufferTestSizesAndOutcome)
{
    struct Case {
        uint32_t requested;
        uint32_t tested;
        bool sent;
    };
    const Case cases[] = {{511, 0, false}, {10000, 4096, true}, {1500, 1024, true}, {512, 512, true}};
    for (const Case& c : cases) {
        StorageApiDouble api;
        api.add("d", "", api.PhysicalDriveAttrNameType);
        uint32_t size = c.requested;
        EXPECT_EQ(c.sent, api.SCSI_EchoBufferTest("d", size)) << c.requested;
        EXPECT_EQ(c.tested, size);
        if (!c.sent) {
            EXPECT_TRUE(api.commands.empty());
            continue;
        }
        ASSERT_EQ(2u, api.commands.size());
        const auto& write = api.commands[0];
        EXPECT_EQ("SCSI_WriteBuffer", write.name);
        EXPECT_EQ(0x0Au, write.mode);
        EXPECT_FALSE(write.activate);
        EXPECT_EQ(std::vector<uint8_t>(c.tested, 'W'), write.bytes);
        EXPECT_EQ("SCSI_ReadBuffer", api.commands[1].name);
        EXPECT_EQ(0x0Au, api.commands[1].mode);
    }
}

TEST(StorageApiInterface, EchoBufferTestFailsOnMismatchOrFailedCommand)
{
    // A device that echoes something else.
    struct Corrupting : StorageApiDouble {
        bool SCSI_ReadBuffer(const std::string& id, uint8_t mode, uint8_t* buffer, uint32_t& size) override
        {
            const bool ok = StorageApiDouble::SCSI_ReadBuffer(id, mode, buffer, size);
            buffer[size - 1] ^= 1;
            return ok;
        }
    } corrupting;
    corrupting.add("d", "", corrupting.PhysicalDriveAttrNameType);
    uint32_t size = 1024;
    EXPECT_FALSE(corrupting.SCSI_EchoBufferTest("d", size));

    StorageApiDouble failing;
    failing.add("d", "", failing.PhysicalDriveAttrNameType);
    failing.failing = {"SCSI_WriteBuffer"};
    size = 1024;
    EXPECT_FALSE(failing.SCSI_EchoBufferTest("d", size));
    EXPECT_EQ(std::vector<std::string>{"SCSI_WriteBuffer"}, failing.commandNames());
}
