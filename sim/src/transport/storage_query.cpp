/*
 * Answers IOCTL_STORAGE_QUERY_PROPERTY by reading the property id and the query type from the
 * start of the query and building the command name from them. A request on a disk's or volume's
 * object goes to answerDisk with answerDiskProperty. On an adapter's object, adapterFault may end
 * the request first. After that, only the adapter property's standard query returns data, and
 * existence queries for the miniport or adapter property succeed with an empty reply.
 */
#include "storage_query.h"

#include "adapter_descriptor.h"
#include "adapter_request.h"
#include "command_names.h"
#include "disk_request.h"
#include "miniport_buffer.h"
#include "platform/storage_query.h"

namespace sim {
namespace {

// STORAGE_PROPERTY_QUERY: property id, query type, additional parameters.
constexpr size_t kQuerySize = 12;
constexpr uint32_t kMiniportProperty = 5;
constexpr uint32_t kPropertyStandardQuery = 0;
constexpr uint32_t kPropertyExistsQuery = 1;

} // namespace

uint32_t StorageQuery::controlCode() const { return IOCTL_STORAGE_QUERY_PROPERTY; }

// Property 5 with query type 1 gives "PROPERTY 5 QUERY 1".
std::string StorageQuery::commandName(uint32_t property, uint32_t type) {
    return "PROPERTY " + std::to_string(property) + " QUERY " + std::to_string(type);
}

bool StorageQuery::isCommandName(const std::string& name) {
    const size_t query = name.find(" QUERY ");
    if (query == std::string::npos) {
        return false;
    }
    // The name is split at its first " QUERY ", and the round trip through commandName rejects any
    // spelling that commandName would not produce.
    const std::optional<uint32_t> property = numberAfter(name.substr(0, query), "PROPERTY ");
    const std::optional<uint32_t> type = numberAfter(name.substr(query), " QUERY ");
    return property && type && name == commandName(*property, *type);
}

ControlReply StorageQuery::handle(const ControlRequest& request, RequestRecord& record) const {
    // A query shorter than twelve bytes is refused before any fault is looked up or the record is
    // filled.
    if (request.input.size() < kQuerySize) {
        return ControlReply{ERROR_INVALID_PARAMETER, {}};
    }
    const MiniportBuffer query(request.input);
    const auto property = static_cast<uint32_t>(query.get(0, 4));
    const auto type = static_cast<uint32_t>(query.get(4, 4));
    std::string command = commandName(property, type);
    // A query whether a property exists moves no data.
    const RequestKind kind = type == kPropertyExistsQuery ? RequestKind::NoDataQuery : RequestKind::Query;
    // A disk's or volume's object answers its disk's properties.
    if (request.object.address) {
        return answerDisk(request, kind, name(), std::move(command), record, answerDiskProperty);
    }
    uint32_t error = 0;
    const std::optional<FaultAction> fault = adapterFault(request, kind, name(), std::move(command), record, &error);
    if (error != 0) {
        return ControlReply{error, {}};
    }
    // Every port driver of an adapter runs a miniport and reports its limits
    // (its bus known only to its disks).
    if (property == kAdapterProperty && type == kPropertyStandardQuery) {
        ControlReply reply = answerAdapterProperty(*request.object.adapter, 0, request);
        // An injected short answer trims the adapter descriptor before it is recorded and
        // returned.
        shortenReply(fault, reply.output);
        record.dataIn = Payload::of(reply.output);
        return reply;
    }
    // A standard query of the miniport property, or an existence query of any other property, is
    // not supported. The two existence queries left end with a zero error and no output.
    if (type != kPropertyExistsQuery || (property != kMiniportProperty && property != kAdapterProperty)) {
        return ControlReply{ERROR_NOT_SUPPORTED, {}};
    }
    return ControlReply{};
}

} // namespace sim
