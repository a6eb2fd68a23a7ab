#pragma once
// The library's type-erased value holder. It owns one holder exclusively;
// copying an Any clones the held value (a held pointer is copied, never the
// object it points to). Reading a value of another type answers a default
// value: the library never throws from its value holders.
//
// What each held type means as text and for equality is given by AnyTraits;
// the library's attribute and result lists add their own (AttributeValue.h).

#include <cstring>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Common {

template <class T>
struct AnyTraits {
    static_assert(sizeof(T) == 0, "Common::Any cannot hold this type: give it an AnyTraits specialisation");
};

template <>
struct AnyTraits<std::string> {
    static std::string ToString(const std::string& value) { return value; }
    static bool Equals(const std::string& a, const std::string& b) { return a == b; }
};

// A text pointer: its text, but equal only to the same pointer.
template <>
struct AnyTraits<const char*> {
    static std::string ToString(const char* value) { return value == nullptr ? std::string() : std::string(value); }
    static bool Equals(const char* a, const char* b) { return a == b; }
};

template <>
struct AnyTraits<unsigned char> {
    static std::string ToString(unsigned char value);
    static bool Equals(unsigned char a, unsigned char b) { return a == b; }
};

template <>
struct AnyTraits<unsigned short> {
    static std::string ToString(unsigned short value);
    static bool Equals(unsigned short a, unsigned short b) { return a == b; }
};

template <>
struct AnyTraits<int> {
    static std::string ToString(int value);
    static bool Equals(int a, int b) { return a == b; }
};

template <>
struct AnyTraits<unsigned int> {
    static std::string ToString(unsigned int value);
    static bool Equals(unsigned int a, unsigned int b) { return a == b; }
};

template <>
struct AnyTraits<unsigned long long> {
    static std::string ToString(unsigned long long value);
    static bool Equals(unsigned long long a, unsigned long long b) { return a == b; }
};

// "%f"; a NaN equals nothing.
template <>
struct AnyTraits<double> {
    static std::string ToString(double value);
    static bool Equals(double a, double b) { return a == b; }
};

// Pointers to command and request objects: the address as a decimal number,
// equal only to the same pointer.
std::string PointerToString(const void* pointer);

template <class T>
struct AnyTraits<T*> {
    static std::string ToString(T* value) { return PointerToString(value); }
    static bool Equals(T* a, T* b) { return a == b; }
};

namespace Detail {

// The type an Any keeps for a value of type T: arrays decay to pointers, and
// a 64-bit unsigned long (the platform's 64-bit integer here) is kept as the
// unsigned long long the library reads back.
template <class T>
struct AnyStored {
    using type = std::decay_t<T>;
};
template <>
struct AnyStored<unsigned long> {
    using type = std::conditional_t<sizeof(unsigned long) == sizeof(unsigned long long), unsigned long long,
                                    unsigned int>;
};

template <class T>
using AnyStoredT = typename AnyStored<std::decay_t<T>>::type;

inline bool SameType(const std::type_info& a, const std::type_info& b) {
    return std::strcmp(a.name(), b.name()) == 0;
}

}  // namespace Detail

class Any {
public:
    class ValueInterface {
    public:
        virtual ~ValueInterface() = default;
        virtual const std::type_info& Type() const = 0;
        virtual ValueInterface* Clone() const = 0;
        virtual std::string ToString() const = 0;
        virtual bool Equals(const ValueInterface& other) const = 0;
    };

    template <class T>
    class Value : public ValueInterface {
    public:
        explicit Value(const T& value) : value_(value) {}
        explicit Value(T&& value) : value_(std::move(value)) {}
        const std::type_info& Type() const override { return typeid(T); }
        ValueInterface* Clone() const override { return new Value(value_); }
        std::string ToString() const override { return AnyTraits<T>::ToString(value_); }
        bool Equals(const ValueInterface& other) const override {
            if (!Detail::SameType(other.Type(), typeid(T))) return false;
            return AnyTraits<T>::Equals(value_, static_cast<const Value&>(other).value_);
        }
        const T& Held() const { return value_; }

    private:
        T value_;
    };

    Any() : holder_(nullptr) {}
    // A temporary value is moved into the holder rather than copied.
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, Any>)
    Any(T&& value) : holder_(new Value<Detail::AnyStoredT<T>>(std::forward<T>(value))) {}
    Any(const Any& other) : holder_(other.holder_ == nullptr ? nullptr : other.holder_->Clone()) {}
    // Takes the other's holder over; the other is left empty.
    Any(Any&& other) noexcept : holder_(other.holder_) { other.holder_ = nullptr; }
    Any& operator=(const Any& other) {
        if (this == &other) return *this;
        ValueInterface* copy = other.holder_ == nullptr ? nullptr : other.holder_->Clone();
        delete holder_;
        holder_ = copy;
        return *this;
    }
    Any& operator=(Any&& other) noexcept {
        if (this == &other) return *this;
        ValueInterface* taken = other.holder_;
        other.holder_ = nullptr;
        delete holder_;
        holder_ = taken;
        return *this;
    }
    ~Any() { delete holder_; }

    // Equal only when both hold values of the same type that are equal.
    bool operator==(const Any& other) const {
        if (holder_ == nullptr || other.holder_ == nullptr) return false;
        if (!Detail::SameType(holder_->Type(), other.holder_->Type())) return false;
        return holder_->Equals(*other.holder_);
    }
    bool operator!=(const Any& other) const { return !(*this == other); }

    std::string ToString() const { return holder_ == nullptr ? std::string() : holder_->ToString(); }

    // The held value itself when it is a T, else null: a look without a copy.
    template <class T>
    const T* Peek() const {
        if (holder_ == nullptr || !Detail::SameType(holder_->Type(), typeid(T))) return nullptr;
        return &static_cast<const Value<T>*>(holder_)->Held();
    }

    // A copy of the held value when it is a T, else a default T.
    template <class T>
    T Get() const {
        using Stored = Detail::AnyStoredT<T>;
        if (holder_ == nullptr || !Detail::SameType(holder_->Type(), typeid(Stored))) return T();
        return static_cast<T>(static_cast<const Value<Stored>*>(holder_)->Held());
    }

private:
    ValueInterface* holder_;
};

}  // namespace Common
