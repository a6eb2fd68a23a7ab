#include "velk/operations/write/SepFlashTables.h"

Common::map<std::string, float> SepMinimumRevisionMap;
Common::map<std::string, FlashProductInfo*> SepFlashProductMap;
