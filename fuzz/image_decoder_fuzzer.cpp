// A firmware image file of the package, read whole by the image object and
// deciphered by the installer's image decoder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "machine_file.h"
#include "os_common/file/FileHandler.h"
#include "os_common/image/Decoder.h"
#include "os_common/image/FwImage.h"
#include "os_common/installer/Installer.h"
#include "os_common/logging/ComponentLogger.h"

namespace {

const std::u16string kPath = u"C:\\746469736B0076312E30.fw";

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    filefuzz::WriteMachineFile(kPath, data, size);
    // The logger takes the check-word mismatch; a fresh one for each input.
    ComponentLogger logger;
    Ostrel::Installer installer(&logger);
    Ostrel::Decoder decoder = installer.makeDecoder();
    Ostrel::FwImage<FileManager::FileHandler> image(filefuzz::Narrow(kPath));
    if (image.size() != size) {
        fail("the image does not hold the whole file");
    }
    const uint8_t* decoded = image.apply(decoder);
    if (decoded == nullptr) {
        // The image keeps what was read.
        if (image.size() != size) {
            fail("a failed decoding changed the image");
        }
        return 0;
    }
    if (size < 4 || image.size() != size - 4 || image.data() != decoded) {
        fail("the decoded image is not the file without its check word");
    }
    return 0;
}
