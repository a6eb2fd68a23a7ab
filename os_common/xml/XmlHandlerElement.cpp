/*
 * Builds, queries and prints the element tree. pathComponents splits a path, and childNamed picks
 * one child per component. A failed lookup returns the static NullElement or NullAttribute, so
 * chained calls such as getElement(path)->getValue() need no null check. addElement and
 * addAttribute put children and attributes on the heap, and only clear() frees them, recursing
 * depth-first. write renders an element with one tab of indentation per level and escaped text.
 */
#include "os_common/xml/XmlHandlerElement.h"

#include <new>

#include "os_common/xml/XmlWritableText.h"

namespace Xml {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\xml\\xmlHandlerElement";
constexpr int32_t kElementAllocationLine = 100;
constexpr int32_t kAttributeAllocationLine = 115;

// Example: "a//b/" gives {"a", "b"}; the empty pieces between and after the slashes are dropped.
// The loop runs while start <= size so that a component ending at the string's end is still taken,
// and "" gives no components.
std::vector<std::string> pathComponents(const std::string& path)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

// The text in a form a reader takes back: what XML cannot carry at all is
// replaced (writableText), markup characters become references.
std::string escaped(const std::string& text, bool attribute)
{
    std::string out;
    out.reserve(text.size());
    for (char c : writableText(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            // In text content '>' becomes &gt;. Inside a double-quoted attribute it stays as is,
            // but '"' must be escaped there.
            out += attribute ? std::string(">") : std::string("&gt;");
            break;
        case '"':
            out += attribute ? std::string("&quot;") : std::string("\"");
            break;
        // A reader normalises these to blanks in an attribute value; as
        // character references they read back as written.
        case '\n':
            out += attribute ? std::string("&#10;") : std::string("\n");
            break;
        case '\r':
            out += attribute ? std::string("&#13;") : std::string("\r");
            break;
        case '\t':
            out += attribute ? std::string("&#9;") : std::string("\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

XmlHandlerElement::NullAttribute* XmlHandlerElement::NullAttribute::instance()
{
    static NullAttribute shared;
    return &shared;
}

XmlHandlerElement::NullElement* XmlHandlerElement::NullElement::instance()
{
    static NullElement shared;
    return &shared;
}

XmlHandlerElement::XmlHandlerElement(const std::string& name, const std::string& value) : name_(name), value_(value)
{
}

std::string XmlHandlerElement::toString() const
{
    std::string out;
    write(out, 0);
    return out;
}

void XmlHandlerElement::write(std::string& out, int depth) const
{
    // One tab per nesting level; the closing tag below reuses the same indent.
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    out += indent;
    out += '<';
    out += name_;
    // An element with a text value is written on one line as <name>value</name>, without its
    // attributes or children.
    if (!value_.empty()) {
        out += '>';
        out += escaped(value_, false);
        out += "</";
        out += name_;
        out += ">\n";
        return;
    }
    for (const XmlHandlerAttribute* attribute : attributes_) {
        out += ' ';
        out += attribute->getName();
        out += "=\"";
        out += escaped(attribute->getValue(), true);
        out += '"';
    }
    // Example: element a with attribute x="1" and no children gives <a x="1" />.
    if (children_.empty()) {
        out += " />\n";
        return;
    }
    out += ">\n";
    for (const XmlHandlerElement* child : children_) {
        child->write(out, depth + 1);
    }
    out += indent;
    out += "</";
    out += name_;
    out += ">\n";
}

XmlHandlerElement* XmlHandlerElement::addElement(const std::string& name, const std::string& value)
{
    // nothrow new, so that an allocation failure surfaces as FailedAllocateMemoryException rather
    // than std::bad_alloc.
    auto* child = new (std::nothrow) XmlHandlerElement(name, value);
    if (child == nullptr) {
        throw FailedAllocateMemoryException(kSourceFile, kElementAllocationLine) << "Failed to create element " << name;
    }
    try {
        children_.push_back(child);
    } catch (const std::bad_alloc&) {
        delete child;
        throw FailedAllocateMemoryException(kSourceFile, kElementAllocationLine) << "Failed to create element " << name;
    }
    return child;
}

XmlHandlerElement::XmlHandlerAttribute* XmlHandlerElement::addAttribute(const std::string& name, const std::string& value)
{
    // Same allocation and cleanup scheme as addElement.
    auto* attribute = new (std::nothrow) XmlHandlerAttribute(name, value);
    if (attribute == nullptr) {
        throw FailedAllocateMemoryException(kSourceFile, kAttributeAllocationLine)
            << "Failed to create attribute " << name;
    }
    try {
        attributes_.push_back(attribute);
    } catch (const std::bad_alloc&) {
        delete attribute;
        throw FailedAllocateMemoryException(kSourceFile, kAttributeAllocationLine)
            << "Failed to create attribute " << name;
    }
    return attribute;
}

namespace {

// The index-th child of the element with the name, or null.
XmlHandlerElement* childNamed(const XmlHandlerElement::ElementList& children, const std::string& name, uint32_t index)
{
    // index counts only same-named children. For children b, c, b and index 1, the second b is
    // returned.
    for (XmlHandlerElement* child : children) {
        if (child->getName() == name) {
            if (index == 0) {
                return child;
            }
            --index;
        }
    }
    return nullptr;
}

} // namespace

XmlHandlerElement* XmlHandlerElement::getElement(const std::string& path, uint32_t index) const
{
    const std::vector<std::string> components = pathComponents(path);
    // Lookups hand out the tree's elements for the caller to use.
    auto* current = const_cast<XmlHandlerElement*>(this);
    for (std::size_t i = 0; i < components.size(); ++i) {
        // index applies only to the last component, and earlier components take the first match.
        // Example: "a/b" with index 2 takes the first a, then that a's third b.
        const bool last = i + 1 == components.size();
        current = childNamed(current->children_, components[i], last ? index : 0);
        if (current == nullptr) {
            return NullElement::instance();
        }
    }
    return current;
}

XmlHandlerElement::XmlHandlerAttribute* XmlHandlerElement::getAttribute(const std::string& path) const
{
    std::vector<std::string> components = pathComponents(path);
    // An empty path names no attribute, so it fails at once instead of searching this element's
    // attributes.
    if (components.empty()) {
        return NullAttribute::instance();
    }
    // The last component is the attribute name; the components before it select the owning
    // element.
    const std::string attributeName = components.back();
    components.pop_back();
    const XmlHandlerElement* owner = this;
    for (const std::string& component : components) {
        owner = childNamed(owner->children_, component, 0);
        if (owner == nullptr) {
            return NullAttribute::instance();
        }
    }
    for (XmlHandlerAttribute* attribute : owner->attributes_) {
        if (attribute->getName() == attributeName) {
            return attribute;
        }
    }
    return NullAttribute::instance();
}

bool XmlHandlerElement::hasElement(const std::string& path, uint32_t index) const
{
    return !getElement(path, index)->isNull();
}

bool XmlHandlerElement::hasAttribute(const std::string& path) const
{
    return !getAttribute(path)->isNull();
}

XmlHandlerElement::ElementList XmlHandlerElement::getChildren(const std::string& path) const
{
    return getElement(path, 0)->getChildren();
}

std::string XmlHandlerElement::getElementValue(const std::string& path, uint32_t index) const
{
    return getElement(path, index)->getValue();
}

std::string XmlHandlerElement::getAttributeValue(const std::string& path) const
{
    return getAttribute(path)->getValue();
}

void XmlHandlerElement::clear()
{
    value_.clear();
    // Each child's subtree is freed depth-first before the child itself; a plain delete would
    // leave its grandchildren allocated, because the destructor does not release them.
    for (XmlHandlerElement* child : children_) {
        child->clear();
        delete child;
    }
    for (XmlHandlerAttribute* attribute : attributes_) {
        delete attribute;
    }
    // Emptied so that no pointers to freed objects remain in the lists.
    children_.clear();
    attributes_.clear();
}

bool XmlHandlerElement::isEmpty() const
{
    return children_.empty() && attributes_.empty() && value_.empty();
}

bool XmlHandlerElement::isNull() const
{
    // Also true for a real element that has an empty name and holds nothing, so hasElement reports
    // such an element as missing.
    return isEmpty() && name_.empty();
}

std::string XmlHandlerElement::readElementValue(const std::string& path, uint32_t index) const
{
    return getElementValue(path, index);
}

void XmlHandlerElement::readElementValue(const std::string& path, uint32_t index, std::string& out) const
{
    out = getElementValue(path, index);
}

std::string XmlHandlerElement::readAttributeValue(const std::string& path) const
{
    return getAttributeValue(path);
}

void XmlHandlerElement::readAttributeValue(const std::string& path, std::string& out) const
{
    out = getAttributeValue(path);
}

std::string XmlHandlerElement::getValueAt(const std::string& path) const
{
    // getAttributeAs clears word and streams the first white-space-separated word into it. A value
    // of "  ab cd" gives "ab", and a missing attribute gives "".
    std::string word;
    getAttributeAs(path, word);
    return word;
}

} // namespace Xml
