#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>

#include "os_common/exception_handling/PrintableInterface.h"

// Base of every framework exception: a message, the source location of the
// throw, details appended by the thrower and an exit status.
//
// Throwing pattern:
//     throw SomeClass::SomeException(__FILE__, __LINE__) << "detail " << value;
// The appends keep the exception's own type, so the thrown copy is still a
// SomeException. The copy answers what() with the message and the details
// (no location); toString() adds the location.
class RuntimeExceptionBase : public PrintableInterface, public std::exception {
public:
    RuntimeExceptionBase(std::string message, std::string file, int32_t line);
    explicit RuntimeExceptionBase(const std::exception& caught);
    RuntimeExceptionBase(const RuntimeExceptionBase& other);
    RuntimeExceptionBase& operator=(const RuntimeExceptionBase& other);
    ~RuntimeExceptionBase() override = default;

    std::string toString() const override;
    virtual std::string buildMessage(bool withLocation) const;
    virtual std::string getMessage() const;
    virtual std::string getLocation() const;

    const char* what() const noexcept override;

    const std::string& message() const { return message_; }
    const std::string& file() const { return file_; }
    int32_t line() const { return line_; }
    const std::string& details() const { return details_; }
    int32_t exitStatus() const { return exitStatus_; }

    // Appends to the details (decimal numbers, no separators) and re-caches
    // the located text. A failing append is dropped and leaves the exception
    // as it was. Use operator<< at throw sites.
    void appendDetail(const char* text);
    void appendDetail(const std::string& text);
    void appendDetail(char character);
    void appendDetail(int value);
    void appendDetail(uint32_t value);
    void appendDetail(int64_t value);
    void appendDetail(uint64_t value);
    void appendDetail(const void* pointer);

protected:
    // Message-only form (no location) with a status chosen by the class.
    RuntimeExceptionBase(std::string message, int32_t exitStatus);

    void setExitStatus(int32_t status) { exitStatus_ = status; }

private:
    template <typename T>
    void appendFormatted(const T& value);

    std::string message_;
    std::string file_;
    int32_t line_;
    std::string details_;
    std::string fullText_;
    int32_t exitStatus_;
};

template <typename E>
concept FrameworkException = std::derived_from<std::remove_cvref_t<E>, RuntimeExceptionBase>;

// Append operators: each returns the exception in its own type so that
// appends chain and a throw keeps the class.
template <FrameworkException E>
std::remove_cvref_t<E>& operator<<(E&& e, const char* text)
{
    e.appendDetail(text);
    return static_cast<std::remove_cvref_t<E>&>(e);
}

template <FrameworkException E>
std::remove_cvref_t<E>& operator<<(E&& e, const std::string& text)
{
    e.appendDetail(text);
    return static_cast<std::remove_cvref_t<E>&>(e);
}

// A character is appended as itself, not as its code.
template <FrameworkException E>
std::remove_cvref_t<E>& operator<<(E&& e, char character)
{
    e.appendDetail(character);
    return static_cast<std::remove_cvref_t<E>&>(e);
}

template <FrameworkException E>
std::remove_cvref_t<E>& operator<<(E&& e, int value)
{
    e.appendDetail(value);
    return static_cast<std::remove_cvref_t<E>&>(e);
}

template <FrameworkException E>
std::remove_cvref_t<E>& operator<<(E&& e, uint32_t value)
{
    e.appendDetail(value);
    return static_cast<std::remove_cvref_t<E>&>(e);
}

template <FrameworkException E>
std::remove_cvref_t<E>& operator<<(E&& e, int64_t value)
{
    e.appendDetail(value);
    return static_cast<std::remove_cvref_t<E>&>(e);
}

template <FrameworkException E>
std::remove_cvref_t<E>& operator<<(E&& e, uint64_t value)
{
    e.appendDetail(value);
    return static_cast<std::remove_cvref_t<E>&>(e);
}

template <FrameworkException E>
std::remove_cvref_t<E>& operator<<(E&& e, const void* pointer)
{
    e.appendDetail(pointer);
    return static_cast<std::remove_cvref_t<E>&>(e);
}
