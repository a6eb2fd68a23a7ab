#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/storage_api_double.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/xml/XmlHandlerElement.h"
#include "os_common/xml/file/SelectionXmlHandler.h"
#include "startup_fixture.h"

namespace {

// A flashable device that supports the flash kinds it is given.
class KindDevice : public hal::FlashDeviceBase {
public:
    KindDevice(const std::string& id, hal::StorageApiInterface* api, std::set<int32_t> kinds)
        : FlashDeviceBase(id, api), kinds_(std::move(kinds))
    {
    }
    bool supportsFlashKind(int32_t kind) const override { return kinds_.count(kind) != 0; }

private:
    std::set<int32_t> kinds_;
};

std::string entry(const std::string& id, const std::string& action, const std::string& takesEffect)
{
    return "<device id=\"" + id + "\"><controller_id value=\"C\"/><fw_item><type value=\"SAS\"/><action value=\"" +
           action + "\"/><takes_effect value=\"" + takesEffect + "\"/></fw_item></device>";
}

std::string document(const std::string& devices, const std::string& global = "immediate",
                     const std::string& options = "")
{
    return "<xq_rom_discovery version=\"2.0.2.0\"><takes_effect value=\"" + global + "\"/>" + options +
           "<devices>" + devices + "</devices></xq_rom_discovery>";
}

TEST(SelectionFile, Validation)
{
    struct Case {
        std::string text;
        std::string details;
    };
    const Case cases[] = {
        {document(entry("A", "upgrade", "deferred")), ""},
        {document(""), ""},
        {"<x><takes_effect value=\"immediate\"/></x>", "Missing device list element"},
        {"<x><devices/></x>", "Missing attribute for global firmware takes_effect"},
        {document("", "later"), "Invalid attribute value <later> <takes_effect> attribute"},
        {document("", " immediate"), "Invalid attribute value < immediate> <takes_effect> attribute"},
        {document("<device><fw_item><action value=\"x\"/><takes_effect value=\"deferred\"/></fw_item></device>"),
         "Missing attribute for device ID"},
        // U+0169 'd', which the tree narrows to "id", names no id.
        {document("<device \xC5\xA9" "d=\"A\"><fw_item><action value=\"x\"/><takes_effect value=\"deferred\"/>"
                  "</fw_item></device>"),
         "Missing attribute for device ID"},
        {document("<device id=\"A\"><fw_item><takes_effect value=\"deferred\"/></fw_item></device>"),
         "Missing attribute for device action"},
        {document("<device id=\"A\"><fw_item><action value=\"x\"/></fw_item></device>"),
         "Missing attribute for device firmware takes_effect"},
        {document(entry("A", "upgrade", "now")), "Invalid attribute value <now>for device A <takes_effect>"},
        {document(entry("A", "upgrade", " deferred later")), ""},
    };
    for (const Case& c : cases) {
        Ostrel::SelectionXmlHandler handler;
        std::string details;
        try {
            handler.parse(c.text);
        } catch (const Xml::XmlHandlerBase::InvalidOrMissingTagException& e) {
            details = e.details();
        }
        EXPECT_EQ(details, c.details) << c.text;
    }
}

class Selection : public testing::Test {
protected:
    hal::DeviceSet select(const std::string& devices)
    {
        Ostrel::SelectionXmlHandler handler;
        handler.parse(document(devices));
        handler.addDevices({&both, &immediateOnly, &deferredOnly});
        hal::DeviceSet selected;
        handler.select(selected);
        return selected;
    }

