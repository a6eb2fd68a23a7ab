#pragma once

// Drive maps and per-drive arrays read out of one kind of controller reply.
// Each is built from the controller's BMIC side and the reply (held in a
// Common::copy_ptr of the reply record); it chooses its layout from the
// controller's drive limits or the reply's own length and count fields,
// takes zero-filled bytes of the chosen size and copies them out of the
// reply. The template arguments are positions in the reply, in bytes:
// L a legacy field that is never read, D the direct field, X the offset field.

#include <cstddef>
#include <cstdint>

#include "velk/commands/DriveMap.h"
#include "velk/system/BMICDevice.h"

template <class ReplyPtr>
class DriveMapTemplateBase : public DriveMap {
protected:
    // Offset 0, size 0, scalar, direct: an empty map until a layout is chosen.
    DriveMapTemplateBase() : DriveMap(0, 0, 1, 0) {}

    // Chooses the layout, then takes zero-filled bytes and copies them out of the reply.
    void Place(const ReplyPtr& reply, size_t position, size_t byteCount, uint8_t scalarCopy, uint8_t width)
    {
        offset = position;
        size = byteCount;
        scalar = scalarCopy;
        offsetWidth = width;
        InitStorage();
        CopyFromBuffer(reply.bytes(), reply.byte_size());
    }

    static uint64_t Field(const ReplyPtr& reply, size_t position, size_t width)
    {
        return DriveMapLayout::ReadField(reply.bytes(), reply.byte_size(), position, width);
    }

    // Zeroes the bytes placed at the offset field's value when it is not 0.
    void ZeroAtOffsetField(unsigned char* reply, size_t replySize, size_t position, size_t width) const
    {
        const uint64_t at = DriveMapLayout::ReadField(reply, replySize, position, width);
        if (at != 0) {
            DriveMapLayout::ZeroInside(reply, replySize, static_cast<size_t>(at), size);
        }
    }
};

// Physical-drive bitmap: up to 128 drives the DS bytes at D, else one bit per
// supported drive at the position held in the field at X.
template <class ReplyPtr, size_t L, size_t LS, size_t D, size_t DS, size_t X, size_t XW>
class PhysicalDriveDriveMapTemplate3 : public DriveMapTemplateBase<ReplyPtr> {
public:
    PhysicalDriveDriveMapTemplate3(BMICDevice& controller, const ReplyPtr& reply)
    {
        const size_t drives = controller.GetMaxPhysicalDrives();
        if (drives <= DriveMapLimits::kLegacyPhysicalDrives) {
            this->Place(reply, D, DS, 0, 0);
        } else {
            this->Place(reply, X, (drives + 7) / 8, 0, XW);
        }
    }

    // The legacy field always; the direct field of the other layout; in the
    // direct layout the bytes the offset field points at, when it points anywhere.
    void ClearInReply(unsigned char* reply, size_t replySize) const override
    {
        DriveMapLayout::ZeroInside(reply, replySize, L, LS);
        if (this->IsIndirect()) {
            DriveMapLayout::ZeroInside(reply, replySize, D, DS);
        } else {
            this->ZeroAtOffsetField(reply, replySize, X, XW);
        }
    }
};

// Logical-drive bitmap: when the reply's length at 24 passes X, one bit per
// logical drive counted at 20, at the position held in the field at X; else
// the DS bytes at D as one value.
template <class ReplyPtr, size_t D, size_t DS, size_t X, size_t XW>
class LogicalDriveDriveMapTemplate2 : public DriveMapTemplateBase<ReplyPtr> {
public:
    LogicalDriveDriveMapTemplate2(BMICDevice&, const ReplyPtr& reply)
    {
        if (this->Field(reply, 24, 4) > X) {
            this->Place(reply, X, (this->Field(reply, 20, 2) + 7) / 8, 0, XW);
        } else {
            this->Place(reply, D, DS, 1, 0);
        }
    }

    void ClearInReply(unsigned char* reply, size_t replySize) const override
    {
        if (this->IsIndirect()) {
            DriveMapLayout::ZeroInside(reply, replySize, D, DS);
        }
    }
};

// One byte per physical drive at the position held in the field at X, on
// controllers with more than 128 drives; empty on the others.
template <class ReplyPtr, size_t X, size_t XW>
class PhysicalDriveByteArrayTemplate1 : public DriveMapTemplateBase<ReplyPtr> {
public:
    PhysicalDriveByteArrayTemplate1(BMICDevice& controller, const ReplyPtr& reply)
    {
        const size_t drives = controller.GetMaxPhysicalDrives();
        if (drives > DriveMapLimits::kLegacyPhysicalDrives) {
            this->Place(reply, X, drives, 0, XW);
        }
    }

    size_t GetBitCount() const override { return this->GetSize(); }
};

// One byte per physical drive: at the position held in the field at X on
// controllers with more than 128 drives, else at D (at most DS of them).
template <class ReplyPtr, size_t D, size_t DS, size_t X, size_t XW>
class PhysicalDriveByteArrayTemplate2 : public DriveMapTemplateBase<ReplyPtr> {
public:
    PhysicalDriveByteArrayTemplate2(BMICDevice& controller, const ReplyPtr& reply)
    {
        const size_t drives = controller.GetMaxPhysicalDrives();
        if (drives > DriveMapLimits::kLegacyPhysicalDrives) {
            this->Place(reply, X, drives, 0, XW);
        } else {
            this->Place(reply, D, drives < DS ? drives : DS, 0, 0);
        }
    }

    size_t GetBitCount() const override { return this->GetSize(); }

