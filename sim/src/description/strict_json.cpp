/*
 * Parses JSON text into a Json tree through nlohmann's SAX interface, refusing a key repeated
 * within one object and nesting deeper than kMaxDepth. StrictBuilder keeps a stack of the open
 * objects and arrays, each with its path. Each scalar or new container goes into the innermost
 * one, under the key last seen or at the end of an array, and closing a container pops it. The
 * same paths label the errors, so a duplicate key or an out-of-range number is reported where it
 * sits, as in /adapters/2/name.
 */
#include "strict_json.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim::description {
namespace {

// Builds the document while keeping the path of the value being read.
class StrictBuilder : public nlohmann::json_sax<Json> {
public:
    explicit StrictBuilder(Json& root) : root_(root) {}

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t& v) override { return put(std::move(v)); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        Level& level = levels_.back();
        // Keys are tracked per object, so {"a":1,"a":2} fails at "/a" while {"a":{"a":1}} is
        // accepted.
        if (!level.keys.insert(k).second) {
            throw DescriptionError(level.path + "/" + pointerToken(k), "is given twice in one object");
        }
        level.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string& token, const Json::exception& e) override {
        // An out-of-range number is reported with the path of the slot it would fill. Any other
        // parse error becomes MalformedJson with the library's message, so false is never
        // returned.
        if (dynamic_cast<const Json::out_of_range*>(&e) != nullptr) {
            throw DescriptionError(nextPath(), "the number " + token + " is out of range");
        }
        throw MalformedJson(std::string("malformed JSON: ") + e.what());
    }

private:
    // container points into the tree. It is used only while the container is open, and nothing is
    // added to its parent until it closes, so a parent array's growth never moves an open
    // container.
    struct Level {
        Json* container;
        std::string path;
        std::string key;             // an object's key being read
        std::set<std::string> keys;  // an object's keys so far
    };

    // The path the value read next takes.
    std::string nextPath() const {
        if (levels_.empty()) {
            return "";
        }
        const Level& level = levels_.back();
        // The next value in an array takes an index equal to the array's current size: after two
        // elements, the next is at index 2.
        return level.path + "/" +
               (level.container->is_object() ? pointerToken(level.key) : std::to_string(level.container->size()));
    }

    Json* place(Json value) {
        if (levels_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Level& level = levels_.back();
        if (level.container->is_object()) {
            // operator[] creates the slot for the key, and key() has already refused any
            // duplicate.
            Json& slot = (*level.container)[level.key];
            slot = std::move(value);
            return &slot;
        }
        level.container->push_back(std::move(value));
        return &level.container->back();
    }
    bool put(Json value) {
        place(std::move(value));
        return true;
    }
    bool open(Json container) {
        std::string path = nextPath();
        // The path is computed before the check so the error names the container that would be too
        // deep. With kMaxDepth containers already open, one more is refused.
        if (levels_.size() == kMaxDepth) {
            throw DescriptionError(path, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        // The container is placed in its parent before its Level is pushed, so its own path comes
        // from the parent's and its pointer is its place in the tree.
        levels_.push_back(Level{place(std::move(container)), std::move(path), {}, {}});
        return true;
    }
    bool close() {
        levels_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Level> levels_;
};

} // namespace

Json readJson(std::istream& in) {
    Json document;
    // The builder writes through a reference to document, which outlives it. Every parse error
    // leaves by an exception thrown from the builder.
    StrictBuilder builder(document);
    Json::sax_parse(in, &builder);
    return document;
}

} // namespace sim::description
