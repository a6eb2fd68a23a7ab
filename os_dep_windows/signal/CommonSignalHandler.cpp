/*
 * Controls one signal's handler. install swaps the configured handler in and saves the one it
 * replaced, and restore puts that saved one back once. setHandler and setDefault change the
 * handler without touching the saved one. The destructor returns the signal to its default action.
 * Every change goes through setSignal, which maps a null handler to SIG_DFL and turns SIG_ERR into
 * an exception carrying the errno text.
 */
#include "os_dep_windows/signal/CommonSignalHandler.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

const char* const kSourceFile = "..\\os_dep_windows\\signal\\commonSignalHandler";

// The console interrupt.
constexpr int32_t kInterruptSignal = 2;

} // namespace

CommonSignalHandler::CommonSignalHandler(int32_t signalNumber, Handler handler)
    : signalNumber_(signalNumber), handler_(handler)
{
}

CommonSignalHandler::~CommonSignalHandler()
{
    // A destructor is implicitly noexcept, so an exception escaping it would terminate the
    // program; every failure is caught and only printed.
    try {
        setDefault();
    } catch (const std::exception& e) {
        std::cerr << "Failed to set signal to default:\n" << e.what();
    } catch (...) {
        std::cerr << "Failed to set signal to default";
    }
}

CommonSignalHandler::Handler CommonSignalHandler::setSignal(int32_t signalNumber, Handler handler)
{
    const Handler previous = std::signal(signalNumber, handler != nullptr ? handler : SIG_DFL);
    if (previous == SIG_ERR) {
        // errno is copied at once because building and streaming into the exception could
        // overwrite it.
        const int error = errno;
        throw FailedSetSignalHandlerException(kSourceFile, __LINE__)
            << "Signal: " << signalNumber << " (" << signalNumber << ")\n" << std::strerror(error) << "\n";
    }
    return previous;
}

void CommonSignalHandler::install()
{
    previous_ = setSignal(signalNumber_, handler_);
    previousSaved_ = true;
}

void CommonSignalHandler::setHandler(Handler function)
{
    handler_ = function;
    setSignal(signalNumber_, function);
}

void CommonSignalHandler::restore()
{
    if (!previousSaved_) {
        throw InvalidPreviousHandlerException(kSourceFile, __LINE__);
    }
    handler_ = previous_;
    setSignal(signalNumber_, handler_);
    // Clearing the flag makes a second restore without a new install throw
    // InvalidPreviousHandlerException.
    previousSaved_ = false;
}

void CommonSignalHandler::setDefault()
{
    handler_ = nullptr;
    setSignal(signalNumber_, nullptr);
}

CommonSignalHandler& globalSignalHandler()
{
    // A function-local static is built on the first call, with thread-safe initialization, and
    // destroyed at exit. Its destructor then sets signal 2 back to the default action.
    static CommonSignalHandler instance(kInterruptSignal);
    return instance;
}
