/*
 * Implements the pointer ordering: both pointers must be non-null, then the identity texts are
 * compared with std::string's less-than.
 */
#include "os_common/generic/UniqueInterface.h"

namespace {
constexpr const char* kSourceFile = "..\\os_common\\generic\\uniqueInterface";
}

bool UniqueInterface::compare_ptr::operator()(const UniqueInterface* left, const UniqueInterface* right) const
{
    if (left == nullptr || right == nullptr) {
        throw InvalidNullIDPointer(kSourceFile, __LINE__);
    }
    return left->getId() < right->getId();
}
