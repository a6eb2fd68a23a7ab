/*
 * Reads XML with Expat into a CBrlXMLNode tree under a "#DOCROOT" node and finds children by name
 * and attribute. LoadFile and LoadBuffer reset the tree, then parse runs Expat over the whole
 * input in one call. Its handlers share one ParseState, whose current node follows the element and
 * CDATA nesting. loaded_ is set only after a successful parse, and FindChild answers nothing until
 * then. Exceptions from handlers are held in the state and thrown again after the parser is freed.
 */
#include "Source/basecomp/XmlReader.h"

#include <expat.h>

#include <clocale>
#include <climits>
#include <cwctype>
#include <exception>
#include <new>
#include <vector>

#include "Source/basecomp/ShiftJisEncoding.h"
#include "Source/basecomp/Str.h"
#include "platform/file.h"
#include "platform/sync.h"

static_assert(sizeof(XML_Char) == sizeof(WCHAR), "the component base's XML reader needs Expat's UTF-16 build");

namespace {

const WCHAR* asWide(const XML_Char* text)
{
    return reinterpret_cast<const WCHAR*>(text);
}

bool isSpace(WCHAR c)
{
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

// Links node under parent: after its first child when it has one, else as it.
void linkChild(CBrlXMLNode* parent, std::unique_ptr<CBrlXMLNode>& node)
{
    // A later child is linked directly after the first, ahead of those linked before it: A, then B
    // gives A B, then C gives A C B.
    if (parent->FirstChild() != nullptr) {
        parent->FirstChild()->InsertAfter(node, 1);
    } else {
        parent->SetFirstChild(node);
    }
}

struct ParseState {
    XML_Parser parser = nullptr;
    CBrlXMLNode* current = nullptr;
    // Whether character data is still taken for the current element; text starting with white
    // space turns it off until the next start tag or CDATA section.
    bool collecting = true;
    bool insideCdata = false;
    // Set by each start tag: the next chunk of text may become the element's text node.
    bool awaitingText = false;
    // The last text node made, which later chunks extend.
    CBrlXMLNode* textNode = nullptr;
    // A text node that found its element's first place taken: its text
    // collects here and is dropped.
    std::unique_ptr<CBrlXMLNode> unattachedText;
    std::exception_ptr failure;
};

// Nothing may be thrown through Expat: an allocation failure stops the
// parser and is thrown again once it has returned.
template <typename F>
void guarded(void* userData, F&& step)
{
    auto* state = static_cast<ParseState*>(userData);
    // After one failure, every later callback is skipped.
    if (state->failure) {
        return;
    }
    try {
        step(*state);
    } catch (...) {
        state->failure = std::current_exception();
        XML_StopParser(state->parser, XML_FALSE);
    }
}

void OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    guarded(userData, [&](ParseState& state) {
        state.collecting = true;
        state.awaitingText = true;
        auto node = std::make_unique<CBrlXMLNode>(asWide(name), reinterpret_cast<const WCHAR* const*>(attributes),
                                                  CBrlXMLNode::KindElement);
        CBrlXMLNode* element = node.get();
        linkChild(state.current, node);
        state.current = element;
    });
}

void OnEndElement(void* userData, const XML_Char*)
{
    guarded(userData, [](ParseState& state) {
        if (state.current->Parent() != nullptr) {
            state.current = state.current->Parent();
        }
    });
}

void OnCharacterData(void* userData, const XML_Char* data, int length)
{
    guarded(userData, [&](ParseState& state) {
        const WCHAR* text = asWide(data);
        if (length <= 0) {
            return;
        }
        if (state.insideCdata) {
            // Inside CDATA every chunk, white space included, is appended to the CDATA node, which
            // is current.
            state.current->AppendText(text, static_cast<size_t>(length));
            return;
        }
        if (!state.collecting) {
            return;
        }
        if (state.awaitingText) {
            // Text opening with white space, such as indentation, makes no text node and stops
            // collecting until the next start tag.
            if (isSpace(text[0])) {
                state.collecting = false;
                return;
            }
            auto node = std::make_unique<CBrlXMLNode>(u"#TEXT", nullptr, CBrlXMLNode::KindText);
            node->SetText(text, static_cast<size_t>(length));
            state.textNode = node.get();
            // SetFirstChild refuses when the element already has a child, such as an empty element
            // before the text; the node is then held aside so textNode stays valid.
            if (state.current->SetFirstChild(node) == 0) {
                state.unattachedText = std::move(node);
            }
            state.awaitingText = false;
            return;
        }
        // Expat can pass one text in several chunks; later chunks are added only when they don't
        // start with white space.
        if (!isSpace(text[0]) && state.textNode != nullptr) {
            state.textNode->AppendText(text, static_cast<size_t>(length));
        }
    });
}

void OnStartCdata(void* userData)
{
    guarded(userData, [](ParseState& state) {
        state.collecting = true;
        state.insideCdata = true;
        auto node = std::make_unique<CBrlXMLNode>(u"#CDATA", nullptr, CBrlXMLNode::KindText);
        CBrlXMLNode* cdata = node.get();
        linkChild(state.current, node);
        state.current = cdata;
    });
}

void OnEndCdata(void* userData)
{
    guarded(userData, [](ParseState& state) {
        state.insideCdata = false;
        // Collecting stays off after the section, so text after it in the same element is ignored
        // until the next start tag or CDATA section.
        state.collecting = false;
        if (state.current->Parent() != nullptr) {
            state.current = state.current->Parent();
        }
    });
}

} // namespace

