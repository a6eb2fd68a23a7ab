// The package's description files: the package definition ("zk*.xml" with a
// brl_package element) and the optional "install.xml".
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Source/basecomp/BaseComponent.h"
#include "Source/basecomp/EditionCode.h"
#include "Source/basecomp/FileChecks.h"
#include "Source/basecomp/HardwareId.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/system_info.h"

namespace {

// An element's text: its first child, when that is a text node.
const WCHAR* elementText(const CBrlXMLNode* element) {
    // A null element, or one whose first child is missing or not a text node, yields null, so
    // callers can pass FindChild results straight in.
    if (element == nullptr) {
        return nullptr;
    }
    const CBrlXMLNode* first = element->FirstChild();
    return first != nullptr && first->Kind() == CBrlXMLNode::KindText ? first->Text() : nullptr;
}

// Copies at most N-1 characters and always terminates the field, so overlong text is cut: with N
// 4, "abcdef" becomes "abc".
template <size_t N>
void copyCut(WCHAR (&field)[N], const WCHAR* text) {
    size_t length = 0;
    while (length + 1 < N && text[length] != 0) {
        ++length;
    }
    std::memcpy(field, text, length * sizeof(WCHAR));
    field[length] = 0;
}

// "yes" in any case.
int32_t yesFlag(const WCHAR* value) {
    // Any other word gives 0.
    return CStr(value).CompareNoCase(u"yes") == 0 ? 1 : 0;
}

// A decimal number with an optional sign; reading stops at the first other
// character.
int32_t decimal(const WCHAR* text) {
    // Digits after an optional sign are added up, capped at INT32_MAX, and the sign is applied
    // last: "-12kb" gives -12, a bare "+" gives 0, and "99999999999" gives 2147483647.
    bool negative = false;
    if (*text == u'-' || *text == u'+') {
        negative = *text == u'-';
        ++text;
    }
    int64_t value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        value = value * 10 + (*text - u'0');
        if (value > INT32_MAX) {
            value = INT32_MAX;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t decimalOr(const WCHAR* text, int32_t absent) {
    // The fallback applies only when the attribute is missing; a value that is present but not
    // numeric reads as 0.
    return text != nullptr ? decimal(text) : absent;
}

// Environment variables expanded into at most MAX_PATH characters.
CStr expanded(const CStr& text) {
    WCHAR buffer[MAX_PATH] = {};
    const DWORD length = ExpandEnvironmentStringsW(text.Text(), buffer, MAX_PATH);
    // The returned length counts the terminating null, so a result of exactly MAX_PATH still fits;
    // zero means the expansion failed and a larger value means it did not fit, and both give an
    // empty string.
    if (length == 0 || length > MAX_PATH) {
        return CStr();
    }
    return CStr(buffer);
}

} // namespace

// Searches the current directory for zk*.xml files and stops at the first that loads and holds a
// brl_package element; its name is copied, cut to length-1 characters, and 1 is returned,
// otherwise 0 with the buffer left untouched.
int CBaseComponent::FindPackageFile(WCHAR* buffer, DWORD length) {
    if (buffer == nullptr || length == 0) {
        return 0;
    }
    WIN32_FIND_DATAW entry = {};
    const HANDLE find = FindFirstFileW(u"zk*.xml", &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return 0;
    }
    CBrlXMLReader reader;
    int found = 0;
    do {
        if (reader.LoadFile(entry.cFileName) == CBrlXMLReader::LoadOk &&
            reader.FindChild(nullptr, u"brl_package") != nullptr) {
            size_t size = 0;
            while (size + 1 < length && entry.cFileName[size] != 0) {
                ++size;
            }
            std::memcpy(buffer, entry.cFileName, size * sizeof(WCHAR));
            buffer[size] = 0;
            found = 1;
        }
    } while (found == 0 && FindNextFileW(find, &entry));
    FindClose(find);
    return found;
}

// Returns 4 for a null path, 1 when a reader already exists from an earlier call (even one whose
// load failed), the loader's own code when loading fails, 3 for a document without content, and 0
// otherwise, including when no brl_package element is present; each section fills its member
// fields only where the XML supplies a value.
int CBaseComponent::ReadPackageDefinition(const WCHAR* path) {
    if (path == nullptr) {
        return 4;
    }
    if (packageReader_ != nullptr) {
        return 1;
    }
    // Kept also when the load fails, so that the properties answer 0.
    packageReader_ = new CBrlXMLReader;
    const int loaded = packageReader_->LoadFile(path);
    if (loaded != CBrlXMLReader::LoadOk) {
        return loaded;
    }
    CBrlXMLReader& reader = *packageReader_;
    if (reader.Root() == nullptr || reader.Root()->FirstChild() == nullptr) {
        return 3;
    }
    const CBrlXMLNode* package = reader.FindChild(nullptr, u"brl_package");
    if (package == nullptr) {
        return 0;
    }

    if (const WCHAR* name = elementText(reader.FindChild(package, u"filename"))) {
        copyCut(packageFileName_, name);
    }

    // Key files: the first candidate, or the first that exists.
    if (const CBrlXMLNode* keys = reader.FindChild(package, u"sw_keys")) {
        // Each group's sw_key gives a candidate path from its sw_key_expectedpath and name
        // attribute, and the name carries over from an earlier group when a key lacks one;
        // installedFilePath_ takes the first candidate only while still empty and is replaced by
        // the first candidate that exists, which ends the walk.
        CStr keyName;
        for (const CBrlXMLNode* group = reader.FindChild(keys, u"sw_keys_and"); group != nullptr;
             group = group->NextSibling()) {
            const CBrlXMLNode* key = reader.FindChild(group, u"sw_key");
            if (key == nullptr) {
                continue;
            }
            if (const WCHAR* name = key->GetAttribute(u"name")) {
                keyName = name;
            }
            const WCHAR* directory = elementText(reader.FindChild(key, u"sw_key_expectedpath"));
            CStr candidate(directory);
            // Ensures one separator before the name: "%SystemRoot%\system32" and "a.key" give
            // "%SystemRoot%\system32\a.key" before expansion, and an empty directory gives
            // "\a.key".
            if (candidate.empty() || candidate.back() != u'\\') {
                candidate += u'\\';
            }
            candidate += keyName;
            candidate = expanded(candidate);
            if (installedFilePath_.empty()) {
                installedFilePath_ = candidate;
            }
            if (FileExists(candidate.Text())) {
                installedFilePath_ = candidate;
                break;
            }
        }
    }

    if (const CBrlXMLNode* installation = reader.FindChild(package, u"installation")) {
        if (const CBrlXMLNode* install = reader.FindChild(installation, u"install")) {
            const CBrlXMLNode* caps = reader.FindChild(install, u"install_caps");
            // The flags change only when the attribute is present, so the values already in the
            // members stay otherwise.
            if (const WCHAR* silent = caps != nullptr ? caps->GetAttribute(u"silent") : nullptr) {
                silentCapable_ = yesFlag(silent);
            }
            const CBrlXMLNode* reboot = reader.FindChild(install, u"reboot_required");
            if (const WCHAR* value = reboot != nullptr ? reboot->GetAttribute(u"value") : nullptr) {
                rebootRequired_ = yesFlag(value);
            }
        }
    }

    if (const CBrlXMLNode* prerequisites = reader.FindChild(package, u"prerequisites")) {
        if (const CBrlXMLNode* space = reader.FindChild(prerequisites, u"required_diskspace")) {
            // A required_diskspace element without size_kb sets 0 kilobytes.
            requiredDiskSpace_ = decimalOr(space->GetAttribute(u"size_kb"), 0);
        }
        if (const CBrlXMLNode* devices = reader.FindChild(prerequisites, u"supported_devices")) {
            for (const CBrlXMLNode* group = reader.FindChild(devices, u"supported_devices_and"); group != nullptr;
                 group = group->FindNextSiblingNamed(u"supported_devices_and")) {
                const CBrlXMLNode* device = reader.FindChild(group, u"supported_device");
                const WCHAR* type = device != nullptr ? device->GetAttribute(u"type") : nullptr;
                if (type == nullptr) {
                    continue;
                }
                const CStr kind(type);
                // A PCI id joins the texts of the data elements named ven, dev, subven and subdev
                // in that order before MakeHardwareId converts it; the other kinds need one data
                // element named "id" that has text.
                if (kind.CompareNoCase(u"pci") == 0) {
                    CStr id;
                    for (const WCHAR* part : {u"ven", u"dev", u"subven", u"subdev"}) {
                        id += CStr(elementText(reader.FindChild(device, u"supported_device_data", u"name", part)));
                    }
                    supportedDevices_.push_back(MakeHardwareId(id.Text()));
                    continue;
                }
                const CBrlXMLNode* data = reader.FindChild(device, u"supported_device_data");
                const WCHAR* dataName = data != nullptr ? data->GetAttribute(u"name") : nullptr;
                const WCHAR* id = elementText(data);
                if (dataName == nullptr || CStr(dataName).CompareNoCase(u"id") != 0 || id == nullptr) {
                    continue;
                }
                // EISA ids are converted like PCI ones, SCSI ids go to their own list, PnP ids are
                // kept as written, and any other type is dropped.
                if (kind.CompareNoCase(u"eisa") == 0) {
                    supportedDevices_.push_back(MakeHardwareId(id));
                } else if (kind.CompareNoCase(u"scsi") == 0) {
                    supportedScsiIds_.emplace_back(id);
                } else if (kind.CompareNoCase(u"pnp") == 0) {
                    supportedDevices_.emplace_back(id);
                }
            }
        }
        if (const CBrlXMLNode* systems = reader.FindChild(prerequisites, u"supported_operating_systems")) {
            for (const CBrlXMLNode* system = reader.FindChild(systems, u"supported_operating_system");
                 system != nullptr; system = system->FindNextSiblingNamed(u"supported_operating_system")) {
                // Missing major, minor or sr attributes become -1 and a missing platform an empty
                // name; the name is cut to the field size.
                OSDescription os = {};
                const WCHAR* platform = system->GetAttribute(u"platform");
                copyCut(os.szOSName, platform != nullptr ? platform : u"");
                os.nMajor = decimalOr(system->GetAttribute(u"major"), -1);
                os.nMinor = decimalOr(system->GetAttribute(u"minor"), -1);
                os.nServicePack = decimalOr(system->GetAttribute(u"sr"), -1);
                os.nEdition = ParseEditionCode(system->GetAttribute(u"edition"));
                supportedOS_.push_back(os);
            }
        }
    }
    return 0;
}

// Reads the INF choice and ShellExecute details from a brl_install document with a fresh reader on
// each call; the return codes match ReadPackageDefinition's, without the "already read" case.
int CBaseComponent::ReadInstallXml(const WCHAR* path) {
    if (path == nullptr) {
        return 4;
    }
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    // The INF element follows the running system's major version: 4 prefers inf_file_nt4, 5
    // prefers inf_file_nt5, any other uses inf_file, and inf_file is the fallback when the
    // preferred one is absent.
    const WCHAR* preferred = version.dwMajorVersion == 4   ? u"inf_file_nt4"
                             : version.dwMajorVersion == 5 ? u"inf_file_nt5"
                                                           : u"inf_file";

    CBrlXMLReader reader;
    const int loaded = reader.LoadFile(path);
    if (loaded != CBrlXMLReader::LoadOk) {
        return loaded;
    }
    if (reader.Root() == nullptr || reader.Root()->FirstChild() == nullptr) {
        return 3;
    }
    const CBrlXMLNode* install = reader.FindChild(nullptr, u"brl_install");
    if (install == nullptr) {
        return 0;
    }
    if (const CBrlXMLNode* information = reader.FindChild(install, u"inf_information")) {
        const CBrlXMLNode* inf = reader.FindChild(information, preferred);
        if (inf == nullptr) {
            inf = reader.FindChild(information, u"inf_file");
        }
        if (inf != nullptr) {
            if (const WCHAR* file = inf->GetAttribute(u"filename")) {
                infFile_ = file;
            }
            if (const WCHAR* type = inf->GetAttribute(u"type")) {
                const CStr word(type);
                // LEGACY, PNP and VIRTUAL map to 1, 2 and 3 in any case; any other word leaves
                // installType_ as it was.
                if (word.CompareNoCase(u"LEGACY") == 0) {
                    installType_ = 1;
                } else if (word.CompareNoCase(u"PNP") == 0) {
                    installType_ = 2;
                } else if (word.CompareNoCase(u"VIRTUAL") == 0) {
                    installType_ = 3;
                }
            }
            if (const WCHAR* section = inf->GetAttribute(u"section")) {
                infSection_ = section;
            }
            if (const WCHAR* service = inf->GetAttribute(u"service_name")) {
                serviceName_ = service;
            }
        }
    }
    const CBrlXMLNode* shell = reader.FindChild(install, u"ShellExecute");
    if (const CBrlXMLNode* info = shell != nullptr ? reader.FindChild(shell, u"ShellExecute_Info") : nullptr) {
        if (const WCHAR* file = info->GetAttribute(u"file")) {
            // Environment variables are expanded first, and a failed or overlong expansion leaves
            // the field empty.
            copyCut(shellExecuteFile_, expanded(CStr(file)).Text());
        }
        if (const WCHAR* directory = info->GetAttribute(u"DefaultDir")) {
            copyCut(shellExecuteDirectory_, expanded(CStr(directory)).Text());
        }
    }
    return 0;
}
