#include "ses_pages.h"

#include <algorithm>

#include "../scsi/bytes.h"
#include "../scsi/sense_codes.h"
#include "sim/spc_device.h"

namespace sim::ses {
namespace {

using scsi::Command;
using scsi::Result;

constexpr uint8_t kSupportedPages = 0x00;
constexpr uint8_t kConfiguration = 0x01;
constexpr uint8_t kElementDescriptor = 0x07;
constexpr uint8_t kVersionBuffer = 0xD0;
constexpr size_t kVersionBufferLength = 164;
constexpr size_t kMostComponents = 20;
constexpr uint8_t kValidComponent = 0x10;

// The page header: code, length of what follows byte 3, generation code
// for the pages that carry one.
void finishPage(std::vector<uint8_t>& page, uint8_t code) {
    page[0] = code;
    scsi::putBigEndian(page, 2, page.size() - 4, 2);
}

void appendDescriptor(std::vector<uint8_t>& page, const std::string& text) {
    const size_t at = page.size();
    page.resize(at + 4 + text.size(), 0);
    scsi::putBigEndian(page, at + 2, text.size(), 2);
    std::copy(text.begin(), text.end(), page.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Page 1: one enclosure descriptor of 40 bytes, its type descriptor headers
// (no type texts).
std::vector<uint8_t> configurationPage(const scsi::Identity& identity, const Enclosure& e) {
    std::vector<uint8_t> page(8 + 40, 0);
    scsi::putBigEndian(page, 4, e.generation, 4);
    page[8] = 0x11;  // relative process 1 of 1
    page[10] = static_cast<uint8_t>(e.types.size());
    page[11] = 40 - 4;
    scsi::putBigEndian(page, 12, e.logicalIdentifier, 8);
    scsi::putAscii(page, 20, identity.vendor, 8);
    scsi::putAscii(page, 28, identity.product, 16);
    scsi::putAscii(page, 44, identity.revision, 4);
    for (const ElementType& t : e.types) {
        page.push_back(t.type);
        page.push_back(static_cast<uint8_t>(t.elementTexts.size()));
        page.push_back(0);  // subenclosure
        page.push_back(0);  // no type descriptor text
    }
    finishPage(page, kConfiguration);
    return page;
}

// Page 7: per type header, the overall descriptor then one per element.
std::vector<uint8_t> elementDescriptorPage(const Enclosure& e) {
    std::vector<uint8_t> page(8, 0);
    scsi::putBigEndian(page, 4, e.generation, 4);
    for (const ElementType& t : e.types) {
        appendDescriptor(page, t.overallText);
        for (const std::string& text : t.elementTexts) {
            appendDescriptor(page, text);
        }
    }
    finishPage(page, kElementDescriptor);
    return page;
}

const Enclosure& enclosure(scsi::LogicalUnit& unit) { return static_cast<SpcDevice&>(unit).enclosureLocked(); }

// PCV must be set: a page without it would be the answer to a SEND
// DIAGNOSTIC this unit never takes.
Result receiveDiagnosticResults(scsi::LogicalUnit& unit, const Command& command) {
    if ((command.cdb[1] & 0x01) == 0) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(1, 0));
    }
    Result result;
    const auto& given = unit.rawReplies().diagnosticPages;
    if (const auto page = given.find(command.cdb[2]); page != given.end()) {
        result.dataIn = page->second;
        return result;
    }
    switch (command.cdb[2]) {
    case kSupportedPages:
        result.dataIn = {0, 0, 0, 0, kSupportedPages, kConfiguration, kElementDescriptor};
        finishPage(result.dataIn, kSupportedPages);
        return result;
    case kConfiguration:
        result.dataIn = configurationPage(unit.identityLocked(), enclosure(unit));
        return result;
    case kElementDescriptor:
        result.dataIn = elementDescriptorPage(enclosure(unit));
        return result;
    default:
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
    }
}

// Buffer 0xD0: a 4-byte header with the length of the entries, then 20
// entries of 8 bytes: 0x10, 0, the component, 0, its version.
Result readVersionBuffer(scsi::LogicalUnit& unit, const Command& command) {
    if (command.cdb[2] != kVersionBuffer) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
    }
    const size_t offset = scsi::getBigEndian(command.cdb, 3, 3);
    if (offset > kVersionBufferLength) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(3));
    }
    std::vector<uint8_t> buffer(kVersionBufferLength, 0);
    scsi::putBigEndian(buffer, 2, kVersionBufferLength - 4, 2);
    const std::vector<ComponentVersion>& components = enclosure(unit).components;
    for (size_t i = 0; i < std::min(components.size(), kMostComponents); ++i) {
        const size_t at = 4 + 8 * i;
        buffer[at] = kValidComponent;
        buffer[at + 2] = components[i].component;
        scsi::putAscii(buffer, at + 4, components[i].version, 4);
    }
    Result result;
    result.dataIn.assign(buffer.begin() + static_cast<std::ptrdiff_t>(offset), buffer.end());
    return result;
}

} // namespace

std::span<const scsi::CommandRow> enclosureRows() {
    static const scsi::CommandRow rows[] = {
        {0x1C, std::nullopt, 6, {0, 0x01, 0xFF, 0xFF, 0xFF, 0}, 3, 2, false, receiveDiagnosticResults},
        {0x3C, 0x01, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 6, 3, false, readVersionBuffer},
    };
    return rows;
}

} // namespace sim::ses
