#pragma once
// Supplies Clone for a device class: a copy made with the class's copy
// constructor, in a new shared pointer.

#include <typeinfo>

namespace Common {

template <class Base, class Pointer, class Derived>
class CloneableInherit : public Base {
public:
    using Base::Base;

    Pointer Clone() override {
        // Only an object whose dynamic type is Derived itself is copied as a Derived.
        if (typeid(*this) != typeid(Derived)) return Pointer();
        return Pointer(new Derived(static_cast<const Derived&>(*this)));
    }
};

}  // namespace Common
