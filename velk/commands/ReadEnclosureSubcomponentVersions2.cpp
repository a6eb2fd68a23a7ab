#include "velk/commands/ReadEnclosureSubcomponentVersions2.h"

#include <algorithm>
#include <cstring>

#include "velk/commands/EnclosureVersionList.h"
#include "velk/commands/ReceiveDiagnosticPage.h"

namespace {

constexpr std::size_t kPageHeader = 4;
constexpr std::size_t kDescriptorList = 8;    // the first descriptor of page 7
constexpr std::size_t kDescriptorHeader = 4;  // its length is the low byte of bytes 2-3
constexpr std::size_t kVersionLength = 4;
// Configuration page: byte 11 is the primary enclosure descriptor's length
// less 4; the type descriptor headers of 4 bytes follow that descriptor.
constexpr std::size_t kEnclosureDescriptorLength = 11;
constexpr std::size_t kFirstTypeHeader = 12;
constexpr std::size_t kTypeHeaderLength = 4;

// Where each position's version lies in its descriptors' text; 0 for the
// positions that carry none.
constexpr std::size_t kVersionOffsets[ReadEnclosureSubcomponentVersions2::kPositions] = {
    0, 0, 0, 4, 4, 4, 4, 0, 0, 0, 4, 0, 4, 0, 0, 0, 4, 0, 4, 4, 0, 0};
// The two enclosure link modules stand in for each other.
constexpr std::size_t kPortALinkModule = 6;
constexpr std::size_t kPortBLinkModule = 12;

// The end of a page whose length field a successful send left in host order,
// within the buffer.
std::size_t PageEnd(const uint8_t* page, std::size_t bufferLength)
{
    uint16_t length = 0;
    std::memcpy(&length, page + 2, sizeof length);
    return std::min(bufferLength, kPageHeader + length);
}

}  // namespace

bool ReadEnclosureSubcomponentVersions2::Execute(SCSIDevice& device)
{
    // Page 7 with an allocation length of 1032.
    return ReceiveDiagnosticPage(*this, device, 0x07, kLength, buffer_, kLength);
}

bool ReadEnclosureSubcomponentVersions2::ParseVersions(const uint8_t* configurationPage)
{
    EnclosureVersionList lists[kPositions];
    const std::size_t configurationEnd = PageEnd(configurationPage, kLength);
    const std::size_t pageEnd = PageEnd(buffer_, kLength);
    // Appends the version field at `at` when it lies inside the page.
    const auto append = [&](EnclosureVersionList& list, std::size_t at) {
        if (at + kVersionLength > pageEnd) {
            return false;
        }
        list.Append(buffer_ + at);
        return true;
    };

    std::size_t overall = kDescriptorList;
    bool inside = configurationEnd > kEnclosureDescriptorLength;
    const std::size_t typeHeaders = inside ? kFirstTypeHeader + configurationPage[kEnclosureDescriptorLength] : 0;
    for (std::size_t j = 0; inside && j < kPositions; ++j) {
        const std::size_t header = typeHeaders + j * kTypeHeaderLength;
        if (header + kTypeHeaderLength > configurationEnd || overall + kDescriptorHeader > pageEnd) {
            break;
        }
        const std::size_t elements = configurationPage[header + 1];
        const std::size_t overallLength = buffer_[overall + 3];
        const std::size_t first = overall + kDescriptorHeader + overallLength;
        std::size_t elementLength = 0;
        if (elements != 0) {
            if (first + kDescriptorHeader > pageEnd) {
                break;
            }
            elementLength = buffer_[first + 3];
        }
        const std::size_t stride = kDescriptorHeader + elementLength;
        const std::size_t version = kVersionOffsets[j];
        if (version != 0 && elements != 0) {
            if (overallLength != 0) {
                inside = append(lists[j], overall + version);
            } else if (elementLength != 0) {
                for (std::size_t i = 0; inside && i < elements; ++i) {
                    inside = append(lists[j], first + version + i * stride);
                }
            }
        }
        overall = first + elements * stride;
    }

    for (std::size_t j = 0; j < kPositions; ++j) {
        versions_[j] = lists[j].Text();
    }
    if (versions_[kPortALinkModule].empty()) {
        versions_[kPortALinkModule] = versions_[kPortBLinkModule];
    } else if (versions_[kPortBLinkModule].empty()) {
        versions_[kPortBLinkModule] = versions_[kPortALinkModule];
    }
    return true;
}
