// The device-node fields of the storage section: an adapter's "node" and
// "ide", and the IDE controllers whose channels adapters are.
#include <set>

#include "storage_fields.h"

namespace sim::description {

namespace {

// A property text: not empty, without NUL (the configuration manager ends
// texts and lists with NULs).
std::string readPropertyText(const Value& v) {
    std::string text = v.text();
    if (text.empty() || text.find('\0') != std::string::npos) {
        v.fail("is empty or holds a NUL");
    }
    return text;
}

// "ENUMERATOR\DEVICE\INSTANCE": printable ASCII without blanks or "#" (an
// interface path writes its "\" as "#"), at most 200 characters.
std::string readInstanceId(const Value& v) {
    std::string id = v.text();
    size_t separators = 0;
    bool printable = !id.empty() && id.size() <= 200;
    for (char c : id) {
        printable = printable && c > ' ' && c < 0x7F && c != '#';
        separators += c == '\\' ? 1 : 0;
    }
    if (!printable || separators != 2 || id.front() == '\\' || id.back() == '\\' ||
        id.find("\\\\") != std::string::npos) {
        v.fail("\"" + id + "\" is not an instance id (ENUMERATOR\\DEVICE\\INSTANCE of printable characters without "
                           "blanks or \"#\", at most 200)");
    }
    return id;
}

} // namespace

NodeDescription readNode(const Value& v) {
    NodeDescription node;
    v.object([&](Object& o) {
        o.optional("instanceId", [&](const Value& f) { node.instanceId = readInstanceId(f); });
        o.optional("description", [&](const Value& f) { node.description = readPropertyText(f); });
        o.optional("driverVersion", [&](const Value& f) { node.driverVersion = readPropertyText(f); });
        o.optional("location", [&](const Value& f) { node.location = readPropertyText(f); });
        o.optional("uiNumber", [&](const Value& f) { node.uiNumber = f.integer<uint32_t>(); });
        o.optional("hardwareIds", [&](const Value& f) {
            std::vector<std::string> ids;
            f.array([&](const Value& id) { ids.push_back(readPropertyText(id)); });
            if (ids.empty()) {
                f.fail("needs at least one hardware id");
            }
            node.hardwareIds = std::move(ids);
        });
    });
    return node;
}

std::vector<IdeControllerDescription> readIdeControllers(const Value& v) {
    std::vector<IdeControllerDescription> controllers;
    std::set<std::string> names;
    v.array([&](const Value& entry) {
        IdeControllerDescription c;
        entry.object([&](Object& o) {
            o.required("name", [&](const Value& f) {
                c.name = f.text();
                if (!names.insert(c.name).second) {
                    f.fail("another IDE controller is named \"" + c.name + "\"");
                }
            });
            o.required("pci", [&](const Value& f) { c.pci = readPci(f); });
            o.optional("service", [&](const Value& f) { c.service = readPropertyText(f); });
            o.optional("node", [&](const Value& f) { c.node = readNode(f); });
        });
        controllers.push_back(std::move(c));
    });
    return controllers;
}

const IdeControllerDescription* findIdeController(const std::vector<IdeControllerDescription>& controllers,
                                                  const std::string& name) {
    for (const IdeControllerDescription& c : controllers) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

IdeChannelDescription readIdeChannel(const Value& v, const std::vector<IdeControllerDescription>& controllers) {
    IdeChannelDescription channel;
    v.object([&](Object& o) {
        o.required("controller", [&](const Value& f) {
            channel.controller = f.text();
            if (findIdeController(controllers, channel.controller) == nullptr) {
                f.fail("\"" + channel.controller + "\" names no IDE controller of /storage/ideControllers");
            }
        });
        o.required("channel", [&](const Value& f) { channel.channel = f.integer<uint8_t>(0, 1); });
    });
    return channel;
}

} // namespace sim::description
