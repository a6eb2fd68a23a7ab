#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/xml/XmlHandlerElement.h"

struct XML_ParserStruct;

namespace FileManager {
class FileInterface;
}

namespace Xml {

// Builds an element tree from XML text with Expat (UTF-16 build). Names,
// attribute values and text keep the low byte of each UTF-16 unit. Made for
// one load or parse.
class XmlHandlerParser {
public:
    class FailedParseException : public RuntimeExceptionBase {
    public:
        // A syntax error: no location.
        FailedParseException() : RuntimeExceptionBase("Failed to parse XML data", std::string(), -1) {}
        // An unusable file.
        FailedParseException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to parse XML data", file, line)
        {
        }
    };

    // The deepest nesting of elements a document may have; a deeper one
    // fails to parse, so that the tree stays shallow enough for the writer
    // and the clean-up, which walk it recursively.
    static constexpr std::size_t maxDepth = 256;

    XmlHandlerParser() = default;
    virtual ~XmlHandlerParser();
    XmlHandlerParser(const XmlHandlerParser&) = delete;
    XmlHandlerParser& operator=(const XmlHandlerParser&) = delete;

    // Parses a complete document into the element, which becomes the
    // document's root element. On a syntax error the element is left empty and
    // FailedParseException carries the code, position and the offending line
    // with a caret under the column; a document nested deeper than maxDepth
    // fails the same way, naming the limit. Into the null element (or no
    // element) the document is only checked; nothing of it is kept.
    void parseText(const std::string& text, XmlHandlerElement* element);
    // Parses the rest of an open file (from its position to its end); the
    // file's position is restored afterwards.
    void parseFile(FileManager::FileInterface* file, XmlHandlerElement* element);

    virtual void startElement(const char16_t* name, const char16_t** attributes);
    virtual void endElement();
    virtual void characterData(const char16_t* data, int length);

protected:
    // The element the last startElement opened (the null element while none
    // is open).
    XmlHandlerElement* openElement() const;
    // A name, value or text of the document as it holds it, in UTF-8 (an
    // unpaired surrogate, which no well-formed document holds, as '?').
    static std::string utf8Text(const char16_t* text);

private:
    void freeParser();

    XML_ParserStruct* parser_ = nullptr;
    XmlHandlerElement* receiver_ = nullptr;
    std::vector<XmlHandlerElement*> stack_;
};

} // namespace Xml
