#pragma once

#include <string>
#include <vector>

#include "os_common/exception_handling/PrintableInterface.h"
#include "os_common/flash/filter/FilterInterface.h"

namespace Ostrel {

class ComponentXmlHandler;

// Accepts only the devices of a model and interface that the component
// description lists (one requirement per support-key group, in file order).
// It never asks to cut the subtree.
class SupportFilter : public FilterInterface {
public:
    // One listed model: the support key's name and the interface text it
    // expects (without the "firmware:sd:" prefix).
    class Requirement : public PrintableInterface {
    public:
        Requirement(std::string name, std::string expectedPath)
            : name(std::move(name)), expectedPath(std::move(expectedPath))
        {
        }

        // name "/" expectedPath
        std::string toString() const override;
        bool accepts(const hal::DeviceBase& device) const;

        std::string name;
        std::string expectedPath;
    };

    explicit SupportFilter(ComponentXmlHandler& componentXml);

    // "Requires ANY of Model/Type: " and the requirements joined by ","; empty
    // without requirements.
    std::string toString() const override;
    using FilterInterface::test;
    bool test(hal::DeviceBase* device, bool& cutSubtree) override;

    const std::vector<Requirement>& getRequirements() const { return requirements; }

private:
    std::vector<Requirement> requirements;
};

} // namespace Ostrel
