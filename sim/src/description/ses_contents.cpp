// What a described enclosure processor reports of its enclosure ("ses"):
// the element types of its configuration page with the descriptor texts of
// its element descriptor page, and the component versions of its vendor
// buffer 0xD0.
#include "storage_fields.h"

namespace sim::description {
namespace {

// A page's length field counts the bytes after its 4-byte header.
constexpr size_t kLargestPage = 0xFFFF + 4;
constexpr size_t kMostTypes = 255;
constexpr size_t kMostElements = 255;
constexpr size_t kMostComponents = 20;
constexpr size_t kDescriptorTextLength = 255;

ses::ElementType readElementType(const Value& v) {
    ses::ElementType type;
    v.object([&](Object& o) {
        o.required("type", [&](const Value& f) { type.type = f.integer<uint8_t>(); });
        o.optional("overallText", [&](const Value& f) { type.overallText = readText(f, kDescriptorTextLength); });
        o.optional("elementTexts", [&](const Value& f) {
            f.array([&](const Value& text) {
                if (type.elementTexts.size() == kMostElements) {
                    text.fail("more than " + std::to_string(kMostElements) + " elements");
                }
                type.elementTexts.push_back(readText(text, kDescriptorTextLength));
            });
        });
    });
    return type;
}

ses::ComponentVersion readComponent(const Value& v) {
    ses::ComponentVersion component;
    v.object([&](Object& o) {
        o.required("component", [&](const Value& f) { component.component = f.integer<uint8_t>(); });
        o.required("version", [&](const Value& f) { component.version = readText(f, 4); });
    });
    return component;
}

// The element descriptor page: a header, then per type its overall
// descriptor and one per element, each 4 bytes and its text.
size_t elementDescriptorPageSize(const ses::Enclosure& e) {
    size_t size = 8;
    for (const ses::ElementType& t : e.types) {
        size += 4 + t.overallText.size();
        for (const std::string& text : t.elementTexts) {
            size += 4 + text.size();
        }
    }
    return size;
}

} // namespace

ses::Enclosure readEnclosureContents(const Value& v) {
    ses::Enclosure e;
    v.object([&](Object& o) {
        o.optional("logicalIdentifier", [&](const Value& f) { e.logicalIdentifier = readHex(f, 16); });
        o.field("generation", e.generation);
        o.optional("types", [&](const Value& f) {
            f.array([&](const Value& type) {
                if (e.types.size() == kMostTypes) {
                    type.fail("more than " + std::to_string(kMostTypes) + " element types");
                }
                e.types.push_back(readElementType(type));
            });
        });
        o.optional("versions", [&](const Value& f) {
            f.array([&](const Value& component) {
                if (e.components.size() == kMostComponents) {
                    component.fail("more than " + std::to_string(kMostComponents) + " component versions");
                }
                e.components.push_back(readComponent(component));
            });
        });
    });
    if (elementDescriptorPageSize(e) > kLargestPage) {
        v.fail("the descriptor texts do not fit one diagnostic page");
    }
    return e;
}

} // namespace sim::description
