#pragma once

#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"

// An object with an identity text; pointers to such objects are ordered by it.
class UniqueInterface {
public:
    virtual std::string getId() const = 0;
    virtual ~UniqueInterface() = default;

    // Orders pointers by identity text (byte-wise; a proper prefix first).
    struct compare_ptr {
        class InvalidNullIDPointer : public RuntimeExceptionBase {
        public:
            InvalidNullIDPointer(const std::string& file, int32_t line)
                : RuntimeExceptionBase("NULL pointers are not allowed", file, line)
            {
            }
        };

        bool operator()(const UniqueInterface* left, const UniqueInterface* right) const;
    };
};
