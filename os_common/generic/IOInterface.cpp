#include "os_common/generic/IOInterface.h"

#include <cstring>

// Measures the text with strlen and forwards it to the length-taking write.
int WriteInterface::write(const char* text)
{
    if (text == nullptr) {
        return -1;
    }
    return write(text, static_cast<int>(std::strlen(text)));
}
