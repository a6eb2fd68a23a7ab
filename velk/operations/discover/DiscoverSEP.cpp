/*
 * Finds enclosure processors through an adapter domain walk and publishes them as SEP children of
 * an array controller or a storage enclosure. An enclosure whose controller is a host bus adapter
 * gets the SEP it already holds, with component versions, and no command is sent. For any other
 * enclosure, SENSE BUS PARAMETERS for its box lists the device numbers of its special entries.
 * When each of those matches a discovered processor, only the matching processors are published.
 * Otherwise every discovered processor goes to PublishSEP with its last argument true.
 */
#include "velk/operations/discover/DiscoverSEP.h"

#include "velk/operations/discover/AdapterDomainWalk.h"

#include <algorithm>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/Filter.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"
#include "velk/system/ConcreteBMICDevice.h"
#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace Operations {

namespace {

// SENSE BUS PARAMETERS: the box's special entries (its enclosure processors
// and backplane controllers) by device number.
constexpr std::size_t kSpecialEntryCount = 324;
// Entry i is a 16-bit number at 341 + 2*i, so entry 3 lies at 347.
constexpr std::size_t kSpecialEntryNumbers = 341;

// The special entries of a box, as many as the reply counts.
std::vector<uint16_t> SpecialEntries(const SenseControllerCommand<SenseBusParametersTrait>& bus)
{
    std::vector<uint16_t> numbers;
    // A count of 0 gives an empty list, which sends PublishSEPs down the every-processor path.
    const uint8_t count = ReplyByte(bus.GetBuffer(), kSpecialEntryCount);
    for (std::size_t i = 0; i < count; ++i) {
        numbers.push_back(ReplyShort(bus.GetBuffer(), kSpecialEntryNumbers + 2 * i));
    }
    return numbers;
}

// Every listed number is a device number of one of the enclosure processors.
bool ListsOnlyProcessors(const std::vector<uint16_t>& listed, const std::vector<uint16_t>& processors)
{
    return std::all_of(listed.begin(), listed.end(), [&](uint16_t number) {
        // Zero never matches, so a listed 0 fails the check. An empty list would pass, which is
        // why the caller checks emptiness first.
        return number != 0 && std::find(processors.begin(), processors.end(), number) != processors.end();
    });
}

}  // namespace

DiscoverSEP::DiscoverSEP() = default;

DiscoverSEP::~DiscoverSEP() = default;

std::string DiscoverSEP::GetName() const
{
    return OPERATION_DISCOVER_SEPS;
}

Common::shared_ptr<Core::Filter> DiscoverSEP::pFilterImpl() const
{
    // Array controllers, enclosures found through a host bus adapter and
    // enclosures that know their box index.
    class DiscoverSEPFilter : public Core::Filter {
    public:
        Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
        {
            Core::FilterReturn result;
            // A device passes by returning the default result. Every other type, and an enclosure
            // whose parent is not an HBA and that has no box index, gets the not-applicable
            // reason.
            const std::string type = device->GetAttributeText(ATTR_NAME_TYPE);
            if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
                return result;
            }
            if (type == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE) {
                const Common::shared_ptr<Core::Device> parent = device->GetParent();
                if ((parent && parent->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_HBA) ||
                    device->HasAttribute(ATTR_NAME_BOX_INDEX)) {
                    return result;
                }
            }
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            return result;
        }
    };
    return Common::shared_ptr<Core::Filter>(new DiscoverSEPFilter());
}

Core::OperationReturn DiscoverSEP::visit(Schema::ArrayController& controller)
{
    // With no listed entries, a controller always takes the every-processor path in PublishSEPs.
    return PublishSEPs(controller, controller, controller, kControllerBoxIndex, {});
}

Core::OperationReturn DiscoverSEP::visit(Schema::StorageEnclosure& enclosure)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::Device> parent = enclosure.GetParent();
    // Without a parent the controller is null. dynamic_cast of null yields null, so such an
    // enclosure returns failure below.
    const Common::shared_ptr<Core::Device> controller = parent ? FindParentController(parent) : parent;

    if (controller && controller->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_HBA) {
        const Common::shared_ptr<Core::Device> sep = enclosure.GetSEP();
        if (sep) {
            PublishSEPComponentVersions(sep);
            PublishChild(enclosure, sep);
        }
        return result;
    }

    auto* bmic = dynamic_cast<ConcreteBMICDevice*>(controller.get());
    const auto* scsi = dynamic_cast<const ConcreteSCSIDevice*>(controller.get());
    if (bmic == nullptr || scsi == nullptr) {
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    const uint8_t boxIndex = Common::StringToUInt8(enclosure.GetAttributeText(ATTR_NAME_BOX_INDEX));
    SenseControllerCommand<SenseBusParametersTrait> bus(boxIndex);
    // A failed send leaves the list empty, so every processor is offered instead.
    const std::vector<uint16_t> listed = bus.Send(*bmic) ? SpecialEntries(bus) : std::vector<uint16_t>();
    return PublishSEPs(enclosure, *bmic, *scsi, boxIndex, listed);
}

Core::OperationReturn DiscoverSEP::PublishSEPs(Core::Device& parent, BMICDevice& bmic, const ConcreteSCSIDevice& scsi,
                                               uint8_t boxIndex, const std::vector<uint16_t>& listed) const
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::Device> controller = FindParentController(parent.GetSharedThis());
    Core::SysMod::PhysicalDeviceAddressMap addresses(AdapterDomainWalk(*this, scsi));
    // When the walk finds no processors, the result is success with nothing published.
    if (addresses.countOfKind(Core::SysMod::KindSEP) == 0) {
        return result;
    }
    const std::vector<std::string> processors(addresses.begin(Core::SysMod::KindSEP),
                                              addresses.end(Core::SysMod::KindSEP));
    std::vector<uint16_t> numbers;
    for (const std::string& address : processors) {
        numbers.push_back(Core::SysMod::GetDeviceNumber(address));
    }

    // With processors 5 and 7, listed {7} publishes only 7. Listed {7, 9} or {0} falls through to
    // all processors.
    if (!listed.empty() && ListsOnlyProcessors(listed, numbers)) {
        for (const std::string& address : processors) {
            if (std::find(listed.begin(), listed.end(), Core::SysMod::GetDeviceNumber(address)) != listed.end()) {
                // The results on this path are dropped, so it always returns success.
                PublishSEP(parent, controller, bmic, Common::shared_ptr<Schema::SEP>(new Schema::SEP(address, 0, "")),
                           boxIndex, false);
            }
        }
        return result;
    }

    // Every processor of the controller that names the box; one that fails
    // its identify is left out and the walk goes on.
    for (const std::string& address : processors) {
        const Core::OperationReturn one = PublishSEP(
            parent, controller, bmic, Common::shared_ptr<Schema::SEP>(new Schema::SEP(address, 0, "")), boxIndex, true);
        // Only the first failure is kept, and later failures do not overwrite it.
        if (!one.IsSuccess() && result.IsSuccess()) {
            result = one;
        }
    }
    return result;
}

}  // namespace Operations
