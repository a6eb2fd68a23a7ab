#include "os_common/xml/file/SelectionXmlHandler.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <string_view>

#include "os_common/hal/flashDevice.h"
#include "os_common/xml/XmlHandlerParser.h"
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
constexpr char kReplaced = '?';

// Parses as the base does and keeps, beside the tree, the id of every element
// that has one as the document holds it: the tree keeps one byte of each
// character, and ids that differ beyond ASCII can be alike there. Names are
// narrowed alike, so only an attribute the document names "id" is recorded;
// one whose name merely reads "id" in the tree (U+0169 'd') is none.
class IdRecordingParser : public Xml::XmlHandlerParser {
public:
    explicit IdRecordingParser(std::map<const Xml::XmlHandlerElement*, std::string>& ids) : ids_(ids)
    {
        ids_.clear();
    }

    void startElement(const char16_t* name, const char16_t** attributes) override
    {
        XmlHandlerParser::startElement(name, attributes);
        for (std::size_t i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2) {
            if (std::u16string_view(attributes[i]) == u"id") {
                ids_[openElement()] = utf8Text(attributes[i + 1]);
            }
        }
    }

private:
    std::map<const Xml::XmlHandlerElement*, std::string>& ids_;
};

} // namespace

SelectionXmlHandler::~SelectionXmlHandler()
{
    knownDevices.clear();
    userOptions_.clear();
}

void SelectionXmlHandler::load(FileManager::FileInterface& file)
{
    IdRecordingParser parser(fileIds_);
    loadWith(file, parser);
    validate();
    readUserOptions();
}

void SelectionXmlHandler::parse(const std::string& text)
{
    IdRecordingParser parser(fileIds_);
    parseWith(text, parser);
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
        if (!fileIds_.contains(entry)) {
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
                << "Invalid attribute value <" << word << ">" << "for device " << fileId(*entry)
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

const std::string& SelectionXmlHandler::fileId(const Xml::XmlHandlerElement& entry) const
{
    return fileIds_.at(&entry);
}

void SelectionXmlHandler::select(hal::DeviceSet& selected)
{
    // Every known device under its id and, where a discovery file writes the
    // id changed ('?' for each character XML cannot carry and each byte that
    // is not UTF-8), under that written form too.
    std::multimap<std::string, hal::DeviceBase*> byId;
    for (hal::DeviceBase* device : knownDevices) {
        const std::string id = device->getId();
        byId.emplace(id, device);
        if (std::string written = Xml::writableText(id); written != id) {
            byId.emplace(std::move(written), device);
        }
    }
    const Xml::XmlHandlerElement::ElementList entries = root.getChildren(kDevices);
    std::map<std::string, std::size_t> entriesHolding;
    for (const Xml::XmlHandlerElement* entry : entries) {
        ++entriesHolding[fileId(*entry)];
    }
    for (const Xml::XmlHandlerElement* entry : entries) {
        if (entry->getValueAt(kAction) == "skip") {
            continue;
        }
        const std::string id = fileId(*entry);
        // A replaced character may stand for any that was replaced: two
        // entries holding the same such id may be two devices' entries.
        const bool sharedReplacedId = id.find(kReplaced) != std::string::npos && entriesHolding[id] > 1;
        const auto [first, last] = byId.equal_range(id);
        hal::DeviceBase* device = nullptr;
        if (first != last && std::next(first) == last && !sharedReplacedId) {
            device = first->second;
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
