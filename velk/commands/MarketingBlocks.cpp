/*
 * Turns a drive's reported block count into a nominal block count, first by exact lookup in a
 * table of known sizes, then by an estimate that reads the size's decimal thousands as binary
 * ones. The table is copied into the shared map by the first call that finds the map empty.
 */
#include "velk/commands/MarketingBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/schema/SchemaAttributes.h"

Common::map<std::string, std::string> MarketingBlocksMap;

namespace {

struct KnownSize {
    const char* reported;
    const char* nominal;
};

const KnownSize kKnownSizes[] = {
    {"644700", "675840"},         {"636508", "675840"},         {"1091000", "1126400"},
    {"1082808", "1126400"},       {"2051000", "2202010"},       {"2042808", "2202010"},
    {"4110000", "4404020"},       {"8386000", "9017758"},       {"8380080", "9017758"},
    {"8377808", "9017758"},       {"8371888", "9017758"},       {"17765332", "19084088"},
    {"17765308", "19084088"},     {"71132960", "75497478"},     {"117210240", "125829120"},
    {"117231408", "125829120"},   {"143374738", "150994948"},   {"234441648", "251658240"},
    {"286749488", "306184198"},   {"292968750", "314572800"},   {"312581808", "335544320"},
    {"488397168", "524288000"},   {"585937500", "629145600"},   {"585929308", "629145600"},
    {"781250000", "838860800"},   {"879097968", "943718400"},   {"976773168", "1048576000"},
    {"1172123568", "1258291200"}, {"1465149168", "1572864000"}, {"1953525168", "2147483648"},
    {"3907029168", "4294967296"}, {"5860533168", "6442450944"}, {"7814037168", "8589934592"},
};

void FillMarketingBlocksMap()
{
    for (const KnownSize& size : kKnownSizes) {
        MarketingBlocksMap[size.reported] = size.nominal;
    }
}

// The first decimal of the value's "%f" text, cut off without rounding.
double KeepOneDecimal(double value)
{
    std::string text = Common::NumberToString<double>(value);
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        // Keeps the point and one digit, so "512.000000" becomes "512.0"; text without a point is
        // left whole.
        text.resize(std::min(text.size(), point + 2));
    }
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

std::string GetMarketingBlocks(Core::Device& drive)
{
    if (MarketingBlocksMap.size() == 0) {
        FillMarketingBlocksMap();
    }
    if (!drive.HasAttribute(ATTR_NAME_TOTAL_BLOCKS)) {
        return std::string();
    }
    const std::string reported = drive.GetAttributeText(ATTR_NAME_TOTAL_BLOCKS);
    Common::map<std::string, std::string>::iterator known = MarketingBlocksMap.find(reported);
    if (known != MarketingBlocksMap.end()) {
        return known->second;
    }

    unsigned short blockSize = 512;
    if (drive.HasAttribute(ATTR_NAME_BLOCK_SIZE)) {
        Common::StringToUInt16(blockSize, drive.GetAttributeText(ATTR_NAME_BLOCK_SIZE));
        // A block size of 0 falls back to 512, so the later division stays defined.
        if (blockSize == 0) {
            blockSize = 512;
        }
    }
    double bytes = std::strtod(reported.c_str(), nullptr) * blockSize;
    // A count too large for a double, or one reading as infinity or not-a-number, gives empty text
    // here.
    if (!std::isfinite(bytes)) {
        return std::string();
    }
    // Example: 1,000,000 blocks of 512 are 512,000,000 bytes, divided twice to 512 with thousands
    // 2; kept as 512.0, then times 1024 twice gives 536,870,912 bytes, which is 1,048,576 blocks.
    int thousands = 0;
    while (bytes >= 1000) {
        bytes /= 1000;
        ++thousands;
    }
    double blocks = KeepOneDecimal(bytes);
    for (int i = 0; i < thousands; ++i) {
        blocks *= 1024;
    }
    blocks /= blockSize;
    // The largest double below 2^64 still leaves room for the rounding up.
    if (!(blocks >= 0) || blocks >= 18446744073709551616.0) {
        return std::string();
    }
    const uint64_t count = static_cast<uint64_t>(blocks);
    // Always moves past the next multiple of ten: 1048576 becomes 1048580, and an exact 1048570
    // also becomes 1048580.
    return Common::UInt64ToString(count - count % 10 + 10);
}
