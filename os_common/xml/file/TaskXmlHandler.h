#pragma once

#include <string>
#include <utility>

#include "os_common/xml/XmlHandlerBase.h"

namespace Ostrel {

// The package's "TASK.xml": whether the component may run online, and the
// device restrictions. Until a file is loaded it holds the built-in task,
// which allows online use.
class TaskXmlHandler : public Xml::XmlHandlerBase {
public:
    // Parses and validates the built-in task.
    TaskXmlHandler();
    ~TaskXmlHandler() override = default;

    // The base's load or parse, then validate.
    void load(FileManager::FileInterface& file) override;
    void parse(const std::string& text) override;

    // The online attribute must be present and not empty; otherwise
    // Xml::XmlHandlerBase::InvalidOrMissingTagException.
    void validate() const;
    // The online attribute's first word, upper-cased, is "YES".
    bool isOnlineAllowed() const;
};

// Appends a user_option child with the attributes name and value, in that
// order (the form the selection and discovery files share).
void appendUserOption(const std::pair<std::string, std::string>& option, Xml::XmlHandlerElement* element);

} // namespace Ostrel
