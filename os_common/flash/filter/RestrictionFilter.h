#pragma once

#include <string>

#include "os_common/flash/filter/FilterInterface.h"
#include "os_common/xml/expression/XmlDeviceMatcher.h"

namespace Ostrel {

class TaskXmlHandler;

// Refuses the devices that the task file's restriction expression matches.
// Besides "expr", a restriction may use "expr-recursive" (a true answer also
// refuses everything below the device) and "expr-defer" (a true answer for a
// device that can flash deferred switches it to deferred flashing instead of
// refusing it).
class RestrictionFilter : public FilterInterface {
public:
    class RestrictionMatcher : public Xml::XmlDeviceMatcher {
    public:
        explicit RestrictionMatcher(const Xml::XmlHandlerElement* root);

        // Evaluates the expression for the device with the recursive flag cleared.
        bool matchDevice(hal::DeviceBase* device);

        // Set by a true "expr-recursive" node during the last evaluation.
        bool recursive = false;

    private:
        bool answerFalse(const Xml::XmlHandlerElement& element);
        bool afterRecursive(const Xml::XmlHandlerElement& element, bool result);
        bool afterDefer(const Xml::XmlHandlerElement& element, bool result);
    };

    // The description and the first element below the restrictions of the
    // task file's dependencies; without one no device is refused.
    explicit RestrictionFilter(TaskXmlHandler& taskXml);

    // The description text.
    std::string toString() const override;
    std::string getDescription() const { return description; }
    using FilterInterface::test;
    bool test(hal::DeviceBase* device, bool& cutSubtree) override;

private:
    std::string description;
    RestrictionMatcher matcher;
};

} // namespace Ostrel
