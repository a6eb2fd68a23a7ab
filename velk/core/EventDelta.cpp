/*
 * Compares an old and a new copy of a device subtree and turns each difference into event records
 * for one subscriber. PublishTreeDelta looks at the two roots first, then pairs their children by
 * identity and recurses, so a parent's events always come before its children's.
 * PublishAttributeChanges compares the attribute maps of a matched pair, and PublishPresenceChange
 * handles a pair with only one side. Both send their results through PublishEvent, which builds a
 * fresh record with the inherited Publish and passes it to the subscriber's AddEvent.
 */
#include "velk/core/EventDelta.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/Device.h"
#include "velk/core/EventSource.h"
#include "velk/core/Time.h"

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
using DeviceList = Common::list<Common::shared_ptr<Core::Device>>;
}  // namespace

EventDelta::~EventDelta() = default;

void EventDelta::PublishTreeDelta(Common::shared_ptr<Core::EventSubscriber> subscriber,
                                  Common::shared_ptr<Core::Device> oldDevice,
                                  Common::shared_ptr<Core::Device> newDevice) {
    // When both sides exist, attribute changes are published only if IsSameDevice matches; either
    // way, their children are still compared below.
    if (oldDevice && newDevice) {
        if (oldDevice->IsSameDevice(newDevice)) PublishAttributeChanges(subscriber, oldDevice, newDevice);
    } else if (oldDevice || newDevice) {
        PublishPresenceChange(subscriber, oldDevice, newDevice);
    }

    // Starts with every child of the new device. Each old child that finds a counterpart removes
    // it, so whatever is left after the old loop exists only in the new tree. Example: old
    // children A, B and new children B, C give A deleted, B recursed into, and C new.
    DeviceList unmatched;
    if (newDevice) {
        for (auto it = newDevice->BeginChildren(); it != newDevice->EndChildren(); ++it) unmatched.push_back(*it);
    }
    if (oldDevice) {
        for (auto it = oldDevice->BeginChildren(); it != oldDevice->EndChildren(); ++it) {
            // The first counterpart found is taken, so each new child pairs with at most one old
            // child.
            DeviceList::iterator match = Core::FindSameDevice(unmatched.begin(), unmatched.end(), *it);
            if (match != unmatched.end()) {
                Common::shared_ptr<Core::Device> counterpart = *match;
                // The counterpart is copied out before erase, which keeps it alive for the
                // recursion and stops a later old child from matching it.
                unmatched.erase(match);
                PublishTreeDelta(subscriber, *it, counterpart);
            } else {
                // With an empty new side, the recursion publishes DELETED for this child, and
                // through the same loops for each of its descendants.
                PublishTreeDelta(subscriber, *it, Common::shared_ptr<Core::Device>());
            }
        }
    }
    // With an empty old side, the recursion publishes NEW for each child found only in the new
    // tree and for its whole subtree.
    for (auto it = unmatched.begin(); it != unmatched.end(); ++it) {
        PublishTreeDelta(subscriber, Common::shared_ptr<Core::Device>(), *it);
    }
}

void EventDelta::PublishAttributeChanges(Common::shared_ptr<Core::EventSubscriber> subscriber,
                                         Common::shared_ptr<Core::Device> oldDevice,
                                         Common::shared_ptr<Core::Device> newDevice) {
    // Old names that are found get erased from this copy, so what remains at the end are
    // attributes that exist only on the new device. Example: old {a:1, b:2} and new {b:3, c:4}
    // give a removed (1 to empty), b changed (2 to 3) and c added (empty to 4).
    Common::map<std::string, Core::AttributeValue> remaining;
    for (auto it = newDevice->BeginAttributes(); it != newDevice->EndAttributes(); ++it) remaining.insert(*it);

    for (auto it = oldDevice->BeginAttributes(); it != oldDevice->EndAttributes(); ++it) {
        auto found = remaining.find(it->first);
        if (found == remaining.end()) {
            // A removed attribute is reported against the old device, with an empty new value.
            PublishEvent(subscriber, oldDevice, ATTR_VALUE_EVENT_QUALIFIER_CHANGED_DEVICE, it->first, it->second,
                         Core::AttributeValue());
            continue;
        }
        // Values are compared through GetAny; when they are equal, nothing is published.
        if (it->second.GetAny() != found->second.GetAny()) {
            PublishEvent(subscriber, oldDevice, ATTR_VALUE_EVENT_QUALIFIER_CHANGED_DEVICE, it->first, it->second,
                         found->second);
        }
        remaining.erase(it->first);
    }
    for (auto it = remaining.begin(); it != remaining.end(); ++it) {
        // An added attribute is reported against the new device, with an empty old value.
        PublishEvent(subscriber, newDevice, ATTR_VALUE_EVENT_QUALIFIER_CHANGED_DEVICE, it->first, Core::AttributeValue(),
                     it->second);
    }
}

void EventDelta::PublishPresenceChange(Common::shared_ptr<Core::EventSubscriber> subscriber,
                                       Common::shared_ptr<Core::Device> oldDevice,
                                       Common::shared_ptr<Core::Device> newDevice) {
    // If both sides or neither side is given, nothing is published.
    if (!oldDevice) {
        PublishEvent(subscriber, newDevice, ATTR_VALUE_EVENT_QUALIFIER_NEW_DEVICE, std::string(), Core::AttributeValue(),
                     Core::AttributeValue());
    } else if (!newDevice) {
        PublishEvent(subscriber, oldDevice, ATTR_VALUE_EVENT_QUALIFIER_DELETED_DEVICE, std::string(),
                     Core::AttributeValue(), Core::AttributeValue());
    }
}

void EventDelta::PublishEvent(Common::shared_ptr<Core::EventSubscriber> subscriber,
                              Common::shared_ptr<Core::Device> device, const std::string& qualifier,
                              const std::string& attributeName, const Core::AttributeValue& oldValue,
                              const Core::AttributeValue& newValue) {
    Core::AttributeSource record;
    // A presence event has an empty attribute name, and its record first receives every attribute
    // of the device; attribute events carry only the fixed fields below.
    if (attributeName.empty()) {
        for (auto it = device->BeginAttributes(); it != device->EndAttributes(); ++it) Publish(record, *it, false);
    }
    Common::time stamp;
    Publish(record, Attribute(ATTR_NAME_EVENT_TIME_STAMP, stamp.ToString()), false);
    // Type and unique id come from the device passed in, which is the old copy for deletions and
    // removed attributes.
    Publish(record, Attribute(ATTR_NAME_TYPE, device->GetAttributeText(ATTR_NAME_TYPE)), false);
    Publish(record, Attribute(ATTR_NAME_EVENT_QUALIFIER, qualifier), false);
    Publish(record, Attribute(ATTR_NAME_UNIQUE_ID, device->GetAttributeText(ATTR_NAME_UNIQUE_ID)), false);
    Publish(record, Attribute(ATTR_NAME_ATTR_NAME, attributeName), false);
    Publish(record, Attribute(ATTR_NAME_OLD_VALUE, oldValue), false);
    Publish(record, Attribute(ATTR_NAME_NEW_VALUE, newValue), false);
    // The record is local, so it ends when this call returns.
    subscriber->AddEvent(record);
}
