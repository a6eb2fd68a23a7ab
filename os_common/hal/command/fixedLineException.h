#pragma once

#include <string>
#include <utility>

#include "os_common/exception_handling/RuntimeExceptionBase.h"

// Declares a nested exception class with a fixed message and a fixed source
// line; the thrower passes its source file.
#define HAL_FIXED_LINE_EXCEPTION(Name, Text, Line)                                                                 \
    class Name : public RuntimeExceptionBase {                                                                     \
    public:                                                                                                        \
        explicit Name(std::string file) : RuntimeExceptionBase(Text, std::move(file), Line) {}                     \
    };
