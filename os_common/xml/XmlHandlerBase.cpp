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
    root.clear();
}

void XmlHandlerBase::load(FileManager::FileInterface& file)
{
    if (!file.exists() || !file.isOpen()) {
        throw InvalidXmlFileException(kSourceFile) << "Failed to open XML file";
    }
    XmlHandlerParser().parseFile(&file, &root);
}

void XmlHandlerBase::parse(const std::string& text)
{
    XmlHandlerParser().parseText(text, &root);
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
    return *getElement(path);
}

std::string XmlHandlerBase::toString() const
{
    return root.toString();
}

} // namespace Xml
