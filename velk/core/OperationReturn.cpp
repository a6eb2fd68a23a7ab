#include "velk/core/OperationReturn.h"

#include "velk/core/ListValueTraits.h"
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
    return Detail::BlanksBetween(results.size());
}

bool AnyTraits<list<Core::OperationReturn>>::Equals(const list<Core::OperationReturn>& a,
                                                     const list<Core::OperationReturn>& b) {
    return Detail::EachHasPartner(a, b, [](const Core::OperationReturn& mine, const Core::OperationReturn& theirs) {
        return mine.IsSuccess() == theirs.IsSuccess();
    });
}

}  // namespace Common
