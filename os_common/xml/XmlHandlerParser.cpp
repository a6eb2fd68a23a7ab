/*
 * Runs Expat (its UTF-16 build) over XML text to fill an XmlHandlerElement tree. parseText creates
 * a new Expat parser and registers C callbacks that forward through a Callbacks record to
 * startElement, endElement and characterData. Those methods keep a stack of open elements: the
 * first start tag renames the receiving element itself, and later tags become children of the
 * stack top. An exception raised in a callback is captured and rethrown after XML_Parse returns. A
 * syntax error throws FailedParseException with Expat's code, position and an excerpt marked with
 * a caret, and any failure leaves the receiver cleared.
 */
#include "os_common/xml/XmlHandlerParser.h"

#include <expat.h>

#include <exception>
#include <new>

#include "os_common/file/FileInterface.h"
#include "os_common/generic/TextFunctions.h"

// The callbacks reinterpret XML_Char pointers as char16_t, which needs XML_Char to be two bytes
// wide.
static_assert(sizeof(XML_Char) == sizeof(char16_t), "the XML handlers need Expat's UTF-16 build");

namespace Xml {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\xml\\xmlHandlerParser";
constexpr int32_t kUnusableFileLine = 97;

// Keeps only the low byte of each UTF-16 unit; for example U+00E9 becomes the byte 0xE9.
std::string narrow(const char16_t* text, std::size_t length)
{
    std::string out(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = static_cast<char>(text[i] & 0xFF);
    }
    return out;
}

std::string narrow(const char16_t* text)
{
    if (text == nullptr) {
        return std::string();
    }
    std::size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return narrow(text, length);
}

const char16_t* asUtf16(const XML_Char* text)
{
    return reinterpret_cast<const char16_t*>(text);
}

// Expat is C: nothing may be thrown through it. A failure inside a callback
// stops the parser and is thrown again once XML_Parse has returned.
struct Callbacks {
    // The object that the callbacks forward to.
    XmlHandlerParser* parser;
    // Needed to stop Expat from inside a callback.
    XML_Parser expat;
    // The first exception caught in a callback, rethrown by parseText.
    std::exception_ptr failure;
};

template <typename F>
void guarded(void* userData, F&& call)
{
    auto* callbacks = static_cast<Callbacks*>(userData);
    // Once a failure is recorded, later callbacks do nothing, so the first exception is the one
    // kept.
    if (callbacks->failure) {
        return;
    }
    try {
        call(*callbacks->parser);
    } catch (...) {
        callbacks->failure = std::current_exception();
        // XML_FALSE makes the stop final; XML_Parse then returns without parsing further.
        XML_StopParser(callbacks->expat, XML_FALSE);
    }
}

void XMLCALL onStartElement(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    guarded(userData, [&](XmlHandlerParser& parser) {
        // Expat passes attributes as a null-terminated array of alternating names and values.
        parser.startElement(asUtf16(name), reinterpret_cast<const char16_t**>(attributes));
    });
}

void XMLCALL onEndElement(void* userData, const XML_Char*)
{
    guarded(userData, [](XmlHandlerParser& parser) { parser.endElement(); });
}

void XMLCALL onCharacterData(void* userData, const XML_Char* data, int length)
{
    guarded(userData, [&](XmlHandlerParser& parser) { parser.characterData(asUtf16(data), length); });
}

// The offending line between its neighbours, with a caret under the column.
std::string caretBlock(const std::string& text, int64_t line, int64_t column)
{
    if (line <= 0 || column <= 0) {
        return std::string();
    }
    const std::vector<std::string> lines = splitString(text, "\n", true);
    if (static_cast<uint64_t>(line) > lines.size()) {
        return std::string();
    }
    const std::string& offending = lines[static_cast<std::size_t>(line - 1)];
    // A column past the end of a non-empty line gives no block.
    if (!offending.empty() && static_cast<uint64_t>(column) > offending.size()) {
        return std::string();
    }
    std::string block;
    if (line > 1 && !lines[static_cast<std::size_t>(line - 2)].empty()) {
        block += lines[static_cast<std::size_t>(line - 2)] + "\n";
    }
    block += offending + "\n";
    block += std::string(static_cast<std::size_t>(column - 1), ' ') + "^\n";
    if (static_cast<uint64_t>(line) < lines.size() && !lines[static_cast<std::size_t>(line)].empty()) {
        block += lines[static_cast<std::size_t>(line)] + "\n";
    }
    return block;
}

} // namespace

XmlHandlerParser::~XmlHandlerParser()
{
    freeParser();
    stack_.clear();
}

void XmlHandlerParser::freeParser()
{
    if (parser_ != nullptr) {
        XML_ParserFree(parser_);
        parser_ = nullptr;
    }
}

