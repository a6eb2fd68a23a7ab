// A disk target's Windows side: "layout", "busType", "physicalBlockLength",
// "identifiers" and "replyFlaws".
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>

#include "../objects/object_name.h"
#include "sim/volumes.h"
#include "storage_fields.h"

namespace sim::description {
namespace {

// The value of a name among `names`; fails listing them.
template <class T, size_t N>
T readChoice(const Value& v, const std::pair<const char*, T> (&names)[N]) {
    const std::string text = v.text();
    std::string known;
    for (const auto& [name, value] : names) {
        if (text == name) {
            return value;
        }
        known += std::string(known.empty() ? "" : ", ") + "\"" + name + "\"";
    }
    v.fail("\"" + text + "\" is not one of " + known);
}

// "{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}", braces optional, into the
// stored form: the first three groups little-endian, the rest as written.
bool parseGuid(std::string text, Guid& g) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    unsigned parts[11] = {};
    int used = 0;
    if (text.size() != 36 ||
        std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%n", &parts[0], &parts[1], &parts[2], &parts[3],
                    &parts[4], &parts[5], &parts[6], &parts[7], &parts[8], &parts[9], &parts[10], &used) != 11 ||
        used != 36) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        g[i] = static_cast<uint8_t>(parts[0] >> (8 * i));
    }
    for (int i = 0; i < 2; ++i) {
        g[4 + i] = static_cast<uint8_t>(parts[1] >> (8 * i));
        g[6 + i] = static_cast<uint8_t>(parts[2] >> (8 * i));
    }
    for (int i = 0; i < 8; ++i) {
        g[8 + i] = static_cast<uint8_t>(parts[3 + i]);
    }
    return true;
}

Guid readGuid(const Value& v) {
    Guid g{};
    if (!parseGuid(v.text(), g)) {
        v.fail("\"" + v.text() + "\" is not a GUID");
    }
    return g;
}

// "\\?\Volume{GUID}\", the final backslash optional; kept with it.
std::string readVolumeName(const Value& v) {
    const std::string name = v.text();
    const std::string prefix = "\\\\?\\Volume";
    Guid g{};
    const size_t end = prefix.size() + 38;
    if (name.rfind(prefix, 0) != 0 || name.size() < end || name.size() > end + 1 ||
        (name.size() == end + 1 && name.back() != '\\') || !parseGuid(name.substr(prefix.size(), 38), g)) {
        v.fail("\"" + name + "\" is not a volume name (\\\\?\\Volume{GUID}\\)");
    }
    return name.size() == end ? name + "\\" : name;
}

std::string readMountPoint(const Value& v) {
    const std::string path = v.text();
    const bool folder = path.size() > 4 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                        path[1] == ':' && path[2] == '\\' && path.back() == '\\';
    if (!folder) {
        v.fail("\"" + path + "\" is not a folder below a drive root, ending in \\ (roots come from the drives)");
    }
    return path;
}

