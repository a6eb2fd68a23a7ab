/*
 * Publishes a phy child for each phy of an expander, physical drive, SEP or tape drive below an
 * array controller. Each visit reads the device's identify-physical-drive data through the
 * enclosing controller, then walks the reported phy count. Each phy gets either a not-attached
 * status or the attached device's type, index and three link rates. A filter marks the operation
 * not applicable where no array controller encloses the device.
 */
#include "velk/operations/discover/DiscoverPhy.h"

#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/Expander.h"
#include "velk/schema/Phy.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/TapeDrive.h"

namespace Operations {

namespace {

// IDENTIFY PHYSICAL DRIVE: the phy count and, per phy i, the attached
// device's type (0xFF: nothing) and number, and the link-rate codes.
constexpr std::size_t kPhyCount = 194;
// Per-phy tables in the identify reply: the index table holds two bytes per phy, and the type and
// rate tables one byte each.
constexpr std::size_t kAttachedType = 196;
constexpr std::size_t kAttachedIndex = 708;
constexpr std::size_t kNegotiatedRate = 1224;
constexpr std::size_t kMaximumRate = 2031;
constexpr std::size_t kPhysicalRate = 2287;
constexpr uint8_t kNothingAttached = 0xFF;

// The phys the identify data has room for: the last table ends at its end.
constexpr std::size_t kPhysInReply = Schema::PhysicalDrive::kIdentifySize - kPhysicalRate;

}  // namespace

Core::FilterReturn WriteDiscoverPhyFilter::Apply(Common::shared_ptr<Core::Device> device)
{
    Core::FilterReturn result;
    // The returned filter result keeps its default state unless no enclosing array controller is
    // found.
    if (!Core::FindEnclosingArrayController(device)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        result.SetUnavailableReasonComment("Parent controller not found - probably an HBA.");
    }
    return result;
}

DiscoverPhy::DiscoverPhy() = default;

DiscoverPhy::~DiscoverPhy() = default;

std::string DiscoverPhy::GetName() const
{
    return OPERATION_DISCOVER_PHYS;
}

Common::shared_ptr<Core::Filter> DiscoverPhy::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteDiscoverPhyFilter());
}

Core::OperationReturn DiscoverPhy::visit(Schema::Expander& expander)
{
    return PublishPhys(expander, expander, expander.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::visit(Schema::PhysicalDrive& drive)
{
    return PublishPhys(drive, drive, drive.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::visit(Schema::SEP& sep)
{
    return PublishPhys(sep, sep, sep.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::visit(Schema::TapeDrive& tape)
{
    return PublishPhys(tape, tape, tape.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::PublishPhys(Core::Device& device, BMICDevice& bmic, uint16_t n)
{
    const Common::shared_ptr<Core::Device> parent = device.GetParent();
    // A device with no parent passes an empty controller to the read.
    const Common::shared_ptr<Core::Device> controller =
        parent ? Core::FindEnclosingArrayController(parent) : Common::shared_ptr<Core::Device>();
    Common::copy_ptr<unsigned char> identify;
    const Core::OperationReturn result = Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(controller, bmic, n, identify);
    // A failed read returns its status with no phys published.
    if (!result.IsSuccess()) {
        return result;
    }
    const uint16_t count = ReplyShort(identify, kPhyCount);
    // The loop stops at the smaller of the reported count and kPhysInReply. A reported count
    // larger than the reply can hold therefore never reads past the physical-rate table, which
    // ends the identify data.
    for (uint16_t i = 0; i < count && i < kPhysInReply; ++i) {
        Common::shared_ptr<Core::Device> phy(new Schema::Phy(i));
        const uint8_t attached = ReplyByte(identify, kAttachedType + i);
        // An attached type of 0xFF publishes only the not-attached status, with no rates or index.
        if (attached == kNothingAttached) {
            PublishInitialAttribute(*phy, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED);
        } else {
            PublishInitialAttribute(*phy, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
            PublishInitialAttribute(*phy, ATTR_NAME_NEGOTIATED_LINK_RATE,
                    Schema::NegotiatedLinkRateText(ReplyByte(identify, kNegotiatedRate + i)));
            PublishInitialAttribute(*phy, ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE,
                    Schema::NegotiatedPhysicalLinkRateText(ReplyByte(identify, kPhysicalRate + i)));
            PublishInitialAttribute(*phy, ATTR_NAME_MAXIMUM_LINK_RATE,
                    Schema::MaximumLinkRateText(ReplyByte(identify, kMaximumRate + i)));
            PublishInitialAttribute(*phy, ATTR_NAME_ATTACHED_DEVICE_TYPE, attached);
            // Index entries are two bytes wide, so phy i reads at kAttachedIndex + 2*i; phy 3, for
            // example, reads at offset 714.
            PublishInitialAttribute(*phy, ATTR_NAME_ATTACHED_BMIC_INDEX, ReplyShort(identify, kAttachedIndex + 2 * i));
        }
        // Every phy up to the limit is published, including those with nothing attached.
        PublishChild(device, phy);
    }
    return result;
}

}  // namespace Operations
