/*
 * Defines, as one std::string each, the XML element and attribute paths, element names, fixed
 * texts and firmware image names that the header declares. They are dynamically initialized
 * namespace-scope objects, so a static initializer in another source file that reads one depends
 * on the order in which the files are initialized.
 */
#include "os_common/xml/file/XmlFileConstants.h"

namespace Ostrel {

const std::string fileNamePath = "/filename";
const std::string supportKeysPath = "/sw_keys/sw_keys_and";
const std::string expectedPathPath = "/sw_keys/sw_keys_and/sw_key/sw_key_expectedpath";
const std::string namePath = "/name/name_xlate";
const std::string altNamePath = "/alt_name/alt_name_xlate";
const std::string versionPath = "/version/value";
const std::string langAttribute = "lang";
const std::string categoryPath = "/category/key";
const std::string hostCategoryKey = "2900214";
const std::string onlinePath = "installation/install/install_caps/online";
const std::string dependenciesName = "dependencies";
const std::string recursiveSuffix = "recursive";
const std::string deferSuffix = "defer";
const std::string userOptionsName = "user_options";
const std::string discoveryVersion = "2.0.2.0";
// A minimal task document with a single install capability. Its online attribute sits at the
// installation/install/install_caps element path that onlinePath names.
const std::string defaultTaskXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<task>\n"
                                   "  <installation>\n"
                                   "    <install>\n"
                                   "      <install_caps online=\"yes\"/>\n"
                                   "    </install>\n"
                                   "  </installation>\n"
                                   "</task>\n";
const std::string firmwareFileSuffix = ".fw";
const std::string controllerImageKind = "ctrl";
const std::string sepImageKind = "sep";
const std::string diskImageKind = "disk";

} // namespace Ostrel