void XmlHandlerParser::parseText(const std::string& text, XmlHandlerElement* element)
{
    // The object can be reused: any earlier Expat instance and stack are discarded first.
    freeParser();
    stack_.clear();
    // With no encoding given, Expat takes it from the document itself.
    parser_ = XML_ParserCreate(nullptr);
    if (parser_ == nullptr) {
        throw std::bad_alloc();
    }
    Callbacks callbacks{this, parser_, nullptr};
    XML_SetUserData(parser_, &callbacks);
    XML_SetElementHandler(parser_, onStartElement, onEndElement);
    XML_SetCharacterDataHandler(parser_, onCharacterData);

    // Without a real element to receive it the document is checked but
    // nothing of it is kept.
    if (element == nullptr) {
        element = XmlHandlerElement::NullElement::instance();
    }
    // Cleared first so that a parse replaces the tree rather than adding to it.
    element->clear();
    receiver_ = element;

    // The whole text goes to Expat in one call, marked as final.
    const XML_Status status = XML_Parse(parser_, text.data(), static_cast<int>(text.size()), XML_TRUE);
    // Checked before status, since a stopped parser also reports an error status.
    if (callbacks.failure) {
        freeParser();
        stack_.clear();
        element->clear();
        std::rethrow_exception(callbacks.failure);
    }
    // On success the Expat parser stays alive until the next parse or destruction.
    if (status != XML_STATUS_ERROR) {
        return;
    }

    const XML_Error code = XML_GetErrorCode(parser_);
    const XML_LChar* description = XML_ErrorString(code);
    const auto line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser_));
    const auto column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser_));

    FailedParseException failure;
    failure << "Error Code: " << static_cast<int>(code) << "("
            << (description != nullptr ? std::string(description) : std::string("UNKNOWN_ERROR")) << ")"
            << " at line " << static_cast<uint64_t>(line) << ", at column " << static_cast<uint64_t>(column) << "\n"
            << caretBlock(text, line, column);

    // Everything is reset so that the receiver is left empty after a syntax error.
    freeParser();
    stack_.clear();
    element->clear();
    throw failure;
}

void XmlHandlerParser::parseFile(FileManager::FileInterface* file, XmlHandlerElement* element)
{
    if (file == nullptr || !file->exists() || !file->isOpen()) {
        throw FailedParseException(kSourceFile, kUnusableFileLine)
            << "Invalid/Closed file handler path=" << (file != nullptr ? file->getPath() : std::string("0"));
    }
    // The current position is saved; Restore's destructor seeks back to it both on return and when
    // parseText throws.
    const int32_t position = file->tell();
    file->flush();
    // Puts the file back where it was, also when the parse throws.
    struct Restore {
        FileManager::FileInterface* file;
        int32_t position;
        ~Restore() { file->seek(position, 1); }
    } restore{file, position};
    parseText(file->readAll(), element);
}

void XmlHandlerParser::startElement(const char16_t* name, const char16_t** attributes)
{
    // Thrown inside a callback, so guarded captures it and parseText rethrows it.
    if (stack_.size() >= maxDepth) {
        throw FailedParseException() << "Elements nested deeper than " << static_cast<uint64_t>(maxDepth)
                                     << " levels";
    }
    XmlHandlerElement* element;
    // The first start tag fills the receiver itself, so after a load the root is the document's
    // outermost element.
    if (stack_.empty()) {
        element = receiver_;
        element->setName(narrow(name));
    } else {
        XmlHandlerElement* parent = stack_.back();
        // Opening a child discards the text collected for the parent so far. Example: for
        // <a>x<b/>y</a>, x is dropped when b opens, and y is ignored because a then has a child.
        parent->setValue(std::string());
        element = parent->addElement(narrow(name), std::string());
        // Only the null element's override returns null here.
        if (element == nullptr) {
            // Below the null element nothing is added.
            element = XmlHandlerElement::NullElement::instance();
        }
    }
    // Attributes come in name/value pairs, hence the step of 2.
    for (std::size_t i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2) {
        element->addAttribute(narrow(attributes[i]), narrow(attributes[i + 1]));
    }
    stack_.push_back(element);
}

XmlHandlerElement* XmlHandlerParser::openElement() const
{
    return stack_.empty() ? XmlHandlerElement::NullElement::instance() : stack_.back();
}

// Example: the pair D83D DE00 combines to U+1F600 and is written as F0 9F 98 80. A surrogate
// without a valid partner becomes '?'.
std::string XmlHandlerParser::utf8Text(const char16_t* text)
{
    std::string out;
    for (std::size_t i = 0; text != nullptr && text[i] != 0; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = '?';
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void XmlHandlerParser::endElement()
{
    // An end tag with no open element is ignored rather than popping an empty stack.
    if (!stack_.empty()) {
        stack_.pop_back();
    }
}

void XmlHandlerParser::characterData(const char16_t* data, int length)
{
    if (data == nullptr || length <= 0) {
        return;
    }
    XmlHandlerElement* target = stack_.empty() ? receiver_ : stack_.back();
    // The shared null element never takes text.
    if (target != nullptr && target != XmlHandlerElement::NullElement::instance() && target->children_.empty()) {
        // Expat can deliver one text run in several pieces, so each piece is appended.
        target->value_ += narrow(data, static_cast<std::size_t>(length));
    }
}

} // namespace Xml
