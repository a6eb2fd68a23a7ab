#pragma once
// Writes a new firmware image into an array controller. The image comes from
// the caller's memory (ATTR_NAME_BUFFER_ADDRESS and ATTR_NAME_BUFFER_SIZE) or,
// when that pair is not complete, from a file (ATTR_NAME_FIRMWARE_FILE_NAME).
// With the controller's background activity paused, its collect buffer is
// emptied, the image handed over in 16 KiB segments and the controller told
// to flash what it collected; the activity is resumed on every path that
// paused it. Refused on a controller whose firmware is locked by encryption.

#include <cstdint>
#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

class BMICDevice;

namespace Operations {

class WriteFlashArrayControllerFirmware : public Schema::VisitorArrayController,
                                          public Core::DeviceOperation,
                                          public Core::CapabilityPublisher {
public:
    WriteFlashArrayControllerFirmware();
    ~WriteFlashArrayControllerFirmware() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    // The file name, and the immediate activation (ATTR_NAME_QELM) on a
    // controller of the family that offers it.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

    // The memory path: flashes the image at the caller's address into the
    // controller; its outcome replaces result.
    void FlashFromMemory(Schema::ArrayController& controller, Core::OperationReturn& result);

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    void FlashFromFile(BMICDevice& device, Core::OperationReturn& result);
    // Empties the collect buffer, then hands over the image's segments in
    // order, stopping after the first that fails; memory-path flashes log
    // each segment. True when every segment was collected.
    static bool CollectImage(BMICDevice& device, const unsigned char* image, uint32_t size, bool logSegments,
                             Core::OperationReturn& result);
    // The flash command, selector 2 for immediate activation, else 0; a
    // memory-path flash without immediate activation waits 60 seconds.
    void SendFlash(BMICDevice& device, bool memoryPath, Core::OperationReturn& result);
};

}  // namespace Operations
