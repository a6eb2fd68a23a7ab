// The "files" section: files of the machine's drives that carry a version
// resource.
#include <set>

#include "../ascii.h"
#include "sections.h"
#include "storage_fields.h"

namespace sim::description {

void readFiles(const Value& files, Machine& machine) {
    std::set<std::string> paths;
    files.array([&](const Value& entry) {
        FileVersion file;
        entry.object([&](Object& o) {
            o.required("path", [&](const Value& f) {
                file.path = f.text();
                const std::string& p = file.path;
                if (p.size() < 4 || p[1] != ':' || p[2] != '\\' || machine.drive(p[0]) == nullptr) {
                    f.fail("\"" + p + "\" is not a full path of a file on a described drive");
                }
                if (!paths.insert(asciiUpper(p)).second) {
                    f.fail("another entry describes \"" + p + "\"");
                }
            });
            o.required("fileVersion", [&](const Value& f) {
                file.fileVersion = f.text();
                if (file.fileVersion.find('\0') != std::string::npos) {
                    f.fail("holds a NUL");
                }
            });
            o.optional("language", [&](const Value& f) { file.language = static_cast<uint16_t>(readHex(f, 4)); });
            o.optional("codePage", [&](const Value& f) { file.codePage = static_cast<uint16_t>(readHex(f, 4)); });
        });
        machine.files.push_back(std::move(file));
    });
}

} // namespace sim::description
