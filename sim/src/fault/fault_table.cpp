#include "sim/faults.h"

#include "../objects/object_name.h"

namespace sim {
namespace {

bool namesTarget(const std::string& target, const FaultSubject& s) {
    return target.empty() || target == s.targetName || target == s.targetAddress || target == s.driveName ||
           target == s.driveAddress;
}

bool matches(const FaultMatch& m, const FaultSubject& s) {
    return (m.object.empty() || objectKey(m.object) == objectKey(s.object)) &&
           (m.transport.empty() || m.transport == s.transport) && namesTarget(m.target, s) &&
           (m.command.empty() || m.command == s.command) && (!m.opcode || m.opcode == s.opcode) &&
           (!m.ataCommand || m.ataCommand == s.ataCommand);
}

// Whether the fault hits the `seen`th matching request: busy lasts `tries`
// requests from the nth on, and so does task set full.
bool hits(const Fault& fault, unsigned seen) {
    const unsigned first = fault.match.nth == 0 ? 1 : fault.match.nth;
    if (fault.action.kind == FaultAction::Kind::Busy || fault.action.kind == FaultAction::Kind::TaskSetFull) {
        return seen >= first && seen - first < fault.action.tries;
    }
    return fault.match.nth == 0 || seen == fault.match.nth;
}

} // namespace

void FaultTable::add(Fault fault) {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.push_back(Entry{std::move(fault)});
}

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
    FaultSubject subject;
    subject.object = object;
    return hit(subject, true);
}

bool FaultTable::namesObject(const std::string& object) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const Entry& e : entries_) {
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
        if (openFault != open || !matches(e.fault.match, subject)) {
            continue;
        }
        ++e.seen;
        if (!action && hits(e.fault, e.seen)) {
            action = e.fault.action;
        }
    }
    return action;
}

FaultTable& faults() {
    static auto* table = new FaultTable;
    return *table;
}

} // namespace sim
