#pragma once

#include <cstdint>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/generic/FirmwareVersion.h"
#include "os_common/xml/expression/XmlBooleanExpression.h"

namespace hal {
class DeviceBase;
}

namespace Xml {

// A boolean expression evaluated against one device of the device tree.
// Operands name the storage interface's symbols: "attr:" followed by a symbol
// stands for the identifier text bound to it, "device:" followed by a symbol
// for the device's value of that attribute. The elements "firmware_eq" to
// "firmware_ge" (also as operators of "expr") compare the device's firmware
// version with the version written as the element's text.
class XmlDeviceMatcher : public XmlBooleanExpression {
public:
    class InvalidAttributeSymbol : public RuntimeExceptionBase {
    public:
        InvalidAttributeSymbol(std::string file, int32_t line)
            : RuntimeExceptionBase("Unknown attribute symbol in expression", std::move(file), line)
        {
        }
    };

    explicit XmlDeviceMatcher(const XmlHandlerElement* root);

    std::string resolveOperand(const std::string& operand, const std::string& op) override;
    ~XmlDeviceMatcher() override = default;
    virtual bool firmwareEq(const XmlHandlerElement& element);
    virtual bool firmwareNe(const XmlHandlerElement& element);
    virtual bool firmwareLt(const XmlHandlerElement& element);
    virtual bool firmwareLe(const XmlHandlerElement& element);
    virtual bool firmwareGt(const XmlHandlerElement& element);
    virtual bool firmwareGe(const XmlHandlerElement& element);

    // Sets the device under test and evaluates the whole expression.
    bool match(hal::DeviceBase* device);

    // The identifier text the device's storage interface binds to the symbol;
    // InvalidAttributeSymbol when it binds none.
    std::string lookupSymbol(const std::string& symbol) const;
    // A version text as the device's firmware reads it: the maker's drive
    // revision rules for its own physical and non-array drives, else plain.
    SimpleVersion makeVersion(const std::string& text) const;

protected:
    // The device under test, not owned; kept until the next one is set.
    hal::DeviceBase* device = nullptr;

private:
    // The device's firmware version compared with the element's text:
    // negative, zero or positive.
    int32_t compareFirmware(const XmlHandlerElement& element) const;
    // The device under test; hal::DeviceBase::InvalidNullPointerException
    // while none is set.
    const hal::DeviceBase& testedDevice() const;
};

} // namespace Xml