CBrlXMLReader::CBrlXMLReader()
{
    Reset();
}

CBrlXMLReader::~CBrlXMLReader()
{
    Clear();
}

void CBrlXMLReader::Reset()
{
    if (loaded_ != 0 || root_) {
        Clear();
    }
    root_ = std::make_unique<CBrlXMLNode>(u"#DOCROOT", nullptr, CBrlXMLNode::KindElement);
    // An empty locale name selects the environment's own, which the wide-character tests and case
    // mapping here and in CStr follow.
    std::setlocale(LC_ALL, "");
}

void CBrlXMLReader::Clear()
{
    root_.reset();
    encoding_.reset();
    loaded_ = 0;
}

void CBrlXMLReader::SetEncoding(const WCHAR* encoding)
{
    encoding_ = encoding == nullptr ? nullptr : std::make_unique<std::u16string>(encoding);
}

int CBrlXMLReader::LoadFile(const WCHAR* path)
{
    Reset();
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LoadOpenFailed;
    }
    int result = LoadReadFailed;
    LARGE_INTEGER end{};
    LARGE_INTEGER start{};
    // Expat takes at most INT_MAX bytes in one call.
    if (SetFilePointerEx(file, start, &end, FILE_END) != 0 && end.QuadPart >= 0 && end.QuadPart <= INT_MAX &&
        SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0) {
        // The whole file is read in one call and must come back complete, else LoadReadFailed
        // stands.
        std::vector<char> buffer(static_cast<size_t>(end.QuadPart));
        DWORD read = 0;
        if (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) != 0 &&
            read == buffer.size()) {
            result = parse(buffer.data(), buffer.size()) ? LoadOk : LoadParseFailed;
        }
    }
    CloseHandle(file);
    return result;
}

int CBrlXMLReader::LoadBuffer(const void* bytes, size_t length)
{
    Reset();
    if (bytes == nullptr && length != 0) {
        return LoadParseFailed;
    }
    return parse(static_cast<const char*>(bytes), length) ? LoadOk : LoadParseFailed;
}

bool CBrlXMLReader::parse(const char* bytes, size_t length)
{
    if (length > INT_MAX) {
        return false;
    }
    XML_Parser parser =
        XML_ParserCreate(encoding_ ? reinterpret_cast<const XML_Char*>(encoding_->c_str()) : nullptr);
    if (parser == nullptr) {
        throw std::bad_alloc();
    }
    ParseState state;
    state.parser = parser;
    state.current = root_.get();
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(parser, OnCharacterData);
    XML_SetCdataSectionHandler(parser, OnStartCdata, OnEndCdata);
    XML_SetUnknownEncodingHandler(parser, OnUnknownEncoding, nullptr);
    // XML_TRUE marks the buffer as the whole document.
    const bool parsed = XML_Parse(parser, bytes, static_cast<int>(length), XML_TRUE) == XML_STATUS_OK;
    // The parser is freed before a held exception is thrown again, so it is freed on both paths.
    XML_ParserFree(parser);
    if (state.failure) {
        std::rethrow_exception(state.failure);
    }
    if (parsed) {
        // After a failed parse the root may hold a partial tree, but loaded_ stays 0, so FindChild
        // ignores it.
        loaded_ = 1;
    }
    return parsed;
}

CBrlXMLNode* CBrlXMLReader::FindChild(const CBrlXMLNode* node, const WCHAR* name, const WCHAR* attributeName,
                                      const WCHAR* attributeValue) const
{
    if (loaded_ == 0 || name == nullptr) {
        return nullptr;
    }
    if (node == nullptr) {
        node = root_.get();
    }
    const std::u16string_view wanted(name);
    for (CBrlXMLNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        // Element names compare exactly, while the attribute value below compares ignoring case.
        if (wanted != child->Name()) {
            continue;
        }
        // Without both an attribute name and a value, the first child of the name is the answer.
        if (attributeName == nullptr || attributeValue == nullptr) {
            return child;
        }
        const WCHAR* value = child->GetAttribute(attributeName);
        if (value != nullptr && CStr(value).CompareNoCase(attributeValue) == 0) {
            return child;
        }
    }
    return nullptr;
}
