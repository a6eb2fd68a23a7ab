#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "os_common/exception_handling/PrintableInterface.h"
#include "os_common/exception_handling/RuntimeExceptionBase.h"

namespace Xml {

class XmlHandlerParser;

// One element of an XML document: name, text value, child elements and
// attributes, both in document order. Lookups take slash-separated paths of
// child names (empty components ignored, names matched exactly) and yield the
// shared null element or null attribute when nothing matches, never a null
// pointer.
//
// An element owns its children and attributes but releases them only in
// clear(); a copy shares them with the original, so neither may be cleared
// while the other is in use.
class XmlHandlerElement : public PrintableInterface {
public:
    class XmlHandlerAttribute {
    public:
        XmlHandlerAttribute(const std::string& name, const std::string& value) : name_(name), value_(value) {}
        virtual ~XmlHandlerAttribute() = default;

        virtual std::string getName() const { return name_; }
        virtual std::string getValue() const { return value_; }
        // True when both name and value are empty.
        virtual bool isNull() const { return name_.empty() && value_.empty(); }

    private:
        std::string name_;
        std::string value_;
    };

    // The shared empty attribute that failed lookups yield.
    class NullAttribute : public XmlHandlerAttribute {
    public:
        static NullAttribute* instance();

    private:
        NullAttribute() : XmlHandlerAttribute(std::string(), std::string()) {}
    };

    class NullElement;

    class FailedAllocateMemoryException : public RuntimeExceptionBase {
    public:
        FailedAllocateMemoryException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to allocate memory for XML object", file, line)
        {
        }
    };

    using ElementList = std::vector<XmlHandlerElement*>;
    using AttributeList = std::vector<XmlHandlerAttribute*>;

    XmlHandlerElement(const std::string& name, const std::string& value);
    // Copies name and value and shares the children and attributes.
    XmlHandlerElement(const XmlHandlerElement& other) = default;
    XmlHandlerElement& operator=(const XmlHandlerElement& other) = default;
    // Frees only its own lists; clear() releases the subtree.
    ~XmlHandlerElement() override = default;

    // The element and its subtree as indented XML text.
    std::string toString() const override;

    virtual std::string getName() const { return name_; }
    virtual std::string getValue() const { return value_; }
    virtual void setName(const std::string& name) { name_ = name; }
    virtual void setValue(const std::string& value) { value_ = value; }

    // Appends and returns a new child (attribute). Throws
    // FailedAllocateMemoryException when it cannot be allocated.
    virtual XmlHandlerElement* addElement(const std::string& name, const std::string& value);
    virtual XmlHandlerAttribute* addAttribute(const std::string& name, const std::string& value);

    // The element at the path; index selects among the children named by the
    // last component. The empty path (or only slashes) gives this element.
    virtual XmlHandlerElement* getElement(const std::string& path, uint32_t index = 0) const;
    // The attribute named by the last component of the path, on the element
    // selected by the components before it (first matches throughout).
    virtual XmlHandlerAttribute* getAttribute(const std::string& path) const;
    virtual AttributeList getAttributes() const { return attributes_; }
    virtual bool hasElement(const std::string& path, uint32_t index = 0) const;
    virtual bool hasAttribute(const std::string& path) const;
    virtual ElementList getChildren(const std::string& path) const;
    virtual ElementList getChildren() const { return children_; }
    virtual std::string getElementValue(const std::string& path, uint32_t index = 0) const;
    virtual std::string getAttributeValue(const std::string& path) const;
    // Empties the value and deletes the whole subtree; the name stays.
    virtual void clear();
    // No children, no attributes, empty value.
    virtual bool isEmpty() const;
    // Empty and without a name: indistinguishable from the null element.
    virtual bool isNull() const;
    virtual std::string readElementValue(const std::string& path, uint32_t index = 0) const;
    virtual void readElementValue(const std::string& path, uint32_t index, std::string& out) const;
    virtual std::string readAttributeValue(const std::string& path) const;
    virtual void readAttributeValue(const std::string& path, std::string& out) const;

    // Reads the attribute's value into out with a string stream (for a string:
    // its first white-space-separated word, empty when there is none). False
    // when nothing could be read.
    template <typename T>
    bool getAttributeAs(const std::string& path, T& out) const
    {
        return readAs(getAttributeValue(path), out);
    }

    // The attribute's value at the path as one white-space-delimited word.
    std::string getValueAt(const std::string& path) const;

    // The same reading applied to the text of the element at the path.
    template <typename T>
    bool getElementAs(const std::string& path, T& out) const
    {
        return readAs(getElementValue(path, 0), out);
    }

private:
    friend class XmlHandlerParser;

    template <typename T>
    static bool readAs(const std::string& text, T& out)
    {
        if constexpr (std::is_same_v<T, std::string>) {
            out.clear();
        }
        std::istringstream stream(text);
        stream >> out;
        return !stream.fail();
    }

    void write(std::string& out, int depth) const;

    std::string name_;
    std::string value_;
    ElementList children_;
    AttributeList attributes_;
};

// The shared empty element that failed lookups yield; it cannot be named,
// given a value or given children or attributes.
class XmlHandlerElement::NullElement : public XmlHandlerElement {
public:
    static NullElement* instance();

    void setName(const std::string&) override {}
    void setValue(const std::string&) override {}
    XmlHandlerElement* addElement(const std::string&, const std::string&) override { return nullptr; }
    XmlHandlerAttribute* addAttribute(const std::string&, const std::string&) override { return nullptr; }

private:
    NullElement() : XmlHandlerElement(std::string(), std::string()) {}
};

} // namespace Xml