    haltest::StorageApiDouble api;
    KindDevice both{"A", &api, {0, 1}};
    KindDevice immediateOnly{"B", &api, {0}};
    KindDevice deferredOnly{"C", &api, {1}};
};

TEST_F(Selection, ActionsAndTakesEffect)
{
    const hal::DeviceSet selected =
        select(entry("A", "upgrade", "immediate") + entry("B", "rewrite", "deferred") +
               entry("C", "skip", "deferred") + entry("unknown", "skip now", "immediate"));
    EXPECT_EQ(selected, (hal::DeviceSet{&both, &immediateOnly}));
    EXPECT_EQ(both.flashKind, 0);
    // Deferred asked of a device that flashes only immediately: selected, kind unchanged.
    EXPECT_EQ(immediateOnly.flashKind, 2);
    EXPECT_EQ(deferredOnly.flashKind, 2);

    select(entry("A", "downgrade", "deferred") + entry("C", "anything", "immediate"));
    EXPECT_EQ(both.flashKind, 1);
    EXPECT_EQ(deferredOnly.flashKind, 2);

    EXPECT_TRUE(select("").empty());
}

TEST_F(Selection, UnknownOrMissingDevices)
{
    try {
        select(entry("A", "upgrade", "immediate") + entry("a", "upgrade", "immediate"));
        ADD_FAILURE() << "no exception";
    } catch (const Ostrel::SelectionXmlHandler::MissingSelectionDeviceException& e) {
        EXPECT_EQ(e.message(), "Error: selected device was not found");
        EXPECT_EQ(e.details(), "Could not find device a");
        EXPECT_EQ(e.line(), 112);
    }

    Ostrel::SelectionXmlHandler handler;
    EXPECT_THROW(handler.addDevice(nullptr), Ostrel::SelectionXmlHandler::InvalidNullDeviceException);
    KindDevice detached{"D", nullptr, {0}};
    EXPECT_THROW(handler.addDevice(&detached), Ostrel::SelectionXmlHandler::NullHwInterfaceException);
}

// What a selection document selects of the known devices: the ids selected
// and the details of the failure when it names none.
struct Selected {
    std::set<std::string> ids;
    std::string missing;
};

Selected selectFrom(const std::string& text, const hal::DeviceSet& known)
{
    Ostrel::SelectionXmlHandler handler;
    handler.parse(text);
    handler.addDevices(known);
    hal::DeviceSet selected;
    Selected outcome;
    try {
        handler.select(selected);
    } catch (const Ostrel::SelectionXmlHandler::MissingSelectionDeviceException& e) {
        outcome.missing = e.details();
    }
    for (const hal::DeviceBase* device : selected) {
        outcome.ids.insert(device->getId());
    }
    return outcome;
}

// A discovery file writes an id holding what XML cannot carry with '?' in
// its place, and one beyond ASCII as it is, though the parser gives it back
// one byte a character. Handed back, an entry names the device whose entry it
// was, or none when its id could be more than one device's.
TEST(SelectionFile, AnEntryNamesTheDeviceWhoseEntryItWas)
{
    struct Entry {
        std::string id; // the device id the discovery file wrote it from
        std::string action = "upgrade";
    };
    const struct {
        const char* case_;
        std::vector<std::string> devices;
        std::vector<Entry> entries;
        std::vector<std::string> selected;
        std::string missing{}; // the id, as the file holds it, the failure names
    } cases[] = {
        {"control byte", {"a\x01" "b", "c"}, {{"a\x01" "b"}}, {"a\x01" "b"}},
        {"not UTF-8", {"a\xFF" "b", "c"}, {{"a\xFF" "b"}}, {"a\xFF" "b"}},
        {"no device", {"c"}, {{"a\x01" "b"}}, {}, "a?b"},
        // U+00E9, U+20AC and U+1F600 the parser gives back as one byte, one
        // byte and two bytes, a NUL among them.
        {"two-byte character", {"a\xC3\xA9" "b", "c"}, {{"a\xC3\xA9" "b"}}, {"a\xC3\xA9" "b"}},
        {"three-byte character", {"a\xE2\x82\xAC" "b", "c"}, {{"a\xE2\x82\xAC" "b"}}, {"a\xE2\x82\xAC" "b"}},
        {"four-byte character", {"a\xF0\x9F\x98\x80" "b", "c"}, {{"a\xF0\x9F\x98\x80" "b"}},
         {"a\xF0\x9F\x98\x80" "b"}},
        // U+0169 comes back as 'i': one device's id beside the other's as the
        // parser gives it back.
        {"U+0169 beside i, i skipped", {"a\xC5\xA9" "b", "aib"}, {{"a\xC5\xA9" "b"}, {"aib", "skip"}},
         {"a\xC5\xA9" "b"}},
        {"U+0169 skipped beside i", {"a\xC5\xA9" "b", "aib"}, {{"a\xC5\xA9" "b", "skip"}, {"aib"}}, {"aib"}},
        {"U+0169 beside i, both", {"a\xC5\xA9" "b", "aib"}, {{"a\xC5\xA9" "b"}, {"aib"}},
         {"a\xC5\xA9" "b", "aib"}},
        // U+00E9 comes back as the byte E9, which a discovery file writes '?'.
        {"U+00E9 beside byte E9, E9 skipped", {"a\xC3\xA9" "b", "a\xE9" "b"},
         {{"a\xC3\xA9" "b"}, {"a\xE9" "b", "skip"}}, {"a\xC3\xA9" "b"}},
        {"U+00E9 skipped beside byte E9", {"a\xC3\xA9" "b", "a\xE9" "b"}, {{"a\xC3\xA9" "b", "skip"}, {"a\xE9" "b"}},
         {"a\xE9" "b"}},
        // U+00E9 and U+01E9 both come back as E9: two devices' ids alike as
        // the parser gives them back, and an entry whose device is gone
        // beside the other's.
        {"U+00E9 beside U+01E9", {"a\xC3\xA9" "b", "a\xC7\xA9" "b"}, {{"a\xC3\xA9" "b", "skip"}, {"a\xC7\xA9" "b"}},
         {"a\xC7\xA9" "b"}},
        {"U+01E9 gone beside U+00E9", {"a\xC3\xA9" "b"}, {{"a\xC3\xA9" "b", "skip"}, {"a\xC7\xA9" "b"}}, {},
         "a\xC7\xA9" "b"},
        // '?' in an id: one device's exact id and another's written form, two
        // devices' written forms, two entries written alike.
        {"exact id beside written form", {"a?b", "a\x01" "b"}, {{"a?b"}}, {}, "a?b"},
        {"two written forms", {"a\x01" "b", "a\xFF" "b"}, {{"a\x01" "b"}}, {}, "a?b"},
        {"two entries alike", {"a\x01" "b"}, {{"a\x01" "b"}, {"a\x02" "b", "skip"}}, {}, "a?b"},
        {"two entries alike, exact id", {"a?b"}, {{"a?b"}, {"a\x02" "b", "skip"}}, {}, "a?b"},
        // Entries are counted by the id as the file holds it: two alike
        // beyond ASCII, and two that only the parser gives back alike.
        {"two entries alike beyond ASCII", {"a\x01\xC5\xA9" "b"},
         {{"a\x01\xC5\xA9" "b"}, {"a\x02\xC5\xA9" "b", "skip"}}, {}, "a?\xC5\xA9" "b"},
        {"U+0169 beside i, each once", {"a\x01\xC5\xA9" "b", "a\x01" "ib"}, {{"a\x01\xC5\xA9" "b"}, {"a\x01" "ib"}},
         {"a\x01\xC5\xA9" "b", "a\x01" "ib"}},
        // Without '?' an id is one device's, in as many entries as it stands.
        {"one id in two entries", {"a\xC3\xA9" "b"}, {{"a\xC3\xA9" "b", "skip"}, {"a\xC3\xA9" "b"}}, {"a\xC3\xA9" "b"}},
    };
    haltest::StorageApiDouble api;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_);
        std::vector<std::unique_ptr<KindDevice>> devices;
        hal::DeviceSet known;
        for (const std::string& id : c.devices) {
            devices.push_back(std::make_unique<KindDevice>(id, &api, std::set<int32_t>{0, 1}));
            known.insert(devices.back().get());
        }
        Xml::XmlHandlerElement written("xq_rom_discovery", "");
        written.addElement("takes_effect", "")->addAttribute("value", "immediate");
        Xml::XmlHandlerElement* list = written.addElement("devices", "");
        for (const Entry& e : c.entries) {
            Xml::XmlHandlerElement* device = list->addElement("device", "");
            device->addAttribute("id", e.id);
            Xml::XmlHandlerElement* item = device->addElement("fw_item", "");
            item->addElement("action", "")->addAttribute("value", e.action);
            item->addElement("takes_effect", "")->addAttribute("value", "immediate");
        }
        const std::string text = written.toString();
        written.clear();

