#include "velk/core/ReenumerateContext.h"

namespace Core {

ReenumerateContext::PassResult::~PassResult() = default;

ReenumerateContext::ReenumerateContext(int phase) : phase_(phase) {}

void ReenumerateContext::SetPhase(int phase) { phase_ = phase; }

int ReenumerateContext::GetPhase() const { return phase_; }

bool ReenumerateContext::IsBottomUp() const { return phase_ == 2; }

void ReenumerateContext::SetParameter(const std::string& name, const std::string& text) {
    parameters_[name] = text;
}

std::string ReenumerateContext::GetParameter(const std::string& name) {
    // Reading the end position yields the default (empty) entry.
    return parameters_.lookup(name)->second;
}

Common::shared_ptr<ReenumerateContext> GetDefaultReenumerateContext() {
    static Common::shared_ptr<ReenumerateContext> context(new ReenumerateContext(1));
    return context;
}

namespace {
const bool defaultContextCreatedAtLoad = (GetDefaultReenumerateContext(), true);
}

bool ReenumerateContext::HasParameter(const std::string& name) {
    return parameters_.lookup(name) != parameters_.end();
}

void ReenumerateContext::SetPassResult(const std::string& name, const Common::shared_ptr<PassResult>& result) {
    passResults_[name] = result;
}

Common::shared_ptr<ReenumerateContext::PassResult> ReenumerateContext::GetPassResult(const std::string& name) {
    const auto found = passResults_.find(name);
    return found == passResults_.end() ? Common::shared_ptr<PassResult>() : found->second;
}

}  // namespace Core
