/*
 * Tests XmlHandlerBase, which loads an XML document from a file or a string into a root element
 * and answers path lookups on it, and XmlHandlerParser's reading from an open file. A subclass may
 * override load to check the loaded tree and throw InvalidOrMissingTagException; loadFile opens
 * the file and calls that override. The fixture resets the simulated machine before each test, and
 * writeFile stores the documents the tests load.
 */
#include <gtest/gtest.h>

#include <string>

#include "os_common/file/FileHandler.h"
#include "os_common/xml/XmlHandlerBase.h"
#include "os_common/xml/XmlHandlerParser.h"
#include "platform/testing.h"

namespace {

using Xml::XmlHandlerBase;
using Xml::XmlHandlerParser;

// The online attribute has a leading blank and a second word, which the word-reading lookups below
// skip and drop.
const char* const kDocument = "<task version=\"2\">\n"
                              "\t<install_caps online=\" yes later\" />\n"
                              "\t<item>first</item>\n"
                              "\t<item>second</item>\n"
                              "</task>\n";

void writeFile(const std::string& path, const std::string& text)
{
    FileManager::FileHandler file;
    ASSERT_TRUE(file.open(path.c_str(), FileManager::FileInterface::modeWrite | FileManager::FileInterface::modeBinary));
    ASSERT_EQ(file.write(text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
    file.close();
}

// A handler that checks its own content after the base has loaded it.
class TaskHandler : public XmlHandlerBase {
public:
    // Calls the base load first so the tree exists before it is checked, then counts the call.
    void load(FileManager::FileInterface& file) override
    {
        XmlHandlerBase::load(file);
        ++loads;
        if (!getElement("install_caps")->hasAttribute("online")) {
            // Text streamed into the exception becomes a second, tab-indented line of what().
            throw InvalidOrMissingTagException("task", 7) << "install_caps/online";
        }
    }
    int loads = 0;
};

class XmlHandler : public ::testing::Test {
protected:
    XmlHandler() { plat::test::resetMachine(); }
};

TEST_F(XmlHandler, LoadFileRunsTheHandlersOwnLoad)
{
    writeFile("C:\\TASK.xml", kDocument);
    TaskHandler handler;
    // The file was written as "TASK.xml" but is opened as "task.XML", so file names match without
    // regard to case.
    handler.loadFile("C:\\task.XML");
    EXPECT_EQ(handler.loads, 1);
    EXPECT_EQ(handler.getElement("")->getName(), "task");
    EXPECT_EQ(handler.getElement("item")->getValue(), "first");
    EXPECT_EQ(handler.getElement("install_caps")->getValueAt("online"), "yes");
    std::string word;
    EXPECT_TRUE(handler.getAttributeAs("install_caps/online", word));
    EXPECT_EQ(word, "yes");
    EXPECT_TRUE(handler.getElementAs("item", word));
    EXPECT_EQ(word, "first");
    int version = 0;
    EXPECT_TRUE(handler.getAttributeAs("version", version));
    EXPECT_EQ(version, 2);
    // Writing the loaded tree back reproduces the document text exactly.
    EXPECT_EQ(handler.toString(), kDocument);

    const Xml::XmlHandlerElement copy = handler.getElementCopy("");
    EXPECT_EQ(copy.getChildren(), handler.getElement("")->getChildren());

    // This document lacks the online attribute, so the override throws after the base load
    // succeeds.
    writeFile("C:\\bad.xml", "<task><install_caps/></task>");
    try {
        handler.loadFile("C:\\bad.xml");
        FAIL() << "missing tag accepted";
    } catch (const XmlHandlerBase::InvalidOrMissingTagException& e) {
        EXPECT_STREQ(e.what(), "A required tag in the XML data is missing\n\tinstall_caps/online");
    }
}

TEST_F(XmlHandler, MissingFileIsAnInvalidXmlFile)
{
    TaskHandler handler;
    try {
        handler.loadFile("C:\\nowhere\\TASK.xml");
        FAIL() << "loaded";
    } catch (const XmlHandlerBase::InvalidXmlFileException& e) {
        // The text is "file:line: message", then the details on a tab-indented line.
        EXPECT_EQ(e.toString(), "..\\os_common\\xml\\xmlHandlerBase:34: "
                                "Path to XML file is invalid or file could not be read\n\tFailed to open XML file");
    }
    // A file that cannot be opened stops loadFile before the override's load runs.
    EXPECT_EQ(handler.loads, 0);
}

TEST_F(XmlHandler, ParseErrorLeavesAnEmptyTree)
{
    XmlHandlerBase handler;
    handler.parse(kDocument);
    // The failed parse throws away the tree from the earlier successful one.
    EXPECT_THROW(handler.parse("<task><item></task>"), XmlHandlerParser::FailedParseException);
    EXPECT_TRUE(handler.getElement("item")->isNull());
    EXPECT_TRUE(handler.getElement("")->getAttributes().empty());
    EXPECT_EQ(handler.getElement("")->getValue(), "");
}

TEST_F(XmlHandler, ParseFileReadsFromThePositionAndRestoresIt)
{
    writeFile("C:\\doc.xml", std::string("JUNK") + kDocument);
    FileManager::FileHandler file;
    ASSERT_TRUE(file.open("C:\\doc.xml", FileManager::FileInterface::modeRead | FileManager::FileInterface::modeBinary));
    // The parse starts after the four junk bytes.
    ASSERT_EQ(file.seek(4, 1), 0);

    Xml::XmlHandlerElement root("", "");
    XmlHandlerParser().parseFile(&file, &root);
    EXPECT_EQ(root.getAttributeValue("version"), "2");
    // After parsing, the file position is back where it was before the call.
    EXPECT_EQ(file.tell(), 4);

    ASSERT_EQ(file.seek(0, 1), 0);
    // From offset 0 the junk makes parsing fail, yet the position is still restored and the tree
    // left empty.
    EXPECT_THROW(XmlHandlerParser().parseFile(&file, &root), XmlHandlerParser::FailedParseException);
    EXPECT_EQ(file.tell(), 0);
    EXPECT_TRUE(root.isEmpty());
    root.clear();
}

TEST_F(XmlHandler, ParseFileRejectsMissingOrClosedFiles)
{
    Xml::XmlHandlerElement root("", "");
    FileManager::FileHandler closed("C:\\closed.xml", FileManager::FileInterface::modeRead);
    const std::pair<FileManager::FileInterface*, const char*> cases[] = {
        {nullptr, "0"},
        {&closed, "C:\\closed.xml"},
    };
    for (const auto& [file, shown] : cases) {
        try {
            XmlHandlerParser().parseFile(file, &root);
            FAIL() << "parsed";
        } catch (const XmlHandlerParser::FailedParseException& e) {
            // A null file is shown as "0", a closed one by its path.
            EXPECT_EQ(e.toString(), std::string("..\\os_common\\xml\\xmlHandlerParser:97: Failed to parse XML data\n\t"
                                                "Invalid/Closed file handler path=") + shown);
        }
    }
}

} // namespace
