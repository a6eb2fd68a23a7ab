/*
 * Builds attribute values by wrapping each accepted type in a Common::Any. Text and text equality
 * come from the held value: a held text is read in place and anything else is converted. It also
 * gives text and equality to lists and maps of values held in an Any; their elements are compared
 * through their Any, so the types must match as well as the values.
 */
#include "velk/core/AttributeValue.h"

#include "velk/core/ListValueTraits.h"
#include "velk/core/OperationReturn.h"

namespace Core {

AttributeValue::AttributeValue() : value_(std::string()) {}
// Stored as std::string, not as a text pointer, so such values compare by content and read back
// with GetValue<std::string>.
AttributeValue::AttributeValue(const char* text) : value_(text == nullptr ? std::string() : std::string(text)) {}
AttributeValue::AttributeValue(const std::string& text) : value_(text) {}
AttributeValue::AttributeValue(std::string&& text) : value_(std::move(text)) {}
AttributeValue::AttributeValue(unsigned char number) : value_(number) {}
AttributeValue::AttributeValue(unsigned short number) : value_(number) {}
AttributeValue::AttributeValue(int number) : value_(number) {}
AttributeValue::AttributeValue(unsigned int number) : value_(number) {}
// Any keeps this as unsigned long long where both types have the same size, so GetValue<unsigned
// long> and GetValue<unsigned long long> both find it.
AttributeValue::AttributeValue(unsigned long number) : value_(number) {}
AttributeValue::AttributeValue(unsigned long long number) : value_(number) {}
AttributeValue::AttributeValue(double number) : value_(number) {}
AttributeValue::AttributeValue(BmicCommand* command) : value_(command) {}
AttributeValue::AttributeValue(ScsiCommand* command) : value_(command) {}
AttributeValue::AttributeValue(Interface::SysMod::Command::SCSIRequest* request) : value_(request) {}
AttributeValue::AttributeValue(Interface::SysMod::Command::ATARequest* request) : value_(request) {}
AttributeValue::AttributeValue(const Common::list<AttributeValue>& values) : value_(values) {}
AttributeValue::AttributeValue(const Common::list<OperationReturn>& results) : value_(results) {}
AttributeValue::AttributeValue(const Common::map<std::string, AttributeValue>& values) : value_(values) {}
AttributeValue::AttributeValue(const Common::Any& value) : value_(value) {}
AttributeValue::AttributeValue(const AttributeValue& other) : Common::Convertible(other), value_(other.value_) {}

AttributeValue::AttributeValue(AttributeValue&& other) noexcept
    : Common::Convertible(other), value_(std::move(other.value_)) {}

// Only the held value is assigned; the base part is left as it is.
AttributeValue& AttributeValue::operator=(const AttributeValue& other) {
    value_ = other.value_;
    return *this;
}

AttributeValue& AttributeValue::operator=(AttributeValue&& other) noexcept {
    value_ = std::move(other.value_);
    return *this;
}

AttributeValue::~AttributeValue() = default;

std::string AttributeValue::ToString() const { return value_.ToString(); }

// Compares the text form, so a number equals its decimal text: AttributeValue(5) == "5" holds,
// while the two Any values differ in type and are unequal.
bool AttributeValue::operator==(const std::string& text) const {
    std::string converted;
    return TextIn(converted) == text;
}

bool AttributeValue::HasEmptyText() const {
    std::string converted;
    return TextIn(converted).empty();
}

// The returned reference points into this value or into converted, so it is valid only while both
// stay alive and unchanged.
const std::string& AttributeValue::TextIn(std::string& converted) const {
    if (const std::string* held = value_.Peek<std::string>()) return *held;
    converted = value_.ToString();
    return converted;
}

// Any value that is not a list yields an empty list.
Common::list<AttributeValue> AttributeValue::ToList() const { return value_.Get<Common::list<AttributeValue>>(); }

}  // namespace Core

namespace Common {

std::string AnyTraits<list<Core::AttributeValue>>::ToString(const list<Core::AttributeValue>& values) {
    return Detail::BlanksBetween(values.size());
}

bool AnyTraits<list<Core::AttributeValue>>::Equals(const list<Core::AttributeValue>& a,
                                                    const list<Core::AttributeValue>& b) {
    return Detail::EachHasPartner(a, b, [](const Core::AttributeValue& mine, const Core::AttributeValue& theirs) {
        return mine.GetAny() == theirs.GetAny();
    });
}

std::string AnyTraits<map<std::string, Core::AttributeValue>>::ToString(const map<std::string, Core::AttributeValue>&) {
    return std::string();
}

bool AnyTraits<map<std::string, Core::AttributeValue>>::Equals(const map<std::string, Core::AttributeValue>& a,
                                                               const map<std::string, Core::AttributeValue>& b) {
    // The size check catches keys that only b has, since the loop walks a's keys alone.
    if (a.size() != b.size()) return false;
    for (auto mine = a.begin(); mine != a.end(); ++mine) {
        auto theirs = b.find(mine->first);
        if (theirs == b.end() || !(mine->second.GetAny() == theirs->second.GetAny())) return false;
    }
    return true;
}

}  // namespace Common
