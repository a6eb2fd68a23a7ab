#pragma once
// Which sanitize (secure erase) methods a drive behind an array controller
// supports, and how far a running erase has come: from the controller when
// it supports sanitize, else, where direct access is allowed, from the drive
// itself (ATA commands for SATA drives, SCSI commands for SAS drives).
// Publishes nothing itself.

#include <cstdint>
#include <string>

#include "velk/core/AttributePublisher.h"
#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}
namespace Schema {
class PhysicalDrive;
}

class Sanitize : public Core::AttributePublisher {
public:
    // Reads the capabilities. The drive must be attached below its array
    // controller; without one nothing is supported.
    explicit Sanitize(Schema::PhysicalDrive& drive);
    ~Sanitize() override;

    Sanitize(const Sanitize&) = delete;
    Sanitize& operator=(const Sanitize&) = delete;

    bool IsControllerSanitizeSupported() const { return controllerSanitize_; }
    bool IsDirectSanitizeAllowed() const { return directSanitizeAllowed_; }
    bool IsSanitizeSupported() const { return sanitizeSupported_; }
    bool IsCryptoScrambleSupported() const { return cryptoScrambleSupported_; }
    bool IsBlockEraseSupported() const { return blockEraseSupported_; }
    bool IsOverwriteSupported() const { return overwriteSupported_; }
    bool IsVendorPagePresent() const { return vendorPagePresent_; }
    bool IsUnrestrictedSupported() const { return unrestrictedSupported_; }
    // As the drive or controller reports them; 0 none.
    uint16_t GetEstimatedTime() const { return estimatedTime_; }
    uint16_t GetCryptoScrambleEstimatedTime() const { return cryptoScrambleEstimatedTime_; }

    // True when the vendor page is present, else when the model (without the
    // maker's "XQ " prefix, trimmed) is on the allow list.
    bool IsWhitelistedDrive(const std::string& model) const;

    // The progress of an erase: from the controller when it supports
    // sanitize, else from the drive where direct access is allowed. Each
    // output is written only where a reading sets it; the caller initialises
    // them.
    void GetEraseProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                          uint16_t& percent);
    // The controller's erase-state word of the drive. Leaves every output as
    // it was when the command fails or the reply holds no word for the drive.
    void GetEraseProgressFromController(std::string& status, std::string& eraseStatus, std::string& pattern,
                                        uint16_t& percent);

private:
    void ReadControllerCapabilities();
    void ReadSasCapabilities(bool solidState);
    void ReadSataCapabilities(bool solidState);
    // Decodes the vendor sanitize page; false when it is not valid.
    bool DecodeVendorPage(const uint8_t* page, bool solidState);
    void GetSataEraseProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                              uint16_t& percent);
    void GetSasEraseProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                             uint16_t& percent);

    Common::shared_ptr<Core::Device> driveHandle_;
    Schema::PhysicalDrive* drive_;
    Common::shared_ptr<Core::Device> controller_;
    uint16_t deviceNumber_;
    bool controllerSanitize_;
    bool directSanitizeAllowed_;
    bool sanitizeSupported_;
    bool cryptoScrambleSupported_;
    bool blockEraseSupported_;
    bool overwriteSupported_;
    bool vendorPagePresent_;
    bool unrestrictedSupported_;
    uint16_t estimatedTime_;
    uint16_t cryptoScrambleEstimatedTime_;
};
