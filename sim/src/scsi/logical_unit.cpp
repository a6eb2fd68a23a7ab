/*
 * Holds a logical unit's identity, given designators and raw replies under its mutex, and keeps
 * its queue of pending unit attentions. reset runs the unit's onReset hook, then raises the
 * power-on condition, which empties the queue first. Any other condition is queued once, behind
 * every power-on entry. raiseUnitAttention and takeUnitAttention do not lock, so their callers
 * hold the mutex, as reset and execute do.
 */
#include <algorithm>

#include "sense_codes.h"
#include "sim/scsi_logical_unit.h"

namespace sim::scsi {
namespace {

// A power-on or reset condition outranks every other unit attention.
int precedence(const Sense& s) { return s.asc == sense::kPowerOnReset.asc ? 0 : 1; }

} // namespace

LogicalUnit::LogicalUnit(std::string name, uint8_t deviceType, Identity identity, SenseFormat senseFormat)
    : ScsiTarget(std::move(name)), deviceType_(deviceType), identity_(std::move(identity)), senseFormat_(senseFormat) {}

void LogicalUnit::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    onReset();
    raiseUnitAttention(sense::kPowerOnReset);
}

void LogicalUnit::setGiven(std::vector<Designator> designators, RawReplies raw) {
    std::lock_guard<std::mutex> guard(mutex_);
    designators_ = std::move(designators);
    raw_ = std::move(raw);
}

void LogicalUnit::setRawReplies(RawReplies raw) {
    std::lock_guard<std::mutex> guard(mutex_);
    raw_ = std::move(raw);
}

Identity LogicalUnit::identity() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return identity_;
}

void LogicalUnit::raiseUnitAttention(const Sense& sense) {
    if (precedence(sense) == 0) {
        unitAttentions_.clear();  // the reset supersedes what was pending
    }
    // A duplicate condition is dropped, so repeated raises report once.
    if (std::find(unitAttentions_.begin(), unitAttentions_.end(), sense) != unitAttentions_.end()) {
        return;
    }
    // Inserted before the first lower-ranked entry, so equal ranks keep arrival order; for
    // example, a second non-reset condition goes to the end.
    auto at = std::find_if(unitAttentions_.begin(), unitAttentions_.end(),
                           [&](const Sense& s) { return precedence(s) > precedence(sense); });
    unitAttentions_.insert(at, sense);
}

std::optional<Sense> LogicalUnit::takeUnitAttention() {
    if (unitAttentions_.empty()) {
        return std::nullopt;
    }
    Sense first = unitAttentions_.front();
    unitAttentions_.erase(unitAttentions_.begin());
    return first;
}

} // namespace sim::scsi
