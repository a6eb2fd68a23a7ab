// A miniport request as a caller builds it by hand: the SRB_IO_CONTROL header
// and a payload, sent as input and output of IOCTL_SCSI_MINIPORT, with
// little- and big-endian field access by offset from the buffer's start.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/io_control.h"
#include "platform/miniport.h"
#include "platform/sync.h"

namespace storagetest {

struct MiniportRequest {
    std::vector<uint8_t> bytes;
    BOOL ok = FALSE;
    DWORD error = 0;
    DWORD returned = 0;

    MiniportRequest(const char* signature, uint32_t controlCode, size_t size, uint32_t timeout = 60)
        : bytes(size, 0) {
        put(0, 28, 4);
        std::memcpy(bytes.data() + 4, signature, std::min<size_t>(std::strlen(signature), 8));
        put(12, timeout, 4);
        put(16, controlCode, 4);
        put(24, size - 28, 4);
    }

    void put(size_t offset, uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    void putBig(size_t offset, uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
        }
    }
    void putBytes(size_t offset, const std::vector<uint8_t>& data) {
        std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    uint64_t get(size_t offset, size_t width) const {
        uint64_t value = 0;
        for (size_t i = width; i > 0; --i) {
            value = (value << 8) | bytes[offset + i - 1];
        }
        return value;
    }
    uint64_t getBig(size_t offset, size_t width) const {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            value = (value << 8) | bytes[offset + i];
        }
        return value;
    }
    std::vector<uint8_t> slice(size_t offset, size_t length) const {
        return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)};
    }
    std::string text(size_t offset) const { return reinterpret_cast<const char*>(bytes.data() + offset); }
    uint32_t returnCode() const { return static_cast<uint32_t>(get(20, 4)); }

    // Sends the buffer; `inputSize` less than the buffer sends only its start.
    MiniportRequest& send(HANDLE device, size_t inputSize = 0) {
        const DWORD in = static_cast<DWORD>(inputSize == 0 ? bytes.size() : inputSize);
        ok = DeviceIoControl(device, IOCTL_SCSI_MINIPORT, bytes.data(), in, bytes.data(),
                             static_cast<DWORD>(bytes.size()), &returned, nullptr);
        error = ok ? 0 : GetLastError();
        return *this;
    }
};

// A CSMI SMP pass-through of this request frame to the expander at the SAS
// address, through phy 1 of the port.
inline MiniportRequest smp(uint64_t expander, const std::vector<uint8_t>& frame) {
    MiniportRequest r("CSMISAS", 23, 2092);
    r.put(28, 1, 1);
    r.put(29, 0xFF, 1);
    r.putBig(32, expander, 8);
    r.put(40, frame.size(), 4);
    r.putBytes(44, frame);
    return r;
}

// The CSMI SSP buffer, as sent to a port or carried through the SIS tunnel.
inline MiniportRequest ssp(const char* signature, uint64_t address, size_t at, const std::vector<uint8_t>& cdb,
                    const std::vector<uint8_t>& out, uint32_t in) {
    const auto length = static_cast<uint32_t>(out.empty() ? in : out.size());
    MiniportRequest r(signature, 24, 368 + length);
    r.put(29, 0xFF, 1);
    r.putBig(at, address, 8);
    r.put(48, cdb.size(), 1);
    r.putBytes(52, cdb);
    r.put(68, out.empty() ? 1 : 2, 4);
    r.put(96, length, 4);
    r.putBytes(368, out);
    return r;
}

// An AACAPI SCSI pass-through to the SIS controller's node at 3:0:0, its
// data after a 32-byte sense area, 8-aligned.
constexpr size_t kAacapiData = 152;

inline MiniportRequest aacapi(const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out, uint32_t in,
                       uint32_t flags) {
    const auto length = static_cast<uint32_t>(std::max<size_t>(out.size(), in));
    MiniportRequest r("AACAPI", 0x42264, kAacapiData + length, 180);
    r.put(28, 88, 2);
    r.put(33, 3, 1);
    r.put(38, cdb.size(), 1);
    r.put(39, 32, 1);
    r.put(40, flags, 4);
    r.put(44, length, 4);
    r.putBytes(100, cdb);
    r.putBytes(kAacapiData, out);
    return r;
}

// The CSMI SSP buffer carried through the SIS tunnel (controller command
// 0x68 in an AACAPI pass-through) to the drive with this device address.
inline MiniportRequest sisTunnel(uint64_t device, const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out,
                                 uint32_t in) {
    const std::vector<uint8_t> inner = ssp("", device, 40, cdb, out, in).bytes;
    std::vector<uint8_t> carrier(16, 0);
    carrier[0] = 0x27;
    carrier[5] = 0x18;
    carrier[6] = 0x68;
    carrier[7] = static_cast<uint8_t>(inner.size() >> 8);
    carrier[8] = static_cast<uint8_t>(inner.size());
    return aacapi(carrier, inner, static_cast<uint32_t>(inner.size()), 0xC0);
}

inline HANDLE openDevice(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

} // namespace storagetest

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/testing.h"

namespace storagetest {

// A machine whose storage section is `storage` (JSON text), loaded as the
// current machine; the folder it lives in goes when the object does.
class DescribedMachine {
public:
    explicit DescribedMachine(const std::string& storage) {
        namespace fs = std::filesystem;
        folder_ = fs::temp_directory_path() / ("ostrel-miniport-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "C");
        std::ofstream(folder_ / "machine.json")
            << R"({"drives": [{"letter": "C", "folder": "C"}], "storage": )" << storage << "}";
        loaded_ = plat::test::loadMachine((folder_ / "machine.json").string(), &error_);
    }
    ~DescribedMachine() {
        plat::test::resetMachine();
        std::filesystem::remove_all(folder_);
    }
    bool loaded() const { return loaded_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path folder_;
    bool loaded_ = false;
    std::string error_;
};

} // namespace storagetest
