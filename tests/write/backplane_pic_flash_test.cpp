// The backplane PIC flash on the enclosures of ctrl0: the whole image in one
// command whose selector names the box, kept byte-exact by the simulated
// controller for a box with a PIC and refused for one without, the argument
// errors that send nothing, and the filter and description.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "buffer_argument_cases.h"
#include "controller_flash_machine.h"
#include "discovery/capability_text.h"
#include "velk/core/Filter.h"
#include "velk/operations/write/WriteFlashBackplanePIC.h"
#include "velk/schema/StorageEnclosure.h"

namespace {

using flashtest::Arguments;
using raidtest::DevicePtr;
using Attribute = Common::pair<std::string, Core::AttributeValue>;
using ImageKey = sim::CissFlashStore::ImageKey;

constexpr const char* kFlashImage = "BMIC WRITE 0x6C";

std::string Box(unsigned index, bool pic)
{
    const std::string n = std::to_string(index);
    return R"({"index":)" + n + R"(,"bays":4,"serial":"PICBOX)" + n + R"(","specials":[{"type":6,"number":3})" +
           (pic ? R"(,{"type":5,"number":9}],"backplanePic":{"application":7,"productName":"SIMPIC 8"}})" : "]}");
}

class BackplanePicFlash : public raidtest::RaidMachine {
protected:
    void SetUp() override
    {
        // Box 255 lies beyond the boxes a discovery reads; its PIC still takes images.
        Load({raidtest::Disk(0)}, {},
             {{"boxes", "[" + Box(0, true) + "," + Box(1, false) + "," + Box(3, true) + "," + Box(255, true) + "]"}});
        plat::test::requestLog().clear();
    }

    DevicePtr Enclosure(unsigned boxIndex)
    {
        for (const DevicePtr& device : Children(Controller(), ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)) {
            if (device->GetAttributeText(ATTR_NAME_BOX_INDEX) == std::to_string(boxIndex)) return device;
        }
        ADD_FAILURE() << "no enclosure of box " << boxIndex;
        return {};
    }

    static Core::OperationReturn Flash(const DevicePtr& enclosure, const Arguments& arguments)
    {
        Operations::WriteFlashBackplanePIC operation;
        flashtest::AddArguments(operation, arguments);
        return operation.visit(*enclosure);
    }

    static std::map<ImageKey, std::vector<uint8_t>> Images()
    {
        return flashtest::SimulatedCtrl0()->flashStore().images();
    }
};

TEST_F(BackplanePicFlash, TheBoxIndexGoesInTheSelectorsTopByte)
{
    struct Case {
        unsigned box;
        const char* boxIndexText;  // nullptr: as discovered; "": none
        uint32_t selector;
        std::size_t size;
    };
    const Case cases[] = {
        {0, nullptr, 0x00020000, 1},  {3, nullptr, 0x03020000, 65535}, {3, "", 0x00020000, 4096},
        {3, "-1", 0xFF020000, 100},   {3, "255", 0xFF020000, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.box) + " as " + (c.boxIndexText ? c.boxIndexText : "discovered"));
        const DevicePtr enclosure = Enclosure(c.box);
        ASSERT_TRUE(enclosure);
        if (c.boxIndexText != nullptr && *c.boxIndexText == '\0') {
            enclosure->RemoveAttribute(ATTR_NAME_BOX_INDEX);
        } else if (c.boxIndexText != nullptr) {
            enclosure->AddAttribute(Attribute(ATTR_NAME_BOX_INDEX, Core::AttributeValue(std::string(c.boxIndexText))));
        }
        plat::test::requestLog().clear();
        const std::vector<uint8_t> image = flashtest::Image(c.size, static_cast<uint8_t>(c.size));
        EXPECT_EQ(Flash(enclosure, flashtest::InMemory(image)).GetAttributeText(ATTR_NAME_STATUS),
                  ATTR_VALUE_STATUS_SUCCESS);
        const std::vector<sim::RequestRecord> sent = flashtest::Records(kFlashImage);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].cdb[7] << 8 | sent[0].cdb[8], static_cast<int>(c.size));
        EXPECT_EQ(sent[0].cdb[9], 0);
        EXPECT_EQ(Images().at({c.selector, 0}), image);
        if (c.boxIndexText != nullptr) Reenumerate();
    }
}