        const Selected outcome = selectFrom(text, known);
        EXPECT_EQ(outcome.ids, std::set<std::string>(c.selected.begin(), c.selected.end())) << text;
        EXPECT_EQ(outcome.missing, c.missing.empty() ? std::string() : "Could not find device " + c.missing);
    }
}

// An entry's id is read as the characters the file holds, whatever its
// encoding; an unpaired surrogate, which no character is, stands as '?'.
TEST(SelectionFile, AnIdIsTheCharactersTheFileHolds)
{
    // A UTF-16 document (little-endian, with its byte order mark) with one
    // entry of the id.
    const auto utf16Document = [](const std::u16string& id) {
        const std::u16string text = u"<x><takes_effect value=\"immediate\"/><devices><device id=\"" + id +
                                    u"\"><fw_item><action value=\"upgrade\"/><takes_effect value=\"immediate\"/>"
                                    u"</fw_item></device></devices></x>";
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    };
    const struct {
        const char* case_;
        std::string text;
        std::set<std::string> selected;
        std::string missing{};
    } cases[] = {
        {"Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + document(entry("a\xE9" "b", "upgrade", "immediate")),
         {"a\xC3\xA9" "b"}},
        {"UTF-16, a surrogate pair", utf16Document(u"a\xD83D\xDE00" u"b"), {"a\xF0\x9F\x98\x80" "b"}},
        {"UTF-16, an unpaired surrogate", utf16Document(u"a\xD83D" u"b"), {}, "a?b"},
    };
    haltest::StorageApiDouble api;
    KindDevice emoji{"a\xF0\x9F\x98\x80" "b", &api, {0, 1}};
    KindDevice eAcute{"a\xC3\xA9" "b", &api, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_);
        const Selected outcome = selectFrom(c.text, {&emoji, &eAcute});
        EXPECT_EQ(outcome.ids, c.selected);
        EXPECT_EQ(outcome.missing, c.missing.empty() ? std::string() : "Could not find device " + c.missing);
    }
}

