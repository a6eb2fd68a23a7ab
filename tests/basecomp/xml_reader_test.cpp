#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/basecomp/XmlReader.h"
#include "installer/startup_fixture.h"
#include "platform/testing.h"

namespace {

int load(CBrlXMLReader& reader, const std::string& text)
{
    return reader.LoadBuffer(text.data(), text.size());
}

std::u16string textOf(const CBrlXMLNode* node)
{
    return node != nullptr && node->Text() != nullptr ? std::u16string(node->Text()) : std::u16string(u"(none)");
}

// Names of the node's children in the kept order.
std::vector<std::u16string> childNames(const CBrlXMLNode* node)
{
    std::vector<std::u16string> names;
    for (const CBrlXMLNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        names.emplace_back(child->Name());
    }
    return names;
}

TEST(XmlReader, KeepsFirstChildThenTheOthersNewestFirst)
{
    CBrlXMLReader reader;
    ASSERT_EQ(load(reader, "<r><a/><b/><c/><d/></r>"), CBrlXMLReader::LoadOk);
    const CBrlXMLNode* root = reader.FindChild(nullptr, u"r");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childNames(root), (std::vector<std::u16string>{u"a", u"d", u"c", u"b"}));
    EXPECT_EQ(root->Parent(), reader.Root());
    EXPECT_EQ(root->FirstChild()->NextSibling()->Parent(), root);
    EXPECT_EQ(std::u16string(reader.Root()->Name()), u"#DOCROOT");
}

