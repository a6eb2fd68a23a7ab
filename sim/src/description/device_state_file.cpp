#include "device_state_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "fault_names.h"
#include "sim/ciss_controller.h"
#include "sim/ciss_flash_store.h"
#include "sim/deferred_update_engine.h"
#include "strict_json.h"
#include "storage_fields.h"

namespace sim::description {
namespace {

namespace fs = std::filesystem;

// Far above any image or script a simulated device takes.
constexpr size_t kLargestBytes = size_t{256} << 20;

FirmwareImage readKeptImage(const Value& v) {
    FirmwareImage image;
    v.object([&](Object& o) {
        o.required("revision", [&](const Value& f) { image.revision = f.text(); });
        o.required("size", [&](const Value& f) { image.size = f.integer<uint32_t>(); });
        o.required("crc32", [&](const Value& f) { image.crc32 = f.integer<uint32_t>(); });
        o.field("buffer", image.bufferId);
    });
    return image;
}

KeptDownload readDownload(const Value& v) {
    KeptDownload download;
    v.object([&](Object& o) {
        o.optional("deferred", [&](const Value& f) { download.deferred = readKeptImage(f); });
        o.field("activatesOnReset", download.deferredOnReset);
        o.optional("saved", [&](const Value& f) { download.saved = readHexBytes(f, kLargestBytes); });
        o.field("savedBuffer", download.savedBuffer);
    });
    return download;
}

KeptScript readScript(const Value& v) {
    KeptScript script;
    v.object([&](Object& o) {
        o.required("drive", [&](const Value& f) { script.drive = f.integer<uint16_t>(); });
        o.required("bytes", [&](const Value& f) {
            script.bytes = readHexBytes(f, kLargestBytes);
            const DeferredUpdateCheck check = checkDeferredUpdateScript(script.bytes);
            if (!check.accepted()) {
                f.fail(std::string("is no script the controller keeps: ") + describe(*check.refusal));
            }
        });
        o.optional("status", [&](const Value& f) { script.status = f.integer<uint32_t>(); });
    });
    return script;
}

KeptController readController(const Value& v) {
    KeptController c;
    v.object([&](Object& o) {
        o.field("pauseDepth", c.backgroundActivity.pauseDepth);
        o.field("unmatchedResumes", c.backgroundActivity.unmatchedResumes);
        o.field("hotPlugPaused", c.backgroundActivity.hotPlugPaused);
        o.optional("pendingImage", [&](const Value& f) { c.pendingImage = readHexBytes(f, kLargestBytes); });
        o.optional("flashSelector", [&](const Value& f) { c.flashSelector = f.integer<uint32_t>(); });
        o.field("flashes", c.flashes);
        o.field("romToggled", c.romToggled);
        o.optional("nvrams", [&](const Value& f) {
            f.array([&](const Value& entry) {
                uint8_t id = 0;
                std::vector<uint8_t> bytes;
                entry.object([&](Object& n) {
                    n.required("id", [&](const Value& i) { id = i.integer<uint8_t>(); });
                    n.required("bytes", [&](const Value& b) { bytes = readHexBytes(b, CissFlashStore::kNvramSize); });
                });
                if (!c.nvrams.emplace(id, std::move(bytes)).second) {
                    entry.fail("gives NVRAM " + std::to_string(id) + " a second time");
                }
            });
        });
        o.optional("images", [&](const Value& f) {
            f.array([&](const Value& entry) {
                std::pair<uint32_t, uint8_t> key;
                std::vector<uint8_t> bytes;
                entry.object([&](Object& i) {
                    i.required("selector", [&](const Value& s) { key.first = s.integer<uint32_t>(); });
                    i.required("index", [&](const Value& s) { key.second = s.integer<uint8_t>(); });
                    i.required("bytes", [&](const Value& b) { bytes = readHexBytes(b, kLargestBytes); });
                });
                if (!c.images.emplace(key, std::move(bytes)).second) {
                    entry.fail("gives an image of that selector and index a second time");
                }
            });
        });
        o.optional("bootStrap", [&](const Value& f) {
            c.bootStrap = readHexBytes(f, CissController::kBootStrapSize);
            if (c.bootStrap.size() != CissController::kBootStrapSize) {
                f.fail("is not the controller's whole 2048-byte boot-strap area");
            }
        });
        o.optional("scripts", [&](const Value& f) {
            f.array([&](const Value& entry) {
                KeptScript script = readScript(entry);
                for (const KeptScript& other : c.scripts) {
                    if (other.drive == script.drive) {
                        entry.fail("gives drive " + std::to_string(script.drive) + " a second script");
                    }
                }
                c.scripts.push_back(std::move(script));
            });
        });
    });
    return c;
}

std::vector<KeptActivityPause> readActivityPauses(const Value& v) {
    std::vector<KeptActivityPause> pauses;
    std::set<uint64_t> addresses;
    v.array([&](const Value& entry) {
        KeptActivityPause pause;
        entry.object([&](Object& o) {
            o.required("address", [&](const Value& f) { pause.address = readHex(f, 16); });
            o.field("pauseDepth", pause.pauseDepth);
            o.field("unmatchedResumes", pause.unmatchedResumes);
        });
        if (!addresses.insert(pause.address).second) {
            entry.fail("gives that address a second time");
        }
        pauses.push_back(pause);
    });
    return pauses;
}

DeviceState readRecord(const Value& v) {
    DeviceState state;
    v.object([&](Object& o) {
        o.optional("revision", [&](const Value& f) { state.revision = f.text(); });
        o.optional("download", [&](const Value& f) { state.download = readDownload(f); });
        o.optional("slotRevision", [&](const Value& f) { state.slotRevision = f.text(); });
        o.optional("controller", [&](const Value& f) { state.controller = readController(f); });
        o.optional("activityPauses", [&](const Value& f) { state.activityPauses = readActivityPauses(f); });
    });
    return state;
}

std::string hexText(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// A SAS address as 16 hexadecimal digits, as the description gives it.
std::string addressText(uint64_t address) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(address));
    return text;
}

Json downloadJson(const KeptDownload& download) {
    Json out = Json::object();
    if (download.deferred) {
        const FirmwareImage& image = *download.deferred;
        out["deferred"] = {{"revision", image.revision},
                           {"size", image.size},
                           {"crc32", image.crc32},
                           {"buffer", image.bufferId}};
    }
    out["activatesOnReset"] = download.deferredOnReset;
    out["saved"] = hexText(download.saved);
    out["savedBuffer"] = download.savedBuffer;
    return out;
}

Json controllerJson(const KeptController& c) {
    Json out = {{"pauseDepth", c.backgroundActivity.pauseDepth},
                {"unmatchedResumes", c.backgroundActivity.unmatchedResumes},
                {"hotPlugPaused", c.backgroundActivity.hotPlugPaused},
                {"pendingImage", hexText(c.pendingImage)}};
    if (c.flashSelector) {
        out["flashSelector"] = *c.flashSelector;
    }
    out["flashes"] = c.flashes;
    out["romToggled"] = c.romToggled;
    out["nvrams"] = Json::array();
    for (const auto& [id, bytes] : c.nvrams) {
        out["nvrams"].push_back({{"id", id}, {"bytes", hexText(bytes)}});
    }
    out["images"] = Json::array();
    for (const auto& [key, bytes] : c.images) {
        out["images"].push_back({{"selector", key.first}, {"index", key.second}, {"bytes", hexText(bytes)}});
    }
    if (!c.bootStrap.empty()) {
        out["bootStrap"] = hexText(c.bootStrap);
    }
    out["scripts"] = Json::array();
    for (const KeptScript& script : c.scripts) {
        Json entry = {{"drive", script.drive}, {"bytes", hexText(script.bytes)}};
        if (script.status) {
            entry["status"] = *script.status;
        }
        out["scripts"].push_back(std::move(entry));
    }
    return out;
}

Json recordJson(const DeviceState& state) {
    Json out = Json::object();
    if (state.revision) {
        out["revision"] = *state.revision;
    }
    if (state.download) {
        out["download"] = downloadJson(*state.download);
    }
    if (state.slotRevision) {
        out["slotRevision"] = *state.slotRevision;
    }
    if (state.controller) {
        out["controller"] = controllerJson(*state.controller);
    }
    if (state.activityPauses) {
        out["activityPauses"] = Json::array();
        for (const KeptActivityPause& pause : *state.activityPauses) {
            out["activityPauses"].push_back({{"address", addressText(pause.address)},
                                             {"pauseDepth", pause.pauseDepth},
                                             {"unmatchedResumes", pause.unmatchedResumes}});
        }
    }
    return out;
}

} // namespace

