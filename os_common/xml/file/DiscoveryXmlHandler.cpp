/*
 * Writes the discovery document for one component and the devices handed to it. The constructor
 * checks the component items the header needs. Devices, firmware directories and user options are
 * collected first. generate then clears the tree and writes the header, the user options for
 * components that are not host-device ones, and one entry per known device. Each entry's fw_item
 * gets its versions and action from a writer chosen by the device's dynamic type, and the package
 * version comes from the firmware directories when any were added.
 */
#include "os_common/xml/file/DiscoveryXmlHandler.h"

#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/hal/storageApiInterface.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "os_common/xml/file/TaskXmlHandler.h"
#include "os_common/xml/file/XmlFileConstants.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\xml\\file\\discoveryXmlHandler";

// Adds a child element whose only content is a "value" attribute.
Xml::XmlHandlerElement* addValue(Xml::XmlHandlerElement* parent, const std::string& name, const std::string& value)
{
    Xml::XmlHandlerElement* element = parent->addElement(name, "");
    element->addAttribute("value", value);
    return element;
}

std::string takesEffectText(bool immediate)
{
    return immediate ? "immediate" : "deferred";
}

} // namespace

// The result depends on the ordering of the VersionBase subclass the caller builds: drives are
// compared as XQDriveVersion and host devices as SimpleVersion.
std::string actionFor(const VersionBase& device, const VersionBase& package)
{
    if (device < package) {
        return "upgrade";
    }
    if (device > package) {
        return "downgrade";
    }
    return "rewrite";
}

std::string stripVendorPrefix(const std::string& productId)
{
    if (productId.rfind("XQ ", 0) != 0) {
        return productId;
    }
    // Index 2 is the space after "XQ", so that space and any further spaces are skipped: "XQ
    // AB1" gives "AB1", and "XQ " alone gives an empty text.
    const size_t rest = productId.find_first_not_of(' ', 2);
    return rest == std::string::npos ? std::string() : productId.substr(rest);
}

std::string componentTypeField(const std::string& type)
{
    if (type.find(':') == std::string::npos) {
        return type;
    }
    // For example "a:b:c:d" gives "c", while "a:b" keeps the whole text.
    const std::vector<std::string> fields = splitString(type, ":", true);
    return fields.size() >= 3 ? fields[2] : type;
}

// Keeps a reference, so the component handler must outlive this one; the three checks cover the
// items writeHeader copies into the header.
DiscoveryXmlHandler::DiscoveryXmlHandler(ComponentXmlHandler& component) : component_(component)
{
    if (component_.getExpectedPath().empty()) {
        throw ComponentXmlHandlerMissingTagException(kSourceFile, 52) << "Missing component type";
    }
    if (component_.getAltName("en").empty()) {
        throw ComponentXmlHandlerMissingTagException(kSourceFile, 55) << "Missing component alt name";
    }
    if (component_.getVersion().empty()) {
        throw ComponentXmlHandlerMissingTagException(kSourceFile, 58) << "Missing component version";
    }
}

DiscoveryXmlHandler::~DiscoveryXmlHandler()
{
    knownDevices.clear();
    firmwareDirectories_.clear();
    userOptions_.clear();
}

bool DiscoveryXmlHandler::isAllImmediate() const
{
    for (const hal::DeviceBase* device : knownDevices) {
        const auto* flashable = dynamic_cast<const hal::FlashDeviceBase*>(device);
        // A device that is not flashable counts as not immediate; an empty device set yields true
        // and so an "immediate" header.
        if (flashable == nullptr || flashable->flashKind != hal::FlashKindImmediate) {
            return false;
        }
    }
    return true;
}

void DiscoveryXmlHandler::writeHeader()
{
    root.setName("xq_rom_discovery");
    root.addAttribute("version", discoveryVersion);
    addValue(&root, "type", component_.getExpectedPath());
    addValue(&root, "alt_name", component_.getAltName("en"));
    addValue(&root, "version", component_.getVersion());
    addValue(&root, "takes_effect", takesEffectText(isAllImmediate()));
}

void DiscoveryXmlHandler::writeUserOptions()
{
    // The options element is written even when no option was added, leaving it empty.
    root.addElement("enable_device_select", "true");
    Xml::XmlHandlerElement* options = root.addElement(userOptionsName, "");
    for (const auto& option : userOptions_) {
        appendUserOption(option, options);
    }
}

void DiscoveryXmlHandler::writeDevices()
{
    Xml::XmlHandlerElement* devices = root.addElement("devices", "");
    for (hal::DeviceBase* device : knownDevices) {
        writeDevice(devices, *device);
    }
}

void DiscoveryXmlHandler::writeDevice(Xml::XmlHandlerElement* devices, hal::DeviceBase& device)
{
    Xml::XmlHandlerElement* entry = devices->addElement("device", "");
    entry->addAttribute("id", device.getId());
    // device_id appears only for host-device components, and for those generate also leaves out
    // the user options.
    if (component_.isHostDeviceComponent()) {
        addValue(entry, "device_id", device.getId());
    }
    // A device with no host gets an empty controller_id rather than no element.
    addValue(entry, "controller_id", device.host != nullptr ? device.host->getId() : std::string());
    const int32_t type = device.getDeviceType();
    const std::string productId = device.getProductId();
    // Array controllers and SEPs keep the product id as reported; every other device loses a
    // leading "XQ " vendor word.
    addValue(entry, "product_id",
             type == hal::DeviceTypeArrayController || type == hal::DeviceTypeSep ? productId
                                                                                 : stripVendorPrefix(productId));
    Xml::XmlHandlerElement* item = entry->addElement("fw_item", "");
    addValue(item, "type", componentTypeField(component_.getExpectedPath()));
    addValue(item, "firmware_id", "");
    const auto* flashable = dynamic_cast<const hal::FlashDeviceBase*>(&device);
    addValue(item, "takes_effect",
             takesEffectText(flashable != nullptr && flashable->flashKind == hal::FlashKindImmediate));
    writeVersions(item, device);
    // This value is the same for every entry: three per known device, so four devices give "12" on
    // each.
    addValue(item, "duration", uintToString(static_cast<uint32_t>(3 * knownDevices.size())));
    addValue(item, "shared", "no");
}