TEST(XmlReader, KeepsTextAsFirstChildAndCdataAmongTheChildren)
{
    CBrlXMLReader reader;
    ASSERT_EQ(load(reader, "<r><name>Storage</name><d><![CDATA[a <b> c]]><x/></d></r>"), CBrlXMLReader::LoadOk);
    const CBrlXMLNode* name = reader.FindChild(reader.FindChild(nullptr, u"r"), u"name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->FirstChild()->Kind(), CBrlXMLNode::KindText);
    EXPECT_EQ(std::u16string(name->FirstChild()->Name()), u"#TEXT");
    EXPECT_EQ(textOf(name->FirstChild()), u"Storage");

    const CBrlXMLNode* d = reader.FindChild(reader.FindChild(nullptr, u"r"), u"d");
    const CBrlXMLNode* cdata = reader.FindChild(d, u"#CDATA");
    ASSERT_NE(cdata, nullptr);
    EXPECT_EQ(cdata->Kind(), CBrlXMLNode::KindText);
    EXPECT_EQ(textOf(cdata), u"a <b> c");
    EXPECT_EQ(childNames(d), (std::vector<std::u16string>{u"#CDATA", u"x"}));
}

// The text an element keeps from its content: chunks are what the parser
// reports (split at lines and entity references).
TEST(XmlReader, DropsTextBeginningWithWhiteSpace)
{
    struct Case {
        const char* content;
        const char16_t* kept;
    };
    const Case cases[] = {
        {"plain", u"plain"},
        {"\n    indented", u"(none)"},
        {" leading", u"(none)"},
        {"A&amp;B", u"A&B"},
        {"A&amp; B", u"A&"},
        {"A &amp;B", u"A &B"},
        // The line break is a chunk of its own.
        {"line one\nline two", u"line oneline two"},
        {"x<c/>after", u"x"},
    };
    for (const Case& c : cases) {
        CBrlXMLReader reader;
        ASSERT_EQ(load(reader, std::string("<e>") + c.content + "</e>"), CBrlXMLReader::LoadOk) << c.content;
        const CBrlXMLNode* e = reader.FindChild(nullptr, u"e");
        const CBrlXMLNode* text = e->FirstChild() != nullptr && e->FirstChild()->Kind() == CBrlXMLNode::KindText
                                      ? e->FirstChild()
                                      : nullptr;
        EXPECT_EQ(textOf(text), c.kept) << c.content;
    }
}

TEST(XmlReader, TextAfterAChildElementIsNotKept)
{
    CBrlXMLReader reader;
    ASSERT_EQ(load(reader, "<e><c/>late</e>"), CBrlXMLReader::LoadOk);
    const CBrlXMLNode* e = reader.FindChild(nullptr, u"e");
    EXPECT_EQ(childNames(e), (std::vector<std::u16string>{u"c"}));
}

TEST(XmlReader, FindChildMatchesAttributeValueIgnoringCaseOnly)
{
    CBrlXMLReader reader;
    ASSERT_EQ(load(reader, "<r><x lang=\"fr\">un</x><x/><x lang=\"EN\">one</x></r>"), CBrlXMLReader::LoadOk);
    const CBrlXMLNode* r = reader.FindChild(nullptr, u"r");

    const CBrlXMLNode* english = reader.FindChild(r, u"x", u"lang", u"en");
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(textOf(english->FirstChild()), u"one");
    EXPECT_EQ(reader.FindChild(r, u"X", u"lang", u"en"), nullptr);
    EXPECT_EQ(reader.FindChild(r, u"x", u"LANG", u"en"), nullptr);
    EXPECT_EQ(reader.FindChild(r, u"x", u"lang", u"de"), nullptr);
    // Without a value the attribute is not looked at: the first x answers.
    EXPECT_EQ(textOf(reader.FindChild(r, u"x", u"lang", nullptr)->FirstChild()), u"un");
}

TEST(XmlReader, NodeAttributes)
{
    CBrlXMLReader reader;
    ASSERT_EQ(load(reader, "<r a=\"1\" b=\"2\"/>"), CBrlXMLReader::LoadOk);
    const CBrlXMLNode* r = reader.FindChild(nullptr, u"r");
    EXPECT_EQ(r->AttributeCount(), 2u);
    EXPECT_EQ(std::u16string(r->GetAttribute(u"b")), u"2");
    EXPECT_EQ(r->GetAttribute(u"B"), nullptr);
    EXPECT_EQ(std::u16string(r->AttributeAt(0)), u"1");
    EXPECT_EQ(std::u16string(r->AttributeAt(1)), u"2");
    EXPECT_EQ(r->AttributeAt(2), nullptr);
    EXPECT_EQ(reader.Root()->AttributeCount(), 0u);
    EXPECT_EQ(reader.Root()->GetAttribute(u"a"), nullptr);
}

TEST(XmlReader, AcceptsShiftJisInAnyCase)
{
    for (const char* name : {"SHIFT_JIS", "shift_jis", "Shift_JIS"}) {
        // "ｱ" (half-width katakana, one byte) and "あ" (two bytes 0x82 0xA0).
        const std::string document = std::string("<?xml version=\"1.0\" encoding=\"") + name +
                                     "\"?><r>k\xB1\x82\xA0</r>";
        CBrlXMLReader reader;
        ASSERT_EQ(load(reader, document), CBrlXMLReader::LoadOk) << name;
        EXPECT_EQ(textOf(reader.FindChild(nullptr, u"r")->FirstChild()), u"k\uFF71\u3042") << name;
    }
}

TEST(XmlReader, RejectsOtherUnknownEncodingsAndBadShiftJis)
{
    CBrlXMLReader reader;
    EXPECT_EQ(load(reader, "<?xml version=\"1.0\" encoding=\"EBCDIC-X\"?><r/>"), CBrlXMLReader::LoadParseFailed);
    EXPECT_EQ(load(reader, "<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?><r>\xFF</r>"),
              CBrlXMLReader::LoadParseFailed);
    EXPECT_EQ(load(reader, "<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?><r>\x85\x40</r>"),
              CBrlXMLReader::LoadParseFailed);
}

TEST(XmlReader, AnswersNothingAfterAFailedLoad)
{
    CBrlXMLReader reader;
    ASSERT_EQ(load(reader, "<r><a/></r>"), CBrlXMLReader::LoadOk);
    EXPECT_EQ(load(reader, "<r><a/><b></r>"), CBrlXMLReader::LoadParseFailed);
    EXPECT_FALSE(reader.IsLoaded());
    // The nodes read before the error are there, but no query finds them.
    ASSERT_NE(reader.Root()->FirstChild(), nullptr);
    EXPECT_EQ(std::u16string(reader.Root()->FirstChild()->Name()), u"r");
    EXPECT_EQ(reader.FindChild(nullptr, u"r"), nullptr);
    EXPECT_EQ(reader.FindChild(reader.Root()->FirstChild(), u"a"), nullptr);

    EXPECT_EQ(reader.LoadBuffer(nullptr, 4), CBrlXMLReader::LoadParseFailed);
    ASSERT_EQ(load(reader, "<r/>"), CBrlXMLReader::LoadOk);
    EXPECT_NE(reader.FindChild(nullptr, u"r"), nullptr);
    reader.Clear();
    EXPECT_FALSE(reader.IsLoaded());
    EXPECT_EQ(reader.Root(), nullptr);
    EXPECT_EQ(reader.FindChild(nullptr, u"r"), nullptr);
}

class XmlReaderFile : public testing::Test {
protected:
    void SetUp() override { plat::test::resetMachine(); }
};

TEST_F(XmlReaderFile, LoadFileResultCodes)
{
    installertest::writeFile(u"C:\\empty.xml", "");
    installertest::writeFile(u"C:\\good.xml", "<package><name>n</name></package>");
    CBrlXMLReader reader;
    EXPECT_EQ(reader.LoadFile(u"C:\\missing.xml"), CBrlXMLReader::LoadOpenFailed);
    EXPECT_EQ(reader.LoadFile(u"C:\\empty.xml"), CBrlXMLReader::LoadParseFailed);
    EXPECT_EQ(reader.LoadFile(nullptr), CBrlXMLReader::LoadOpenFailed);
    ASSERT_EQ(reader.LoadFile(u"C:\\good.xml"), CBrlXMLReader::LoadOk);
    EXPECT_TRUE(reader.IsLoaded());
    EXPECT_NE(reader.FindChild(reader.FindChild(nullptr, u"package"), u"name"), nullptr);
}

TEST(XmlNode, LinksSiblingsAndChildren)
{
    CBrlXMLNode parent(u"p", nullptr, CBrlXMLNode::KindElement);
    auto first = std::make_unique<CBrlXMLNode>(u"a", nullptr, CBrlXMLNode::KindElement);
    CBrlXMLNode* a = first.get();
    ASSERT_EQ(parent.SetFirstChild(first), 1);
    EXPECT_EQ(first, nullptr);
    auto again = std::make_unique<CBrlXMLNode>(u"x", nullptr, CBrlXMLNode::KindElement);
    EXPECT_EQ(parent.SetFirstChild(again), 0);
    EXPECT_NE(again, nullptr);

    auto b = std::make_unique<CBrlXMLNode>(u"b", nullptr, CBrlXMLNode::KindElement);
    ASSERT_EQ(a->InsertAfter(b, 0), 1);
    auto c = std::make_unique<CBrlXMLNode>(u"c", nullptr, CBrlXMLNode::KindElement);
    EXPECT_EQ(a->InsertAfter(c, 0), 0);
    EXPECT_NE(c, nullptr);
    ASSERT_EQ(a->InsertAfter(c, 1), 1);
    EXPECT_EQ(childNames(&parent), (std::vector<std::u16string>{u"a", u"c", u"b"}));
    EXPECT_EQ(parent.FindChildNamed(u"b")->Parent(), &parent);
    EXPECT_EQ(parent.FindChildNamed(u"a"), a);
    EXPECT_EQ(parent.FindChildNamed(u"z"), nullptr);
    EXPECT_EQ(a->FindNextSiblingNamed(u"a"), nullptr);

    CBrlXMLNode unnamed(nullptr, nullptr, CBrlXMLNode::KindElement);
    EXPECT_EQ(unnamed.Kind(), CBrlXMLNode::KindUnnamed);
    EXPECT_EQ(unnamed.Text(), nullptr);
    unnamed.SetText(u"abcdef", 3);
    EXPECT_EQ(textOf(&unnamed), u"abc");
}

TEST(XmlNode, DestroysLongSiblingChainsAndDeepTrees)
{
    CBrlXMLReader reader;
    std::string wide = "<r>";
    std::string deep;
    for (int i = 0; i < 200000; ++i) {
        wide += "<c/>";
    }
    wide += "</r>";
    ASSERT_EQ(load(reader, wide), CBrlXMLReader::LoadOk);
    for (int i = 0; i < 100000; ++i) {
        deep += "<d>";
    }
    for (int i = 0; i < 100000; ++i) {
        deep += "</d>";
    }
    ASSERT_EQ(load(reader, deep), CBrlXMLReader::LoadOk);
}

} // namespace
