#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

// One node of the component base's XML tree: an element (or the document
// root), a text node or a CDATA node. A node owns its first child and its
// next sibling, so destroying it destroys its subtree and every sibling that
// follows it.
class CBrlXMLNode {
public:
    static constexpr int KindUnnamed = -1;
    static constexpr int KindElement = 0;
    static constexpr int KindText = 1;

    // attributes: alternating names and values ended by a null entry, or
    // null. A null name makes an unnamed node (kind -1, empty name).
    CBrlXMLNode(const WCHAR* name, const WCHAR* const* attributes, int kind);
    virtual ~CBrlXMLNode();

    CBrlXMLNode(const CBrlXMLNode&) = delete;
    CBrlXMLNode& operator=(const CBrlXMLNode&) = delete;

    const WCHAR* Name() const { return name_.c_str(); }
    // Null when the node holds no text.
    const WCHAR* Text() const { return hasText_ ? text_.c_str() : nullptr; }
    int Kind() const { return kind_; }

    CBrlXMLNode* FirstChild() const { return firstChild_.get(); }
    CBrlXMLNode* NextSibling() const { return nextSibling_.get(); }
    CBrlXMLNode* Parent() const { return parent_; }

    // Number of name/value pairs.
    uint32_t AttributeCount() const { return static_cast<uint32_t>(attributes_.size() / 2); }
    // Value of the first attribute of exactly this name, or null.
    const WCHAR* GetAttribute(const WCHAR* name) const;
    // Value of the attribute at this index in document order, or null.
    const WCHAR* AttributeAt(uint32_t index) const;

    // Replaces the text with the first count characters of text.
    void SetText(const WCHAR* text, size_t count);
    // Appends count characters to the text.
    void AppendText(const WCHAR* text, size_t count);

    // Links node as this node's next sibling: when there is none yet, or,
    // with insert set, between this node and its next sibling. On success
    // the node is adopted (node becomes null) and answers 1; else 0 and the
    // caller keeps it.
    int InsertAfter(std::unique_ptr<CBrlXMLNode>& node, int insert);
    // Adopts node as the first child when there is none yet (1); else 0 and
    // the caller keeps it.
    int SetFirstChild(std::unique_ptr<CBrlXMLNode>& node);

    // The first child, or the first of its next siblings, whose name is
    // exactly this one; null when none.
    CBrlXMLNode* FindChildNamed(const WCHAR* name) const;
    // The first node after this one along the next-sibling links whose
    // name is exactly this one; null when none.
    CBrlXMLNode* FindNextSiblingNamed(const WCHAR* name) const;

private:
    int kind_;
    std::u16string name_;
    std::vector<std::u16string> attributes_;  // name, value, name, value ...
    bool hasText_ = false;
    std::u16string text_;
    std::unique_ptr<CBrlXMLNode> nextSibling_;
    std::unique_ptr<CBrlXMLNode> firstChild_;
    CBrlXMLNode* parent_ = nullptr;
};
