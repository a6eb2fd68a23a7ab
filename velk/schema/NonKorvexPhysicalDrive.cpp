#include "velk/schema/NonKorvexPhysicalDrive.h"

#include "velk/core/Conversions.h"
#include "velk/core/TextCrc.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"
#include "velk/system/DeviceAddress.h"

namespace Schema {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// The CRC-32 (initial value 0) of the fields that tell the drive apart from
// every other device: the base id and the protocol address, joined by CR LF.
unsigned int AddressCrc(const std::string& address) {
    const std::string text = Core::SysMod::GetAddressField(address, Core::SysMod::FieldBaseId) + "\r\n" +
                             Core::SysMod::GetAddressField(address, Core::SysMod::FieldProtocolAddress);
    return Common::TextCrc32(text);
}

}  // namespace

NonKorvexPhysicalDrive::NonKorvexPhysicalDrive(const std::string& address, const std::string& nvmeAddress)
    : ConcreteSCSIDevice(address), ConcreteATADevice(address), ConcreteCSMIDevice(address),
      ConcreteNVMEDevice(nvmeAddress) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE));
}

NonKorvexPhysicalDrive::NonKorvexPhysicalDrive(const NonKorvexPhysicalDrive& other) = default;

NonKorvexPhysicalDrive::~NonKorvexPhysicalDrive() = default;

bool NonKorvexPhysicalDrive::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const NonKorvexPhysicalDrive* drive = dynamic_cast<const NonKorvexPhysicalDrive*>(other.get());
    if (drive == nullptr || drive->identity_ != identity_) return false;
    // Drives that offer no identity are told apart by where they are, so that
    // two of them never merge into one device.
    return !identity_.empty() || Core::SysMod::IsSameDevice(drive->GetDeviceAddress(), GetDeviceAddress());
}

void NonKorvexPhysicalDrive::Update(Common::shared_ptr<Core::Device>) { ClearAttributes(); }

std::string NonKorvexPhysicalDrive::BuildUniqueId() {
    if (identity_.empty()) return "NONQJPD::" + Common::NumberToString(AddressCrc(GetDeviceAddress()));
    return "NONQJPD:" + identity_;
}

Core::OperationReturn NonKorvexPhysicalDrive::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorNonKorvexPhysicalDrive>(*this, operation);
}

void NonKorvexPhysicalDrive::SetSerialNumber(const std::string& identity) { identity_ = identity; }

std::string NonKorvexPhysicalDrive::GetSerialNumber() const { return identity_; }

}  // namespace Schema
