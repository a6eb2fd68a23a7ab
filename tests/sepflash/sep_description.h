// The machine description of an enclosure processor on ctrl0, as the
// enclosure-processor flash tests describe theirs.
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace septest {

// Processor `number` ("ctrl0sep<number>"): its product (the device pads it to
// 16 characters), revision, placement and images; its SAS address is
// 5000C50000AB and the number in four hex digits unless `naa` names another.
inline nlohmann::ordered_json ProcessorDescription(unsigned number, const std::string& product,
                                                   const std::string& revision,
                                                   const nlohmann::ordered_json& placement,
                                                   const nlohmann::ordered_json& images, const std::string& naa = "")
{
    char address[17];
    std::snprintf(address, sizeof address, "5000C50000AB%04X", number);
    return {{"name", "ctrl0sep" + std::to_string(number)},
            {"number", number},
            {"kind", "enclosure"},
            {"identity",
             {{"vendor", "SIMVEND"},
              {"product", product},
              {"revision", revision},
              {"serial", "SEP" + std::to_string(number)},
              {"naa", naa.empty() ? std::string(address) : naa}}},
            {"placement", placement},
            {"firmwareImages", images}};
}

}  // namespace septest
