#include "os_common/xml/file/SelectionXmlHandler.h"

#include <map>

#include "os_common/hal/flashDevice.h"
#include "os_common/xml/XmlWritableText.h"
#include "os_common/xml/file/XmlFileConstants.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\xml\\file\\selectionXmlHandler";
constexpr const char* kDevices = "devices";
constexpr const char* kGlobalTakesEffect = "takes_effect/value";
constexpr const char* kAction = "fw_item/action/value";
constexpr const char* kTakesEffect = "fw_item/takes_effect/value";
const std::string kDeferred = "deferred";
const std::string kImmediate = "immediate";

} // namespace

SelectionXmlHandler::~SelectionXmlHandler()
{
    knownDevices.clear();
    userOptions_.clear();
}

void SelectionXmlHandler::load(FileManager::FileInterface& file)
{
    XmlHandlerBase::load(file);
    validate();
    readUserOptions();
}

void SelectionXmlHandler::parse(const std::string& text)
{
    XmlHandlerBase::parse(text);
    validate();
    readUserOptions();
}

void SelectionXmlHandler::validate() const
{
    if (!root.hasElement(kDevices)) {
        throw InvalidOrMissingTagException(kSourceFile, 57) << "Missing device list element";
    }
    if (!root.hasAttribute(kGlobalTakesEffect)) {
        throw InvalidOrMissingTagException(kSourceFile, 61) << "Missing attribute for global firmware takes_effect";
    }
    const std::string global = root.getAttributeValue(kGlobalTakesEffect);
    if (global != kDeferred && global != kImmediate) {
        throw InvalidOrMissingTagException(kSourceFile, 66)
            << "Invalid attribute value <" << global << "> " << "<takes_effect> attribute";
    }
    for (const Xml::XmlHandlerElement* entry : root.getChildren(kDevices)) {
        if (!entry->hasAttribute("id")) {
            throw InvalidOrMissingTagException(kSourceFile, 72) << "Missing attribute for device ID";
        }
        if (!entry->hasAttribute(kAction)) {
            throw InvalidOrMissingTagException(kSourceFile, 75) << "Missing attribute for device action";
        }
        if (!entry->hasAttribute(kTakesEffect)) {
            throw InvalidOrMissingTagException(kSourceFile, 78)
                << "Missing attribute for device firmware takes_effect";
        }
        const std::string word = entry->getValueAt(kTakesEffect);
        if (word != kDeferred && word != kImmediate) {
            throw InvalidOrMissingTagException(kSourceFile, 83)
                << "Invalid attribute value <" << word << ">" << "for device " << entry->getAttributeValue("id")
                << " <takes_effect>";
        }
    }
}

void SelectionXmlHandler::readUserOptions()
{
    userOptions_.clear();
    for (const Xml::XmlHandlerElement* option : root.getChildren(userOptionsName)) {
        userOptions_.emplace_back(option->getAttributeValue("name"), option->getAttributeValue("value"));
    }
}

void SelectionXmlHandler::addDevice(hal::DeviceBase* device)
{
    if (device == nullptr) {
        throw InvalidNullDeviceException(kSourceFile);
    }
    if (device->getInterface() == nullptr) {
        throw NullHwInterfaceException(kSourceFile);
    }
    knownDevices.insert(device);
}

void SelectionXmlHandler::addDevices(hal::DeviceSet devices)
{
    for (hal::DeviceBase* device : devices) {
        addDevice(device);
    }
}

void SelectionXmlHandler::select(hal::DeviceSet& selected)
{
    std::map<std::string, hal::DeviceBase*> byId;
    // An id that holds what XML cannot carry, or a character beyond ASCII,
    // reads back changed from the discovery file it was written into
    // (Xml::readBackText). An entry that equals no id names the one device
    // whose id reads back as it; a form that several devices share names none
    // of them.
    std::map<std::string, hal::DeviceBase*> byReadBackId;
    for (hal::DeviceBase* device : knownDevices) {
        byId.emplace(device->getId(), device);
        const auto [readBack, added] = byReadBackId.emplace(Xml::readBackText(device->getId()), device);
        if (!added) {
            readBack->second = nullptr;
        }
    }
    for (const Xml::XmlHandlerElement* entry : root.getChildren(kDevices)) {
        if (entry->getValueAt(kAction) == "skip") {
            continue;
        }
        const std::string id = entry->getAttributeValue("id");
        hal::DeviceBase* device = nullptr;
        if (const auto known = byId.find(id); known != byId.end()) {
            device = known->second;
        } else if (const auto readBack = byReadBackId.find(id); readBack != byReadBackId.end()) {
            device = readBack->second;
        }
        if (device == nullptr) {
            throw MissingSelectionDeviceException(kSourceFile) << "Could not find device " << id;
        }
        const std::string takesEffect = entry->getValueAt(kTakesEffect);
        if (auto* flashable = dynamic_cast<hal::FlashDeviceBase*>(device)) {
            if (takesEffect == kImmediate) {
                flashable->setFlashKind(hal::FlashKindImmediate, false);
            } else if (takesEffect == kDeferred) {
                flashable->setFlashKind(hal::FlashKindDeferred, false);
            }
        }
        selected.insert(device);
    }
}

} // namespace Ostrel
