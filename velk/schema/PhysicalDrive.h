#pragma once
// A physical drive managed by an array controller. Its identity is the
// controller's drive number, which is also its bit in every drive map of the
// controller and the drive address of the controller commands aimed at it.
// Controller commands go up to the controller; SCSI and ATA pass-through
// commands go to the drive's own node.

#include <cstdint>
#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/OperationReturn.h"
#include "velk/system/BMICForwardDevice.h"
#include "velk/system/ConcreteATADevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Schema {

class PhysicalDrive
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, PhysicalDrive>,
      public BMICForwardDevice,
      public ConcreteSCSIDevice,
      public ConcreteATADevice,
      public DeviceOperationRegistry<PhysicalDrive> {
public:
    // The size of the controller's identify-physical-drive reply.
    static constexpr std::size_t kIdentifySize = 2560;

    // Drive-type codes 0 and 5 are data drives, 1 and 6 spares, 2
    // unassigned, 3 HBA mode, 4 HBA mode pending, 7 unsupported for RAID; any
    // other code publishes no drive type. The code itself is kept.
    PhysicalDrive(const std::string& address, int deviceNumber, int driveType);
    PhysicalDrive(const PhysicalDrive& other);
    ~PhysicalDrive() override;

    uint16_t GetDeviceNumber() const { return deviceNumber_; }
    int32_t GetDriveType() const { return driveType_; }

    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // Clears the attributes and takes the twin's drive-type code.
    void Update(Common::shared_ptr<Core::Device> twin) override;
    // The controller's id, ",PD:" and the device number; a drive whose
    // controller is gone answers the id it last carried.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    // Sends identify physical drive for the device number through the
    // controller's BMIC side and gives the caller's buffer 2560 bytes: the
    // reply as far as the controller moved it, zeros when it cut the reply,
    // so that no caller reads a field of a cut read. A failed drive's
    // identify ends in error with its reply moved whole, which is handed on:
    // its failure reason says why the drive failed. The result is a success
    // or carries the failed send's status. The controller handle is only
    // released.
    static Core::OperationReturn ReadIdentifyPhysicalDrive(Common::shared_ptr<Core::Device> controller,
                                                           BMICDevice& bmic, uint16_t deviceNumber,
                                                           Common::copy_ptr<unsigned char>& identify);

    // Attribute values from an identify-physical-drive reply. Bytes past the
    // end of a short reply read as 0.
    static std::string InterfaceText(Common::copy_ptr<unsigned char> identify);
    static std::string MediaTypeText(Common::copy_ptr<unsigned char> identify);
    static std::string ProtocolText(Common::copy_ptr<unsigned char> identify);
    static std::string SmrSupportText(Common::copy_ptr<unsigned char> identify);

    // The ATTR_NAME_LAST_FAILURE_REASON value of a failure-reason code:
    // ATTR_VALUE_LAST_FAILURE_REASON_ and the code's name, UNKNOWN for codes
    // without one.
    static std::string LastFailureReasonText(uint8_t code);
    // The external-array support value of a support code.
    static std::string ZmxSupportText(uint8_t code);

private:
    uint16_t deviceNumber_;
    int32_t driveType_;
};

// The interface value of a drive's interface / protocol code.
std::string InterfaceCodeText(uint8_t code);

// Link-rate values of a SAS link-rate code, one prefix per attribute
// (ATTR_VALUE_MAXIMUM_LINK_RATE_, ATTR_VALUE_NEGOTIATED_LINK_RATE_,
// ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_) and the rate's name.
std::string MaximumLinkRateText(uint8_t code);
std::string NegotiatedLinkRateText(uint8_t code);
std::string NegotiatedPhysicalLinkRateText(uint8_t code);

}  // namespace Schema
