// The binding of the storage interface's identifiers to the library's
// attribute names and values: the binding table itself, what a built bridge's
// identifiers, symbol table and name translation hold, and the refusal of a
// binding with an empty side.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bridge_machine.h"
#include "os_common/hal/storageApiVelk/StorageApiVelkBindings.h"
#include "velk/core/DeviceFactory.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using hal::IdentifierBinding;
using hal::StorageApiInterface;
using hal::StorageApiVelk;

const std::string kQualifier = "::hal::STORAGE_API::";

struct Identifier {
    const char* symbol;
    std::string StorageApiInterface::*member;
};

// All 193 identifiers of the interface.
const std::vector<Identifier>& AllIdentifiers()
{
#define HAL_IDENTIFIER_ROW(name) Identifier{#name, &StorageApiInterface::name},
    static const std::vector<Identifier> all = {HAL_STORAGE_API_IDENTIFIERS(HAL_IDENTIFIER_ROW)};
#undef HAL_IDENTIFIER_ROW
    return all;
}

// The identifiers the library has no counterpart for.
const std::set<std::string> kUnbound = {
    "CtrlAttrImmediate", "CtrlAttrFlashDirect", "PhysicalDriveAttrImmediate", "PhysicalDriveAttrFFWDL",
    "PhysicalDriveAttrTFWDL", "PhysicalDriveAttrNDU", "PhysicalDriveAttrSPCRev", "PhysicalDriveAttrActivateUcode",
    "PhysicalDriveAttrPOA_SUP", "PhysicalDriveAttrHRA_SUP", "PhysicalDriveAttrFastWrBufModes",
    "PhysicalDriveAttrDevBufSize", "PhysicalDriveAttrSuppWrBufModes", "PhysicalDriveAttrDeferredFirmware",
    "PhysicalDriveAttrVendor", "PhysicalDriveAttrVendorValueXQ", "PhysicalDriveAttrSuppSMARTLogQWMask00",
    "PhysicalDriveAttrSuppSMARTLogQWMask40", "PhysicalDriveAttrSuppSMARTLogQWMask80",
    "PhysicalDriveAttrSuppSMARTLogQWMaskC0", "PhysicalDriveAttrSuppGPLLogQWMask00",
    "PhysicalDriveAttrSuppGPLLogQWMask40", "PhysicalDriveAttrSuppGPLLogQWMask80",
    "PhysicalDriveAttrSuppGPLLogQWMaskC0", "CtrlAttr4KiBPyrel", "PhysicalDrive4knAttrNameType",
    "PhysicalDriveAttrTypeValue4kn", "CtrlAttrPendingControllerModeValueMixed"};

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(BridgeBindingTable, CountsKindsAndTexts)
{
    const std::vector<IdentifierBinding>& table = hal::identifierBindings();
    std::set<std::string> symbols;
    std::set<std::string> texts;
    std::set<std::string> keys;
    size_t values = 0;
    size_t unchecked = 0;
    for (const IdentifierBinding& binding : table) {
        EXPECT_TRUE(symbols.insert(binding.symbol).second) << binding.symbol << " bound twice";
        texts.insert(binding.libraryText);
        keys.insert(kQualifier + binding.symbol);
        keys.insert(binding.libraryText);
        values += binding.valueBinding ? 1 : 0;
        unchecked += binding.checkConstant ? 0 : 1;
    }
    EXPECT_EQ(table.size(), 165u);
    EXPECT_EQ(values, 63u);
    EXPECT_EQ(table.size() - values, 102u);
    EXPECT_EQ(unchecked, 10u);
    EXPECT_EQ(texts.size(), 116u);
    // Each binding's qualified text and each library text once.
    EXPECT_EQ(keys.size(), 281u);
    EXPECT_STREQ(table.front().symbol, "AttrType");

    std::set<std::string> unbound;
    for (const Identifier& identifier : AllIdentifiers()) {
        if (symbols.count(identifier.symbol) == 0) unbound.insert(identifier.symbol);
    }
    EXPECT_EQ(AllIdentifiers().size(), 193u);
    EXPECT_EQ(unbound, kUnbound);
}

