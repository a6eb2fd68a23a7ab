// The package's task file, read from the package folder as the installer
// reads TASK.xml.
#include <cstddef>
#include <cstdint>

#include "os_common/xml/file/TaskXmlHandler.h"
#include "xml_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ostrel::TaskXmlHandler handler;
    const filefuzz::XmlRead read = filefuzz::ReadXmlInput(handler, u"C:\\TASK.xml", data, size);
    if (read == filefuzz::XmlRead::Unparsed) {
        return 0;
    }
    if (read == filefuzz::XmlRead::Valid) {
        handler.isOnlineAllowed();
    }
    filefuzz::CheckPrintedDocumentReads(handler.toString(), data, size);
    return 0;
}
