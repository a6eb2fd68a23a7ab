// The sample machine with objects of ctrl0's "ciss" description replaced,
// written to a scratch file and loaded.

#include "controller/described_controller.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/testing.h"
#include "support/sample_machine.h"
#include "velk/system/CommandCache.h"

namespace describedtest {

bool LoadSampleWithKeys(const std::vector<std::pair<std::string, std::string>>& keys,
                        const std::filesystem::path& path, std::string* error,
                        const std::function<void(nlohmann::ordered_json&)>& edit)
{
    const std::filesystem::path sample = SourceRoot() / "examples" / "machine";
    std::ifstream in(sample / "machine.json");
    nlohmann::ordered_json description = nlohmann::ordered_json::parse(in);
    testsupport::AnchorDescriptionPaths(description, sample);
    nlohmann::ordered_json* ciss = nullptr;
    for (auto& adapter : description["storage"]["adapters"]) {
        if (ciss == nullptr && adapter.contains("ciss")) {
            ciss = &adapter["ciss"];
        }
    }
    if (ciss == nullptr) {
        *error = "no ciss object in the sample machine";
        return false;
    }
    for (const auto& [key, json] : keys) {
        (*ciss)[key] = nlohmann::ordered_json::parse(json);
    }
    if (edit) {
        edit(description);
    }
    std::ofstream(path) << description.dump(2);
    plat::test::resetMachine();
    Core::SysMod::SetCommandCacheEnabled(false);
    return plat::test::loadMachine(path.string(), error);
}

}  // namespace describedtest