// Value bindings are the type name, the device types, the values and the two
// zoning flags; the status values that every device class shares are the
// ones that skip the check of their constant.
TEST(BridgeBindingTable, KindsFollowTheSymbols)
{
    for (const IdentifierBinding& binding : hal::identifierBindings()) {
        const std::string symbol = binding.symbol;
        const bool value = symbol == "AttrType" || EndsWith(symbol, "NameType") ||
                           symbol.find("Value") != std::string::npos || symbol == "CtrlAttrZoningEnabledTrue" ||
                           symbol == "CtrlAttrZoningEnabledFalse";
        EXPECT_EQ(binding.valueBinding, value) << symbol;
        EXPECT_EQ(binding.checkConstant, !EndsWith(symbol, "StatusValueOk")) << symbol;
        // A constant's text is its own name.
        const std::string constant = binding.constantName;
        EXPECT_TRUE(constant == binding.libraryText || EndsWith(constant, std::string("::") + binding.libraryText))
            << symbol;
        EXPECT_TRUE(constant == "ATTR_NAME_TYPE" || constant.rfind("Interface::StorageMod::", 0) == 0) << symbol;
    }
}

TEST(BridgeBindingTable, NameBindingsToTypeValues)
{
    for (const char* symbol : {"ArrayAttrType", "LunAttrType", "MirrorGroupAttrType", "ParityGroupAttrType"}) {
        bool found = false;
        for (const IdentifierBinding& binding : hal::identifierBindings()) {
            if (binding.symbol != std::string(symbol)) continue;
            found = true;
            EXPECT_FALSE(binding.valueBinding) << symbol;
            EXPECT_EQ(std::string(binding.libraryText).rfind("ATTR_VALUE_TYPE_", 0), 0u) << symbol;
        }
        EXPECT_TRUE(found) << symbol;
    }
}

// A refused binding names its empty side; the identifier's side is checked
// even where the constant's check is skipped.
TEST(BridgeBindingRefusal, NamesTheEmptySide)
{
    struct Case {
        const char* libraryText;
        bool checkConstant;
        std::string identifierText;
        std::string details;  // empty: accepted
    };
    const Case cases[] = {
        {"", true, "::hal::STORAGE_API::CtrlAttrSlot",
         "Empty value for attribute std::string(Interface::StorageMod::ArrayController::ATTR_NAME_SLOT)"},
        {"ATTR_NAME_SLOT", true, "", "Empty value for attribute std::string(CtrlAttrSlot)"},
        {"", true, "", "Empty value for attribute std::string(Interface::StorageMod::ArrayController::ATTR_NAME_SLOT)"},
        {"", false, "::hal::STORAGE_API::CtrlAttrSlot", ""},
        {"", false, "", "Empty value for attribute std::string(CtrlAttrSlot)"},
        {"ATTR_NAME_SLOT", true, "::hal::STORAGE_API::CtrlAttrSlot", ""},
    };
    for (const Case& c : cases) {
        const IdentifierBinding binding{&StorageApiInterface::CtrlAttrSlot, "CtrlAttrSlot", c.libraryText,
                                        "Interface::StorageMod::ArrayController::ATTR_NAME_SLOT", false,
                                        c.checkConstant};
        SCOPED_TRACE(c.details);
        if (c.details.empty()) {
            EXPECT_NO_THROW(hal::checkIdentifierBinding(binding, c.identifierText));
            continue;
        }
        try {
            hal::checkIdentifierBinding(binding, c.identifierText);
            ADD_FAILURE() << "accepted";
        } catch (const StorageApiVelk::FailedInitializeLibraryException& e) {
            EXPECT_EQ(e.message(), "Failed to initialize the RaviDIR library");
            EXPECT_EQ(e.details(), c.details);
            EXPECT_EQ(std::string(e.what()), "Failed to initialize the RaviDIR library\n\t" + c.details);
            EXPECT_EQ(e.exitStatus(), 0);
            EXPECT_TRUE(EndsWith(e.file(), "StorageApiVelkBindings.cpp")) << e.file();
        }
    }
}

TEST(BridgeBindingRefusal, AnExceptionBuiltWithDetailsKeepsThemInItsClass)
{
    RuntimeExceptionBase built("Failed to initialize the RaviDIR library", "here.cpp", 7);
    built << "Empty value for attribute " << "std::string(AttrType)";
    const StorageApiVelk::FailedInitializeLibraryException restored(built);
    EXPECT_EQ(restored.details(), "Empty value for attribute std::string(AttrType)");
    EXPECT_EQ(restored.file(), "here.cpp");
    EXPECT_EQ(restored.line(), 7);
    const StorageApiVelk::FailedInitializeLibraryException plain(__FILE__, __LINE__);
    EXPECT_EQ(std::string(plain.what()), "Failed to initialize the RaviDIR library");
    EXPECT_EQ(plain.details(), "");
}

class RootProbe : public StorageApiVelk {
public:
    using StorageApiVelk::findLibraryDevice;
};

using BridgeBinding = bridgetest::BridgeMachine;

