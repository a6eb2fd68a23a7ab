/*
 * A tree of named nodes in which each node owns its first child and its next sibling through
 * unique pointers and keeps a plain pointer to its parent. Attributes sit in one flat list of
 * alternating names and values, searched two entries at a time. Links are made through InsertAfter
 * and SetFirstChild, which take the node from the caller on success and set its parent.
 */
#include "Source/basecomp/XmlNode.h"

#include <utility>

CBrlXMLNode::CBrlXMLNode(const WCHAR* name, const WCHAR* const* attributes, int kind)
    : kind_(name == nullptr ? KindUnnamed : kind), name_(name == nullptr ? u"" : name)
{
    if (attributes == nullptr) {
        return;
    }
    for (size_t i = 0; attributes[i] != nullptr; ++i) {
        attributes_.emplace_back(attributes[i]);
    }
    // A name without its value would leave the list unpaired.
    if (attributes_.size() % 2 != 0) {
        attributes_.emplace_back();
    }
}

CBrlXMLNode::~CBrlXMLNode()
{
    // Long sibling chains and deep trees are taken apart one node at a time
    // rather than by recursion.
    std::vector<std::unique_ptr<CBrlXMLNode>> pending;
    pending.push_back(std::move(nextSibling_));
    pending.push_back(std::move(firstChild_));
    while (!pending.empty()) {
        // Each node popped here is destroyed at the end of the iteration, after its links were
        // moved out, so its own destructor finds nothing to follow.
        std::unique_ptr<CBrlXMLNode> node = std::move(pending.back());
        pending.pop_back();
        if (node) {
            pending.push_back(std::move(node->nextSibling_));
            pending.push_back(std::move(node->firstChild_));
        }
    }
}

const WCHAR* CBrlXMLNode::GetAttribute(const WCHAR* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    // i + 1 < size keeps the value index in range; the constructor pads an odd list, so every name
    // has a value.
    for (size_t i = 0; i + 1 < attributes_.size(); i += 2) {
        if (attributes_[i] == name) {
            return attributes_[i + 1].c_str();
        }
    }
    return nullptr;
}

const WCHAR* CBrlXMLNode::AttributeAt(uint32_t index) const
{
    // Index 1 reads the value at entry 3.
    return index < AttributeCount() ? attributes_[2 * static_cast<size_t>(index) + 1].c_str() : nullptr;
}

void CBrlXMLNode::SetText(const WCHAR* text, size_t count)
{
    text_.assign(text, count);
    hasText_ = true;
}

void CBrlXMLNode::AppendText(const WCHAR* text, size_t count)
{
    text_.append(text, count);
    hasText_ = true;
}

int CBrlXMLNode::InsertAfter(std::unique_ptr<CBrlXMLNode>& node, int insert)
{
    if (!node) {
        return 0;
    }
    if (nextSibling_) {
        if (insert == 0) {
            return 0;
        }
        // The node's own siblings would be lost behind the inserted chain.
        if (node->nextSibling_) {
            return 0;
        }
        // The inserted node takes over the old sibling chain: with A then C, inserting B after A
        // gives A, B, C.
        node->nextSibling_ = std::move(nextSibling_);
    }
    // The new sibling shares this node's parent, not this node.
    node->parent_ = parent_;
    nextSibling_ = std::move(node);
    return 1;
}

int CBrlXMLNode::SetFirstChild(std::unique_ptr<CBrlXMLNode>& node)
{
    if (!node || firstChild_) {
        return 0;
    }
    node->parent_ = this;
    firstChild_ = std::move(node);
    return 1;
}

CBrlXMLNode* CBrlXMLNode::FindChildNamed(const WCHAR* name) const
{
    if (name == nullptr || !firstChild_) {
        return nullptr;
    }
    return firstChild_->name_ == name ? firstChild_.get() : firstChild_->FindNextSiblingNamed(name);
}

CBrlXMLNode* CBrlXMLNode::FindNextSiblingNamed(const WCHAR* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    for (CBrlXMLNode* node = nextSibling_.get(); node != nullptr; node = node->nextSibling_.get()) {
        if (node->name_ == name) {
            return node;
        }
    }
    return nullptr;
}
