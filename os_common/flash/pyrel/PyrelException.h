#pragma once

#include <string>
#include <utility>

#include "os_common/exception_handling/RuntimeExceptionBase.h"

// Declares a nested exception class of the flash-script classes: a fixed
// text, to which the thrower appends its detail, and the throw's location.
#define OSTREL_PYREL_EXCEPTION(Name, Text)                                                                         \
    class Name : public RuntimeExceptionBase {                                                                     \
    public:                                                                                                        \
        Name(std::string file, int32_t line) : RuntimeExceptionBase(Text, std::move(file), line) {}                \
    };
