/*
 * Holds the process's fault table and decides, for each open or request, which injected fault
 * applies. hit counts every matching entry and returns the action of the first entry, in the order
 * added, whose count lands on its chosen request. acts decides which actions a request kind can
 * carry at all. All access to the entries goes through one mutex. Open faults are considered only
 * on opens, and all other faults only on requests.
 */
#include "sim/faults.h"

#include <algorithm>
#include <initializer_list>

#include "../objects/object_name.h"

namespace sim {
namespace {

bool namesTarget(const std::string& target, const FaultSubject& s) {
    // An empty target matches any subject; otherwise it may name the target or the drive, by name
    // or by address.
    return target.empty() || target == s.targetName || target == s.targetAddress || target == s.driveName ||
           target == s.driveAddress;
}

bool matches(const Fault& f, const FaultSubject& s, bool open) {
    const FaultMatch& m = f.match;
    // On an open, the kind check is skipped; a short answer also needs a request that moves data.
    // Each empty or absent match field accepts anything, and objects are compared through
    // objectKey.
    const bool acting = open || (acts(f.action.kind, s.request) &&
                                 (f.action.kind != FaultAction::Kind::ShortAnswer || s.movesData));
    return acting && (m.object.empty() || objectKey(m.object) == objectKey(s.object)) &&
           (m.transport.empty() || m.transport == s.transport) && namesTarget(m.target, s) &&
           (m.command.empty() || m.command == s.command) && (!m.opcode || m.opcode == s.opcode) &&
           (!m.ataCommand || m.ataCommand == s.ataCommand);
}

// Whether the fault hits the `seen`th matching request: busy lasts `tries`
// requests from the nth on, and so does task set full.
bool hits(const Fault& fault, unsigned seen) {
    // With nth 3 and tries 2, busy hits the 3rd and 4th matches; nth 0 starts at the first, and
    // tries 0 never hits. Other kinds hit every match when nth is 0, and otherwise only the nth.
    const unsigned first = fault.match.nth == 0 ? 1 : fault.match.nth;
    if (fault.action.kind == FaultAction::Kind::Busy || fault.action.kind == FaultAction::Kind::TaskSetFull) {
        return seen >= first && seen - first < fault.action.tries;
    }
    return fault.match.nth == 0 || seen == fault.match.nth;
}

} // namespace

using Kind = FaultAction::Kind;
using Request = RequestKind;

// The faults each kind of request can report, as the envelope that carries
// it reports them.
bool acts(Kind kind, Request r) {
    const auto in = [r](std::initializer_list<Request> list) {
        return std::find(list.begin(), list.end(), r) != list.end();
    };
    // The requests that end in a DeviceIoControl the driver or device answers.
    const bool control = !in({Request::DeferredCommand, Request::DeferredReset, Request::DeferredSleep,
                              Request::ChannelSetup, Request::ChannelSend, Request::ChannelReceive, Request::FileCall});
    // A SCSI command, or one that stands for it, with a SCSI status.
    const bool scsiStatus = in({Request::ScsiPassThrough, Request::CsmiSsp, Request::CissPassThrough,
                                Request::AacapiPassThrough, Request::Tunnel, Request::DeferredCommand,
                                Request::DeferredReset});
    const bool deferred = in({Request::DeferredCommand, Request::DeferredReset});
    switch (kind) {
    case Kind::SystemError:
    case Kind::Busy:
        return control || deferred;
    case Kind::Delay:
        return control || deferred || in({Request::ChannelSend, Request::ChannelReceive});
    case Kind::Hang:
        return control || deferred;
    case Kind::OpenError:
        // Open errors belong to no request; hit tests them only on an open, where acts is not
        // consulted.
        return false;
    case Kind::TaskSetFull:
        return scsiStatus;
    case Kind::CheckCondition:
        return scsiStatus || r == Request::AtaPassThrough;
    case Kind::ShortAnswer:
        // Every request kind except the five listed can take a short answer.
        return !in({Request::DriverNoData, Request::NoDataQuery, Request::DeferredReset, Request::DeferredSleep,
                    Request::ChannelSetup});
    case Kind::LongAnswer:
        return in({Request::ScsiPassThrough, Request::AtaPassThrough, Request::CsmiSsp, Request::CissPassThrough,
                   Request::AacapiPassThrough});
    case Kind::ReturnCode:
        return in({Request::CsmiSsp, Request::Smp, Request::CissPassThrough, Request::AacapiPassThrough,
                   Request::Tunnel, Request::DriverAnswer, Request::DriverNoData, Request::Nvme,
                   Request::ChannelSetup, Request::ChannelSend, Request::ChannelReceive}) ||
               deferred;
    case Kind::CommandStatus:
        return in({Request::CissPassThrough, Request::AacapiPassThrough, Request::Tunnel, Request::Nvme,
                   Request::ChannelReceive}) ||
               deferred;
    case Kind::WrongSequence:
        return r == Request::ChannelReceive;
    case Kind::DataRequest:
        return r == Request::AtaPassThrough;
    }
    return false;
}

void FaultTable::add(Fault fault) {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.push_back(Entry{std::move(fault)});
}

// Copies are taken under the lock, so the caller gets a snapshot that later adds or clears do not
// change.
std::vector<Fault> FaultTable::list() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Fault> out;
    for (const Entry& e : entries_) {
        out.push_back(e.fault);
    }
    return out;
}

void FaultTable::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.clear();
}

std::optional<FaultAction> FaultTable::onOpen(const std::string& object) {
    // Only faults whose action is an open error are tested, through hit with open set.
    FaultSubject subject(RequestKind::ScsiPassThrough);  // an open goes by its object alone
    subject.object = object;
    return hit(subject, true);
}

bool FaultTable::namesObject(const std::string& object) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const Entry& e : entries_) {
        // A fault with no object never counts here, even though it would match every object.
        if (!e.fault.match.object.empty() && objectKey(e.fault.match.object) == objectKey(object)) {
            return true;
        }
    }
    return false;
}

std::optional<FaultAction> FaultTable::onRequest(const FaultSubject& subject) { return hit(subject, false); }

std::optional<FaultAction> FaultTable::hit(const FaultSubject& subject, bool open) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::optional<FaultAction> action;
    for (Entry& e : entries_) {
        const bool openFault = e.fault.action.kind == FaultAction::Kind::OpenError;
        if (openFault != open || !matches(e.fault, subject, open)) {
            continue;
        }
        // Every matching entry counts the request, even after an earlier entry hit, so each
        // fault's nth stays true to the requests it saw.
        ++e.seen;
        if (!action && hits(e.fault, e.seen)) {
            action = e.fault.action;
        }
    }
    return action;
}

FaultTable& faults() {
    // Allocated once and never deleted, so it stays usable even during static destruction.
    static auto* table = new FaultTable;
    return *table;
}

} // namespace sim
