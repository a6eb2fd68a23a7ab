#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Source/basecomp/XmlNode.h"
#include "platform/types.h"

// The component base's XML reader: parses a whole file or buffer into a tree
// of CBrlXMLNode under a root named "#DOCROOT".
//
// The tree keeps an element's first child first and its other children
// newest first (children a, b, c, d are kept as a, d, c, b). An element's
// text is its first child, a "#TEXT" node; text that begins with white space
// is not kept, nor is a later chunk of it that begins with white space.
// CDATA sections are "#CDATA" children. Documents may be in any encoding
// Expat knows, and in SHIFT_JIS.
class CBrlXMLReader {
public:
    static constexpr int LoadOk = 0;
    static constexpr int LoadOpenFailed = 3;
    static constexpr int LoadReadFailed = 4;
    static constexpr int LoadParseFailed = 5;

    CBrlXMLReader();
    virtual ~CBrlXMLReader();

    CBrlXMLReader(const CBrlXMLReader&) = delete;
    CBrlXMLReader& operator=(const CBrlXMLReader&) = delete;

    // Clears the reader and starts a new, empty root; sets the run-time
    // library's locale to the user's default.
    void Reset();
    // Destroys the tree and the encoding name; the reader is not loaded.
    void Clear();
    // Encoding name handed to the next parser (every load resets it first).
    void SetEncoding(const WCHAR* encoding);

    // 0 loaded, 3 the file cannot be opened, 4 reading failed, 5 the parse failed.
    int LoadFile(const WCHAR* path);
    // 0 loaded, 5 the parse failed.
    int LoadBuffer(const void* bytes, size_t length);

    // The first child of node (null: the root) named exactly name and, when
    // both attribute name and value are given, holding that attribute with
    // the value ignoring case. Null when none or when the reader is not loaded.
    CBrlXMLNode* FindChild(const CBrlXMLNode* node, const WCHAR* name, const WCHAR* attributeName = nullptr,
                           const WCHAR* attributeValue = nullptr) const;
    CBrlXMLNode* Root() const { return root_.get(); }
    bool IsLoaded() const { return loaded_ != 0; }

private:
    bool parse(const char* bytes, size_t length);

    std::unique_ptr<CBrlXMLNode> root_;
    std::unique_ptr<std::u16string> encoding_;
    uint8_t loaded_ = 0;
};
