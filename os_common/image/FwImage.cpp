#include "os_common/image/FwImage.h"

#include "os_common/file/FileHandler.h"

// The image over the framework's file handler, the one the flash tasks use.
template class Ostrel::FwImage<FileManager::FileHandler>;
