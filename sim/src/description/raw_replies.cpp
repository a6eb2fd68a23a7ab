// A SCSI disk's "rawReplies": standard INQUIRY data, VPD pages and REPORT
// LUNS parameter data given as hexadecimal text, answered as given.
#include <cctype>

#include "storage_fields.h"

namespace sim::description {
namespace {

// The largest reply a unit gives here: a VPD page of the largest page length.
constexpr size_t kLargestReply = 4 + 0xFFFF;

} // namespace

scsi::RawReplies readRawReplies(const Value& v) {
    scsi::RawReplies raw;
    v.object([&](Object& o) {
        o.optional("inquiry", [&](const Value& f) { raw.inquiry = readHexBytes(f, kLargestReply); });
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
                    raw.vpdPages[number] = readHexBytes(page, kLargestReply);
                });
            });
        });
        o.optional("reportLuns", [&](const Value& f) { raw.reportLuns = readHexBytes(f, kLargestReply); });
    });
    return raw;
}

} // namespace sim::description
