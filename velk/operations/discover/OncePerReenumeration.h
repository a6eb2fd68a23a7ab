#pragma once
// What several discoveries of one re-enumeration read alike, read by the
// first of them and kept under its name in the run's context for the
// others. Outside a re-enumeration (the library's default context) every
// call reads again.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/ReenumerateContext.h"

namespace Operations {

template <typename Value>
class KeptPassResult : public Core::ReenumerateContext::PassResult {
public:
    Value value{};
};

// A copy of the value kept under `name`, or, the first time in the run,
// of the value `read` fills in (it is given an empty value).
template <typename Value, typename Read>
Value OncePerReenumeration(const Core::DeviceOperation& operation, const std::string& name, Read read)
{
    const Common::shared_ptr<Core::ReenumerateContext> context = operation.GetReenumerateContext();
    if (!context || context.get() == Core::GetDefaultReenumerateContext().get()) {
        Value value{};
        read(value);
        return value;
    }
    if (auto* kept = dynamic_cast<KeptPassResult<Value>*>(context->GetPassResult(name).get())) {
        return kept->value;
    }
    auto* made = new KeptPassResult<Value>();
    const Common::shared_ptr<Core::ReenumerateContext::PassResult> result(made);
    read(made->value);
    context->SetPassResult(name, result);
    return made->value;
}

}  // namespace Operations
