/*
 * Tests XmlHandlerParser::parseText, which builds an XmlHandlerElement tree from XML text through
 * element and character callbacks. The tests cover which text an element keeps, entity decoding,
 * narrowing of wide characters, round trips with the writer, error details with a caret block, a
 * nesting limit, and the rule that any failed parse leaves the receiving element empty. The
 * fixture's failureDetails runs a parse expected to fail and returns the exception's details after
 * checking its fixed message and empty location.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "os_common/xml/XmlHandlerParser.h"

namespace {

using Xml::XmlHandlerElement;
using Xml::XmlHandlerParser;

class XmlParse : public ::testing::Test {
protected:
    ~XmlParse() override { root.clear(); }

    // The details of the failure that parsing the text raises.
    std::string failureDetails(const std::string& text)
    {
        try {
            XmlHandlerParser().parseText(text, &root);
        } catch (const XmlHandlerParser::FailedParseException& e) {
            EXPECT_EQ(e.getLocation(), "");
            EXPECT_EQ(e.message(), "Failed to parse XML data");
            return e.details();
        }
        // Records the failure but carries on, returning empty details so the calling check fails
        // too.
        ADD_FAILURE() << "no parse error";
        return std::string();
    }

    XmlHandlerElement root{"", ""};
};

TEST_F(XmlParse, BuildsTreeWithLeafTextAndEmptyParents)
{
    const std::string text = "<?xml version=\"1.0\"?>\n"
                             "<package id=\"p1\" name=\"&lt;x&gt;\">\n"
                             "  <device type=\"disk\">\n"
                             "    <fw>  1.0 </fw>\n"
                             "    <!-- comment -->\n"
                             "    <fw/>\n"
                             "  </device>\n"
                             "  <note>a &amp; b</note>\n"
                             "</package>\n";
    // The XML declaration and the comment produce no elements.
    XmlHandlerParser().parseText(text, &root);

    EXPECT_EQ(root.getName(), "package");
    EXPECT_EQ(root.getValue(), "");
    EXPECT_EQ(root.getAttributeValue("id"), "p1");
    EXPECT_EQ(root.getAttributeValue("name"), "<x>");
    EXPECT_EQ(root.getElement("device")->getValue(), "");
    EXPECT_EQ(root.getAttributeValue("device/type"), "disk");
    // A leaf keeps its text with blanks intact, while an element with children keeps an empty
    // value.
    EXPECT_EQ(root.getElementValue("device/fw"), "  1.0 ");
    EXPECT_TRUE(root.hasElement("device/fw", 1));
    // The self-closing fw becomes a second child with an empty value.
    EXPECT_EQ(root.getElementValue("device/fw", 1), "");
    EXPECT_EQ(root.getChildren("device").size(), 2u);
    EXPECT_EQ(root.getElementValue("note"), "a & b");
}

TEST_F(XmlParse, TextBeforeFirstChildIsDroppedAndLaterTextIgnored)
{
    // Text before the first child is dropped and text after it ignored, so a parent never holds
    // mixed content.
    XmlHandlerParser().parseText("<a>lead<b>x</b>tail</a>", &root);
    EXPECT_EQ(root.getValue(), "");
    EXPECT_EQ(root.getElementValue("b"), "x");
}

TEST_F(XmlParse, WideCharactersKeepTheirLowByte)
{
    // U+00E9 stays one byte; U+0141 keeps its low byte 0x41.
    XmlHandlerParser().parseText("<a v=\"\xC3\xA9\">\xC5\x81</a>", &root);
    EXPECT_EQ(root.getAttributeValue("v"), "\xE9");
    EXPECT_EQ(root.getValue(), "A");
}

TEST_F(XmlParse, RoundTripThroughTheWriter)
{
    XmlHandlerElement* device = root.addElement("device", "");
    device->addAttribute("id", "a\"b&c");
    device->addElement("fw", "1 < 2 & 3 > 0");
    root.setName("discovery");
    const std::string written = root.toString();
    root.clear();

    XmlHandlerParser().parseText(written, &root);
    EXPECT_EQ(root.getAttributeValue("device/id"), "a\"b&c");
    EXPECT_EQ(root.getElementValue("device/fw"), "1 < 2 & 3 > 0");
    // Writing the reparsed tree gives back the same text, so escaping and unescaping match.
    EXPECT_EQ(root.toString(), written);
}

TEST_F(XmlParse, ErrorDetailsShowPositionAndCaretBlock)
{
    const std::string text = "<a>\n<b>line two</b>\n<c>x</c><\n<d/>\n</a>\n";
    // Expat reports the stray "<" on line 3 at column 9 (counted from 0).
    const std::string details = failureDetails(text);
    // The details open with "Error Code: 4(", then the position, the line before, the failing
    // line, a caret indented by the column count and the line after.
    EXPECT_EQ(details.substr(0, details.find(" at line")).rfind("Error Code: 4(", 0), 0u) << details;
    EXPECT_EQ(details.substr(details.find(" at line")),
              " at line 3, at column 9\n"
              "<b>line two</b>\n"
              "<c>x</c><\n"
              "        ^\n"
              "<d/>\n");
    EXPECT_TRUE(root.isEmpty());
    EXPECT_TRUE(root.getElement("b")->isNull());
}

TEST_F(XmlParse, ErrorCasesWithoutOrWithPartialCaretBlock)
{
    struct Case {
        const char* text;
        const char* tail;  // the details from " at line" on
    };
    // A caret block appears only for a nonzero column; empty neighbouring lines are left out.
    const Case cases[] = {
        // Column 0: no caret block.
        {"<a>\n</b>", " at line 2, at column 2\n<a>\n</b>\n ^\n"},
        {"", " at line 1, at column 0\n"},
        // An empty line before is left out; so is an empty line after.
        {"<a>\n\n<b></c>\n\n</a>", " at line 3, at column 5\n<b></c>\n    ^\n"},
        {"<a></a>\n<b/>", " at line 2, at column 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string details = failureDetails(c.text);
        const std::size_t at = details.find(" at line");
        ASSERT_NE(at, std::string::npos) << details;
        EXPECT_EQ(details.substr(at), c.tail);
        EXPECT_TRUE(root.isEmpty());
    }
}

TEST_F(XmlParse, FailedParseLeavesNothingOfAnEarlierDocument)
{
    XmlHandlerParser parser;
    parser.parseText("<old a=\"1\"><x>1</x></old>", &root);
    // A failed parse after a successful one leaves nothing of the first tree, and the parser can
    // be used again.
    EXPECT_THROW(parser.parseText("<new><y>", &root), XmlHandlerParser::FailedParseException);
    EXPECT_TRUE(root.isEmpty());
    EXPECT_TRUE(root.getElement("x")->isNull());
    parser.parseText("<again/>", &root);
    EXPECT_EQ(root.getName(), "again");
}

} // namespace

namespace {

// A parser whose element callback fails on one name.
class FailingParser : public Xml::XmlHandlerParser {
public:
    // Throws from the element callback for the name "boom" and hands every other element to the
    // base parser.
    void startElement(const char16_t* name, const char16_t** attributes) override
    {
        if (std::u16string(name) == u"boom") {
            throw std::runtime_error("callback failed");
        }
        XmlHandlerParser::startElement(name, attributes);
    }
};

TEST_F(XmlParse, FailureInsideACallbackStopsTheParseAndLeavesNothing)
{
    FailingParser parser;
    try {
        // The callback's own exception comes out unchanged rather than as FailedParseException,
        // and the tree is still emptied.
        parser.parseText("<a><b>1</b><boom/><c/></a>", &root);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "callback failed");
    }
    EXPECT_TRUE(root.isEmpty());
    parser.parseText("<a><b>1</b></a>", &root);
    EXPECT_EQ(root.getElementValue("b"), "1");
}

// A document nested deeper than any package file is refused before its tree
// grows past what the writer and the clean-up walk through safely.
TEST_F(XmlParse, NestingDeeperThanTheLimitIsRefused)
{
    // Builds depth opening tags then as many closing tags, so the innermost element is empty.
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += "<e>";
        }
        for (int i = 0; i < depth; ++i) {
            text += "</e>";
        }
        return text;
    };
    XmlHandlerParser().parseText(nested(256), &root);
    EXPECT_EQ(root.getName(), "e");
    // At depth 256 the innermost element is written after 255 tabs as a self-closing tag.
    EXPECT_NE(root.toString().find(std::string(255, '\t') + "<e />\n"), std::string::npos);

    EXPECT_EQ(failureDetails(nested(257)), "Elements nested deeper than 256 levels");
    EXPECT_TRUE(root.isEmpty());
    // A document far deeper than the limit fails with the same details, refused once depth passes
    // 256.
    EXPECT_EQ(failureDetails("<a>" + nested(100000) + "</a>"), "Elements nested deeper than 256 levels");
}

} // namespace

namespace {

TEST(XmlParseIntoNothing, NullReceiverIsCheckedButKeepsNothing)
{
    XmlHandlerElement* null = XmlHandlerElement::NullElement::instance();
    // Parsing into the null element or a null pointer runs the same checks and errors while
    // keeping nothing, so the shared null element stays empty.
    for (XmlHandlerElement* receiver : {null, static_cast<XmlHandlerElement*>(nullptr)}) {
        XmlHandlerParser().parseText("<a k=\"v\">lead<b x=\"1\"><c>deep</c>tail</b></a>", receiver);
        XmlHandlerParser().parseText("<a>only text</a>", receiver);
        EXPECT_THROW(XmlHandlerParser().parseText("<a><b></a>", receiver), XmlHandlerParser::FailedParseException);
        EXPECT_TRUE(null->isNull());
        EXPECT_TRUE(null->getChildren().empty());
    }
}

} // namespace
