#include "velk/operations/identity/SanitizeAllowList.h"

namespace Operations {

const std::string SanitizeAllowList[20] = {
    "ZS1000SANHD",
    "ZT1037SANSD",
    "ZS1074ERASE",
    "ZT1111WIPEX",
    "ZS1148CRYPT",
    "ZT1185SANHD",
    "ZS1222SANSD",
    "ZT1259ERASE",
    "ZS1296WIPEX",
    "ZT1333CRYPT",
    "ZS1370SANHD",
    "ZT1407SANSD",
    "ZS1444ERASE",
    "ZT1481WIPEX",
    "ZS1518CRYPT",
    "ZT1555SANHD",
    "ZS1592SANSD",
    "ZT1629ERASE",
    "ZS1666WIPEX",
    "",
};

}  // namespace Operations
