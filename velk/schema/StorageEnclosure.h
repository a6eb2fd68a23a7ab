#pragma once
// A disk enclosure that a controller or host bus adapter reaches. Its key
// (chosen by the enclosure discovery) identifies it; the bus positions at
// which the controller reported it select the drive cages read from it. An
// enclosure found through CSMI also holds its enclosure processor and the
// addresses of the drives in it.

#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/List.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/Pair.h"
#include "velk/system/BMICForwardDevice.h"

namespace Schema {

class StorageEnclosure
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, StorageEnclosure>,
      public BMICForwardDevice,
      public DeviceOperationRegistry<StorageEnclosure> {
public:
    // (bus index, cage index): the selector cage index x 256 + bus index of
    // the controller's bus-parameters command.
    using BusEntry = Common::pair<unsigned char, unsigned char>;
    using BusList = Common::list<BusEntry>;
    using AddressList = Common::list<std::string>;

    // Box and serial number are published, not kept.
    StorageEnclosure(unsigned char box, const std::string& serialNumber, const std::string& key);
    StorageEnclosure(const StorageEnclosure& other);
    ~StorageEnclosure() override;

    // The same key.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // Takes the twin's key, bus positions, enclosure processor and drive addresses.
    void Update(Common::shared_ptr<Core::Device> twin) override;
    // The controller's id, ",SE:" and the key.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    std::string GetKey() const;
    // Appends the position; a position already listed is listed again.
    void AddBusEntry(const BusEntry& entry);
    // In the order found.
    BusList& GetBusMap();
    void SetSEP(Common::shared_ptr<Core::Device> sep);
    Common::shared_ptr<Core::Device> GetSEP() const;
    void SetDriveAddresses(const AddressList& addresses);
    AddressList GetDriveAddresses() const;

private:
    std::string key_;
    BusList busList_;
    Common::shared_ptr<Core::Device> sep_;
    AddressList driveAddresses_;
};

}  // namespace Schema
