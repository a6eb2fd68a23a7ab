/*
 * Evaluates a device expression against one device. match stores the device and evaluates the
 * root, and every operand or firmware element then reads that device through testedDevice.
 * Operands are resolved through the storage interface's symbol table by lookupSymbol, and firmware
 * elements compare versions built by makeVersion, which chooses between the maker's drive rules
 * and the plain ones.
 */
#include "os_common/xml/expression/XmlDeviceMatcher.h"

#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/hal/storageApiInterface.h"
#include "os_common/xml/expression/ExpressionVocabulary.h"

namespace Xml {

namespace {
constexpr const char* kSourceFile = "..\\os_common\\xml\\xmlDeviceMatcher";
}

XmlDeviceMatcher::XmlDeviceMatcher(const XmlHandlerElement* root) : XmlBooleanExpression(root)
{
    // Registered by element name on top of the base operators; these handlers skip validateNode,
    // so such an element needs only its text.
    registerHandler(firmwareEqName, this, &XmlDeviceMatcher::firmwareEq);
    registerHandler(firmwareNeName, this, &XmlDeviceMatcher::firmwareNe);
    registerHandler(firmwareLtName, this, &XmlDeviceMatcher::firmwareLt);
    registerHandler(firmwareLeName, this, &XmlDeviceMatcher::firmwareLe);
    registerHandler(firmwareGtName, this, &XmlDeviceMatcher::firmwareGt);
    registerHandler(firmwareGeName, this, &XmlDeviceMatcher::firmwareGe);
}

std::string XmlDeviceMatcher::resolveOperand(const std::string& operand, const std::string&)
{
    // attr: yields the bound text itself, while device: looks up the same kind of symbol and then
    // asks the device for that attribute's value; any other text is returned unchanged.
    if (startsWith(operand, attrPrefix, true)) {
        return lookupSymbol(operand.substr(attrPrefix.size()));
    }
    if (startsWith(operand, devicePrefix, true)) {
        return testedDevice().getAttribute(lookupSymbol(operand.substr(devicePrefix.size())));
    }
    return operand;
}

bool XmlDeviceMatcher::firmwareEq(const XmlHandlerElement& element) { return compareFirmware(element) == 0; }
bool XmlDeviceMatcher::firmwareNe(const XmlHandlerElement& element) { return compareFirmware(element) != 0; }
bool XmlDeviceMatcher::firmwareLt(const XmlHandlerElement& element) { return compareFirmware(element) < 0; }
bool XmlDeviceMatcher::firmwareLe(const XmlHandlerElement& element) { return compareFirmware(element) <= 0; }
bool XmlDeviceMatcher::firmwareGt(const XmlHandlerElement& element) { return compareFirmware(element) > 0; }
bool XmlDeviceMatcher::firmwareGe(const XmlHandlerElement& element) { return compareFirmware(element) >= 0; }

bool XmlDeviceMatcher::match(hal::DeviceBase* tested)
{
    device = tested;
    // root is never null because the base constructor substitutes the null element; a null device
    // fails only once an operand or firmware element needs it.
    return evaluate(*root);
}

std::string XmlDeviceMatcher::lookupSymbol(const std::string& symbol) const
{
    const hal::StorageApiInterface* api = testedDevice().getInterface();
    // A device without a storage interface cannot resolve any symbol, so this throws rather than
    // reporting the symbol as unknown.
    if (api == nullptr) {
        throw hal::DeviceBase::UseOfNullInterfaceException(kSourceFile, __LINE__);
    }
    const auto bound = api->symbols.find(symbol);
    if (bound == api->symbols.end()) {
        throw InvalidAttributeSymbol(kSourceFile, __LINE__) << "Attribute symbol: " << symbol;
    }
    return bound->second;
}

SimpleVersion XmlDeviceMatcher::makeVersion(const std::string& text) const
{
    const hal::DeviceBase& tested = testedDevice();
    const hal::StorageApiInterface* api = tested.getInterface();
    const int32_t type = tested.getDeviceType();
    // All three conditions must hold: an interface, one of the two drive types tested, and a
    // vendor attribute equal to the interface's maker value. Without an interface the plain
    // version is used.
    const bool makersDrive = api != nullptr &&
                             (type == hal::DeviceTypePhysicalDrive || type == hal::DeviceTypeNonKorvexDrive) &&
                             tested.getAttribute(api->PhysicalDriveAttrVendor) == api->PhysicalDriveAttrVendorValueXQ;
    if (makersDrive) {
        // The drive revision's parts, compared as a plain version.
        return XQDriveVersion(text);
    }
    return SimpleVersion(text);
}

int32_t XmlDeviceMatcher::compareFirmware(const XmlHandlerElement& element) const
{
    // Both sides go through makeVersion for the same device, so the element's text is read by the
    // same rules as the device's firmware.
    const SimpleVersion current = makeVersion(testedDevice().getFirmwareVersion());
    // The device's version is on the left, so firmware_lt holds when the device's firmware orders
    // before the element's text.
    return current.compare(makeVersion(element.getValue()));
}

const hal::DeviceBase& XmlDeviceMatcher::testedDevice() const
{
    if (device == nullptr) {
        // Reached when an operand or firmware element is evaluated before match has set a device,
        // or after match was given null.
        throw hal::DeviceBase::InvalidNullPointerException(kSourceFile, __LINE__);
    }
    return *device;
}

} // namespace Xml
