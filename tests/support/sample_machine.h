// Where the source tree and the example machine's description are: the
// folder ctest names for the tests, else the one above this file's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline std::filesystem::path SourceDir()
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    return source != nullptr ? std::filesystem::path(source)
                             : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

inline std::string SampleMachinePath()
{
    return (SourceDir() / "examples" / "machine" / "machine.json").string();
}

// Makes the paths a description gives relative to itself (its drives'
// folders, its devices' firmware image files) absolute, taken from `folder`,
// so that a copy of the description written elsewhere finds the same files.
template <class Json>
void AnchorDescriptionPaths(Json& description, const std::filesystem::path& folder)
{
    const auto anchor = [&](Json& value) {
        const std::filesystem::path path = value.template get<std::string>();
        if (path.is_relative()) value = (folder / path).string();
    };
    if (description.is_object() && description.contains("drives")) {
        for (auto& drive : description["drives"]) {
            if (drive.contains("folder")) anchor(drive["folder"]);
        }
    }
    const auto visit = [&](auto& self, Json& value) -> void {
        if (value.is_object()) {
            if (value.contains("firmwareImages") && value["firmwareImages"].is_array()) {
                for (auto& image : value["firmwareImages"]) {
                    if (image.is_object() && image.contains("file") && image["file"].is_string()) anchor(image["file"]);
                }
            }
            for (auto& member : value) self(self, member);
        } else if (value.is_array()) {
            for (auto& member : value) self(self, member);
        }
    };
    if (description.contains("storage")) visit(visit, description["storage"]);
}

}  // namespace testsupport
