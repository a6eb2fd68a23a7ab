#pragma once
// Loads a whole firmware image file into memory for a flash operation.

#include <cstdint>
#include <string>

#include "velk/core/OperationReturn.h"

namespace Operations {

// The caller sets size to 0 and buffer to null beforehand. On success buffer
// holds the file's bytes (free it with delete[]), size their count, and
// result is untouched. A file that cannot be opened, is empty, cannot be
// measured in 32 bits or is read short replaces result by one holding only
// ATTR_VALUE_STATUS_FAILURE, the file-read failure reason and the errno
// (0 when the run-time library set none); size and buffer then stay as the
// caller set them.
void ReadFirmwareFile(const std::string& fileName, int32_t& size, unsigned char*& buffer,
                      Core::OperationReturn& result);

}  // namespace Operations
