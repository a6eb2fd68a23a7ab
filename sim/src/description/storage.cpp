// The "storage" section: adapters, the targets behind them, device objects,
// injected faults and the request log's file.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "../devnodes/storage_nodes.h"
#include "../objects/object_name.h"
#include "device_state_file.h"
#include "fault_names.h"
#include "sections.h"
#include "sim/nvme_namespace.h"
#include "storage_fields.h"

namespace sim::description {

namespace fs = std::filesystem;

// Hexadecimal text of at most `digits` digits ("1000", "5000C5001234ABCD").
// Digits only: no sign, prefix or blanks.
uint64_t readHex(const Value& v, size_t digits) {
    const std::string text = v.text();
    // Limiting the text to `digits` digits also bounds the value: 16 digits fill exactly 64 bits,
    // so std::stoull never sees more than uint64_t holds. "1000" with 4 digits gives 0x1000, which
    // is 4096.
    if (text.empty() || text.size() > digits || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        v.fail("\"" + text + "\" is not hexadecimal of at most " + std::to_string(digits) + " digits");
    }
    return std::stoull(text, nullptr, 16);
}

std::array<uint8_t, 16> readHexBytes16(const Value& v) {
    const std::string text = v.text();
    std::array<uint8_t, 16> bytes{};
    if (text.size() != 32 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        v.fail("\"" + text + "\" is not 32 hexadecimal digits");
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Byte i comes from characters 2i and 2i+1, so byte 3 is read from characters 6 and 7. The
        // length check above ensures all 32 characters are there.
        bytes[i] = static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<uint8_t> readHexBytes(const Value& v, size_t largest) {
    const std::string text = v.text();
    for (size_t i = 0; i < text.size(); ++i) {
        // Characters are checked one by one so the message can name the first bad one and its
        // position, counted from 0.
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
            v.fail("holds \"" + text.substr(i, 1) + "\" at character " + std::to_string(i) +
                   ", not a hexadecimal digit");
        }
    }
    if (text.size() % 2 != 0) {
        v.fail("has an odd number of hexadecimal digits (" + std::to_string(text.size()) + ")");
    }
    // This runs after the odd-length check, so text.size() / 2 is the exact byte count: "0A1B" is
    // 2 bytes and passes with largest 2.
    if (text.size() / 2 > largest) {
        v.fail("is longer than " + std::to_string(largest) + " bytes");
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // Pairs are taken in text order, so "0A1B" gives the bytes 0x0A then 0x1B.
    for (size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string readText(const Value& v, size_t maxLength) {
    std::string text = v.text();
    if (text.size() > maxLength) {
        v.fail("\"" + text + "\" is longer than " + std::to_string(maxLength) + " characters");
    }
    return text;
}

namespace {

// INQUIRY's texts are printable ASCII (0x20 to 0x7E).
std::string readInquiryText(const Value& v, size_t maxLength) {
    std::string text = readText(v, maxLength);
    for (const char c : text) {
        // Where char is signed, bytes 0x80 and above are negative and fail the first test. They
        // are printed through unsigned char, as 0xE9 for example, not as a negative number.
        if (c < 0x20 || c > 0x7E) {
            // Eight bytes hold "0x", two digits and the terminating zero.
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(c));
            v.fail(std::string("holds the byte ") + code + ", outside printable ASCII (0x20 to 0x7E)");
        }
    }
    return text;
}

} // namespace

uint64_t readNaa(const Value& v) {
    const uint64_t naa = readHex(v, 16);
    // The top 4 of the 64 bits give the NAA type: "5000C5001234ABCD" gives 5. A shorter text such
    // as "5000" reads as 0x0000000000005000, whose type is 0, so in effect only 16 digits
    // beginning with 2, 3, 5 or 6 pass.
    const unsigned type = static_cast<unsigned>(naa >> 60);
    if (type != 2 && type != 3 && type != 5 && type != 6) {
        v.fail("\"" + v.text() + "\" is not an NAA name: its first of 16 digits is 2, 3, 5 or 6");
    }
    return naa;
}

namespace {

// What LOG SENSE reports: the pages page 0x00 lists (two hexadecimal digits
// each, ascending, 00 first), the informational exception and temperature
// of page 0x2F with the power-cycle count, and the wear page 0x36.
scsi::LogPages readLogPages(const Value& v) {
    scsi::LogPages pages;
    v.object([&](Object& o) {
        o.optional("pages", [&](const Value& f) {
            std::vector<uint8_t> codes;
            f.array([&](const Value& code) {
                const auto page = static_cast<uint8_t>(readHex(code, 2));
                // Comparing with <= refuses both a repeated page and one below its predecessor.
                // "00","2F","0D" fails at "0D", and "00","0D","0D" fails at the second "0D".
                if (!codes.empty() && page <= codes.back()) {
                    code.fail("\"" + code.text() + "\" does not follow the page before it in ascending order");
                }
                codes.push_back(page);
            });
            // An empty array also reaches this point and is refused here.
            if (codes.empty() || codes.front() != 0) {
                f.fail("does not begin with page \"00\", the list itself");
            }
            pages.listed = std::move(codes);
        });
        o.optional("exceptionAsc", [&](const Value& f) { pages.exceptionAsc = static_cast<uint8_t>(readHex(f, 2)); });
        o.optional("exceptionAscq", [&](const Value& f) { pages.exceptionAscq = static_cast<uint8_t>(readHex(f, 2)); });
        o.field("temperature", pages.temperature);
        o.field("powerCycles", pages.powerCycles);
        // Passing true reads the wear page with its SCSI-only fields as well.
        o.optional("wear", [&](const Value& f) { pages.wear = readWearLog(f, true); });
    });
    return pages;
}

} // namespace

scsi::WearLog readWearLog(const Value& v, bool scsiPage) {
    scsi::WearLog wear;
    v.object([&](Object& o) {
        o.field("powerOnHours", wear.powerOnHours);
        o.field("utilization", wear.utilization);
        o.field("full", wear.full);
        // For an ATA drive's record the SCSI-only keys below are not read at all.
        if (!scsiPage) {
            return;
        }
        o.field("spareBlocks", wear.spareBlocks);
        o.field("hostBytesWritten", wear.hostBytesWritten);
        o.field("mediaBytesWritten", wear.mediaBytesWritten);
        o.optional("pageLength", [&](const Value& f) {
            wear.pageLength = f.integer<uint16_t>(260, 4096);
            // The integer read allows 260 to 4096, and this check removes 261 to 263. So 262 is
            // refused while 260 and 264 pass.
            if (wear.pageLength > 260 && wear.pageLength < 264) {
                f.fail("leaves 1 to 3 bytes after the record, too few for a parameter (260, or 264 to 4096)");
            }
        });
    });
    return wear;
}

scsi::SenseFormat readSenseFormat(const Value& v) {
    const std::string format = v.text();
    // The text is validated first, so the conditional below only has to tell the two accepted
    // words apart.
    if (format != "fixed" && format != "descriptor") {
        v.fail("\"" + format + "\" is neither \"fixed\" nor \"descriptor\"");
    }
    return format == "fixed" ? scsi::SenseFormat::Fixed : scsi::SenseFormat::Descriptor;
}

std::vector<std::string> ObjectNames::read(const Value& v) {
    std::vector<std::string> names;
    v.array([&](const Value& entry) {
        std::string name = entry.text();
        // Uniqueness goes by objectKey rather than the text, so two spellings with the same key
        // collide. seen_ lives as long as this ObjectNames, so every list read through it is
        // checked against all earlier ones, while the returned vector keeps each name as written.
        if (!seen_.insert(objectKey(name)).second) {
            entry.fail("\"" + name + "\" names another object already");
        }
        names.push_back(std::move(name));
    });
    return names;
}

// The lookup uses the same key as read(), so `name` need not be spelt the way it was read.
bool ObjectNames::has(const std::string& name) const { return seen_.count(objectKey(name)) != 0; }

PciIdentity readPci(const Value& v) {
    PciIdentity pci;
    v.object([&](Object& p) {
        // Four digits keep each identifier within 16 bits, so the casts lose nothing.
        p.required("vendor", [&](const Value& x) { pci.vendor = static_cast<uint16_t>(readHex(x, 4)); });
        p.required("device", [&](const Value& x) { pci.device = static_cast<uint16_t>(readHex(x, 4)); });
        p.optional("subsystemVendor",
                   [&](const Value& x) { pci.subsystemVendor = static_cast<uint16_t>(readHex(x, 4)); });
        p.optional("subsystem", [&](const Value& x) { pci.subsystem = static_cast<uint16_t>(readHex(x, 4)); });
    });
    return pci;
}

scsi::Identity readIdentity(const Value& v) {
    scsi::Identity id;
    v.object([&](Object& o) {
        o.required("vendor", [&](const Value& f) { id.vendor = readInquiryText(f, 8); });
        o.required("product", [&](const Value& f) { id.product = readInquiryText(f, 16); });
        o.required("revision", [&](const Value& f) { id.revision = readInquiryText(f, 4); });
        o.required("serial", [&](const Value& f) { id.serial = readInquiryText(f, 64); });
        o.optional("naa", [&](const Value& f) { id.naa = readNaa(f); });
    });
    return id;
}

std::vector<uint8_t> readFileBytes(const Value& v) {
    // The name is taken relative to the folder of the description holding the value, not the
    // working directory.
    const fs::path file = v.source().folder / v.text();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        v.fail(file.string() + " cannot be read");
    }
    // The whole file is read as raw bytes, and an empty file gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An image the disk accepts: the file's bytes (relative to the description),
// the revision it reports once activated and the buffer it is written to.
FirmwareImage readImage(const Value& v) {
    FirmwareImage image;
    // The buffer number is held apart because the "file" step replaces the whole image, which
    // would drop a bufferId stored in it earlier. It is copied in once the image is built.
    uint8_t bufferId = 0;
    v.object([&](Object& o) {
        std::string revision;
        // The revision is asked for before "file" so that FirmwareImage::of receives it.
        o.required("revision", [&](const Value& f) { revision = readInquiryText(f, 4); });
        o.field("bufferId", bufferId);
        o.required("file", [&](const Value& f) { image = FirmwareImage::of(readFileBytes(f), revision); });
    });
    image.bufferId = bufferId;
    return image;
}

void readFirmwareImages(Object& o, std::vector<FirmwareImage>& images) {
    o.optional("firmwareImages", [&](const Value& f) {
        // Images are appended in the order listed, after whatever the vector already holds.
        f.array([&](const Value& image) { images.push_back(readImage(image)); });
    });
}

namespace {

// A disk's size: its blocks, their length and how many make a physical block.
void readCapacity(Object& o, ScsiDiskSettings& disk) {
    // A disk needs at least 1 block, with no upper bound. blockLength runs from 1 to 1u << 24,
    // which is 16777216 bytes.
    o.optional("blocks", [&](const Value& f) { disk.blocks = f.integer<uint64_t>(1); });
    o.optional("blockLength", [&](const Value& f) { disk.blockLength = f.integer<uint32_t>(1, 1u << 24); });
    // The exponent gives 2 to that power logical blocks per physical block: 3 with 512-byte blocks
    // makes 4096-byte physical blocks. 15 is the largest exponent accepted.
    o.field("physicalBlockExponent", disk.physicalBlockExponent, uint8_t{0}, uint8_t{15});
}

} // namespace

void readDiskSettings(Object& o, ScsiDiskSettings& disk) {
    // readTarget uses this for "scsiDisk" targets only. An NVMe namespace reads just the capacity
    // and log pages, and an ATA disk reads just its images.
    o.required("identity", [&](const Value& f) { disk.identity = readIdentity(f); });
    readCapacity(o, disk);
    o.optional("senseFormat", [&](const Value& f) { disk.senseFormat = readSenseFormat(f); });
    readFirmwareImages(o, disk.images);
    o.optional("rawReplies", [&](const Value& f) { disk.raw = readRawReplies(f); });
    o.field("rotationRate", disk.rotationRate);
    o.field("blockCharacteristicsPage", disk.blockCharacteristicsPage);
    o.optional("logPages", [&](const Value& f) { disk.logPages = readLogPages(f); });
    readDownloadFields(o, disk);
}

ScsiAddress readAddress(const Value& v) {
    ScsiAddress address;
    v.object([&](Object& a) {
        a.field("path", address.path);
        a.field("target", address.target);
        a.field("lun", address.lun);
    });
    return address;
}

namespace {

TargetDescription readTarget(const Value& v, ObjectNames& names) {
    TargetDescription target;
    v.object([&](Object& o) {
        o.required("name", [&](const Value& f) { target.name = f.text(); });
        o.required("address", [&](const Value& f) { target.address = readAddress(f); });
        bool nvmeNamespace = false;
        // The kind is validated here, and the choice is carried out of the lambda. "ataDisk"
        // engages target.ata and "nvmeNamespace" sets the flag, and together these pick the branch
        // below.
        o.required("kind", [&](const Value& f) {
            if (f.text() != "scsiDisk" && f.text() != "ataDisk" && f.text() != "nvmeNamespace") {
                f.fail("\"" + f.text() + "\" is not a target kind (\"scsiDisk\", \"ataDisk\", \"nvmeNamespace\")");
            }
            if (f.text() == "ataDisk") {
                // An empty identity only marks the target as ATA until the "ata" key replaces it.
                target.ata.emplace();
            }
            nvmeNamespace = f.text() == "nvmeNamespace";
        });
        if (target.ata) {
            o.required("ata", [&](const Value& f) { target.ata = readAtaIdentity(f); });
            readFirmwareImages(o, target.disk.images);
        } else if (nvmeNamespace) {
            // Its identity is the translation's, made from the adapter's drive.
            o.required("eui64", [&](const Value& f) { target.eui64 = readHex(f, 16); });
            readCapacity(o, target.disk);
            o.optional("logPages", [&](const Value& f) { target.disk.logPages = readLogPages(f); });
        } else {
            readDiskSettings(o, target.disk);
        }
        // Objects are read before readWindowsDisk, which expects the kind, identity and objects to
        // be read already.
        o.optional("objects", [&](const Value& f) { target.objects = names.read(f); });
        readWindowsDisk(o, target);
    });
    return target;
}

AdapterDescription readAdapter(const Value& v, ObjectNames& names,
                               const std::vector<IdeControllerDescription>& controllers) {
    AdapterDescription adapter;
    v.object([&](Object& o) {
        o.required("name", [&](const Value& f) { adapter.name = f.text(); });
        // The controller list must already be read, which is why readStorage reads
        // "ideControllers" before "adapters".
        o.optional("ide", [&](const Value& f) { adapter.ide = readIdeChannel(f, controllers); });
        if (adapter.ide) {
            // A channel is no PCI function: its controller is.
            o.optional("pci", [&](const Value& f) { f.fail("an IDE channel has its controller's PCI identifiers"); });
            adapter.pci = findIdeController(controllers, adapter.ide->controller)->pci;
        } else {
            o.required("pci", [&](const Value& f) { adapter.pci = readPci(f); });
        }
        o.required("service", [&](const Value& f) {
            adapter.service = f.text();
            // This check depends on adapter.ide having been read above.
            if (adapter.ide && adapter.service != "ATAPI") {
                f.fail("an IDE channel runs the \"ATAPI\" service");
            }
        });
        o.optional("node", [&](const Value& f) { adapter.node = readNode(f); });
        o.optional("objects", [&](const Value& f) { adapter.objects = names.read(f); });
        // The range is 1 to UINT32_MAX, so a length of 0 is refused.
        o.field("maximumTransferLength", adapter.limits.maximumLength, uint32_t{1}, UINT32_MAX);
        o.optional("alignmentMask", [&](const Value& f) {
            adapter.limits.alignmentMask = f.integer<uint32_t>(0, 0x1FF);
            // A mask one below a power of two has only low bits set, so adding 1 clears them all.
            // 0x1FF + 1 = 0x200 and 0x200 & 0x1FF = 0, so it passes. 0x1FE + 1 = 0x1FF and 0x1FF &
            // 0x1FE = 0x1FE, so it fails. A mask of 0 also passes.
            if (((adapter.limits.alignmentMask + 1) & adapter.limits.alignmentMask) != 0) {
                f.fail("is not one less than a power of two");
            }
        });
        // The miniport and CISS fields are read before the targets. An NVMe namespace needs
        // miniport.nvme, and target addresses are checked against the logical drives' addresses.
        readMiniport(o, adapter.name, adapter.miniport);
        readCiss(o, names, adapter.ciss);
        o.optional("targets", [&](const Value& f) {
            // Seeding the set with the logical drives' addresses makes a target that takes a
            // logical drive's address fail as a duplicate.
            std::set<ScsiAddress> addresses = logicalDriveAddresses(adapter.ciss);
            f.array([&](const Value& entry) {
                TargetDescription target = readTarget(entry, names);
                if (!addresses.insert(target.address).second) {
                    entry.fail("another target has its address");
                }
                // Only "nvmeNamespace" targets read an eui64, so it identifies them here.
                if (target.eui64) {
                    if (!adapter.miniport.nvme) {
                        entry.fail("an NVMe namespace needs its adapter's nvme drive");
                    }
                    if (!target.windows.identifiers.empty()) {
                        entry.fail("an NVMe namespace is identified by its EUI-64 alone");
                    }
                    // The SCSI identity the namespace reports is made from the adapter drive's
                    // identity and this namespace's EUI-64.
                    target.disk.identity = NvmeNamespace::translatedIdentity(adapter.miniport.nvme->identity, *target.eui64);
                }
                adapter.targets.push_back(std::move(target));
            });
        });
    });
    return adapter;
}

FaultMatch readMatch(const Value& v) {
    FaultMatch m;
    v.object([&](Object& o) {
        o.field("object", m.object);
        o.field("transport", m.transport);
        o.field("target", m.target);
        o.field("command", m.command);
        o.optional("opcode", [&](const Value& f) { m.opcode = f.integer<uint8_t>(); });
        o.optional("ataCommand", [&](const Value& f) { m.ataCommand = f.integer<uint8_t>(); });
        o.field("nth", m.nth);
    });
    return m;
}

FaultAction readAction(const Value& v) {
    using Kind = FaultAction::Kind;
    // The names accepted for "kind" are actionName of these entries, tried in order until one
    // matches.
    static const Kind kinds[] = {
        Kind::SystemError, Kind::OpenError,     Kind::Busy,          Kind::TaskSetFull, Kind::CheckCondition,
        Kind::ShortAnswer, Kind::LongAnswer,    Kind::Delay,         Kind::Hang,        Kind::ReturnCode,
        Kind::CommandStatus, Kind::WrongSequence, Kind::DataRequest,
    };
    FaultAction a;
    v.object([&](Object& o) {
        o.required("kind", [&](const Value& f) {
            const std::string kind = f.text();
            for (const Kind k : kinds) {
                if (kind == actionName(k)) {
                    a.kind = k;
                    return;
                }
            }
            f.fail("\"" + kind + "\" is not a fault action");
        });
        // Each action reads its own fields; another action's is an unknown key.
        switch (a.kind) {
        case Kind::SystemError:
        case Kind::OpenError:
            // An error of 0 is refused for these two kinds, while "code" below accepts 0.
            o.required("error", [&](const Value& f) { a.error = f.integer<uint32_t>(1); });
            break;
        case Kind::ReturnCode:
        case Kind::CommandStatus:
            o.required("code", [&](const Value& f) { a.error = f.integer<uint32_t>(); });
            break;
        case Kind::Busy:
        case Kind::TaskSetFull:
            // The number of tries runs from 1 to 1000000.
            o.field("tries", a.tries, 1u, 1000000u);
            break;
        case Kind::CheckCondition:
            o.required("sense", [&](const Value& f) {
                f.object([&](Object& s) {
                    // The key runs from 0 to 15, matching the four bits a sense key has in sense
                    // data.
                    s.field("key", a.sense.key, uint8_t{0}, uint8_t{15});
                    s.field("asc", a.sense.asc);
                    s.field("ascq", a.sense.ascq);
                    s.optional("information", [&](const Value& i) { a.sense.information = i.integer<uint32_t>(); });
                });
            });
            o.optional("format", [&](const Value& f) { a.senseFormat = readSenseFormat(f); });
            break;
        case Kind::ShortAnswer:
            o.required("bytes", [&](const Value& f) { a.bytes = f.integer<uint32_t>(1); });
            // Only ShortAnswer reads "unnoticed", and readStorage then requires such a fault's
            // match to name a target.
            o.field("unnoticed", a.unnoticed);
            break;
        case Kind::LongAnswer:
            o.required("bytes", [&](const Value& f) { a.bytes = f.integer<uint32_t>(1); });
            break;
        case Kind::Delay:
            // 4294967295 is INFINITE to Windows: a hang, which is a kind of its own.
            o.required("milliseconds", [&](const Value& f) { a.milliseconds = f.integer<uint32_t>(0, 0xFFFFFFFE); });
            break;
        case Kind::Hang:
        case Kind::WrongSequence:
        case Kind::DataRequest:
            // These kinds carry no fields, so no key besides "kind" is read for them.
            break;
        }
    });
    return a;
}

} // namespace

void readStorage(const Value& storage, Machine& machine) {
    StorageDescription& out = machine.storage;
    // One ObjectNames serves every adapter, target and controller, so device object names must be
    // unique across the whole section.
    ObjectNames names;
    std::vector<std::string> matchPaths;  // each fault's, checked once every name is known
    storage.object([&](Object& o) {
        // This is read first because readAdapter looks up IDE channels in out.ideControllers.
        o.optional("ideControllers", [&](const Value& v) { out.ideControllers = readIdeControllers(v); });
        o.optional("adapters", [&](const Value& v) {
            // Adapter names are compared as exact text, unlike object names.
            std::set<std::string> adapterNames;
            v.array([&](const Value& entry) {
                AdapterDescription adapter = readAdapter(entry, names, out.ideControllers);
                if (!adapterNames.insert(adapter.name).second) {
                    entry.fail("another adapter is named \"" + adapter.name + "\"");
                }
                out.adapters.push_back(std::move(adapter));
            });
        });
        o.optional("faults", [&](const Value& v) {
            v.array([&](const Value& entry) {
                Fault fault;
                entry.object([&](Object& f) {
                    f.required("match", [&](const Value& m) {
                        fault.match = readMatch(m);
                        // Paths are stored in fault order for checkFaultNames, which runs after
                        // the whole section is read.
                        matchPaths.push_back(m.path());
                    });
                    f.required("action", [&](const Value& a) {
                        fault.action = readAction(a);
                        // Only a device keeps data it was sent; a file or a
                        // channel call has no part that could not notice.
                        if (fault.action.unnoticed && fault.match.target.empty()) {
                            a.fail("\"unnoticed\" needs a match that names a target: only a device keeps data");
                        }
                    });
                });
                out.faults.push_back(std::move(fault));
            });
        });
        o.optional("requestLog", [&](const Value& v) {
            const fs::path file = v.source().folder / v.text();
            std::error_code ec;
            // Passing ec makes is_directory report a failure instead of throwing. An empty text is
            // refused outright.
            if (v.text().empty() || !fs::is_directory(file.parent_path(), ec)) {
                v.fail(file.string() + " is not in an existing folder");
            }
            // Opened now, so a path that cannot be written (a folder) is refused with the description.
            std::FILE* opened = std::fopen(file.c_str(), "we");
            if (opened == nullptr) {
                v.fail(file.string() + " cannot be written: " + std::strerror(errno));
            }
            std::fclose(opened);
            // Only the path is stored; the handle opened above has been closed.
            out.requestLog = file.string();
        });
        o.optional("deviceState", [&](const Value& v) { readDeviceStateField(v, out); });
    });
    // The device nodes are built once, after every adapter is read, from the finished description.
    out.devNodes = storageDevNodes(out);
    // This check runs last, when every object name is in `names`.
    checkFaultNames(machine, names, matchPaths);
}

} // namespace sim::description