std::string DiscoveryXmlHandler::packageVersion(const hal::DeviceBase& device)
{
    // Without directories, no firmware file is looked up at all.
    if (firmwareDirectories_.empty()) {
        return component_.getVersion();
    }
    return component_.findImageVersion(device, firmwareDirectories_);
}

void DiscoveryXmlHandler::writeVersions(Xml::XmlHandlerElement* item, hal::DeviceBase& device)
{
    // The casts are tried in this order; a device matching none gets the package version and
    // always the action "upgrade".
    if (auto* disk = dynamic_cast<hal::FlashDevice::Disk*>(&device)) {
        writeDriveVersions(item, *disk);
    } else if (auto* controller = dynamic_cast<hal::FlashDevice::Ctrl*>(&device)) {
        writeControllerVersions(item, *controller);
    } else if (auto* sep = dynamic_cast<hal::FlashDevice::SEP*>(&device)) {
        writeSepVersions(item, *sep);
    } else {
        addValue(item, "version", packageVersion(device));
        addValue(item, "active_version", device.getFirmwareVersion());
        addValue(item, "action", "upgrade");
    }
}

void DiscoveryXmlHandler::writeDriveVersions(Xml::XmlHandlerElement* item, hal::FlashDeviceBase& device)
{
    // addDevice rejected devices without an interface, so this dereference holds for every known
    // device.
    const hal::StorageApiInterface& api = *device.getInterface();
    const std::string package = packageVersion(device);
    const std::string pending = device.getAttribute(api.PhysicalDriveAttrDeferredFirmware);
    // A pending deferred firmware, when that attribute is set, is shown as the version instead of
    // the package's.
    addValue(item, "version", pending.empty() ? package : pending);
    addValue(item, "active_version", device.getFirmwareVersion());

    const auto* disk = dynamic_cast<const hal::FlashDevice::Disk*>(&device);
    const bool sata = disk != nullptr && disk->matches(hal::FlashDevice::Disk::kInterfaceSata);
    // Only SATA drives and drives whose vendor attribute is the XQ value get a compared action;
    // every other drive is told "upgrade".
    if (!sata && device.getAttribute(api.PhysicalDriveAttrVendor) != api.PhysicalDriveAttrVendorValueXQ) {
        addValue(item, "action", "upgrade");
        return;
    }
    // With a pending firmware the comparison is pending against package; otherwise it is the
    // drive's firmware attribute against package.
    const std::string current = pending.empty() ? device.getAttribute(api.PhysicalDriveAttrFirmware) : pending;
    addValue(item, "action", actionFor(XQDriveVersion(current), XQDriveVersion(package)));
}

void DiscoveryXmlHandler::writeHostVersions(Xml::XmlHandlerElement* item, hal::FlashDeviceBase& device)
{
    const std::string package = packageVersion(device);
    const std::string active = device.getFirmwareVersion();
    addValue(item, "version", package);
    addValue(item, "active_version", active);
    // Controllers and SEPs share this path: the active version is compared with the package
    // version as SimpleVersion values.
    addValue(item, "action", actionFor(SimpleVersion(active), SimpleVersion(package)));
}

void DiscoveryXmlHandler::writeControllerVersions(Xml::XmlHandlerElement* item, hal::FlashDeviceBase& device)
{
    writeHostVersions(item, device);
}

void DiscoveryXmlHandler::writeSepVersions(Xml::XmlHandlerElement* item, hal::FlashDeviceBase& device)
{
    writeHostVersions(item, device);
}

void DiscoveryXmlHandler::generate()
{
    try {
        // Clearing first lets generate run more than once without entries piling up.
        root.clear();
        writeHeader();
        if (!component_.isHostDeviceComponent()) {
            writeUserOptions();
        }
        writeDevices();
    } catch (const std::exception& e) {
        // Every std::exception from the writers, including a missing-tag failure, leaves as this
        // one type.
        throw FailedToGenerateXmlException(e);
    }
}

void DiscoveryXmlHandler::addUserOption(const std::string& name, const std::string& value)
{
    userOptions_.emplace_back(name, value);
}

void DiscoveryXmlHandler::addDevice(hal::DeviceBase* device)
{
    if (device == nullptr) {
        throw InvalidNullDeviceException(kSourceFile);
    }
    if (device->getInterface() == nullptr) {
        throw NullHwInterfaceException(kSourceFile);
    }
    knownDevices.insert(device);
}

void DiscoveryXmlHandler::addDevices(const hal::DeviceSet& devices)
{
    for (hal::DeviceBase* device : devices) {
        // A bad device throws part way through; the devices before it stay added.
        addDevice(device);
    }
}

void DiscoveryXmlHandler::addFirmwareDirectory(const std::string& path)
{
    if (path.empty()) {
        throw InvalidFirmwareDirectoryException(kSourceFile);
    }
    // Directories are searched in the order they were added.
    firmwareDirectories_.push_back(path);
}

void DiscoveryXmlHandler::addFirmwareDirectories(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        addFirmwareDirectory(path);
    }
}

} // namespace Ostrel
