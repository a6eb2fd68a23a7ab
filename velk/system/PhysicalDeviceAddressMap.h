#pragma once
// The physical devices behind a controller or CSMI adapter for one discovery
// or flash operation (drives, tape drives, expanders, enclosure processors,
// external controllers), grouped by kind code, with a flat list of them all
// and an index by device number, both made on first use.

#include <cstdint>
#include <string>

#include "velk/core/List.h"
#include "velk/core/Map.h"

class ConcreteSCSIDevice;

namespace Core::SysMod {

class PhysicalDeviceAddressMap {
public:
    using iterator = Common::list<std::string>::iterator;

    using DevicesByKind = Common::map<unsigned short, Common::list<std::string>>;

    // Runs the discovery behind the controller (or takes its cached result).
    explicit PhysicalDeviceAddressMap(const ConcreteSCSIDevice& controller);
    // The addresses a discovery behind a controller found.
    explicit PhysicalDeviceAddressMap(const DevicesByKind& devicesByKind);

    // The addresses of a kind; a kind never reported is entered empty.
    iterator begin(uint8_t kind);
    iterator end(uint8_t kind);
    // All addresses, kind by kind in ascending order.
    iterator beginAll();
    iterator endAll();
    // 0 for a kind never reported, which stays unentered.
    std::size_t countOfKind(uint8_t kind) const;
    // The address with that device number (field 19); where two share it,
    // the later in kind order. Empty when none has it.
    std::string findByNumber(uint16_t number);
    // Reads one device of the controller again: behind an array controller
    // its placeholder address joins the kind's list and becomes the
    // number's address. `address` gets the number's address, or empty text.
    void requeryDevice(std::string& address, const ConcreteSCSIDevice& controller, uint16_t number, uint8_t kind);

    // Address fields, whatever the map holds.
    static uint8_t GetDeviceKindCode(const std::string& address);
    static uint8_t GetParentCSMIPortNumber(const std::string& address);
    static std::string GetParentCSMIAddress(const std::string& address);
    static uint8_t GetCSMIPortNumber(const std::string& address);
    static std::string GetProtocolAddressTail(const std::string& address);

private:
    Common::list<std::string>& listOfKind(uint8_t kind);
    void buildFlatList();

    DevicesByKind devicesByKind_;
    Common::list<std::string> all_;
    Common::map<unsigned short, std::string> byNumber_;
};

}  // namespace Core::SysMod
