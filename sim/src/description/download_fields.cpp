// A SCSI disk's download fields: "downloadPage" (VPD page 0xD0),
// "extendedInquiry" (VPD page 0x86) and "downloadModePage" (mode page 0x09).
#include "storage_fields.h"

namespace sim::description {
namespace {

ExtendedInquiryFields readExtendedInquiry(const Value& v) {
    ExtendedInquiryFields fields;
    v.object([&](Object& o) {
        o.field("activateMicrocode", fields.activateMicrocode, uint8_t{0}, uint8_t{3});
        o.field("poaSupported", fields.poaSupported);
        o.field("hraSupported", fields.hraSupported);
    });
    return fields;
}

} // namespace

DownloadCapabilities readDownloadPage(const Value& v) {
    DownloadCapabilities page;
    v.object([&](Object& p) {
        p.field("pageLength", page.pageLength);
        p.field("bufferKiB", page.bufferKiB);
        p.field("nonDisruptive", page.nonDisruptive);
        p.field("tfwdl", page.tfwdl);
        p.field("ffwdl", page.ffwdl);
        p.field("fastModes", page.fastModes, uint8_t{0}, uint8_t{31});
    });
    return page;
}

void readDownloadFields(Object& o, ScsiDiskSettings& disk) {
    o.optional("downloadPage", [&](const Value& v) { disk.downloadPage = readDownloadPage(v); });
    o.optional("extendedInquiry", [&](const Value& v) { disk.extendedInquiry = readExtendedInquiry(v); });
    o.optional("downloadModePage", [&](const Value& v) {
        DownloadModePage page;
        v.object([&](Object& p) {
            p.field("tfwdl", page.tfwdl);
            p.field("ffwdl", page.ffwdl);
        });
        disk.downloadModePage = page;
    });
}

} // namespace sim::description