TEST_F(BackplanePicFlash, ABoxWithoutAPicOrAnEmptyImageIsRefusedByTheController)
{
    struct Case {
        unsigned box;
        std::size_t size;
        const char* status;
        const char* asc;
    };
    for (const Case& c : {Case{1, 64, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB, "36"},
                          Case{3, 0, ATTR_VALUE_STATUS_FAILURE, "26"}}) {
        SCOPED_TRACE(c.box);
        plat::test::requestLog().clear();
        const std::vector<uint8_t> image = flashtest::Image(c.size);
        const Core::OperationReturn result = Flash(Enclosure(c.box), flashtest::InMemory(image));
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), c.status);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_ASC), c.asc);
        const std::vector<sim::RequestRecord> sent = flashtest::Records(kFlashImage);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].cdb[2], c.box);
        EXPECT_EQ(sent[0].dataOut.length, c.size);
    }
    EXPECT_TRUE(Images().empty());
}

TEST_F(BackplanePicFlash, RefusedArgumentsAndAMissingControllerSendNothing)
{
    const std::vector<uint8_t> image = flashtest::Image(16);
    const std::string address = flashtest::InMemory(image).front().second;
    flashtest::ExpectBufferCases(
        {
            {"", "", ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
            {"", "16", ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_ADDRESS},
            {address, "", ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
            {address, "-1", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
            {address, "65536", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
            {"0", "16", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
            {"-4096", "16", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
        },
        [this](const Arguments& arguments) { return Flash(Enclosure(3), arguments); });

    // An enclosure that lost its controller has nothing to send through.
    const DevicePtr loose(new Schema::StorageEnclosure(3, "LOOSE", "LOOSE00"));
    loose->AddAttribute(Attribute(ATTR_NAME_BOX_INDEX, Core::AttributeValue(std::string("3"))));
    EXPECT_EQ(Flash(loose, flashtest::InMemory(image)).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);

    EXPECT_TRUE(flashtest::WritesSent().empty());
    EXPECT_TRUE(Images().empty());
}

TEST_F(BackplanePicFlash, AFailedCommandIsTheRunsStatus)
{
    raidtest::FailCtrl0Command(kFlashImage);
    const std::vector<uint8_t> image = flashtest::Image(64);
    const Core::OperationReturn result = Flash(Enclosure(3), flashtest::InMemory(image));
    EXPECT_NE(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_LOW_LEVEL_STATUS), "31");
    EXPECT_TRUE(Images().empty());
}

TEST_F(BackplanePicFlash, OnlyAnEnclosureReportingItsPicIsOfferedTheFlash)
{
    struct Case {
        unsigned box;
        bool removePresence;
        bool available;
    };
    for (const Case& c : {Case{3, false, true}, Case{1, false, false}, Case{3, true, false}}) {
        SCOPED_TRACE(std::to_string(c.box) + (c.removePresence ? " without the attribute" : ""));
        const DevicePtr enclosure = Enclosure(c.box);
        if (c.removePresence) enclosure->RemoveAttribute(ATTR_NAME_BACKPLANE_PIC_PRESENT);
        const Core::FilterReturn verdict = Core::ApplyFilter(Operations::WriteFlashBackplanePIC().GetFilter(), enclosure);
        EXPECT_EQ(verdict.available, c.available);
        if (!c.available) {
            EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
                      ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE);
            EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON_COMMENT),
                      "The operation is only supported for when the backplane has PIC present.");
        }
    }
    Operations::WriteFlashBackplanePIC operation;
    EXPECT_EQ(discoverytest::CapabilityText(*operation.GetCapability(Enclosure(3))),
              (std::vector<std::string>{std::string(ATTR_NAME_BUFFER_ADDRESS) + ": ",
                                        std::string(ATTR_NAME_BUFFER_SIZE) + ": "}));
}

}  // namespace
