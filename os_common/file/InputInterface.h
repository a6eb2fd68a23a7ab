#pragma once

#include <string>

#include "os_common/generic/IOInterface.h"

// Something that gives bytes.
class ReadInterface : public IOBase {
public:
    // Reads up to count bytes into the buffer; the number read.
    virtual int read(char* buffer, int count) = 0;
    // Everything from the current position to the end.
    virtual std::string readAll() = 0;
};

class InputStreamableInterface : public ReadInterface {};
