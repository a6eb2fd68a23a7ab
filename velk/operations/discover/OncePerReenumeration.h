#pragma once
// What several discoveries of one re-enumeration read alike, read by the
// first of them and kept under its name in the run's context for the
// others. Only a read that every request answered in full is kept: after a
// failed, refused or short-answered one the next caller of the run reads
// again. Outside a re-enumeration (the library's default context) every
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

// A copy of the value kept under `name`, or, while none is kept, of the
// value `read` fills in (it is given an empty value); `read` answers whether
// it read the value whole, and only then is the value kept.
template <typename Value, typename Read>
Value OncePerReenumeration(const Core::DeviceOperation& operation, const std::string& name, Read read)
{
    const Common::shared_ptr<Core::ReenumerateContext> context = operation.GetReenumerateContext();
    const bool inRun = context && context.get() != Core::GetDefaultReenumerateContext().get();
    if (inRun) {
        if (auto* kept = dynamic_cast<KeptPassResult<Value>*>(context->GetPassResult(name).get())) {
            return kept->value;
        }
    }
    auto* made = new KeptPassResult<Value>();
    const Common::shared_ptr<Core::ReenumerateContext::PassResult> result(made);
    if (read(made->value) && inRun) {
        context->SetPassResult(name, result);
    }
    return made->value;
}

}  // namespace Operations
