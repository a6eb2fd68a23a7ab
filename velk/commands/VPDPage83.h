#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "velk/commands/ScsiCommand.h"

// The device identification page, read as 157 bytes into the command's own
// buffer; a page that announces more (its length is two bytes) is read again
// whole, with the allocation length the first reply called for. A page read
// in two is whole only when its second read is: when that read fails, so does
// the page's, and nothing of the first reply stands. A reply cut short of
// both the length asked and its page length is a failed read; the
// designators are read only from the bytes the device moved.
class DeviceIdentificationRead : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 157;

    struct Designator {
        uint8_t codeSet;
        uint8_t designatorType;
        uint8_t association;
        uint8_t designatorLength;
        // The raw designator bytes, inside the reply of the read that listed
        // them: valid until that command is sent again or destroyed.
        std::string_view identifier;
    };

    // Walks the designators of a reply in page order, each read from the
    // page as it is reached, up to the first one whose header or identifier
    // would extend past the page or the bytes received. A long page of
    // empty designators is therefore walked, never copied into a list.
    class DesignatorIterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Designator;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Designator;

        DesignatorIterator() = default;
        DesignatorIterator(const uint8_t* reply, uint32_t at, uint32_t end) : reply_(reply), at_(at), end_(end) {}

        Designator operator*() const;
        DesignatorIterator& operator++();
        DesignatorIterator operator++(int);
        // Every position past the walk's last designator is the end.
        bool operator==(const DesignatorIterator& other) const;

    private:
        bool AtEnd() const;

        const uint8_t* reply_ = nullptr;
        uint32_t at_ = 0;
        uint32_t end_ = 0;
    };

    DeviceIdentificationRead() = default;
    // The designators view the reply: a copy would view the original's.
    DeviceIdentificationRead(const DeviceIdentificationRead&) = delete;
    DeviceIdentificationRead& operator=(const DeviceIdentificationRead&) = delete;

    // Sends the read into a zeroed buffer, and again into one large enough
    // for the page when the first reply announces a longer page; then the
    // second read answers for both.
    bool Execute(SCSIDevice& device) override;

protected:
    // The first designator of a page whose header names page 0x83 and whose
    // page length is at least `minimumPageLength`; else the end.
    DesignatorIterator FirstDesignator(uint16_t minimumPageLength) const;
    DesignatorIterator NoMoreDesignators() const { return DesignatorIterator(); }

private:
    // Sends the read with this allocation length into a zeroed buffer of it.
    bool Read(SCSIDevice& device, uint16_t length);
    // The page length of the reply, bytes 2 and 3.
    uint16_t PageLength() const;

    std::vector<uint8_t> reply_;
    // The bytes of reply_ the device moved.
    uint32_t moved_ = 0;
};

// The designator list of the device identification page.
class VPDPage83 : public DeviceIdentificationRead {
public:
    using const_iterator = DesignatorIterator;

    // Empties the list, reads the page and, after a successful read, lists
    // its designators; true when the read succeeded.
    bool Execute(SCSIDevice& device) override;

    const_iterator begin() const { return listed_ ? FirstDesignator(kSmallestListedPage) : NoMoreDesignators(); }
    const_iterator end() const { return NoMoreDesignators(); }

private:
    // The smallest page that holds one designator header.
    static constexpr uint16_t kSmallestListedPage = 8;

    // Whether the last send succeeded, so that its reply's designators are
    // the list.
    bool listed_ = false;
};

// The volume's NAA 6 identifier and 4-byte vendor designator, written into a
// caller-owned result that the caller zeroes first.
class VolumeIdentification : public DeviceIdentificationRead {
public:
    struct Result {
        uint8_t identifier[16];
        uint8_t vendor[4];
    };

    explicit VolumeIdentification(Result* result) : result_(result) {}

    // True when the result's identifier is not all zero, whether or not this
    // read succeeded.
    bool Execute(SCSIDevice& device) override;

private:
    Result* result_;
};
