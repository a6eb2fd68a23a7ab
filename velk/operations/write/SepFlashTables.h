#pragma once
// The enclosure-processor flash's two process-wide tables by product id: the
// lowest firmware revision it flashes over, and its flash parameters. Both
// are empty when the library loads; the flash fills each on its first use,
// after which they are only read, under the device tree's lock.

#include <string>

#include "velk/core/Map.h"

struct FlashProductInfo;

extern Common::map<std::string, float> SepMinimumRevisionMap;
extern Common::map<std::string, FlashProductInfo*> SepFlashProductMap;
