// The package's component description file, read from the package folder
// as the installer reads its ZK*.xml, and every value the installer and the
// discovery file take from it.
#include <cstddef>
#include <cstdint>

#include "os_common/xml/file/ComponentXmlHandler.h"
#include "os_common/xml/file/DiscoveryXmlHandler.h"
#include "xml_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ostrel::ComponentXmlHandler handler;
    const filefuzz::XmlRead read = filefuzz::ReadXmlInput(handler, u"C:\\ZK100234.xml", data, size);
    if (read == filefuzz::XmlRead::Unparsed) {
        return 0;
    }
    // The getters answer also for a description without a required value.
    handler.getFileName();
    handler.getVersion();
    handler.getName("en");
    handler.getAltName("en");
    Ostrel::componentTypeField(handler.getExpectedPath());
    handler.isHostDeviceComponent();
    filefuzz::CheckPrintedDocumentReads(handler.toString(), data, size);
    if (read == filefuzz::XmlRead::Invalid) {
        return 0;
    }
    // The discovery file's header, written from the description as the
    // installer writes it for a machine without candidates.
    try {
        Ostrel::DiscoveryXmlHandler discovery(handler);
        discovery.addUserOption("Use deferred update on selected devices", "false");
        discovery.generate();
        filefuzz::CheckPrintedDocumentReads(discovery.toString(), data, size);
    } catch (const Ostrel::DiscoveryXmlHandler::ComponentXmlHandlerMissingTagException&) {
    }
    return 0;
}