    void ClearInReply(unsigned char* reply, size_t replySize) const override
    {
        if (this->IsIndirect()) {
            DriveMapLayout::ZeroInside(reply, replySize, D, DS);
        } else {
            this->ZeroAtOffsetField(reply, replySize, X, XW);
        }
    }
};

// Up to 128 physical drives one byte per drive, the DS bytes at D; beyond,
// one 16-bit word per drive at the position held in the field at X.
template <class ReplyPtr, size_t L, size_t LS, size_t D, size_t DS, size_t X, size_t XW>
class PhysicalDriveByteByteWordArrayTemplate3 : public DriveMapTemplateBase<ReplyPtr> {
public:
    PhysicalDriveByteByteWordArrayTemplate3(BMICDevice& controller, const ReplyPtr& reply)
    {
        const size_t drives = controller.GetMaxPhysicalDrives();
        if (drives <= DriveMapLimits::kLegacyPhysicalDrives) {
            this->Place(reply, D, DS, 0, 0);
        } else {
            this->Place(reply, X, 2 * drives, 0, XW);
        }
    }

    size_t GetBitCount() const override { return this->IsIndirect() ? this->GetSize() / 2 : this->GetSize(); }

    void ClearInReply(unsigned char* reply, size_t replySize) const override
    {
        DriveMapLayout::ZeroInside(reply, replySize, L, LS);
        if (this->IsIndirect()) {
            DriveMapLayout::ZeroInside(reply, replySize, D, DS);
        }
    }
};

// One byte per logical drive the controller supports, at the position held
// in the field at X.
template <class ReplyPtr, size_t X, size_t XW>
class LogicalDriveByteArrayTemplate1 : public DriveMapTemplateBase<ReplyPtr> {
public:
    LogicalDriveByteArrayTemplate1(BMICDevice& controller, const ReplyPtr& reply)
    {
        this->Place(reply, X, controller.GetMaxLogicalDrives(), 0, XW);
    }

    size_t GetBitCount() const override { return this->GetSize(); }
};

// The surface-status reply's length field and its logical-drive count.
namespace SurfaceStatusFields {
constexpr size_t kLength = 1430;
constexpr size_t kLogicalDriveCount = 1426;
}  // namespace SurfaceStatusFields

// When the reply's length at 1430 passes X, one 16-bit word per logical drive
// counted at 1426, at the position held in the field at X; else empty (the
// DS bytes at D are not read).
template <class ReplyPtr, size_t D, size_t DS, size_t X, size_t XW>
class LogicalDriveByteWordArrayTemplate2 : public DriveMapTemplateBase<ReplyPtr> {
public:
    LogicalDriveByteWordArrayTemplate2(BMICDevice&, const ReplyPtr& reply)
    {
        if (this->Field(reply, SurfaceStatusFields::kLength, 4) > X) {
            this->Place(reply, X, 2 * this->Field(reply, SurfaceStatusFields::kLogicalDriveCount, 2), 0, XW);
        }
    }

    size_t GetBitCount() const override { return this->IsIndirect() ? this->GetSize() / 2 : this->GetSize(); }

    void ClearInReply(unsigned char* reply, size_t replySize) const override
    {
        if (this->IsIndirect()) {
            DriveMapLayout::ZeroInside(reply, replySize, D, DS);
        }
    }
};

// One 32-bit value per logical drive: when the reply's length at 1430 passes
// X, as many as counted at 1426 at the position held in the field at X; else
// the DS bytes at D.
template <class ReplyPtr, size_t D, size_t DS, size_t X, size_t XW>
class LogicalDriveDWordArrayTemplate2 : public DriveMapTemplateBase<ReplyPtr> {
public:
    LogicalDriveDWordArrayTemplate2(BMICDevice&, const ReplyPtr& reply)
    {
        if (this->Field(reply, SurfaceStatusFields::kLength, 4) > X) {
            this->Place(reply, X, 4 * this->Field(reply, SurfaceStatusFields::kLogicalDriveCount, 2), 0, XW);
        } else {
            this->Place(reply, D, DS, 0, 0);
        }
    }

    size_t GetBitCount() const override { return this->GetSize() / 4; }

    void ClearInReply(unsigned char* reply, size_t replySize) const override
    {
        if (this->IsIndirect()) {
            DriveMapLayout::ZeroInside(reply, replySize, D, DS);
        }
    }
};

// One 16-bit word per drive of the erase-progress reply: when the reply's
// length at 16 passes X, as many as counted at CountAt, at the position held
// in the field at X; else empty.
template <class ReplyPtr, size_t X, size_t XW, size_t CountAt>
class DriveWordArrayTemplate1 : public DriveMapTemplateBase<ReplyPtr> {
public:
    DriveWordArrayTemplate1(BMICDevice&, const ReplyPtr& reply)
    {
        if (this->Field(reply, 16, 4) > X) {
            this->Place(reply, X, 2 * this->Field(reply, CountAt, 2), 0, XW);
        }
    }

    size_t GetBitCount() const override { return this->GetSize() / 2; }
};

template <class ReplyPtr, size_t X, size_t XW>
class LogicalDriveWordArrayTemplate1 : public DriveWordArrayTemplate1<ReplyPtr, X, XW, 10> {
public:
    using DriveWordArrayTemplate1<ReplyPtr, X, XW, 10>::DriveWordArrayTemplate1;
};

template <class ReplyPtr, size_t X, size_t XW>
class PhysicalDriveWordArrayTemplate1 : public DriveWordArrayTemplate1<ReplyPtr, X, XW, 8> {
public:
    using DriveWordArrayTemplate1<ReplyPtr, X, XW, 8>::DriveWordArrayTemplate1;
};
