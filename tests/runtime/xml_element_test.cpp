/*
 * Tests XmlHandlerElement, the tree node of the XML layer: children and attributes are added by
 * name, looked up by slash-separated paths with an index among same-named matches, and written
 * back as tab-indented XML text. Lookups that find nothing give the shared NullElement or
 * NullAttribute instead of null pointers, and those objects ignore changes. Trees are released
 * through clear(), which the XmlTree fixture calls on its root and which tests building their own
 * trees call too.
 */
#include <gtest/gtest.h>

#include <string>

#include "os_common/xml/XmlHandlerBase.h"
#include "os_common/xml/XmlHandlerElement.h"

namespace {

using Xml::XmlHandlerElement;

// A root element whose subtree is released at the end of the test.
class XmlTree : public ::testing::Test {
protected:
    // clear releases the subtree while the root keeps its name, as a later test checks.
    ~XmlTree() override { root.clear(); }

    XmlHandlerElement root{"root", ""};
};

TEST_F(XmlTree, PathLookupsSelectByNameAndIndex)
{
    // The first "a" gets children b, c, b and two "id" attributes; a second "a" follows under the
    // root.
    XmlHandlerElement* a = root.addElement("a", "");
    a->addElement("b", "first");
    a->addElement("c", "other");
    a->addElement("b", "second");
    a->addAttribute("id", "7");
    a->addAttribute("id", "8");
    root.addElement("a", "later");

    // The index counts only children whose name matches the last step, so index 1 of "a/b" skips
    // "c" and lands on "second".
    EXPECT_EQ(root.getElement("a/b", 1)->getValue(), "second");
    EXPECT_EQ(root.getElement("a/b")->getValue(), "first");
    // Leading, doubled and trailing slashes are ignored.
    EXPECT_EQ(root.getElement("/a//b/", 1)->getValue(), "second");
    EXPECT_EQ(root.getElement("a", 1)->getValue(), "later");
    EXPECT_EQ(root.getElementValue("a/c"), "other");
    // A path's last step may name an attribute; of two attributes with the same name the first one
    // answers.
    EXPECT_EQ(root.getAttributeValue("a/id"), "7");

    // An empty path or one of only slashes names the element itself, whatever the index.
    EXPECT_EQ(root.getElement("", 3), &root);
    EXPECT_EQ(root.getElement("/"), &root);
    EXPECT_EQ(root.getElement("//"), &root);

    const struct {
        const char* path;
        uint32_t index;
    } missing[] = {{"b", 0}, {"a/b", 2}, {"A", 0}, {"a/b/c", 0}, {"x/b", 0}};
    for (const auto& m : missing) {
        SCOPED_TRACE(m.path);
        EXPECT_EQ(root.getElement(m.path, m.index), XmlHandlerElement::NullElement::instance());
        EXPECT_FALSE(root.hasElement(m.path, m.index));
        EXPECT_EQ(root.getElementValue(m.path, m.index), "");
        EXPECT_TRUE(root.getChildren(m.path).empty());
    }
    EXPECT_TRUE(root.hasElement("a/b", 1));
    // getChildren with a path lists the first matching element's children; without one it lists
    // the root's own.
    EXPECT_EQ(root.getChildren("a").size(), 3u);
    EXPECT_EQ(root.getChildren().size(), 2u);
}

TEST_F(XmlTree, AttributeLookupsYieldTheNullAttribute)
{
    root.addAttribute("version", "1.0 beta");
    root.addElement("a", "")->addAttribute("empty", "");

    const auto* nullAttribute = XmlHandlerElement::NullAttribute::instance();
    // The empty path and "/" name the element, not an attribute, so they too give the null
    // attribute.
    for (const char* path : {"", "/", "a/id", "missing", "x/version"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(root.getAttribute(path), nullAttribute);
        EXPECT_FALSE(root.hasAttribute(path));
        EXPECT_EQ(root.getAttributeValue(path), "");
    }
    // hasAttribute tests presence, so an attribute with an empty value counts.
    EXPECT_TRUE(root.hasAttribute("a/empty"));
    EXPECT_EQ(root.readAttributeValue("version"), "1.0 beta");

    std::string word = "stale";
    // Read as a string, only the first whitespace-separated word is taken: "1.0 beta" gives "1.0";
    // on a miss the output is emptied and false comes back.
    EXPECT_TRUE(root.getAttributeAs("version", word));
    EXPECT_EQ(word, "1.0");
    EXPECT_EQ(root.getValueAt("version"), "1.0");
    EXPECT_FALSE(root.getAttributeAs("missing", word));
    EXPECT_EQ(word, "");
    double number = 0;
    // Read as a double, the same leading word "1.0" is parsed.
    EXPECT_TRUE(root.getAttributeAs("version", number));
    EXPECT_DOUBLE_EQ(number, 1.0);
}

TEST_F(XmlTree, ReadValueFormsAgree)
{
    root.addElement("name", "  spaced text ");
    std::string out = "old";
    // The raw value keeps its leading and trailing blanks, unlike getElementAs, which returns the
    // first word.
    root.readElementValue("name", 0, out);
    EXPECT_EQ(out, "  spaced text ");
    EXPECT_EQ(root.readElementValue("name"), out);
    // On a miss the output parameter is reset to empty rather than left with its old text.
    root.readAttributeValue("nothing", out);
    EXPECT_EQ(out, "");
    std::string word;
    EXPECT_TRUE(root.getElementAs("name", word));
    EXPECT_EQ(word, "spaced");
}

TEST(XmlNullObjects, CannotBeChangedAndLookupsBelowStayNull)
{
    auto* null = XmlHandlerElement::NullElement::instance();
    // The shared null element refuses additions by answering nullptr, and setName and setValue
    // leave it null.
    EXPECT_EQ(null->addElement("x", "y"), nullptr);
    EXPECT_EQ(null->addAttribute("x", "y"), nullptr);
    null->setName("named");
    null->setValue("valued");
    EXPECT_TRUE(null->isNull());
    EXPECT_EQ(null->getElement("a/b"), null);
    EXPECT_EQ(null->getAttribute("a/b"), XmlHandlerElement::NullAttribute::instance());

    // An element with neither name nor value also reports itself as null and empty.
    XmlHandlerElement unnamed("", "");
    EXPECT_TRUE(unnamed.isNull());
    EXPECT_TRUE(unnamed.isEmpty());
}

TEST_F(XmlTree, NamelessEmptyElementCountsAsMissing)
{
    root.addElement("blank", "");
    EXPECT_TRUE(root.hasElement("blank"));  // empty, but named

    XmlHandlerElement unnamed("", "");
    // An empty path names the unnamed element itself, which counts as missing until it gains
    // content, here an attribute, and again after clear.
    EXPECT_FALSE(unnamed.hasElement(""));
    unnamed.addAttribute("k", "");
    EXPECT_TRUE(unnamed.hasElement(""));
    unnamed.clear();
    EXPECT_FALSE(unnamed.hasElement(""));
}

TEST_F(XmlTree, WriterIndentsEscapesAndPrefersText)
{
    XmlHandlerElement* device = root.addElement("device", "");
    device->addAttribute("id", "5");
    device->addElement("fw", "1.0");
    XmlHandlerElement* note = root.addElement("note", "a & b < c > d \"q\"");
    note->addAttribute("ignored", "x");
    note->addElement("ignored", "");
    XmlHandlerElement* empty = root.addElement("empty", "");
    empty->addAttribute("v", "&<\">");

    // toString on a child starts at indent zero, with one tab per level below it.
    EXPECT_EQ(device->toString(), "<device id=\"5\">\n\t<fw>1.0</fw>\n</device>\n");
    // An element with text is written with that text only, dropping its attributes and children;
    // text escapes &, < and >, attribute values escape &, < and ", and an element with neither
    // text nor children closes itself with " />".
    EXPECT_EQ(root.toString(),
              "<root>\n"
              "\t<device id=\"5\">\n"
              "\t\t<fw>1.0</fw>\n"
              "\t</device>\n"
              "\t<note>a &amp; b &lt; c &gt; d \"q\"</note>\n"
              "\t<empty v=\"&amp;&lt;&quot;>\" />\n"
              "</root>\n");
    EXPECT_EQ(XmlHandlerElement("solo", "").toString(), "<solo />\n");
}

// Line feed, carriage return and tab would read back as blanks in an
// attribute; written as character references every value reads back as it
// was, whatever bytes a device gave it.
TEST_F(XmlTree, AttributeValuesReadBackUnchanged)
{
    const std::string values[] = {"a\nb", "a\r\nb", "\ta\t", "&<\">", " lead and trail ", "\r"};
    XmlHandlerElement* device = root.addElement("device", "");
    for (const std::string& value : values) {
        device->addAttribute("id", value);
    }
    // Duplicate attributes are written in the order they were added.
    EXPECT_EQ(device->toString(), "<device id=\"a&#10;b\" id=\"a&#13;&#10;b\" id=\"&#9;a&#9;\" id=\"&amp;&lt;&quot;>\""
                                  " id=\" lead and trail \" id=\"&#13;\" />\n");

    for (const std::string& value : values) {
        XmlHandlerElement written("devices", "");
        written.addElement("device", "")->addAttribute("id", value);
        Xml::XmlHandlerBase document;
        // Parsing makes "devices" the document root, so "device" is looked up below it.
        document.parse(written.toString());
        written.clear();
        EXPECT_EQ(document.getElement("device")->getAttributeValue("id"), value);
    }
}

// A value may hold bytes from a device that XML cannot carry: each such
// character, or each byte that begins no well-formed UTF-8 sequence, is
// written as '?', so the document always reads back; well-formed UTF-8 stays.
// The parser keeps the low byte of each UTF-16 unit it reads.
TEST_F(XmlTree, WhatXmlCannotCarryIsWrittenAsAQuestionMark)
{
    const struct {
        std::string value;
        std::string written;
        std::string readBack{}; // empty: read back as written
    } cases[] = {
        {"a\x01" "b", "a?b"},
        {"\xFF", "?"},
        {std::string("a\0b", 3), "a?b"},
        {"\x1F\x7F", "?\x7F"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         std::string("caf\xE9 \xAC =\0", 9)},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xFF\xFF"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xFD"},
        {"\xEF\xBF\xBE|\xEF\xBF\xBF", "?|?"},
        {"\xC0\xAF", "??"},
        {"\xE0\x81\x81", "???"},
        {"\xE0\x80\xAF", "???"},
        {"\xE0\x82\x80", "???"},
        {"\xE0\x9F\xBF", "???"},
        {"\xE0\xA0\x80", "\xE0\xA0\x80", std::string(1, '\0')},  // U+0800, the least of three bytes
        {"\xF0\x80\x81\x81", "????"},
        {"\xF0\x80\xA0\x80", "????"},
        {"\xF0\x8F\xBF\xBF", "????"},
        {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80", std::string(2, '\0')},  // U+10000, the least of four
        {"\xE2\x82", "??"},
        {"\xED\xA0\x80", "???"},
        {"\xF4\x90\x80\x80", "????"},
        {"\xC3\xA9\x80", "\xC3\xA9?", "\xE9?"},
    };
    for (const auto& c : cases) {
        // Each case writes the value as an attribute and as element text, checks both written
        // forms, then parses the text back.
        SCOPED_TRACE(testing::PrintToString(c.value));
        XmlHandlerElement written("devices", "");
        written.addElement("device", "")->addAttribute("id", c.value);
        written.addElement("name", c.value);
        const std::string text = written.toString();
        written.clear();
        EXPECT_EQ(text,
                  "<devices>\n\t<device id=\"" + c.written + "\" />\n\t<name>" + c.written + "</name>\n</devices>\n");

        Xml::XmlHandlerBase document;
        EXPECT_NO_THROW(document.parse(text)) << text;
        // An empty readBack means the value reads back exactly as written.
        const std::string readBack = c.readBack.empty() ? c.written : c.readBack;
        EXPECT_EQ(document.getElement("device")->getAttributeValue("id"), readBack);
        EXPECT_EQ(document.getElement("name")->getValue(), readBack);
    }
}

TEST_F(XmlTree, CopySharesChildrenAndClearKeepsName)
{
    root.setValue("");
    root.addElement("child", "v");
    root.addAttribute("k", "v");
    const XmlHandlerElement copy(root);
    // The copy's child and attribute lists compare equal to the original's, so both hold the same
    // entries.
    EXPECT_EQ(copy.getChildren(), root.getChildren());
    EXPECT_EQ(copy.getAttributes(), root.getAttributes());
    EXPECT_EQ(copy.toString(), root.toString());

    // clear keeps the name, so the root is empty but still not null.
    root.clear();
    EXPECT_EQ(root.getName(), "root");
    EXPECT_TRUE(root.isEmpty());
    EXPECT_FALSE(root.isNull());
}

} // namespace
