#pragma once
// Downloads a firmware image into storage enclosure processors with SCSI
// WRITE BUFFER, then, where chosen, activates (resets) and finds them again.
//
// On an array controller or a host bus adapter the caller names the target
// processors below it, by unique id (ATTR_NAME_UNIQUE_ID, once per
// processor) or by product id (ATTR_NAME_PRODUCT_ID), and hands over an image
// in memory (ATTR_NAME_BUFFER_ADDRESS and ATTR_NAME_BUFFER_SIZE). The
// processors are flashed one after another or in parallel batches
// (ATTR_NAME_FLASH_TYPE, ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE), reset unless
// ATTR_NAME_RESET_SEP says otherwise, and an array controller's background
// activity is paused around the whole run. The processors that did not end
// in success are reported in ATTR_NAME_OPERATION_RETURN_LIST.
//
// On a processor itself exactly that processor is flashed, in the calling
// thread, with the image from memory or from ATTR_NAME_FIRMWARE_FILE_NAME; a
// processor that may not be flashed (of a product without flash parameters,
// or below its product's minimum revision) is refused as
// ATTR_VALUE_STATUS_NOT_SUPPORTED with the reason in
// ATTR_NAME_UNAVAILABLE_REASON, and nothing is sent. Selected below a
// controller, such a processor is left out of the run.
//
// A pause of the controller's background activity, with its hot-plug events
// unless ATTR_NAME_DISABLE_HOTPLUG_EVENTS says otherwise, is resumed with
// the same selector whatever the outcome.
//
// Every processor is flashed by the flash object of its own product's mode
// (SEPFlashThreadable.h); the run-wide choices come from the first selected
// processor's product. Nothing is kept between runs.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class WriteFlashSEPFirmware : public Schema::VisitorArrayController,
                              public Schema::VisitorSEP,
                              public Schema::VisitorHostBusAdapter,
                              public Core::DeviceOperation {
public:
    WriteFlashSEPFirmware();
    ~WriteFlashSEPFirmware() override;

    using Core::DeviceOperation::visit;
    // The flash of the processors below the controller; its background
    // activity is paused and resumed through its controller commands.
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    // The flash of the processors below the adapter; an adapter has no
    // background activity to pause.
    Core::OperationReturn visit(Schema::HostBusAdapter& adapter) override;
    // The flash of this one processor.
    Core::OperationReturn visit(Schema::SEP& sep) override;

    // On a controller or adapter: the processors and product ids it can
    // flash, the batch size and the flash types; on a processor: the image
    // file and, for some products, the reset choices.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

    // Adds the reset choice (ATTR_NAME_RESET_SEP) and, below an array
    // controller, the hot-plug choice (ATTR_NAME_DISABLE_HOTPLUG_EVENTS) to
    // the node when the product is one whose processors reset slowly;
    // nothing otherwise.
    static void AddResetCapabilities(Common::shared_ptr<Core::Capability> node, const std::string& productId,
                                     bool parentIsArrayController);

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