std::vector<uint8_t> hexBytes(const Value& v, std::initializer_list<size_t> digits) {
    const std::string text = v.text();
    const auto digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const bool hex = std::all_of(text.begin(), text.end(), digit);
    if (!hex || std::find(digits.begin(), digits.end(), text.size()) == digits.end()) {
        v.fail("\"" + text + "\" is not hexadecimal of the length the identifier takes");
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

DiskIdentifier readIdentifier(const Value& v) {
    enum class Kind { Naa, Eui64, ScsiName, VendorSpecific };
    static const std::pair<const char*, Kind> kinds[] = {{"naa", Kind::Naa},
                                                         {"eui64", Kind::Eui64},
                                                         {"scsiName", Kind::ScsiName},
                                                         {"vendorSpecific", Kind::VendorSpecific}};
    static const std::pair<const char*, uint32_t> associations[] = {{"device", 0}, {"port", 1}, {"targetDevice", 2}};
    DiskIdentifier id;
    v.object([&](Object& o) {
        Kind kind = Kind::Naa;
        o.required("type", [&](const Value& f) { kind = readChoice(f, kinds); });
        o.optional("association", [&](const Value& f) { id.association = readChoice(f, associations); });
        o.required("value", [&](const Value& f) {
            switch (kind) {
            case Kind::Naa:
                id.bytes = hexBytes(f, {16, 32});
                break;
            case Kind::Eui64:
                id.type = 2;
                id.bytes = hexBytes(f, {16});
                break;
            case Kind::VendorSpecific: {
                const std::string text = f.text();
                if (text.empty() || text.size() > 504 || text.size() % 2 != 0) {
                    f.fail("a vendor-specific identifier has 1 to 252 bytes, two hexadecimal digits each");
                }
                id.type = 0;
                id.bytes = hexBytes(f, {text.size()});
                break;
            }
            case Kind::ScsiName: {
                const std::string name = f.text();
                id.type = 8;
                id.codeSet = 3;
                id.bytes.assign(name.begin(), name.end());
                if (id.bytes.empty() || id.bytes.size() > 252) {
                    f.fail("a SCSI name string has 1 to 252 characters");
                }
                break;
            }
            }
        });
    });
    return id;
}

PartitionDescription readPartition(const Value& v, PartitionStyle style, uint64_t diskBytes,
                                   std::set<uint32_t>& numbers) {
    PartitionDescription p;
    v.object([&](Object& o) {
        o.required("number", [&](const Value& f) {
            p.number = f.integer<uint32_t>(1, 128);
            if (!numbers.insert(p.number).second) {
                f.fail("another partition has number " + std::to_string(p.number));
            }
        });
        o.required("offset", [&](const Value& f) {
            p.offset = f.integer<uint64_t>();
            if (p.offset % 512 != 0) {
                f.fail("is not a multiple of 512");
            }
        });
        o.required("length", [&](const Value& f) {
            p.length = f.integer<uint64_t>();
            if (p.offset > diskBytes || p.length > diskBytes - p.offset) {
                f.fail("the partition ends past the disk's " + std::to_string(diskBytes) + " bytes");
            }
        });
        if (style == PartitionStyle::Gpt) {
            o.required("type", [&](const Value& f) { p.type = readGuid(f); });
            o.required("id", [&](const Value& f) { p.id = readGuid(f); });
            o.optional("name", [&](const Value& f) { p.name = readText(f, 35); });
        } else {
            o.optional("type", [&](const Value& f) { p.mbrType = static_cast<uint8_t>(readHex(f, 2)); });
            o.field("boot", p.boot);
        }
        o.optional("volume", [&](const Value& f) { p.volume = readVolumeName(f); });
        o.optional("mountPoints", [&](const Value& f) {
            if (p.volume.empty()) {
                f.fail("mount points need a volume");
            }
            f.array([&](const Value& m) { p.mountPoints.push_back(readMountPoint(m)); });
        });
    });
    return p;
}

void readLayout(const Value& v, uint64_t diskBytes, WindowsDiskDescription& out) {
    static const std::pair<const char*, PartitionStyle> styles[] = {
        {"mbr", PartitionStyle::Mbr}, {"gpt", PartitionStyle::Gpt}, {"raw", PartitionStyle::Raw}};
    v.object([&](Object& o) {
        o.required("style", [&](const Value& f) { out.style = readChoice(f, styles); });
        if (out.style == PartitionStyle::Raw) {
            return;
        }
        if (out.style == PartitionStyle::Gpt) {
            o.required("diskId", [&](const Value& f) { out.diskId = readGuid(f); });
        } else {
            o.optional("signature", [&](const Value& f) { out.mbrSignature = static_cast<uint32_t>(readHex(f, 8)); });
        }
        std::set<uint32_t> numbers;
        o.optional("partitions", [&](const Value& f) {
            f.array([&](const Value& p) { out.partitions.push_back(readPartition(p, out.style, diskBytes, numbers)); });
        });
    });
}

} // namespace

std::vector<DiskIdentifier> readIdentifiers(const Value& v) {
    std::vector<DiskIdentifier> identifiers;
    v.array([&](const Value& id) { identifiers.push_back(readIdentifier(id)); });
    return identifiers;
}

void readWindowsDisk(Object& o, TargetDescription& target) {
    static const std::pair<const char*, uint32_t> buses[] = {
        {"scsi", 0x01}, {"atapi", 0x02}, {"ata", 0x03}, {"usb", 0x07},
        {"raid", 0x08}, {"sas", 0x0A},   {"sata", 0x0B}, {"nvme", 0x11}};
    static const std::pair<const char*, ReplyFlaw> flaws[] = {
        {"identifierPastEnd", ReplyFlaw::IdentifierPastEnd},
        {"textOffsetsPastEnd", ReplyFlaw::TextOffsetsPastEnd},
        {"textsWithoutNul", ReplyFlaw::TextsWithoutNul},
        {"extentCountInflated", ReplyFlaw::ExtentCountInflated}};
    WindowsDiskDescription& out = target.windows;
    const uint32_t blockLength = diskBlockLength(target);
    const uint64_t blocks = diskBlocks(target);
    const uint64_t bytes = blocks > UINT64_MAX / blockLength ? UINT64_MAX : blocks * blockLength;
    o.optional("layout", [&](const Value& v) {
        readLayout(v, bytes, out);
        if (!out.partitions.empty() && !diskNumber(target)) {
            v.fail("a disk with partitions needs a \\\\.\\PhysicalDriveN object");
        }
    });
    o.optional("busType", [&](const Value& v) { out.busType = readChoice(v, buses); });
    o.optional("physicalBlockLength", [&](const Value& v) {
        out.physicalBlockLength = v.integer<uint32_t>(blockLength, 1u << 24);
        const uint32_t ratio = out.physicalBlockLength / blockLength;
        if (out.physicalBlockLength % blockLength != 0 || !std::has_single_bit(ratio)) {
            v.fail("is not a power of two multiple of the block length");
        }
        if (std::countr_zero(ratio) > 15) {
            v.fail("is more than 2^15 logical blocks");
        }
        target.disk.physicalBlockExponent = static_cast<uint8_t>(std::countr_zero(ratio));
    });
    o.optional("identifiers", [&](const Value& v) { out.identifiers = readIdentifiers(v); });
    o.optional("replyFlaws", [&](const Value& v) {
        v.array([&](const Value& flaw) { out.flaws.insert(readChoice(flaw, flaws)); });
    });
    // A volume on the disk is a device object that leads to it.
    for (const PartitionDescription& p : out.partitions) {
        const auto listed = [&](const std::string& name) { return objectKey(name) == objectKey(p.volume); };
        if (!p.volume.empty() && std::none_of(target.objects.begin(), target.objects.end(), listed)) {
            target.objects.push_back(p.volume);
        }
    }
}

} // namespace sim::description
