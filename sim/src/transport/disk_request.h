// Requests a disk or volume object answers as Windows' disk stack does, from
// what the machine's description says of the disk: device number, geometry,
// length, partition layout, volume extents, storage properties.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/machine.h"
#include "sim/volumes.h"
#include "transport.h"

namespace sim {

// The disk an object leads to, and the volume when the object is one.
struct DiskView {
    std::shared_ptr<const Machine> machine;  // holds what the pointers reach
    const TargetDescription* target = nullptr;
    std::optional<uint32_t> number;  // from its "\\.\PhysicalDriveN" object
    std::optional<Volume> volume;
};

using DiskAnswer = ControlReply (*)(const DiskView& disk, const ControlRequest& request);

// Finds the object's disk (ERROR_INVALID_FUNCTION for an object that leads
// to none), records the request under the disk's address, lets an injected
// fault end it or shorten its reply, and answers it.
ControlReply answerDisk(const ControlRequest& request, RequestKind kind, const char* transport, std::string command,
                        RequestRecord& record, DiskAnswer answer);

// Whether one of the disk requests goes by this command name.
bool isDiskRequestName(const std::string& name);

// A request with a fixed command name, answered by one function.
class DiskRequest : public Transport {
public:
    constexpr DiskRequest(const char* name, uint32_t controlCode, const char* command, DiskAnswer answer)
        : name_(name), controlCode_(controlCode), command_(command), answer_(answer) {}
    const char* name() const override { return name_; }
    const char* command() const { return command_; }
    uint32_t controlCode() const override { return controlCode_; }
    ControlReply handle(const ControlRequest& request, RequestRecord& record) const override {
        return answerDisk(request, RequestKind::Query, name_, command_, record, answer_);
    }

private:
    const char* name_;
    uint32_t controlCode_;
    const char* command_;
    DiskAnswer answer_;
};

// The answers (disk_answers.cpp, disk_layout_answer.cpp, volume_extents.cpp).
ControlReply answerDeviceNumber(const DiskView& disk, const ControlRequest& request);
ControlReply answerGeometry(const DiskView& disk, const ControlRequest& request);
ControlReply answerLength(const DiskView& disk, const ControlRequest& request);
ControlReply answerDriveLayout(const DiskView& disk, const ControlRequest& request);
ControlReply answerVolumeExtents(const DiskView& disk, const ControlRequest& request);
// A StorageDeviceProperty, StorageDeviceIdProperty or
// StorageAccessAlignmentProperty query (disk_properties.cpp).
ControlReply answerDiskProperty(const DiskView& disk, const ControlRequest& request);

} // namespace sim
