/*
 * Fills the handler's one root element from a file or a text through an XmlHandlerParser, then
 * answers path lookups and prints it from that tree. load and parse make a new parser for each
 * call and pass it to loadWith or parseWith, which a concrete handler can also call with its own
 * parser. loadFile opens the file, goes through the virtual load, and closes the file.
 */
#include "os_common/xml/XmlHandlerBase.h"

#include "os_common/file/FileHandler.h"
#include "os_common/xml/XmlHandlerParser.h"

namespace Xml {

namespace {
constexpr const char* kSourceFile = "..\\os_common\\xml\\xmlHandlerBase";
}

XmlHandlerBase::XmlHandlerBase() : root(std::string(), std::string())
{
}

XmlHandlerBase::~XmlHandlerBase()
{
    // The element's destructor frees only its pointer lists, so the subtree is released here.
    root.clear();
}

void XmlHandlerBase::load(FileManager::FileInterface& file)
{
    XmlHandlerParser parser;
    loadWith(file, parser);
}

void XmlHandlerBase::parse(const std::string& text)
{
    XmlHandlerParser parser;
    parseWith(text, parser);
}

void XmlHandlerBase::loadWith(FileManager::FileInterface& file, XmlHandlerParser& parser)
{
    // Checked here so that a missing or closed file gives InvalidXmlFileException before the
    // parser is reached.
    if (!file.exists() || !file.isOpen()) {
        throw InvalidXmlFileException(kSourceFile) << "Failed to open XML file";
    }
    parser.parseFile(&file, &root);
}

void XmlHandlerBase::parseWith(const std::string& text, XmlHandlerParser& parser)
{
    parser.parseText(text, &root);
}

void XmlHandlerBase::loadFile(const std::string& path)
{
    FileManager::FileHandler file;
    file.open(path.c_str(), FileManager::FileInterface::modeRead);
    load(file);
    if (file.isOpen()) {
        file.close();
    }
}

XmlHandlerElement* XmlHandlerBase::getElement(const std::string& path)
{
    return root.getElement(path, 0);
}

XmlHandlerElement XmlHandlerBase::getElementCopy(const std::string& path)
{
    // A missing path yields the null element, so the copy is then an empty, nameless element.
    return *getElement(path);
}

std::string XmlHandlerBase::toString() const
{
    return root.toString();
}

} // namespace Xml
