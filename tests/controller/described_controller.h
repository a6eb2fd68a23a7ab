#pragma once
// The sample machine with one more object in ctrl0's "ciss" description,
// written to a scratch file and loaded, so that a test reaches a described
// controller field through the description reader.

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/sample_machine.h"

namespace describedtest {

inline std::filesystem::path SourceRoot()
{
    return testsupport::SourceDir();
}

// Loads the sample machine with each `json` as ctrl0's `key` object (in
// place of the sample's own, when it has one); the drive folders stay those
// of the sample. The scratch file goes at `path`. `edit`, when given, may
// change the rest of the description before it is written. (Compiled once,
// in tests/support/descriptions, with the JSON reader.)
bool LoadSampleWithKeys(const std::vector<std::pair<std::string, std::string>>& keys,
                        const std::filesystem::path& path, std::string* error,
                        const std::function<void(nlohmann::ordered_json&)>& edit = {});

inline bool LoadSampleWith(const std::string& key, const std::string& json, const std::filesystem::path& path,
                           std::string* error)
{
    return LoadSampleWithKeys({{key, json}}, path, error);
}

// A scratch file name of this process.
inline std::filesystem::path ScratchDescription(const std::string& stem)
{
    return std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".json");
}

}  // namespace describedtest
