#pragma once
// Port discovery on an array controller: one port child for each connector
// port the controller's subsystem information lists, internal ports first,
// numbered on from 0 across both kinds (16-bit: the two counts together may
// pass 255). Each port carries its name (the long
// connector name where the controller has them, else the two-character one,
// else its place and I or E), location, SAS address and connection number;
// on a controller with mixed port modes its current and pending mode; on one
// that limits port rates its rate limit; and on the controller families that
// manage cables the state of the cable plugged into it. A port whose record
// does not lie wholly inside the reply is not published, and a name or
// cable record past the reply reads as absent. Sends only reading commands.

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

class BMICDevice;

namespace Operations {

class DiscoverPorts : public Schema::VisitorArrayController, public DiscoverOperation {
public:
    using SubsystemInformation = Common::copy_ptr<SenseSubsystemInformationTrait::Record>;
    using ControllerParameters = Common::copy_ptr<SenseControllerParametersTrait::Record>;

    DiscoverPorts();
    ~DiscoverPorts() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    std::string GetName() const override;

    // Reads the controller's identify data, subsystem information and
    // parameters through its BMIC side and publishes its ports to it; the
    // result fails only with the identify data.
    static Core::OperationReturn PublishPorts(Core::Device& controller, BMICDevice& bmic, const std::string& address);

    // The SAS address and connection number of the port record at `record`;
    // with mixed port modes its current and pending mode (the pending one
    // from the controller parameters, by connection number), support bitmap
    // and whether the mode changes at the next reboot.
    static void PublishPortRecord(Core::Device& port, const SubsystemInformation& reply, std::size_t record,
                                  bool mixedMode, const ControllerParameters& parameters, uint16_t portId);
    // The phy rate limit of the record at `record`.
    static void PublishPortRateLimit(Core::Device& port, const SubsystemInformation& reply, std::size_t record);
    static std::string PortPhyRateLimitText(uint8_t code);
    // The state of managed cable k, on the controller families that manage
    // cables; nothing for a record past the reply.
    static void PublishManagedCable(const Core::Device& controller, Core::Device& port,
                                    const SubsystemInformation& reply, std::size_t k);
};

}  // namespace Operations
