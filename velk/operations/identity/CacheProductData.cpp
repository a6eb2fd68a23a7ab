/*
 * Defines the product tables that the cache publishers and the requery flag compare controller
 * name codes and firmware versions against. The tables pair name codes with two-decimal version
 * texts and also list the two non-RAID personalities and the requery controller with its minimum
 * version. A helper turns version texts into numbers for comparison.
 */
#include "velk/operations/identity/CacheProductData.h"

#include <cstdlib>

#include "velk/operations/identity/ControllerProductCodes.h"

namespace Operations {

const std::array<ControllerVersionRow, 7> SurfaceAnalysisUpdateRows = {{
    {ATTR_VALUE_CONTROLLER_NAME_ZMX_DRAVIK_01, "2.50"},
    {ATTR_VALUE_CONTROLLER_NAME_ZMX_DRAVIK_02, "2.50"},
    {ATTR_VALUE_CONTROLLER_NAME_USTRILA_01, "1.80"},
    {ATTR_VALUE_CONTROLLER_NAME_USTRILA_02, "1.80"},
    {ATTR_VALUE_CONTROLLER_NAME_PELVANE_01, "3.10"},
    {ATTR_VALUE_CONTROLLER_NAME_PELVANE_02, "3.10"},
    {ATTR_VALUE_CONTROLLER_NAME_GRATCHEL_01, "1.25"},
}};

const ControllerVersionRow LargeTransformationCacheRow = {ATTR_VALUE_CONTROLLER_NAME_SULVANE_01, "3.00"};

const std::array<const char*, 2> QuindorNonRaidPersonalities = {
    ATTR_VALUE_CONTROLLER_NAME_QUINDOR_05,
    ATTR_VALUE_CONTROLLER_NAME_QUINDOR_06,
};

const char* const RequeryCommandController = ATTR_VALUE_CONTROLLER_NAME_BREVINO_02;
const char* const ToskaryRequeryMinimumVersion = "5.00";

// std::atof parses only the leading number, so "2.50" and "2.5" both give 2.5, "1.80b" gives 1.8,
// and text with no leading number gives 0.
float FirmwareVersionNumber(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

}  // namespace Operations
