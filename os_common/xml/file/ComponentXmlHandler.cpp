/*
 * Reads and checks a component description. After the base class loads or parses the tree,
 * validate rejects the document at the first required item that is missing or empty, so the
 * getters can rely on those items. Single values come from fixed paths in the tree, while names
 * are picked among repeated elements by their exact language attribute. The image version combines
 * this document with firmware files found on disk: a version read from a directory's firmware file
 * for the device wins, and the component's own version is the fallback.
 */
#include "os_common/xml/file/ComponentXmlHandler.h"

#include "os_common/flash/FirmwareFileLookup.h"
#include "os_common/file/Directory.h"
#include "os_common/xml/file/XmlFileConstants.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\xml\\file\\componentXmlHandler";

// The text of the first element at the path whose language attribute is lang.
std::string translatedText(const Xml::XmlHandlerElement& root, const std::string& path, const std::string& lang)
{
    // Walks the repeated elements at the path by index until hasElement reports none. The
    // comparison is exact, so "en" does not match "EN" or "en-US". It stops at the first match
    // even when that element's text is empty, unlike hasTranslation.
    for (uint32_t index = 0; root.hasElement(path, index); ++index) {
        const Xml::XmlHandlerElement* element = root.getElement(path, index);
        if (element->getAttributeValue(langAttribute) == lang) {
            return element->getValue();
        }
    }
    return std::string();
}

// Whether some element at the path has the language lang and a non-empty text.
bool hasTranslation(const Xml::XmlHandlerElement& root, const std::string& path, const std::string& lang)
{
    for (uint32_t index = 0; root.hasElement(path, index); ++index) {
        const Xml::XmlHandlerElement* element = root.getElement(path, index);
        if (element->getAttributeValue(langAttribute) == lang && !element->getValue().empty()) {
            return true;
        }
    }
    return false;
}

} // namespace

void ComponentXmlHandler::load(FileManager::FileInterface& file)
{
    XmlHandlerBase::load(file);
    // Validation follows every load and every parse, so a caller never holds a loaded handler
    // whose required items went unchecked.
    validate();
}

void ComponentXmlHandler::parse(const std::string& text)
{
    XmlHandlerBase::parse(text);
    validate();
}

void ComponentXmlHandler::validate() const
{
    if (root.getElementValue(fileNamePath).empty()) {
        throw InvalidOrMissingTagException(kSourceFile, 46) << "Element Value At: " << fileNamePath;
    }
    if (root.getElementValue(expectedPathPath).empty()) {
        throw InvalidOrMissingTagException(kSourceFile, 53) << "Element Value At: " << expectedPathPath;
    }
    // A document with no support key groups passes; each group that is present needs a named
    // sw_key and a non-empty expected path inside it.
    for (uint32_t index = 0; root.hasElement(supportKeysPath, index); ++index) {
        const Xml::XmlHandlerElement* group = root.getElement(supportKeysPath, index);
        if (group->getAttributeValue("sw_key/name").empty()) {
            throw InvalidOrMissingTagException(kSourceFile, 58) << "Attribute 'name' at: sw_keys/sw_keys_and/sw_key";
        }
        if (group->getElementValue("sw_key/sw_key_expectedpath").empty()) {
            throw InvalidOrMissingTagException(kSourceFile, 61) << "Element Value At: " << expectedPathPath;
        }
    }
    // Only an English name and an English alternative name are required; other languages may be
    // missing.
    if (!hasTranslation(root, namePath, "en")) {
        throw InvalidOrMissingTagException(kSourceFile, 76) << "Element Value At: " << namePath;
    }
    if (!hasTranslation(root, altNamePath, "en")) {
        throw InvalidOrMissingTagException(kSourceFile, 89) << "Element Value At: " << altNamePath;
    }
    if (root.getAttributeValue(versionPath).empty()) {
        throw InvalidOrMissingTagException(kSourceFile, 96) << "Attribute Value At: " << versionPath;
    }
    if (root.getAttributeValue(categoryPath).empty()) {
        throw InvalidOrMissingTagException(kSourceFile, 103) << "Attribute Value At: " << categoryPath;
    }
}

std::string ComponentXmlHandler::getFileName() const
{
    std::string word;
    getElementAs(fileNamePath, word);
    return word;
}

std::string ComponentXmlHandler::getExpectedPath() const
{
    std::string word;
    getElementAs(expectedPathPath, word);
    return word;
}

std::string ComponentXmlHandler::getVersion() const
{
    std::string word;
    getAttributeAs(versionPath, word);
    return word;
}

bool ComponentXmlHandler::isHostDeviceComponent() const
{
    std::string word;
    getAttributeAs(categoryPath, word);
    return word == hostCategoryKey;
}

std::string ComponentXmlHandler::getName(const std::string& lang) const
{
    return translatedText(root, namePath, lang);
}

std::string ComponentXmlHandler::getAltName(const std::string& lang) const
{
    return translatedText(root, altNamePath, lang);
}

std::string ComponentXmlHandler::getImageVersion(const hal::DeviceBase& device, const std::string& directory)
{
    FileManager::Directory listing(directory);
    const std::string version = firmwareFileVersion(findFirmwareFile(listing, device));
    // An empty version means no firmware file was found or the file had no version, so the
    // component's version stands in.
    return version.empty() ? getVersion() : version;
}

std::string ComponentXmlHandler::findImageVersion(const hal::DeviceBase& device,
                                                  const std::vector<std::string>& directories)
{
    // Because getImageVersion falls back to the component version, the loop ends at the first
    // directory whenever that version is not empty; the final return covers an empty list.
    for (const std::string& directory : directories) {
        const std::string found = getImageVersion(device, directory);
        if (!found.empty()) {
            return found;
        }
    }
    return getVersion();
}

} // namespace Ostrel