TEST_F(BridgeBinding, IdentifiersAndSymbolsHoldTheLibraryTexts)
{
    StorageApiVelk& bridge = Bridge();
    for (const IdentifierBinding& binding : hal::identifierBindings()) {
        const std::string qualified = kQualifier + binding.symbol;
        const std::string text = binding.libraryText;
        EXPECT_EQ(bridge.*binding.identifier, binding.valueBinding ? text : qualified) << binding.symbol;
        EXPECT_EQ(bridge.symbols.at(binding.symbol), text) << binding.symbol;
        EXPECT_EQ(bridge.toLibraryName(qualified), text) << binding.symbol;
        EXPECT_EQ(bridge.toLibraryName(text), text) << binding.symbol;
    }
    for (const Identifier& identifier : AllIdentifiers()) {
        if (kUnbound.count(identifier.symbol) == 0) continue;
        const std::string qualified = kQualifier + identifier.symbol;
        EXPECT_EQ(bridge.*identifier.member, qualified);
        EXPECT_EQ(bridge.symbols.at(identifier.symbol), qualified);
        EXPECT_EQ(bridge.toLibraryName(qualified), qualified);
    }
    EXPECT_EQ(bridge.symbols.size(), 193u);
}

TEST_F(BridgeBinding, ExamplesOfEachKind)
{
    StorageApiVelk& bridge = Bridge();
    EXPECT_EQ(bridge.CtrlAttrNameType, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
    EXPECT_EQ(bridge.AttrType, "ATTR_NAME_TYPE");
    EXPECT_EQ(bridge.CtrlAttrSlot, "::hal::STORAGE_API::CtrlAttrSlot");
    EXPECT_EQ(bridge.HbaAttrStatusValueOk, "ATTR_VALUE_STATUS_OK");
    EXPECT_EQ(bridge.SEPAttrStatusValueOk, "ATTR_VALUE_STATUS_OK");
    EXPECT_EQ(bridge.CtrlCacheAttrStatusValueOk, "ATTR_VALUE_CACHE_STATUS_OK");
    EXPECT_EQ(bridge.CtrlAttrZoningEnabledTrue, "ATTR_VALUE_ZONING_ENABLED_TRUE");
    EXPECT_EQ(bridge.CtrlAttrPendingControllerModeValueMixed,
              "::hal::STORAGE_API::CtrlAttrPendingControllerModeValueMixed");
    EXPECT_EQ(bridge.symbols.at("PhysicalDriveAttrModel"), "ATTR_NAME_DRIVE_MODEL");
    EXPECT_EQ(bridge.symbols.at("CtrlAttrImmediate"), "::hal::STORAGE_API::CtrlAttrImmediate");

    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"::hal::STORAGE_API::CtrlAttrSlot", "ATTR_NAME_SLOT"},
        {"ATTR_NAME_SLOT", "ATTR_NAME_SLOT"},
        {"::hal::STORAGE_API::CtrlAttrImmediate", "::hal::STORAGE_API::CtrlAttrImmediate"},
        {"::hal::STORAGE_API::ArrayAttrType", "ATTR_VALUE_TYPE_ARRAY"},
        {"::hal::STORAGE_API::LunAttrType", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
        {"::hal::STORAGE_API::MirrorGroupAttrType", "ATTR_VALUE_TYPE_MIRROR_GROUP"},
        {"::hal::STORAGE_API::ParityGroupAttrType", "ATTR_VALUE_TYPE_PARITY_GROUP"},
        {"::hal::STORAGE_API::DriveCageAttrBus", "ATTR_NAME_BUS"},
        {"::hal::STORAGE_API::SEPAttrType", "ATTR_NAME_SEP_TYPE"},
        {"ATTR_VALUE_PENDING_CONTROLLER_MODE_MIXED", "ATTR_VALUE_PENDING_CONTROLLER_MODE_MIXED"},
        {"no such text", "no such text"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(bridge.toLibraryName(c.in), c.out) << c.in;
    EXPECT_EQ(bridge.ArrayAttrType, "::hal::STORAGE_API::ArrayAttrType");
}

// The bridge holds the library's one root, which outlives it.
TEST_F(BridgeBinding, TheRootIsTheLibrarysAndOutlivesTheBridge)
{
    bridge_.reset();
    auto probe = std::make_unique<RootProbe>();
    Core::DeviceFactory factory;
    const StorageApiVelk::DevicePtr root = factory.GetRootDevice();
    EXPECT_EQ(probe->findLibraryDevice("").get(), root.get());
    probe.reset();
    const StorageApiVelk::DevicePtr again = factory.GetRootDevice();
    EXPECT_EQ(again.get(), root.get());
    EXPECT_EQ(again->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_MOD_ROOT);
}

}  // namespace
