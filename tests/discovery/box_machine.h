// ctrl0 of the sample machine with the boxes a test describes and devices
// placed in them, and a storage enclosure hung under ctrl0 by hand at the bus
// positions a test names, so that one discovery runs on it through the real
// transports.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "raid_machine.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Pair.h"
#include "velk/schema/StorageEnclosure.h"

namespace boxtest {

using namespace raidtest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// A device of ctrl0 of the kind ("scsiDisk", "expander") with its
// "placement" object; `extra` adds members such as an identity's own.
inline std::string Placed(const std::string& kind, unsigned number, const std::string& placement)
{
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0dev)" + n + R"(","number":)" + n + R"(,"kind":")" + kind + R"(",)" +
           Identity(kind == "expander" ? "SIMEXP 12G" : "SIMSAS 1200", "BOXDEV" + n, number) +
           R"(,"placement":)" + placement + "}";
}

// The selector a bus position (box index, second index) is read with.
inline unsigned Selector(const sim::RequestRecord& record)
{
    return static_cast<unsigned>(record.cdb[4]) << 8 | record.cdb[5];
}

class BoxMachine : public RaidMachine {
protected:
    // ctrl0 with these boxes and physical devices and no logical drive;
    // further ciss keys as given. One re-enumeration.
    void LoadBoxes(const std::vector<std::string>& boxes, const std::vector<std::string>& devices,
                   std::vector<std::pair<std::string, std::string>> keys = {})
    {
        keys.emplace_back("boxes", List(boxes));
        Load(devices, {}, std::move(keys));
    }

    // A fresh enclosure under ctrl0, a key of its own, at these bus
    // positions; `boxIndex`, when not empty, is published as its box index.
    Schema::StorageEnclosure& AddEnclosure(const std::vector<Schema::StorageEnclosure::BusEntry>& entries,
                                           const std::string& boxIndex = "")
    {
        const std::string key = "BOXKEY" + std::to_string(++enclosures_);
        auto* enclosure = new Schema::StorageEnclosure(1, "BOXSERIAL", key);
        for (const Schema::StorageEnclosure::BusEntry& entry : entries) {
            enclosure->AddBusEntry(entry);
        }
        if (!boxIndex.empty()) {
            enclosure->AddAttribute(Attribute(ATTR_NAME_BOX_INDEX, boxIndex));
        }
        const DevicePtr device(enclosure);
        EXPECT_TRUE(Controller()->AddDevice(device));
        return dynamic_cast<Schema::StorageEnclosure&>(*device);
    }

    // Sets the controller's attribute, or removes it when `value` is empty.
    void SetControllerAttribute(const std::string& name, const std::string& value)
    {
        Controller()->RemoveAttribute(name);
        if (!value.empty()) {
            Controller()->AddAttribute(Attribute(name, value));
        }
    }

    // The records of the controller commands of that name since the log was cleared.
    static std::vector<sim::RequestRecord> SentRecords(const std::string& command)
    {
        std::vector<sim::RequestRecord> records;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == command) {
                records.push_back(record);
            }
        }
        return records;
    }

    // "NAME=value" for each of the names the device has, in the given order.
    static std::string Attributes(const Core::Device& device, const std::vector<const char*>& names)
    {
        std::string text;
        for (const char* name : names) {
            if (device.HasAttribute(name)) {
                text += (text.empty() ? "" : " ") + std::string(name) + "=" + device.GetAttributeText(name);
            }
        }
        return text;
    }

private:
    unsigned enclosures_ = 0;
};

}  // namespace boxtest
