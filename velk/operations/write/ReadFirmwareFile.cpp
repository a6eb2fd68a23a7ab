#include "velk/operations/write/ReadFirmwareFile.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

#include "platform/file.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Pair.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

void PublishReadFailure(Core::OperationReturn& result, int error)
{
    using Attribute = Common::pair<std::string, Core::AttributeValue>;
    result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(
        result,
        Attribute(ATTR_NAME_OPERATION_FAILURE_REASON,
                  Core::AttributeValue(std::string(ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_ERROR))),
        false);
    Core::AttributePublisher::Publish(result, Attribute(ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO,
                                                        Core::AttributeValue(error)),
                                      false);
}

struct StreamCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};

// The file's length, or 0 when it is empty or cannot be told in 32 bits.
int32_t MeasuredLength(FILE* stream)
{
    if (std::fseek(stream, 0, SEEK_END) != 0) {
        return 0;
    }
    const long end = std::ftell(stream);
    if (end <= 0 || end > std::numeric_limits<int32_t>::max() || std::fseek(stream, 0, SEEK_SET) != 0) {
        return 0;
    }
    return static_cast<int32_t>(end);
}

}  // namespace

void ReadFirmwareFile(const std::string& fileName, int32_t& size, unsigned char*& buffer,
                      Core::OperationReturn& result)
{
    errno = 0;
    std::unique_ptr<FILE, StreamCloser> stream(plat::fopen(fileName.c_str(), "rb"));
    if (!stream) {
        PublishReadFailure(result, errno);
        return;
    }
    const int32_t length = MeasuredLength(stream.get());
    if (length <= 0) {
        PublishReadFailure(result, errno);
        return;
    }
    std::unique_ptr<unsigned char[]> image(new unsigned char[static_cast<size_t>(length)]);
    const size_t read = std::fread(image.get(), 1, static_cast<size_t>(length), stream.get());
    if (read != static_cast<size_t>(length)) {
        // A truncated image is never handed on to be flashed.
        PublishReadFailure(result, errno);
        return;
    }
    size = length;
    buffer = image.release();
}

}  // namespace Operations
