#pragma once

#include <functional>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/xml/XmlHandlerBase.h"

// Setup shared by the expression and matcher tests.
namespace selectiontest {

// An XML text parsed into an element tree; root() is its outermost element.
class Document {
public:
    explicit Document(const std::string& xml) { handler.parse(xml); }
    const Xml::XmlHandlerElement* root() { return handler.getElement(""); }

private:
    Xml::XmlHandlerBase handler;
};

// "true" or "false" as the evaluation answers, or the details of the
// framework exception it throws.
inline std::string outcomeOf(const std::function<bool()>& evaluation)
{
    try {
        return evaluation() ? "true" : "false";
    } catch (const RuntimeExceptionBase& e) {
        return e.details();
    }
}

} // namespace selectiontest
