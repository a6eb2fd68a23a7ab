// What the XML file targets share: the input read as a file of the machine's
// drive by a handler, and the invariant that a document read from a file, or
// written from what was read, prints as XML text that reads again and prints
// the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine_file.h"
#include "os_common/xml/XmlHandlerBase.h"
#include "os_common/xml/XmlHandlerParser.h"

namespace filefuzz {

enum class XmlRead {
    Unparsed,  // not XML: the handler holds nothing
    Invalid,   // read, but without a value the handler requires
    Valid,
};

// Writes the bytes to the file at the path and has the handler load it.
template <typename Handler>
XmlRead ReadXmlInput(Handler& handler, const std::u16string& path, const uint8_t* data, size_t size)
{
    WriteMachineFile(path, data, size);
    try {
        handler.loadFile(Narrow(path));
    } catch (const Xml::XmlHandlerParser::FailedParseException&) {
        return XmlRead::Unparsed;
    } catch (const Xml::XmlHandlerBase::InvalidOrMissingTagException&) {
        return XmlRead::Invalid;
    }
    return XmlRead::Valid;
}

// The handlers keep the low byte of each UTF-16 unit, so only a document of
// 7-bit characters without character references keeps its names and texts
// unchanged, and only its printed text must read again.
inline bool KeepsItsCharacters(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return text.find("&#") == std::string_view::npos;
}

// printed: a handler's text made from the document data, size.
inline void CheckPrintedDocumentReads(const std::string& printed, const uint8_t* data, size_t size)
{
    if (!KeepsItsCharacters(data, size)) {
        return;
    }
    Xml::XmlHandlerBase again;
    try {
        again.parse(printed);
    } catch (const Xml::XmlHandlerParser::FailedParseException& e) {
        std::fprintf(stderr, "the printed document does not read: %s\n%s\n", e.what(), printed.c_str());
        std::abort();
    }
    if (again.toString() != printed) {
        std::fprintf(stderr, "the printed document reads as another:\n%s\n---\n%s\n", printed.c_str(),
                     again.toString().c_str());
        std::abort();
    }
}

} // namespace filefuzz
