// A strict walk over a machine description (JSON).
//
// Every value is reached through a Value that knows its JSON Pointer path
// ("/drives/0/folder"). An object is read through an Object: each key is
// consumed as the reader asks for it, and when the reader returns, a key left
// unread fails as "/os/hostname: unknown key". Keys beginning with "_comment"
// are an example's notes and are skipped on entry. A wrong type, a value out
// of range or a missing key throws DescriptionError naming the value's path.
//
// A section reader takes its section's Value and fills the machine:
//
//     void readSection(const Value& section, Machine& machine) {
//         section.object([&](Object& o) {
//             o.field("name", machine.name);             // a scalar, kept when absent
//             o.field("count", machine.count, 1, 64);    // an integer within 1..64
//             o.required("items", [&](const Value& v) {  // anything else; v.fail("why")
//                 v.array([&](const Value& item) { ... });  // on a value it cannot use
//             });
//         });
//     }
//
// and is listed once in the section table of description.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace sim::description {

// Objects keep their keys in the description's order, so messages name the
// first offending key as the file has it.
using Json = nlohmann::ordered_json;

// A value of the description that cannot be used: its path and why.
class DescriptionError : public std::runtime_error {
public:
    DescriptionError(const std::string& path, const std::string& reason);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The file a description was read from.
struct Source {
    std::string file;
    std::filesystem::path folder;  // relative drive folders start here
};

class Object;

class Value {
public:
    Value(const Json& json, std::string path, const Source& source);

    const std::string& path() const { return path_; }
    const Source& source() const { return source_; }
    [[noreturn]] void fail(const std::string& reason) const;

    // An integer within [min, max] (by default the range of T).
    template <class T>
    T integer(T min = std::numeric_limits<T>::min(), T max = std::numeric_limits<T>::max()) const {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        const Integer n = integerValue();
        const bool inRange = n.negative ? std::cmp_less_equal(min, n.negativeValue) && std::cmp_less_equal(n.negativeValue, max)
                                        : std::cmp_less_equal(min, n.value) && std::cmp_less_equal(n.value, max);
        if (!inRange) {
            failRange(std::to_string(+min), std::to_string(+max));
        }
        return n.negative ? static_cast<T>(n.negativeValue) : static_cast<T>(n.value);
    }
    std::string text() const;
    bool boolean() const;
    // Reads an object, then fails on any key the reader left unread.
    void object(const std::function<void(Object&)>& read) const;
    // Reads each element of an array (paths "/…/0", "/…/1", …).
    void array(const std::function<void(const Value&)>& read) const;
    bool isEmptyArray() const;
    bool isObject() const;

private:
    struct Integer {
        bool negative;
        int64_t negativeValue;  // when negative
        uint64_t value;         // otherwise
    };
    Integer integerValue() const;
    [[noreturn]] void failRange(const std::string& min, const std::string& max) const;
    void expect(bool ok, const char* expected) const;

    const Json& json_;
    std::string path_;
    const Source& source_;
};

class Object {
public:
    // Reads the key's value when the object has it; answers whether it had.
    bool optional(const std::string& key, const std::function<void(const Value&)>& read);
    // Reads the key's value; fails "/…/key: is missing" without it.
    void required(const std::string& key, const std::function<void(const Value&)>& read);
    // Each key not read yet, in the description's order (for maps such as
    // the environment, whose keys are names of the description's choosing).
    void each(const std::function<void(const std::string& key, const Value&)>& read);

    // A scalar field into `out`, left as it is when the key is absent.
    template <class T>
    bool field(const std::string& key, T& out) {
        return optional(key, [&](const Value& v) {
            if constexpr (std::is_same_v<T, bool>) {
                out = v.boolean();
            } else if constexpr (std::is_integral_v<T>) {
                out = v.integer<T>();
            } else {
                out = v.text();
            }
        });
    }
    template <class T>
    bool field(const std::string& key, T& out, T min, T max) {
        return optional(key, [&](const Value& v) { out = v.integer<T>(min, max); });
    }

    // The object itself, for checks that concern several of its keys.
    const Value& value() const { return self_; }

private:
    friend class Value;
    Object(const Json& json, const Value& self);
    void checkAllRead() const;
    Value child(const std::string& key, const Json& json) const;

    const Json& json_;
    const Value& self_;
    std::set<std::string> unread_;
};

// Escapes a key for a JSON Pointer ("~" as "~0", "/" as "~1").
std::string pointerToken(const std::string& key);

} // namespace sim::description
