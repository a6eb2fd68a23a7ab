// A controller's "featurePages" and "information": the pages SENSE FEATURE
// PAGES answers beyond the RAID page, and the identify fields and expansion
// abilities the controller information read takes.
#include <cctype>

#include "storage_fields.h"

namespace sim::description {
namespace {

// An even number of hexadecimal digits, two a byte.
std::vector<uint8_t> readData(const Value& v) {
    const std::string text = v.text();
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            v.fail("\"" + text + "\" is not hexadecimal digits");
        }
    }
    if (text.size() % 2 != 0) {
        v.fail("\"" + text + "\" is not two hexadecimal digits a byte");
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

CissControllerSettings::FeaturePage readFeaturePage(const Value& v) {
    CissControllerSettings::FeaturePage page;
    v.object([&](Object& o) {
        o.required("page", [&](const Value& f) { page.page = f.integer<uint8_t>(); });
        o.required("subpage", [&](const Value& f) { page.subpage = f.integer<uint8_t>(); });
        o.required("data", [&](const Value& f) { page.data = readData(f); });
    });
    return page;
}

CissControllerSettings::InformationRead::ExpansionAbility readExpansion(const Value& v) {
    CissControllerSettings::InformationRead::ExpansionAbility expansion;
    v.object([&](Object& o) {
        o.field("volumeExpansion", expansion.volumeExpansion);
        o.field("stripeMigration", expansion.stripeMigration);
        o.field("raidMigration", expansion.raidMigration);
        o.field("volumeExtension", expansion.volumeExtension);
        o.field("powerlessTransformation", expansion.powerlessTransformation);
        o.field("transformationCacheSize", expansion.transformationCacheSize);
    });
    return expansion;
}

} // namespace

void readInformationReadFields(Object& o, CissControllerSettings& s) {
    o.optional("featurePages", [&](const Value& f) {
        f.array([&](const Value& e) { s.featurePages.push_back(readFeaturePage(e)); });
    });
    o.optional("information", [&](const Value& f) {
        CissControllerSettings::InformationRead& info = s.information;
        f.object([&](Object& i) {
            i.field("pmsRunning", info.pmsRunning);
            i.field("zmrMode", info.zmrMode);
            i.optional("vendorId", [&](const Value& x) { info.vendorId = readText(x, 8); });
            i.optional("productId", [&](const Value& x) { info.productId = readText(x, 16); });
            i.optional("familyId", [&](const Value& x) { info.familyId = readText(x, 32); });
            i.optional("expansionAbility", [&](const Value& x) { info.expansion = readExpansion(x); });
        });
    });
}

} // namespace sim::description
