/*
 * Holds a message, an optional file and line, appended details and an exit status, and keeps in
 * fullText_ the text that what() returns. The constructors and assignment build that text without
 * the location; an append rebuilds it with the location through toString. Each builder prints
 * which one failed to stderr before rethrowing. An append that fails leaves the exception
 * unchanged.
 */
#include "os_common/exception_handling/RuntimeExceptionBase.h"

#include <cstdio>
#include <sstream>
#include <utility>

namespace {

// The name and numbers that reportBuildFailure prints to tell which builder failed.
constexpr const char* kSourceFile = "RuntimeExceptionBase.cpp";
constexpr int kBuildMessageLine = 36;
constexpr int kGetLocationLine = 60;

void reportBuildFailure(int line)
{
    std::fprintf(stderr, "%s:%d: error: unexpected exception building message\n", kSourceFile, line);
}

} // namespace

RuntimeExceptionBase::RuntimeExceptionBase(std::string message, std::string file, int32_t line)
    : message_(std::move(message)), file_(std::move(file)), line_(line), exitStatus_(0)
{
    fullText_ = buildMessage(false);
}

// A caught exception carries no file, and line -1 keeps the number out of the location.
RuntimeExceptionBase::RuntimeExceptionBase(const std::exception& caught)
    : message_(caught.what()), line_(-1), exitStatus_(0)
{
    fullText_ = buildMessage(false);
}

RuntimeExceptionBase::RuntimeExceptionBase(std::string message, int32_t exitStatus)
    : message_(std::move(message)), line_(-1), exitStatus_(exitStatus)
{
    fullText_ = buildMessage(false);
}

// fullText_ is rebuilt from the copied fields rather than copied.
RuntimeExceptionBase::RuntimeExceptionBase(const RuntimeExceptionBase& other)
    : PrintableInterface(other),
      std::exception(other),
      message_(other.message_),
      file_(other.file_),
      line_(other.line_),
      details_(other.details_),
      exitStatus_(other.exitStatus_)
{
    fullText_ = buildMessage(false);
}

RuntimeExceptionBase& RuntimeExceptionBase::operator=(const RuntimeExceptionBase& other)
{
    if (this != &other) {
        message_ = other.message_;
        file_ = other.file_;
        line_ = other.line_;
        details_ = other.details_;
        exitStatus_ = other.exitStatus_;
        fullText_ = buildMessage(false);
    }
    return *this;
}

std::string RuntimeExceptionBase::toString() const
{
    return buildMessage(true);
}

std::string RuntimeExceptionBase::buildMessage(bool withLocation) const
{
    try {
        std::string text;
        if (withLocation) {
            const std::string location = getLocation();
            if (!location.empty()) {
                text += location;
                text += ": ";
            }
        }
        text += message_;
        if (!details_.empty()) {
            text += "\n\t";
            text += details_;
        }
        return text;
    } catch (const std::exception&) {
        reportBuildFailure(kBuildMessageLine);
        throw;
    }
}

std::string RuntimeExceptionBase::getMessage() const
{
    return buildMessage(false);
}

std::string RuntimeExceptionBase::getLocation() const
{
    try {
        std::string location;
        if (!file_.empty()) {
            location += file_;
            location += ":";
        }
        if (line_ >= 0) {
            location += std::to_string(line_);
        }
        return location;
    } catch (const std::exception&) {
        reportBuildFailure(kGetLocationLine);
        throw;
    }
}

// The pointer stays valid until the exception is destroyed, assigned to or appended to.
const char* RuntimeExceptionBase::what() const noexcept
{
    return fullText_.c_str();
}

template <typename T>
void RuntimeExceptionBase::appendFormatted(const T& value)
{
    try {
        std::ostringstream stream;
        stream << value;
        // A value the stream cannot format appends nothing.
        if (!stream) {
            return;
        }
        // The new details go in first so that toString sees them; if rebuilding fullText_ throws,
        // the swap back restores the old details.
        std::string details = details_ + stream.str();
        std::swap(details_, details);
        try {
            fullText_ = toString();
        } catch (const std::exception&) {
            std::swap(details_, details);
        }
    } catch (const std::exception&) {
        // A failed append leaves the exception as it was.
    }
}

void RuntimeExceptionBase::appendDetail(const char* text)
{
    // A null text appends nothing.
    if (text != nullptr) {
        appendFormatted(text);
    }
}

void RuntimeExceptionBase::appendDetail(const std::string& text) { appendFormatted(text); }
void RuntimeExceptionBase::appendDetail(char character) { appendFormatted(character); }
void RuntimeExceptionBase::appendDetail(int value) { appendFormatted(value); }
void RuntimeExceptionBase::appendDetail(uint32_t value) { appendFormatted(value); }
void RuntimeExceptionBase::appendDetail(int64_t value) { appendFormatted(value); }
void RuntimeExceptionBase::appendDetail(uint64_t value) { appendFormatted(value); }
void RuntimeExceptionBase::appendDetail(const void* pointer) { appendFormatted(pointer); }
