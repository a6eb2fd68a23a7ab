#include "velk/operations/controller/CacheOperationsSupport.h"

#include "velk/operations/controller/RaidCapabilities.h"
#include "velk/operations/controller/ReplyFields.h"

namespace Operations {

namespace {

constexpr std::size_t kCacheNotSupportedByte = 286;  // bit 7 set: not supported
constexpr std::size_t kCacheSupportedStatusByte = 210;

}  // namespace

bool IsCacheOperationsSupported(const Schema::ArrayController::IdentifyReply& identify,
                                const CacheConfigStatusReply& cacheConfigStatus,
                                const Schema::ArrayController::FeaturePagesReply& featurePages,
                                uint8_t pagesAvailable)
{
    if (pagesAvailable != 0) {
        const FeaturePageData page(featurePages, 1, 1);
        return page.Length() > 0 && (page.Byte(0) & 0x04) != 0;
    }
    if (IsExtendedIdentifyLengthAbove286(identify)) {
        return (ReplyByte(identify, kCacheNotSupportedByte) & 0x80) == 0;
    }
    return ReplyByte(cacheConfigStatus, kCacheSupportedStatusByte) != 0;
}

}  // namespace Operations
