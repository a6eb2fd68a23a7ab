/*
 * Builds a filter from the task file's dependencies: a description text and a matcher over the
 * first restriction expression. Each test runs the matcher on one device. Handlers registered by
 * element name evaluate the expression nodes, and post-handlers for the recursive and defer kinds
 * adjust the result and the matcher's state. The recursive flag left by that run becomes the
 * cut-subtree answer, so the flag may only be read after matchDevice.
 */
#include "os_common/flash/filter/RestrictionFilter.h"

#include "os_common/hal/flashDevice.h"
#include "os_common/xml/expression/ExpressionVocabulary.h"
#include "os_common/xml/file/TaskXmlHandler.h"
#include "os_common/xml/file/XmlFileConstants.h"

namespace Ostrel {

namespace {

// The restriction expression: the first child element of the restrictions,
// or null when there is none.
const Xml::XmlHandlerElement* restrictionRoot(TaskXmlHandler& taskXml)
{
    const Xml::XmlHandlerElement* restrictions = taskXml.getElement(dependenciesName + "/restrictions");
    const Xml::XmlHandlerElement::ElementList children = restrictions->getChildren();
    // Only the first child counts; any further children of the restrictions are ignored.
    return children.empty() ? nullptr : children.front();
}

} // namespace

RestrictionFilter::RestrictionMatcher::RestrictionMatcher(const Xml::XmlHandlerElement* root) : XmlDeviceMatcher(root)
{
    // The null element, and an "expr" whose operator is empty or absent.
    registerHandler(std::string(), this, &RestrictionMatcher::answerFalse);
    // Both kinds are evaluated like a plain expression; only their post-handlers differ.
    registerHandler(Xml::recursiveExpressionName(), this, &RestrictionMatcher::evaluateByOperator);
    registerHandler(Xml::deferExpressionName(), this, &RestrictionMatcher::evaluateByOperator);
    registerPostHandler(Xml::recursiveExpressionName(), this, &RestrictionMatcher::afterRecursive);
    registerPostHandler(Xml::deferExpressionName(), this, &RestrictionMatcher::afterDefer);
}

bool RestrictionFilter::RestrictionMatcher::matchDevice(hal::DeviceBase* tested)
{
    // afterRecursive only ever sets the flag, so without this reset one device's recursive match
    // would cut the subtree of every later device.
    recursive = false;
    return match(tested);
}

bool RestrictionFilter::RestrictionMatcher::answerFalse(const Xml::XmlHandlerElement&)
{
    return false;
}

// A false answer leaves the flag untouched.
bool RestrictionFilter::RestrictionMatcher::afterRecursive(const Xml::XmlHandlerElement&, bool result)
{
    if (result) {
        recursive = true;
    }
    return result;
}

// device is the device the matcher is currently evaluating.
bool RestrictionFilter::RestrictionMatcher::afterDefer(const Xml::XmlHandlerElement&, bool result)
{
    auto* flashable = dynamic_cast<hal::FlashDeviceBase*>(device);
    // A true answer for a device that cannot flash deferred stays true, so that device is refused.
    if (result && flashable != nullptr && flashable->supportsFlashKind(hal::FlashKindDeferred)) {
        flashable->flashKind = hal::FlashKindDeferred;
        // The device is kept, but its flash kind is switched to deferred.
        return false;
    }
    return result;
}

RestrictionFilter::RestrictionFilter(TaskXmlHandler& taskXml)
    : description(taskXml.getElement(dependenciesName + "/description")->getValue()),
      matcher(restrictionRoot(taskXml))
{
}

std::string RestrictionFilter::toString() const
{
    return description;
}

bool RestrictionFilter::test(hal::DeviceBase* device, bool& cutSubtree)
{
    const bool refused = matcher.matchDevice(device);
    // Read after the evaluation so it reflects only this device.
    cutSubtree = matcher.recursive;
    return refused;
}

} // namespace Ostrel
