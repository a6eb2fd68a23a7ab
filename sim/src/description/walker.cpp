/*
 * Walks a parsed description strictly, carrying each value's JSON Pointer path so every failure
 * names where it is. Value checks a value's type and hands typed reads, nested Objects or array
 * elements to reader callbacks. Object tracks which keys are still unread from its construction
 * until checkAllRead, which Value::object runs after the reader returns. Values and Objects hold
 * references into the Json, the parent Value and the Source, so none may outlive the call that
 * made it.
 */
#include "walker.h"

namespace sim::description {
namespace {

constexpr const char* kCommentPrefix = "_comment";

// A key is a comment when it starts with the prefix, so "_comment", "_comment2" and "_comments"
// all count.
bool isComment(const std::string& key) { return key.rfind(kCommentPrefix, 0) == 0; }

// The path as a message shows it: the top level is "/".
std::string shown(const std::string& path) { return path.empty() ? "/" : path; }

// What a JSON value is, in the words of the messages.
std::string kindOf(const Json& json) {
    switch (json.type()) {
    case Json::value_t::number_float:
        return "a fraction";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "an integer";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::boolean:
        return "true or false";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    default:
        return "null";
    }
}

} // namespace

// The message and the stored path both use the shown form, so an error at the top level reads "/:
// reason".
DescriptionError::DescriptionError(const std::string& path, const std::string& reason)
    : std::runtime_error(shown(path) + ": " + reason), path_(shown(path)) {}

// One pass escapes each character on its own, so "a/b" becomes "a~1b" and "~1" becomes "~01",
// which cannot be mistaken for an escaped slash.
std::string pointerToken(const std::string& key) {
    std::string token;
    for (const char c : key) {
        if (c == '~') {
            token += "~0";
        } else if (c == '/') {
            token += "~1";
        } else {
            token += c;
        }
    }
    return token;
}

Value::Value(const Json& json, std::string path, const Source& source)
    : json_(json), path_(std::move(path)), source_(source) {}

void Value::fail(const std::string& reason) const { throw DescriptionError(path_, reason); }

void Value::failRange(const std::string& min, const std::string& max) const {
    fail(json_.dump() + " is out of range " + min + ".." + max);
}

void Value::expect(bool ok, const char* expected) const {
    if (!ok) {
        fail(std::string("expected ") + expected + ", found " + kindOf(json_));
    }
}

// Splits the number so the range check in integer() never converts a huge unsigned or a negative
// value first. A non-negative signed number goes to the unsigned side, so 5 reads the same
// whichever way it is stored.
Value::Integer Value::integerValue() const {
    expect(json_.is_number_integer(), "an integer");
    if (json_.is_number_unsigned()) {
        return {false, 0, json_.get<uint64_t>()};
    }
    const int64_t value = json_.get<int64_t>();
    return value < 0 ? Integer{true, value, 0} : Integer{false, 0, static_cast<uint64_t>(value)};
}

std::string Value::text() const {
    expect(json_.is_string(), "a text");
    return json_.get<std::string>();
}

bool Value::boolean() const {
    expect(json_.is_boolean(), "true or false");
    return json_.get<bool>();
}

// If the reader throws, the unread check is skipped and the reader's own error propagates.
void Value::object(const std::function<void(Object&)>& read) const {
    expect(json_.is_object(), "an object");
    Object object(json_, *this);
    read(object);
    object.checkAllRead();
}

void Value::array(const std::function<void(const Value&)>& read) const {
    expect(json_.is_array(), "an array");
    for (size_t i = 0; i < json_.size(); ++i) {
        read(Value(json_[i], path_ + "/" + std::to_string(i), source_));
    }
}

bool Value::isEmptyArray() const { return json_.is_array() && json_.empty(); }

bool Value::isObject() const { return json_.is_object(); }

// Comment keys never enter the unread set, so checkAllRead ignores them and each never offers
// them.
Object::Object(const Json& json, const Value& self) : json_(json), self_(self) {
    for (const auto& item : json_.items()) {
        if (!isComment(item.key())) {
            unread_.insert(item.key());
        }
    }
}

Value Object::child(const std::string& key, const Json& json) const {
    return Value(json, self_.path() + "/" + pointerToken(key), self_.source());
}

bool Object::optional(const std::string& key, const std::function<void(const Value&)>& read) {
    auto it = json_.find(key);
    // A comment key counts as absent even when present, so a reader cannot consume notes by name.
    if (it == json_.end() || isComment(key)) {
        return false;
    }
    unread_.erase(key);
    read(child(key, *it));
    return true;
}

void Object::required(const std::string& key, const std::function<void(const Value&)>& read) {
    if (!optional(key, read)) {
        throw DescriptionError(self_.path() + "/" + pointerToken(key), "is missing");
    }
}

void Object::each(const std::function<void(const std::string& key, const Value&)>& read) {
    for (const auto& item : json_.items()) {
        // Erasing first marks the key read and also skips keys already read or never listed, such
        // as comments.
        if (unread_.erase(item.key()) != 0) {
            read(item.key(), child(item.key(), item.value()));
        }
    }
}

void Object::checkAllRead() const {
    // Reported in the description's order, so the first unknown key is named.
    for (const auto& item : json_.items()) {
        if (unread_.count(item.key()) != 0) {
            throw DescriptionError(self_.path() + "/" + pointerToken(item.key()), "unknown key");
        }
    }
}

} // namespace sim::description
