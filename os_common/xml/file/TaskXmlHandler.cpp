/*
 * Holds the task description, starting from the built-in task so isOnlineAllowed has an answer
 * before any file is loaded; each load or parse checks that the online attribute is set.
 * appendUserOption writes the user_option children that option lists are built from.
 */
#include "os_common/xml/file/TaskXmlHandler.h"

#include "os_common/generic/TextFunctions.h"
#include "os_common/xml/file/XmlFileConstants.h"

namespace Ostrel {

namespace {
constexpr const char* kSourceFile = "..\\os_common\\xml\\file\\taskXmlHandler";
}

TaskXmlHandler::TaskXmlHandler()
{
    // In a constructor this call runs this class's parse, so a built-in text without the online
    // attribute would throw from the constructor.
    parse(defaultTaskXml);
}

void TaskXmlHandler::load(FileManager::FileInterface& file)
{
    XmlHandlerBase::load(file);
    validate();
}

void TaskXmlHandler::parse(const std::string& text)
{
    XmlHandlerBase::parse(text);
    validate();
}

void TaskXmlHandler::validate() const
{
    if (root.getAttributeValue(onlinePath).empty()) {
        throw InvalidOrMissingTagException(kSourceFile, 46) << "Attribute Value At: " << onlinePath;
    }
}

bool TaskXmlHandler::isOnlineAllowed() const
{
    std::string word;
    getAttributeAs(onlinePath, word);
    // Case does not matter: "yes" and "Yes" allow online use, while "Y" or "TRUE" do not.
    return toUpper(word) == "YES";
}

void appendUserOption(const std::pair<std::string, std::string>& option, Xml::XmlHandlerElement* element)
{
    // A null parent, or a child that could not be added, leaves nothing written and raises no
    // error.
    if (element == nullptr) {
        return;
    }
    Xml::XmlHandlerElement* child = element->addElement("user_option", "");
    if (child == nullptr) {
        return;
    }
    child->addAttribute("name", option.first);
    child->addAttribute("value", option.second);
}

} // namespace Ostrel
