// The package definition and install.xml, read by the legacy component
// base's own XML reader from the current directory: the search for the
// package file, the definition with the name, description and version the
// host asks for, and the install description.
#include <cstddef>
#include <cstdint>

#include "Source/basecomp/BaseComponent.h"
#include "machine_file.h"

namespace {
const std::u16string kPackagePath = u"C:\\ZK100234.xml";
const std::u16string kInstallPath = u"C:\\install.xml";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    filefuzz::WriteMachineFile(kPackagePath, data, size);
    filefuzz::WriteMachineFile(kInstallPath, data, size);
    CBaseComponent component;
    WCHAR text[MAX_PATH] = {};
    component.FindPackageFile(text, MAX_PATH);
    component.ReadPackageDefinition(kPackagePath.c_str());
    component.GetName(text, MAX_PATH, u"en");
    component.GetDescription(text, MAX_PATH, u"en");
    component.GetVersion(text, MAX_PATH);
    component.ReadInstallXml(kInstallPath.c_str());
    return 0;
}
