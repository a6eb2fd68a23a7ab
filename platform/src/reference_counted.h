// Reference counting for the stand-in's COM objects.
#pragma once

#include <atomic>

#include "platform/types.h"

namespace plat::detail {

// Implements AddRef and Release of every interface it derives from: the
// object starts with one reference and is deleted with its last one.
template <class... Interfaces>
class ReferenceCounted : public Interfaces... {
public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    ReferenceCounted() = default;
    virtual ~ReferenceCounted() = default;

private:
    std::atomic<ULONG> references_{1};
};

} // namespace plat::detail
