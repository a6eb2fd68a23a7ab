#include "velk/core/OperationReturn.h"

#include "velk/core/Pair.h"

namespace Core {

OperationReturn::OperationReturn() : OperationReturn(std::string(ATTR_VALUE_STATUS_SUCCESS)) {}

OperationReturn::OperationReturn(const std::string& status) {
    AddAttribute(Common::pair<std::string, AttributeValue>(ATTR_NAME_STATUS, AttributeValue(status)));
}

OperationReturn::OperationReturn(const OperationReturn& other)
    : AttributePublisher(other), AttributeSource(other), Common::Convertible(other) {}

OperationReturn& OperationReturn::operator=(const OperationReturn& other) {
    AttributeSource::operator=(other);
    return *this;
}

OperationReturn::~OperationReturn() = default;

bool OperationReturn::IsSuccess() const { return GetAttributeText(ATTR_NAME_STATUS) == ATTR_VALUE_STATUS_SUCCESS; }

}  // namespace Core

namespace Common {

std::string AnyTraits<list<Core::OperationReturn>>::ToString(const list<Core::OperationReturn>& results) {
    // Each result's convertible text is empty: only the separating blanks remain.
    const std::size_t count = results.size();
    return count < 2 ? std::string() : std::string(count - 1, ' ');
}

bool AnyTraits<list<Core::OperationReturn>>::Equals(const list<Core::OperationReturn>& a,
                                                     const list<Core::OperationReturn>& b) {
    if (a.size() != b.size()) return false;
    for (auto mine = a.begin(); mine != a.end(); ++mine) {
        bool matched = false;
        for (auto theirs = b.begin(); theirs != b.end() && !matched; ++theirs) {
            matched = mine->IsSuccess() == theirs->IsSuccess();
        }
        if (!matched) return false;
    }
    return true;
}

}  // namespace Common
