// Where the source tree and the example machine's description are: the
// folder ctest names for the tests, else the one above this file's.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// The compiler may record this file's path relative to the build folder
// (a compiler cache does), which is where the test programs are built: a
// relative path is taken from the running program's folder.
inline std::filesystem::path SourceDir()
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    if (source != nullptr) {
        return source;
    }
    std::filesystem::path file(__FILE__);
    if (file.is_relative()) {
        std::error_code error;
        file = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / file;
    }
    return file.lexically_normal().parent_path().parent_path().parent_path();
}

// The example machine's description; a test fails when the source tree is
// not where SourceDir looked.
inline std::string SampleMachinePath()
{
    const std::filesystem::path path = SourceDir() / "examples" / "machine" / "machine.json";
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << "the source tree was not found: no " << path
                      << "; run the tests through ctest, or set OSTREL_SOURCE_DIR to the source tree";
    }
    return path.string();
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
