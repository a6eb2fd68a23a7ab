/*
 * Bounds-checked readers for controller replies. ReplyField and ReplyFieldText clip every read to
 * the buffer size they are given. FeaturePageData keeps a found page's pointer and the count of
 * its data bytes that the buffer really holds, so Byte and Word never read past the page's stated
 * length or past the buffer.
 */
#include "velk/operations/controller/ReplyFields.h"

#include <algorithm>

#include "velk/core/Conversions.h"

namespace Operations {

namespace {
constexpr std::size_t kPageHeaderSize = 4;
}  // namespace

uint32_t ReplyField(const unsigned char* bytes, std::size_t size, std::size_t offset, std::size_t width)
{
    // offset is checked first so that size - offset cannot wrap; with size 10, offset 8 and width
    // 4, 4 > 2 and the result is 0.
    if (bytes == nullptr || offset > size || width > size - offset) return 0;
    uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

std::string ReplyFieldText(const unsigned char* bytes, std::size_t size, std::size_t offset, std::size_t width)
{
    if (bytes == nullptr || offset >= size) return std::string();
    return Common::FieldToString(reinterpret_cast<const char*>(bytes + offset), std::min(width, size - offset));
}

FeaturePageData::FeaturePageData(const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t page,
                                 uint8_t subpage)
    : page_(Schema::ArrayController::FindFeaturePage(featurePages, page, subpage)), length_(0), available_(0)
{
    if (page_ == nullptr) return;
    // FindFeaturePage answers only a page whose header lies in the buffer.
    const std::size_t header = static_cast<std::size_t>(page_ - featurePages.bytes());
    length_ = static_cast<uint16_t>(page_[2] | page_[3] << 8);
    // For a 100-byte buffer, a page at byte 90 and a stated length of 20, min(20, 100 - 90 - 4)
    // leaves 6 readable data bytes.
    available_ = std::min<std::size_t>(length_, featurePages.byte_size() - header - kPageHeaderSize);
}

uint8_t FeaturePageData::Byte(std::size_t k) const
{
    return k < available_ ? page_[kPageHeaderSize + k] : 0;
}

uint32_t FeaturePageData::Word(std::size_t k) const
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte(k + i)) << (8 * i);
    return value;
}

}  // namespace Operations
