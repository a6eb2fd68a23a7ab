#pragma once

#include <cstdint>
#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/exception_handling/PrintableInterface.h"
#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/xml/XmlHandlerElement.h"

namespace FileManager {
class FileInterface;
}

namespace Xml {

// Base of the component's XML file handlers: owns one element tree, fills it
// from a file or a text, answers path lookups and prints it. After a load the
// root is the document's outermost element itself.
class XmlHandlerBase : public Ostrel::NonCopyable, public PrintableInterface {
public:
    class XmlException : public RuntimeExceptionBase {
    public:
        XmlException(const std::string& message, const std::string& file, int32_t line)
            : RuntimeExceptionBase(message, file, line)
        {
        }
    };

    // Thrown by concrete handlers when a required element or attribute is
    // missing; they append the path.
    class InvalidOrMissingTagException : public XmlException {
    public:
        InvalidOrMissingTagException(const std::string& file, int32_t line)
            : XmlException("A required tag in the XML data is missing", file, line)
        {
        }
    };

    class InvalidXmlFileException : public XmlException {
    public:
        explicit InvalidXmlFileException(const std::string& file)
            : XmlException("Path to XML file is invalid or file could not be read", file, 34)
        {
        }
    };

    XmlHandlerBase();
    // Deletes the whole tree.
    ~XmlHandlerBase() override;

    // Fills the tree from an open file (from its position to its end).
    // InvalidXmlFileException when the file is missing or not open; a syntax
    // error throws XmlHandlerParser::FailedParseException and leaves the tree
    // empty.
    virtual void load(FileManager::FileInterface& file);
    virtual void parse(const std::string& text);
    // Opens the file for reading, runs load (a concrete handler's own) and
    // closes it.
    virtual void loadFile(const std::string& path);
    // The element at the path below the root (the null element when missing).
    virtual XmlHandlerElement* getElement(const std::string& path);
    // A copy of that element, sharing its children and attributes.
    virtual XmlHandlerElement getElementCopy(const std::string& path);

    // The root element's getElementAs and getAttributeAs: the element's text
    // (the attribute's value) at the path read into out with a string stream.
    template <typename T>
    bool getElementAs(const std::string& path, T& out) const
    {
        return root.getElementAs(path, out);
    }
    template <typename T>
    bool getAttributeAs(const std::string& path, T& out) const
    {
        return root.getAttributeAs(path, out);
    }

    // The whole tree as XML text.
    std::string toString() const override;

protected:
    // load and parse through the given parser.
    void loadWith(FileManager::FileInterface& file, XmlHandlerParser& parser);
    void parseWith(const std::string& text, XmlHandlerParser& parser);

    XmlHandlerElement root;
};

} // namespace Xml
