#pragma once
// Text and equality shared by the list values an Any holds (lists of
// attribute values, lists of operation results).

#include "velk/core/List.h"

#include <cstddef>
#include <string>

namespace Common::Detail {

// Each element's convertible text is empty: only the separating blanks of
// count elements remain.
inline std::string BlanksBetween(std::size_t count) {
    return count < 2 ? std::string() : std::string(count - 1, ' ');
}

// Same length, and every element of a has an element of b for which
// same(element of a, element of b) holds; order is not considered.
template <class T, class Same>
bool EachHasPartner(const list<T>& a, const list<T>& b, Same same) {
    if (a.size() != b.size()) return false;
    for (auto mine = a.begin(); mine != a.end(); ++mine) {
        bool matched = false;
        for (auto theirs = b.begin(); theirs != b.end() && !matched; ++theirs) matched = same(*mine, *theirs);
        if (!matched) return false;
    }
    return true;
}

}  // namespace Common::Detail
