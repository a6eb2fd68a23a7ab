// A SCSI disk's "rawReplies": standard INQUIRY data, VPD pages and REPORT
// LUNS parameter data given as hexadecimal text, answered as given.
#include <cctype>

#include "storage_fields.h"

namespace sim::description {
namespace {

// The largest reply a unit gives here: a VPD page of the largest page length.
constexpr size_t kLargestReply = 4 + 0xFFFF;

std::vector<uint8_t> readHexBytes(const Value& v) {
    const std::string text = v.text();
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
            v.fail("holds \"" + text.substr(i, 1) + "\" at character " + std::to_string(i) +
                   ", not a hexadecimal digit");
        }
    }
    if (text.size() % 2 != 0) {
        v.fail("has an odd number of hexadecimal digits (" + std::to_string(text.size()) + ")");
    }
    if (text.size() / 2 > kLargestReply) {
        v.fail("is longer than " + std::to_string(kLargestReply) + " bytes");
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

} // namespace

scsi::RawReplies readRawReplies(const Value& v) {
    scsi::RawReplies raw;
    v.object([&](Object& o) {
        o.optional("inquiry", [&](const Value& f) { raw.inquiry = readHexBytes(f); });
        o.optional("vpdPages", [&](const Value& f) {
            f.object([&](Object& pages) {
                pages.each([&](const std::string& code, const Value& page) {
                    const bool hex = code.size() == 2 && std::isxdigit(static_cast<unsigned char>(code[0])) != 0 &&
                                     std::isxdigit(static_cast<unsigned char>(code[1])) != 0;
                    if (!hex) {
                        page.fail("is not a page code of two hexadecimal digits");
                    }
                    const auto number = static_cast<uint8_t>(std::stoul(code, nullptr, 16));
                    if (raw.vpdPages.count(number) != 0) {
                        page.fail("gives page " + code + " a second time");
                    }
                    raw.vpdPages[number] = readHexBytes(page);
                });
            });
        });
        o.optional("reportLuns", [&](const Value& f) { raw.reportLuns = readHexBytes(f); });
    });
    return raw;
}

} // namespace sim::description
