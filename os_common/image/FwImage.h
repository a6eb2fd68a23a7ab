/*
 * Keeps a firmware image file's bytes in memory, loading them lazily. data, size and apply all go
 * through load whenever no bytes are held. apply hands the held bytes to an ImageOperator and, on
 * success, replaces them and their length with the operator's result. bytes_ and length_ are the
 * shared state: load resets them first, so a failed read leaves null data and a length of 0 rather
 * than a partial image.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "os_common/file/FileInterface.h"
#include "os_common/image/ImageInterface.h"
#include "os_common/image/ImageOperator.h"

namespace Ostrel {

// A firmware image file read whole into memory on first use. While no bytes
// are held, every data, size and apply reads the file again; a file that
// cannot be read gives no image (null data, size 0) and no exception.
// F is a file handler: F(path, modeFlags), open, size, seek, read, close.
template <typename F>
class FwImage : public ImageInterface {
public:
    class FailedAllocMemoryException : public RuntimeExceptionBase {
    public:
        FailedAllocMemoryException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to allocate memory for FW image", file, line)
        {
        }
    };

    explicit FwImage(const std::string& path) : file_(path.c_str(), readMode) {}
    ~FwImage() override = default;

    FwImage(const FwImage&) = delete;
    FwImage& operator=(const FwImage&) = delete;

    // An empty file also leaves bytes_ null, so each call on such an image reads the file again.
    uint8_t* data() override
    {
        if (!bytes_) {
            load();
        }
        return bytes_.get();
    }

    uint64_t size() override
    {
        if (!bytes_) {
            load();
        }
        return length_;
    }

    // The operator reads bytes_ while they are still owned here, and the held image is swapped
    // only after a non-empty result comes back.
    uint8_t* apply(ImageOperator& imageOperator) override
    {
        if (data() == nullptr) {
            return nullptr;
        }
        // The operator works on a copy of the length, so a failing operator never alters length_.
        uint64_t length = length_;
        std::unique_ptr<uint8_t[]> result;
        try {
            result = imageOperator.apply(bytes_.get(), length);
            // A null result or a zero length counts as failure; it is thrown and caught at once,
            // so the caller only sees null and the image stays as it was.
            if (!result || length == 0) {
                throw FailedImageOperatorException(__FILE__, __LINE__);
            }
        } catch (const std::exception&) {
            return nullptr;
        }
        // Assigning the result frees the previous image bytes.
        bytes_ = std::move(result);
        length_ = length;
        return bytes_.get();
    }

private:
    static constexpr int32_t readMode = FileManager::FileInterface::modeRead | FileManager::FileInterface::modeBinary;

    // The file is opened, sized, rewound, read whole into a zero-filled buffer and then closed.
    // The image is published only after the full read succeeds.
    void load()
    {
        length_ = 0;
        bytes_.reset();
        try {
            if (!file_.open(nullptr, readMode)) {
                throw FailedReadImageException(__FILE__, __LINE__);
            }
            const int32_t fileSize = file_.size();
            if (fileSize < 0) {
                throw FailedReadImageException(__FILE__, __LINE__);
            }
            // A size of 0 allocates nothing, which leaves the image empty with length 0.
            if (fileSize > 0) {
                // The nothrow form yields null instead of throwing, and that null becomes
                // FailedAllocMemoryException.
                std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[fileSize]());
                if (!bytes) {
                    throw FailedAllocMemoryException(__FILE__, __LINE__);
                }
                file_.seek(0, 1);
                // A short read is a failure, so a truncated image is never kept.
                if (file_.read(reinterpret_cast<char*>(bytes.get()), fileSize) < fileSize) {
                    throw FailedReadImageException(__FILE__, __LINE__);
                }
                bytes_ = std::move(bytes);
                length_ = static_cast<uint64_t>(fileSize);
            }
            file_.close();
        } catch (const std::exception&) {
            discard();
        } catch (...) {
            discard();
            throw;
        }
    }

    void discard()
    {
        bytes_.reset();
        length_ = 0;
        file_.close();
    }

    F file_;
    uint64_t length_ = 0;
    std::unique_ptr<uint8_t[]> bytes_;
};

} // namespace Ostrel
