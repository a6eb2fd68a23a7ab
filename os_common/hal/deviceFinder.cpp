/*
 * Selects devices by attribute. Each matcher compares one attribute read by name, either exactly
 * or ignoring case, and a finder combines its matchers with AND, or with OR in OrDeviceFinder.
 * find walks from a start node through children, depth first, and gathers every match into a
 * DeviceSet, which keeps one node per id. Matchers must be added before searching, since matching
 * with none throws.
 */
#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/deviceBase.h"

namespace hal {

namespace {
// File text given to every exception thrown here.
constexpr const char* kFile = "..\\os_common\\hal\\deviceFinder";
}

bool DeviceBase::DeviceFinder::AttributeMatcher::matchAttribute(const DeviceBase& device) const
{
    const std::string actual = device.getAttributeByName(attribute);
    if (exact) {
        return actual == value;
    }
    // Non-exact matching compares after upper-casing both sides, so an expected value of sas
    // matches a reading of SAS.
    return toUpper(actual) == toUpper(value);
}

bool DeviceBase::DeviceFinder::matches(const DeviceBase& device) const
{
    // With no matchers the loop below would accept every device, so an empty list is refused
    // instead.
    if (matchers.empty()) {
        throw EmptyMatcherListException(kFile, __LINE__);
    }
    for (const AttributeMatcher& matcher : matchers) {
        if (!matcher.matchAttribute(device)) {
            return false;
        }
    }
    return true;
}

DeviceBase::DeviceFinder::AttributeMatcher* DeviceBase::DeviceFinder::findMatcher(const std::string& attribute)
{
    for (AttributeMatcher& matcher : matchers) {
        if (matcher.attribute == attribute) {
            return &matcher;
        }
    }
    return nullptr;
}

void DeviceBase::DeviceFinder::requireAttributeName(const std::string& attribute, int32_t line) const
{
    if (attribute.empty()) {
        throw InvalidFinderAttributeNameException(kFile, line);
    }
}

void DeviceBase::DeviceFinder::addMatcher(const std::string& attribute, const std::string& value, bool exact)
{
    requireAttributeName(attribute, __LINE__);
    // The base finder keeps one matcher per attribute: addMatcher refuses a second one, while
    // setMatcher overwrites it.
    if (findMatcher(attribute) != nullptr) {
        throw DuplicateMatcherException(kFile) << "Invalid override of finder attribute " << attribute;
    }
    setMatcher(attribute, value, exact);
}

void DeviceBase::DeviceFinder::setMatcher(const std::string& attribute, const std::string& value, bool exact)
{
    requireAttributeName(attribute, __LINE__);
    if (AttributeMatcher* existing = findMatcher(attribute)) {
        existing->value = value;
        existing->exact = exact;
        return;
    }
    matchers.push_back({attribute, value, exact});
}

void DeviceBase::DeviceFinder::setMatcher(const std::string& attribute, const std::string& value)
{
    requireAttributeName(attribute, __LINE__);
    if (AttributeMatcher* existing = findMatcher(attribute)) {
        existing->value = value;
        return;
    }
    matchers.push_back({attribute, value, true});
}

DeviceSet DeviceBase::DeviceFinder::find(DeviceBase* start) const
{
    DeviceSet found;
    collect(start, found);
    return found;
}

void DeviceBase::DeviceFinder::collect(DeviceBase* device, DeviceSet& found) const
{
    // A null start yields an empty result rather than an exception.
    if (device == nullptr) {
        return;
    }
    if (matches(*device)) {
        found.insert(device);
    }
    // Only children are walked; associates are neither tested nor descended into.
    for (DeviceBase* child : device->children) {
        collect(child, found);
    }
}

void DeviceBase::DeviceFinder::clearMatchers()
{
    matchers.clear();
}

bool DeviceBase::OrDeviceFinder::matches(const DeviceBase& device) const
{
    if (matchers.empty()) {
        throw EmptyMatcherListException(kFile, __LINE__);
    }
    for (const AttributeMatcher& matcher : matchers) {
        if (matcher.matchAttribute(device)) {
            return true;
        }
    }
    return false;
}

void DeviceBase::OrDeviceFinder::addMatcher(const std::string& attribute, const std::string& value, bool exact)
{
    requireAttributeName(attribute, __LINE__);
    // There is no duplicate check here, so one attribute can be matched against several values,
    // for example two model names.
    matchers.push_back({attribute, value, exact});
}

} // namespace hal
