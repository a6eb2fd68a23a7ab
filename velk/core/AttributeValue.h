#pragma once
// The value of an attribute: one Common::Any, nearly always a text, sometimes
// a number, a command or request pointer, a list of values, a list of
// operation results or a map of name to value. A default value holds empty
// text (not an empty Any), so an absent attribute reads as empty text.

#include "velk/core/Any.h"
#include "velk/core/Convertible.h"
#include "velk/core/List.h"
#include "velk/core/Map.h"

#include <string>

class BmicCommand;
class ScsiCommand;
namespace Interface::SysMod::Command {
struct SCSIRequest;
struct ATARequest;
}  // namespace Interface::SysMod::Command

namespace Core {
class AttributeValue;
class OperationReturn;
}  // namespace Core

namespace Common {

// A list of values reads as one blank between each two elements (each
// element's own convertible text is empty); it equals a list of the same
// length whose elements include an equal value for each of its own.
template <>
struct AnyTraits<list<Core::AttributeValue>> {
    static std::string ToString(const list<Core::AttributeValue>& values);
    static bool Equals(const list<Core::AttributeValue>& a, const list<Core::AttributeValue>& b);
};

// A list of results reads as for values; it equals a list of the same length
// holding, for each of its results, one with the same success.
template <>
struct AnyTraits<list<Core::OperationReturn>> {
    static std::string ToString(const list<Core::OperationReturn>& results);
    static bool Equals(const list<Core::OperationReturn>& a, const list<Core::OperationReturn>& b);
};

// A map of values reads as empty text; it equals a map of the same size that
// has every one of its keys with an equal value.
template <>
struct AnyTraits<map<std::string, Core::AttributeValue>> {
    static std::string ToString(const map<std::string, Core::AttributeValue>& values);
    static bool Equals(const map<std::string, Core::AttributeValue>& a,
                       const map<std::string, Core::AttributeValue>& b);
};

}  // namespace Common

namespace Core {

class AttributeValue : public Common::Convertible {
public:
    AttributeValue();
    AttributeValue(const char* text);  // a null pointer is empty text
    AttributeValue(const std::string& text);
    AttributeValue(std::string&& text);  // taken over, not copied
    AttributeValue(unsigned char number);
    AttributeValue(unsigned short number);
    AttributeValue(int number);
    AttributeValue(unsigned int number);
    AttributeValue(unsigned long number);  // the platform's 64-bit integer
    AttributeValue(unsigned long long number);
    AttributeValue(double number);
    AttributeValue(BmicCommand* command);
    AttributeValue(ScsiCommand* command);
    AttributeValue(Interface::SysMod::Command::SCSIRequest* request);
    AttributeValue(Interface::SysMod::Command::ATARequest* request);
    AttributeValue(const Common::list<AttributeValue>& values);
    AttributeValue(const Common::list<OperationReturn>& results);
    AttributeValue(const Common::map<std::string, AttributeValue>& values);
    explicit AttributeValue(const Common::Any& value);
    AttributeValue(const AttributeValue& other);
    // Takes the other's value over; the other is left holding nothing.
    AttributeValue(AttributeValue&& other) noexcept;
    AttributeValue& operator=(const AttributeValue& other);
    AttributeValue& operator=(AttributeValue&& other) noexcept;
    ~AttributeValue() override;

    // The held value's text. (The convertible text of the base stays empty:
    // this const text hides the base's virtual one on purpose, which the
    // compiler would otherwise warn about.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    std::string ToString() const;
#pragma GCC diagnostic pop

    bool operator==(const std::string& text) const;
    // Whether the text is empty, without making a copy of a held text.
    bool HasEmptyText() const;
    // The held text itself when the value is a text, else the value's text
    // made in `converted`: the text read without a copy where it can be.
    const std::string& TextIn(std::string& converted) const;

    // A copy of the held value when it is a T, else a default T.
    template <class T>
    T GetValue() const {
        return value_.Get<T>();
    }
    Common::list<AttributeValue> ToList() const;

    const Common::Any& GetAny() const { return value_; }

private:
    Common::Any value_;
};

}  // namespace Core