void readDeviceStateField(const Value& v, StorageDescription& storage) {
    const fs::path file = v.source().folder / v.text();
    std::error_code ec;
    if (v.text().empty() || !fs::is_directory(file.parent_path(), ec)) {
        v.fail(file.string() + " is not in an existing folder");
    }
    storage.deviceState = file.string();
    if (!fs::exists(file, ec)) {
        return;  // a first start
    }
    std::ifstream in(file, std::ios::binary);
    if (!fs::is_regular_file(file, ec) || !in) {
        v.fail(file.string() + " cannot be read");
    }
    try {
        const Json document = readJson(in);
        const Source source{file.string(), file.parent_path()};
        storage.keptStates = readDeviceStates(Value(document, "", source), targetNames(storage));
    } catch (const MalformedJson& e) {
        v.fail(file.string() + ": " + e.what());
    } catch (const DescriptionError& e) {
        v.fail(file.string() + ": " + e.what());
    }
}

DeviceStates readDeviceStates(const Value& document, const std::set<std::string>& names) {
    DeviceStates states;
    document.object([&](Object& o) {
        o.each([&](const std::string& name, const Value& record) {
            if (names.count(name) == 0) {
                record.fail("names no device of the machine");
            }
            states[name] = readRecord(record);
        });
    });
    return states;
}

bool writeDeviceStates(const std::string& file, const DeviceStates& states, std::string* error) {
    Json document = Json::object();
    for (const auto& [name, state] : states) {
        document[name] = recordJson(state);
    }
    // Written beside the file and renamed over it, so that a reader never
    // finds half a file.
    const std::string temporary = file + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << document.dump(1) << '\n';
        out.flush();
        if (!out) {
            *error = temporary + " cannot be written";
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, file, ec);
    if (ec) {
        *error = "cannot rename " + temporary + " to " + file + ": " + ec.message();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace sim::description
