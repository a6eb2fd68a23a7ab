// The selection file named by /u, read from the machine's drive as the
// installer reads it, and the devices it selects among the sample drive
// package's two candidates.
#include <cstddef>
#include <cstdint>

#include "os_common/hal/flashDevice.h"
#include "os_common/xml/file/SelectionXmlHandler.h"
#include "support/storage_api_double.h"
#include "xml_file_input.h"

namespace {

// A candidate that flashes immediate and deferred.
class Candidate : public hal::FlashDeviceBase {
public:
    using FlashDeviceBase::FlashDeviceBase;
    bool supportsFlashKind(int32_t kind) const override
    {
        return kind == hal::FlashKindImmediate || kind == hal::FlashKindDeferred;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ostrel::SelectionXmlHandler handler;
    const filefuzz::XmlRead read = filefuzz::ReadXmlInput(handler, u"C:\\selection.xml", data, size);
    if (read == filefuzz::XmlRead::Unparsed) {
        return 0;
    }
    filefuzz::CheckPrintedDocumentReads(handler.toString(), data, size);
    if (read == filefuzz::XmlRead::Invalid) {
        return 0;
    }
    haltest::StorageApiDouble storage;
    Candidate behindController("AC:2993686580,PD:0", &storage);
    Candidate behindAdapter("NONQJPD:5000C500000000A1", &storage);
    handler.addDevices({&behindController, &behindAdapter});
    hal::DeviceSet selected;
    try {
        handler.select(selected);
    } catch (const Ostrel::SelectionXmlHandler::MissingSelectionDeviceException&) {
    }
    handler.userOptions();
    return 0;
}
