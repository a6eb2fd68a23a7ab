#pragma once

#include <string>

// Element paths, names and fixed texts of the installer's XML files (the
// component description, TASK.xml, the selection and discovery files) and of
// the firmware image file names.
namespace Ostrel {

extern const std::string fileNamePath;
extern const std::string supportKeysPath;
extern const std::string expectedPathPath;
extern const std::string namePath;
extern const std::string altNamePath;
extern const std::string versionPath;
extern const std::string langAttribute;
extern const std::string categoryPath;
extern const std::string hostCategoryKey;
extern const std::string onlinePath;
extern const std::string dependenciesName;
extern const std::string recursiveSuffix;
extern const std::string deferSuffix;
extern const std::string userOptionsName;
extern const std::string discoveryVersion;
extern const std::string defaultTaskXml;
extern const std::string firmwareFileSuffix;
extern const std::string controllerImageKind;
extern const std::string sepImageKind;
extern const std::string diskImageKind;

} // namespace Ostrel