TEST(SelectionFile, UserOptionsInFileOrder)
{
    Ostrel::SelectionXmlHandler handler;
    handler.parse(document("", "deferred",
                           "<user_options><user_option name=\"Use deferred update on selected devices\" "
                           "value=\"true\"/><user_option name=\"second\"/><user_option value=\"v\"/></user_options>"));
    const std::vector<Ostrel::SelectionXmlHandler::UserOption> expected = {
        {"Use deferred update on selected devices", "true"}, {"second", ""}, {"", "v"}};
    EXPECT_EQ(handler.userOptions(), expected);
}

TEST(SelectionFile, LoadFileValidatesAndReadsOptions)
{
    plat::test::resetMachine();
    installertest::writeFile(u"C:\\select.xml",
                             document(entry("A", "upgrade", "deferred"), "deferred",
                                      "<user_options><user_option name=\"n\" value=\"v\"/></user_options>"));
    installertest::writeFile(u"C:\\bad.xml", document("", "soon"));

    Ostrel::SelectionXmlHandler handler;
    handler.loadFile("C:\\select.xml");
    EXPECT_EQ(handler.userOptions(), (std::vector<Ostrel::SelectionXmlHandler::UserOption>{{"n", "v"}}));
    EXPECT_THAT(handler.toString(), testing::HasSubstr("<device id=\"A\">"));

    Ostrel::SelectionXmlHandler bad;
    EXPECT_THROW(bad.loadFile("C:\\bad.xml"), Xml::XmlHandlerBase::InvalidOrMissingTagException);
}

} // namespace
